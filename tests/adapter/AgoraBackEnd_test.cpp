// The outside engine's back-end over the in-process engine of
// platform/agora: operations, event forwarding, pictures, managers, and the
// live request the signalling test server receives.
#include <gtest/gtest.h>
#include <libyuv.h>

#include <condition_variable>
#include <cstring>
#include <sstream>
#include <mutex>
#include <string>
#include <vector>

#include "AgoraDeviceManagers.h"
#include "AgoraObject.h"
#include "IDeviceManagers.h"
#include "SdkCalls.h"
#include "VideoSdkVantorImpl.h"
#include "adapter_log_capture.h"
#include "agora/LocalEngine.h"
#include "kit_signal_server.h"
#include "base/MsgData.pb.h"
#include "serviceConference/Quvprotobuf/AgoraLiveMessage.pb.h"

namespace {

using agora_engine::LocalEngine;
using vantor::CAgoraObject;
using vantor::IVideoSdk;

// The page's events, one text each.
class Events : public vantor::IVideoSdkEventHandler {
 public:
  // The text is appended to a std::string, so it must not be null.
  void onWarning(int code, const char* text) override { Add("warning " + std::to_string(code) + " " + text); }
  void onError(int code, const char* text) override { Add("error " + std::to_string(code) + " " + text); }
  void onJoinChannelSuccess(const char* channel, unsigned int uid, int elapsed) override {
    Add("join " + std::string(channel) + " " + std::to_string(uid) + " " + std::to_string(elapsed));
  }
  void onRejoinChannelSuccess(const char* channel, unsigned int uid, int elapsed) override {
    Add("rejoin " + std::string(channel) + " " + std::to_string(uid) + " " + std::to_string(elapsed));
  }
  void onLeaveChannel(const vantor::RtcStats_& s) override {
    // Four fields are enough to show that the record was carried over. std::to_string prints a
    // double with six decimals, so a usage of 0.5 becomes 0.500000.
    Add("leave " + std::to_string(s.duration) + " " + std::to_string(s.txBytes) + " " +
        std::to_string(s.userCount) + " " + std::to_string(s.cpuTotalUsage));
  }
  void onUserJoined(unsigned int uid, int elapsed, int role) override {
    Add("joined " + std::to_string(uid) + " " + std::to_string(elapsed) + " " + std::to_string(role));
  }
  void onUserOffline(unsigned int uid, vantor::USER_OFFLINE_REASON_TYPE_ reason) override {
    Add("offline " + std::to_string(uid) + " " + std::to_string(reason));
  }
  void onUserEnableLocalVideo(unsigned int uid, bool on) override {
    // The bool prints as 1 or 0.
    Add("video " + std::to_string(uid) + " " + std::to_string(on));
  }
  void onUserMuteVideo(unsigned int uid, bool on) override {
    Add("mutevideo " + std::to_string(uid) + " " + std::to_string(on));
  }
  void onUserMuteAudio(unsigned int uid, bool on) override {
    Add("muteaudio " + std::to_string(uid) + " " + std::to_string(on));
  }
  void onAudioInputVolumeIndication(const vantor::AudioVolumeInfo* s, unsigned int n, int total) override {
    std::string text = "volume";
    // Reads exactly n entries, so s may be null when n is 0; the text is then "volume n0" followed
    // by the total.
    for (unsigned int i = 0; i < n; ++i) text += " " + std::to_string(s[i].uid) + ":" + std::to_string(s[i].volume);
    Add(text + " n" + std::to_string(n) + " t" + std::to_string(total));
  }
  // Hands out the events seen so far and leaves the list empty, so each event is returned once and
  // a later comparison covers only what came after.
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<std::string> taken;
    taken.swap(seen_);
    return taken;
  }

 private:
  void Add(std::string text) {
    // Events are added on the engine's thread while the test's own thread takes them.
    std::lock_guard<std::mutex> hold(lock_);
    seen_.push_back(std::move(text));
  }
  std::mutex lock_;
  std::vector<std::string> seen_;
};

