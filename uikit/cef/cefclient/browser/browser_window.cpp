/*
 * Connects a browser to the root window that shows it. Handler events arrive through the
 * ClientHandler delegate methods, which update the browser reference or the closing flag where
 * needed and then call the root window. The windowed variant creates the browser as a child window
 * and moves, sizes and shows it through its native handle. That handle exists only between
 * OnBrowserReady and OnBrowserGone, so calls outside this span have no effect on a window.
 */
#include "cef/cefclient/browser/browser_window.h"

namespace client {

BrowserWindow::BrowserWindow(Delegate* delegate) : delegate_(delegate) {}

BrowserWindow::~BrowserWindow() {
  // Detaches a handler that is still set; CEF may hold it longer than this object lives, and its
  // later events must not come here.
  if (client_handler_) client_handler_->ReleaseDelegate();
}

void BrowserWindow::OnBrowserReady(CefRefPtr<CefBrowser> browser) {
  // Stored before the root window is told, so GetBrowser and GetWindowHandle already work inside
  // its callback.
  browser_ = browser;
  delegate_->OnBrowserReady(browser);
}

void BrowserWindow::OnBrowserClosing(CefRefPtr<CefBrowser>) {
  is_closing_ = true;
  delegate_->OnBrowserWindowClosing();
}

void BrowserWindow::OnBrowserGone(CefRefPtr<CefBrowser> browser) {
  // Compared by identifier, so the end of a different browser leaves the reference in place.
  if (browser_ && browser && browser_->GetIdentifier() == browser->GetIdentifier()) browser_ = nullptr;
  if (client_handler_) {
    // The handler is let go before the root window is told, because that call may destroy this
    // object; nothing may touch a member after it.
    client_handler_->ReleaseDelegate();
    client_handler_ = nullptr;
  }
  delegate_->OnBrowserWindowGone();  // may destroy this object
}

void BrowserWindow::OnAddressText(const std::string& url) { delegate_->OnAddressText(url); }
void BrowserWindow::OnTitleText(const std::string& title) { delegate_->OnTitleText(title); }
void BrowserWindow::OnFullscreenState(bool fullscreen) { delegate_->OnFullscreenState(fullscreen); }
void BrowserWindow::OnContentAutoResize(const CefSize& new_size) { delegate_->OnContentAutoResize(new_size); }
void BrowserWindow::OnLoadingState(bool is_loading, bool can_go_back, bool can_go_forward) {
  delegate_->OnLoadingState(is_loading, can_go_back, can_go_forward);
}
void BrowserWindow::OnDragRegions(const std::vector<DraggableRegion>& regions) { delegate_->OnDragRegions(regions); }

void BrowserWindow::OnFrameLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>, int) {
  // Sent after each frame load, which also delivers a factor that was set before the browser
  // existed.
  if (browser) SendScaleFactor();
}

void BrowserWindow::SetDeviceScaleFactor(float device_scale_factor) {
  device_scale_factor_ = device_scale_factor;
  if (browser_) SendScaleFactor();
}

// Sends the stored factor as the message's single double argument; without a browser the value
// just stays stored for the next load.
void BrowserWindow::SendScaleFactor() {
  if (!browser_) return;
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("SetDeviceScaleFactor");
  message->GetArgumentList()->SetSize(1);
  message->GetArgumentList()->SetDouble(0, static_cast<double>(device_scale_factor_));
  browser_->SendProcessMessage(PID_RENDERER, message);
}

BrowserWindowStdWin::BrowserWindowStdWin(Delegate* delegate, const std::string& startup_url)
    : BrowserWindow(delegate) {
  client_handler_ = new ClientHandlerStd(this, startup_url);
}

void BrowserWindowStdWin::CreateBrowser(HWND parent, const RECT& rect, const CefBrowserSettings& settings,
                                        CefRefPtr<CefRequestContext> request_context) {
  CefWindowInfo window_info;
  window_info.SetAsChild(parent, rect);
  // A parent that must not take activation passes this style on, or a click in the browser child
  // could activate it.
  if (GetWindowLongPtrW(parent, GWL_EXSTYLE) & WS_EX_NOACTIVATE) window_info.ex_style |= WS_EX_NOACTIVATE;
  // Asynchronous: the browser does not exist yet on return and is reported later through
  // OnBrowserReady.
  CefBrowserHost::CreateBrowser(window_info, client_handler_.get(), client_handler_->startup_url(), settings,
                                request_context);
}

void BrowserWindowStdWin::FillPopupConfig(HWND temp_parent, CefWindowInfo& window_info, CefRefPtr<CefClient>& client,
                                          CefBrowserSettings&) {
  // The popup starts with an empty rectangle under a temporary parent; ShowAsPopup later gives it
  // the real parent, position and size.
  window_info.SetAsChild(temp_parent, RECT{});
  window_info.ex_style |= WS_EX_NOACTIVATE;
  // Makes this object's handler the popup's client, so the popup's events come here.
  client = client_handler_.get();
}

void BrowserWindowStdWin::ShowAsPopup(HWND parent, int x, int y, int width, int height) {
  HWND window = GetWindowHandle();
  if (!window) return;
  ::SetParent(window, parent);
  SetWindowPos(window, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  // The new parent decides whether showing the popup may activate it.
  const bool no_activate = GetWindowLongPtrW(parent, GWL_EXSTYLE) & WS_EX_NOACTIVATE;
  ShowWindow(window, no_activate ? SW_SHOWNOACTIVATE : SW_SHOW);
}

void BrowserWindowStdWin::Show() {
  HWND window = GetWindowHandle();
  if (window && !IsWindowVisible(window)) ShowWindow(window, SW_SHOW);
}

// Shrinks the window to 0 by 0 and leaves it at its position, still flagged visible. Show
// therefore does nothing after this; SetBounds is what gives the size back.
void BrowserWindowStdWin::Hide() {
  HWND window = GetWindowHandle();
  if (window) SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
}

void BrowserWindowStdWin::SetBounds(int x, int y, int width, int height) {
  HWND window = GetWindowHandle();
  if (window) SetWindowPos(window, nullptr, x, y, width, height, SWP_NOZORDER);
}

void BrowserWindowStdWin::SetFocus(bool focus) {
  if (browser_) browser_->GetHost()->SetFocus(focus);
}

HWND BrowserWindowStdWin::GetWindowHandle() const {
  // Null before the browser is ready and after it is gone; the callers above test for that.
  return browser_ ? browser_->GetHost()->GetWindowHandle() : nullptr;
}

}  // namespace client
