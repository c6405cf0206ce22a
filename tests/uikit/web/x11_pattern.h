#pragma once
// A top-level window of the X display showing a test pattern, and the
// pointer moved by the test; for the screenshot tests. Apart from the
// browser fixtures: X11's names clash with the window layer's.

#include <memory>

namespace qortest {

class PatternWindow {
 public:
  // Mapped at (x, y) above every other window (or, with a parent, at (x, y)
  // inside it), with the pattern drawn; the pattern is on the screen once
  // shown() holds.
  PatternWindow(int x, int y, int width, int height, const PatternWindow* parent = nullptr);
  ~PatternWindow();
  PatternWindow(const PatternWindow&) = delete;
  PatternWindow& operator=(const PatternWindow&) = delete;
  bool shown() const { return shown_; }

  // 0xRRGGBB at (x, y) inside the window: blocks of kBlock pixels in six
  // colours, white along the top row, the left column and the four right
  // columns and bottom rows.
  static constexpr int kBlock = 40;
  static unsigned ColourAt(int x, int y, int width, int height);

 private:
  struct State;
  std::unique_ptr<State> state_;
  bool shown_ = false;
};

// The pointer at (x, y) on the screen; false without a display.
bool MovePointer(int x, int y);
// Whether a top-level window lies under the pointer.
bool WindowUnderPointer();

}  // namespace qortest
