// The whiteboard plug-in loaded by the in-process plug-in host: view
// changes, input turned into page messages, the page's messages, tool
// cursors, and painting course and whiteboard frames from shared memory.

#include <gtest/gtest.h>
#include <json/json.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <log4cplus/appender.h>
#include <log4cplus/logger.h>
#include <log4cplus/spi/loggingevent.h>

#include <chrono>
#include <mutex>

#include "ppapi/host.h"
#include "qortest_subprocess.h"
#include "qortest_temp_dir.h"
#include "qortest_xvfb.h"
#include "util/qorsharmem.h"
#include "win32/filemap.h"
#include <unistd.h>

namespace {

using qor::ppapi::PluginHost;

// The plug-in's log lines (log4cplus is one library for the process).
class Lines : public log4cplus::Appender {
 public:
  // log4cplus wants the most derived appender to call destructorImpl() in its destructor, since
  // that calls the virtual close(), which a base destructor could no longer reach.
  ~Lines() override { destructorImpl(); }
  void close() override {}
  // Counts lines, not occurrences: a line that holds the part twice adds one. The match is a
  // case-sensitive substring, so a shorter part also counts longer messages that contain it.
  int Count(const std::string& part) {
    std::lock_guard<std::mutex> guard(lock_);
    int n = 0;
    for (const auto& line : lines_) n += line.find(part) != std::string::npos;
    return n;
  }

 protected:
  void append(const log4cplus::spi::InternalLoggingEvent& event) override {
    std::lock_guard<std::mutex> guard(lock_);
    // Only the message text is kept, without level or logger name, so Count() matches exactly what
    // the plug-in logged.
    lines_.push_back(event.getMessage());
  }

