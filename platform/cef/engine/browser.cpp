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

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <map>
#include <memory>
#include <mutex>

#include "browser_internal.h"
#include "cef/cef_request_context.h"
#include "cef/cef_scheme.h"
#include "cef/cef_task.h"
#include "engine.h"
#include "message_codec.h"

namespace qor::cef {
namespace {

// Names of the user messages between the browser process and the layer's
// web extension.
constexpr char kProcessMessage[] = "qor:pm";    // (sav): a process message
constexpr char kExecute[] = "qor:exec";         // (tssi): frame (0: main), code, URL, line
constexpr char kEvaluate[] = "qor:eval";        // (is) -> (s): frame index, expression -> JSON
constexpr char kLoadString[] = "qor:load";      // (tss): frame, HTML, URL
constexpr char kPageInfo[] = "qor:page";        // (x): the web process's id, from the page
constexpr char kSync[] = "qor:sync";            // () -> (): answered once everything before was handled

class BrowserImpl;

// Browsers made without an engine (no X display) get identifiers of their
// own, below 0, which no page has.
std::atomic<int> g_next_engineless_id{1};

bool PostUi(std::function<void()> closure) { return CefPostTask(TID_UI, MakeTask(std::move(closure))); }

ProcessMessageObserver Observer() { return CurrentProcessMessageObserver(); }

WebKitUserMessage* NewMessage(const char* name, GVariant* parameters) {
  return webkit_user_message_new(name, parameters);
}

// WebKit's load errors by the framework's codes.
int ErrorCode(const GError* error) {
  if (error->domain == WEBKIT_NETWORK_ERROR) {
    switch (error->code) {
      case WEBKIT_NETWORK_ERROR_CANCELLED: return -3;            // ERR_ABORTED
      case WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST: return -6;  // ERR_FILE_NOT_FOUND
      case WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL: return -302;   // ERR_UNKNOWN_URL_SCHEME
      case WEBKIT_NETWORK_ERROR_TRANSPORT: return -104;          // ERR_CONNECTION_FAILED
      default: return -2;                                        // ERR_FAILED
    }
  }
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
  BrowserImpl* browser_;  // cleared when the browser goes
  const bool main_;
  const CefString name_;
  const long long id_;
  std::mutex lock_;
  CefString url_;
  CefString loaded_string_;
  IMPLEMENT_REFCOUNTING(FrameImpl);
};

class BrowserImpl : public BrowserHostBase {
 public:
  BrowserImpl(int id, CefRefPtr<CefClient> client, CefRefPtr<CefRequestContext> context, bool popup)
      : id_(id), client_(std::move(client)), context_(std::move(context)), popup_(popup) {
    main_frame_ = new FrameImpl(this, true, "", static_cast<long long>(id) << 16);
  }
  ~BrowserImpl() override { main_frame_->Detach(); }

  // CefBrowser
  int GetIdentifier() override { return id_; }
  CefRefPtr<CefBrowserHost> GetHost() override { return this; }
  CefRefPtr<CefFrame> GetMainFrame() override { return main_frame_.get(); }
  bool IsPopup() override { return popup_; }
  bool IsLoading() override { return loading_; }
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
    if (!message || target != PID_RENDERER || closed_) return false;
    if (ProcessMessageObserver observer = Observer()) observer(this, target, message);
    CefRefPtr<CefProcessMessage> copy = message->Copy();
    OnUi([copy](BrowserImpl* self) { self->SendToPage(NewMessage(kProcessMessage, EncodeMessage(copy))); });
    return true;
  }

