#pragma once
// The top-level window of one browser: class and title "cef_qor",
// frameless with rounded corners, sized from its page's window-table entry
// and the scale factor, with the teacher and student classroom layouts,
// draggable regions, the optional control strip, the page's drag-move and
// the session, power, device and DPI notices. Main thread only, except
// Init, which posts the native window's creation there.

#include <log4cplus/logger.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cef/cefclient/browser/browser_window.h"
#include "cef/cefclient/browser/root_window.h"

namespace client {

class RootWindowWin : public RootWindow, public BrowserWindow::Delegate {
 public:
  RootWindowWin();

  // RootWindow
  void Init(RootWindow::Delegate* delegate, const RootWindowConfig& config,
            const CefBrowserSettings& settings) override;
  void InitPopup(RootWindow::Delegate* delegate, bool with_controls, bool with_osr, const PopupFeatures& features,
                 CefWindowInfo& window_info, CefRefPtr<CefClient>& client, CefBrowserSettings& settings,
                 const std::string& url) override;
  void Show(ShowMode mode) override;
  void Hide() override;
  void SetBounds(int x, int y, int width, int height) override;
  void Close(bool force) override;
  void SetDeviceScaleFactor(float device_scale_factor) override;
  float GetDeviceScaleFactor() const override;
  CefRefPtr<CefBrowser> GetBrowser() const override;
  HWND GetWindowHandle() const override { return hwnd_; }
  bool IsWindowless() const override { return with_osr_; }
  bool WithExtension() const override { return with_extension_; }
  std::string GetWinType() const override { return win_type_; }

  // BrowserWindow::Delegate
  void OnBrowserReady(CefRefPtr<CefBrowser> browser) override;
  void OnBrowserWindowGone() override;
  void OnAddressText(const std::string& url) override;
  void OnTitleText(const std::string& title) override;
  void OnFullscreenState(bool fullscreen) override;
  void OnContentAutoResize(const CefSize& new_size) override;
  void OnLoadingState(bool is_loading, bool can_go_back, bool can_go_forward) override;
  void OnDragRegions(const std::vector<DraggableRegion>& regions) override;

  void CenterOnMonitor();
  bool InitDeviceInterface();
  bool is_dev_tools() const { return is_dev_tools_; }
  float aspect_ratio() const { return aspect_ratio_; }

  static LRESULT RootWndProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  // The client handler's walk over the active root window's children after
  // each main-frame load; the context value is stored, not used.
  static BOOL SubclassForDragMove(HWND child, LPARAM context);
  static LRESULT DragChildWndProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  static bool DragMoveFilter(UINT message, WPARAM wparam, HWND child);
  static void SubclassWindow(HWND child, HRGN region);
  static void UnSubclassWindow(HWND child);
  static LRESULT SubclassedWindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  static LRESULT UrlEditWndProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

  static bool IsPerMonitorDpiAware();
  static float WindowScaleFactor(HWND hwnd);

  // Seconds of the calendar clock that the session notices use.
  static void SetClockForTesting(std::function<std::int64_t()> clock);
  // Clears the process-wide state: saved layouts, drag, resume mark and the
  // DPI caches.
  static void ResetProcessStateForTesting();

 protected:
  ~RootWindowWin() override;

 private:
  void CreateRootWindow(const CefBrowserSettings& settings, bool initially_hidden);
  void SetWinType(const std::string& url);
  void ShowFixedTeacher(int command);
  void ShowFixedStudent(int command);
  void OnNonClientCreate();
  void OnCreate();
  void OnSize(bool minimized);
  void OnMove();
  void OnFocus();
  void OnActivate(bool active);
  bool OnEraseBkgnd();
  bool OnCommand(UINT id);
  bool OnClose();
  void OnDestroyed();
  void OnDragStart();
  void OnSessionChange(WPARAM event);
  void OnPowerBroadcast(WPARAM event);
  void OnDpiChanged(WPARAM wparam, LPARAM lparam);
  void NotifyIfBothDestroyed();
  bool Frameless() const { return !with_controls_ && !is_dev_tools_; }
  void SetRoundedRegion(const RECT& client);
  void LayoutControls(const RECT& client);

  bool with_controls_ = false;
  bool always_on_top_ = false;
  bool with_osr_ = false;
  bool with_extension_ = false;
  bool is_popup_ = false;
  RECT start_rect_;
  std::unique_ptr<BrowserWindow> browser_window_;
  CefBrowserSettings browser_settings_;
  bool initialized_ = false;
  HWND hwnd_ = nullptr;
  HRGN draggable_region_ = nullptr;
  HFONT font_ = nullptr;
  int font_height_ = 0;
  HWND back_hwnd_ = nullptr;
  HWND forward_hwnd_ = nullptr;
  HWND reload_hwnd_ = nullptr;
  HWND stop_hwnd_ = nullptr;
  HWND edit_hwnd_ = nullptr;
  WNDPROC edit_wndproc_old_ = nullptr;
  bool window_destroyed_ = false;
  bool browser_destroyed_ = false;
  bool called_enable_non_client_dpi_scaling_ = false;
  std::string win_type_;
  bool room_sized_ = false;
  bool is_dev_tools_ = false;
  float aspect_ratio_ = 0.647f;
  log4cplus::Logger logger_;
};

}  // namespace client
