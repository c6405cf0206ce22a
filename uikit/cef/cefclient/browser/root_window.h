#pragma once
// Root windows: the top-level windows of the browser process. Thread-safe
// reference counting; the last release deletes the window on the main
// thread (DeleteOnMainThread).

#include <atomic>
#include <string>

#include "cef/cef_browser.h"
#include "cef/cef_types.h"
#include "win32/base.h"

namespace client {

struct RootWindowConfig {
  bool always_on_top = false;
  bool with_controls = true;
  bool with_osr = false;
  CefRect bounds;
  std::string url;
};

class RootWindow {
 public:
  explicit RootWindow(RootWindowConfig config) : config_(std::move(config)) {}
  virtual ~RootWindow() = default;
  RootWindow(const RootWindow&) = delete;
  RootWindow& operator=(const RootWindow&) = delete;

  void AddRef() const { refs_.fetch_add(1, std::memory_order_relaxed); }
  bool Release() const;

  // Null until the window system gives the window a native window.
  virtual HWND GetWindowHandle() const { return nullptr; }
  virtual CefRefPtr<CefBrowser> GetBrowser() const { return nullptr; }
  const RootWindowConfig& config() const { return config_; }

 private:
  RootWindowConfig config_;
  mutable std::atomic<int> refs_{0};
};

// Deletes the window at once on the main message loop's thread (or when no
// loop runs); from any other thread posts a task that repeats this step.
void DeleteOnMainThread(const RootWindow* window);

}  // namespace client
