// The renderer side inside WebKit's web processes: the layer's web
// extension binds the program's renderer application there and drives the
// renderer core from WebKit's page, frame and script-world events.
//
// Everything here runs on the web process's main thread, which is the
// renderer main thread; renderer tasks posted from other threads are run
// by a GLib source of that thread's (WebKit's) main loop.

#include <JavaScriptCore/JavaScript.h>
#include <dlfcn.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "cef/cef_app.h"
#include "cef/cef_command_line.h"
#include "cef/cef_resource_manager.h"
#include "message_codec.h"
#include "renderer_internal.h"
#include "script_text.h"
#include "web_plugins.h"
#include "win32/shell.h"

namespace qor::cef {
namespace {

constexpr char kProcessMessage[] = "qor:pm";
constexpr char kExecute[] = "qor:exec";
constexpr char kEvaluate[] = "qor:eval";
constexpr char kLoadString[] = "qor:load";
constexpr char kPageInfo[] = "qor:page";
constexpr char kSync[] = "qor:sync";
constexpr char kConsole[] = "qor:console";  // (uss u): level, text, source, line
constexpr char kDragRegions[] = "qor:drag";  // a(iiiib): the main frame's draggable regions
constexpr char kManagedUrlsMessage[] = "qor:res";  // as: the URLs the resource managers serve
// A page reports at most this many numbers (five per region).
constexpr unsigned kMaxDragRegionNumbers = 5 * 1024;
// Of a linked style sheet, at most this much is read for its regions.
constexpr size_t kMaxSheetBytes = 1024 * 1024;

class PageEngine;

struct WebProcess {
  WebKitWebExtension* extension = nullptr;
  std::vector<std::string> managed;  // URLs the resource managers serve
  bool group_set = false;
  GSource* tasks = nullptr;
  std::map<guint64, PageEngine*> pages;
};

WebProcess& W() {
  static auto* process = new WebProcess;  // lives as long as the web process
  return *process;
}

// Calls the script function text with one string argument in the context.
void CallWithText(JSGlobalContextRef ctx, const char* function, const std::string& argument) {
  JSStringRef code = JSStringCreateWithUTF8CString(function);
  JSValueRef made = JSEvaluateScript(ctx, code, nullptr, nullptr, 1, nullptr);
  JSStringRelease(code);
  if (!made || !JSValueIsObject(ctx, made)) return;
  JSStringRef text = JSStringCreateWithUTF8CString(argument.c_str());
  JSValueRef args[] = {JSValueMakeString(ctx, text)};
  JSStringRelease(text);
  JSObjectCallAsFunction(ctx, JSValueToObject(ctx, made, nullptr), nullptr, 1, args, nullptr);
}

class PageEngine : public RendererEngine {
 public:
  explicit PageEngine(WebKitWebPage* page) : page_(page) {}

  bool SendToBrowser(CefRefPtr<CefProcessMessage> message) override {
    if (!page_) return false;
    webkit_web_page_send_message_to_view(page_, webkit_user_message_new(kProcessMessage, EncodeMessage(message)),
                                         nullptr, nullptr, nullptr);
    return true;
  }
  void LoadURL(const std::string& url) override {
    if (JSGlobalContextRef ctx = MainContext()) CallWithText(ctx, "(function(u) { location.href = u; })", url);
  }
  void LoadString(RendererFrame* frame, const std::string& html, const std::string&) override {
    auto* web_frame = static_cast<WebKitFrame*>(frame ? frame->engine_frame : nullptr);
    if (!web_frame) return;
    JSGlobalContextRef ctx =
        webkit_frame_get_javascript_context_for_script_world(web_frame, webkit_script_world_get_default());
    CallWithText(ctx, "(function(h) { document.open(); document.write(h); document.close(); })", html);
  }
  void RemoveFrame(RendererFrame* frame) override {
    // The element is the parent's: the frame may be of another origin.
    JSGlobalContextRef ctx = MainContext();
    if (!ctx || !frame) return;
    CallWithText(ctx,
                 "(function(n) { var all = document.getElementsByTagName('iframe');"
                 " for (var i = all.length - 1; i >= 0; --i) if (all[i].name === n) all[i].remove(); })",
                 frame->GetName());
  }

  JSGlobalContextRef MainContext() {
    if (!browser || !browser->main_ || !browser->main_->engine_frame) return nullptr;
    return webkit_frame_get_javascript_context_for_script_world(static_cast<WebKitFrame*>(browser->main_->engine_frame),
                                                               webkit_script_world_get_default());
  }