// Runs the type 0 back-end over an in-process engine that belongs to the test. The engine records
// the calls made to it, answers as told through SetAnswer, and runs posted events on its own
// thread.
class AgoraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The engine has to be in place before GetIVideoSdk makes the back-end, because initialisation
    // already calls it.
    CAgoraObject::SetEngineForTesting(&engine_);
    ASSERT_TRUE(IVideoSdk::SetSdkType(0));
    // The cast holds because type 0, selected one line above, yields a CAgoraObject.
    sdk_ = static_cast<CAgoraObject*>(IVideoSdk::GetIVideoSdk());
    ASSERT_NE(sdk_, nullptr);
  }
  void TearDown() override {
    // The back-end uses engine_, a member destroyed after TearDown, so it is closed while the
    // engine still exists. The in-house back-end is closed as well, so one made during a test does
    // not reach the next.
    IVideoSdk::CloseIVideoSdk();
    IVideoSdk::SetSdkType(1);
    IVideoSdk::CloseIVideoSdk();
    engine_.Drain();
  }
  // The calls since the last look, without the interface queries.
  std::vector<std::string> Calls() {
    // Taking the calls also clears the engine's record, which is why tests call this and ignore
    // the result: the next comparison then sees only what follows.
    std::vector<std::string> kept;
    for (std::string& call : engine_.TakeCalls())
      if (call.rfind("queryInterface", 0) != 0) kept.push_back(std::move(call));
    return kept;
  }

  LocalEngine engine_;
  CAgoraObject* sdk_ = nullptr;
};

// Made with an engine: initialised with the handler and the id, video on,
// profile 1, audience; the key shows in the log only as given or not.
TEST_F(AgoraTest, MadeAndJoinedWithTheEngine) {
  // Uses TakeCalls directly, so even an interface query during creation would make this fail. The
  // order counts as well.
  EXPECT_EQ(engine_.TakeCalls(), std::vector<std::string>({"initialize(" + sdk_->AppId() + ")", "enableVideo()",
                                                           "setChannelProfile(1)", "setClientRole(2)"}));
  adaptertest::LogCapture log;
  ASSERT_TRUE(sdk_->JoinChannel("room-1", 77, "secret-key"));
  // The frame observer is registered before the join, so it is in place when the channel's first
  // pictures arrive. The engine gets the key first and the uid last, unlike JoinChannel itself.
  EXPECT_EQ(Calls(), std::vector<std::string>(
                         {"registerVideoFrameObserver(set)",
                          "joinChannel(secret-key, room-1, {\"owner\":true,\"width\":640,\"height\":480,"
                          "\"bitrate\":500}, 77)"}));
  EXPECT_STREQ(sdk_->GetChannelName(), "room-1");
  EXPECT_TRUE(log.Has("Agora JoinChannel channelName:room-1,uid:77,lpDynamicKey:given"));
  EXPECT_TRUE(log.Has("Agora nRet: 0"));
  for (const std::string& line : log.Lines()) EXPECT_EQ(line.find("secret-key"), std::string::npos) << line;

  // A refused join returns false and keeps the former channel name: the engine answers -17 for
  // room-2, and GetChannelName still says room-1.
  engine_.SetAnswer("joinChannel", -17);
  EXPECT_FALSE(sdk_->JoinChannel("room-2", 78, nullptr));
  EXPECT_TRUE(log.Has("lpDynamicKey:none"));
  EXPECT_STREQ(sdk_->GetChannelName(), "room-1");

  // Drops the calls of the refused join, so that the next list holds those of LeaveChannel alone.
  Calls();
  EXPECT_TRUE(sdk_->LeaveChannel());
  // The preview is stopped before the channel is left.
  EXPECT_EQ(Calls(), std::vector<std::string>({"stopPreview()", "leaveChannel()"}));
  EXPECT_TRUE(log.Has("Agora nRet:0"));
}

