#pragma once
// The piece between a root window and the browser it shows: owns the
// browser reference and the client handler, passes the handler's events on
// to the root window and keeps the device scale factor that it sends to
// the renderer as "SetDeviceScaleFactor". Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "cef/cef_request_context.h"
#include "cef/cefclient/browser/client_handler.h"

namespace client {

class BrowserWindow : public ClientHandler::Delegate {
 public:
  // The root window; not owned, must outlive the browser window.
  class Delegate {
   public:
    virtual void OnBrowserReady(CefRefPtr<CefBrowser> browser) = 0;
    virtual void OnBrowserWindowClosing() {}
    // The browser has closed; the browser window may be destroyed in here.
    virtual void OnBrowserWindowGone() = 0;
    virtual void OnAddressText(const std::string& url) = 0;
    virtual void OnTitleText(const std::string& title) = 0;
    virtual void OnFullscreenState(bool fullscreen) = 0;
    virtual void OnContentAutoResize(const CefSize& new_size) = 0;
    virtual void OnLoadingState(bool is_loading, bool can_go_back, bool can_go_forward) = 0;
    virtual void OnDragRegions(const std::vector<DraggableRegion>& regions) = 0;

   protected:
    virtual ~Delegate() = default;
  };

  ~BrowserWindow() override;

  // ClientHandler::Delegate
  void OnBrowserReady(CefRefPtr<CefBrowser> browser) override;
  void OnBrowserClosing(CefRefPtr<CefBrowser> browser) override;
  void OnBrowserGone(CefRefPtr<CefBrowser> browser) override;
  void OnAddressText(const std::string& url) override;
  void OnTitleText(const std::string& title) override;
  void OnFullscreenState(bool fullscreen) override;
  void OnContentAutoResize(const CefSize& new_size) override;
  void OnLoadingState(bool is_loading, bool can_go_back, bool can_go_forward) override;
  void OnDragRegions(const std::vector<DraggableRegion>& regions) override;
  void OnFrameLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int http_status_code) override;

  virtual void CreateBrowser(HWND parent, const RECT& rect, const CefBrowserSettings& settings,
                             CefRefPtr<CefRequestContext> request_context) = 0;
  virtual void FillPopupConfig(HWND temp_parent, CefWindowInfo& window_info, CefRefPtr<CefClient>& client,
                               CefBrowserSettings& settings) = 0;
  virtual void ShowAsPopup(HWND parent, int x, int y, int width, int height) = 0;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  virtual void SetBounds(int x, int y, int width, int height) = 0;
  virtual void SetFocus(bool focus) = 0;
  virtual void SetDeviceScaleFactor(float device_scale_factor);
  virtual float GetDeviceScaleFactor() const { return device_scale_factor_; }
  virtual HWND GetWindowHandle() const = 0;

  CefRefPtr<CefBrowser> GetBrowser() const { return browser_; }
  bool IsClosing() const { return is_closing_; }

 protected:
  explicit BrowserWindow(Delegate* delegate);
  void SendScaleFactor();

  Delegate* delegate_;
  CefRefPtr<CefBrowser> browser_;
  CefRefPtr<ClientHandler> client_handler_;
  bool is_closing_ = false;
  float device_scale_factor_ = 1.0f;
};

// A browser that is a child window of its root window.
class BrowserWindowStdWin : public BrowserWindow {
 public:
  BrowserWindowStdWin(Delegate* delegate, const std::string& startup_url);

  void CreateBrowser(HWND parent, const RECT& rect, const CefBrowserSettings& settings,
                     CefRefPtr<CefRequestContext> request_context) override;
  void FillPopupConfig(HWND temp_parent, CefWindowInfo& window_info, CefRefPtr<CefClient>& client,
                       CefBrowserSettings& settings) override;
  void ShowAsPopup(HWND parent, int x, int y, int width, int height) override;
  void Show() override;
  void Hide() override;
  void SetBounds(int x, int y, int width, int height) override;
  void SetFocus(bool focus) override;
  HWND GetWindowHandle() const override;
};

}  // namespace client
