#pragma once
// The set of open root windows of the browser process and the active one.
// Lives on the main thread; the set and the active window are guarded by a
// lock so other threads can take copies.

#include <mutex>
#include <vector>

#include "cef/cefclient/browser/root_window.h"

namespace client {

class RootWindowManager {
 public:
  explicit RootWindowManager(bool terminate_when_all_windows_closed);
  ~RootWindowManager();
  RootWindowManager(const RootWindowManager&) = delete;
  RootWindowManager& operator=(const RootWindowManager&) = delete;

  // Creates a root window, adds it to the set and makes it active.
  CefRefPtr<RootWindow> CreateRootWindow(const RootWindowConfig& config);
  // Adds a window made elsewhere to the set.
  void AddRootWindow(CefRefPtr<RootWindow> window);
  CefRefPtr<RootWindow> GetActiveRootWindow() const;
  // A copy of the set, safe to walk on any thread.
  std::vector<CefRefPtr<RootWindow>> GetRootWindows() const;
  void OnRootWindowActivated(RootWindow* window);
  // Drops the window; the last one quits the main message loop when the
  // manager was made to.
  void OnRootWindowDestroyed(RootWindow* window);

 private:
  const bool terminate_when_all_windows_closed_;
  mutable std::mutex lock_;
  std::vector<CefRefPtr<RootWindow>> root_windows_;
  CefRefPtr<RootWindow> active_root_window_;
};

// A locked copy of the active root window's native window, for threads
// other than the main thread; null when there is none.
HWND GetMainWindowHandle();
void SetMainWindowHandle(HWND window);

}  // namespace client
