// Browsers of the browser process over WebKitGTK: one WebKitWebView per
// browser, shown in the real X11 window behind the browser's host window
// (a GtkPlug inside it), or off screen for a windowless browser.
//
// Threads: every WebKit and GTK object belongs to the UI thread; the
// client's events are raised there. Operations called elsewhere post
// themselves there.

#include "cef/cef_browser.h"

#include <gdk/gdkx.h>
#include <gtk/gtkx.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <unistd.h>

#include "browser_internal.h"
#include "cef/cef_command_line.h"
#include "cef/cef_request_context.h"
#include "cef/cef_scheme.h"
#include "cef/cef_task.h"
#include "engine.h"
#include "scheme_internal.h"
#include "message_codec.h"
#include "page_plugins.h"
#include "plugin_messages.h"

namespace qor::cef {
namespace {

// Command ids of the engine's own menu items without a framework id.
constexpr int kEngineMenuIds = 20000;

// Names of the user messages between the browser process and the layer's
// web extension.
constexpr char kProcessMessage[] = "qor:pm";    // (sav): a process message
constexpr char kExecute[] = "qor:exec";         // (tssi): frame (0: main), code, URL, line
constexpr char kEvaluate[] = "qor:eval";        // (is) -> (s): frame index, expression -> JSON
constexpr char kLoadString[] = "qor:load";      // (tss): frame, HTML, URL
constexpr char kPageInfo[] = "qor:page";        // (x): the web process's id, from the page
constexpr char kSync[] = "qor:sync";            // () -> (): answered once everything before was handled
constexpr char kConsole[] = "qor:console";      // (ussu): level, text, source, line, from the page
constexpr char kDragRegions[] = "qor:drag";     // a(iiiib): the page's draggable regions, from the page

class BrowserImpl;

// Browsers made without an engine (no X display) get identifiers of their
// own, below 0, which no page has.
std::atomic<int> g_next_engineless_id{1};

// The result says whether the task was accepted, not that it has run. WindowDestroyed relies on it
// to finish by itself when no task can be posted any more.
bool PostUi(std::function<void()> closure) { return CefPostTask(TID_UI, MakeTask(std::move(closure))); }

ProcessMessageObserver Observer() { return CurrentProcessMessageObserver(); }

// A freshly built variant is floating and the message takes it over, so callers do not release the
// parameters they pass.
WebKitUserMessage* NewMessage(const char* name, GVariant* parameters) {
  return webkit_user_message_new(name, parameters);
}

// WebKit's load errors by the framework's codes.
int ErrorCode(const GError* error) {
  // The domain is tested before the code because each GLib error domain numbers its codes by
  // itself, and the same number means something else in another domain.
  if (error->domain == WEBKIT_NETWORK_ERROR) {
    switch (error->code) {
      case WEBKIT_NETWORK_ERROR_CANCELLED: return -3;            // ERR_ABORTED
      case WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST: return -6;  // ERR_FILE_NOT_FOUND
      case WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL: return -302;   // ERR_UNKNOWN_URL_SCHEME
      case WEBKIT_NETWORK_ERROR_TRANSPORT: return -104;          // ERR_CONNECTION_FAILED
      default: return -2;                                        // ERR_FAILED
    }
  }
  // A load that a policy decision interrupted counts as aborted, the same as a cancelled one.
  if (error->domain == WEBKIT_POLICY_ERROR) return -3;
  if (error->domain == G_IO_ERROR) {
    switch (error->code) {
      case G_IO_ERROR_NOT_FOUND: return -6;
      case G_IO_ERROR_CONNECTION_REFUSED: return -102;  // ERR_CONNECTION_REFUSED
      case G_IO_ERROR_TIMED_OUT: return -7;             // ERR_TIMED_OUT
      case G_IO_ERROR_HOST_UNREACHABLE:
      case G_IO_ERROR_NETWORK_UNREACHABLE: return -109;  // ERR_ADDRESS_UNREACHABLE
      case G_IO_ERROR_CANCELLED: return -3;
      default: return -2;
    }
  }
  if (error->domain == G_RESOLVER_ERROR) return -105;  // ERR_NAME_NOT_RESOLVED
  if (error->domain == G_TLS_ERROR) return -107;       // ERR_SSL_PROTOCOL_ERROR
  return -2;
}

// Answers a script dialog on the UI thread, once.
class DialogCallback : public CefJSDialogCallback {
 public:
  // The extra reference keeps the dialog alive after the signal has returned, for a client that
  // answers later. Drop or the answer itself gives it back.
  explicit DialogCallback(WebKitScriptDialog* dialog) : dialog_(webkit_script_dialog_ref(dialog)) {}
  ~DialogCallback() override { Drop(); }
  void Continue(bool success, const CefString& user_input) override {
    // The closure holds a reference to the callback, since the client may release its own before
    // the task runs.
    CefRefPtr<DialogCallback> self(this);
    auto answer = [self, success, user_input] {
      // Taking the pointer out makes the first answer the only one. A second Continue, or the
      // destructor after an answer, finds null and does nothing.
      WebKitScriptDialog* dialog = std::exchange(self->dialog_, nullptr);
      if (!dialog) return;
      switch (webkit_script_dialog_get_dialog_type(dialog)) {
        case WEBKIT_SCRIPT_DIALOG_CONFIRM:
        case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
          webkit_script_dialog_confirm_set_confirmed(dialog, success);
          break;
        case WEBKIT_SCRIPT_DIALOG_PROMPT:
          // A refused prompt gets no text at all, which differs from an accepted prompt with an
          // empty text.
          if (success) webkit_script_dialog_prompt_set_text(dialog, user_input.c_str());
          break;
        default: break;
      }
      // Answered inside the engine's signal, the engine closes it itself.
      if (!self->in_signal_) webkit_script_dialog_close(dialog);
      webkit_script_dialog_unref(dialog);
    };
    if (CefCurrentlyOn(TID_UI)) answer();
    else PostUi(answer);
  }
  void set_in_signal(bool in_signal) { in_signal_ = in_signal; }
  // Not answered by the client: the engine shows its own dialog.
  void Drop() {
    if (WebKitScriptDialog* dialog = std::exchange(dialog_, nullptr)) webkit_script_dialog_unref(dialog);
  }

 private:
  WebKitScriptDialog* dialog_;
  // Starts as true because OnScriptDialog creates the callback inside WebKit's signal; it is set
  // to false there before the signal returns.
  bool in_signal_ = true;
  IMPLEMENT_REFCOUNTING(DialogCallback);
};

// Where a download goes, as the client continued it; a dialog asked for
// goes to the framework's file dialog, whose user confirms an overwrite.
class DestinationCallback : public CefBeforeDownloadCallback {
 public:
  // Only stores the choice. Destination reads it directly after OnBeforeDownload has returned, so
  // the client has to continue before it returns from that call.
  void Continue(const CefString& download_path, bool show_dialog) override {
    continued_ = true;
    path_ = download_path;
    dialog_ = show_dialog;
  }
  // Turns the stored choice into a path and returns false when nothing is to be written: the
  // client did not continue, no dialog is available, the user chose no file, or the path is not
  // absolute. The suggested name is used only to fill in the dialog when the client gave no path.
  bool Destination(const std::string& suggested, std::string* path, bool* allow_overwrite) {
    if (!continued_) return false;
    *path = path_;
    *allow_overwrite = false;
    if (dialog_) {
      // The dialog runs synchronously; its answer is needed before this method can return.
      FileDialogProvider provider = CurrentFileDialogProvider();
      if (!provider) return false;
      FileDialogRequest request{FILE_DIALOG_SAVE | FILE_DIALOG_OVERWRITEPROMPT_FLAG, "", path_.empty() ? suggested : path_,
                                {}, 0};
      FileDialogAnswer answer = provider(request);
      if (answer.file_paths.empty()) return false;
      *path = answer.file_paths.front();
      *allow_overwrite = true;
    }
    // The path must be absolute, which g_filename_to_uri requires later on. A path such as
    // /tmp/a.pdf passes, while a.pdf or an empty path ends the download.
    return !path->empty() && (*path)[0] == '/';
  }

 private:
  bool continued_ = false;
  bool dialog_ = false;
  std::string path_;
  IMPLEMENT_REFCOUNTING(DestinationCallback);
};

// A missing time gives a default CefTime, so callers may pass on what GLib returned without a
// test.
CefTime TimeOf(GDateTime* time) {
  CefTime out;
  if (!time) return out;
  out.year = g_date_time_get_year(time);
  out.month = g_date_time_get_month(time);
  out.day_of_month = g_date_time_get_day_of_month(time);
  out.hour = g_date_time_get_hour(time);
  out.minute = g_date_time_get_minute(time);
  out.second = g_date_time_get_second(time);
  return out;
}

CefRefPtr<CefBinaryValue> Bytes(const std::string& text) { return CefBinaryValue::Create(text.data(), text.size()); }

// The engine's certificate as the framework's record.
CefRefPtr<CefX509Certificate> Certificate(GTlsCertificate* certificate) {
  // A null certificate gives a null record, which goes on into the SSL info as it is.
  if (!certificate) return nullptr;
  CefRefPtr<CefX509Certificate> out = CefX509Certificate::Create();
  // Both names are allocated for the caller and may be null, hence the empty text as a substitute
  // and the g_free calls after the copy.
  gchar* subject = g_tls_certificate_get_subject_name(certificate);
  gchar* issuer = g_tls_certificate_get_issuer_name(certificate);
  out->subject = CefX509CertPrincipal::Create(subject ? subject : "");
  out->issuer = CefX509CertPrincipal::Create(issuer ? issuer : "");
  g_free(subject);
  g_free(issuer);
  GDateTime* start = g_tls_certificate_get_not_valid_before(certificate);
  GDateTime* expiry = g_tls_certificate_get_not_valid_after(certificate);
  out->valid_start = TimeOf(start);
  out->valid_expiry = TimeOf(expiry);
  if (start) g_date_time_unref(start);
  if (expiry) g_date_time_unref(expiry);
  GByteArray* der = nullptr;
  gchar* pem = nullptr;
  // g_object_get hands over a new reference to the byte array and a new copy of the text. Each is
  // released below once its bytes are copied, and a form that is missing stays unset in the
  // record.
  g_object_get(certificate, "certificate", &der, "certificate-pem", &pem, nullptr);
  if (der) {
    out->der = Bytes(std::string(reinterpret_cast<const char*>(der->data), der->len));
    g_byte_array_unref(der);
  }
  if (pem) {
    out->pem = Bytes(pem);
    g_free(pem);
  }
  return out;
}

// Chooses a client certificate for WebKit's request, once; none goes on
// without one.
class ClientCertificateCallback : public CefSelectClientCertificateCallback {
 public:
  // Holding a reference to the request lets the client choose after OnAuthenticate has returned.
  explicit ClientCertificateCallback(WebKitAuthenticationRequest* request)
      : request_(WEBKIT_AUTHENTICATION_REQUEST(g_object_ref(request))) {}
  // A callback that is released without a choice still answers, with no certificate, so that the
  // load does not wait for ever.
  ~ClientCertificateCallback() override { Select(nullptr); }
  void Select(CefRefPtr<CefX509Certificate> cert) override {
    // The request is taken out first, so only the first Select counts; the destructor's call then
    // does nothing.
    WebKitAuthenticationRequest* request = std::exchange(request_, nullptr);
    if (!request) return;
    GTlsCertificate* certificate = nullptr;
    if (cert && cert->pem) {
      // The buffer is sized from the value and copied in one go. As a std::string it ends in a 0
      // byte, which the length of -1 below depends on.
      std::string pem(cert->pem->GetSize(), '\0');
      cert->pem->GetData(pem.data(), pem.size(), 0);
      // Text that cannot be parsed gives null, and the request then goes on without a certificate,
      // the same as when none was chosen.
      certificate = g_tls_certificate_new_from_pem(pem.c_str(), -1, nullptr);
    }
    WebKitCredential* credential =
        certificate ? webkit_credential_new_for_certificate(certificate, WEBKIT_CREDENTIAL_PERSISTENCE_FOR_SESSION)
                    : nullptr;
    // A null credential makes WebKit continue without one; it does not cancel the request.
    webkit_authentication_request_authenticate(request, credential);
    if (credential) webkit_credential_free(credential);
    if (certificate) g_object_unref(certificate);
    g_object_unref(request);
  }

