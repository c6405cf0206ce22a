// Send switches, screen and window sharing, recordings, live streams and the
// in-call requests of the call state machine, on the real media engine with
// the screens and windows of a private X server.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../../uikit/pulvar/pulvar_sink.h"
#include "QuvMedia.h"
#include "Utility/common/TraceLog.h"
#include "call/QuvCallStateMachine.h"
#include "qortest_temp_dir.h"
#include "qortest_trace_lines.h"
#include "CallMachineTestSupport.h"
#include "qortest_x_desktop.h"

namespace {

using callmachinetest::EngineLines;
using callmachinetest::HasLine;
using callmachinetest::ShareMachine;
using callmachinetest::WaitFor;
using vantor::QuvCallStateMachine;
using vantor::Quvcallsession;

// What the engine was handed for a channel's send codec, before it adjusts
// the record: the first trace line of each QuvMedia_set_send_codec_video.
struct SentCodec {
  int width = -1, height = -1, start = -1, max = -1, min = -1;
};

std::vector<SentCodec> SentCodecs(const std::vector<std::string>& lines, int channel) {
  std::vector<SentCodec> out;
  const std::string tag = "QuvMedia_set_send_codec_video";
  const std::string begins = "begins..., channelid:" + std::to_string(channel) + " ";
  bool second = false;  // each call logs the record twice: given, then adjusted
  for (const auto& line : lines) {
    if (line.find(tag) == std::string::npos || line.find(begins) == std::string::npos) continue;
    second = !second;
    if (!second) continue;
    SentCodec c;
    const char* p = std::strstr(line.c_str(), "videoCodec(width:");
    if (p == nullptr) continue;
    std::sscanf(p, "videoCodec(width:%d height:%d", &c.width, &c.height);
    if (const char* b = std::strstr(p, "startBitrate:")) {
      std::sscanf(b, "startBitrate:%d, maxBitrate:%d, minBitrate:%d", &c.start, &c.max, &c.min);
    }
    out.push_back(c);
  }
  return out;
}
std::vector<SentCodec> SentCodecs(int channel) { return SentCodecs(EngineLines::Take(), channel); }

class CallMachineShare : public ::testing::Test {
 protected:
  // Two monitors of 1366x768 side by side.
  static void SetUpTestSuite() { desk_ = new qortest::XDesktop("2732x768x24", {{0, 0, 1366, 768}, {1366, 0, 1366, 768}}); }
  static void TearDownTestSuite() {
    delete desk_;
    desk_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(desk_->ok()) << "no Xvfb with two monitors";
    editor_ = desk_->Make(10, 10, 200, 100, 0x303030, "editor-window-with-a-title-longer-than-thirty-two-bytes");
    browser_ = desk_->Make(20, 20, 200, 100, 0x404040, "browser");
    terminal_ = desk_->Make(30, 30, 200, 100, 0x505050, "terminal");
    SetTraceLogFileName((dir_ / "trace.log").c_str());
    SetTraceLogLevel(vantor::kTraceDebug);
    OpenTraceLog();
    SetTraceLogCallback(&qortest::TraceLines::Capture);
    machine_.Init();
    ASSERT_EQ(0, machine_.SetMediaTrace(true, (dir_ / "media.log").c_str(), &EngineLines::Hook, 0, 10));
    qortest::TraceLines::Take();
  }
  void TearDown() override {
    if (share_channel_ >= 0) machine_.mediaLayer()->QuvML_delete_channel(&share_channel_, true);
    machine_.SetMediaTrace(false, nullptr, nullptr, 0, 0);
    machine_.Stop();
    SetTraceLogCallback(nullptr);
    CloseTraceLog();
    for (Window* w : {&editor_, &browser_, &terminal_}) {
      if (*w != 0) desk_->Destroy(*w);
      *w = 0;
    }
    EngineLines::Take();
  }

  // A call made through the machine (the current one) with a share channel
  // whose send codec is usable, sharing the machine's desktop capture.
  Quvcallsession* CallWithShareChannel(const char* callid, int call_type) {
    machine_.MakeCall(callid, call_type, "bob", 0, "", "", false, 3);
    if (!WaitFor([&] { return machine_.callState(callid) == vantor::stOutSendInviteWaitCTAlerting; })) return nullptr;
    Quvcallsession* s = machine_.FindSession(callid);
    machine_.mediaLayer()->QuvML_audio_create_channel(&share_channel_, true);
    QuvMediaVideoCodec codec{};
    for (const auto& c : machine_.videoCodecs()) {
      if (strcasecmp(c.plName, "VP8") == 0) codec = c;
    }
    codec.width = 320;
    codec.height = 240;
    QuvMedia_set_send_codec_video(share_channel_, &codec);
    s->m_channelidShare = share_channel_;
    s->m_deviceidShare = machine_.shareDeviceId();
    EngineLines::Take();
    return s;
  }
  SentCodec LastSent() {
    const auto sent = SentCodecs(share_channel_);
    return sent.empty() ? SentCodec{} : sent.back();
  }

