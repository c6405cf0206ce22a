// The whiteboard manager and its SDK callbacks over the real whiteboard
// library, rendering off screen on Mesa under Xvfb; frames are read back
// from the shared frame buffer the plug-in reads.
#include "native/tavla/TavlaMgr.h"

#include <gtest/gtest.h>
#include <log4cplus/appender.h>
#include <log4cplus/logger.h>
#include <log4cplus/spi/loggingevent.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../pulvar/pulvar_sink.h"
#include "TavlaSdk.h"
#include "business/Business.h"
#include "business/CBusiDataMgr.h"
#include "native/player/MediaManager.h"
#include "native/tavla/TavlaCallBack.h"
#include "qortest_temp_dir.h"
#include "qortest_xvfb.h"
#include "util/qorsharmem.h"
#ifdef QOR_SIGNAL_SERVER
#include "kit_h5_room.h"
#endif

namespace {

using client::TavlaMgr;
using client::CBusiDataMgr;

constexpr auto kWait = std::chrono::seconds(60);

// Every line of every logger, with a wait.
class Lines : public log4cplus::Appender {
 public:
  ~Lines() override { destructorImpl(); }
  void close() override {}
  std::vector<std::string> All() {
    std::lock_guard<std::mutex> guard(lock_);
    return lines_;
  }
  int Count(const std::string& part) {
    int n = 0;
    for (const std::string& line : All()) n += line.find(part) != std::string::npos;
    return n;
  }
  bool WaitFor(const std::string& part, int count = 1) {
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, kWait, [&] {
      int n = 0;
      for (const std::string& line : lines_) n += line.find(part) != std::string::npos;
      return n >= count;
    });
  }

 protected:
  void append(const log4cplus::spi::InternalLoggingEvent& event) override {
    {
      std::lock_guard<std::mutex> guard(lock_);
      lines_.push_back(event.getMessage());
    }
    changed_.notify_all();
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
};

// A listener that records "event|data|code".
class Recorder : public client::ITavlaSdkCallBack {
 public:
  void OnSdkResponse(const char* event, const char* data, int code) override {
    Add(std::string(event) + "|" + (data ? data : "") + "|" + std::to_string(code));
  }
  void OnGetEncodeH5(const char*) override {}
  void OnFontTexturePosition(int, const char*, const char*, const char*, int, unsigned, const int32_t[4]) override {}
  void OnViewPort(int, int, int, int) override {}
  std::vector<std::string> Events() {
    std::lock_guard<std::mutex> guard(lock_);
    return events_;
  }
  bool WaitFor(const std::string& event) {
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, kWait, [&] {
      for (const std::string& e : events_)
        if (e == event) return true;
      return false;
    });
  }
  // Waits for an event that begins with `prefix` and ends with `suffix`.
  bool WaitFor(const std::string& prefix, const std::string& suffix) {
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, kWait, [&] {
      for (const std::string& e : events_)
        if (e.rfind(prefix, 0) == 0 && e.size() >= suffix.size() &&
            e.compare(e.size() - suffix.size(), suffix.size(), suffix) == 0)
          return true;
      return false;
    });
  }

 private:
  void Add(std::string line) {
    {
      std::lock_guard<std::mutex> guard(lock_);
      events_.push_back(std::move(line));
    }
    changed_.notify_all();
  }
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<std::string> events_;
};

class TavlaMgrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = log4cplus::Logger::getRoot();
    level_ = root_.getLogLevel();
    root_.setLogLevel(log4cplus::TRACE_LOG_LEVEL);
    lines_ = new Lines;
    root_.addAppender(log4cplus::SharedAppenderPtr(lines_));
    client::business::SetFoldersForTesting(dir_.path() + "/", dir_.path() + "/course/");
    CBusiDataMgr::GetInstance()->SetUserId("7");
  }
  void TearDown() override {
    client::tavla::RemoveSdkCallBack(&recorder_);
    // The library's threads end before the process does.
    if (mgr()->IsWorkerRunning()) mgr()->LeaveRoom();
    tavlaUninitialize();
    root_.removeAppender(log4cplus::SharedAppenderPtr(lines_));
    root_.setLogLevel(level_);
    client::business::SetFoldersForTesting("", "");
  }
  TavlaMgr* mgr() { return TavlaMgr::GetInstance(); }

  // The whiteboard library up, bound off screen in lesson preparation, with
  // the course registry open under the client GUID.
  void JoinPreparing() {
    ASSERT_TRUE(qortest::Xvfb::Ensure());
    ASSERT_TRUE(qor::qorsharmem::GetInstance()->initialize(CBusiDataMgr::GetInstance()->GetClientGuid().c_str()));
    client::tavla::AddSdkCallBack(&recorder_);
    ASSERT_EQ(1, mgr()->PrepareClass(true));
    mgr()->JoinRoom(1000);
    ASSERT_TRUE(recorder_.WaitFor("onJoinRoom|", "|200")) << Dump(recorder_.Events());
    ASSERT_TRUE(recorder_.WaitFor("onOpenglSuport|", "")) << Dump(recorder_.Events());
  }
  // The frame buffer the registry names for course 0, opened read-only.
  bool OpenFrames(qor::_qor_course_mem* frames) {
    char name[64] = {};
    if (!qor::qorsharmem::GetInstance()->Find(0, 0, name)) return false;
    return qor::OpenFrameBuffer(frames, name);
  }
  // Waits for a frame newer than `after` that `ok` accepts; its pixels.
  bool WaitFrame(qor::_qor_course_mem& frames, uint64_t after, std::vector<uint8_t>* pixels,
                 qor::FrameHeader* header, const std::function<bool(const std::vector<uint8_t>&, int, int)>& ok) {
    const auto end = std::chrono::steady_clock::now() + kWait;
    uint64_t seen = after;
    while (std::chrono::steady_clock::now() < end) {
      const uint64_t counter = qor::ReadFrameCounter(frames);
      if (counter > seen) {
        seen = counter;
        pixels->assign(qor::kFrameMaxLength, 0);
        const size_t n = qor::ReadFrame(frames, header, pixels->data(), pixels->size());
        pixels->resize(n);
        if (ok(*pixels, header->width, header->height)) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  static std::string Dump(const std::vector<std::string>& lines) {
    std::string all;
    for (const auto& l : lines) all += l + "\n";
    return all;
  }

  log4cplus::Logger root_;
  log4cplus::LogLevel level_ = log4cplus::NOT_SET_LOG_LEVEL;
  Lines* lines_ = nullptr;
  qortest::TempDir dir_;
  Recorder recorder_;
};

// Pixels of the colour (r, g, b within 40) in the box.
int CountColour(const std::vector<uint8_t>& px, int width, int height, int x0, int y0, int x1, int y1, int r, int g,
                int b) {
  int n = 0;
  for (int y = std::max(0, y0); y < std::min(height, y1); ++y) {
    for (int x = std::max(0, x0); x < std::min(width, x1); ++x) {
      const size_t at = (static_cast<size_t>(y) * width + x) * 4;
      if (at + 3 >= px.size()) return n;
      n += std::abs(px[at] - r) < 40 && std::abs(px[at + 1] - g) < 40 && std::abs(px[at + 2] - b) < 40;
    }
  }
  return n;
}

TEST(TavlaHexColour, DigitsAndOthers) {
  struct Case {
    const char* text;
    uint32_t value;
  };
  for (const Case& c : {Case{"ff0000", 0xFF0000u}, Case{"00FF00", 0x00FF00u}, Case{"0f0", 0x0F0u},
                        Case{"12345678", 0x12345678u}, Case{"", 0u}, Case{"g0", 0xFFFFFFF0u}}) {
    EXPECT_EQ(c.value, client::tavla::ParseHexColor(c.text)) << c.text;
  }
  // The low 24 bits are the colour: a stray character shows above them only.
  EXPECT_EQ(0x00FF00u, client::tavla::ParseHexColor("x00ff00") & 0xFFFFFFu);
}

TEST_F(TavlaMgrTest, TheFirstListenerStartsTheLibraryOnce) {
  Recorder second, third;
  client::tavla::AddSdkCallBack(&recorder_);
  EXPECT_EQ(1, lines_->Count("tavlaInitialize : 0"));
  EXPECT_EQ(1, lines_->Count("new tavla sdk callback instance"));
  EXPECT_TRUE(std::filesystem::exists(dir_.path() + "/tavla.log"));
  client::tavla::AddSdkCallBack(&second);
  EXPECT_EQ(1, lines_->Count("tavlaInitialize : "));
  client::tavla::RemoveSdkCallBack(&recorder_);
  client::tavla::RemoveSdkCallBack(&second);
  client::tavla::AddSdkCallBack(&third);
  EXPECT_EQ(1, lines_->Count("tavlaInitialize : 368100"));
  client::tavla::RemoveSdkCallBack(&third);
}

TEST_F(TavlaMgrTest, AJoinInPreparationBindsTheViewAndFramesReachTheSharedBuffer) {
  JoinPreparing();
  if (HasFatalFailure()) return;
  const std::vector<std::string> events = recorder_.Events();
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ("onSetUuid|" + CBusiDataMgr::GetInstance()->GetClientGuid() + "|200", events[0]);
  EXPECT_EQ(0u, events[1].rfind("onJoinRoom|", 0));
  // The first bind sets up GL, which on a loaded machine can outlast the
  // library's own 10 s wait (368501); a later bind finds it up.
  EXPECT_TRUE(events[2] == "onOpenglSuport||0" || events[2] == "onOpenglSuport||368501") << events[2];
  EXPECT_TRUE(mgr()->IsWorkerRunning());
  EXPECT_EQ(1000, CBusiDataMgr::GetInstance()->GetTavlaRoomId());

  // A second join keeps the one worker, and binds.
  mgr()->JoinRoom(1000);
  EXPECT_TRUE(mgr()->IsWorkerRunning());
  EXPECT_TRUE(recorder_.WaitFor("onOpenglSuport||0")) << Dump(recorder_.Events());

  // The registry names the buffer; a reader of its own sees the frames.
  char name[64] = {};
  ASSERT_TRUE(lines_->WaitFor("tavla filemapping success. name = "));
  ASSERT_TRUE(qor::qorsharmem::GetInstance()->Find(0, 0, name));
  EXPECT_EQ(32u, std::string(name).size());
  qor::_qor_course_mem frames;
  ASSERT_TRUE(OpenFrames(&frames));
  std::vector<uint8_t> pixels;
  qor::FrameHeader header{};
  ASSERT_TRUE(WaitFrame(frames, 0, &pixels, &header, [](const std::vector<uint8_t>&, int, int) { return true; }));
  EXPECT_EQ(960, header.width);
  EXPECT_EQ(720, header.height);
  EXPECT_EQ(960 * 720 * 4, header.length);
  const uint64_t first = header.counter;

  // A red pen stroke from the worker shows in a later frame.
  mgr()->OnSelectPaintMode(1, 0, true);
  mgr()->SetPaintColor("#ff0000");
  mgr()->PushMouseAction(0, 300, 300);
  for (int x = 310; x <= 600; x += 10) mgr()->PushMouseAction(2, x, 300);
  mgr()->PushMouseAction(1, 600, 300);
  ASSERT_TRUE(WaitFrame(frames, first, &pixels, &header, [](const std::vector<uint8_t>& px, int w, int h) {
    return CountColour(px, w, h, 350, 290, 550, 310, 255, 0, 0) > 100;
  }));
  EXPECT_GT(header.counter, first);

  mgr()->LeaveRoom();
  EXPECT_FALSE(mgr()->IsWorkerRunning());
  // Without a worker a leave returns at once.
  mgr()->LeaveRoom();
  EXPECT_FALSE(mgr()->IsWorkerRunning());
}

TEST_F(TavlaMgrTest, ViewSizesAreEvenAndReachTheCoursePlayers) {
  client::MediaManager::GetInstance()->ClearCalls();
  mgr()->OnDidchangeView(961, 721);
  EXPECT_EQ(962, mgr()->GetViewWidth());
  EXPECT_EQ(722, mgr()->GetViewHeight());
  EXPECT_EQ(std::vector<std::string>{"ResizeAll 962 722"}, client::MediaManager::GetInstance()->Calls());
  client::MediaManager::GetInstance()->ClearCalls();
  mgr()->OnDidchangeView(0, 500);
  mgr()->OnDidchangeView(500, 0);
  EXPECT_EQ(962, mgr()->GetViewWidth());
  EXPECT_TRUE(client::MediaManager::GetInstance()->Calls().empty());
  // Before the first join the renderer is not touched.
  EXPECT_EQ(0, lines_->Count("TavlaMgr::OnJoinRoom. pdf in canvas"));
}

TEST_F(TavlaMgrTest, FramesAreCutToTheBufferAndStudentsDrawOnTheCanvas) {
  ASSERT_TRUE(qor::qorsharmem::GetInstance()->initialize(CBusiDataMgr::GetInstance()->GetClientGuid().c_str()));
  std::vector<uint8_t> big(2100 * 2100 * 4, 0x5A);
  ASSERT_EQ(0, client::tavla::SendToRenderPlugin(2000, 2000, big.data(), nullptr));
  qor::_qor_course_mem frames;
  ASSERT_TRUE(OpenFrames(&frames));
  std::vector<uint8_t> pixels(qor::kFrameMaxLength);
  qor::FrameHeader header{};
  qor::ReadFrame(frames, &header, pixels.data(), pixels.size());
  EXPECT_EQ(16000000, header.length);
  EXPECT_EQ(1u, header.counter);
  ASSERT_EQ(0, client::tavla::SendToRenderPlugin(2100, 2100, big.data(), nullptr));
  qor::ReadFrame(frames, &header, pixels.data(), pixels.size());
  EXPECT_EQ(16777184, header.length);
  EXPECT_EQ(2100, header.width);
  EXPECT_EQ(2u, header.counter);
  EXPECT_EQ(0x5A, pixels[16777183]);
}

TEST_F(TavlaMgrTest, SavesReportTheLibrarysCodeAndLeavesEndTheLeaveWait) {
  client::tavla::AddSdkCallBack(&recorder_);
  client::tavla::onSave(0, 1000, 0, 0);
  client::tavla::onSave(368140, 1000, 0, 0);
  EXPECT_EQ((std::vector<std::string>{"onSaveBlackBord||200", "onSaveBlackBord||368140"}), recorder_.Events());
  EXPECT_EQ(0, mgr()->SaveBlackBoard(""));
  EXPECT_EQ(0, lines_->Count("SaveBlackBoard = "));
  client::tavla::onLeaveRoom(1, 200);
  EXPECT_EQ(1, lines_->Count("LeaveSigal: onLeaveRoom "));
}

TEST_F(TavlaMgrTest, ScrollsScaleOnlyTheirOwnType) {
  client::tavla::AddSdkCallBack(&recorder_);
  mgr()->ScrollActive(1, 10.5, 2.0f);
  mgr()->ScrollActive(0, 10.5, 2.0f);
  mgr()->ScrollActive(0, 10.5, 1.0f);
  EXPECT_EQ(3, lines_->Count("ScrollActive rc = "));
  // The library's own trace of what it was asked.
  std::ifstream log(dir_.path() + "/tavla.log");
  const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  const size_t one = text.find("moveViewVertical(type:1, ylen:10)");
  const size_t two = text.find("moveViewVertical(type:0, ylen:21)");
  const size_t three = text.find("moveViewVertical(type:0, ylen:10)");
  ASSERT_NE(std::string::npos, one);
  ASSERT_NE(std::string::npos, two);
  ASSERT_NE(std::string::npos, three);
  EXPECT_LT(one, two);
  EXPECT_LT(two, three);
}

#ifdef QOR_SIGNAL_SERVER
TEST_F(TavlaMgrTest, AtTheRoomServerTheJoinCarriesRoomRoleAndPassword) {
  setenv("QOR_TAVLA_ROOM_PASSWORD", "246810", 1);  // read when the configuration is first made
  qortest::PulvarSink sink;
  qortest::KitH5Room room;
  ASSERT_TRUE(room.Start(false));
  client::tavla::AddSdkCallBack(&recorder_);
  ASSERT_EQ(0, lines_->Count("tavlaInitialize : 368100"));
  EXPECT_EQ(0, mgr()->SetUserID("7"));
  ASSERT_EQ(0, room.server.RoomCommand("core wb rule JoinRoomReq error 500"));
  mgr()->JoinRoom(1000);
  EXPECT_FALSE(room.server.WaitRoomLine({"32 ", "JoinRoomReq", "roomID: 1000", "password: \"246810\"", "roleID: 1"})
                   .empty())
      << Dump(room.server.RoomLines());
  ASSERT_TRUE(recorder_.WaitFor("onOpenglSuport||0"));
  EXPECT_EQ(0u, recorder_.Events()[1].rfind("onJoinRoom|", 0));
  EXPECT_EQ("500", recorder_.Events()[1].substr(recorder_.Events()[1].rfind('|') + 1));
  bool reported = false;
  for (const Json::Value& a : sink.Events())
    reported |= a[1].asString() == "zud_tavla" && a[5].asInt() == 6060000 && a[8].asString() == "onjoinroom. code = 500";
  EXPECT_TRUE(reported);
  for (const std::string& line : lines_->All()) EXPECT_EQ(std::string::npos, line.find("246810")) << line;
  // The library was handed the server list whole.
  std::ifstream log(dir_.path() + "/tavla.log");
  const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(std::string::npos, text.find("{\"restServers\":[\"")) << text.substr(0, 2000);
  mgr()->LeaveRoom();
  room.Stop();
}
#endif

}  // namespace
