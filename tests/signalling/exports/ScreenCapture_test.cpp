// Screen capture on the private X server and the image files it is saved
// to, read back by an independent decoder (gdk-pixbuf).
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "client/QuvsdkShareExports.h"
#include "exports_fixture.h"
#include "gdi/capture.h"
#include "qortest_xvfb.h"

// After the test headers: Xlib's macros (None, Status, ...) clash with them.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

namespace {

using qortest::exports::ExportsTest;

constexpr int kLeft = 40;
constexpr int kTop = 30;
constexpr int kWidth = 64;
constexpr int kHeight = 48;
// The quadrants of the pattern: top-left, top-right, bottom-left, bottom-right.
constexpr uint32_t kQuadrants[4] = {0xE01020, 0x20C040, 0x1030D0, 0xF0F0F0};

// An X window at (kLeft, kTop) showing the four quadrants; closed with the
// object.
class PatternWindow {
 public:
  PatternWindow() {
    display_ = XOpenDisplay(nullptr);
    if (display_ == nullptr) return;
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.event_mask = ExposureMask;
    const int screen = DefaultScreen(display_);
    window_ = XCreateWindow(display_, RootWindow(display_, screen), kLeft, kTop, kWidth, kHeight, 0, CopyFromParent,
                            InputOutput, CopyFromParent, CWOverrideRedirect | CWEventMask, &attributes);
    XMapRaised(display_, window_);
    XEvent event;
    XWindowEvent(display_, window_, ExposureMask, &event);  // shown
    GC gc = XCreateGC(display_, window_, 0, nullptr);
    for (int q = 0; q < 4; ++q) {
      XSetForeground(display_, gc, kQuadrants[q]);
      XFillRectangle(display_, window_, gc, (q % 2) * kWidth / 2, (q / 2) * kHeight / 2, kWidth / 2, kHeight / 2);
    }
    XFreeGC(display_, gc);
    XSync(display_, False);
  }
  ~PatternWindow() {
    if (display_ == nullptr) return;
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
  }
  bool ok() const { return display_ != nullptr; }

 private:
  Display* display_ = nullptr;
  Window window_ = 0;
};

std::string Magic(const std::string& path, size_t n) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes(n, '\0');
  in.read(&bytes[0], static_cast<std::streamsize>(n));
  return in.gcount() == static_cast<std::streamsize>(n) ? bytes : std::string();
}

// True when the decoded file is kWidth x kHeight and each quadrant's centre
// shows its colour within `tolerance` per channel.
::testing::AssertionResult ShowsPattern(const std::string& path, int tolerance) {
  GError* error = nullptr;
  GdkPixbuf* image = gdk_pixbuf_new_from_file(path.c_str(), &error);
  if (image == nullptr) {
    const std::string why = error != nullptr ? error->message : "unknown";
    if (error != nullptr) g_error_free(error);
    return ::testing::AssertionFailure() << path << ": " << why;
  }
  ::testing::AssertionResult result = ::testing::AssertionSuccess();
  if (gdk_pixbuf_get_width(image) != kWidth || gdk_pixbuf_get_height(image) != kHeight) {
    result = ::testing::AssertionFailure() << path << ": " << gdk_pixbuf_get_width(image) << "x"
                                           << gdk_pixbuf_get_height(image);
  } else {
    const guchar* pixels = gdk_pixbuf_get_pixels(image);
    const int stride = gdk_pixbuf_get_rowstride(image);
    const int channels = gdk_pixbuf_get_n_channels(image);
    for (int q = 0; q < 4; ++q) {
      const int x = (q % 2) * kWidth / 2 + kWidth / 4;
      const int y = (q / 2) * kHeight / 2 + kHeight / 4;
      const guchar* p = pixels + y * stride + x * channels;
      for (int c = 0; c < 3; ++c) {
        const int want = static_cast<int>((kQuadrants[q] >> (16 - 8 * c)) & 0xFF);
        if (std::abs(p[c] - want) > tolerance) {
          result = ::testing::AssertionFailure() << path << ": quadrant " << q << " channel " << c << " is "
                                                 << static_cast<int>(p[c]) << ", not " << want;
        }
      }
    }
  }
  g_object_unref(image);
  return result;
}