// The parameter texts; a refusal leaves the stored flags.
TEST_F(AgoraTest, LocalSwitchesAreParameterTexts) {
  Calls();
  // One case: the setter and its getter as member pointers, the value to set, and the exact JSON
  // text the engine must receive for it.
  struct Row {
    bool (CAgoraObject::*set)(bool);
    bool (CAgoraObject::*get)();
    bool value;
    std::string text;
  };
  // Muting and sending are opposites: MuteLocalVideo(true) writes mute_me true and
  // che.video.local.send false. The rows share one back-end and run in order, and audio stays
  // muted at the end, which the refusal check relies on.
  const Row rows[] = {
      {&CAgoraObject::EnableLocalVideo, &CAgoraObject::IsLocalVideoEnabled, true,
       "{\"rtc.video.capture\":true,\"che.video.local.capture\":true,\"che.video.local.render\":true,"
       "\"che.video.local.send\":true}"},
      {&CAgoraObject::EnableLocalVideo, &CAgoraObject::IsLocalVideoEnabled, false,
       "{\"rtc.video.capture\":false,\"che.video.local.capture\":false,\"che.video.local.render\":false,"
       "\"che.video.local.send\":false}"},
      {&CAgoraObject::MuteLocalAudio, &CAgoraObject::IsLocalAudioMuted, true,
       "{\"rtc.audio.mute_me\":true,\"che.audio.mute_me\":true}"},
      {&CAgoraObject::MuteLocalVideo, &CAgoraObject::IsLocalVideoMuted, true,
       "{\"rtc.video.mute_me\":true,\"che.video.local.send\":false}"},
      {&CAgoraObject::MuteLocalVideo, &CAgoraObject::IsLocalVideoMuted, false,
       "{\"rtc.video.mute_me\":false,\"che.video.local.send\":true}"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_TRUE((sdk_->*row.set)(row.value));
    EXPECT_EQ((sdk_->*row.get)(), row.value);
    EXPECT_EQ(Calls(), std::vector<std::string>({"setParameters(" + row.text + ")"}));
  }
  // From here the engine refuses parameters. Audio was left muted by the table, so a refused
  // unmute has to return false and still report muted.
  engine_.SetAnswer("setParameters", -1);
  EXPECT_FALSE(sdk_->MuteLocalAudio(false));
  EXPECT_TRUE(sdk_->IsLocalAudioMuted());
  // Results of this back-end: 1 for success, 0 for failure; the remote
  // operations and the in-house ones fail or answer 0 without a call.
  EXPECT_EQ(sdk_->StartPreview(), 1);
  // The engine's own codes do not pass through: its -1 comes out as 0.
  engine_.SetAnswer("stopPreview", -1);
  EXPECT_EQ(sdk_->StopPreview(), 0);
  EXPECT_EQ(sdk_->SetupRemoteVideo(vantor::VideoCanvas{}), 1);
  EXPECT_FALSE(sdk_->MuteRemoteAudio(5, true));
  EXPECT_FALSE(sdk_->MuteRemoteVideo(5, true));
  EXPECT_EQ(sdk_->SetUrl(5, 0, 1), 0);
  EXPECT_EQ(sdk_->SetEnableSyncTimeStamp(true), 0);
  EXPECT_STREQ(sdk_->GetSDKVersion(), "");
}

// SetLogFilter: "rtc.log_filter" masked with 0x80f, the file when given,
// then the SDK's trace flag 15 into "sdk_test.log".
TEST_F(AgoraTest, LogFilterParameters) {
  // The replacement below is a lambda without captures, so it reaches the local list through this
  // static pointer, which has to be set before the first call.
  static std::vector<std::string>* traces = nullptr;
  std::vector<std::string> seen;
  traces = &seen;
  // Starts from a copy of the real table and swaps a single entry, so the other SDK calls keep
  // working.
  vantor::VantorSdkCalls calls = vantor::RealSdkCalls();
  calls.SetTraceFlag = [](int level, const char* path) {
    traces->push_back(std::to_string(level) + " " + path);
    return 0;
  };
  vantor::SetSdkCallsForTesting(&calls);
  Calls();
  // The mask works out as 0xffff & 0x80f = 0x80f, which is 2063 in decimal.
  EXPECT_TRUE(sdk_->SetLogFilter(0xffff, "/var/log/agora.log"));
  EXPECT_EQ(Calls(), std::vector<std::string>({"setParameter(rtc.log_filter, 2063)",
                                               "setParameter(rtc.log_file, /var/log/agora.log)"}));
  engine_.SetAnswer("setParameter rtc.log_filter", -1);
  // 12 lies wholly inside the mask and passes unchanged, and the empty path writes no
  // rtc.log_file. The refused filter makes the result false.
  EXPECT_FALSE(sdk_->SetLogFilter(12, ""));
  EXPECT_EQ(Calls(), std::vector<std::string>({"setParameter(rtc.log_filter, 12)"}));
  // Two entries for two calls: the trace flag is set even when the engine refuses the filter.
  EXPECT_EQ(seen, std::vector<std::string>({"15 sdk_test.log", "15 sdk_test.log"}));
  // The table and the list are locals of this test, so the hook has to be taken out before they
  // go.
  vantor::SetSdkCallsForTesting(nullptr);
}

// Every forwarded engine event, in order, on the engine's thread.
TEST_F(AgoraTest, EngineEventsReachThePage) {
  Events events;
  adaptertest::LogCapture log;
  // Without a handler nothing is forwarded.
  engine_.Post([](agora_engine::IEventHandler& h) { h.onUserJoined(3, 4); });
  // Waits until the first event has been handled; otherwise it could still find the handler
  // installed on the next line.
  engine_.Drain();
  sdk_->Initialize(&events);
  EXPECT_TRUE(log.Has("Agora Initialize EventHandle"));
  sdk_->Initialize(nullptr);  // keeps the handler
  engine_.Post([](agora_engine::IEventHandler& h) {
    h.onWarning(8, "w");
    h.onError(9, "e");
    h.onRejoinChannelSuccess("c", 5, 6);
    agora_engine::SessionStats stats;
    stats.duration = 61;
    stats.txBytes = 1000;
    stats.userCount = 3;
    stats.cpuTotalUsage = 0.5;
    h.onLeaveChannel(stats);
    h.onUserJoined(11, 250);
    h.onUserOffline(11, 1);
    h.onUserEnableVideo(12, true);
    h.onUserMuteVideo(13, true);
    h.onUserMuteAudio(14, false);
    agora_engine::SpeakerVolume speaker;
    speaker.uid = 7;
    speaker.volume = 100;
    h.onAudioVolumeIndication(&speaker, 1, 100);
    h.onNetworkQuality(1, 2, 3);  // not forwarded
  });
  engine_.Drain();
  // The engine's join event carries only uid and elapsed time, here 11 and 250; the back-end adds
  // the role 1. The missing "joined 3 4" shows that the early event was not delivered later.
  EXPECT_EQ(events.Take(),
            std::vector<std::string>({"warning 8 w", "error 9 e", "rejoin c 5 6", "leave 61 1000 3 0.500000",
                                      "joined 11 250 1", "offline 11 1", "video 12 1", "mutevideo 13 1",
                                      "muteaudio 14 0", "volume 7:100 n1 t100"}));
  EXPECT_TRUE(log.Has("Agora speaker={(uid=7, valume=100)}, speakerNumber=1, totalVolume=100"));
  EXPECT_TRUE(log.Has("Agora CAGEngineEventHandler::onLeaveChannel"));
  // The event posted before there was a handler is still logged, although it was not forwarded.
  EXPECT_TRUE(log.Has("Agora CAGEngineEventHandler::onUserJoined(3, 4)"));
}

// I420 to RGBA by table: the fixed points, odd edges, and a pattern against
// libyuv's own conversion.
TEST(AgoraColour, TableConversionMatchesTheReference) {
  // One pixel: its Y, U and V samples and the colour expected from them.
  struct Row {
    uint8_t y, u, v;
    uint8_t r, g, b;
  };
  // With U and V at the neutral 128 the three colours are equal. Y 128 gives about 1.164 * (128 -
  // 16) = 130, while 16 and 235 are the ends of the studio range; 0 and 255 lie outside it and
  // have to be clamped, not wrapped.
  for (const Row& row : {Row{128, 128, 128, 130, 130, 130}, Row{16, 128, 128, 0, 0, 0},
                         Row{235, 128, 128, 255, 255, 255}, Row{0, 128, 128, 0, 0, 0},
                         Row{255, 128, 128, 255, 255, 255}}) {
    uint8_t y = row.y, u = row.u, v = row.v;
    agora_engine::Picture p;
    p.width = p.height = 1;
    p.yBuffer = &y;
    p.uBuffer = &u;
    p.vBuffer = &v;
    // Filled with ones so that a fourth byte left unwritten shows: RGBA has to end in 255 and BGR0
    // in 0.
    uint8_t out[4] = {1, 1, 1, 1};
    vantor::AgoraI420ToRgba(p, out);
    EXPECT_EQ(std::vector<int>(out, out + 4), std::vector<int>({row.r, row.g, row.b, 255})) << int(row.y);
    vantor::AgoraI420ToBgr0(p, out);
    EXPECT_EQ(std::vector<int>(out, out + 4), std::vector<int>({row.b, row.g, row.r, 0})) << int(row.y);
  }

  // A pattern of every studio-range sample, at odd sizes, with padded rows.
  for (const auto& size : {std::pair<int, int>{64, 48}, std::pair<int, int>{33, 17}, std::pair<int, int>{1, 3}}) {
    // Chroma planes round up at odd sizes: 33x17 needs 17x9 samples and 1x3 needs 1x2.
    const int w = size.first, h = size.second, cw = (w + 1) / 2, ch = (h + 1) / 2;
    // Rows are longer than the picture, and the padding holds 0xee, so code that takes the width
    // for the stride reads wrong samples and drifts away from the reference.
    const int ys = w + 5, cs = cw + 3;
    std::vector<uint8_t> yp(ys * h, 0xee), up(cs * ch, 0xee), vp(cs * ch, 0xee);
    // The remainders keep Y within 16 to 235 and chroma within 16 to 240. Different factors for
    // rows and columns make swapped axes or planes visible.
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c) yp[r * ys + c] = static_cast<uint8_t>(16 + (r * 37 + c * 11) % 220);
    for (int r = 0; r < ch; ++r)
      for (int c = 0; c < cw; ++c) {
        up[r * cs + c] = static_cast<uint8_t>(16 + (r * 13 + c * 29) % 225);
        vp[r * cs + c] = static_cast<uint8_t>(16 + (r * 31 + c * 7) % 225);
      }
    agora_engine::Picture p;
    p.width = w;
    p.height = h;
    p.yStride = ys;
    p.uStride = p.vStride = cs;
    p.yBuffer = yp.data();
    p.uBuffer = up.data();
    p.vBuffer = vp.data();
    // The two buffers start with different fills, so bytes that neither conversion writes would
    // differ by 85 and fail the comparison.
    std::vector<uint8_t> ours(w * h * 4, 0x55), theirs(w * h * 4, 0);
    vantor::AgoraI420ToRgba(p, ours.data());
    // libyuv's "ABGR" is R, G, B, A in memory.
    ASSERT_EQ(libyuv::I420ToABGR(yp.data(), ys, up.data(), cs, vp.data(), cs, theirs.data(), w * 4, w, h), 0);
    // Keeps the largest difference over all bytes, alpha included. Up to 2 steps are accepted, as
    // table and library may round differently.
    int worst = 0;
    for (size_t i = 0; i < ours.size(); ++i) worst = std::max(worst, std::abs(int(ours[i]) - int(theirs[i])));
    EXPECT_LE(worst, 2) << w << "x" << h;
  }
}