  WebKitWebPage* page_;
  CefRefPtr<RendererBrowser> browser;
};

gboolean TasksPrepare(GSource*, gint* timeout) {
  *timeout = -1;
  return HasRendererTasks();
}
gboolean TasksCheck(GSource*) { return HasRendererTasks(); }
gboolean TasksDispatch(GSource*, GSourceFunc, gpointer) {
  RunRendererTasks(0);
  return G_SOURCE_CONTINUE;
}
GSourceFuncs g_task_funcs = {&TasksPrepare, &TasksCheck, &TasksDispatch, nullptr, nullptr, nullptr};

PageEngine* FindPage(WebKitWebPage* page) {
  auto it = W().pages.find(webkit_web_page_get_id(page));
  return it == W().pages.end() ? nullptr : it->second;
}

// What the page does not report but the framework must: the focused node.
// Listeners in a script world of the layer's own, which the page's scripts
// cannot see or change, report it through a native function.
constexpr char kObserverScript[] = R"JS((function(report, MAX_SHEET) {
  function editable(e) {
    if (!e || e.nodeType !== 1) return false;
    if (e.isContentEditable) return true;
    if (e.disabled || e.readOnly) return false;
    if (e.nodeName === 'TEXTAREA') return true;
    if (e.nodeName !== 'INPUT') return false;
    var type = (e.getAttribute('type') || 'text').toLowerCase();
    return ['button', 'submit', 'reset', 'checkbox', 'radio', 'image', 'file', 'hidden', 'range',
            'color'].indexOf(type) < 0;
  }
  window.addEventListener('focusin', function(event) {
    report('focus', event.target.nodeName || '', editable(event.target));
  }, true);
  window.addEventListener('focusout', function(event) {
    if (!event.relatedTarget) report('focus', '', false);
  }, true);

  // Draggable regions of the main frame's page, from its own markup: the
  // elements that its style sheets (in the page or linked) or style
  // attributes mark with "-webkit-app-region: drag" or "no-drag" (the
  // engine keeps no such property, so the texts are read), in document
  // order, so that a non-draggable child cuts its place out of a draggable
  // parent.
  if (window !== window.top) return;
  var mark = /(?:-webkit-)?app-region\s*:\s*(no-drag|drag)\b/i;
  function scan(text, found) {
    text = String(text || '').replace(/\/\*[\s\S]*?\*\//g, '');
    var rule = /([^{}]+)\{([^{}]*)\}/g, m;
    while ((m = rule.exec(text)) !== null) {
      var value = mark.exec(m[2]);
      if (!value) continue;
      try {
        var hit = document.querySelectorAll(m[1].trim());
        for (var j = 0; j < hit.length; ++j) found.set(hit[j], value[1].toLowerCase());
      } catch (e) {}
    }
  }
  // A linked sheet's text, read once per address: a local file by the
  // layer, anything else by a request of the page's origin, whose answer
  // brings a new look at the regions.
  var sheets = new Map();
  function sheetText(href) {
    if (!href) return '';
    if (sheets.has(href)) return sheets.get(href);
    sheets.set(href, '');
    if (/^file:/i.test(href)) {
      var local = report('sheet', href);
      if (typeof local === 'string') sheets.set(href, local);
    } else {
      try {
        var request = new XMLHttpRequest();
        request.open('GET', href);
        request.onload = function() {
          if (request.status < 200 || request.status >= 300) return;
          sheets.set(href, String(request.responseText || '').slice(0, MAX_SHEET));
          schedule();
        };
        request.send();
      } catch (e) {}
    }
    return sheets.get(href);
  }
  function marks() {
    var found = new Map();
    var styles = document.querySelectorAll('style, link[rel~="stylesheet" i]');
    for (var i = 0; i < styles.length; ++i) {
      var s = styles[i];
      scan(s.localName === 'link' ? sheetText(s.href) : s.textContent, found);
    }
    var inline = document.querySelectorAll('[style]');
    for (var k = 0; k < inline.length; ++k) {
      var own = mark.exec(inline[k].getAttribute('style') || '');
      if (own) found.set(inline[k], own[1].toLowerCase());
    }
    return found;
  }
  function regions() {
    var found = marks(), out = [];
    if (found.size === 0) return out;
    var all = document.getElementsByTagName('*');
    for (var i = 0; i < all.length; ++i) {
      var kind = found.get(all[i]);
      if (!kind) continue;
      var r = all[i].getBoundingClientRect();
      if (r.width <= 0 || r.height <= 0) continue;
      out.push(Math.round(r.left), Math.round(r.top), Math.round(r.width), Math.round(r.height),
               kind === 'drag' ? 1 : 0);
    }
    return out;
  }
  // A page without regions reports none; every change is reported.
  var last = '[]', pending = false;
  function update() {
    pending = false;
    var now = regions(), text = JSON.stringify(now);
    if (text === last) return;
    last = text;
    report('drag', now);
  }
  function schedule() {
    if (pending) return;
    pending = true;
    setTimeout(update, 0);
  }
  // At once when the document is parsed and when it has loaded: the regions
  // then reach the browser before the load's end does.
  function watch() {
    update();
    new MutationObserver(schedule).observe(document, {attributes: true, childList: true, subtree: true});
    if (window.ResizeObserver) {
      var sizes = new ResizeObserver(schedule);
      sizes.observe(document.documentElement);
      if (document.body) sizes.observe(document.body);
    }
    window.addEventListener('resize', schedule);
    window.addEventListener('load', update);
  }
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', watch);
  else watch();
}))JS";