class ScreenCaptureTest : public ExportsTest {
 protected:
  void SetUp() override {
    ExportsTest::SetUp();
    ForgetCapture();
  }
  void TearDown() override {
    ForgetCapture();
    ExportsTest::TearDown();
  }
  static void ForgetCapture() {
    quvsdk::CClientQor& client = quvsdk::CClientQor::instance();
    delete client.m_pScreenImage;
    client.m_pScreenImage = nullptr;
  }
  std::string App() const { return exeDir_.path(); }
  qortest::TempDir out_;
};

TEST_F(ScreenCaptureTest, CapturedWindowIsSavedInEachFormat) {
  ASSERT_TRUE(qortest::Xvfb::Ensure());
  const std::string dir = out_.path();

  // Nothing captured yet: nothing is written, and a line says so.
  SaveAsPic("shot", dir.c_str(), 1);
  SaveAsPic("shot", "", 3);
  EXPECT_FALSE(std::filesystem::exists(dir + "/shot.png"));
  EXPECT_FALSE(std::filesystem::exists(App() + "/jt/shot.png"));
  EXPECT_TRUE(sdkLog_.Contains("SaveAsPic  no capture to save"));
  EXPECT_TRUE(sdkLog_.Contains("SaveAsPic  fileNmae:shot  filePath:"));

  PatternWindow window;
  ASSERT_TRUE(window.ok());
  ASSERT_EQ(1, PrintScreen(kLeft, kTop, kWidth, kHeight));

  struct Row {
    int type;
    const char* file;
    const char* magic;
    int tolerance;
  };
  const Row rows[] = {
      {1, "shot.png", "\x89PNG", 0},
      {2, "shot.bmp", "BM", 0},
      {3, "shot.jpg", "\xFF\xD8\xFF", 24},
      {7, "shot.png", "\x89PNG", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.type);
    const std::string path = dir + "/" + row.file;
    std::filesystem::remove(path);
    SaveAsPic("shot", dir.c_str(), row.type);
    EXPECT_EQ(row.magic, Magic(path, std::strlen(row.magic)));
    EXPECT_TRUE(ShowsPattern(path, row.tolerance));
  }

  // An empty path saves a PNG into "jt" under the application, whatever the
  // type asked; a name of its own too (type 7 with no name gives ".png").
  SaveAsPic("shot", "", 3);
  EXPECT_FALSE(std::filesystem::exists(App() + "/jt/shot.jpg"));
  EXPECT_EQ("\x89PNG", Magic(App() + "/jt/shot.png", 4));
  EXPECT_TRUE(ShowsPattern(App() + "/jt/shot.png", 0));
  SaveAsPic("", dir.c_str(), 7);
  EXPECT_TRUE(ShowsPattern(dir + "/.png", 0));

  // A folder that does not exist leaves no file and no crash.
  SaveAsPic("shot", (dir + "/missing").c_str(), 1);
  EXPECT_FALSE(std::filesystem::exists(dir + "/missing"));
}

TEST_F(ScreenCaptureTest, PartsOffTheScreenAreBlackAndNoDisplayFails) {
  ASSERT_TRUE(qortest::Xvfb::Ensure());
  PatternWindow window;
  ASSERT_TRUE(window.ok());
  // Half of the rectangle lies left of the screen.
  qor::gdi::ScreenImage image;
  std::string error;
  ASSERT_TRUE(qor::gdi::CaptureScreen(kLeft - 2 * kWidth + kWidth / 2, kTop, 2 * kWidth, kHeight, &image, &error));
  EXPECT_EQ(0u, image.pixels[static_cast<size_t>(kHeight / 4) * image.width + 2]);
  EXPECT_EQ(kQuadrants[0], image.pixels[static_cast<size_t>(kHeight / 4) * image.width + 3 * kWidth / 2 + 4]);
  EXPECT_FALSE(qor::gdi::CaptureScreen(0, 0, 0, 10, &image, &error));

  // Without a display the capture fails and the last one is kept.
  ASSERT_EQ(1, PrintScreen(kLeft, kTop, kWidth, kHeight));
  const std::string display = std::getenv("DISPLAY");
  unsetenv("DISPLAY");
  EXPECT_EQ(0, PrintScreen(kLeft, kTop, kWidth, kHeight));
  setenv("DISPLAY", display.c_str(), 1);
  EXPECT_TRUE(sdkLog_.Contains("PrintScreen  capture failed: no display"));
  SaveAsPic("kept", out_.path().c_str(), 1);
  EXPECT_TRUE(ShowsPattern(out_.path() + "/kept.png", 0));
}

}  // namespace