  // CefBrowserHost
  CefRefPtr<CefBrowser> GetBrowser() override { return this; }
  void CloseBrowser(bool force_close) override {
    CefRefPtr<BrowserImpl> self(this);
    PostUi([self, force_close] { self->DoCloseBrowser(force_close); });
  }
  HWND GetWindowHandle() override { return window_; }
  CefRefPtr<CefClient> GetClient() override { return client_; }
  CefRefPtr<CefRequestContext> GetRequestContext() override { return context_; }
  void SetFocus(bool focus) override {
    if (focus && IsWindow(window_)) ::SetFocus(window_);
    if (focus) OnUi([](BrowserImpl* self) { self->TakeFocus(); });
  }
  void NotifyMoveOrResizeStarted() override { ++moves_; }
  void SetAccessibilityState(cef_state_t state) override { accessibility_ = state == STATE_ENABLED; }
  void RunFileDialog(int mode, const CefString& title, const CefString& default_file_path,
                     const std::vector<CefString>& accept_filters, int selected_accept_filter,
                     CefRefPtr<CefRunFileDialogCallback> callback) override {
    FileDialogRequest request{mode, title, default_file_path, accept_filters, selected_accept_filter};
    PostUi([request, callback] {
      FileDialogProvider provider = CurrentFileDialogProvider();
      FileDialogAnswer answer;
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
    if (HasDevTools()) {
      if (HWND top = GetAncestor(devtools_->window_, GA_ROOT)) SetForegroundWindow(top);
      return;
    }
    devtools_ = MakePopup(window_info, client ? client : client_, "about:blank", nullptr);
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
    CefRefPtr<BrowserImpl> popup(new BrowserImpl(0, std::move(client), context_, true));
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
    windowless_ = info.windowless_rendering_enabled;
    if (WebKitWebContext* context = engine::Context()) {
      if (made_by_engine) {
        view_ = related;
      } else if (related) {
        view_ = WEBKIT_WEB_VIEW(webkit_web_view_new_with_related_view(related));
      } else {
        WebKitSettings* settings = engine::NewSettings(settings_);
        view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings, nullptr));
        g_object_unref(settings);
      }
      g_object_ref_sink(view_);
      // Browser identifiers are the engine's page identifiers, which the
      // web process knows its pages by too.
      id_ = static_cast<int>(webkit_web_view_get_page_id(view_));
    } else {
      id_ = -(g_next_engineless_id++);
    }
    main_frame_ = new FrameImpl(this, true, "", static_cast<long long>(id_) << 16);
    window_ = CreateWindowExA(info.ex_style, kBrowserWindowClass, info.window_name.c_str(), info.style, info.x,
                              info.y, info.width, info.height, info.parent_window, info.menu, nullptr, this);
    RegisterBrowser(id_, this);
    if (view_) {
      ConnectSignals();
      MakeContainer();
    }
    if (client_) {
      if (auto handler = client_->GetLifeSpanHandler()) handler->OnAfterCreated(this);
    }
    if (!url.empty() && !made_by_engine) Navigate(url);
  }

  void Navigate(const CefString& given) {
    if (closed_ || !view_) return;
    // A bare absolute path is a local file, as the framework's URL fix-up has it.
    const CefString url = !given.empty() && given[0] == '/' ? "file://" + given : given;
    main_frame_->SetURL(url);
    webkit_web_view_load_uri(view_, url.c_str());
  }

  void LoadHtml(const CefString& html, const CefString& url) {
    if (closed_ || !view_) return;
    main_frame_->SetURL(url);
    webkit_web_view_load_alternate_html(view_, html.c_str(), url.c_str(), url.c_str());
  }

  // Runs on the UI thread with the browser, now when called there.
  void OnUi(std::function<void(BrowserImpl*)> work) {
    CefRefPtr<BrowserImpl> self(this);
    auto run = [self, work] {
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
    auto answer = std::make_shared<Answer>();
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
      CefDoMessageLoopWork();
      if (!answer->done) g_main_context_iteration(g_main_context_default(), TRUE);
    }
    return answer->text;
  }

  bool Snapshot(ViewSnapshot* snapshot, std::chrono::milliseconds limit) override {
    if (!view_ || closed_) return false;
    struct Answer {
      bool done = false;
      cairo_surface_t* surface = nullptr;
    };
    auto answer = std::make_shared<Answer>();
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
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cairo_image_surface_get_width(surface),
                                                        cairo_image_surface_get_height(surface));
    cairo_t* cr = cairo_create(image);
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(image);
    snapshot->width = cairo_image_surface_get_width(image);
    snapshot->height = cairo_image_surface_get_height(image);
    const int stride = cairo_image_surface_get_stride(image);
    const unsigned char* data = cairo_image_surface_get_data(image);
    snapshot->pixels.resize(static_cast<size_t>(snapshot->width) * snapshot->height);
    for (int y = 0; y < snapshot->height; ++y) {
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
    window_ = nullptr;
    CefRefPtr<BrowserImpl> self(this);
    // The client hears of it after the window has gone, as a task.
    if (!PostUi([self] { self->Closed(); })) Closed();
  }