 private:
  WebKitAuthenticationRequest* request_;
  IMPLEMENT_REFCOUNTING(ClientCertificateCallback);
};

class CertificateCallback;

// Holds a frame's fixed identity and the address and text last given to it. The getters can be
// called on other threads while the UI thread updates the address, so both texts are guarded by
// lock_. Work on the page goes through the browser's OnUi.
class FrameImpl : public FrameHostBase {
 public:
  FrameImpl(BrowserImpl* browser, bool main, CefString name, long long id)
      : browser_(browser), main_(main), name_(std::move(name)), id_(id) {}

  bool IsMain() override { return main_; }
  CefString GetName() override { return name_; }
  long long GetIdentifier() override { return id_; }
  CefString GetURL() override {
    std::lock_guard<std::mutex> guard(lock_);
    return url_;
  }
  CefRefPtr<CefBrowser> GetBrowser() override;
  void LoadURL(const CefString& url) override;
  void ExecuteJavaScript(const CefString& code, const CefString& url, int start_line) override;
  void LoadString(const CefString& html, const CefString& url) override;
  CefString loaded_string() override {
    std::lock_guard<std::mutex> guard(lock_);
    return loaded_string_;
  }

  void SetURL(const CefString& url) {
    std::lock_guard<std::mutex> guard(lock_);
    url_ = url;
  }
  void Detach() { browser_ = nullptr; }

 private:
  // A plain pointer, because the browser owns its main frame through a counted one; a counted
  // pointer back would keep both alive for ever.
  BrowserImpl* browser_;  // cleared when the browser goes
  const bool main_;
  const CefString name_;
  const long long id_;
  std::mutex lock_;
  CefString url_;
  CefString loaded_string_;
  IMPLEMENT_REFCOUNTING(FrameImpl);
};

// One browser from its creation to its end. The constructor only stores what it is given; Create,
// on the UI thread, makes the view and the window and sets the final identifier. From then on
// signals of the view reach the static handlers with the browser as their data. A close goes
// through DoCloseBrowser, the destruction of the window or CloseNow, and all of them end in
// Closed, which does its work once.
class BrowserImpl : public BrowserHostBase {
 public:
  BrowserImpl(int id, CefRefPtr<CefClient> client, CefRefPtr<CefRequestContext> context, bool popup)
      : id_(id), client_(std::move(client)), context_(std::move(context)), popup_(popup) {
    // Gives GetMainFrame something to return before Create has run. Create replaces this frame,
    // because the identifier in it is fixed and the browser's own is not known yet.
    main_frame_ = new FrameImpl(this, true, "", static_cast<long long>(id) * 65536);
  }
  ~BrowserImpl() override { main_frame_->Detach(); }

  // CefBrowser
  int GetIdentifier() override { return id_; }
  CefRefPtr<CefBrowserHost> GetHost() override { return this; }
  CefRefPtr<CefFrame> GetMainFrame() override { return main_frame_.get(); }
  bool IsPopup() override { return popup_; }
  bool IsLoading() override { return loading_; }
  // Without a view there is no history; this covers the time before Create, the time after the
  // close and a browser made without an engine.
  bool CanGoBack() override { return view_ && webkit_web_view_can_go_back(view_); }
  bool CanGoForward() override { return view_ && webkit_web_view_can_go_forward(view_); }
  void GoBack() override {
    OnUi([](BrowserImpl* self) { webkit_web_view_go_back(self->view_); });
  }
  void GoForward() override {
    OnUi([](BrowserImpl* self) { webkit_web_view_go_forward(self->view_); });
  }
  void Reload() override {
    OnUi([](BrowserImpl* self) { webkit_web_view_reload(self->view_); });
  }
  void StopLoad() override {
    OnUi([](BrowserImpl* self) { webkit_web_view_stop_loading(self->view_); });
  }
  bool SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message) override {
    // Only messages to the page's process are taken. True means that the message was accepted; it
    // is still dropped if the view has gone by the time the task runs.
    if (!message || target != PID_RENDERER || closed_) return false;
    if (ProcessMessageObserver observer = Observer()) observer(this, target, message);
    // Encoding happens later on the UI thread, so a copy is taken now and the caller may change or
    // reuse its message after the call.
    CefRefPtr<CefProcessMessage> copy = message->Copy();
    OnUi([copy](BrowserImpl* self) { self->SendToPage(NewMessage(kProcessMessage, EncodeMessage(copy))); });
    return true;
  }

  // CefBrowserHost
  CefRefPtr<CefBrowser> GetBrowser() override { return this; }
  // Posted even when called on the UI thread, so the close never runs inside the caller's own
  // call, for example a client handler.
  void CloseBrowser(bool force_close) override {
    CefRefPtr<BrowserImpl> self(this);
    PostUi([self, force_close] { self->DoCloseBrowser(force_close); });
  }
  HWND GetWindowHandle() override { return window_; }
  CefRefPtr<CefClient> GetClient() override { return client_; }
  CefRefPtr<CefRequestContext> GetRequestContext() override { return context_; }
  void SetFocus(bool focus) override {
    // Two kinds of focus are set: that of the host window in the window layer here, and that of
    // the GTK view in TakeFocus. Taking the focus away does nothing.
    if (focus && IsWindow(window_)) ::SetFocus(window_);
    if (focus) OnUi([](BrowserImpl* self) { self->TakeFocus(); });
  }
  void NotifyMoveOrResizeStarted() override { ++moves_; }
  void SetAccessibilityState(cef_state_t state) override { accessibility_ = state == STATE_ENABLED; }
  void RunFileDialog(int mode, const CefString& title, const CefString& default_file_path,
                     const std::vector<CefString>& accept_filters, int selected_accept_filter,
                     CefRefPtr<CefRunFileDialogCallback> callback) override {
    // The arguments are copied into the request because the dialog opens in a later task.
    FileDialogRequest request{mode, title, default_file_path, accept_filters, selected_accept_filter};
    PostUi([request, callback] {
      FileDialogProvider provider = CurrentFileDialogProvider();
      FileDialogAnswer answer;
      // Without a provider the callback still hears of a dismissal, with no files and the filter
      // it asked for.
      answer.selected_accept_filter = request.selected_accept_filter;
      if (provider) answer = provider(request);
      if (callback) callback->OnFileDialogDismissed(answer.selected_accept_filter, answer.file_paths);
    });
  }
  void SetMouseCursorChangeDisabled(bool disabled) override { cursor_change_disabled_ = disabled; }
  bool IsMouseCursorChangeDisabled() override { return cursor_change_disabled_; }
  void SetAutoResizeEnabled(bool enabled, const CefSize&, const CefSize&) override { auto_resize_ = enabled; }
  bool HasDevTools() override { return devtools_ && !devtools_->closed_; }
  void ShowDevTools(const CefWindowInfo& window_info, CefRefPtr<CefClient> client, const CefBrowserSettings&,
                    const CefPoint&) override {
    // A second request raises the window of the open tools browser and ignores the new window data
    // and client.
    if (HasDevTools()) {
      if (HWND top = GetAncestor(devtools_->window_, GA_ROOT)) SetForegroundWindow(top);
      return;
    }
    // The null view selects the overload with four parameters, which returns the implementation
    // type that devtools_ needs. The new browser then relates to this one's own view.
    devtools_ = MakePopup(window_info, client ? client : client_, "about:blank", nullptr);
    // WebKit's own inspector, in a window of its own.
    if (view_) webkit_web_inspector_show(webkit_web_view_get_inspector(view_));
  }

  CefRefPtr<CefBrowser> devtools() override { return HasDevToolsConst() ? devtools_.get() : nullptr; }
  bool HasDevToolsConst() const { return devtools_ && !devtools_->closed_; }

  // UI thread: a popup browser of this one, created now; with a view that
  // WebKit made for the page's own window.open, or a view of its own.
  CefRefPtr<CefBrowser> MakePopup(const CefWindowInfo& window_info, CefRefPtr<CefClient> client,
                                  const CefString& url) override {
    return MakePopup(window_info, std::move(client), url, nullptr).get();
  }
  CefRefPtr<BrowserImpl> MakePopup(const CefWindowInfo& window_info, CefRefPtr<CefClient> client,
                                   const CefString& url, WebKitWebView* related) {
    // The identifier is 0 until Create has the page's own; the popup shares the opener's request
    // context.
    CefRefPtr<BrowserImpl> popup(new BrowserImpl(0, std::move(client), context_, true));
    // A given view is one that OnCreate made for WebKit and is used as it is. Without one, this
    // browser's view is passed on only as the relative of a new view.
    popup->Create(window_info, url, related ? related : view_, related != nullptr);
    return popup;
  }