 private:
  std::mutex lock_;
  std::vector<std::string> lines_;
};

// Nothing resets this between tests, so a test that depends on time sets its own start value
// first.
int64_t g_now = 0;
int64_t FakeNow() { return g_now; }

PP_QorInputEvent Mouse(int type, int button, float x, float y) {
  // The braces zero the fields not set below, so that no stray key code or wheel value reaches the
  // plug-in.
  PP_QorInputEvent e{};
  e.type = type;
  e.button = button;
  e.x = x;
  e.y = y;
  return e;
}
constexpr int kLeft = PP_INPUTEVENT_MOUSEBUTTON_LEFT;
constexpr int kNone = PP_INPUTEVENT_MOUSEBUTTON_NONE;

// An 8-bit RGBA (or grey) PNG of that size.
void WritePng(const std::string& path, int width, int height, bool rgba = true) {
  FILE* f = std::fopen(path.c_str(), "wb");
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  png_set_IHDR(png, info, width, height, 8, rgba ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_GRAY,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // One row serves for the whole picture, with every byte 0x80. A pixel takes 4 bytes as RGBA and
  // 1 as grey, so an 8 pixel wide grey row is 8 bytes.
  std::vector<uint8_t> row(static_cast<size_t>(width) * (rgba ? 4 : 1), 0x80);
  for (int y = 0; y < height; ++y) png_write_row(png, row.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
}

// Each test gets a freshly loaded plug-in with one instance, a shared-memory registry of its own
// and a captured log. The test plays the page through Send(), the user through In() and the
// drawing process through Writer; Tick() then lets the plug-in paint, and Pixel() and Actions()
// read the results.
class VispenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    lines_ = new Lines;
    log4cplus::Logger::getRoot().setLogLevel(log4cplus::TRACE_LOG_LEVEL);
    // The pointer counts references inside the appender, so wrapping the raw lines_ again in
    // TearDown() names the same object. The root logger's reference keeps it alive while the test
    // runs.
    log4cplus::Logger::getRoot().addAppender(log4cplus::SharedAppenderPtr(lines_));
    ASSERT_TRUE(host_.Load(QOR_VISPEN));
    auto set_clock = reinterpret_cast<void (*)(int64_t (*)())>(host_.Symbol("VispenSetClockForTesting"));
    ASSERT_TRUE(set_clock);
    // The fake clock and the cursor folder are set before Create(), so the instance never runs on
    // the real clock.
    set_clock(&FakeNow);
    SetCursorFolder(QOR_CURSOR_DIR "/");
    // The process id keeps test programs running at the same time apart, and the serial keeps the
    // tests of one program apart, so no test finds entries left by another.
    registry_ = "vispen-" + std::to_string(::getpid()) + "-" + std::to_string(++serial_);
    ASSERT_TRUE(qor::qorsharmem::GetInstance()->initialize(registry_.c_str()));
    instance_ = host_.Create();
    ASSERT_NE(instance_, 0);
  }
  void TearDown() override {
    qor::qorsharmem::GetInstance()->Close();
    // This drops the logger's reference, so lines_ must not be used after it. host_ is a member
    // and goes later, which means lines logged while it is destroyed are not captured.
    log4cplus::Logger::getRoot().removeAppender(log4cplus::SharedAppenderPtr(lines_));
  }

  void SetCursorFolder(const std::string& folder) {
    reinterpret_cast<void (*)(const char*)>(host_.Symbol("VispenSetCursorFolderForTesting"))(folder.c_str());
  }
  void SendJson(const Json::Value& message) {
    host_.Message(instance_, Json::writeString(Json::StreamWriterBuilder(), message));
  }
  // A null course or a negative type leaves its field out of the message altogether, while 0 is
  // sent as a real value. COURSE holds an id in some messages and a tool name in others.
  void Send(const std::string& type, const Json::Value& course = Json::Value(), int courseType = -1) {
    Json::Value m(Json::objectValue);
    m["MSG_TYPE"] = type;
    if (!course.isNull()) m["COURSE"] = course;
    if (courseType >= 0) m["COURSE_TYPE"] = courseType;
    SendJson(m);
  }
  // The registry name must reach the plug-in before the join. It is the name SetUp() initialized,
  // so both sides look up the same entries.
  void Join() {
    Json::Value m(Json::objectValue);
    m["MSG_TYPE"] = "PLUGIN_TAVLA_SETUUID";
    m["uuid"] = registry_;
    SendJson(m);
    Send("PLUGIN_TAVLA_ONJOINROOM");
  }
  // Taking the messages empties the queue. Tests therefore call Posted() and ignore the result to
  // drop what their setup caused before they check what follows.
  std::vector<Json::Value> Posted() {
    std::vector<Json::Value> out;
    for (const std::string& text : host_.TakePosted(instance_)) {
      Json::Value v;
      Json::Reader().parse(text, v);
      out.push_back(v);
    }
    return out;
  }
  // "command:action:x:y" (or the message's other values) of each posted.
  std::vector<std::string> Actions() {
    std::vector<std::string> out;
    for (const Json::Value& v : Posted()) {
      std::string line = v["command"].asString();
      // The keys are tried in this fixed order and absent ones are skipped, so a press at (20, 40)
      // reads "TAVLA_PLUGIN_HANDLER_ACTION:0:20:40". asInt64() throws on a string, so a value
      // posted as text fails the test.
      for (const char* key : {"action", "x", "y", "id"}) {
        if (v.isMember(key)) line += std::string(":") + std::to_string(v[key].asInt64());
      }
      out.push_back(line);
    }
    return out;
  }
  bool In(const PP_QorInputEvent& e) { return host_.Input(instance_, e); }
  // One paint tick: the pending flush completion runs the next.
  void Tick() { host_.RunCompletions(); }

  // A frame buffer registered under the course id in the registry.
  struct Writer {
    qor::_qor_course_mem mem;
    // The name is registered only once the buffer exists, so a failed creation leaves the registry
    // as it was. The 64-bit id is split into the two key halves the registry uses, and opening an
    // id again puts the new name under the same key.
    bool Open(int64_t id, const std::string& name) {
      return qor::CreateFrameBuffer(&mem, name) &&
             qor::qorsharmem::GetInstance()->Set(qor::CourseKeyLow(id), qor::CourseKeyHigh(id), name.c_str());
    }
    void Write(int w, int h, const std::vector<uint8_t>& pixels) {
      qor::WriteFrame(&mem, w, h, pixels.data(), static_cast<int64_t>(pixels.size()));
    }
  };
  static std::vector<uint8_t> Fill(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < px.size(); i += 4) px[i] = r, px[i + 1] = g, px[i + 2] = b, px[i + 3] = a;
    return px;
  }
  std::vector<uint8_t> Pixel(int x, int y) {
    const PluginHost::Surface s = host_.surface(instance_);
    // Rows follow each other without padding, 4 bytes a pixel. The width is the surface's, which
    // may be one more than the view's: on a surface 4 wide, pixel (1, 1) starts at byte (1 * 4 +
    // 1) * 4 = 20.
    const size_t at = (static_cast<size_t>(y) * s.width + x) * 4;
    return std::vector<uint8_t>(s.pixels.begin() + at, s.pixels.begin() + at + 4);
  }

  Lines* lines_ = nullptr;
  PluginHost host_;
  PP_Instance instance_ = 0;
  std::string registry_;
  static int serial_;
  qortest::TempDir dir_;
};
// Static because gtest builds a new fixture object for each test; a plain member would start again
// at 0 and repeat the registry name.
int VispenTest::serial_ = 0;