  // The host window's client area changed: the view follows it.
  void PlaceContainer() {
    if (!container_ || !window_) return;
    RECT client;
    GetClientRect(window_, &client);
    const int width = client.right - client.left, height = client.bottom - client.top;
    if (width <= 0 || height <= 0) return;
    gtk_window_resize(GTK_WINDOW(container_), width, height);
    gtk_widget_set_size_request(GTK_WIDGET(view_), width, height);
    if (GdkWindow* window = gtk_widget_get_window(container_)) {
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
      gdk_x11_display_error_trap_push(display);
      XSetInputFocus(GDK_DISPLAY_XDISPLAY(display), GDK_WINDOW_XID(window), RevertToParent, CurrentTime);
      gdk_x11_display_error_trap_pop_ignored(display);
      GdkEvent* event = gdk_event_new(GDK_FOCUS_CHANGE);
      event->focus_change.window = GDK_WINDOW(g_object_ref(window));
      event->focus_change.send_event = TRUE;
      event->focus_change.in = TRUE;
      gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
      gtk_main_do_event(event);
      gdk_event_free(event);
    }
    gtk_widget_grab_focus(GTK_WIDGET(view_));
  }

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
    CefRefPtr<FrameImpl> frame(new FrameImpl(this, false, name, (static_cast<long long>(id_) << 16) + ++frames_));
    frame->SetURL(url);
    return frame.get();
  }
  CefRefPtr<CefFrame> main_frame() override { return main_frame_.get(); }
  int moves() override { return moves_; }
  WebKitWebView* view() const { return view_; }
  long long web_process() override { return web_process_; }
  bool closed() const { return closed_; }
  void set_settings(const CefBrowserSettings& settings) { settings_ = settings; }

  // Shutdown: the browser goes now; its client, which may be gone with
  // the application's windows, hears nothing more.
  void CloseNow() override {
    if (closed_) return;
    client_ = nullptr;
    if (IsWindow(window_)) DestroyWindow(window_);
    Closed();
  }

 private:
  void ConnectSignals() {
    g_signal_connect(view_, "load-changed", G_CALLBACK(&OnLoadChanged), this);
    g_signal_connect(view_, "load-failed", G_CALLBACK(&OnLoadFailed), this);
    g_signal_connect(view_, "notify::uri", G_CALLBACK(&OnUriChanged), this);
    g_signal_connect(view_, "notify::title", G_CALLBACK(&OnTitleChanged), this);
    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(&OnWebProcessTerminated), this);
    g_signal_connect(view_, "user-message-received", G_CALLBACK(&OnUserMessage), this);
    g_signal_connect(view_, "close", G_CALLBACK(&OnClose), this);
  }

  void MakeContainer() {
    const unsigned long xid = windowless_ ? 0 : qor::win32::GetX11Window(window_);
    container_ = xid ? gtk_plug_new(xid) : gtk_offscreen_window_new();
    if (!xid) windowless_ = true;
    g_object_ref_sink(container_);
    gtk_container_add(GTK_CONTAINER(container_), GTK_WIDGET(view_));
    gtk_widget_show_all(container_);
    PlaceContainer();
  }

  static void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, BrowserImpl* self) {
    CefRefPtr<BrowserImpl> keep(self);
    if (self->closed_ || !self->client_) return;
    auto load = self->client_->GetLoadHandler();
    switch (event) {
      case WEBKIT_LOAD_STARTED:
        self->loading_ = true;
        if (load) load->OnLoadingStateChange(self, true, self->CanGoBack(), self->CanGoForward());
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
    self->failed_ = true;
    if (self->closed_ || !self->client_) return FALSE;
    auto load = self->client_->GetLoadHandler();
    if (!load) return FALSE;
    load->OnLoadError(self, self->main_frame_.get(), ErrorCode(error), error->message, uri ? uri : "");
    return TRUE;  // the client shows what it wants
  }

  static void OnUriChanged(WebKitWebView* view, GParamSpec*, BrowserImpl* self) {
    CefRefPtr<BrowserImpl> keep(self);
    const char* uri = webkit_web_view_get_uri(view);
    if (self->closed_ || !self->client_ || !uri) return;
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
      if (decoded && !self->closed_) {
        if (ProcessMessageObserver observer = Observer()) observer(self, PID_BROWSER, decoded);
        bool handled = false;
        self->DeliverMessage(decoded, &handled);
      }
      return TRUE;
    }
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
    self->close_allowed_ = true;
    self->DoCloseBrowser(true);
  }

  void DoCloseBrowser(bool force) {
    if (closing_ || closed_) return;
    // The page's unload handling may refuse; "close" comes back when not.
    // What was sent to the page before is handled there first (WebKit
    // handles a close request ahead of queued messages), and what the page
    // answered to it arrives before the close.
    if (!force && view_ && !close_allowed_ && webkit_web_view_get_uri(view_)) {
      if (close_requested_) return;
      close_requested_ = true;
      AddRef();  // until the page answered
      webkit_web_view_send_message_to_page(
          view_, NewMessage(kSync, nullptr), nullptr,
          [](GObject*, GAsyncResult* result, gpointer data) {
            auto* self = static_cast<BrowserImpl*>(data);
            (void)result;
            self->close_requested_ = false;
            if (self->view_ && !self->closed_) webkit_web_view_try_close(self->view_);
            self->Release();
          },
          this);
      return;
    }
    closing_ = true;
    bool handled = false;
    if (client_) {
      if (auto handler = client_->GetLifeSpanHandler()) handled = handler->DoClose(this);
    }
    if (handled || !IsWindow(window_)) return;
    HWND top = GetAncestor(window_, GA_ROOT);
    if (top && top != window_) {
      PostMessageW(top, WM_CLOSE, 0, 0);
    } else {
      DestroyWindow(window_);
    }
  }

  void DropView() {
    if (view_) {
      g_signal_handlers_disconnect_by_data(view_, this);
      webkit_web_view_stop_loading(view_);
    }
    if (container_) {
      GdkDisplay* display = gtk_widget_get_display(container_);
      gdk_x11_display_error_trap_push(display);
      gtk_widget_destroy(container_);
      gdk_display_sync(display);
      gdk_x11_display_error_trap_pop_ignored(display);
      g_object_unref(container_);
      container_ = nullptr;
    }
    if (view_) {
      g_object_unref(view_);
      view_ = nullptr;
    }
  }

  void Closed() {
    if (closed_) return;
    closed_ = true;
    UnregisterBrowser(id_);
    DropView();
    if (client_) {
      if (auto handler = client_->GetLifeSpanHandler()) handler->OnBeforeClose(this);
    }
    client_ = nullptr;
  }

  int id_;
  CefRefPtr<CefClient> client_;
  CefRefPtr<CefRequestContext> context_;
  const bool popup_;
  CefBrowserSettings settings_;
  CefRefPtr<FrameImpl> main_frame_;
  HWND window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  GtkWidget* container_ = nullptr;
  bool windowless_ = false;
  bool loading_ = false;
  bool failed_ = false;
  bool closing_ = false;
  bool close_allowed_ = false;
  bool close_requested_ = false;
  bool closed_ = false;
  bool accessibility_ = false;
  int moves_ = 0;
  int frames_ = 0;
  long long web_process_ = 0;
  bool cursor_change_disabled_ = false;
  bool auto_resize_ = false;
  CefRefPtr<BrowserImpl> devtools_;
  IMPLEMENT_REFCOUNTING(BrowserImpl);
};