  // UI thread: makes the view, the host window and the container, and
  // reports the browser. With a related view the new view shares its web
  // process (a popup); a view WebKit made itself is taken as it is.
  void Create(const CefWindowInfo& info, const CefString& url, WebKitWebView* related = nullptr,
              bool made_by_engine = false) {
    // A parent that went before the creation ran takes the browser along.
    if (info.parent_window && !IsWindow(info.parent_window)) return;
    // Read before the container is made, since MakeContainer chooses by this flag between a plug
    // and an offscreen window.
    windowless_ = info.windowless_rendering_enabled;
    // Without a context the browser still gets a window, an identifier and its client events, but
    // no view. Methods that use the view therefore test for null first.
    if (WebKitWebContext* context = engine::Context()) {
      if (made_by_engine) {
        view_ = related;
      } else if (related) {
        view_ = WEBKIT_WEB_VIEW(webkit_web_view_new_with_related_view(related));
      } else {
        WebKitSettings* settings = engine::NewSettings(settings_);
        view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings, nullptr));
        // The view holds its own reference to the settings, so the one from NewSettings is given
        // back.
        g_object_unref(settings);
      }
      // New GTK widgets have a floating reference. Sinking it makes this browser an owner, so the
      // view outlives the destruction of its container until DropView releases it.
      g_object_ref_sink(view_);
      // Browser identifiers are the engine's page identifiers, which the
      // web process knows its pages by too.
      id_ = static_cast<int>(webkit_web_view_get_page_id(view_));
    } else {
      // The first such browser gets -1, the next -2. Page identifiers are positive, so the two
      // ranges do not meet.
      id_ = -(g_next_engineless_id++);
    }
    // Frame identifiers are the browser's times 65536, plus a running number for sub-frames.
    // Browser 7 has main frame 458752 and its first sub-frame gets 458753, so the ranges of two
    // browsers stay apart below 65536 sub-frames each.
    main_frame_ = new FrameImpl(this, true, "", static_cast<long long>(id_) * 65536);
    // The last argument reaches BrowserWndProc with WM_NCCREATE, where the window takes its
    // reference. Size messages may arrive during this call, before a container exists;
    // PlaceContainer returns early then.
    window_ = CreateWindowExA(info.ex_style, kBrowserWindowClass, info.window_name.c_str(), info.style, info.x,
                              info.y, info.width, info.height, info.parent_window, info.menu, nullptr, this);
    // Registered before the signals are connected and the client is told, so that a lookup by
    // identifier made from either already finds the browser.
    RegisterBrowser(id_, this);
    if (view_) {
      ConnectSignals();
      MakeContainer();
    }
    if (client_) {
      if (auto handler = client_->GetLifeSpanHandler()) handler->OnAfterCreated(this);
    }
    // The load starts last, after OnAfterCreated, so the client knows the browser before the first
    // load event. A view made by WebKit for window.open is loaded by WebKit itself.
    if (!url.empty() && !made_by_engine) Navigate(url);
  }

  void Navigate(const CefString& given) {
    if (closed_ || !view_) return;
    // A bare absolute path is a local file, as the framework's URL fix-up has it.
    const CefString url = !given.empty() && given[0] == '/' ? "file://" + given : given;
    // Set before the load, so GetURL gives the new address at once and not only after the commit.
    main_frame_->SetURL(url);
    webkit_web_view_load_uri(view_, url.c_str());
  }

  void LoadHtml(const CefString& html, const CefString& url) {
    if (closed_ || !view_) return;
    main_frame_->SetURL(url);
    // The address is passed both as the one to show and as the base, so relative links in the text
    // resolve against it.
    webkit_web_view_load_alternate_html(view_, html.c_str(), url.c_str(), url.c_str());
  }

  // Runs on the UI thread with the browser, now when called there.
  void OnUi(std::function<void(BrowserImpl*)> work) {
    CefRefPtr<BrowserImpl> self(this);
    auto run = [self, work] {
      // The view is tested when the work runs, not when it is queued, because the browser may
      // close in between. Such work is dropped silently, and the lambdas passed in may use view_
      // without a test of their own.
      if (self->view_ && !self->closed_) work(self.get());
    };
    if (CefCurrentlyOn(TID_UI)) run();
    else PostUi(run);
  }

  void SendToPage(WebKitUserMessage* message) {
    if (view_ && !closed_) webkit_web_view_send_message_to_page(view_, message, nullptr, nullptr, nullptr);
  }

  // Test driver: the JSON of an expression in the n-th live frame, pumping
  // the UI loop until the web process answers.
  std::string Evaluate(int frame_index, const std::string& expression, std::chrono::milliseconds limit) override {
    if (!view_ || closed_) return "no browser";
    struct Answer {
      bool done = false;
      std::string text = "no answer";
    };
    // The answer is shared between this call and the reply's callback. If the limit passes first,
    // this call returns and the callback later writes to its own share, not to a dead stack frame.
    auto answer = std::make_shared<Answer>();
    // The C callback carries a single pointer, so its share travels on the heap; the callback's
    // unique_ptr deletes it however the reply turns out.
    auto* holder = new std::shared_ptr<Answer>(answer);
    webkit_web_view_send_message_to_page(
        view_, NewMessage(kEvaluate, g_variant_new("(is)", frame_index, expression.c_str())), nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<std::shared_ptr<Answer>> answer(static_cast<std::shared_ptr<Answer>*>(data));
          GError* error = nullptr;
          WebKitUserMessage* reply =
              webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(source), result, &error);
          if (reply) {
            GVariant* parameters = webkit_user_message_get_parameters(reply);
            // A reply of another type leaves the text at "no answer", the same as when the time
            // runs out.
            if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING)) {
              (*answer)->text = g_variant_get_string(parameters, nullptr);
            }
            g_object_unref(reply);
          } else {
            (*answer)->text = std::string("error: ") + (error ? error->message : "");
            if (error) g_error_free(error);
          }
          (*answer)->done = true;
        },
        holder);
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!answer->done && std::chrono::steady_clock::now() < end) {
      // The reply is delivered by the main loop of this same thread, so the wait has to run the
      // loop itself; sleeping here would keep the reply from ever arriving.
      CefDoMessageLoopWork();
      // Tested again because the work just done may have delivered the answer, and a blocking turn
      // would then wait for an unrelated event.
      if (!answer->done) g_main_context_iteration(g_main_context_default(), TRUE);
    }
    return answer->text;
  }

  // Copies the visible part of the view into packed pixels. It waits like Evaluate, by running the
  // UI loop until the callback has come or the limit is over, and returns false without touching
  // the snapshot when there is no picture.
  bool Snapshot(ViewSnapshot* snapshot, std::chrono::milliseconds limit) override {
    if (!view_ || closed_) return false;
    struct Answer {
      bool done = false;
      cairo_surface_t* surface = nullptr;
    };
    auto answer = std::make_shared<Answer>();
    // As in Evaluate, the callback has its own share of the answer and may arrive after this call
    // has returned.
    auto* holder = new std::shared_ptr<Answer>(answer);
    webkit_web_view_get_snapshot(
        view_, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<std::shared_ptr<Answer>> answer(static_cast<std::shared_ptr<Answer>*>(data));
          (*answer)->surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
          (*answer)->done = true;
        },
        holder);
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!answer->done && std::chrono::steady_clock::now() < end) {
      CefDoMessageLoopWork();
      if (!answer->done) g_main_context_iteration(g_main_context_default(), TRUE);
    }
    cairo_surface_t* surface = answer->surface;
    if (!surface) return false;
    // Painting onto a new ARGB32 image gives a known pixel layout, four bytes each, whatever
    // format WebKit's surface has.
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cairo_image_surface_get_width(surface),
                                                        cairo_image_surface_get_height(surface));
    cairo_t* cr = cairo_create(image);
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    // Cairo requires a flush before the pixels of a surface are read directly.
    cairo_surface_flush(image);
    snapshot->width = cairo_image_surface_get_width(image);
    snapshot->height = cairo_image_surface_get_height(image);
    const int stride = cairo_image_surface_get_stride(image);
    const unsigned char* data = cairo_image_surface_get_data(image);
    snapshot->pixels.resize(static_cast<size_t>(snapshot->width) * snapshot->height);
    for (int y = 0; y < snapshot->height; ++y) {
      // Copied row by row because a cairo row may be longer than its pixels. With a width of 3 and
      // a stride of 16, each row gives 12 bytes and the 4 bytes of padding are skipped.
      std::memcpy(&snapshot->pixels[static_cast<size_t>(y) * snapshot->width], data + static_cast<size_t>(y) * stride,
                  static_cast<size_t>(snapshot->width) * 4);
    }
    cairo_surface_destroy(image);
    cairo_surface_destroy(surface);
    return true;
  }

  void WindowDestroyed() {
    // The host's X11 window goes with it, and X takes the windows inside it
    // along: the view leaves now, while GDK's window still exists.
    DropView();
    // Cleared at once, so that a task that runs before Closed does not use the handle of a
    // destroyed window.
    window_ = nullptr;
    CefRefPtr<BrowserImpl> self(this);
    // The client hears of it after the window has gone, as a task.
    if (!PostUi([self] { self->Closed(); })) Closed();
  }

  // The host window's client area changed: the view follows it.
  void PlaceContainer() {
    // Size messages arrive before the container is made and can follow its end, so both are
    // tested.
    if (!container_ || !window_) return;
    RECT client;
    GetClientRect(window_, &client);
    const int width = client.right - client.left, height = client.bottom - client.top;
    // An empty client area, for example while the window is minimised, keeps the last size; GTK
    // and X take no windows of size 0.
    if (width <= 0 || height <= 0) return;
    gtk_window_resize(GTK_WINDOW(container_), width, height);
    // The view is given the same size as a request, so the container does not shrink it when GTK
    // lays it out.
    gtk_widget_set_size_request(GTK_WIDGET(view_), width, height);
    if (GdkWindow* window = gtk_widget_get_window(container_)) {
      // The plug lies at the origin of the host window, so view coordinates and the host's client
      // coordinates are the same; OnButtonPress depends on that.
      gdk_window_move_resize(window, 0, 0, width, height);
      if (!windowless_) gdk_window_show(window);
    }
  }

  // The view gets the keyboard: its container becomes the focused
  // toplevel (a plug inside a window that is no GTK socket hears of no
  // focus otherwise), then the view the focused widget.
  void TakeFocus() {
    if (!container_) return;
    GdkWindow* window = gtk_widget_get_window(container_);
    if (window && !windowless_) {
      GdkDisplay* display = gdk_window_get_display(window);
      // X answers with an error when the window is not viewable yet. Without the trap, GDK would
      // end the process on it.
      gdk_x11_display_error_trap_push(display);
      XSetInputFocus(GDK_DISPLAY_XDISPLAY(display), GDK_WINDOW_XID(window), RevertToParent, CurrentTime);
      gdk_x11_display_error_trap_pop_ignored(display);
      GdkEvent* event = gdk_event_new(GDK_FOCUS_CHANGE);
      // Freeing the event releases its window, so the event needs a reference of its own.
      event->focus_change.window = GDK_WINDOW(g_object_ref(window));
      event->focus_change.send_event = TRUE;
      event->focus_change.in = TRUE;
      gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
      gtk_main_do_event(event);
      gdk_event_free(event);
    }
    gtk_widget_grab_focus(GTK_WIDGET(view_));
  }

  // Without a client the message counts as not handled.
  void DeliverMessage(CefRefPtr<CefProcessMessage> message, bool* handled) override {
    *handled = client_ && client_->OnProcessMessageReceived(this, PID_RENDERER, message);
  }

  void Terminated(cef_termination_status_t status) override {
    if (!client_) return;
    if (auto handler = client_->GetRequestHandler()) handler->OnRenderProcessTerminated(this, status);
  }

  bool accessibility() override { return accessibility_; }
  CefRefPtr<CefClient> client() override { return client_; }
  CefRefPtr<CefFrame> NewSubFrame(const CefString& name, const CefString& url) override {
    // The counter only grows, so a sub-frame's identifier is not used again within one browser.
    CefRefPtr<FrameImpl> frame(new FrameImpl(this, false, name, static_cast<long long>(id_) * 65536 + ++frames_));
    frame->SetURL(url);
    return frame.get();
  }
  CefRefPtr<CefFrame> main_frame() override { return main_frame_.get(); }
  int moves() override { return moves_; }
  WebKitWebView* view() const { return view_; }
  long long web_process() override { return web_process_; }
  bool closed() const { return closed_; }
  void set_settings(const CefBrowserSettings& settings) { settings_ = settings; }

  // A download of the engine: the client chooses where it goes (or not),
  // and hears of its progress and of its end once.
  void TakeDownload(WebKitDownload* download) {
    const std::string url = webkit_uri_request_get_uri(webkit_download_get_request(download));
    // The part before the first colon decides who downloads: "https" for an https address, and the
    // whole text when there is no colon.
    const std::string scheme = url.substr(0, url.find(':'));
    if (scheme != "http" && scheme != "https" && scheme != "file") {
      // The engine's downloads do not see the framework's schemes.
      webkit_download_cancel(download);
      DownloadFromScheme(url, SuggestedName(nullptr, url));
      return;
    }
    // The state belongs to the download object and is deleted with it, so the signal handlers
    // below can use the plain pointer for as long as the download exists.
    auto* state = new DownloadState{this, url};
    g_object_set_data_full(G_OBJECT(download), "qor-download", state,
                           [](gpointer data) { delete static_cast<DownloadState*>(data); });
    g_signal_connect(download, "decide-destination", G_CALLBACK(&OnDecideDestination), state);
    g_signal_connect(download, "received-data", G_CALLBACK(&OnDownloadData), state);
    g_signal_connect(download, "finished", G_CALLBACK(&OnDownloadFinished), state);
    g_signal_connect(download, "failed", G_CALLBACK(&OnDownloadFailed), state);
  }

  struct DownloadState {
    // Keeps the browser object alive while the download runs, even after its window has closed.
    CefRefPtr<BrowserImpl> browser;
    std::string url;
    CefDownloadItem item;
    bool ended = false;
  };

  // Gives no handler once the browser is closed, so a download that goes on after that is not
  // reported any more.
  static CefRefPtr<CefDownloadHandler> DownloadHandlerOf(DownloadState* state) {
    CefRefPtr<CefClient> client = state->browser->client_;
    return client && !state->browser->closed_ ? client->GetDownloadHandler() : nullptr;
  }

  static gboolean OnDecideDestination(WebKitDownload* download, const char* suggested, DownloadState* state) {
    state->item.url = state->url;
    state->item.suggested_file_name = suggested ? suggested : "";
    auto handler = DownloadHandlerOf(state);
    CefRefPtr<DestinationCallback> callback = new DestinationCallback;
    // The callback has to be continued within this call; its choice is read right below.
    if (handler) handler->OnBeforeDownload(state->browser.get(), state->item, state->item.suggested_file_name, callback.get());
    std::string path;
    bool allow_overwrite = false;
    if (!handler || !callback->Destination(state->item.suggested_file_name, &path, &allow_overwrite)) {
      // Cancelling makes WebKit emit "failed", so the client hears of the refusal through
      // OnDownloadFailed.
      webkit_download_cancel(download);
      return TRUE;
    }
    state->item.full_path = path;
    // This cannot fail for want of an absolute path, since Destination only accepts one that
    // begins with a slash.
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    webkit_download_set_allow_overwrite(download, allow_overwrite);
    webkit_download_set_destination(download, uri);
    g_free(uri);
    return TRUE;
  }

  static void OnDownloadData(WebKitDownload* download, guint64, DownloadState* state) {
    if (state->ended) return;
    state->item.received_bytes = static_cast<long long>(webkit_download_get_received_data_length(download));
    if (WebKitURIResponse* response = webkit_download_get_response(download)) {
      const guint64 length = webkit_uri_response_get_content_length(response);
      // Servers may leave out the length. The total then keeps its default and is not reported as
      // 0 bytes.
      if (length > 0) state->item.total_bytes = static_cast<long long>(length);
    }
    if (auto handler = DownloadHandlerOf(state)) handler->OnDownloadUpdated(state->browser.get(), state->item);
  }

  // "finished" follows "failed" too: the end is told once.
  static void OnDownloadFailed(WebKitDownload*, GError*, DownloadState* state) {
    if (state->ended) return;
    state->ended = true;
    state->item.canceled = true;
    if (auto handler = DownloadHandlerOf(state)) handler->OnDownloadUpdated(state->browser.get(), state->item);
  }

  static void OnDownloadFinished(WebKitDownload* download, DownloadState* state) {
    // After a failure the flag is already set, so a failed download is not reported as complete.
    if (state->ended) return;
    state->ended = true;
    state->item.complete = true;
    state->item.received_bytes = static_cast<long long>(webkit_download_get_received_data_length(download));
    if (auto handler = DownloadHandlerOf(state)) handler->OnDownloadUpdated(state->browser.get(), state->item);
  }

  // Sends a press and a release straight to GTK's event handling, in the view's coordinates. It
  // needs a view whose GDK window exists and does nothing otherwise; the real pointer does not
  // move.
  void SendMouseClick(int x, int y, int button) override {
    if (!view_ || closed_) return;
    GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(view_));
    if (!window) return;
    GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(window));
    for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
      GdkEvent* event = gdk_event_new(type);
      // As with the focus event, gdk_event_free gives this reference back.
      event->button.window = GDK_WINDOW(g_object_ref(window));
      event->button.send_event = TRUE;
      event->button.time = GDK_CURRENT_TIME;
      event->button.x = x;
      event->button.y = y;
      event->button.x_root = x;
      event->button.y_root = y;
      event->button.button = static_cast<guint>(button);
      gdk_event_set_device(event, gdk_seat_get_pointer(seat));
      gtk_main_do_event(event);
      gdk_event_free(event);
    }
  }

  PluginProcess* plugin_process(const std::string& mime_type) override {
    return plugins_ ? plugins_->process(mime_type) : nullptr;
  }

  // The page's elements of registered plug-in types (web_plugins.h): the
  // request context's handler may refuse a plug-in; the others run in
  // plug-in processes whose windows sit in the view's X11 window.
  bool PluginElementMessage(const std::string& name, GVariant* parameters) {
    if (name == kPluginNew) {
      // The type is checked before unpacking because g_variant_get requires a format that fits the
      // value; these messages come from another process.
      if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(is)")) || closed_ || !view_) return true;
      gint32 id = 0;
      const char* type = nullptr;
      g_variant_get(parameters, "(i&s)", &id, &type);
      // Made with the first plug-in element, so a page without one costs nothing. The later
      // messages do nothing while it is null.
      if (!plugins_) {
        const std::string registered = CefCommandLine::GetGlobalCommandLine()->GetSwitchValue("register-pepper-plugins");
        // The callbacks keep the identifier and not the browser itself. They look the browser up
        // again on the UI thread, and once Closed has unregistered it they find nothing and do
        // nothing.
        const int browser_id = id_;
        plugins_ = std::make_unique<PagePlugins>(registered, [browser_id](int32_t element, const std::string& text) {
          PostUi([browser_id, element, text] {
            auto* self = dynamic_cast<BrowserImpl*>(GetBrowserById(browser_id).get());
            if (self) self->SendToPage(NewMessage(kPluginMessage, g_variant_new("(is)", element, text.c_str())));
          });
        }, [browser_id](const std::string& library) {
          PostUi([browser_id, library] {
            auto* self = dynamic_cast<BrowserImpl*>(GetBrowserById(browser_id).get());
            auto handler = self && self->client_ && !self->closed_ ? self->client_->GetRequestHandler() : nullptr;
            if (handler) handler->OnPluginCrashed(self, library);
          });
        });
      }
      const RegisteredPlugin* plugin = plugins_->Find(type);
      // An element of an unknown or refused type is never added.
      if (!plugin || !PluginAllowed(type, *plugin)) return true;
      GdkWindow* window = container_ && !windowless_ ? gtk_widget_get_window(container_) : nullptr;
      // A parent of 0 stands for no window: an offscreen container has none that a plug-in window
      // could sit in.
      const uint64_t parent = window ? static_cast<uint64_t>(GDK_WINDOW_XID(window)) : 0;
      plugins_->Add(id, type, parent, static_cast<float>(gtk_widget_get_scale_factor(GTK_WIDGET(view_))));
      return true;
    }
    if (name == kPluginRect) {
      if (!plugins_ || !parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(iiiii)"))) return true;
      gint32 id = 0, x = 0, y = 0, width = 0, height = 0;
      g_variant_get(parameters, "(iiiii)", &id, &x, &y, &width, &height);
      plugins_->Place(id, x, y, width, height);
      return true;
    }
    if (name == kPluginPost) {
      if (!plugins_ || !parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ibs)"))) return true;
      gint32 id = 0;
      gboolean is_string = FALSE;
      const char* text = nullptr;
      // The ampersand in the format borrows the text from the variant without a copy, so it is
      // valid only while the message is.
      g_variant_get(parameters, "(ib&s)", &id, &is_string, &text);
      plugins_->Post(id, is_string != FALSE, text);
      return true;
    }
    if (name == kPluginFocus) {
      if (!plugins_ || !parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ib)"))) return true;
      gint32 id = 0;
      gboolean focused = FALSE;
      g_variant_get(parameters, "(ib)", &id, &focused);
      plugins_->Focus(id, focused != FALSE);
      return true;
    }
    if (name == kPluginGone) {
      if (!plugins_ || !parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(i)"))) return true;
      gint32 id = 0;
      g_variant_get(parameters, "(i)", &id);
      plugins_->Remove(id);
      return true;
    }
    return false;
  }

  bool PluginAllowed(const std::string& type, const RegisteredPlugin& plugin) {
    CefRefPtr<CefRequestContextHandler> handler = context_ ? context_->GetHandler() : nullptr;
    if (!handler) return true;
    CefRefPtr<CefWebPluginInfo> info = new CefWebPluginInfo;
    info->path = plugin.path;
    // For /opt/p/libx.so the name is libx.so. Without a slash, rfind gives npos, adding 1 makes it
    // 0, and the whole path is the name.
    info->name = plugin.path.substr(plugin.path.rfind('/') + 1);
    // A handler that leaves the policy alone thereby allows the plug-in. Of the answers, only the
    // two tested below let it run.
    cef_plugin_policy_t policy = PLUGIN_POLICY_ALLOW;
    const std::string url = main_frame_->GetURL();
    handler->OnBeforePluginLoad(type, url, true, url, info, &policy);
    return policy == PLUGIN_POLICY_ALLOW || policy == PLUGIN_POLICY_DETECT_IMPORTANT;
  }

  // Loads the address as it stands, without the file fix-up of Navigate and without changing the
  // frame's address first. CertificateCallback uses it for an address WebKit itself reported.
  void LoadFromEngine(const std::string& url) {
    if (view_ && !closed_) webkit_web_view_load_uri(view_, url.c_str());
  }

  // A command of the open context menu, chosen.
  bool RunMenuCommand(int id) override {
    auto handler = client_ && !closed_ ? client_->GetContextMenuHandler() : nullptr;
    // Commands make sense only after OnContextMenu has stored the parameters that the client
    // expects back.
    if (!handler || !menu_params_) return false;
    return handler->OnContextMenuCommand(this, main_frame_.get(), menu_params_, id, 0);
  }

  // Shutdown: the browser goes now; its client, which may be gone with
  // the application's windows, hears nothing more.
  void CloseNow() override {
    if (closed_) return;
    // Cleared first, so neither the window's destruction nor Closed can reach the client.
    client_ = nullptr;
    if (IsWindow(window_)) DestroyWindow(window_);
    // DestroyWindow has already posted a Closed through WindowDestroyed. Calling it here ends the
    // browser without waiting for the loop, and the posted one then returns at once.
    Closed();
  }

 private:
  // The handlers receive the browser as a plain pointer. DropView disconnects them by that same
  // pointer, so every handler of the view has to be connected with it as its data.
  void ConnectSignals() {
    g_signal_connect(view_, "load-changed", G_CALLBACK(&OnLoadChanged), this);
    g_signal_connect(view_, "load-failed", G_CALLBACK(&OnLoadFailed), this);
    g_signal_connect(view_, "notify::uri", G_CALLBACK(&OnUriChanged), this);
    g_signal_connect(view_, "notify::title", G_CALLBACK(&OnTitleChanged), this);
    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(&OnWebProcessTerminated), this);
    g_signal_connect(view_, "user-message-received", G_CALLBACK(&OnUserMessage), this);
    g_signal_connect(view_, "close", G_CALLBACK(&OnClose), this);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(&OnDecidePolicy), this);
    g_signal_connect(view_, "script-dialog", G_CALLBACK(&OnScriptDialog), this);
    g_signal_connect(view_, "create", G_CALLBACK(&OnCreate), this);
    g_signal_connect(view_, "load-failed-with-tls-errors", G_CALLBACK(&OnTlsErrors), this);
    g_signal_connect(view_, "authenticate", G_CALLBACK(&OnAuthenticate), this);
    g_signal_connect(view_, "context-menu", G_CALLBACK(&OnContextMenu), this);
    g_signal_connect(view_, "notify::favicon", G_CALLBACK(&OnFaviconChanged), this);
    g_signal_connect(view_, "button-press-event", G_CALLBACK(&OnButtonPress), this);
    g_signal_connect(view_, "motion-notify-event", G_CALLBACK(&OnPointerMotion), this);
    g_signal_connect(view_, "button-release-event", G_CALLBACK(&OnButtonRelease), this);
  }

  // Real pointer input on the page meets the window system first, as on
  // Windows: a left press goes to the window under it as a hit test, and
  // where that answers HTTRANSPARENT (a draggable region of the browser's
  // window) to its parent. A caption hit moves the top-level window with
  // the pointer until the release, and the page sees none of it.
  static gboolean OnButtonPress(GtkWidget*, GdkEventButton* event, BrowserImpl* self) {
    // GDK reports a double click with event types of its own after the plain presses; only plain
    // left presses are examined here.
    if (event->type != GDK_BUTTON_PRESS || event->button != 1 || self->closed_ || !IsWindow(self->window_))
      return FALSE;
    POINT at{static_cast<LONG>(event->x), static_cast<LONG>(event->y)};
    // The hit test takes screen coordinates, while the event gives those of the view.
    ClientToScreen(self->window_, &at);
    HWND target = self->window_;
    LRESULT hit = SendMessageW(target, WM_NCHITTEST, 0, MAKELPARAM(at.x, at.y));
    // Each transparent answer passes the question to the next parent, until a window answers
    // otherwise or there is no parent left.
    while (hit == HTTRANSPARENT && GetParent(target)) {
      target = GetParent(target);
      hit = SendMessageW(target, WM_NCHITTEST, 0, MAKELPARAM(at.x, at.y));
    }
    // For any other answer the page gets the press as usual.
    if (hit != HTCAPTION) return FALSE;
    CaptionDrag& drag = self->caption_drag_;
    drag.window = GetAncestor(target, GA_ROOT);
    // The start position is read once. Without it no drag begins, though the window is already
    // stored at that point, so the test covers both.
    if (!drag.window || !GetWindowRect(drag.window, &drag.start_rect)) return FALSE;
    drag.start_x = event->x_root;
    drag.start_y = event->y_root;
    return TRUE;
  }
  static gboolean OnPointerMotion(GtkWidget*, GdkEventMotion* event, BrowserImpl* self) {
    CaptionDrag& drag = self->caption_drag_;
    if (!drag.window) return FALSE;
    // The window may be destroyed in the middle of a drag; the drag then ends and the page gets
    // the motion again.
    if (!IsWindow(drag.window)) {
      drag.window = nullptr;
      return FALSE;
    }
    // Measured from the press and not from the last event, so cut-off fractions do not add up. A
    // window that began at left 50 and a pointer that went from 100 to 130 give left 80.
    const int dx = static_cast<int>(event->x_root - drag.start_x), dy = static_cast<int>(event->y_root - drag.start_y);
    SetWindowPos(drag.window, nullptr, drag.start_rect.left + dx, drag.start_rect.top + dy, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return TRUE;
  }
  static gboolean OnButtonRelease(GtkWidget*, GdkEventButton* event, BrowserImpl* self) {
    CaptionDrag& drag = self->caption_drag_;
    if (!drag.window || event->button != 1) return FALSE;
    // Releases are kept from the page only during a drag, because the page did not see the press
    // either.
    drag.window = nullptr;
    return TRUE;
  }

  // The engine loads the page's icon itself and says when it has one.
  static void OnFaviconChanged(WebKitWebView* view, GParamSpec*, BrowserImpl* self) {
    // The client's handler may close the browser and drop the last other reference to it. This one
    // keeps the object valid until the signal handler returns; the other handlers do the same.
    CefRefPtr<BrowserImpl> keep(self);
    if (self->closed_ || !self->client_ || !webkit_web_view_get_favicon(view)) return;
    const char* page = webkit_web_view_get_uri(view);
    WebKitFaviconDatabase* database = webkit_web_context_get_favicon_database(webkit_web_view_get_context(view));
    // The database returns a new copy of the address, which is freed after it has been stored.
    gchar* icon = database && page ? webkit_favicon_database_get_favicon_uri(database, page) : nullptr;
    if (!icon) return;
    // Stored because DownloadImage serves only this address.
    self->favicon_url_ = icon;
    g_free(icon);
    if (auto display = self->client_->GetDisplayHandler()) {
      display->OnFaviconURLChange(self, std::vector<CefString>{self->favicon_url_});
    }
  }

  // Gives the page's current icon as PNG. Any other address is answered with status 0 and no
  // picture, so the callback hears of a result in either case.
  void DownloadImage(const CefString& image_url, bool, int max_image_size, bool,
                     CefRefPtr<CefDownloadImageCallback> callback) override {
    CefRefPtr<BrowserImpl> self(this);
    PostUi([self, image_url, max_image_size, callback] {
      CefRefPtr<CefBinaryValue> png;
      cairo_surface_t* icon =
          self->view_ && image_url == self->favicon_url_ ? webkit_web_view_get_favicon(self->view_) : nullptr;
      if (icon) {
        const int width = cairo_image_surface_get_width(icon), height = cairo_image_surface_get_height(icon);
        // The picture is always square. An icon of 48 by 32 becomes 16 with a limit of 16, 32 with
        // a limit of 64, and 48 without a limit; a side that does not fit is stretched.
        const int side = max_image_size > 0 ? std::min({width, height, max_image_size}) : std::max(width, height);
        cairo_surface_t* scaled = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, side);
        cairo_t* cr = cairo_create(scaled);
        cairo_scale(cr, static_cast<double>(side) / width, static_cast<double>(side) / height);
        cairo_set_source_surface(cr, icon, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        std::string bytes;
        cairo_surface_write_to_png_stream(
            scaled,
            [](void* out, const unsigned char* data, unsigned int length) {
              // Cairo delivers the PNG in pieces, which are appended in order.
              static_cast<std::string*>(out)->append(reinterpret_cast<const char*>(data), length);
              return CAIRO_STATUS_SUCCESS;
            },
            &bytes);
        cairo_surface_destroy(scaled);
        if (!bytes.empty()) png = CefBinaryValue::Create(bytes.data(), bytes.size());
      }
      if (callback) callback->OnDownloadImageFinished(image_url, png ? 200 : 0, png);
    });
  }

  // Navigations: the client may refuse any; schemes the engine does not
  // know are never handed to the system (the client only hears of them),
  // and redirects go to http and https only.
  static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 BrowserImpl* self) {
    CefRefPtr<BrowserImpl> keep(self);
    // Responses have their own decision; of the remaining types only navigations in a view are
    // looked at, and others keep WebKit's default.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return self->DecideResponse(decision);
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const std::string url = webkit_uri_request_get_uri(request);
    const std::string scheme = url.substr(0, url.find(':'));
    const bool redirect = webkit_navigation_action_is_redirect(action);
    // Tested before the client is looked at, so the limit on redirects holds without one too. A
    // redirect from https to file ends here.
    if (redirect && scheme != "http" && scheme != "https") {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    if (!self->client_ || self->closed_) return FALSE;
    auto handler = self->client_->GetRequestHandler();
    if (!IsEngineScheme(scheme)) {
      bool allow = false;
      if (handler) handler->OnProtocolExecution(self, url, allow);
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    // True from the client means refuse. The client is asked last, so it sees only schemes that
    // can be loaded here.
    if (handler && handler->OnBeforeBrowse(self, self->main_frame_.get(), url,
                                           webkit_navigation_action_is_user_gesture(action), redirect)) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    return FALSE;
  }

  // The comparison is exact and for the scheme alone, without the colon. Schemes that the
  // application registered count as known, next to the fixed ones.
  static bool IsEngineScheme(const std::string& scheme) {
    static const char* const kOwn[] = {"http", "https", "file", "about", "data", "blob", "javascript"};
    for (const char* own : kOwn) {
      if (scheme == own) return true;
    }
    for (const std::string& registered : RegisteredSchemes()) {
      if (scheme == registered) return true;
    }
    return false;
  }

  gboolean DecideResponse(WebKitPolicyDecision* decision) {
    WebKitResponsePolicyDecision* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    // What WebKit can display is left to its default decision.
    if (webkit_response_policy_decision_is_mime_type_supported(response)) return FALSE;
    const std::string url = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
    const std::string scheme = url.substr(0, url.find(':'));
    // The response itself is dropped; the download below asks for the address again.
    webkit_policy_decision_ignore(decision);
    // What the engine cannot show is a download; the engine's downloads do
    // not see the framework's own schemes, so the framework writes those.
    if (scheme == "http" || scheme == "https" || scheme == "file") {
      webkit_web_view_download_uri(view_, url.c_str());
    } else {
      DownloadFromScheme(url, SuggestedName(webkit_response_policy_decision_get_response(response), url));
    }
    return TRUE;
  }

  static std::string SuggestedName(WebKitURIResponse* response, const std::string& url) {
    const char* suggested = response ? webkit_uri_response_get_suggested_filename(response) : nullptr;
    if (suggested && *suggested) return suggested;
    std::string path = url.substr(0, url.find_first_of("?#"));
    path = path.substr(path.rfind('/') + 1);
    return path.empty() ? "download" : path;
  }

  // A download of one of the framework's schemes, written by this process
  // from the scheme's handler.
  void DownloadFromScheme(const std::string& url, const std::string& suggested) {
    CefDownloadItem item{url, suggested};
    // A local reference keeps the client in place if the handler closes the browser, which clears
    // client_.
    CefRefPtr<CefClient> client = client_;
    auto handler = client ? client->GetDownloadHandler() : nullptr;
    if (!handler) return;
    CefRefPtr<BrowserImpl> self(this);
    CefRefPtr<DestinationCallback> callback = new DestinationCallback;
    handler->OnBeforeDownload(this, item, suggested, callback.get());
    std::string path;
    bool allow_overwrite = false;
    if (!callback->Destination(suggested, &path, &allow_overwrite)) {
      // Here no WebKit download exists that could report the refusal, so the client is told
      // directly.
      item.canceled = true;
      handler->OnDownloadUpdated(this, item);
      return;
    }
    item.full_path = path;
    ResolveSchemeRequestAsync(this, main_frame_.get(), url,
                              [self, handler, item, allow_overwrite](CefRefPtr<CefResourceHandler> resource) mutable {
      std::string body;
      // A missing handler or a status of 400 and above counts as not found, and nothing is
      // written.
      const bool found = resource && resource->GetStatus() < 400;
      if (found) body = resource->ReadAll();
      // The file is written where the IO thread is, then reported on the UI thread.
      bool written = false;
      // An existing file is replaced only when the user confirmed it in the dialog; otherwise the
      // download ends as cancelled.
      if (found && (allow_overwrite || access(item.full_path.c_str(), F_OK) != 0)) {
        if (FILE* out = std::fopen(item.full_path.c_str(), "wb")) {
          written = std::fwrite(body.data(), 1, body.size(), out) == body.size();
          // The close is tested too, because buffered bytes may fail only then. It stands first in
          // the condition so the file is closed even after a short write.
          written = std::fclose(out) == 0 && written;
        }
      }
      item.received_bytes = written ? static_cast<long long>(body.size()) : 0;
      // A total of -1 marks a length that is not known because there was no body.
      item.total_bytes = found ? static_cast<long long>(body.size()) : -1;
      item.complete = written;
      item.canceled = !written;
      PostUi([self, handler, item] { handler->OnDownloadUpdated(self.get(), item); });
    });
  }

  static gboolean OnScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, BrowserImpl* self) {
    CefRefPtr<BrowserImpl> keep(self);
    auto handler = self->client_ && !self->closed_ ? self->client_->GetJSDialogHandler() : nullptr;
    // Without a handler WebKit shows its own dialog.
    if (!handler) return FALSE;
    CefRefPtr<DialogCallback> callback = new DialogCallback(dialog);
    const char* message = webkit_script_dialog_get_message(dialog);
    bool handled = false;
    switch (webkit_script_dialog_get_dialog_type(dialog)) {
      case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
        handled = handler->OnBeforeUnloadDialog(self, message ? message : "", false, callback.get());
        break;
      default: {
        const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
        const cef_jsdialog_type_t kind = type == WEBKIT_SCRIPT_DIALOG_ALERT     ? JSDIALOGTYPE_ALERT
                                         : type == WEBKIT_SCRIPT_DIALOG_CONFIRM ? JSDIALOGTYPE_CONFIRM
                                                                                : JSDIALOGTYPE_PROMPT;
        const char* prompt = kind == JSDIALOGTYPE_PROMPT ? webkit_script_dialog_prompt_get_default_text(dialog) : "";
        bool suppress = false;
        handled = handler->OnJSDialog(self, self->main_frame_->GetURL(), kind, message ? message : "",
                                      prompt ? prompt : "", callback.get(), suppress);
        if (!handled && suppress) {
          // The client asked for no dialog at all, so the page gets a refusal at once. This
          // happens while the callback still counts as inside the signal, so the callback does not
          // close the dialog itself.
          callback->Continue(false, "");
          callback->set_in_signal(false);
          return TRUE;
        }
        break;
      }
    }
    // From here on a later Continue has to close the dialog itself, so the flag must change before
    // this handler returns.
    callback->set_in_signal(false);
    // WebKit is about to show the dialog, so the callback gives up its hold; a late Continue then
    // finds nothing to answer.
    if (!handled) callback->Drop();
    return handled ? TRUE : FALSE;
  }

  // window.open and targets: the client decides; an allowed popup shares
  // its opener's web process (a related view), so window.opener works.
  static GtkWidget* OnCreate(WebKitWebView* view, WebKitNavigationAction* action, BrowserImpl* self) {
    CefRefPtr<BrowserImpl> keep(self);
    if (!self->client_ || self->closed_) return nullptr;
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const std::string url = webkit_uri_request_get_uri(request);
    CefWindowInfo window_info;
    window_info.SetAsPopup(nullptr, "");
    // A local copy, because the client is passed to OnBeforePopup and the popup is made with what
    // the variable holds afterwards. The window data works the same way.
    CefRefPtr<CefClient> client = self->client_;
    CefBrowserSettings settings;
    bool no_script_access = false;
    CefPopupFeatures features;
    if (auto handler = client->GetLifeSpanHandler()) {
      if (handler->OnBeforePopup(self, self->main_frame_.get(), url, "", WOD_NEW_POPUP,
                                 webkit_navigation_action_is_user_gesture(action), features, window_info, client,
                                 settings, &no_script_access)) {
        return nullptr;
      }
    }
    WebKitWebView* popup_view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_related_view(view));
    CefRefPtr<BrowserImpl> popup = self->MakePopup(window_info, client, url, popup_view);
    // WebKit needs the very view that was made for this request; null tells it that no window was
    // opened.
    return popup->view() ? GTK_WIDGET(popup->view()) : nullptr;
  }

  // A server certificate the engine refused: the client may allow it for
  // the host, and the load is made again.
  static gboolean OnTlsErrors(WebKitWebView*, const char* uri, GTlsCertificate* certificate,
                              GTlsCertificateFlags errors, BrowserImpl* self);

  // Client certificates: WebKit asks through an authentication request.
  static gboolean OnAuthenticate(WebKitWebView*, WebKitAuthenticationRequest* request, BrowserImpl* self) {
    CefRefPtr<BrowserImpl> keep(self);
    if (webkit_authentication_request_get_scheme(request) != WEBKIT_AUTHENTICATION_SCHEME_CLIENT_CERTIFICATE_REQUESTED) {
      // No credentials are given for other schemes, as the framework's
      // default has it.
      webkit_authentication_request_cancel(request);
      return TRUE;
    }
    auto handler = self->client_ && !self->closed_ ? self->client_->GetRequestHandler() : nullptr;
    CefRefPtr<ClientCertificateCallback> callback = new ClientCertificateCallback(request);
    const char* host = webkit_authentication_request_get_host(request);
    const int port = static_cast<int>(webkit_authentication_request_get_port(request));
    // When the client takes the request on, it may call Select later; the callback keeps the
    // request until then. Otherwise the request continues right away without a certificate.
    if (!handler || !handler->OnSelectClientCertificate(self, webkit_authentication_request_is_for_proxy(request),
                                                        host ? host : "", port, {}, callback.get())) {
      callback->Select(nullptr);
    }
    return TRUE;
  }

  static gboolean OnContextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult* hit,
                                BrowserImpl* self);


  void MakeContainer() {
    // A host window without an X11 window cannot hold a plug, so the browser falls back to an
    // offscreen container and counts as windowless from then on.
    const unsigned long xid = windowless_ ? 0 : qor::win32::GetX11Window(window_);
    container_ = xid ? gtk_plug_new(xid) : gtk_offscreen_window_new();
    if (!xid) windowless_ = true;
    // The browser's own reference keeps the pointer valid until DropView, even if GTK destroys the
    // window earlier.
    g_object_ref_sink(container_);
    gtk_container_add(GTK_CONTAINER(container_), GTK_WIDGET(view_));
    gtk_widget_show_all(container_);
    PlaceContainer();
  }

  static void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, BrowserImpl* self) {
    CefRefPtr<BrowserImpl> keep(self);
    if (self->closed_ || !self->client_) return;
    // A local reference, which stays valid if a callback below closes the browser.
    auto load = self->client_->GetLoadHandler();
    switch (event) {
      case WEBKIT_LOAD_STARTED:
        self->loading_ = true;
        if (load) load->OnLoadingStateChange(self, true, self->CanGoBack(), self->CanGoForward());
        // The first callback may have closed the browser, so this is tested again before the
        // second.
        if (load && !self->closed_) load->OnLoadStart(self, self->main_frame_.get());
        break;
      case WEBKIT_LOAD_COMMITTED:
        self->main_frame_->SetURL(webkit_web_view_get_uri(view));
        break;
      case WEBKIT_LOAD_FINISHED: {
        // A load that failed before it showed anything ends with its error
        // alone, as the framework has it.
        if (!self->failed_) {
          WebKitWebResource* resource = webkit_web_view_get_main_resource(view);
          WebKitURIResponse* response = resource ? webkit_web_resource_get_response(resource) : nullptr;
          int status = response ? static_cast<int>(webkit_uri_response_get_status_code(response)) : 0;
          // Documents of our own (strings, schemes) count as served.
          if (status == 0) status = 200;
          if (load) load->OnLoadEnd(self, self->main_frame_.get(), status);
        }
        self->failed_ = false;
        if (self->closed_) return;
        self->loading_ = false;
        if (load) load->OnLoadingStateChange(self, false, self->CanGoBack(), self->CanGoForward());
        break;
      }
      default: break;
    }
  }

  static gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, const char* uri, GError* error, BrowserImpl* self) {
    CefRefPtr<BrowserImpl> keep(self);
    // Set before any return, because WEBKIT_LOAD_FINISHED follows and must not report a normal
    // end.
    self->failed_ = true;
    if (self->closed_ || !self->client_) return FALSE;
    auto load = self->client_->GetLoadHandler();
    // Without a load handler WebKit shows its own error page.
    if (!load) return FALSE;
    load->OnLoadError(self, self->main_frame_.get(), ErrorCode(error), error->message, uri ? uri : "");
    return TRUE;  // the client shows what it wants
  }

  static void OnUriChanged(WebKitWebView* view, GParamSpec*, BrowserImpl* self) {
    CefRefPtr<BrowserImpl> keep(self);
    const char* uri = webkit_web_view_get_uri(view);
    if (self->closed_ || !self->client_ || !uri) return;
    // Updated before the client is told, so that GetURL inside the callback gives the new address.
    self->main_frame_->SetURL(uri);
    if (auto display = self->client_->GetDisplayHandler()) display->OnAddressChange(self, self->main_frame_.get(), uri);
  }

  static void OnTitleChanged(WebKitWebView* view, GParamSpec*, BrowserImpl* self) {
    CefRefPtr<BrowserImpl> keep(self);
    const char* title = webkit_web_view_get_title(view);
    if (self->closed_ || !self->client_) return;
    if (auto display = self->client_->GetDisplayHandler()) display->OnTitleChange(self, title ? title : "");
  }

  static void OnWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, BrowserImpl* self) {
    CefRefPtr<BrowserImpl> keep(self);
    self->web_process_ = 0;
    // The elements went with the page's process, and no message about their removal will come from
    // it.
    if (self->plugins_) self->plugins_->Clear();
    if (self->closed_) return;
    switch (reason) {
      case WEBKIT_WEB_PROCESS_CRASHED: self->Terminated(TS_PROCESS_CRASHED); break;
      case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT: self->Terminated(TS_PROCESS_OOM); break;
      default: self->Terminated(TS_PROCESS_WAS_KILLED); break;
    }
  }

  static gboolean OnUserMessage(WebKitWebView*, WebKitUserMessage* message, BrowserImpl* self) {
    CefRefPtr<BrowserImpl> keep(self);
    const std::string name = webkit_user_message_get_name(message);
    GVariant* parameters = webkit_user_message_get_parameters(message);
    if (name == kProcessMessage) {
      CefRefPtr<CefProcessMessage> decoded = DecodeMessage(parameters);
      // A message that cannot be decoded is dropped, but still counts as handled for WebKit.
      if (decoded && !self->closed_) {
        if (ProcessMessageObserver observer = Observer()) observer(self, PID_BROWSER, decoded);
        bool handled = false;
        self->DeliverMessage(decoded, &handled);
      }
      return TRUE;
    }
    if (name == kConsole) {
      if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ussu)")) && self->client_ && !self->closed_) {
        guint32 level = 0, line = 0;
        const char* text = nullptr;
        const char* source = nullptr;
        g_variant_get(parameters, "(u&s&su)", &level, &text, &source, &line);
        auto display = self->client_->GetDisplayHandler();
        // True from the client keeps the message out of the log file.
        if (!display || !display->OnConsoleMessage(self, text, source, static_cast<int>(line))) {
          // The framework's own console logging: into its log file.
          const CefSettings settings = GetSettings();
          if (!settings.log_file.empty() && settings.log_severity != LOGSEVERITY_DISABLE) {
            // Opened and closed for each message, so every line is on its way to the file before
            // the next one arrives.
            if (FILE* log = std::fopen(settings.log_file.c_str(), "a")) {
              std::fprintf(log, "[CONSOLE(%u)] \"%s\", source: %s (%u)\n", level, text, source, line);
              std::fclose(log);
            }
          }
        }
      }
      return TRUE;
    }
    if (name == kDragRegions) {
      if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE("a(iiiib)")) && self->client_ &&
          !self->closed_) {
        std::vector<CefDraggableRegion> regions;
        GVariantIter iter;
        g_variant_iter_init(&iter, parameters);
        gint32 x = 0, y = 0, width = 0, height = 0;
        gboolean draggable = FALSE;
        while (g_variant_iter_next(&iter, "(iiiib)", &x, &y, &width, &height, &draggable)) {
          CefDraggableRegion region;
          region.bounds = CefRect(x, y, width, height);
          region.draggable = draggable != FALSE;
          regions.push_back(region);
        }
        // An empty list is passed on as well; it tells the client that the page no longer has such
        // regions.
        if (auto handler = self->client_->GetDragHandler()) handler->OnDraggableRegionsChanged(self, regions);
      }
      return TRUE;
    }
    if (self->PluginElementMessage(name, parameters)) return TRUE;
    if (name == kPageInfo) {
      if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE_INT64)) {
        self->web_process_ = g_variant_get_int64(parameters);
      }
      return TRUE;
    }
    return FALSE;
  }

  static void OnClose(WebKitWebView*, BrowserImpl* self) {
    // The page closed itself (window.close), or it let a close go on.
    CefRefPtr<BrowserImpl> keep(self);
    // Remembered so that a later close does not ask the page again.
    self->close_allowed_ = true;
    self->DoCloseBrowser(true);
  }

  // Closes in two steps. Without force, a page with an address is asked first and this method
  // returns; its consent comes back through OnClose, which calls again with force. The second step
  // asks the client and then closes the window. The object itself ends only when the window's
  // destruction has led to Closed.
  void DoCloseBrowser(bool force) {
    if (closing_ || closed_) return;
    // The page's unload handling may refuse; "close" comes back when not.
    // What was sent to the page before is handled there first (WebKit
    // handles a close request ahead of queued messages), and what the page
    // answered to it arrives before the close.
    if (!force && view_ && !close_allowed_ && webkit_web_view_get_uri(view_)) {
      // One question at a time: repeated close calls do nothing until the page has handled the
      // message.
      if (close_requested_) return;
      close_requested_ = true;
      // The pending answer carries only a plain pointer. The reference is given back in the
      // callback, which GIO also calls when sending fails.
      AddRef();  // until the page answered
      webkit_web_view_send_message_to_page(
          view_, NewMessage(kSync, nullptr), nullptr,
          [](GObject*, GAsyncResult* result, gpointer data) {
            auto* self = static_cast<BrowserImpl*>(data);
            (void)result;
            // Reset before the page is asked. If it refuses to unload, a later CloseBrowser can
            // ask it again.
            self->close_requested_ = false;
            if (self->view_ && !self->closed_) webkit_web_view_try_close(self->view_);
            self->Release();
          },
          this);
      return;
    }
    // Never reset, so DoClose is asked at most once. A client that answers true has to destroy the
    // window itself.
    closing_ = true;
    bool handled = false;
    if (client_) {
      if (auto handler = client_->GetLifeSpanHandler()) handled = handler->DoClose(this);
    }
    if (handled || !IsWindow(window_)) return;
    HWND top = GetAncestor(window_, GA_ROOT);
    if (top && top != window_) {
      // A browser inside another window asks the top-level window to close and goes along with it;
      // one that is its own top level is destroyed directly.
      PostMessageW(top, WM_CLOSE, 0, 0);
    } else {
      DestroyWindow(window_);
    }
  }

  // May run twice, from WindowDestroyed and again from Closed; each part is tested for null and
  // cleared, so the second run does nothing.
  void DropView() {
    // The plug-ins' windows are inside the container's.
    plugins_.reset();
    if (view_) {
      // Disconnected before anything is stopped or destroyed, so the steps below cannot call back
      // into a browser that is half taken down.
      g_signal_handlers_disconnect_by_data(view_, this);
      webkit_web_view_stop_loading(view_);
    }
    if (container_) {
      GdkDisplay* display = gtk_widget_get_display(container_);
      gdk_x11_display_error_trap_push(display);
      gtk_widget_destroy(container_);
      // X reports errors late. The sync brings in those of the destroyed window while the trap is
      // still set; the window may already be gone on the server.
      gdk_display_sync(display);
      gdk_x11_display_error_trap_pop_ignored(display);
      g_object_unref(container_);
      container_ = nullptr;
    }
    if (view_) {
      // The view is released after its container, which has let go of it when it was destroyed.
      g_object_unref(view_);
      view_ = nullptr;
    }
  }

  // Reached from the posted task, from CloseNow and from the fallback in WindowDestroyed. The flag
  // is set first, so calls that come back in from the steps below return at once.
  void Closed() {
    if (closed_) return;
    closed_ = true;
    UnregisterBrowser(id_);
    DropView();
    if (client_) {
      // Told last, when the browser can no longer be looked up and has no view. The reference to
      // the client is dropped right after, which also ends a cycle if the client holds the
      // browser.
      if (auto handler = client_->GetLifeSpanHandler()) handler->OnBeforeClose(this);
    }
    client_ = nullptr;
  }

  // 0 until Create has run, then the page identifier or a negative number.
  int id_;
  CefRefPtr<CefClient> client_;
  CefRefPtr<CefRequestContext> context_;
  const bool popup_;
  CefBrowserSettings settings_;
  CefRefPtr<FrameImpl> main_frame_;
  HWND window_ = nullptr;
  // A move of the top-level window by its caption, from the press on.
  struct CaptionDrag {
    // Null when no drag is going on; the motion and release handlers go by this alone.
    HWND window = nullptr;
    RECT start_rect{};
    double start_x = 0, start_y = 0;
  } caption_drag_;
  WebKitWebView* view_ = nullptr;
  GtkWidget* container_ = nullptr;
  bool windowless_ = false;
  bool loading_ = false;
  // The current load has already ended with an error, so its finish must not be reported as a
  // normal end.
  bool failed_ = false;
  // The second step of the close has begun and further close calls are ignored.
  bool closing_ = false;
  // The page agreed to go or closed itself.
  bool close_allowed_ = false;
  // The page has been sent the message that precedes the question and has not answered it yet.
  bool close_requested_ = false;
  // What the last context menu was opened on; given back to the client with a chosen command.
  CefRefPtr<CefContextMenuParams> menu_params_;
  CefString favicon_url_;
  std::map<int, GSimpleAction*> menu_commands_;  // the open menu's own items, held by the menu
  bool closed_ = false;
  bool accessibility_ = false;
  int moves_ = 0;
  int frames_ = 0;
  // As reported by the page itself; 0 before that and after its process has ended.
  long long web_process_ = 0;
  bool cursor_change_disabled_ = false;
  bool auto_resize_ = false;
  // Kept after the tools browser has closed, so its closed_ flag has to be looked at as well.
  CefRefPtr<BrowserImpl> devtools_;
  std::unique_ptr<PagePlugins> plugins_;
  IMPLEMENT_REFCOUNTING(BrowserImpl);
};