TEST_F(VispenTest, ViewChangesMakeEvenSurfaces) {
  EXPECT_EQ(host_.input_classes(instance_),
            static_cast<uint32_t>(PP_INPUTEVENT_CLASS_MOUSE | PP_INPUTEVENT_CLASS_WHEEL | PP_INPUTEVENT_CLASS_KEYBOARD));
  // Both sides are odd, so the surface is rounded up to 802 x 602, while the message to the page
  // below still carries 801 and 601.
  host_.ChangeView(instance_, 801, 601, 1.0f);
  const PluginHost::Surface s = host_.surface(instance_);
  EXPECT_EQ(s.width, 802);
  EXPECT_EQ(s.height, 602);
  EXPECT_EQ(s.binds, 1);
  const std::vector<std::string> posted = host_.TakePosted(instance_);
  ASSERT_EQ(posted.size(), 1u);
  // The whole text is compared, so the tabs, the spaces around the colons and the order of the
  // keys are fixed here too.
  EXPECT_EQ(posted[0], "{\n\t\"command\" : \"TAVLA_PLUGIN_DIDCHANGEVIEW\",\n\t\"x\" : 801,\n\t\"y\" : 601\n}");
  // The same view again must cost nothing: no message and no second bind.
  host_.ChangeView(instance_, 801, 601, 1.0f);
  EXPECT_TRUE(host_.TakePosted(instance_).empty());
  EXPECT_EQ(host_.surface(instance_).binds, 1);
  // Scale 1.5: device pixels, the surface scaled back.
  host_.ChangeView(instance_, 400, 300, 1.5f);
  // 400 * 1.5 = 600 and 300 * 1.5 = 450; the page is told device pixels.
  EXPECT_EQ(Actions(), std::vector<std::string>{"TAVLA_PLUGIN_DIDCHANGEVIEW:600:450"});
  EXPECT_FLOAT_EQ(host_.surface(instance_).scale, 1.0f / 1.5f);
}

TEST_F(VispenTest, PointerInputBecomesActionsAfterTheJoin) {
  host_.ChangeView(instance_, 800, 600, 2.0f);
  Posted();
  // Before the join the plug-in neither consumes the event nor posts it.
  EXPECT_FALSE(In(Mouse(PP_INPUTEVENT_TYPE_MOUSEDOWN, kLeft, 10, 20)));
  EXPECT_FALSE(In(Mouse(PP_INPUTEVENT_TYPE_MOUSEMOVE, kLeft, 11, 21)));
  EXPECT_TRUE(Posted().empty());
  Join();
  In(Mouse(PP_INPUTEVENT_TYPE_MOUSEDOWN, kLeft, 10, 20));
  EXPECT_TRUE(In(Mouse(PP_INPUTEVENT_TYPE_MOUSEMOVE, kLeft, 11, 21)));
  In(Mouse(PP_INPUTEVENT_TYPE_MOUSEUP, kLeft, 12, 22));
  // The number after the command is the action: 0 for down, 2 for move, 1 for up. At scale 2 the
  // point (10, 20) arrives as 20:40.
  EXPECT_EQ(Actions(), (std::vector<std::string>{"TAVLA_PLUGIN_HANDLER_ACTION:0:20:40",
                                                 "TAVLA_PLUGIN_HANDLER_ACTION:2:22:42",
                                                 "TAVLA_PLUGIN_HANDLER_ACTION:1:24:44"}));
  // Dragging out of the view ends the stroke there; no moves until a down.
  In(Mouse(PP_INPUTEVENT_TYPE_MOUSEDOWN, kLeft, 10, 10));
  In(Mouse(PP_INPUTEVENT_TYPE_MOUSEMOVE, kLeft, -5, 10));
  In(Mouse(PP_INPUTEVENT_TYPE_MOUSEMOVE, kLeft, 20, 10));
  // The move to -5 gives two messages, the move itself at -10 and then the end of the stroke at
  // the same point. The later move at x = 20 gives none, although its event still names the left
  // button.
  EXPECT_EQ(Actions(), (std::vector<std::string>{"TAVLA_PLUGIN_HANDLER_ACTION:0:20:20",
                                                 "TAVLA_PLUGIN_HANDLER_ACTION:2:-10:20",
                                                 "TAVLA_PLUGIN_HANDLER_ACTION:1:-10:20"}));
}

TEST_F(VispenTest, TheLaserPointer) {
  host_.ChangeView(instance_, 800, 600, 1.0f);
  Join();
  Send("PLUGIN_TAVLA_CHANGECOURSE", "laser");
  Posted();
  // With the laser a move counts without any button held.
  In(Mouse(PP_INPUTEVENT_TYPE_MOUSEMOVE, kNone, 5, 6));
  In(Mouse(PP_INPUTEVENT_TYPE_MOUSELEAVE, kNone, 900, 6));
  // Leaving the view posts an end at 0:0, not at the 900:6 of the event.
  EXPECT_EQ(Actions(), (std::vector<std::string>{"TAVLA_PLUGIN_HANDLER_ACTION:2:5:6",
                                                 "TAVLA_PLUGIN_HANDLER_ACTION:1:0:0"}));
  In(Mouse(PP_INPUTEVENT_TYPE_MOUSEDOWN, kLeft, 7, 8));
  In(Mouse(PP_INPUTEVENT_TYPE_MOUSEUP, kLeft, 7, 8));
  // A release posts two ends, one at the point of the release and one at 0:0.
  EXPECT_EQ(Actions(), (std::vector<std::string>{"TAVLA_PLUGIN_HANDLER_ACTION:0:7:8",
                                                 "TAVLA_PLUGIN_HANDLER_ACTION:1:7:8",
                                                 "TAVLA_PLUGIN_HANDLER_ACTION:1:0:0"}));
}

