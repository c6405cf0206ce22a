// The whiteboard plug-in in a plug-in process of its own, as the browser
// runs it: the element's view, page messages and input go over the
// process's socket, what it posts and the cursors it sets come back, and
// what it flushes is shown in an X11 window over the element, read back
// here from the X display.

#include <gtest/gtest.h>
#include <json/json.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "plugin_process.h"
#include "plugin_registry.h"
#include "qortest_xvfb.h"
#include "rewrite_probe_colours.h"
#include "util/qorsharmem.h"

// Last: Xlib's macros (None, Status, ...) would clash with the others.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using namespace std::chrono_literals;
using qor::cef::PluginProcess;

constexpr int32_t kElement = 7;

std::string Text(const Json::Value& v) { return Json::writeString(Json::StreamWriterBuilder(), v); }

Json::Value Parse(const std::string& text) {
  Json::Value v;
  Json::Reader().parse(text, v);
  return v;
}

class VispenProcessTest : public ::testing::Test {
 protected:
  // Flush completions at the frame interval, or only when the test says.
  virtual bool Paced() const { return false; }
  virtual const char* Library() const { return QOR_VISPEN; }
  void SetUp() override {
    ASSERT_TRUE(qortest::Xvfb::Ensure());
    display_ = XOpenDisplay(nullptr);
    ASSERT_NE(display_, nullptr);
    registry_ = "vispen-process-" + std::to_string(::getpid());
    ASSERT_TRUE(qor::qorsharmem::GetInstance()->initialize(registry_.c_str()));
    ASSERT_TRUE(process_.Start(Library(), QOR_PLUGIN_PROCESS, Paced()));
    ASSERT_TRUE(process_.Create(kElement));
  }
  void TearDown() override {
    process_.Stop();
    qor::qorsharmem::GetInstance()->Close();
    if (display_) XCloseDisplay(display_);
  }

  void Send(const std::string& type, const Json::Value& course = Json::Value(), int courseType = -1) {
    Json::Value m(Json::objectValue);
    m["MSG_TYPE"] = type;
    if (!course.isNull()) m["COURSE"] = course;
    if (courseType >= 0) m["COURSE_TYPE"] = courseType;
    process_.PostMessage(kElement, Text(m));
  }
  void Join() {
    Json::Value m(Json::objectValue);
    m["MSG_TYPE"] = "PLUGIN_TAVLA_SETUUID";
    m["uuid"] = registry_;
    process_.PostMessage(kElement, Text(m));
    Send("PLUGIN_TAVLA_ONJOINROOM");
  }
  // The screen's colour at (x, y), read from the X server.
  std::vector<int> ScreenAt(int x, int y) {
    XImage* image = XGetImage(display_, DefaultRootWindow(display_), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return {};
    const unsigned long p = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return {static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF), static_cast<int>(p & 0xFF)};
  }
  // The screen's colours over a rectangle, rows top to bottom.
  std::vector<std::vector<int>> ScreenOver(int x, int y, int w, int h) {
    std::vector<std::vector<int>> rgb;
    XImage* image = XGetImage(display_, DefaultRootWindow(display_), x, y, static_cast<unsigned>(w),
                              static_cast<unsigned>(h), AllPlanes, ZPixmap);
    if (!image) return rgb;
    for (int j = 0; j < h; ++j) {
      for (int i = 0; i < w; ++i) {
        const unsigned long p = XGetPixel(image, i, j);
        rgb.push_back({static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF),
                       static_cast<int>(p & 0xFF)});
      }
    }
    XDestroyImage(image);
    return rgb;
  }
  // Waits, paint by paint, until the screen shows `rgb` at (x, y).
  bool WaitForScreen(int x, int y, const std::vector<int>& rgb) {
    const auto end = std::chrono::steady_clock::now() + 60s;
    int seen = 0;
    while (std::chrono::steady_clock::now() < end) {
      if (ScreenAt(x, y) == rgb) return true;
      process_.WaitUntil([&] { return process_.painted(kElement).flushes > seen; }, 1s);
      seen = process_.painted(kElement).flushes;
    }
    return ScreenAt(x, y) == rgb;
  }

  Display* display_ = nullptr;
  std::string registry_;
  PluginProcess process_;
};