// Answers a certificate error: allowed, the certificate is trusted for the
// host and the page loads again (from an idle turn: a load started inside
// the engine's handler is overridden).
class CertificateCallback : public CefRequestCallback {
 public:
  CertificateCallback(BrowserImpl* browser, GTlsCertificate* certificate, std::string uri)
      : browser_(browser), certificate_(G_TLS_CERTIFICATE(g_object_ref(certificate))), uri_(std::move(uri)) {}
  ~CertificateCallback() override { g_object_unref(certificate_); }
  void Continue(bool allow) override {
    // The first answer of either kind is final: after a refusal or a Cancel, a later
    // Continue(true) has no effect.
    if (!allow || answered_) {
      answered_ = true;
      return;
    }
    answered_ = true;
    CefRefPtr<BrowserImpl> browser = browser_;
    // The task holds its own references, since this callback may be released before it runs.
    GTlsCertificate* certificate = G_TLS_CERTIFICATE(g_object_ref(certificate_));
    const std::string uri = uri_;
    PostUi([browser, certificate, uri] {
      GUri* parsed = g_uri_parse(uri.c_str(), G_URI_FLAGS_NONE, nullptr);
      // The exception is made for a host, so an address without one changes nothing. The view is
      // tested because the browser may have closed while the client was thinking.
      if (parsed && g_uri_get_host(parsed) && browser->view()) {
        webkit_web_context_allow_tls_certificate_for_host(webkit_web_view_get_context(browser->view()), certificate,
                                                          g_uri_get_host(parsed));
        // The destroy function frees the pair once the source is removed, so the callback itself
        // must not delete it.
        g_idle_add_full(G_PRIORITY_DEFAULT_IDLE,
                        [](gpointer data) -> gboolean {
                          auto* job = static_cast<std::pair<CefRefPtr<BrowserImpl>, std::string>*>(data);
                          job->first->LoadFromEngine(job->second);
                          return G_SOURCE_REMOVE;
                        },
                        new std::pair<CefRefPtr<BrowserImpl>, std::string>(browser, uri),
                        [](gpointer data) { delete static_cast<std::pair<CefRefPtr<BrowserImpl>, std::string>*>(data); });
      }
      if (parsed) g_uri_unref(parsed);
      g_object_unref(certificate);
    });
  }
  void Cancel() override { answered_ = true; }