// Pictures from the engine's thread reach the page's observer in RGBA with
// the member's uid (0 for the local capture); without one they are refused.
TEST_F(AgoraTest, PicturesReachTheObserver) {
  // Turns each rendered picture into one line of text while it is being called, because the pixels
  // are looked at only during the callback.
  struct Observer : vantor::IVideoFrameObserver {
    bool onCaptureVideoFrame(VideoFrame&) override { return false; }
    bool onRenderVideoFrame(unsigned int uid, VideoFrame& f) override {
      std::lock_guard<std::mutex> hold(lock);
      const uint8_t* px = static_cast<const uint8_t*>(f.pixels);
      // The last number is the first byte of the last pixel: for 3x3 there are 36 bytes, so it is
      // read at index 32.
      seen.push_back(std::to_string(uid) + " " + std::to_string(f.frameType) + " " + std::to_string(f.width) + "x" +
                     std::to_string(f.height) + " " + std::to_string(f.pixelBytes) + " r" +
                     std::to_string(f.rotation) + " t" + std::to_string(f.timestampMs) + " " +
                     std::to_string(px[0]) + "," + std::to_string(px[1]) + "," + std::to_string(px[2]) + "," +
                     std::to_string(px[3]) + " last " + std::to_string(px[f.pixelBytes - 4]));
      return true;
    }
    std::mutex lock;
    std::vector<std::string> seen;
  } observer;
  // Packed planes: nine Y samples and, with (3 + 1) / 2 = 2 per side, four samples each for U and
  // V.
  std::vector<uint8_t> y(3 * 3, 235), u(4, 128), v(4, 128);
  // Makes the bottom right pixel black and leaves the rest white, so "last 0" shows that the
  // conversion reached the end of the picture.
  y[8] = 16;
  agora_engine::Picture p;
  p.width = p.height = 3;
  p.yBuffer = y.data();
  p.uBuffer = u.data();
  p.vBuffer = v.data();
  p.rotation = 90;
  // Too large for 32 bits, so a shortened timestamp would show in the text.
  p.renderTimeMs = 123456789012LL;
  std::vector<bool> answers;
  std::mutex answers_lock;
  // Runs with the observer's answer for each posted picture. It refers to locals, so the queue has
  // to be drained before the test ends.
  auto answered = [&](bool a) {
    std::lock_guard<std::mutex> hold(answers_lock);
    answers.push_back(a);
  };
  ASSERT_TRUE(sdk_->JoinChannel("room", 1, nullptr));  // registers with the engine's media
  engine_.PostPicture(42, p, answered);
  // Has to finish before the observer is registered, since this first picture is the one that must
  // be refused.
  engine_.Drain();
  EXPECT_EQ(sdk_->registerVideoFrameObserver(&observer), 0);
  engine_.PostPicture(42, p, answered);
  engine_.PostPicture(0, p, answered);
  engine_.Drain();
  // The first answer belongs to the picture posted without an observer, the other two to uid 42
  // and uid 0.
  EXPECT_EQ(answers, std::vector<bool>({false, true, true}));
  EXPECT_EQ(observer.seen,
            std::vector<std::string>({"42 1 3x3 36 r90 t123456789012 255,255,255,255 last 0",
                                      "0 1 3x3 36 r90 t123456789012 255,255,255,255 last 0"}));
  // The observer is a local, while the back-end lives on until TearDown, so it is taken out here.
  sdk_->registerVideoFrameObserver(nullptr);
}