  static qortest::XDesktop* desk_;
  Window editor_ = 0, browser_ = 0, terminal_ = 0;
  qortest::TempDir dir_;
  ShareMachine machine_;
  int share_channel_ = -1;
};
qortest::XDesktop* CallMachineShare::desk_ = nullptr;

TEST_F(CallMachineShare, ShareDeviceListHoldsScreensThenWindows) {
  vantor::ShareDeviceInfo* list = nullptr;
  ASSERT_EQ(5, machine_.getShareDeviceInfo(&list));
  ASSERT_NE(nullptr, list);
  EXPECT_STREQ("desktop 0", list[0].name);
  EXPECT_STREQ("desktop 1", list[1].name);
  EXPECT_EQ(0, list[1].type);
  EXPECT_EQ(1, list[1].id);
  EXPECT_EQ(static_cast<int64_t>(editor_), list[2].id);
  EXPECT_EQ(1, list[2].type);
  // Only the engine's 31 title bytes; the rest of the name stays zero.
  EXPECT_EQ(0, std::memcmp(list[2].name, "editor-window-with-a-title-longer-than", 31));
  EXPECT_TRUE(std::all_of(list[2].name + 31, list[2].name + sizeof(list[2].name), [](char c) { return c == 0; }));
  EXPECT_STREQ("terminal", list[4].name);

  // Without windows the list is the two screens.
  for (Window* w : {&editor_, &browser_, &terminal_}) {
    desk_->Destroy(*w);
    *w = 0;
  }
  EXPECT_EQ(2, machine_.getShareDeviceInfo(&list));
  EXPECT_EQ(1, list[1].id);

  vantor::ScreenInfo* screens = nullptr;
  EXPECT_EQ(2, machine_.getShareScreenInfo(&screens));
  EXPECT_EQ(1, screens[1].id);
  // The level follows the capture size at the share rate.
  QuvCallStateMachine other(nullptr);
  other.setLevelIdc(1366, 768, 5.0f, 0);
  machine_.setLevelIdc(0, 0, 0, 52);
  machine_.getShareDeviceSize(0, 1, nullptr, nullptr);
  machine_.getShareScreenInfo(&screens);
  EXPECT_EQ(other.levelIdc(), machine_.levelIdc());
}

TEST_F(CallMachineShare, SelectionSizesTheCurrentCallsShareStream) {
  Quvcallsession* s = CallWithShareChannel("share-1", 1);
  ASSERT_NE(nullptr, s);
  struct Row {
    const char* what;
    std::function<void()> setup;
    float scale;
    int width, height;
  };
  const Row rows[] = {
      {"scale 1, divisor 8", [] {}, 1.0f, 1360, 768},
      {"scale 0.5", [] {}, 0.5f, 680, 384},
      {"fixed 1280x720", [&] { machine_.setShareScaleMode(1, 1280, 720); }, 0.5f, 1280, 720},
      {"fixed with 0x0 keeps the size", [&] { machine_.setShareScaleMode(1, 0, 0); }, 0.5f, 1280, 720},
      {"scale 0 keeps 0.5", [&] { machine_.setShareScaleMode(0, 0, 0); }, 0.0f, 680, 384},
  };
  for (const auto& row : rows) {
    row.setup();
    EXPECT_EQ(0, machine_.selectShareDevice(0, 1, 15, row.scale)) << row.what;
    const SentCodec c = LastSent();
    EXPECT_EQ(row.width, c.width) << row.what;
    EXPECT_EQ(row.height, c.height) << row.what;
    const uint32_t start = QuvCallStateMachine::SetVideoCodeStartBitrate(row.width, row.height, 15);
    EXPECT_EQ(static_cast<int>(start), c.start) << row.what;
    EXPECT_EQ(static_cast<int>(start / 2), c.min) << row.what;
    EXPECT_EQ(static_cast<int>(start * 3 / 2), c.max) << row.what;
  }
  EXPECT_EQ(15, machine_.shareFrameRate());
  machine_.selectShareDevice(0, 1, 60, 1.0f);
  EXPECT_EQ(15, machine_.shareFrameRate());

  // A configured bit rate replaces the formula.
  machine_.setVideoBitRates(600);
  machine_.selectShareDevice(0, 1, 15, 1.0f);
  const SentCodec c = LastSent();
  EXPECT_EQ(600, c.start);
  EXPECT_EQ(300, c.min);
  EXPECT_EQ(900, c.max);

  // An unset capture size counts as 640x480: the selected window is gone.
  machine_.selectShareDevice(1, terminal_, 15, 1.0f);
  desk_->Destroy(terminal_);
  machine_.setVideoBitRates(0);
  machine_.selectShareDevice(1, terminal_, 15, 1.0f);
  terminal_ = 0;
  const SentCodec unset = LastSent();
  EXPECT_EQ(640, unset.width);
  EXPECT_EQ(480, unset.height);

  // The share SSRC gets media type 2 and its attribute bits.
  s->m_LocalShareSSRC = 0xF5;
  machine_.selectShareDevice(0, 1, 15, 1.0f);
  EXPECT_EQ(0xE3u, s->m_LocalShareSSRC);
}

TEST_F(CallMachineShare, ASharedWindowThatChangesSizeResizesTheShareEncoder) {
  Quvcallsession* s = CallWithShareChannel("resize-1", 1);
  ASSERT_NE(nullptr, s);
  ASSERT_EQ(0, machine_.selectShareDevice(0, 1, 15, 1.0f));
  s->m_LocalShareSSRC = 0xF5;
  EngineLines::Take();
  // Kept whole: a call's two lines may fall into two takes, and are told
  // apart by their order.
  std::vector<std::string> lines;
  std::vector<int> widths;
  auto sent_after = [&](int width) {
    const size_t before = SentCodecs(lines, share_channel_).size();
    std::vector<SentCodec> sent;
    WaitFor([&] {
      for (std::string& l : EngineLines::Take()) lines.push_back(std::move(l));
      sent = SentCodecs(lines, share_channel_);
      return sent.size() > before && sent.back().width == width;
    });
    widths.clear();
    for (size_t i = before; i < sent.size(); ++i) widths.push_back(sent[i].width);
    return sent.size() > before ? sent.back() : SentCodec{};
  };
  // As the capturer reports it, from its own thread: another channel's
  // change is ignored, the share channel's is aligned to 8 and re-rated.
  std::thread engine([&] {
    QuvCallStateMachine::OnShareWindowChange(share_channel_ + 100, 800, 600);
    QuvCallStateMachine::OnShareWindowChange(share_channel_, 1003, 601);
  });
  engine.join();
  const SentCodec resized = sent_after(1000);
  EXPECT_EQ(600, resized.height);
  const uint32_t start = QuvCallStateMachine::SetVideoCodeStartBitrate(1000, 600, 15);
  EXPECT_EQ(static_cast<int>(start), resized.start);
  EXPECT_EQ(static_cast<int>(start / 2), resized.min);
  EXPECT_EQ(static_cast<int>(start * 3 / 2), resized.max);
  EXPECT_EQ(0xE3u, s->m_LocalShareSSRC);
  EXPECT_EQ(std::vector<int>{1000}, widths);

  machine_.setShareScaleMode(1, 1280, 720);
  QuvCallStateMachine::OnShareWindowChange(share_channel_, 500, 300);
  EXPECT_EQ(720, sent_after(1280).height);
}

TEST_F(CallMachineShare, SelectionLeavesTheShareStreamOfCallsThatCannotShare) {
  Quvcallsession* s = CallWithShareChannel("share-2", 1);
  ASSERT_NE(nullptr, s);
  struct Row {
    const char* what;
    std::function<void()> setup;
    std::function<void()> undo;
  };
  const Row rows[] = {
      {"stEnd", [&] { s->state = vantor::stEnd; }, [&] { s->state = vantor::stOutSendInviteWaitCTAlerting; }},
      {"stSendCancelWait200", [&] { s->state = vantor::stSendCancelWait200; },
       [&] { s->state = vantor::stOutSendInviteWaitCTAlerting; }},
      {"stContinueWaitBye200", [&] { s->state = vantor::stContinueWaitBye200; },
       [&] { s->state = vantor::stOutSendInviteWaitCTAlerting; }},
      {"type 6 outside sub-state 6", [&] { s->callType = 6; }, [&] { s->callType = 1; }},
      {"type 7 outside sub-state 7", [&] { s->callType = 7; }, [&] { s->callType = 1; }},
      {"no share device", [&] { s->m_deviceidShare = -1; }, [&] { s->m_deviceidShare = machine_.shareDeviceId(); }},
  };
  for (const auto& row : rows) {
    row.setup();
    EXPECT_EQ(0, machine_.selectShareDevice(1, browser_, 20, 0.75f)) << row.what;
    EXPECT_TRUE(SentCodecs(share_channel_).empty()) << row.what;
    // The stored choice changes all the same.
    EXPECT_EQ(20, machine_.shareFrameRate());
    EXPECT_EQ(1, machine_.shareType());
    EXPECT_EQ(static_cast<int64_t>(browser_), machine_.shareSelectedId());
    row.undo();
    machine_.selectShareDevice(0, 0, 5, 1.0f);
    EngineLines::Take();
  }
  // Type 6 in its second-stream sub-state is sized.
  s->callType = 6;
  s->TalkSubStat = 6;
  machine_.selectShareDevice(0, 1, 15, 1.0f);
  EXPECT_EQ(1360, LastSent().width);

  // A send codec of all zeros is unusable.
  s->callType = 1;
  int bare = -1;
  machine_.mediaLayer()->QuvML_audio_create_channel(&bare, true);
  s->m_channelidShare = bare;
  EngineLines::Take();
  machine_.selectShareDevice(0, 1, 15, 1.0f);
  EXPECT_TRUE(SentCodecs(bare).empty());
  EXPECT_TRUE(HasLine(qortest::TraceLines::Take(), "callid=share-2, tempVideoCodec err"));
  s->m_channelidShare = share_channel_;
  machine_.mediaLayer()->QuvML_delete_channel(&bare, true);
}

TEST_F(CallMachineShare, LocalShareSwitchByCallType) {
  bool on = false;
  // No call id and no call: stored, 0.
  EXPECT_EQ(0, machine_.setLocalShareDevice(nullptr, true));
  EXPECT_EQ(0, machine_.getLocalShareDevice(&on));
  EXPECT_TRUE(on);
  EXPECT_EQ(171500, machine_.getLocalShareDevice(nullptr));
  EXPECT_EQ(171500, machine_.setLocalShareDevice("nobody", false));

  Quvcallsession* s = CallWithShareChannel("share-3", 1);
  ASSERT_NE(nullptr, s);
  // Type 6 without floor control: refused, the switch still stored.
  s->callType = 6;
  s->m_isBfcp = 0;
  EXPECT_EQ(171509, machine_.setLocalShareDevice("share-3", true));
  EXPECT_EQ(0, machine_.getLocalShareDevice(&on));
  EXPECT_TRUE(on);

  // Type 6 with floor control: switching on re-selects (sizing the share
  // stream in sub-state 6); the floor messages go to the call's queue.
  s->m_isBfcp = 1;
  s->TalkSubStat = 6;
  machine_.selectShareDevice(0, 1, 15, 1.0f);
  EngineLines::Take();
  EXPECT_EQ(0, machine_.setLocalShareDevice("share-3", true));
  EXPECT_EQ(1360, LastSent().width);
  // Off stops a capture that never started: the engine's -1.
  EXPECT_EQ(-1, machine_.setLocalShareDevice("share-3", false));
  EXPECT_EQ((std::vector<int>{120, 121}), machine_.Taken("share-3", {120, 121}, 2));

  // Type 7 in a conference, sub-state 7: on starts the capture.
  s->callType = 7;
  s->TalkSubStat = 7;
  s->confId = "conf-7";
  qortest::TraceLines::Take();
  machine_.setLocalShareDevice("share-3", true);
  auto lines = qortest::TraceLines::Take();
  EXPECT_TRUE(HasLine(lines, "QuvML_start_desktop_share_capture ret=0,m_deviceidShare="));
  machine_.setLocalShareDevice("share-3", false);
  // Type 7 outside a conference with floor control queues the messages.
  s->confId.clear();
  machine_.setLocalShareDevice("share-3", true);
  machine_.setLocalShareDevice("share-3", false);
  EXPECT_EQ((std::vector<int>{120, 121, 120, 121}), machine_.Taken("share-3", {120, 121}, 4));

  // Type 1 with a pending command: it runs once and is cleared.
  s->callType = 1;
  s->confId.clear();
  s->pendingCmdData = R"({"roomid":"r1"})";
  qortest::TraceLines::Take();
  EXPECT_EQ(0, machine_.setLocalShareDevice("share-3", true));
  lines = qortest::TraceLines::Take();
  EXPECT_TRUE(HasLine(lines, "SipMessageCmdDataProcess,data={\"roomid\":\"r1\"}"));
  EXPECT_FALSE(HasLine(lines, "QuvML_start_desktop_share_capture"));
  EXPECT_TRUE(s->pendingCmdData.empty());
  machine_.setLocalShareDevice("share-3", false);

  // Without one: the capture starts and the window chosen earlier is
  // selected again, by its own id.
  machine_.selectShareDevice(1, browser_, 10, 1.0f);
  machine_.getShareDeviceSize(0, 0, nullptr, nullptr);  // the engine now points at screen 0
  qortest::TraceLines::Take();
  EXPECT_EQ(0, machine_.setLocalShareDevice("share-3", true));
  lines = qortest::TraceLines::Take();
  EXPECT_TRUE(HasLine(lines, "QuvML_start_desktop_share_capture ret=0,tmpcall->m_deviceidShare="));
  EXPECT_TRUE(HasLine(lines, "type= 1 ,id=" + std::to_string(browser_) + ",maxFps=10"));
  EXPECT_EQ(0, machine_.setLocalShareDevice("share-3", false));
}

TEST_F(CallMachineShare, SendSwitchesLogAndReportLocalVideoPush) {
  qortest::PulvarSink sink;
  EXPECT_EQ(-1, machine_.StopSendChannelVideo("x"));
  EXPECT_TRUE(HasLine(qortest::TraceLines::Take(), "[VideoLive] <x> Video Stop Send Error, Not Found Call Session\n"));
  EXPECT_EQ(-1, machine_.StartSendChannelAudio("x"));
  EXPECT_TRUE(sink.Events().empty());

  machine_.MakeCall("send-1", 1, "bob", 0, "", "", false, 3);
  ASSERT_TRUE(WaitFor([&] { return machine_.callState("send-1") == vantor::stOutSendInviteWaitCTAlerting; }));
  int audio = -1, video = -1;
  ASSERT_TRUE(machine_.sessionChannels("send-1", &audio, &video));
  qortest::TraceLines::Take();
  const int started = machine_.StartSendChannelVideo("send-1");
  const int stopped = machine_.StopSendChannelVideo("send-1");
  const auto lines = qortest::TraceLines::Take();
  EXPECT_TRUE(HasLine(lines, "[VideoLive] <send-1> Video Start Send, ret=" + std::to_string(started)));
  EXPECT_TRUE(HasLine(lines, "[VideoLive] <send-1> Vdieo Stop Send, ret=" + std::to_string(stopped)));
  EXPECT_TRUE(HasLine(lines, "[PULVAR]: report pulvar str={\"status\": \"local video start push\""));
  const auto events = sink.Events();
  ASSERT_EQ(2u, events.size());
  EXPECT_EQ("Native-Common-SDK", events[0][0].asString());
  EXPECT_EQ("Sdk_Media", events[0][1].asString());
  EXPECT_EQ(3020040, events[0][5].asInt());
  EXPECT_EQ(1, events[0][6].asInt());
  const auto extra = qortest::ParseJson(events[0][8].asString());
  EXPECT_EQ("local video start push", extra["status"].asString());
  EXPECT_EQ(started, extra["ret"].asInt());
  EXPECT_EQ(3020041, events[1][5].asInt());
  EXPECT_EQ("local video stop push", qortest::ParseJson(events[1][8].asString())["status"].asString());

  // The audio switches reach the engine and send no telemetry.
  machine_.StopSendChannelAudio("send-1");
  machine_.StartSendChannelAudio("send-1");
  EXPECT_TRUE(HasLine(qortest::TraceLines::Take(), "[VideoLive] <send-1> Audio Start Send, ret="));
  EXPECT_EQ(2u, sink.Events().size());
}

TEST_F(CallMachineShare, ScreenShareActivityIsNotCarriedHere) {
  EXPECT_EQ(-171005, machine_.setScreenShareActivity(this));
  EXPECT_EQ(171500, machine_.setShareDeviceCodecDivision(0));
  EXPECT_EQ(8, machine_.shareDeviceCodecDivision());
}

}  // namespace

namespace {

// Start-up selects the first screen and keeps the default H.264 level: a
// 1280x720 screen at the share rate would make it 21. Listing the screens
// afterwards derives it from the capture size.
TEST(CallMachineShareStartUp, TheFirstScreenLeavesTheDefaultLevel) {
  qortest::XDesktop desk("1280x720x24", {});
  ASSERT_TRUE(desk.ok());
  ShareMachine machine;
  machine.Init();
  EXPECT_EQ(31, machine.levelIdc());
  vantor::ScreenInfo* screens = nullptr;
  ASSERT_EQ(1, machine.getShareScreenInfo(&screens));
  EXPECT_EQ(21, machine.levelIdc());  // 1280 x 720 x 5
  machine.Stop();
}

}  // namespace