WebKitScriptWorld* ObserverWorld() {
  static WebKitScriptWorld* world = webkit_script_world_new_with_name("qorcef");
  return world;
}

struct ReportTarget {
  int browser_id;
};

// The page's regions, five numbers each (x, y, width, height, draggable),
// to the browser process's view of the page.
void SendDragRegions(int browser_id, JSContextRef ctx, JSObjectRef flat) {
  auto page = W().pages.find(static_cast<guint64>(browser_id));
  if (page == W().pages.end() || !page->second->page_) return;
  JSStringRef length_name = JSStringCreateWithUTF8CString("length");
  const double length = JSValueToNumber(ctx, JSObjectGetProperty(ctx, flat, length_name, nullptr), nullptr);
  JSStringRelease(length_name);
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("a(iiiib)"));
  for (unsigned i = 0; i + 4 < length && i < kMaxDragRegionNumbers; i += 5) {
    int v[5];
    for (unsigned j = 0; j < 5; ++j) {
      const double n = JSValueToNumber(ctx, JSObjectGetPropertyAtIndex(ctx, flat, i + j, nullptr), nullptr);
      v[j] = n == n && n > -1e6 && n < 1e6 ? static_cast<int>(n) : 0;
    }
    g_variant_builder_add(&list, "(iiiib)", v[0], v[1], v[2], v[3], static_cast<gboolean>(v[4] != 0));
  }
  webkit_web_page_send_message_to_view(page->second->page_,
                                       webkit_user_message_new(kDragRegions, g_variant_builder_end(&list)), nullptr,
                                       nullptr, nullptr);
}

// The text of a style sheet that a local page links from a local file, at
// most kMaxSheetBytes of it; "" for anything else (a page from elsewhere
// reads no local file through this).
std::string LocalSheet(int browser_id, const std::string& uri) {
  auto page = W().pages.find(static_cast<guint64>(browser_id));
  if (page == W().pages.end() || !page->second->page_) return {};
  const char* page_uri = webkit_web_page_get_uri(page->second->page_);
  if (!page_uri || g_ascii_strncasecmp(page_uri, "file:", 5) != 0) return {};
  gchar* path = g_filename_from_uri(uri.c_str(), nullptr, nullptr);
  if (!path) return {};
  std::string text;
  if (g_file_test(path, G_FILE_TEST_IS_REGULAR)) {
    if (FILE* file = std::fopen(path, "rb")) {
      text.resize(kMaxSheetBytes);
      text.resize(std::fread(&text[0], 1, text.size(), file));
      std::fclose(file);
    }
  }
  g_free(path);
  return text;
}