 private:
  CefRefPtr<BrowserImpl> browser_;
  GTlsCertificate* certificate_;
  std::string uri_;
  bool answered_ = false;
  IMPLEMENT_REFCOUNTING(CertificateCallback);
};

gboolean BrowserImpl::OnTlsErrors(WebKitWebView*, const char* uri, GTlsCertificate* certificate,
                                GTlsCertificateFlags errors, BrowserImpl* self) {
  CefRefPtr<BrowserImpl> keep(self);
  auto handler = self->client_ && !self->closed_ ? self->client_->GetRequestHandler() : nullptr;
  // Without a handler the refusal stands and WebKit treats the load as failed.
  if (!handler) return FALSE;
  self->failed_ = true;  // the load ends with the error alone
  unsigned status = 0;
  int code = -207;  // ERR_CERT_INVALID
  // The tests add up in the status, while the code keeps only the last match. A certificate that
  // is both expired and from an unknown authority gets both status bits and the code -202, because
  // the authority is tested after the date.
  if (errors & G_TLS_CERTIFICATE_REVOKED) status |= 0x40, code = -206;
  if (errors & (G_TLS_CERTIFICATE_EXPIRED | G_TLS_CERTIFICATE_NOT_ACTIVATED)) status |= CERT_STATUS_DATE_INVALID, code = -201;
  if (errors & G_TLS_CERTIFICATE_BAD_IDENTITY) status |= CERT_STATUS_COMMON_NAME_INVALID, code = -200;
  if (errors & G_TLS_CERTIFICATE_UNKNOWN_CA) status |= CERT_STATUS_AUTHORITY_INVALID, code = -202;
  // Adds to the status only; if nothing else is wrong, the code stays at -207.
  if (errors & (G_TLS_CERTIFICATE_INSECURE | G_TLS_CERTIFICATE_GENERIC_ERROR)) status |= 0x80;
  CefRefPtr<CertificateCallback> callback = new CertificateCallback(self, certificate, uri ? uri : "");
  handler->OnCertificateError(self, code, uri ? uri : "", CefSSLInfo::Create(status, Certificate(certificate)),
                              callback.get());
  // The refused load ends here. If the client allows the certificate, the callback starts a new
  // one.
  return TRUE;
}