TEST_F(VispenTest, SpaceAndWheelByCourseType) {
  host_.ChangeView(instance_, 800, 600, 2.0f);
  Join();
  // The id goes out as text but must come back as a number, as Actions() reads it with asInt64().
  Send("PLUGIN_TAVLA_SHOWCOURSE", "42", 2);
  Posted();
  PP_QorInputEvent space{};
  space.type = PP_INPUTEVENT_TYPE_KEYDOWN;
  space.key_code = 32;
  g_now = 10000;
  EXPECT_TRUE(In(space));
  // The key at 10200 comes 200 after the accepted one and posts nothing. The keys at 10600 and
  // 11000 each come 400 after the one before and both post, so the shortest accepted gap lies
  // above 200 and at most at 400.
  g_now += 200;
  In(space);
  EXPECT_EQ(Actions(), std::vector<std::string>{"TAVLA_PLUGIN_NEXTACTION:42"});
  g_now += 400;
  In(space);
  g_now += 400;
  In(space);
  EXPECT_EQ(Actions(), (std::vector<std::string>{"TAVLA_PLUGIN_NEXTACTION:42", "TAVLA_PLUGIN_NEXTACTION:42"}));
  space.key_code = 13;
  EXPECT_FALSE(In(space));

  PP_QorInputEvent wheel{};
  wheel.type = PP_INPUTEVENT_TYPE_WHEEL;
  // The expected -14 is 7.6 cut to 7, doubled by the view's scale and negated. Scaling before
  // cutting would give -15.
  wheel.wheel_y = 7.6f;
  EXPECT_FALSE(In(wheel));
  // The wheel is ignored for type 2 and consumed for type 5. The single message checked below also
  // shows that the first turn posted nothing.
  Send("PLUGIN_TAVLA_SHOWCOURSE", 9, 5);
  EXPECT_TRUE(In(wheel));
  EXPECT_EQ(Actions(), std::vector<std::string>{"TAVLA_PLUGIN_HANDLER_SCROLL:-14"});
}

TEST_F(VispenTest, ToolCursorsAndTheirFiles) {
  // There is no join and no view in this test, so the cursor must follow the tool without either.
  Send("PLUGIN_TAVLA_CHANGECOURSE", "eraser");
  PluginHost::Cursor c = host_.cursor(instance_);
  EXPECT_EQ(c.type, PP_MOUSECURSOR_TYPE_CUSTOM);
  EXPECT_EQ(c.hot_x, 3);
  EXPECT_EQ(c.hot_y, 25);
  EXPECT_EQ(c.width, 32);
  EXPECT_EQ(c.pixels.size(), 32u * 32 * 4);
  Send("PLUGIN_TAVLA_CHANGECOURSE", "laser");
  EXPECT_EQ(host_.cursor(instance_).type, PP_MOUSECURSOR_TYPE_NONE);
  Send("PLUGIN_TAVLA_CHANGECOURSE", "shape");
  Send("PLUGIN_TAVLA_CHANGECOURSE", "nonsense");  // the current tool again
  c = host_.cursor(instance_);
  EXPECT_EQ(c.type, PP_MOUSECURSOR_TYPE_CUSTOM);
  EXPECT_EQ(c.hot_x, 14);
  // One set for each of the four messages so far: the hidden laser cursor counts, and so does the
  // unknown name.
  EXPECT_EQ(c.sets, 4);
  // Missing, too wide or not RGBA: the cursor stays.
  const std::string folder = dir_.path() + "/cursors/";
  std::filesystem::create_directories(folder);
  WritePng(folder + "line.png", 2000, 2);
  WritePng(folder + "move.png", 8, 8, false);
  SetCursorFolder(folder);
  // The new folder has no text.png, its line.png is 2000 pixels wide and its move.png is grey. The
  // hot spot of "shape" and the count of 4 must survive all three.
  for (const char* tool : {"text", "line", "move"}) {
    Send("PLUGIN_TAVLA_CHANGECOURSE", tool);
    c = host_.cursor(instance_);
    EXPECT_EQ(c.hot_x, 14) << tool;
    EXPECT_EQ(c.sets, 4) << tool;
  }
}