JSValueRef OnReport(JSContextRef ctx, JSObjectRef function, JSObjectRef, size_t count, const JSValueRef args[],
                    JSValueRef*) {
  auto* target = static_cast<ReportTarget*>(JSObjectGetPrivate(function));
  if (!target || count < 1) return JSValueMakeUndefined(ctx);
  CefRefPtr<RendererBrowser> browser = FindRendererBrowser(target->browser_id);
  if (!browser) return JSValueMakeUndefined(ctx);
  const std::string kind = ScriptText(ctx, args[0]);
  if (kind == "focus" && count >= 3) {
    RendererFocusChanged(browser.get(), ScriptText(ctx, args[1]), JSValueToBoolean(ctx, args[2]));
  } else if (kind == "drag" && count >= 2 && JSValueIsObject(ctx, args[1])) {
    SendDragRegions(target->browser_id, ctx, JSValueToObject(ctx, args[1], nullptr));
  } else if (kind == "sheet" && count >= 2) {
    const std::string text = LocalSheet(target->browser_id, ScriptText(ctx, args[1]));
    JSStringRef value = JSStringCreateWithUTF8CString(text.c_str());
    JSValueRef result = JSValueMakeString(ctx, value);
    JSStringRelease(value);
    return result;
  }
  return JSValueMakeUndefined(ctx);
}

void FinalizeReport(JSObjectRef function) { delete static_cast<ReportTarget*>(JSObjectGetPrivate(function)); }

JSClassRef ReportClass() {
  static JSClassRef cls = [] {
    JSClassDefinition definition = kJSClassDefinitionEmpty;
    definition.className = "QorReport";
    definition.callAsFunction = &OnReport;
    definition.finalize = &FinalizeReport;
    return JSClassCreate(&definition);
  }();
  return cls;
}

void InstallObservers(WebKitFrame* frame, int browser_id) {
  JSGlobalContextRef ctx = webkit_frame_get_javascript_context_for_script_world(frame, ObserverWorld());
  if (!ctx) return;
  JSObjectRef report = JSObjectMake(ctx, ReportClass(), new ReportTarget{browser_id});
  JSStringRef code = JSStringCreateWithUTF8CString(kObserverScript);
  JSValueRef installer = JSEvaluateScript(ctx, code, nullptr, nullptr, 1, nullptr);
  JSStringRelease(code);
  if (installer && JSValueIsObject(ctx, installer)) {
    JSValueRef args[] = {report, JSValueMakeNumber(ctx, kMaxSheetBytes)};
    JSObjectCallAsFunction(ctx, JSValueToObject(ctx, installer, nullptr), nullptr, 2, args, nullptr);
  }
}

struct FrameWatch {
  int browser_id;
  long long frame_id;
};

// The frame object went (its iframe was removed, its page closed): the
// stand-in for the context release WebKit does not report.
void OnFrameGone(gpointer data, GObject*) {
  auto* watch = static_cast<FrameWatch*>(data);
  if (CefRefPtr<RendererBrowser> browser = FindRendererBrowser(watch->browser_id)) {
    if (CefRefPtr<RendererFrame> frame = browser->FindFrame(watch->frame_id)) {
      frame->engine_frame = nullptr;
      if (!frame->IsMain()) DetachFrame(browser.get(), frame.get());
      else ReleaseFrameContext(browser.get(), frame.get());
    }
  }
  delete watch;
}

void OnWindowObjectCleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  if (world != webkit_script_world_get_default()) return;
  PageEngine* engine = FindPage(page);
  if (!engine || !engine->browser) return;
  JSGlobalContextRef ctx = webkit_frame_get_javascript_context_for_script_world(frame, world);
  if (!ctx) return;
  if (!W().group_set) {
    W().group_set = true;
    SetV8ContextGroup(JSContextGetGroup(ctx));
  }
  const long long id = static_cast<long long>(webkit_frame_get_id(frame));
  const bool main = webkit_frame_is_main_frame(frame);
  const char* uri = webkit_frame_get_uri(frame);
  // The frame's name is its window's name, which an iframe's name
  // attribute sets before any script of the document runs.
  std::string name;
  if (!main) {
    JSStringRef code = JSStringCreateWithUTF8CString("window.name");
    JSValueRef value = JSEvaluateScript(ctx, code, nullptr, nullptr, 1, nullptr);
    JSStringRelease(code);
    if (value && JSValueIsString(ctx, value)) name = ScriptText(ctx, value);
  }
  RendererBrowser* browser = engine->browser.get();
  const bool first = !browser->FindFrame(id);
  CefRefPtr<RendererFrame> attached =
      AttachFrame(browser, id, main, name, uri ? uri : "", [browser, ctx](RendererFrame* f) {
        f->context = nullptr;
        return WrapV8Context(browser, f, ctx);
      }, frame);
  if (first && attached) {
    g_object_weak_ref(G_OBJECT(frame), &OnFrameGone, new FrameWatch{browser->GetIdentifier(), id});
  }
  InstallObservers(frame, browser->GetIdentifier());
  WatchPluginElements(page, frame);
}

