#include "engine.h"

#include <dlfcn.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <set>

#include "cef/cef_resource_manager.h"
#include "cef/cef_scheme.h"
#include "cef/cef_task.h"
#include "browser_internal.h"
#include "scheme_internal.h"
#include "win32/shell.h"

namespace qor::cef::engine {
namespace {

// The layer's web extension lies in this folder beside the layer's library.
constexpr char kWebExtensionFolder[] = "qorcef-webext";
// The renderer module of a sub-process program that is not one itself.
constexpr char kRendererModuleSuffix[] = "-renderer.so";
// To the web extensions (as): the URLs the resource managers serve now.
constexpr char kManagedUrlsMessage[] = "qor:res";
// Folders of the data manager under the user data and cache folders.
constexpr char kDataFolder[] = "WebKit";
constexpr char kCacheFolder[] = "WebKitCache";
// Whether the layer's own library runs with AddressSanitizer.
extern "C" void __asan_init() __attribute__((weak));

struct Engine {
  bool tried = false;
  WebKitWebContext* context = nullptr;
  std::set<std::string> schemes;
  ContextMessageHandler on_message;
  DownloadHandler on_download;
};

Engine& E() {
  static auto* engine = new Engine;  // lives as long as the process
  return *engine;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool IsFile(const std::string& path) {
  struct stat info;
  return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

GVariant* ManagedUrlList(const std::vector<std::string>& urls);

// The renderer module of the configured sub-process program, or empty.
std::string RendererModule() {
  const std::string program = GetSettings().browser_subprocess_path;
  if (program.empty()) return {};
  const std::string module = EndsWith(program, ".so") ? program : program + kRendererModuleSuffix;
  return IsFile(module) ? module : std::string();
}

// The program the renderer stands for in WebKit's web process: the
// configured sub-process program, or when that is a renderer module, the
// browser process's own. Its folder is the kit's in every process.
std::string KitProgram() {
  const std::string program = GetSettings().browser_subprocess_path;
  if (!program.empty() && !EndsWith(program, ".so") && IsFile(program)) return program;
  char path[4096] = {};
  const DWORD length = GetModuleFileNameA(nullptr, path, sizeof(path));
  return length > 0 && length < sizeof(path) ? std::string(path, length) : std::string();
}

// What the browser process was started with goes to the renderer too, as
// the settings of the application live in switches.
GVariant* RendererArguments() {
  GVariantBuilder argv;
  g_variant_builder_init(&argv, G_VARIANT_TYPE("as"));
  const std::string program = GetSettings().browser_subprocess_path;
  g_variant_builder_add(&argv, "s", program.empty() ? "renderer" : program.c_str());
  g_variant_builder_add(&argv, "s", "--type=renderer");
  CefCommandLine::SwitchMap switches;
  CefCommandLine::GetGlobalCommandLine()->GetSwitches(switches);
  for (const auto& [name, value] : switches) {
    if (name == "type") continue;
    const std::string text = "--" + name + (value.empty() ? "" : "=" + value);
    g_variant_builder_add(&argv, "s", text.c_str());
  }
  // The framework's log, which its sub-processes write to as well.
  const CefSettings settings = GetSettings();
  if (!settings.log_file.empty() && switches.count("log-file") == 0) {
    g_variant_builder_add(&argv, "s", ("--log-file=" + std::string(settings.log_file)).c_str());
    if (switches.count("log-severity") == 0) {
      g_variant_builder_add(&argv, "s", ("--log-severity=" + LogSeverityName(settings.log_severity)).c_str());
    }
  }
  const std::string module = RendererModule();
  const std::string kit = KitProgram();
  GVariant* children[4] = {g_variant_new_string(module.c_str()), g_variant_builder_end(&argv),
                           g_variant_new_string(kit.c_str()), ManagedUrlList(ManagedUrls())};
  return g_variant_new_tuple(children, 4);
}

void OnInitializeWebExtensions(WebKitWebContext* context, gpointer) {
  webkit_web_context_set_web_extensions_directory(context, WebExtensionFolder().c_str());
  webkit_web_context_set_web_extensions_initialization_user_data(context, RendererArguments());
}

void OnContextMessage(WebKitWebContext*, WebKitUserMessage* message, gpointer) {
  if (E().on_message) E().on_message(webkit_user_message_get_name(message), webkit_user_message_get_parameters(message));
}

void OnDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer) {
  if (E().on_download) E().on_download(download);
}

// Answers a scheme request on the UI thread with the handler's response (no
// handler, or an error status: not found), and lets the request go.
void FinishSchemeRequest(WebKitURISchemeRequest* request, CefRefPtr<CefResourceHandler> handler) {
  int status = handler ? handler->GetStatus() : 404;
  std::string mime = handler ? handler->GetMimeType() : std::string();
  auto body = std::make_shared<std::string>(handler && status < 400 ? handler->ReadAll() : std::string());
  auto answer = [request, handler, status, mime, body] {
    if (!handler || status >= 400) {
      GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no resource for %s",
                                  webkit_uri_scheme_request_get_uri(request));
      webkit_uri_scheme_request_finish_error(request, error);
      g_error_free(error);
    } else {
      GBytes* bytes = g_bytes_new(body->data(), body->size());
      GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
      WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(body->size()));
      webkit_uri_scheme_response_set_content_type(response, mime.c_str());
      webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
      // The application's pages fetch from it, from their own origins too.
      SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
      soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
      webkit_uri_scheme_response_set_http_headers(response, headers);
      webkit_uri_scheme_request_finish_with_response(request, response);
      g_object_unref(response);
      g_object_unref(stream);
      g_bytes_unref(bytes);
    }
    g_object_unref(request);
  };
  if (!CefPostTask(TID_UI, MakeTask(answer))) answer();
}

// A request of a registered scheme: the factory answers on the IO thread,
// the response goes back on the UI thread.
void OnSchemeRequest(WebKitURISchemeRequest* request, gpointer) {
  g_object_ref(request);
  // The fragment is the page's own, no part of the request.
  std::string url = webkit_uri_scheme_request_get_uri(request);
  url = url.substr(0, url.find('#'));
  ResolveSchemeRequestAsync(nullptr, nullptr, url,
                            [request](CefRefPtr<CefResourceHandler> handler) { FinishSchemeRequest(request, handler); });
}

// A request the web extension sent to the resource managers: the browser's
// client decides on it on the IO thread, as for any resource load (its
// configured redirects first, then its resource manager), and its resource
// manager's handler answers.
void OnManagedRequest(WebKitURISchemeRequest* request, gpointer) {
  g_object_ref(request);
  const std::string uri = webkit_uri_scheme_request_get_uri(request);
  const std::string prefix = std::string(kManagedScheme) + ":";
  char* original = uri.compare(0, prefix.size(), prefix) == 0 ? g_uri_unescape_string(uri.c_str() + prefix.size(), nullptr)
                                                              : nullptr;
  const std::string url = original ? original : "";
  g_free(original);
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  CefRefPtr<CefBrowser> browser = view ? GetBrowserById(static_cast<int>(webkit_web_view_get_page_id(view))) : nullptr;
  CefRefPtr<CefClient> client = browser && browser->GetHost() ? browser->GetHost()->GetClient() : nullptr;
  CefRefPtr<CefRequestHandler> handler = client ? client->GetRequestHandler() : nullptr;
  if (url.empty() || !handler) {
    FinishSchemeRequest(request, nullptr);
    return;
  }
  CefRefPtr<CefFrame> frame = browser->GetMainFrame();
  auto ask = [request, handler, browser, frame, url] {
    CefRefPtr<CefRequest> asked = CefRequest::Create(url);
    CefRefPtr<CefResourceHandler> answer;
    auto* provider = dynamic_cast<CefResourceHandlerProvider*>(handler.get());
    if (handler->OnBeforeResourceLoad(browser, frame, asked) != RV_CANCEL && provider) {
      answer = provider->GetResourceHandler(browser, frame, asked);
    }
    FinishSchemeRequest(request, answer);
  };
  if (!CefPostTask(TID_IO, MakeTask(ask))) ask();
}

GVariant* ManagedUrlList(const std::vector<std::string>& urls) {
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
  for (const std::string& url : urls) g_variant_builder_add(&list, "s", url.c_str());
  return g_variant_builder_end(&list);
}

// The web processes learn of every change of the URLs the managers serve.
void PublishManagedUrls(const std::vector<std::string>& urls) {
  auto send = [urls] {
    if (!E().context) return;
    webkit_web_context_send_message_to_all_extensions(E().context,
                                                      webkit_user_message_new(kManagedUrlsMessage, ManagedUrlList(urls)));
  };
  if (CefCurrentlyOn(TID_UI)) send();
  else CefPostTask(TID_UI, MakeTask(send));
}

void RegisterSchemeNow(const std::string& scheme) {
  Engine& e = E();
  if (!e.context || !e.schemes.insert(scheme).second) return;
  webkit_web_context_register_uri_scheme(e.context, scheme.c_str(), &OnSchemeRequest, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(e.context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

// WebKit's processes run the layer's extension, which is built with the
// same sanitizers as this library: its runtime must come first there.
void PreloadSanitizerRuntime() {
  if (!__asan_init) return;
  Dl_info info;
  if (!dladdr(reinterpret_cast<void*>(&__asan_init), &info) || !info.dli_fname) return;
  std::string preload = info.dli_fname;
  if (const char* old = std::getenv("LD_PRELOAD"); old && *old) {
    if (std::string(old).find(preload) != std::string::npos) return;
    preload += std::string(":") + old;
  }
  setenv("LD_PRELOAD", preload.c_str(), 1);
  // What WebKit itself keeps until its processes end is not ours to report.
  std::string options = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
  setenv("ASAN_OPTIONS", (options.empty() ? "" : options + ":").append("detect_leaks=0").c_str(), 1);
}

std::string Join(const std::string& folder, const char* name) {
  if (folder.empty()) return {};
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

}  // namespace

WebKitWebContext* Context() {
  Engine& e = E();
  if (e.tried) return e.context;
  e.tried = true;
  if (!gtk_init_check(nullptr, nullptr)) return nullptr;
  PreloadSanitizerRuntime();
  const CefSettings settings = GetSettings();
  const std::string user_data = settings.user_data_path.empty() ? settings.cache_path : settings.user_data_path;
  const std::string cache = settings.cache_path.empty() ? Join(user_data, kCacheFolder) : Join(settings.cache_path, kCacheFolder);
  WebKitWebsiteDataManager* data = nullptr;
  if (user_data.empty()) {
    data = webkit_website_data_manager_new_ephemeral();
  } else {
    data = webkit_website_data_manager_new("base-data-directory", Join(user_data, kDataFolder).c_str(),
                                           "base-cache-directory", cache.c_str(), nullptr);
  }
  e.context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data, nullptr));
  // Page icons are the engine's: it loads and keeps them, beside its data.
  if (!user_data.empty()) {
    webkit_web_context_set_favicon_database_directory(e.context, Join(user_data, "WebKitIcons").c_str());
  }
  g_object_unref(data);
  g_signal_connect(e.context, "initialize-web-extensions", G_CALLBACK(&OnInitializeWebExtensions), nullptr);
  g_signal_connect(e.context, "user-message-received", G_CALLBACK(&OnContextMessage), nullptr);
  g_signal_connect(e.context, "download-started", G_CALLBACK(&OnDownloadStarted), nullptr);
  // Refused certificates reach the browser's client, which may allow one
  // for its host; only the setting ignores them all.
  webkit_website_data_manager_set_tls_errors_policy(
      webkit_web_context_get_website_data_manager(e.context),
      settings.ignore_certificate_errors ? WEBKIT_TLS_ERRORS_POLICY_IGNORE : WEBKIT_TLS_ERRORS_POLICY_FAIL);
  SetSchemeRegistrationHook([](const std::string& scheme) {
    if (CefCurrentlyOn(TID_UI)) RegisterSchemeNow(scheme);
    else CefPostTask(TID_UI, MakeTask([scheme] { RegisterSchemeNow(scheme); }));
  });
  for (const std::string& scheme : RegisteredSchemes()) RegisterSchemeNow(scheme);
  webkit_web_context_register_uri_scheme(e.context, kManagedScheme, &OnManagedRequest, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(e.context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kManagedScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kManagedScheme);
  SetManagedUrlsHook(&PublishManagedUrls);
  return e.context;
}

bool Started() { return E().context != nullptr; }

WebKitSettings* NewSettings(const CefBrowserSettings&) {
  WebKitSettings* settings = webkit_settings_new();
  // Software drawing: the pages are drawn into X windows and snapshots the
  // same way on every machine, GPU or not.
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, FALSE);
  // Pages open windows without a gesture only where the application lets
  // them, as the framework's popup blocker has it.
  webkit_settings_set_javascript_can_open_windows_automatically(
      settings, CefCommandLine::GetGlobalCommandLine()->HasSwitch("disable-popup-blocking"));
  webkit_settings_set_enable_developer_extras(settings, TRUE);
  // A page brought back from the cache would come without new script
  // contexts: every document is a new one.
  webkit_settings_set_enable_page_cache(settings, FALSE);
  return settings;
}

void RegisterScheme(const std::string& scheme) { RegisterSchemeNow(scheme); }

void SetContextMessageHandler(ContextMessageHandler handler) { E().on_message = std::move(handler); }

void SetDownloadHandler(DownloadHandler handler) { E().on_download = std::move(handler); }

std::string WebExtensionFolder() {
  Dl_info info;
  if (!dladdr(reinterpret_cast<void*>(&WebExtensionFolder), &info) || !info.dli_fname) return kWebExtensionFolder;
  std::string library = info.dli_fname;
  char* resolved = realpath(library.c_str(), nullptr);
  if (resolved) {
    library = resolved;
    free(resolved);
  }
  return library.substr(0, library.rfind('/') + 1) + kWebExtensionFolder;
}

}  // namespace qor::cef::engine
