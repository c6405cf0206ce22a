#pragma once
// A window of the private X server, left half red and right half blue, at
// a fixed place (override-redirect: no window manager moves it).

namespace pushertest {

class TestWindow {
 public:
  TestWindow(int x, int y, int w, int h);
  ~TestWindow();
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;
  unsigned long id() const { return window_; }
  bool ok() const { return display_ != nullptr; }
  void Paint(int w, int h);

 private:
  void* display_ = nullptr;
  unsigned long window_ = 0;
};

}  // namespace pushertest