gboolean OnPageMessage(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  PageEngine* engine = FindPage(page);
  if (!engine || !engine->browser) return FALSE;
  CefRefPtr<RendererBrowser> browser = engine->browser;
  const std::string name = webkit_user_message_get_name(message);
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (HandlePluginMessage(page, name, parameters)) return TRUE;
  if (name == kProcessMessage) {
    CefRefPtr<CefProcessMessage> decoded = DecodeMessage(parameters);
    if (decoded) {
      if (CefRefPtr<CefRenderProcessHandler> handler = RendererHandler()) {
        handler->OnProcessMessageReceived(browser.get(), PID_BROWSER, decoded);
      }
    }
    return TRUE;
  }
  if (name == kExecute && parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(tssi)"))) {
    guint64 frame_id = 0;
    const char* code = nullptr;
    const char* url = nullptr;
    gint32 line = 1;
    g_variant_get(parameters, "(t&s&si)", &frame_id, &code, &url, &line);
    CefRefPtr<RendererFrame> frame = frame_id ? browser->FindFrame(static_cast<long long>(frame_id)) : browser->main_;
    if (frame) RunScript(browser.get(), frame.get(), code, url, line);
    return TRUE;
  }
  if (name == kLoadString && parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(tss)"))) {
    guint64 frame_id = 0;
    const char* html = nullptr;
    const char* url = nullptr;
    g_variant_get(parameters, "(t&s&s)", &frame_id, &html, &url);
    if (CefRefPtr<RendererFrame> frame = browser->FindFrame(static_cast<long long>(frame_id))) {
      engine->LoadString(frame.get(), html, url);
    }
    return TRUE;
  }
  if (name == kSync) {
    RunRendererTasks(0);
    webkit_user_message_send_reply(message, webkit_user_message_new(kSync, nullptr));
    return TRUE;
  }
  if (name == kEvaluate && parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(is)"))) {
    gint32 index = 0;
    const char* expression = nullptr;
    g_variant_get(parameters, "(i&s)", &index, &expression);
    // What earlier messages posted runs first.
    RunRendererTasks(0);
    std::string text = "no frame";
    auto frames = browser->LiveFrames();
    if (index >= 0 && static_cast<size_t>(index) < frames.size()) {
      CefRefPtr<CefV8Value> result;
      CefRefPtr<CefV8Exception> exception;
      if (frames[index]->context->Eval(std::string("JSON.stringify((") + expression + "))", "", 1, result, exception)) {
        text = result && result->IsString() ? result->GetStringValue() : "undefined";
      } else {
        text = "throw:" + (exception ? exception->GetMessage() : std::string());
      }
    }
    webkit_user_message_send_reply(message, webkit_user_message_new(kEvaluate, g_variant_new_string(text.c_str())));
    return TRUE;
  }
  return FALSE;
}

void OnPageGone(gpointer data, GObject*) {
  auto* engine = static_cast<PageEngine*>(data);
  engine->page_ = nullptr;
  for (auto it = W().pages.begin(); it != W().pages.end(); ++it) {
    if (it->second == engine) {
      W().pages.erase(it);
      break;
    }
  }
  if (engine->browser) RendererDestroyBrowser(engine->browser.get());
  delete engine;
}

void OnConsoleMessage(WebKitWebPage* page, WebKitConsoleMessage* message, gpointer) {
  const char* source = webkit_console_message_get_source_id(message);
  webkit_web_page_send_message_to_view(
      page,
      webkit_user_message_new(kConsole, g_variant_new("(ussu)", static_cast<guint32>(webkit_console_message_get_level(message)),
                                                      webkit_console_message_get_text(message), source ? source : "",
                                                      webkit_console_message_get_line(message))),
      nullptr, nullptr, nullptr);
}

// The URLs the browser process's resource managers serve, whole or as the
// start of a folder's ("/" at the end).
void SetManagedUrls(GVariant* list) {
  W().managed.clear();
  if (!list || !g_variant_is_of_type(list, G_VARIANT_TYPE("as"))) return;
  GVariantIter iter;
  g_variant_iter_init(&iter, list);
  const char* url = nullptr;
  while (g_variant_iter_next(&iter, "&s", &url)) W().managed.push_back(url);
}

gboolean OnExtensionMessage(WebKitWebExtension*, WebKitUserMessage* message, gpointer) {
  if (std::string(webkit_user_message_get_name(message)) != kManagedUrlsMessage) return FALSE;
  SetManagedUrls(webkit_user_message_get_parameters(message));
  return TRUE;
}