CefRefPtr<CefBrowser> FrameImpl::GetBrowser() { return browser_; }

void FrameImpl::ExecuteJavaScript(const CefString& code, const CefString& url, int start_line) {
  ScriptObserver observer = CurrentScriptObserver();
  if (observer && browser_) observer(browser_, code, url);
  if (!browser_) return;
  const guint64 frame = main_ ? 0 : static_cast<guint64>(id_);
  browser_->OnUi([frame, code, url, start_line](BrowserImpl* self) {
    self->SendToPage(
        NewMessage(kExecute, g_variant_new("(tssi)", frame, code.c_str(), url.c_str(), start_line > 0 ? start_line : 1)));
  });
}

void FrameImpl::LoadString(const CefString& html, const CefString& url) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    loaded_string_ = html;
    url_ = url;
  }
  if (!browser_) return;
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
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(l);
    auto* browser = static_cast<BrowserImpl*>(create->lpCreateParams);
    browser->AddRef();
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(browser));
  } else if (message == WM_SIZE || message == WM_SHOWWINDOW) {
    if (auto* browser = reinterpret_cast<BrowserImpl*>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
      browser->PlaceContainer();
    }
  } else if (message == WM_NCDESTROY) {
    auto* browser = reinterpret_cast<BrowserImpl*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    if (browser) {
      browser->WindowDestroyed();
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
  if (!request_context) request_context = CefRequestContext::GetGlobalContext();
  CefRefPtr<qor::cef::BrowserImpl> browser(
      new qor::cef::BrowserImpl(0, std::move(client), std::move(request_context), false));
  browser->set_settings(settings);
  return qor::cef::PostUi([browser, window_info, url] { browser->Create(window_info, url); });
}