TEST_F(VispenTest, MessagesPickAndCloseCourses) {
  host_.ChangeView(instance_, 64, 48, 1.0f);
  Join();
  Writer course;
  ASSERT_TRUE(course.Open(123, "vispen-c123-" + registry_));
  course.Write(64, 48, Fill(64, 48, 10, 20, 30, 255));
  // The page may send an id as text or as a number, and both must find the same course.
  for (const Json::Value& id : {Json::Value("123"), Json::Value(123)}) {
    Send("PLUGIN_TAVLA_SHOWCOURSE", id, 1);
    Tick();
    Tick();
    EXPECT_EQ(Pixel(5, 5), (std::vector<uint8_t>{10, 20, 30, 255}));
    Send("PLUGIN_TAVLA_SHOWCOURSE", Json::Value(0), 1);  // away again
    Tick();
  }
  // Type 3 changes nothing; closing course 0 does nothing.
  Send("PLUGIN_TAVLA_SHOWCOURSE", Json::Value(123), 1);
  Tick();
  Send("PLUGIN_TAVLA_SHOWCOURSE", Json::Value(77), 3);
  Send("PLUGIN_TAVLA_CLOSECOURSE", Json::Value(0));
  // A new frame for course 123 appears after one tick, which shows that neither message above took
  // the plug-in away from it.
  course.Write(64, 48, Fill(64, 48, 40, 50, 60, 255));
  Tick();
  EXPECT_EQ(Pixel(5, 5), (std::vector<uint8_t>{40, 50, 60, 255}));
  // Closing the course removes its registry entry.
  char name[64] = {};
  // Finding the entry first makes the failed lookup after the close mean something. The id 123
  // fits the low key half, so the high half is 0.
  EXPECT_TRUE(qor::qorsharmem::GetInstance()->Find(123, 0, name));
  Send("PLUGIN_TAVLA_CLOSECOURSE", Json::Value("123"));
  EXPECT_FALSE(qor::qorsharmem::GetInstance()->Find(123, 0, name));
  // Messages that are not JSON objects or not strings are ignored.
  Posted();
  host_.NonStringMessage(instance_);
  host_.Message(instance_, "{");
  EXPECT_TRUE(host_.TakePosted(instance_).empty());
}

// A registered name without a mapping and one whose mapping is too small
// for a frame buffer fail with texts of their own.
TEST_F(VispenTest, ABufferThatIsNotThereAndOneThatCannotBeViewed) {
  host_.ChangeView(instance_, 64, 48, 1.0f);
  Join();
  const std::string name = "vispen-small-" + registry_;
  // The name goes into the registry directly, without Writer, so that no mapping stands behind it.
  ASSERT_TRUE(qor::qorsharmem::GetInstance()->Set(9, 0, name.c_str()));
  Send("PLUGIN_TAVLA_SHOWCOURSE", Json::Value(9), 1);
  Tick();
  EXPECT_EQ(1, lines_->Count("mem list. OpenFileMappingA faild. error = " + name));
  EXPECT_EQ(0, lines_->Count("MapViewOfFile faild = "));
  HANDLE small = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, name.c_str());
  ASSERT_NE(nullptr, small);
  // Showing the course again makes the plug-in try again. This time the mapping opens and only the
  // view fails, so the count of failed opens stays at 1.
  Send("PLUGIN_TAVLA_SHOWCOURSE", Json::Value(9), 1);
  Tick();
  EXPECT_EQ(1, lines_->Count("MapViewOfFile faild = "));
  EXPECT_EQ(1, lines_->Count("mem list. OpenFileMappingA faild"));
  // The whiteboard's buffer (course 0) over a course, opened on a tick:
  // absent says nothing, too small is a failed view.
  Writer course;
  ASSERT_TRUE(course.Open(7, "vispen-c7s-" + registry_));
  course.Write(4, 2, Fill(4, 2, 100, 100, 100, 255));
  Send("PLUGIN_TAVLA_SHOWCOURSE", Json::Value(7), 2);
  const std::string board = "vispen-board-" + registry_;
  ASSERT_TRUE(qor::qorsharmem::GetInstance()->Set(0, 0, board.c_str()));
  Tick();
  Tick();
  // The 1 is still the failure of course 9: two ticks with the board registered but not mapped
  // added nothing.
  EXPECT_EQ(1, lines_->Count("MapViewOfFile faild = "));
  HANDLE smallBoard = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, board.c_str());
  ASSERT_NE(nullptr, smallBoard);
  // No message is sent here; the tick itself tries the board again, now finds the mapping and
  // fails to view it.
  Tick();
  EXPECT_EQ(2, lines_->Count("MapViewOfFile faild = "));
  CloseHandle(small);
  CloseHandle(smallBoard);
}