void OnMenuAction(GSimpleAction*, GVariant*, gpointer data) {
  auto* command = static_cast<std::pair<BrowserImpl*, int>*>(data);
  command->first->RunMenuCommand(command->second);
}

gboolean BrowserImpl::OnContextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult* hit,
                                    BrowserImpl* self) {
  CefRefPtr<BrowserImpl> keep(self);
  auto handler = self->client_ && !self->closed_ ? self->client_->GetContextMenuHandler() : nullptr;
  if (!handler) return FALSE;
  const guint context = webkit_hit_test_result_get_context(hit);
  // A menu always belongs to the page; the other flags are added for what lies under the pointer,
  // so a linked picture has both link and media.
  int flags = CM_TYPEFLAG_PAGE;
  if (context & WEBKIT_HIT_TEST_RESULT_CONTEXT_LINK) flags |= CM_TYPEFLAG_LINK;
  if (context & (WEBKIT_HIT_TEST_RESULT_CONTEXT_IMAGE | WEBKIT_HIT_TEST_RESULT_CONTEXT_MEDIA)) flags |= CM_TYPEFLAG_MEDIA;
  if (context & WEBKIT_HIT_TEST_RESULT_CONTEXT_EDITABLE) flags |= CM_TYPEFLAG_EDITABLE;
  if (context & WEBKIT_HIT_TEST_RESULT_CONTEXT_SELECTION) flags |= CM_TYPEFLAG_SELECTION;
  CefRefPtr<CefContextMenuParams> params = CefContextMenuParams::Create(flags);
  if (const char* link = webkit_hit_test_result_get_link_uri(hit)) params->SetLinkUrl(link);
  // The engine's own items, by the framework's command ids where it has them.
  CefRefPtr<CefMenuModel> model = CefMenuModel::Create();
  std::map<int, WebKitContextMenuAction> stock;
  for (GList* item = webkit_context_menu_get_items(menu); item; item = item->next) {
    const WebKitContextMenuAction action = webkit_context_menu_item_get_stock_action(WEBKIT_CONTEXT_MENU_ITEM(item->data));
    // Separators and items without a stock action cannot be rebuilt from the model and are left
    // out of it.
    if (action == WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION) continue;
    const int id = action == WEBKIT_CONTEXT_MENU_ACTION_GO_BACK      ? MENU_ID_BACK
                   : action == WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD ? MENU_ID_FORWARD
                   : action == WEBKIT_CONTEXT_MENU_ACTION_RELOAD     ? MENU_ID_RELOAD
                                                                     : kEngineMenuIds + static_cast<int>(action);
    // Remembers which command id stands for which stock action, so the items the client keeps can
    // be made again below.
    stock[id] = action;
    model->AddItem(id, "");
  }
  handler->OnBeforeContextMenu(self, self->main_frame_.get(), params, model);
  self->menu_params_ = params;
  self->menu_commands_.clear();
  // Checked before the menu is rebuilt; returning TRUE keeps WebKit from showing it.
  if (model->GetCount() == 0) return TRUE;  // an empty menu shows nothing
  // The menu is rebuilt from the model, in the client's order and without the items it removed.
  webkit_context_menu_remove_all(menu);
  for (size_t i = 0; i < model->GetCount(); ++i) {
    const int id = model->GetCommandIdAt(i);
    auto found = stock.find(id);
    if (found != stock.end()) {
      // A stock item keeps WebKit's own label and behaviour, so choosing it does not go through
      // RunMenuCommand.
      webkit_context_menu_append(menu, webkit_context_menu_item_new_from_stock_action(found->second));
      continue;
    }
    const std::string name = "qor-command-" + std::to_string(id);
    GSimpleAction* action = g_simple_action_new(name.c_str(), nullptr);
    // The pair with the browser and the command id is deleted together with the signal connection.
    g_signal_connect_data(action, "activate", G_CALLBACK(&OnMenuAction),
                          new std::pair<BrowserImpl*, int>(self, id),
                          [](gpointer data, GClosure*) { delete static_cast<std::pair<BrowserImpl*, int>*>(data); },
                          GConnectFlags(0));
    webkit_context_menu_append(menu, webkit_context_menu_item_new_from_gaction(G_ACTION(action), model->GetLabelAt(i).c_str(),
                                                                               nullptr));
    self->menu_commands_[id] = action;
    g_object_unref(action);
  }
  return FALSE;
}

