#pragma once
// The client of every browser of the browser process: turns the
// framework's browser events into the kit's decisions and reports them to
// the browser window through the delegate. Lives on the main (UI) thread;
// events that arrive elsewhere are posted there before they reach the
// delegate.

#include <log4cplus/logger.h>

#include <string>
#include <vector>

#include "cef/cef_browser.h"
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

class ClientHandler : public CefClient,
                      public CefDisplayHandler,
                      public CefLifeSpanHandler,
                      public CefLoadHandler,
                      public CefRequestHandler {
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
    virtual void OnFaviconImage() {}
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

  // After this the forwarding operations do nothing.
  void ReleaseDelegate() { delegate_ = nullptr; }
  std::string startup_url() const { return startup_url_; }
  bool is_osr() const { return is_osr_; }

  // CefClient
  CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return this; }
  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
  CefRefPtr<CefRequestHandler> GetRequestHandler() override { return this; }

  // CefDisplayHandler
  void OnAddressChange(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const CefString& url) override;
  void OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString& title) override;

  // CefLifeSpanHandler
  void OnAfterCreated(CefRefPtr<CefBrowser> browser) override;
  bool DoClose(CefRefPtr<CefBrowser> browser) override;
  void OnBeforeClose(CefRefPtr<CefBrowser> browser) override;

  // CefLoadHandler
  void OnLoadingStateChange(CefRefPtr<CefBrowser> browser, bool is_loading, bool can_go_back,
                            bool can_go_forward) override;
  void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int http_status_code) override;

  // CefRequestHandler
  void OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser, cef_termination_status_t status) override;
  void OnPluginCrashed(CefRefPtr<CefBrowser> browser, const CefString& plugin_path) override;

  // Called with the drag regions of the page.
  void OnDraggableRegionsChanged(CefRefPtr<CefBrowser> browser, const std::vector<DraggableRegion>& regions);

 protected:
  // Runs the closure on the main thread (now when already there).
  static void OnMain(std::function<void()> closure);

  Delegate* delegate_;
  const bool is_osr_;
  const std::string startup_url_;
  bool initial_navigation_ = true;
  log4cplus::Logger logger_;

 private:
  IMPLEMENT_REFCOUNTING(ClientHandler);
};

// The handler of normal (windowed) browsers.
class ClientHandlerStd : public ClientHandler {
 public:
  ClientHandlerStd(Delegate* delegate, const std::string& startup_url) : ClientHandler(delegate, false, startup_url) {}
};

}  // namespace client
