#pragma once
// The client of every browser of the browser process: turns the
// framework's browser events into the kit's decisions and reports them to
// the browser window through the delegate. Lives on the main (UI) thread;
// events that arrive elsewhere are posted there before they reach the
// delegate.

#include <log4cplus/logger.h>

#include <string>
#include <vector>

#include "cef/cef_resource_manager.h"
#include "cef/cef_browser.h"
#include "cef/cef_scheme.h"
#include "cef/cef_types.h"

namespace client {

// A draggable (or not) rectangle of the page.
struct DraggableRegion {
  CefRect bounds;
  bool draggable = false;
};

// Exit code of the browser process when a renderer or plug-in crashed.
inline constexpr int kCrashExitCode = 1;
// Private window messages of root windows.
inline constexpr UINT kDragStartMessage = 0x0800;
inline constexpr UINT kCenterWindowMessage = 0x0801;

// Largest storage quota a page is granted per request.
inline constexpr long long kMaxQuotaBytes = 20 * 1024 * 1024;

struct PopupFeatures;

class ClientHandler : public CefClient,
                      public CefContextMenuHandler,
                      public CefDisplayHandler,
                      public CefDownloadHandler,
                      public CefDragHandler,
                      public CefFocusHandler,
                      public CefKeyboardHandler,
                      public CefLifeSpanHandler,
                      public CefLoadHandler,
                      public CefRequestHandler,
                      public CefResourceHandlerProvider {
 public:
  // The browser window. Called on the main thread; not called after
  // ReleaseDelegate.
  class Delegate {
   public:
    virtual void OnBrowserReady(CefRefPtr<CefBrowser> browser) = 0;
    virtual void OnBrowserClosing(CefRefPtr<CefBrowser> browser) = 0;
    virtual void OnBrowserGone(CefRefPtr<CefBrowser> browser) = 0;
    virtual void OnAddressText(const std::string& url) = 0;
    virtual void OnTitleText(const std::string& title) = 0;
    // The page's icon as PNG bytes.
    virtual void OnFaviconImage(CefRefPtr<CefBinaryValue> /*image*/) {}
    virtual void OnFullscreenState(bool fullscreen) = 0;
    virtual void OnContentAutoResize(const CefSize& new_size) = 0;
    virtual void OnLoadingState(bool is_loading, bool can_go_back, bool can_go_forward) = 0;
    virtual void OnDragRegions(const std::vector<DraggableRegion>& regions) = 0;
    virtual void OnFocusLeaving(bool /*next*/) {}
    virtual void OnMenuModel() {}
    virtual void OnFrameLoadEnd(CefRefPtr<CefBrowser> /*browser*/, CefRefPtr<CefFrame> /*frame*/,
                                int /*http_status_code*/) {}

   protected:
    virtual ~Delegate() = default;
  };

  ClientHandler(Delegate* delegate, bool is_osr, const std::string& startup_url);
  ~ClientHandler() override;

  // After this the forwarding operations do nothing. On the main thread;
  // from elsewhere it posts itself there.
  void ReleaseDelegate();
  std::string startup_url() const { return startup_url_; }
  bool is_osr() const { return is_osr_; }

  // CefClient
  CefRefPtr<CefContextMenuHandler> GetContextMenuHandler() override { return this; }
  CefRefPtr<CefKeyboardHandler> GetKeyboardHandler() override { return this; }
  CefRefPtr<CefDownloadHandler> GetDownloadHandler() override { return this; }
  CefRefPtr<CefDragHandler> GetDragHandler() override { return this; }
  CefRefPtr<CefFocusHandler> GetFocusHandler() override { return this; }
  CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return this; }
  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
  CefRefPtr<CefRequestHandler> GetRequestHandler() override { return this; }

  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
                                CefRefPtr<CefProcessMessage> message) override;

  // CefContextMenuHandler
  void OnBeforeContextMenu(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                           CefRefPtr<CefContextMenuParams> params, CefRefPtr<CefMenuModel> model) override;
  bool OnContextMenuCommand(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                            CefRefPtr<CefContextMenuParams> params, int command_id, int event_flags) override;

  // CefKeyboardHandler
  bool OnPreKeyEvent(CefRefPtr<CefBrowser> browser, const CefKeyEvent& event, void* os_event,
                     bool* is_keyboard_shortcut) override;

  // CefDisplayHandler
  void OnAddressChange(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const CefString& url) override;
  void OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString& title) override;
  void OnFaviconURLChange(CefRefPtr<CefBrowser> browser, const std::vector<CefString>& icon_urls) override;
  void OnFullscreenModeChange(CefRefPtr<CefBrowser> browser, bool fullscreen) override;
  bool OnConsoleMessage(CefRefPtr<CefBrowser> browser, const CefString& message, const CefString& source,
                        int line) override;
  bool OnAutoResize(CefRefPtr<CefBrowser> browser, const CefSize& new_size) override;

  // CefDownloadHandler
  void OnBeforeDownload(CefRefPtr<CefBrowser> browser, const CefDownloadItem& item, const CefString& suggested_name,
                        CefRefPtr<CefBeforeDownloadCallback> callback) override;

  // CefDragHandler
  bool OnDragEnter(CefRefPtr<CefBrowser> browser, int mask) override;
  void OnDraggableRegionsChanged(CefRefPtr<CefBrowser> browser,
                                 const std::vector<CefDraggableRegion>& regions) override;

  // CefFocusHandler
  void OnTakeFocus(CefRefPtr<CefBrowser> browser, bool next) override;
  bool OnSetFocus(CefRefPtr<CefBrowser> browser, cef_focus_source_t source) override;

  // CefLifeSpanHandler
  bool OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const CefString& target_url,
                     const CefString& target_frame_name, cef_window_open_disposition_t disposition,
                     bool user_gesture, const CefPopupFeatures& features, CefWindowInfo& window_info,
                     CefRefPtr<CefClient>& client, CefBrowserSettings& settings,
                     bool* no_javascript_access) override;
  void OnAfterCreated(CefRefPtr<CefBrowser> browser) override;
  bool DoClose(CefRefPtr<CefBrowser> browser) override;
  void OnBeforeClose(CefRefPtr<CefBrowser> browser) override;

  // CefLoadHandler
  void OnLoadingStateChange(CefRefPtr<CefBrowser> browser, bool is_loading, bool can_go_back,
                            bool can_go_forward) override;
  void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int http_status_code) override;
  void OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int error_code,
                   const CefString& error_text, const CefString& failed_url) override;

  // CefRequestHandler
  cef_return_value_t OnBeforeResourceLoad(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                          CefRefPtr<CefRequest> request) override;
  // CefResourceHandlerProvider
  CefRefPtr<CefResourceHandler> GetResourceHandler(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                                   CefRefPtr<CefRequest> request) override;
  // The URLs this handler's browsers get from the kit instead of the network.
  CefRefPtr<CefResourceManager> resource_manager() const { return resource_manager_; }
  bool OnBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const CefString& url,
                      bool user_gesture, bool is_redirect) override;
  bool OnOpenURLFromTab(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const CefString& target_url,
                        cef_window_open_disposition_t disposition, bool user_gesture) override;
  bool OnQuotaRequest(CefRefPtr<CefBrowser> browser, const CefString& origin_url, long long new_size,
                      CefRefPtr<CefRequestCallback> callback) override;
  void OnProtocolExecution(CefRefPtr<CefBrowser> browser, const CefString& url, bool& allow_os_execution) override;
  bool OnCertificateError(CefRefPtr<CefBrowser> browser, int cert_error, const CefString& request_url,
                          CefRefPtr<CefSSLInfo> ssl_info, CefRefPtr<CefRequestCallback> callback) override;
  bool OnSelectClientCertificate(CefRefPtr<CefBrowser> browser, bool is_proxy, const CefString& host, int port,
                                 const std::vector<CefRefPtr<CefX509Certificate>>& certificates,
                                 CefRefPtr<CefSelectClientCertificateCallback> callback) override;
  void OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser, cef_termination_status_t status) override;
  void OnPluginCrashed(CefRefPtr<CefBrowser> browser, const CefString& plugin_path) override;

  // Opens the developer tools of the browser (moves to the UI thread), or
  // brings the open ones to the front.
  void OpenDevTools(CefRefPtr<CefBrowser> browser, const CefPoint& inspect_element_at);
  bool OpenPopupRootWindow(CefRefPtr<CefBrowser> browser, bool is_devtools, const CefPopupFeatures& features,
                           CefWindowInfo& window_info, CefRefPtr<CefClient>& client, CefBrowserSettings& settings,
                           const std::string& url);
  // A favicon image arrived; reaches the delegate on the main thread.
  void NotifyFavicon(CefRefPtr<CefBinaryValue> image);
  bool focus_on_editable_field() const { return focus_on_editable_field_; }
  void set_download_favicon_images(bool download) { download_favicon_images_ = download; }

  // The error and certificate pages.
  static void ShowErrorPage(CefRefPtr<CefFrame> frame, const std::string& failed_url, int error_code,
                            const std::string& other_info);
  static std::string ErrorPageHtml(const std::string& failed_url, int error_code, const std::string& other_info);
  static std::string ErrorCodeName(int error_code);
  static std::string CertificateInfoHtml(CefRefPtr<CefX509Certificate> certificate, unsigned cert_status);
  static std::string CertStatusText(unsigned cert_status);
  static std::string TimeText(const CefTime& time);
  static std::string Base64Text(CefRefPtr<CefBinaryValue> value);


 protected:
  // Runs the closure on the main thread (now when already there).
  static void OnMain(std::function<void()> closure);

  Delegate* delegate_;
  const bool is_osr_;
  const std::string startup_url_;
  bool initial_navigation_ = true;
  bool mouse_cursor_change_disabled_ = false;
  bool download_favicon_images_ = false;
  bool focus_on_editable_field_ = false;
  // Made with no providers; touched on the IO thread, locked inside.
  CefRefPtr<CefResourceManager> resource_manager_ = new CefResourceManager;

 private:
  IMPLEMENT_REFCOUNTING(ClientHandler);
};

// Receives a downloaded favicon for its handler, which it keeps alive.
class ClientDownloadImageCallback : public CefDownloadImageCallback {
 public:
  explicit ClientDownloadImageCallback(CefRefPtr<ClientHandler> handler) : handler_(std::move(handler)) {}
  // A null image (failed download or bad image) changes nothing.
  void OnDownloadImageFinished(const CefString& image_url, int http_status_code,
                               CefRefPtr<CefBinaryValue> image) override;

 private:
  CefRefPtr<ClientHandler> handler_;
  IMPLEMENT_REFCOUNTING(ClientDownloadImageCallback);
};

// Shows a short notice in the page by its global script function "toast".
void ShowToast(CefRefPtr<CefBrowser> browser, const std::string& text);
// Replaces every occurrence, searching on behind each replacement.
std::string ReplaceAll(const std::string& text, const std::string& from, const std::string& to);

// The handler of normal (windowed) browsers.
class ClientHandlerStd : public ClientHandler {
 public:
  ClientHandlerStd(Delegate* delegate, const std::string& startup_url) : ClientHandler(delegate, false, startup_url) {}
};

}  // namespace client