// A failing role change still stores the role; a join success for role 1
// with a handler sends the live request, which the signalling test server
// decodes as protoType 35, msgType 1.
TEST_F(AgoraTest, JoinSuccessAsBroadcasterStartsLiveVideo) {
  // The server has to be running and signed in before the join, because the live request travels
  // over that connection.
  qortest::KitSignalServer server;
  ASSERT_TRUE(server.Start());
  ASSERT_TRUE(server.SignIn());
  Events events;
  sdk_->Initialize(&events);
  // Set after the back-end was made; the request checked below has to carry this id.
  sdk_->SetAppId("0123456789abcdef0123456789abcdef");
  engine_.SetAnswer("setClientRole", -3);
  EXPECT_FALSE(sdk_->SetClientRole(vantor::CLIENT_ROLE_BROADCASTER, nullptr));
  EXPECT_EQ(sdk_->GetClientRole(), vantor::CLIENT_ROLE_BROADCASTER);
  ASSERT_TRUE(sdk_->JoinChannel("live-room", 9, nullptr));
  qortest::ServerFrame frame;
  // The request follows from the join event, not from the return of JoinChannel, so the test waits
  // for the frame.
  ASSERT_TRUE(server.WaitFor(35, &frame));
  // The body has two layers: the outer message holds the msgType and a byte field, and those bytes
  // are a second message with a length prefix, hence DecodeDelimited.
  comm::MsgDataInner wrapper;
  ASSERT_TRUE(qortest::KitSignalServer::Body(frame, &wrapper));
  EXPECT_EQ(wrapper.msgtype(), 1u);
  AgoraLiveMessage::AgoraLiveMessageInner body;
  ASSERT_EQ(vantor::proto::DecodeDelimited(wrapper.data(), &body), vantor::proto::DecodeStatus::kOk);
  EXPECT_EQ(body.agoraappid(), "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(body.channelname(), "live-room");
  engine_.Drain();
  EXPECT_EQ(events.Take(), std::vector<std::string>({"join live-room 9 0"}));

  // As audience a join success sends nothing more.
  EXPECT_FALSE(sdk_->SetClientRole(vantor::CLIENT_ROLE_AUDIENCE, nullptr));
  ASSERT_TRUE(sdk_->JoinChannel("live-room", 9, nullptr));
  engine_.Drain();
  EXPECT_EQ(events.Take(), std::vector<std::string>({"join live-room 9 0"}));
  // Counts the frames since the server started, so 1 means the broadcaster's join alone. The drain
  // above makes sure that the audience join has been handled by then.
  EXPECT_EQ(server.ReceivedOf(35).size(), 1u);
}

// The managers over the engine's device interfaces.
TEST_F(AgoraTest, DeviceManagersOverTheEngine) {
  // Each entry is a name and an id. The lists are set before the managers are made, because
  // creating one reads its list.
  engine_.SetDevices(LocalEngine::kRecording, {{"Mic A", "mic-a"}, {"Mic B", "mic-b"}});
  engine_.SetDevices(LocalEngine::kPlayback, {{"Speaker", "spk"}});
  engine_.SetDevices(LocalEngine::kVideo, {{"Cam", "cam-0"}});
  adaptertest::LogCapture log;
  vantor::IAudioInputManager* mic = vantor::IAudioInputManager::GetInstance();
  ASSERT_NE(mic, nullptr);
  EXPECT_EQ(vantor::IAudioInputManager::GetInstance(), mic);
  EXPECT_EQ(mic->GetDeviceCount(), 2u);
  // GetDevice writes into the caller's buffers and is given no size, so the caller has to provide
  // enough room.
  char name[512], id[512];
  ASSERT_TRUE(mic->GetDevice(1, name, id));
  EXPECT_STREQ(name, "Mic B");
  EXPECT_STREQ(id, "mic-b");
  // Indexes start at 0, so with two devices 2 is the first one out of range.
  EXPECT_FALSE(mic->GetDevice(2, name, id));
  EXPECT_TRUE(mic->SetCurDevice("mic-b"));
  EXPECT_STREQ(mic->GetCurDeviceID(), "mic-b");
  EXPECT_TRUE(mic->SetVolume(200));
  EXPECT_EQ(mic->GetVolume(), 200u);

  // The test starts once; a negative interval becomes 0.
  Calls();
  mic->TestAudInputDevice(true, -5, 3);
  mic->TestAudInputDevice(true, 100, 3);
  // IsTesting is asked through the concrete class, which is what GetInstance returns while type 0
  // is selected.
  EXPECT_TRUE(static_cast<vantor::CAgoraAudInputManager*>(mic)->IsTesting());
  mic->TestAudInputDevice(false, 0, 0);
  mic->TestAudInputDevice(false, 0, 0);
  // Four calls leave one start and one stop: -5 arrives as 0, and the second start with its
  // interval of 100 changes nothing.
  EXPECT_EQ(Calls(), std::vector<std::string>({"setParameter(che.audio.volume_indication, {\"interval\":0,\"smooth\":3})",
                                               "startRecordingDeviceTest(0)", "stopRecordingDeviceTest()"}));
  EXPECT_TRUE(log.Has("Agora startRecordingDeviceTest"));
  EXPECT_TRUE(log.Has("Agora stopRecordingDeviceTest"));

  vantor::IAudioPlayoutManager* speaker = vantor::IAudioPlayoutManager::GetInstance();
  ASSERT_NE(speaker, nullptr);
  EXPECT_EQ(speaker->GetDeviceCount(), 1u);
  EXPECT_TRUE(speaker->SetCurDevice("spk"));
  EXPECT_STREQ(speaker->GetCurDeviceID(), "spk");
  Calls();
  speaker->TestPlaybackDevice(true, "/tmp/ring.wav", nullptr, false);
  speaker->TestPlaybackDevice(true, "/tmp/ring.wav", nullptr, false);
  speaker->TestPlaybackDevice(false, nullptr, nullptr, false);
  // The same rule for the speaker: a repeated start reaches the engine once, and stopping needs no
  // file name.
  EXPECT_EQ(Calls(), std::vector<std::string>({"startPlaybackDeviceTest(/tmp/ring.wav)", "stopPlaybackDeviceTest()"}));

  vantor::IVideoCameraManager* camera = vantor::IVideoCameraManager::GetInstance();
  ASSERT_NE(camera, nullptr);
  EXPECT_TRUE(log.Has("Agora GetInstance()"));
  EXPECT_EQ(camera->GetDeviceCount(), 1u);
  EXPECT_TRUE(log.Has("Agora GetDeviceCount:1"));
  EXPECT_TRUE(camera->SetCurDevice("cam-0"));
  EXPECT_STREQ(camera->GetCurDeviceID(), "cam-0");
  EXPECT_STREQ(camera->GetNetworkState(), "{\"state\":0}");
  Calls();
  // Its address serves as the window handle; the value is not used.
  int window = 0;
  // Starting twice answers 0 both times, but sets up the view and the preview once, and stopping
  // accepts a null window.
  EXPECT_EQ(camera->TestCameraDevice(&window, true), 0);
  EXPECT_EQ(camera->TestCameraDevice(&window, true), 0);
  EXPECT_EQ(camera->TestCameraDevice(nullptr, false), 0);
  std::ostringstream local;
  // The address differs from run to run, so the expected text is built here, with the pointer
  // printed by the stream.
  local << "setupLocalVideo(" << static_cast<void*>(&window) << ", 1, 0)";
  EXPECT_EQ(Calls(), std::vector<std::string>({local.str(), "startPreview()", "stopPreview()"}));
  EXPECT_TRUE(log.Has("Agora LocalVideoPreview start"));
  EXPECT_TRUE(log.Has("Agora LocalVideoPreview stop"));

  // Besides ending the managers, this is needed for the failure checks below: a stored manager
  // would simply be returned again, without asking the engine for anything.
  vantor::IAudioInputManager::CloseInstance();
  vantor::IAudioPlayoutManager::CloseInstance();
  vantor::IVideoCameraManager::CloseInstance();
  EXPECT_TRUE(log.Has("Agora CloseInstance()"));
  EXPECT_EQ(vantor::IAudioInputManager::m_pIAudioInputManager.load(), nullptr);
  EXPECT_EQ(vantor::IVideoCameraManager::m_pIVideoCameraManager.load(), nullptr);

  // A device list that cannot be read leaves no manager.
  engine_.SetAnswer("enumerateRecordingDevices", -1);
  EXPECT_EQ(vantor::IAudioInputManager::GetInstance(), nullptr);
  // Here the engine refuses the device interface itself, a step before any list could be read; the
  // result has to be null as well.
  engine_.SetAnswer("queryInterface 2", -1);
  EXPECT_EQ(vantor::IVideoCameraManager::GetInstance(), nullptr);
}

// After the in-house back-end and this one are made, in either order, the
// conference table last handed to the SDK is the in-house one's whole.
TEST_F(AgoraTest, TheConferenceTableKeepsTheInHouseHandlers) {
  // Static, so that the lambdas below can use them without capturing. They outlive the test, so
  // both are reset before they are relied on.
  static ConfCallBackInterface last{};
  static int registrations = 0;
  vantor::VantorSdkCalls calls = vantor::RealSdkCalls();
  // Copies the table instead of keeping the pointer, and does not pass it on to the real SDK.
  calls.SetConfCallBackFuction = [](const ConfCallBackInterface* table) {
    last = *table;
    ++registrations;
  };
  vantor::SetSdkCallsForTesting(&calls);
  // Compares seven entries of the last table with the in-house class's static handlers; a back-end
  // that registered a partial table would leave some of them null.
  auto check = [] {
    using vantor::CVideoSdkVantorImpl;
    EXPECT_EQ(last.pfonReceivedConferenceNotification, &CVideoSdkVantorImpl::onReceivedConferenceNotification);
    EXPECT_EQ(last.pfonMemberJoinConference, &CVideoSdkVantorImpl::onMemberJoinConference);
    EXPECT_EQ(last.pfonMemberQuitConference, &CVideoSdkVantorImpl::onMemberQuitConference);
    EXPECT_EQ(last.pfonGetConferenceMemberInfoList, &CVideoSdkVantorImpl::onGetConferenceMemberInfoList);
    EXPECT_EQ(last.pfonClassLiveErrorOther, &CVideoSdkVantorImpl::onClassLiveErrorOther);
    EXPECT_EQ(last.pfonMediaVideoStream, &CVideoSdkVantorImpl::onMediaVideoStream);
    EXPECT_EQ(last.pfonClientRoleChangedCallBack, &CVideoSdkVantorImpl::onClientRoleChange);
  };
  // Outside first (already made), then the in-house back-end.
  IVideoSdk::CloseIVideoSdk();
  registrations = 0;
  ASSERT_NE(CAgoraObject::GetAgoraObject(), nullptr);
  EXPECT_EQ(registrations, 1);
  check();
  // Removes any in-house instance first, so that GetSdkInstance really makes a new one after the
  // outside back-end.
  vantor::CVideoSdkVantorImpl::DestroySdkInstance();
  ASSERT_NE(vantor::CVideoSdkVantorImpl::GetSdkInstance(), nullptr);
  check();
  // In-house first, then the outside one.
  CAgoraObject::CloseAgoraObject();
  // As in SetUp, the engine is handed in before the next back-end is made.
  CAgoraObject::SetEngineForTesting(&engine_);
  // Cleared so that the check cannot pass on entries from the earlier registration: the outside
  // back-end has to hand over the whole table itself.
  last = ConfCallBackInterface{};
  ASSERT_NE(CAgoraObject::GetAgoraObject(), nullptr);
  check();
  // The replaced table is a local of this test, so it must not stay installed after the end.
  vantor::SetSdkCallsForTesting(nullptr);
}

}  // namespace
