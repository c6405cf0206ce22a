#include "cef/cefclient/browser/root_window_manager.h"

#include <algorithm>

#include "cef/cefclient/browser/main_message_loop.h"

namespace client {
namespace {
std::mutex g_main_window_lock;
HWND g_main_window = nullptr;
}  // namespace

HWND GetMainWindowHandle() {
  std::lock_guard<std::mutex> guard(g_main_window_lock);
  return g_main_window;
}

void SetMainWindowHandle(HWND window) {
  std::lock_guard<std::mutex> guard(g_main_window_lock);
  g_main_window = window;
}

RootWindowManager::RootWindowManager(bool terminate_when_all_windows_closed)
    : terminate_when_all_windows_closed_(terminate_when_all_windows_closed) {}

RootWindowManager::~RootWindowManager() { SetMainWindowHandle(nullptr); }

CefRefPtr<RootWindow> RootWindowManager::CreateRootWindow(const RootWindowConfig& config) {
  CefRefPtr<RootWindow> window(new RootWindow(config));
  AddRootWindow(window);
  OnRootWindowActivated(window.get());
  return window;
}

void RootWindowManager::AddRootWindow(CefRefPtr<RootWindow> window) {
  std::lock_guard<std::mutex> guard(lock_);
  root_windows_.push_back(std::move(window));
}

CefRefPtr<RootWindow> RootWindowManager::GetActiveRootWindow() const {
  std::lock_guard<std::mutex> guard(lock_);
  return active_root_window_;
}

std::vector<CefRefPtr<RootWindow>> RootWindowManager::GetRootWindows() const {
  std::lock_guard<std::mutex> guard(lock_);
  return root_windows_;
}

void RootWindowManager::OnRootWindowActivated(RootWindow* window) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    active_root_window_ = window;
  }
  SetMainWindowHandle(window ? window->GetWindowHandle() : nullptr);
}

void RootWindowManager::OnRootWindowDestroyed(RootWindow* window) {
  bool last = false;
  {
    std::lock_guard<std::mutex> guard(lock_);
    root_windows_.erase(std::remove_if(root_windows_.begin(), root_windows_.end(),
                                       [window](const CefRefPtr<RootWindow>& w) { return w.get() == window; }),
                        root_windows_.end());
    if (active_root_window_.get() == window) active_root_window_ = nullptr;
    last = root_windows_.empty();
  }
  if (!GetActiveRootWindow()) SetMainWindowHandle(nullptr);
  if (last && terminate_when_all_windows_closed_) {
    if (MainMessageLoop* loop = MainMessageLoop::Get()) loop->Quit();
  }
}

}  // namespace client