TEST_F(VispenTest, PaintingCopiesAndComposites) {
  host_.ChangeView(instance_, 4, 2, 1.0f);
  Join();
  Send("PLUGIN_TAVLA_SHOWCOURSE", Json::Value(7), 2);
  Tick();
  // Black until the course has a frame.
  EXPECT_EQ(Pixel(0, 0), (std::vector<uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(1, lines_->Count("PlayCourse.  first draw black. courseid = 7"));
  Writer course;
  ASSERT_TRUE(course.Open(7, "vispen-c7-" + registry_));
  std::vector<uint8_t> c = Fill(4, 2, 100, 100, 100, 255);
  course.Write(4, 2, c);
  Tick();
  EXPECT_EQ(Pixel(1, 0), (std::vector<uint8_t>{100, 100, 100, 255}));  // the course alone
  // The whiteboard registers: alpha 0 keeps the course, 180 blends, 181
  // takes the board; the fourth byte is 255.
  Writer board;
  ASSERT_TRUE(board.Open(0, "vispen-wb-" + registry_));
  std::vector<uint8_t> w = Fill(4, 2, 200, 0, 50, 0);
  // Byte 4 * 1 + 3 is the alpha of pixel 1 and 4 * 2 + 3 that of pixel 2; the other pixels keep
  // alpha 0.
  w[4 * 1 + 3] = 180;
  w[4 * 2 + 3] = 181;
  board.Write(4, 2, w);
  Tick();
  EXPECT_EQ(Pixel(0, 0), (std::vector<uint8_t>{100, 100, 100, 255}));
  // The course's weight is 256 - 180 = 76. Red is (36000 + 7600) >> 8 = 170, green 7600 >> 8 = 29
  // and blue (9000 + 7600) >> 8 = 64.
  EXPECT_EQ(Pixel(1, 0), (std::vector<uint8_t>{static_cast<uint8_t>((200 * 180 + 100 * 76) >> 8),
                                                static_cast<uint8_t>((0 * 180 + 100 * 76) >> 8),
                                                static_cast<uint8_t>((50 * 180 + 100 * 76) >> 8), 255}));
  EXPECT_EQ(Pixel(2, 0), (std::vector<uint8_t>{200, 0, 50, 255}));
  // A tick without a new counter copies nothing.
  const int flushes = host_.surface(instance_).flushes;
  // Clears the first four pixels in the mapping without WriteFrame(), so the frame counter does
  // not move. If the plug-in copied anyway, pixel 0 would change.
  std::memset(static_cast<uint8_t*>(course.mem.m_pBuf) + sizeof(qor::FrameHeader), 0, 16);
  Tick();
  // The tick still flushes once although nothing was copied, as the completion of that flush is
  // what runs the next tick.
  EXPECT_EQ(host_.surface(instance_).flushes, flushes + 1);
  EXPECT_EQ(Pixel(0, 0), (std::vector<uint8_t>{100, 100, 100, 255}));

  // Type 5 shows the whiteboard whatever the id.
  Send("PLUGIN_TAVLA_SHOWCOURSE", Json::Value(999), 5);
  Tick();
  Tick();
  // Shown alone, the board keeps its own alpha of 181; the composite above had 255 at the same
  // pixel.
  EXPECT_EQ(Pixel(2, 0), (std::vector<uint8_t>{200, 0, 50, 181}));
}

TEST_F(VispenTest, AFrameLargerThanTheViewAndAWriterThatMoves) {
  host_.ChangeView(instance_, 1024, 576, 1.0f);
  Join();
  Writer first;
  ASSERT_TRUE(first.Open(5, "vispen-m1-" + registry_));
  std::vector<uint8_t> big(1280 * 720 * 4);
  // All four bytes of a pixel are its index modulo 251. The second view row must start with frame
  // pixel 1024, value 20; a copy that cropped each frame row would put pixel 1280 there, value 25.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i / 4 % 251);
  first.Write(1280, 720, big);
  Send("PLUGIN_TAVLA_SHOWCOURSE", Json::Value(5), 1);
  Tick();
  Tick();
  PluginHost::Surface s = host_.surface(instance_);
  ASSERT_EQ(s.pixels.size(), 1024u * 576 * 4);
  // The first n bytes of the frame, row after row of the view.
  EXPECT_EQ(0, std::memcmp(s.pixels.data(), big.data(), s.pixels.size()));

  // The writer re-creates its buffer under a new name.
  Writer second;
  // Both buffers stay mapped, but the registry now gives the second name for course 5. Showing the
  // course again makes the plug-in notice the difference, which it logs.
  ASSERT_TRUE(second.Open(5, "vispen-m2-" + registry_));
  second.Write(4, 4, Fill(4, 4, 9, 8, 7, 255));
  Send("PLUGIN_TAVLA_SHOWCOURSE", Json::Value(5), 1);
  Tick();
  Tick();
  EXPECT_EQ(Pixel(0, 0), (std::vector<uint8_t>{9, 8, 7, 255}));
  EXPECT_EQ(1, lines_->Count("mem list exist, but uuid diff. : 5"));
}

TEST_F(VispenTest, AHeaderClaimingMoreThanTheMappingReadsNoFurther) {
  // The view needs 4096 * 2048 * 4 = 33554432 bytes, more than the length claimed below, so the
  // view's size cannot be what bounds the copy.
  host_.ChangeView(instance_, 4096, 2048, 1.0f);
  Join();
  Writer course;
  ASSERT_TRUE(course.Open(6, "vispen-h-" + registry_));
  course.Write(4, 4, Fill(4, 4, 1, 2, 3, 255));
  // The header is changed in place after a proper Write(), so the frame counter is valid and the
  // plug-in takes the frame up.
  auto* header = static_cast<qor::FrameHeader*>(course.mem.m_pBuf);
  header->width = 4096;
  header->height = 2048;
  header->length = 20000000;
  Send("PLUGIN_TAVLA_SHOWCOURSE", Json::Value(6), 1);
  Tick();
  Tick();
  EXPECT_EQ(Pixel(0, 0), (std::vector<uint8_t>{1, 2, 3, 255}));
  // The composite too, with the whiteboard's header claiming as much.
  Writer board;
  ASSERT_TRUE(board.Open(0, "vispen-hw-" + registry_));
  board.Write(4, 4, Fill(4, 4, 200, 0, 0, 255));
  auto* board_header = static_cast<qor::FrameHeader*>(board.mem.m_pBuf);
  board_header->width = 4096;
  board_header->height = 2048;
  board_header->length = 20000000;
  Send("PLUGIN_TAVLA_SHOWCOURSE", Json::Value(6), 2);
  Tick();
  Tick();
  // The board's alpha of 255 is above 180, so its colour replaces the course's.
  EXPECT_EQ(Pixel(0, 0), (std::vector<uint8_t>{200, 0, 0, 255}));
}

TEST_F(VispenTest, TheWhiteboardManagersFramesFromAnotherProcess) {
  // The whiteboard manager in a process of its own draws a red stroke; the
  // page hands its GUID ("onSetUuid") to the plug-in, then the join.
  ASSERT_TRUE(qortest::Xvfb::Ensure());
  qortest::Subprocess manager(QOR_TAVLA_PROBE, {"draw", dir_.path()}, {});
  // Waiting for this line makes sure the guid has been printed and the drawing has begun before
  // the output is read.
  ASSERT_TRUE(manager.WaitForOutput("drawing\n", std::chrono::seconds(120))) << manager.Output();
  const std::string out = manager.Output();
  const size_t at = out.find("guid ");
  ASSERT_NE(at, std::string::npos) << out;
  // The 5 is the length of "guid ". With the word at 0 and the line end at 9, this takes the 4
  // characters from 5 on.
  const std::string guid = out.substr(at + 5, out.find('\n', at) - at - 5);
  host_.ChangeView(instance_, 960, 720, 1.0f);
  // Join() would send the fixture's own registry name, so the same two messages are sent here with
  // the manager's guid.
  Json::Value m(Json::objectValue);
  m["MSG_TYPE"] = "PLUGIN_TAVLA_SETUUID";
  m["uuid"] = guid;
  SendJson(m);
  Send("PLUGIN_TAVLA_ONJOINROOM");
  Tick();
  Tick();
  int red = 0;
  // Takes 40 samples, x from 300 to 690, along row 200. At least 35 must be clearly red, which
  // leaves room for a few at the ends of the stroke.
  for (int x = 300; x < 700; x += 10) {
    const std::vector<uint8_t> p = Pixel(x, 200);
    red += p[0] > 200 && p[1] < 60 && p[2] < 60;
  }
  EXPECT_GE(red, 35);
  EXPECT_EQ(Pixel(400, 400)[0], Pixel(400, 400)[1]);  // no stroke away from it
}

// The composite's rows are redone only where a counter says they may have
// changed; whatever the sequence of course and whiteboard frames (strokes
// drawn in rows, erased, the slide turned), each tick shows what a whole
// composite of the two frames shows.
TEST_F(VispenTest, EachCompositeTickShowsTheWholeBlendOfBothFrames) {
  constexpr int kW = 37, kH = 6;  // rows that end off the SIMD step
  host_.ChangeView(instance_, kW + 1, kH, 1.0f);  // the view is made even: 38 wide
  Join();
  Send("PLUGIN_TAVLA_SHOWCOURSE", Json::Value(7), 2);
  Tick();
  Writer course, board;
  ASSERT_TRUE(course.Open(7, "vispen-c7-" + registry_));
  ASSERT_TRUE(board.Open(0, "vispen-wb-" + registry_));
  const int w = kW + 1;
  // Each turn shifts every byte by 41, so a row left over from an earlier slide shows up in the
  // comparison.
  auto slide = [&](int turn) {
    std::vector<uint8_t> px(static_cast<size_t>(w) * kH * 4);
    for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(i * 3 + turn * 41);
    return px;
  };
  // Strokes in the given rows, with every kind of alpha along them.
  auto strokes = [&](std::vector<int> rows, int seed) {
    // Rows without a stroke have alpha 0 and show the course alone. A row erased since the last
    // board must therefore be redone, although the new board has nothing in it.
    std::vector<uint8_t> px(static_cast<size_t>(w) * kH * 4, 0);
    for (int row : rows) {
      for (int x = 0; x < w; ++x) {
        uint8_t* p = &px[(static_cast<size_t>(row) * w + x) * 4];
        p[0] = static_cast<uint8_t>(x * 9 + seed), p[1] = static_cast<uint8_t>(seed * 5), p[2] = 200;
        p[3] = static_cast<uint8_t>((x * 29 + row * 7 + seed) % 256);
      }
    }
    return px;
  };
  // The plug-in's own full composite is the reference here; its pixel rule is checked by itself in
  // the VispenComposite tests below.
  auto composite = reinterpret_cast<void (*)(uint8_t*, size_t, const uint8_t*, size_t, const uint8_t*, size_t)>(
      host_.Symbol("VispenComposite"));
  ASSERT_TRUE(composite);
  struct Step {
    int turn;  // -1: the slide is not written
    // Used only when writeBoard is set; otherwise the strokes of the last written board stay.
    std::vector<int> rows;
    bool writeBoard;
  };
  // The order matters, as each step builds on the frames before it: the third erases row 1 and
  // keeps row 4, the fourth turns the slide under a standing stroke, and the last moves the
  // strokes to other rows.
  const Step steps[] = {{0, {}, true},        {-1, {1, 4}, true}, {-1, {4}, true},  {1, {4}, false},
                        {-1, {}, true},       {2, {0, 5}, true},  {-1, {0, 5}, true}, {3, {}, false},
                        {-1, {2, 3}, true}};
  // Both hold the frames last written, so a step that writes only one still compares against the
  // right other. The first step writes both, so b is never empty at the comparison.
  std::vector<uint8_t> c = slide(0), b;
  int seed = 0;
  for (const Step& step : steps) {
    if (step.turn >= 0) {
      c = slide(step.turn);
      course.Write(w, kH, c);
    }
    if (step.writeBoard) {
      // The seed grows with each written board, so strokes in the same rows still differ in colour
      // and alpha from those before.
      b = strokes(step.rows, ++seed);
      board.Write(w, kH, b);
    }
    Tick();
    std::vector<uint8_t> expected(c.size());
    composite(expected.data(), expected.size(), c.data(), c.size(), b.data(), b.size());
    ASSERT_EQ(host_.surface(instance_).pixels, expected) << "after the step of seed " << seed;
  }
}

TEST(VispenComposite, AlphaRules) {
  PluginHost host;
  ASSERT_TRUE(host.Load(QOR_VISPEN));
  auto composite = reinterpret_cast<void (*)(uint8_t*, size_t, const uint8_t*, size_t, const uint8_t*, size_t)>(
      host.Symbol("VispenComposite"));
  ASSERT_TRUE(composite);
  const uint8_t course[12] = {10, 20, 30, 40, 10, 20, 30, 40, 10, 20, 30, 40};
  // The alphas sit on the borders of the rule: 0 keeps the course, 180 is the last that blends and
  // 181 the first that takes the board.
  const uint8_t board[12] = {250, 250, 250, 0, 250, 250, 250, 180, 250, 250, 250, 181};
  uint8_t out[12] = {};
  // The board's 8 bytes cover two pixels, so the third stays at the zeros out began with. For the
  // second, red is (250 * 180 + 10 * 76) >> 8 = 178.
  composite(out, 12, course, 12, board, 8);  // the shortest bounds the pixels
  const uint8_t blended = static_cast<uint8_t>((250 * 180 + 10 * 76) >> 8);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 12),
            (std::vector<uint8_t>{10, 20, 30, 255, blended, static_cast<uint8_t>((250 * 180 + 20 * 76) >> 8),
                                  static_cast<uint8_t>((250 * 180 + 30 * 76) >> 8), 255, 0, 0, 0, 0}));
}

