#pragma once
// A window of the private X server at a fixed place (override-redirect: no
// window manager moves it): its top quarter green, below it the left half
// red and the right half blue.

#include <string>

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
  void Move(int x, int y);
  void Resize(int w, int h);
  // Sets the window's UTF-8 title (_NET_WM_NAME) and takes WM_NAME away.
  void SetUtf8Title(const std::string& title);
  // Does what a reparenting window manager does: puts the window into a
  // frame of its own at the window's place, below a title bar, and marks it
  // with WM_STATE. The frame has no title.
  void PutInFrame();

 private:
  void* display_ = nullptr;
  unsigned long window_ = 0;
  unsigned long frame_ = 0;
};

}  // namespace pushertest

namespace pushertest {
// Xvfb resets when its last client leaves, and refuses connections while
// it does: one connection held for the test process keeps it up.
void HoldXServer();
}  // namespace pushertest
