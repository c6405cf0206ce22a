// The host's whiteboard window for input tests: a window of the window
// system, owned by a thread of its own that pumps its messages, whose
// procedure forwards them to handleWindowsProc. Send() delivers one message
// on the window's thread and answers the handler's result.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "TavlaSdk.h"
#include "win32/input.h"
#include "win32/window.h"

namespace tavlatest {

class WindowDriver {
 public:
  // A borderless window whose client area is (x, y, width, height) on the
  // screen.
  WindowDriver(int x, int y, int width, int height) {
    thread_ = std::thread([this, x, y, width, height] { Run(x, y, width, height); });
    std::unique_lock<std::mutex> hold(lock_);
    cond_.wait(hold, [this] { return window_ != nullptr || failed_; });
  }
  ~WindowDriver() {
    if (!loopEnded_.load() && window_ != nullptr) PostMessageW(window_, WM_CLOSE, 0, 0);
    if (thread_.joinable()) thread_.join();
  }
  WindowDriver(const WindowDriver&) = delete;
  WindowDriver& operator=(const WindowDriver&) = delete;

  HWND window() const { return window_; }
  // Handles `message` on the window's thread; the handler's result.
  LRESULT Send(UINT message, WPARAM w = 0, LPARAM l = 0) { return SendMessageW(window_, message, w, l); }
  // Posts it: handled when the window's thread comes to it.
  bool Post(UINT message, WPARAM w = 0, LPARAM l = 0) { return PostMessageW(window_, message, w, l) != FALSE; }
  // Whether the window thread's message loop has ended (WM_QUIT).
  bool LoopEnded() const { return loopEnded_.load(); }
  void Join() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  static LRESULT Proc(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (!armed_) return DefWindowProcW(window, message, w, l);
    if (message == WM_CLOSE) {
      DestroyWindow(window);
      return 0;
    }
    if (message == WM_NCDESTROY) {
      // The loop ends even when the handler refused WM_DESTROY.
      PostQuitMessage(0);
      return DefWindowProcW(window, message, w, l);
    }
    if (message == WM_NCCREATE || message == WM_NCCALCSIZE || message == WM_NCHITTEST)
      return DefWindowProcW(window, message, w, l);
    return handleWindowsProc(window, message, w, l);
  }

  void Run(int x, int y, int width, int height) {
    static std::once_flag registered;
    std::call_once(registered, [] {
      WNDCLASSEXW wc;
      wc.lpfnWndProc = &Proc;
      wc.lpszClassName = L"TavlaTestBoard";
      RegisterClassExW(&wc);
    });
    armed_ = false;
    HWND window = CreateWindowExW(0, L"TavlaTestBoard", L"board", WS_POPUP | WS_VISIBLE, x, y, width, height,
                                  nullptr, nullptr, nullptr, nullptr);
    armed_ = true;
    {
      std::lock_guard<std::mutex> hold(lock_);
      window_ = window;
      failed_ = window == nullptr;
    }
    cond_.notify_all();
    if (window == nullptr) return;
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0)) DispatchMessageW(&msg);
    loopEnded_ = true;
    if (IsWindow(window)) {
      armed_ = false;
      DestroyWindow(window);
    }
  }

  static inline std::atomic<bool> armed_{false};
  std::mutex lock_;
  std::condition_variable cond_;
  HWND window_ = nullptr;
  bool failed_ = false;
  std::atomic<bool> loopEnded_{false};
  std::thread thread_;
};

}  // namespace tavlatest