TEST_F(VispenProcessTest, ViewMessagesInputAndCursorsCrossTheProcess) {
  process_.SetView(kElement, 0, 0, 0, 801, 601, 1.0f);
  ASSERT_TRUE(process_.WaitPosted(kElement, 1, 60s));
  EXPECT_EQ(process_.TakePosted(kElement),
            std::vector<std::string>{"{\n\t\"command\" : \"TAVLA_PLUGIN_DIDCHANGEVIEW\",\n\t\"x\" : 801,\n\t\"y\" : 601\n}"});
  EXPECT_EQ(process_.surface(kElement).width, 802);

  // Before the join the input is not handled; after it the actions come
  // back with the positions times the scale.
  PP_QorInputEvent down{};
  down.type = PP_INPUTEVENT_TYPE_MOUSEDOWN;
  down.button = PP_INPUTEVENT_MOUSEBUTTON_LEFT;
  down.x = 10;
  down.y = 20;
  EXPECT_FALSE(process_.Input(kElement, down));
  process_.SetView(kElement, 0, 0, 0, 400, 300, 2.0f);
  ASSERT_TRUE(process_.WaitPosted(kElement, 1, 60s));
  process_.TakePosted(kElement);
  Join();
  process_.Input(kElement, down);
  ASSERT_TRUE(process_.WaitPosted(kElement, 1, 60s));
  const Json::Value action = Parse(process_.TakePosted(kElement).at(0));
  EXPECT_EQ(action["command"].asString(), "TAVLA_PLUGIN_HANDLER_ACTION");
  EXPECT_EQ(action["action"].asInt(), 0);
  EXPECT_EQ(action["x"].asInt(), 20);
  EXPECT_EQ(action["y"].asInt(), 40);

  PP_QorInputEvent up = down;
  up.type = PP_INPUTEVENT_TYPE_MOUSEUP;
  process_.Input(kElement, up);
  ASSERT_TRUE(process_.WaitPosted(kElement, 1, 60s));
  EXPECT_EQ(Parse(process_.TakePosted(kElement).at(0))["action"].asInt(), 1);

  // The pointer over the element's window is the element's: a press there
  // is an action at the window's device pixel.
  ASSERT_TRUE(process_.WaitUntil([&] { return process_.painted(kElement).window != 0; }, 60s));
  XEvent press{};
  press.xbutton.type = ButtonPress;
  press.xbutton.window = static_cast<Window>(process_.painted(kElement).window);
  press.xbutton.button = Button1;
  press.xbutton.x = 30;
  press.xbutton.y = 50;
  press.xbutton.same_screen = True;
  ASSERT_NE(0, XSendEvent(display_, press.xbutton.window, False, ButtonPressMask, &press));
  XFlush(display_);
  ASSERT_TRUE(process_.WaitPosted(kElement, 1, 60s));
  const Json::Value pressed = Parse(process_.TakePosted(kElement).at(0));
  EXPECT_EQ(pressed["action"].asInt(), 0);
  EXPECT_EQ(pressed["x"].asInt(), 30);
  EXPECT_EQ(pressed["y"].asInt(), 50);

  // Tool cursors come from res/cursor beside the plug-in process.
  Send("PLUGIN_TAVLA_CHANGECOURSE", "eraser");
  ASSERT_TRUE(process_.WaitUntil([&] { return process_.cursor(kElement).sets >= 1; }, 60s));
  PluginProcess::Cursor c = process_.cursor(kElement);
  EXPECT_EQ(c.type, PP_MOUSECURSOR_TYPE_CUSTOM);
  EXPECT_EQ(c.hot_x, 3);
  EXPECT_EQ(c.hot_y, 25);
  EXPECT_EQ(c.bgra.size(), static_cast<size_t>(c.width) * c.height * 4);
  Send("PLUGIN_TAVLA_CHANGECOURSE", "laser");
  ASSERT_TRUE(process_.WaitUntil([&] { return process_.cursor(kElement).sets >= 2; }, 60s));
  EXPECT_EQ(process_.cursor(kElement).type, PP_MOUSECURSOR_TYPE_NONE);
}

