#pragma once
// Root windows: the top-level windows of the browser process, each holding
// one browser. Reference-counted across threads; the last release deletes
// the window on the main thread (DeleteOnMainThread). Everything else about
// a root window runs on the main thread.

#include <atomic>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "cef/cef_browser.h"
#include "cef/cef_request_context.h"
#include "cef/cef_types.h"
#include "win32/window.h"

namespace client {

// The window configuration record.
struct RootWindowConfig {
  RootWindowConfig();

  bool always_on_top = false;
  bool with_controls = true;
  // The system always leaves this false: root windows host no windowless
  // browsers.
  bool with_osr = false;
  bool with_extension = false;
  bool initially_hidden = false;
  CefRect bounds;
  CefRect source_bounds;
  void* parent_window = nullptr;  // Views only; unused here
  std::function<void()> close_callback;
  // The main context's main URL unless set.
  std::string url;
};

using ExtensionSet = std::vector<CefRefPtr<CefExtension>>;

struct PopupFeatures {
  int x = 0, y = 0, width = 0, height = 0;
  bool x_set = false, y_set = false, width_set = false, height_set = false;
};

class RootWindow {
 public:
  // Receives the root window's events; the root window manager. Called on
  // the main thread.
  class Delegate {
   public:
    virtual CefRefPtr<CefRequestContext> GetRequestContext(RootWindow* root_window) = 0;
    virtual void OnTest(RootWindow* root_window, int test_id) = 0;
    virtual void OnExit(RootWindow* root_window) = 0;
    virtual void OnRootWindowDestroyed(RootWindow* root_window) = 0;
    virtual void OnRootWindowActivated(RootWindow* root_window) = 0;
    virtual void OnBrowserCreated(RootWindow* root_window, CefRefPtr<CefBrowser> browser) = 0;
    virtual void CreateExtensionWindow(CefRefPtr<CefExtension> extension, const CefRect& source_bounds,
                                       void* parent_window, std::function<void()> close_callback,
                                       bool with_osr) = 0;

   protected:
    virtual ~Delegate() = default;
  };

  // A Win32 root window; there is no Views toolkit here, so the flag only
  // chooses among the one kind.
  static CefRefPtr<RootWindow> Create(bool use_views);
  // The manager's GetWindowForBrowser.
  static CefRefPtr<RootWindow> GetForBrowser(int browser_id);

  RootWindow() = default;
  RootWindow(const RootWindow&) = delete;
  RootWindow& operator=(const RootWindow&) = delete;

  void AddRef() const { refs_.fetch_add(1, std::memory_order_relaxed); }
  bool Release() const;

  virtual void Init(Delegate* /*delegate*/, const RootWindowConfig& /*config*/,
                    const CefBrowserSettings& /*settings*/) {}
  virtual void InitPopup(Delegate* /*delegate*/, bool /*with_controls*/, bool /*with_osr*/,
                         const PopupFeatures& /*features*/, CefWindowInfo& /*window_info*/,
                         CefRefPtr<CefClient>& /*client*/, CefBrowserSettings& /*settings*/,
                         const std::string& /*url*/) {}
  enum ShowMode { ShowNormal, ShowMinimized, ShowMaximized, ShowNoActivate };
  virtual void Show(ShowMode /*mode*/) {}
  virtual void Hide() {}
  virtual void SetBounds(int /*x*/, int /*y*/, int /*width*/, int /*height*/) {}
  virtual void Close(bool /*force*/) {}
  virtual void SetDeviceScaleFactor(float /*device_scale_factor*/) {}
  virtual float GetDeviceScaleFactor() const { return 0; }
  // Null before the browser exists.
  virtual CefRefPtr<CefBrowser> GetBrowser() const { return nullptr; }
  virtual HWND GetWindowHandle() const { return nullptr; }
  virtual bool IsWindowless() const { return false; }
  virtual bool WithExtension() const { return false; }
  // Asks the delegate for a window for each extension.
  virtual void OnExtensionsChanged(const ExtensionSet& extensions);
  // The page type fixed when the window was made; empty for the base.
  virtual std::string GetWinType() const { return std::string(); }

 protected:
  virtual ~RootWindow() = default;
  friend void DeleteOnMainThread(const RootWindow* window);

  Delegate* delegate_ = nullptr;

 private:
  mutable std::atomic<int> refs_{0};
};

// Deletes the window at once on the main message loop's thread (or when no
// loop runs); from any other thread posts a task that repeats this step.
void DeleteOnMainThread(const RootWindow* window);

}  // namespace client
