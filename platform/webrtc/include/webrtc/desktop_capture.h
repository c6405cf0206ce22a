// The kit's desktop-capture classes over the X display (gdi/desktop.h):
// the screen capturer (the root, or one RandR monitor), the window capturer
// (a top-level window cut out of the screen image), the cursor monitor
// (XFixes) and the composer that draws the cursor into each frame.
//
// A capturer reports each capture to its callback, on the capturing
// thread, with a frame (ARGB, 4 bytes a pixel, rows top to bottom) or none
// and one of the codes below.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qor::gdi {
class XDesktop;
}

namespace vantor_rtc {

// Codes passed with a finished capture.
enum DesktopCaptureCode {
  kDesktopCaptureOk = 0,
  kDesktopCaptureNoFrame = 0,  // no frame and no other reason
  kDesktopCaptureMinimized = 2,
  kDesktopCaptureWindowGone = 3,
  kDesktopCaptureWindowHidden = 4,
  kDesktopCaptureFailed = 5,
};

struct DesktopVector {
  int x = 0, y = 0;
};

class DesktopFrame {
 public:
  DesktopFrame(int width, int height);
  int width() const { return width_; }
  int height() const { return height_; }
  // Bytes per row.
  int stride() const { return width_ * 4; }
  uint8_t* data() { return reinterpret_cast<uint8_t*>(pixels_.data()); }
  const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(pixels_.data()); }
  uint32_t* pixels() { return pixels_.data(); }
  // Where the frame's top-left corner lies on the root.
  DesktopVector top_left;

 private:
  int width_, height_;
  std::vector<uint32_t> pixels_;
};

// An empty region asks for the whole area.
struct DesktopRegion {};

class DesktopCapturer {
 public:
  class Callback {
   public:
    // Owns `frame` (null when there is none).
    virtual void OnCaptureCompleted(DesktopFrame* frame, int code, void* extra) = 0;

   protected:
    virtual ~Callback() = default;
  };
  virtual ~DesktopCapturer() = default;
  virtual void Start(Callback* callback) = 0;
  virtual void Capture(const DesktopRegion& region) = 0;
};

class ScreenCapturer : public DesktopCapturer {
 public:
  static constexpr int kFullDesktopScreenId = -1;
  virtual bool GetScreenList(std::vector<int>* screens) = 0;
  virtual bool SelectScreen(int id) = 0;
  virtual bool GetScreenRect(int& width, int& height) = 0;
  // Gives back the grab's buffers; taken again on the next capture.
  virtual void ReleaseBuffers() = 0;
};

class WindowCapturer : public DesktopCapturer {
 public:
  struct Window {
    int id = 0;
    std::string title;
  };
  static constexpr size_t kMaxTitleLength = 500;
  virtual bool GetWindowList(std::vector<Window>* windows) = 0;
  virtual bool SelectWindow(int id) = 0;
  virtual bool BringSelectedWindowToFront() = 0;
  virtual bool GetWindowRect(int& width, int& height) = 0;
};

struct DesktopCaptureOptions {
  static DesktopCaptureOptions CreateDefault() { return {}; }
};

class ScreenCapturerWinGdi : public ScreenCapturer {
 public:
  // Null without a display (or when the test hook makes it fail).
  static ScreenCapturerWinGdi* Create(const DesktopCaptureOptions& options);
  ~ScreenCapturerWinGdi() override;
  void Start(Callback* callback) override;
  void Capture(const DesktopRegion& region) override;
  bool GetScreenList(std::vector<int>* screens) override;
  bool SelectScreen(int id) override;
  bool GetScreenRect(int& width, int& height) override;
  void ReleaseBuffers() override;

 private:
  ScreenCapturerWinGdi();
  bool Rect(int id, int* x, int* y, int* width, int* height);
  std::unique_ptr<qor::gdi::XDesktop> desktop_;
  Callback* callback_ = nullptr;
  int screen_ = kFullDesktopScreenId;
};

class CroppingWindowCapturer : public WindowCapturer {
 public:
  static CroppingWindowCapturer* Create(const DesktopCaptureOptions& options);
  ~CroppingWindowCapturer() override;
  void Start(Callback* callback) override;
  void Capture(const DesktopRegion& region) override;
  bool GetWindowList(std::vector<Window>* windows) override;
  bool SelectWindow(int id) override;
  bool BringSelectedWindowToFront() override;
  bool GetWindowRect(int& width, int& height) override;

 private:
  CroppingWindowCapturer();
  std::unique_ptr<qor::gdi::XDesktop> desktop_;
  Callback* callback_ = nullptr;
  unsigned long window_ = 0;
};

// The cursor image and where it is.
struct MouseCursor {
  int width = 0, height = 0;
  DesktopVector hotspot;
  DesktopVector position;  // of the pointer on the root
  std::vector<uint32_t> argb;  // premultiplied
};

class MouseCursorMonitor {
 public:
  virtual ~MouseCursorMonitor() = default;
  virtual bool Capture(MouseCursor* cursor) = 0;
};

class MouseCursorMonitorWin : public MouseCursorMonitor {
 public:
  // `screen` -1 follows the whole desktop.
  static MouseCursorMonitorWin* Create(int screen);
  ~MouseCursorMonitorWin() override;
  bool Capture(MouseCursor* cursor) override;

 private:
  MouseCursorMonitorWin();
  std::unique_ptr<qor::gdi::XDesktop> desktop_;
};

// Owns the capturer and the monitor; passes each frame on with the cursor
// drawn in at the pointer less its hot spot.
class DesktopAndCursorComposer : public DesktopCapturer, private DesktopCapturer::Callback {
 public:
  DesktopAndCursorComposer(DesktopCapturer* capturer, MouseCursorMonitor* monitor);
  ~DesktopAndCursorComposer() override;
  void Start(DesktopCapturer::Callback* callback) override;
  void Capture(const DesktopRegion& region) override;

 private:
  void OnCaptureCompleted(DesktopFrame* frame, int code, void* extra) override;
  std::unique_ptr<DesktopCapturer> capturer_;
  std::unique_ptr<MouseCursorMonitor> monitor_;
  DesktopCapturer::Callback* callback_ = nullptr;
};

// Test hook: the next creations of that kind fail while set.
void SetDesktopCapturerCreationFails(bool screen, bool window);

}  // namespace vantor_rtc