TEST_F(VispenProcessTest, ACourseFrameFromAnotherProcessShowsInTheWindowOverTheElement) {
  process_.SetView(kElement, 0, 40, 30, 320, 240, 1.0f);
  Join();
  Send("PLUGIN_TAVLA_SHOWCOURSE", Json::Value(12), 1);
  // Black until the course has a frame.
  EXPECT_TRUE(WaitForScreen(40 + 100, 30 + 100, {0, 0, 0}));
  // The course media manager's frame buffer, written by this process; the
  // plug-in process reads it.
  qor::_qor_course_mem mem;
  const std::string name = "vispen-process-c12-" + std::to_string(::getpid());
  ASSERT_TRUE(qor::CreateFrameBuffer(&mem, name));
  ASSERT_TRUE(qor::qorsharmem::GetInstance()->Set(qor::CourseKeyLow(12), qor::CourseKeyHigh(12), name.c_str()));
  std::vector<uint8_t> frame(320 * 240 * 4);
  for (size_t i = 0; i < frame.size(); i += 4) frame[i] = 220, frame[i + 1] = 30, frame[i + 2] = 40, frame[i + 3] = 255;
  qor::WriteFrame(&mem, 320, 240, frame.data(), static_cast<int64_t>(frame.size()));
  EXPECT_TRUE(WaitForScreen(40 + 100, 30 + 100, {220, 30, 40}));
  EXPECT_TRUE(WaitForScreen(40 + 319, 30 + 239, {220, 30, 40}));
  // Outside the element the screen is untouched.
  EXPECT_NE(ScreenAt(40 + 321, 30 + 100), (std::vector<int>{220, 30, 40}));
  const PluginProcess::Painted painted = process_.painted(kElement);
  EXPECT_NE(painted.window, 0u);
  EXPECT_GE(painted.width, 320);

  // The window follows the element.
  process_.SetView(kElement, 0, 400, 300, 320, 240, 1.0f);
  EXPECT_TRUE(WaitForScreen(400 + 100, 300 + 100, {220, 30, 40}));
  process_.Destroy(kElement);
  mem.Close();
}

TEST(PluginRegistry, TheBrowsersSwitchNamesTheLibraryBesideTheProgramByType) {
  const std::string program = QOR_PLUGIN_PROCESS;
  const std::string folder = program.substr(0, program.rfind('/') + 1);
  const auto plugins = qor::cef::ParseRegisteredPlugins(
      "plugin/libVispen.so;application/x-ppapi-tavla, /opt/x/libOther.so#Other#An other#1.2;application/x-a; "
      "Application/X-B,;application/x-nopath,/opt/notype.so",
      folder);
  ASSERT_EQ(plugins.size(), 2u);
  EXPECT_EQ(plugins[1].path, "/opt/x/libOther.so");
  EXPECT_EQ(plugins[1].mime_types, (std::vector<std::string>{"application/x-a", "application/x-b"}));
  const qor::cef::RegisteredPlugin* tavla = qor::cef::FindPluginForType(plugins, "Application/X-PPAPI-Tavla");
  ASSERT_NE(tavla, nullptr);
  EXPECT_EQ(tavla->path, folder + "plugin/libVispen.so");
  EXPECT_EQ(qor::cef::FindPluginForType(plugins, "application/x-b"), &plugins[1]);
  EXPECT_EQ(qor::cef::FindPluginForType(plugins, "application/pdf"), nullptr);
  // The registered library is the one the build puts beside the program, and
  // the plug-in process loads it.
  PluginProcess process;
  EXPECT_TRUE(process.Start(tavla->path, program));
  process.Stop();
  EXPECT_FALSE(process.Start(folder + "plugin/libMissing.so", program));
}

class VispenPacedProcessTest : public VispenProcessTest {
 protected:
  bool Paced() const override { return true; }
};