// Every alpha at every place of a group of pixels, and tails shorter than
// a group: the one-pixel blend rule, pixel by pixel.
TEST(VispenComposite, EveryAlphaAtEveryPlaceFollowsTheRule) {
  PluginHost host;
  ASSERT_TRUE(host.Load(QOR_VISPEN));
  auto composite = reinterpret_cast<void (*)(uint8_t*, size_t, const uint8_t*, size_t, const uint8_t*, size_t)>(
      host.Symbol("VispenComposite"));
  ASSERT_TRUE(composite);
  // The sizes lie below, at and just above 8 pixels. The last, 2309, runs through all alphas nine
  // times and leaves a tail of 5.
  for (size_t pixels : {size_t{1}, size_t{7}, size_t{8}, size_t{9}, size_t{256 * 9 + 5}}) {
    // Alpha is (i + shift) % 256, so one shift puts a given alpha at one place modulo 8, and the
    // eight shifts together put it at all of them.
    for (int shift = 0; shift < 8; ++shift) {
      // out starts as 1, so a fourth byte the composite leaves unwritten fails the check for 255.
      std::vector<uint8_t> course(pixels * 4), board(pixels * 4), out(pixels * 4, 1);
      for (size_t i = 0; i < pixels; ++i) {
        for (int k = 0; k < 4; ++k) {
          course[i * 4 + k] = static_cast<uint8_t>(i * 31 + k * 77 + shift);
          board[i * 4 + k] = static_cast<uint8_t>(i * 53 + k * 11 + 255 * (k == 1));
        }
        board[i * 4 + 3] = static_cast<uint8_t>((i + static_cast<size_t>(shift)) % 256);
      }
      composite(out.data(), out.size(), course.data(), course.size(), board.data(), board.size());
      for (size_t i = 0; i < pixels; ++i) {
        const unsigned a = board[i * 4 + 3];
        for (int k = 0; k < 3; ++k) {
          const unsigned c = course[i * 4 + k], w = board[i * 4 + k];
          // The two weights add up to 256, so the sum is at most 255 * 256 and the result fits a
          // byte without clamping.
          const unsigned want = a == 0 ? c : a > 180 ? w : (w * a + c * (256 - a)) >> 8;
          ASSERT_EQ(out[i * 4 + k], want) << "pixel " << i << " of " << pixels << ", alpha " << a << ", byte " << k;
        }
        ASSERT_EQ(out[i * 4 + 3], 255) << "pixel " << i;
      }
    }
  }
}

}  // namespace