CefRefPtr<CefBrowser> FrameImpl::GetBrowser() { return browser_; }

void FrameImpl::ExecuteJavaScript(const CefString& code, const CefString& url, int start_line) {
  ScriptObserver observer = CurrentScriptObserver();
  // Told on the caller's thread and before the script is sent, so the observer also sees scripts
  // whose view is gone by the time the task runs.
  if (observer && browser_) observer(browser_, code, url);
  if (!browser_) return;
  // The web process takes 0 for the main frame, whatever its identifier here.
  const guint64 frame = main_ ? 0 : static_cast<guint64>(id_);
  browser_->OnUi([frame, code, url, start_line](BrowserImpl* self) {
    // Line numbers start at 1, so 0 and negative values are raised to that.
    self->SendToPage(
        NewMessage(kExecute, g_variant_new("(tssi)", frame, code.c_str(), url.c_str(), start_line > 0 ? start_line : 1)));
  });
}

void FrameImpl::LoadString(const CefString& html, const CefString& url) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    // Stored even without a browser, and before any loading, so loaded_string gives the latest
    // text at once. The lock is released before the browser is called, because LoadHtml sets the
    // address of this same frame and needs it.
    loaded_string_ = html;
    url_ = url;
  }
  if (!browser_) return;
  // The main frame is loaded through the view itself; a sub-frame can only be reached from inside
  // the page's process and gets a message.
  if (main_) {
    browser_->OnUi([html, url](BrowserImpl* self) { self->LoadHtml(html, url); });
    return;
  }
  const guint64 frame = static_cast<guint64>(id_);
  browser_->OnUi([frame, html, url](BrowserImpl* self) {
    self->SendToPage(NewMessage(kLoadString, g_variant_new("(tss)", frame, html.c_str(), url.c_str())));
  });
}