TEST_F(VispenPacedProcessTest, EachCompletionIsOnePaintTickAndAnUnchangedCounterCopiesNothing) {
  process_.SetView(kElement, 0, 600, 500, 64, 48, 1.0f);
  Join();
  Send("PLUGIN_TAVLA_SHOWCOURSE", Json::Value(21), 1);
  qor::_qor_course_mem mem;
  const std::string name = "vispen-paced-c21-" + std::to_string(::getpid());
  ASSERT_TRUE(qor::CreateFrameBuffer(&mem, name));
  ASSERT_TRUE(qor::qorsharmem::GetInstance()->Set(qor::CourseKeyLow(21), qor::CourseKeyHigh(21), name.c_str()));
  auto fill = [](uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> px(64 * 48 * 4);
    for (size_t i = 0; i < px.size(); i += 4) px[i] = r, px[i + 1] = g, px[i + 2] = b, px[i + 3] = 255;
    return px;
  };
  const std::vector<uint8_t> red = fill(230, 20, 20);
  qor::WriteFrame(&mem, 64, 48, red.data(), static_cast<int64_t>(red.size()));
  // Nothing runs until the test says: each round is one tick, one flush,
  // shown before the round is answered.
  ASSERT_EQ(process_.RunCompletions(), 1);
  const int before = process_.painted(kElement).flushes;
  EXPECT_EQ(ScreenAt(600 + 10, 500 + 10), (std::vector<int>{230, 20, 20}));
  // Bytes changed without a new counter are not copied.
  std::memset(static_cast<uint8_t*>(mem.m_pBuf) + sizeof(qor::FrameHeader), 0, 64 * 4 * 20);
  ASSERT_EQ(process_.RunCompletions(), 1);
  EXPECT_EQ(process_.painted(kElement).flushes, before + 1);
  EXPECT_EQ(ScreenAt(600 + 10, 500 + 10), (std::vector<int>{230, 20, 20}));
  const std::vector<uint8_t> blue = fill(10, 40, 210);
  qor::WriteFrame(&mem, 64, 48, blue.data(), static_cast<int64_t>(blue.size()));
  ASSERT_EQ(process_.RunCompletions(), 1);
  EXPECT_EQ(ScreenAt(600 + 10, 500 + 10), (std::vector<int>{10, 40, 210}));
  mem.Close();
}

// A plug-in that writes its image again the moment Flush returns (the
// rewriting probe) shows each tick's picture whole in the window: the
// picture is taken into the window's pixels before Flush returns, and a
// paint over part of it keeps the rest as it was shown.
class RewritingPluginProcessTest : public VispenProcessTest {
 protected:
  bool Paced() const override { return true; }
  const char* Library() const override { return QOR_REWRITE_PROBE; }
  int TakeTick() {
    const std::vector<std::string> posted = process_.TakePosted(kElement);
    return posted.size() == 1 && posted[0].rfind("tick ", 0) == 0 ? std::stoi(posted[0].substr(5)) : -1;
  }
};

TEST_F(RewritingPluginProcessTest, EachTickShowsItsOwnPictureWholeThoughTheImageIsWrittenAgainAtOnce) {
  constexpr int kX = 300, kY = 200, kW = 40, kH = 24;
  process_.SetView(kElement, 0, kX, kY, kW, kH, 1.0f);
  ASSERT_TRUE(process_.WaitPosted(kElement, 1, 60s));
  ASSERT_TRUE(process_.WaitUntil([&] { return process_.painted(kElement).flushes >= 1; }, 60s));
  for (int round = 0; round < 7; ++round) {
    const int tick = TakeTick();
    ASSERT_EQ(tick, round + 1);
    const std::vector<std::vector<int>> screen = ScreenOver(kX, kY, kW, kH);
    ASSERT_EQ(screen.size(), static_cast<size_t>(kW) * kH);
    int wrong = 0;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        const rewriteprobe::Rgba c = rewriteprobe::Shown(tick, x, y);
        wrong += screen[static_cast<size_t>(y) * kW + x] != std::vector<int>{c.r, c.g, c.b};
      }
    }
    EXPECT_EQ(wrong, 0) << "pixels on the screen not of tick " << tick;
    // The surface the browser asks for is the plug-in's RGBA, alpha kept.
    const PluginProcess::Surface surface = process_.surface(kElement);
    ASSERT_EQ(surface.rgba.size(), static_cast<size_t>(kW) * kH * 4);
    const rewriteprobe::Rgba c = rewriteprobe::Shown(tick, kW - 1, kH - 1);
    EXPECT_EQ(std::vector<uint8_t>(surface.rgba.end() - 4, surface.rgba.end()),
              (std::vector<uint8_t>{c.r, c.g, c.b, c.a}));
    // The next tick, shown before the round is answered.
    ASSERT_EQ(process_.RunCompletions(), 1);
  }
}

}  // namespace
