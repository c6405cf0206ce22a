#pragma once
// The set of open root windows of the browser process: creation, the
// active window and its browser, lookups, closing all, and quitting the
// main message loop when the last window has gone. Also the request
// contexts of the windows' browsers and the loaded extensions.
//
// The set, the active window, the extensions, the temporary window and the
// shared context belong to the main thread; CreateRootWindow,
// CloseAllWindows, AddExtension and OnRootWindowCreated post themselves
// there from other threads. The active browser, and a copy of the active
// window's handle, are guarded by a lock for readers on any thread.

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "cef/cefclient/browser/root_window.h"

namespace client {

class RootWindowManager : public RootWindow::Delegate {
 public:
  explicit RootWindowManager(bool terminate_when_all_windows_closed);
  ~RootWindowManager() override;
  RootWindowManager(const RootWindowManager&) = delete;
  RootWindowManager& operator=(const RootWindowManager&) = delete;

  CefRefPtr<RootWindow> CreateRootWindow(const RootWindowConfig& config);
  // UI thread: a root window for a popup browser that the framework makes.
  CefRefPtr<RootWindow> CreateRootWindowAsPopup(bool with_controls, bool with_osr, const PopupFeatures& features,
                                                CefWindowInfo& window_info, CefRefPtr<CefClient>& client,
                                                CefBrowserSettings& settings, const std::string& url);
  CefRefPtr<RootWindow> CreateRootWindowAsExtension(CefRefPtr<CefExtension> extension, const CefRect& source_bounds,
                                                    void* parent_window, std::function<void()> close_callback,
                                                    bool with_controls, bool with_osr);
  bool HasRootWindowAsExtension(CefRefPtr<CefExtension> extension);
  // Identifier of the browser of an open window that already shows the
  // page of the URL; -1 when none.
  int GetBrowserIdForPage(const std::string& url);
  bool HasWinType(const std::string& win_type);
  CefRefPtr<RootWindow> GetWindowForBrowser(int browser_id);
  CefRefPtr<RootWindow> GetActiveRootWindow() const;
  CefRefPtr<CefBrowser> GetActiveBrowser() const;
  void CloseAllWindows(bool force);
  void AddExtension(CefRefPtr<CefExtension> extension);
  bool request_context_per_browser() const { return request_context_per_browser_; }

  // A copy of the set, safe to walk on any thread.
  std::vector<CefRefPtr<RootWindow>> GetRootWindows() const;
  // The temporary parent window of popup browsers, or null.
  HWND temp_window() const { return temp_window_; }

  // RootWindow::Delegate
  CefRefPtr<CefRequestContext> GetRequestContext(RootWindow* root_window) override;
  void OnTest(RootWindow* root_window, int test_id) override;
  void OnExit(RootWindow* root_window) override;
  void OnRootWindowDestroyed(RootWindow* root_window) override;
  void OnRootWindowActivated(RootWindow* root_window) override;
  void OnBrowserCreated(RootWindow* root_window, CefRefPtr<CefBrowser> browser) override;
  void CreateExtensionWindow(CefRefPtr<CefExtension> extension, const CefRect& source_bounds, void* parent_window,
                             std::function<void()> close_callback, bool with_osr) override;

 private:
  void OnRootWindowCreated(CefRefPtr<RootWindow> root_window);
  bool OnMainThread() const;
  bool PostToMain(std::function<void()> closure);

  const bool terminate_when_all_windows_closed_;
  bool request_context_per_browser_ = false;
  bool request_context_shared_cache_ = false;
  mutable std::mutex windows_lock_;  // for the copy that other threads take
  std::set<CefRefPtr<RootWindow>, bool (*)(const CefRefPtr<RootWindow>&, const CefRefPtr<RootWindow>&)> root_windows_;
  CefRefPtr<RootWindow> active_root_window_;
  mutable std::mutex active_browser_lock_;
  CefRefPtr<CefBrowser> active_browser_;
  HWND temp_window_ = nullptr;
  CefRefPtr<CefRequestContext> shared_request_context_;
  ExtensionSet extensions_;
};

// The page of an extension that can be loaded directly, or empty.
std::string GetExtensionUrl(CefRefPtr<CefExtension> extension);

// A locked copy of the active root window's native window, for threads
// other than the main thread; null when there is none.
HWND GetMainWindowHandle();
void SetMainWindowHandle(HWND window);

}  // namespace client