// A request for a URL a resource manager serves goes to the layer's scheme,
// whose handler in the browser process asks the manager.
gboolean OnSendRequest(WebKitWebPage*, WebKitURIRequest* request, WebKitURIResponse*, gpointer) {
  if (W().managed.empty()) return FALSE;
  const char* uri = webkit_uri_request_get_uri(request);
  if (!uri) return FALSE;
  std::string bare = uri;
  bare = bare.substr(0, bare.find_first_of("?#"));
  for (const std::string& url : W().managed) {
    const bool folder = !url.empty() && url.back() == '/';
    if (folder ? bare.compare(0, url.size(), url) == 0 : bare == url) {
      char* escaped = g_uri_escape_string(uri, nullptr, FALSE);
      const std::string managed = std::string(kManagedScheme) + ":" + escaped;
      g_free(escaped);
      webkit_uri_request_set_uri(request, managed.c_str());
      break;
    }
  }
  return FALSE;
}

void OnPageCreated(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  const guint64 id = webkit_web_page_get_id(page);
  auto* engine = new PageEngine(page);
  W().pages[id] = engine;
  g_object_weak_ref(G_OBJECT(page), &OnPageGone, engine);
  g_signal_connect(page, "user-message-received", G_CALLBACK(&OnPageMessage), nullptr);
  g_signal_connect(page, "console-message-sent", G_CALLBACK(&OnConsoleMessage), nullptr);
  g_signal_connect(page, "send-request", G_CALLBACK(&OnSendRequest), nullptr);
  engine->browser = CreateRendererBrowser(static_cast<int>(id), false, engine);
  webkit_web_page_send_message_to_view(page, webkit_user_message_new(kPageInfo, g_variant_new_int64(getpid())),
                                       nullptr, nullptr, nullptr);
}

}  // namespace

__attribute__((visibility("default"))) void WebExtensionInitialize(WebKitWebExtension* extension, GVariant* data) {
  W().extension = extension;
  SetInWebProcess();
  std::string module, program;
  std::vector<std::string> args;
  if (data && g_variant_is_of_type(data, G_VARIANT_TYPE("(sassas)"))) {
    const char* path = nullptr;
    const char* kit = nullptr;
    GVariantIter* iter = nullptr;
    GVariant* managed = nullptr;
    g_variant_get(data, "(&sas&s@as)", &path, &iter, &kit, &managed);
    module = path ? path : "";
    program = kit ? kit : "";
    const char* arg = nullptr;
    while (g_variant_iter_loop(iter, "&s", &arg)) args.push_back(arg);
    g_variant_iter_free(iter);
    SetManagedUrls(managed);
    g_variant_unref(managed);
  }
  // This process runs WebKit's program: the kit's folders are those of the
  // kit's program, named by the browser process, or else of the renderer
  // module it loads from there.
  if (program.empty()) program = module;
  if (!program.empty()) qor::win32::SetProgramPath(program.c_str());
  if (args.empty()) args = {"renderer", "--type=renderer"};
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // The renderer's own command line, as the program would have had it.
  CefCommandLine::GetGlobalCommandLine()->InitFromArgv(static_cast<int>(args.size()), argv.data());
  SetRegisteredPluginTypes(CefCommandLine::GetGlobalCommandLine()->GetSwitchValue("register-pepper-plugins"));

  if (!module.empty()) {
    void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_GLOBAL);
    auto* entry = handle ? reinterpret_cast<QorCefRendererMainFunction*>(dlsym(handle, kRendererMainSymbol)) : nullptr;
    if (entry) {
      entry(static_cast<int>(args.size()), argv.data());
    } else {
      std::fprintf(stderr, "qorcef: renderer module %s: %s\n", module.c_str(), dlerror());
    }
  }
  StartRenderer(WebProcessApplication(), nullptr);
  W().tasks = g_source_new(&g_task_funcs, sizeof(GSource));
  g_source_attach(W().tasks, g_main_context_default());
  SetRendererWakeup([] { g_main_context_wakeup(g_main_context_default()); });
  g_signal_connect(extension, "page-created", G_CALLBACK(&OnPageCreated), nullptr);
  g_signal_connect(extension, "user-message-received", G_CALLBACK(&OnExtensionMessage), nullptr);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(&OnWindowObjectCleared),
                   nullptr);
}

}  // namespace qor::cef