void FrameImpl::LoadURL(const CefString& url) {
  if (browser_) browser_->OnUi([url](BrowserImpl* self) { self->Navigate(url); });
}

// The host window keeps a reference to its browser until it is destroyed.
LRESULT BrowserWndProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  // The first message that carries the creation data. The window's reference is taken here and the
  // pointer stored for the messages that follow.
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(l);
    auto* browser = static_cast<BrowserImpl*>(create->lpCreateParams);
    browser->AddRef();
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(browser));
  } else if (message == WM_SIZE || message == WM_SHOWWINDOW) {
    // Null before WM_NCCREATE and after WM_NCDESTROY.
    if (auto* browser = reinterpret_cast<BrowserImpl*>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
      browser->PlaceContainer();
    }
  } else if (message == WM_NCDESTROY) {
    auto* browser = reinterpret_cast<BrowserImpl*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // Cleared before the browser is told, so a message that arrives during the teardown no longer
    // reaches it.
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    if (browser) {
      browser->WindowDestroyed();
      // Comes after WindowDestroyed, as it may drop the last reference.
      browser->Release();
    }
  }
  return DefWindowProcW(window, message, w, l);
}

// Registering again fails harmlessly once the class exists.
void RegisterBrowserClass() {
  WNDCLASSEXW wc;
  const std::wstring name = qor::win32::Utf8ToWide(kBrowserWindowClass);
  wc.lpfnWndProc = &BrowserWndProc;
  wc.lpszClassName = name.c_str();
  RegisterClassExW(&wc);
}

}  // namespace
}  // namespace qor::cef

// The engine library's one entry: the framework loads it on the first
// browser and makes every browser through it.
extern "C" __attribute__((visibility("default"))) bool qorcef_engine_create_browser(
    const CefWindowInfo& window_info, CefRefPtr<CefClient> client, const CefString& url,
    const CefBrowserSettings& settings, CefRefPtr<CefRequestContext> request_context) {
  qor::cef::RegisterBrowserClass();
  // Set anew with each call, to a function without any state, so repeating it changes nothing. It
  // finds the browser of a download by its page identifier, which is the browser's own; a download
  // without a view or a known browser is cancelled.
  qor::cef::engine::SetDownloadHandler([](WebKitDownload* download) {
    WebKitWebView* view = webkit_download_get_web_view(download);
    CefRefPtr<CefBrowser> browser =
        view ? qor::cef::GetBrowserById(static_cast<int>(webkit_web_view_get_page_id(view))) : nullptr;
    auto* impl = dynamic_cast<qor::cef::BrowserImpl*>(browser.get());
    if (impl) impl->TakeDownload(download);
    else webkit_download_cancel(download);
  });
  if (!request_context) request_context = CefRequestContext::GetGlobalContext();
  CefRefPtr<qor::cef::BrowserImpl> browser(
      new qor::cef::BrowserImpl(0, std::move(client), std::move(request_context), false));
  // Has to happen before the task is posted, because Create reads the settings when it makes the
  // view.
  browser->set_settings(settings);
  // True means only that the creation was queued. The client learns of the finished browser
  // through OnAfterCreated, and the closure keeps the object alive until then.
  return qor::cef::PostUi([browser, window_info, url] { browser->Create(window_info, url); });
}
