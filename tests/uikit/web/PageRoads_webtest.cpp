// Roads from a classroom page in WebKit's web processes through the kit's
// real objects, the adapter's in-house back-end and the shared SDK to the
// test servers and back: the page signs in at the signalling test server,
// joins a channel and hears of the join; an "auto" back-end choice follows
// the enter-class answer; a teacher's network test runs against iperf3 and
// ends in the finished result; a teacher's begun class is recorded by the
// live pusher to nginx, and the page's mute is heard in the recording.

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "HttpTestServer.h"
#include "IperfServer.h"
#include "MediaProbe.h"
#include "NginxRtmpServer.h"
#include "TestWindow.h"
#include "base/MsgData.pb.h"
#include "class/class.pb.h"
#include "kit_signal_server.h"
#include "room_page_fixture.h"
#include "serviceConference/Quvprotobuf/ConferenceMessage.pb.h"

namespace {

constexpr uint32_t kConferenceType = 30;  // conference requests and their answers
constexpr uint32_t kClassType = 24;       // class requests and their answers
constexpr uint32_t kEnterClass = 1;
constexpr uint32_t kBeginClass = 101;

// The page's events as [name, arguments...], kept in arrival order.
constexpr char kScript[] = R"(<script>
  var got = [];
  function listen(object, names) {
    names.forEach(function(n) { object[n] = function() { got.push([n].concat([].slice.call(arguments))); }; });
  }
  function seen(name) { return got.filter(function(g) { return g[0] === name; }); }
</script>)";

std::string Wrapped(uint32_t op, const google::protobuf::MessageLite& body) {
  comm::MsgDataInner wrapper;
  wrapper.set_msgtype(op);
  wrapper.set_data(vantor::proto::EncodeDelimited(body));
  return vantor::proto::EncodeDelimited(wrapper);
}

class PageRoadsTest : public qortest::RoomPageTest {
 protected:
  void TearDown() override {
    RoomPageTest::TearDown();
    unsetenv("QOR_TEST_AGORA_SDK");
  }
  void Open() {
    ASSERT_TRUE(server_.Start());
    ASSERT_NO_FATAL_FAILURE(OpenRoomPage(kScript));
    ASSERT_TRUE(PumpUntil([&] { return Eval("typeof qorSignalModule") == "\"object\""; }));
  }
  // The page signs in as the kit's pages do, through its signalling object,
  // with the SDK's access look-up at the test server's.
  void SignIn() {
    // The page's first sign-in call starts the SDK.
    Run("listen(qorSignalModule, ['onLoginConnect', 'onEnterClassRsp'])");
    ASSERT_EQ(Eval("qorSignalModule.SetAppId('app-kit', 'tok')"), "true");
    ASSERT_EQ(Eval("qortest.accessServer(" + std::to_string(server_.access_port()) + ")"), "0");
    ASSERT_EQ(Eval("qorSignalModule.Login(42, 'alice')"), "true");
    ASSERT_TRUE(PumpUntil([&] { return Eval("seen('onLoginConnect').some(function(g) { return g[1] === 200; })") ==
                                       "true"; }))
        << Eval("JSON.stringify(got)");
  }
  bool Seen(const std::string& name) {
    return PumpUntil([&] { return Eval("seen('" + name + "').length > 0") == "true"; });
  }

  qortest::KitSignalServer server_;
};

// JoinChannel from the page: the server gets the member's join of that
// conference, and its answer comes back to the page as onJoinChannelSuccess.
TEST_F(PageRoadsTest, AJoinReachesTheServerAndItsAnswerThePage) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_NO_FATAL_FAILURE(SignIn());
  ASSERT_TRUE(server_.SetRule(kConferenceType, qortest::KitSignalServer::Silence()));
  Run("listen(qorMediaModule, ['onJoinChannelSuccess', 'onError'])");
  EXPECT_EQ(Eval("qorMediaModule.JoinChannel('conf-9', 42)"), "true");

  qortest::ServerFrame request;
  std::string body;
  ASSERT_TRUE(server_.WaitFor(kConferenceType, &request, [&](const qortest::ServerFrame& f) {
    comm::MsgDataInner wrapper;
    ConferenceMessageInner message;
    if (!qortest::KitSignalServer::Body(f, &wrapper) ||
        vantor::proto::DecodeDelimited(wrapper.data(), &message) != vantor::proto::DecodeStatus::kOk ||
        message.path().find("/Conference/Member/Join") == std::string::npos) {
      return false;
    }
    body.assign(message.content().size(), '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(&body[0]),
                                  reinterpret_cast<const unsigned char*>(message.content().data()),
                                  static_cast<int>(message.content().size()));
    if (n < 0) return false;
    body.resize(static_cast<size_t>(n));
    return true;
  }));
  EXPECT_NE(body.find("\"conf-9\""), std::string::npos) << body;
  EXPECT_EQ(Eval("seen('onJoinChannelSuccess').length"), "0");

  ASSERT_TRUE(server_.AnswerTo(request, 200));
  ASSERT_TRUE(Seen("onJoinChannelSuccess")) << Eval("JSON.stringify(got)");
  EXPECT_EQ(Eval("JSON.stringify(seen('onJoinChannelSuccess')[0].slice(0, 3))"), "\"[\\\"onJoinChannelSuccess\\\","
                                                                                "\\\"conf-9\\\",42]\"");
  EXPECT_EQ(Eval("seen('onError').length"), "0");
}

// With neither "yes" nor "no" configured, the renderer starts on the
// in-house back-end; an enter-class answer of media type 2 moves it to the
// outside service's, which the page's media object then speaks to.
TEST_F(PageRoadsTest, AnAutoChoiceFollowsTheEnterAnswer) {
  setenv("QOR_TEST_AGORA_SDK", "auto", 1);
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_NO_FATAL_FAILURE(SignIn());
  // The in-house back-end takes the page's join to the server.
  ASSERT_TRUE(server_.SetRule(kConferenceType, qortest::KitSignalServer::Silence()));
  EXPECT_EQ(Eval("qorMediaModule.JoinChannel('conf-1', 42)"), "true");
  ASSERT_TRUE(server_.WaitFor(kConferenceType, nullptr));
  businesspb::EnterClassResp entered;
  entered.set_status(0);
  entered.set_currenttime(1700000000);
  businesspb::ClassInfo* info = entered.mutable_classinfo();
  info->set_classid(7);
  info->set_category(1);
  info->set_schoolid("s");
  info->set_status(1);
  info->set_tavlaroomid(0);
  info->set_mediaroomid(0);
  info->set_planbegintime(0);
  info->set_planendtime(0);
  info->set_classfolderid(0);
  info->set_mediatype(2);
  ASSERT_TRUE(server_.QueueRule(kClassType, qortest::KitSignalServer::Ok(Wrapped(kEnterClass, entered))));
  EXPECT_EQ(Eval("qorSignalModule.EnterClassReq(7, 's', 'c', 'alice', 'x')"), "0");
  ASSERT_TRUE(Seen("onEnterClassRsp")) << Eval("JSON.stringify(got)");
  EXPECT_EQ(Eval("qortest.lines('OnEnterClass set videosdk type :AGORA').length"), "1");
  // The outside service's back-end takes the next join, and without its
  // engine here refuses it.
  EXPECT_EQ(Eval("qorMediaModule.JoinChannel('conf-2', 42)"), "false");
  EXPECT_EQ(Eval("qortest.lines('JoinChannel channelName:conf-2,uid:42').length"), "1");
}

// A teacher's network test: the probe server named by the access system is
// iperf3 on loopback, the SDK's estimate runs against it, and its summary
// reaches the page as onTestNetworkStateRsp with the measured figures.
TEST_F(PageRoadsTest, ATeachersNetworkTestEndsInItsFinishedResult) {
  qortest::IperfServer iperf;
  ASSERT_TRUE(iperf.ok()) << iperf.error();
  qortest::HttpTestServer access;
  access.SetAnswer("/Lumaroom/AppKey/app-9/AccessSystem/MediaNetProbeServer",
                   qortest::Answer{200, "{\"ip\":\"127.0.0.1\",\"port\":" + std::to_string(iperf.port()) +
                                            ",\"ssrc\":77}"});
  ASSERT_NO_FATAL_FAILURE(OpenRoomPage(kScript));
  ASSERT_TRUE(PumpUntil([&] { return Eval("typeof qorMediaModule") == "\"object\""; }));
  const std::string port = access.BaseUrl().substr(access.BaseUrl().rfind(':') + 1);
  ASSERT_EQ(Eval("qorSignalModule.SetAppId('app-9', 'tok')"), "true");  // starts the SDK
  ASSERT_EQ(Eval("qortest.accessServer(" + port + ")"), "0");
  Run("qortest.busi(2, 0, 0, false, 'u2')");  // a teacher
  Run("listen(qorMediaModule, ['onTestNetworkStateRsp'])");
  Run("qorMediaModule.cameraManager.TestNetworkState('tok-MARKER', 'alice', 'app-9', 5)");
  ASSERT_TRUE(Seen("onTestNetworkStateRsp")) << Eval("JSON.stringify(got)");
  const std::string state = Eval("seen('onTestNetworkStateRsp')[0][1]");
  double bandwidth = 0, loss = -1, rtt = -1;
  ASSERT_EQ(3, std::sscanf(state.c_str(), "\"{\\\"state\\\":1,\\\"bandWidth\\\":%lf,\\\"lossPercent\\\":%lf,\\\"rtt\\\":%lf}\"",
                           &bandwidth, &loss, &rtt))
      << state;
  EXPECT_GT(bandwidth, 0);
  EXPECT_GE(loss, 0);
  EXPECT_EQ(Eval("qorMediaModule.cameraManager.GetNetworkState().indexOf('{\"state\":1,')"), "0");
  EXPECT_EQ(Eval("qortest.lines('MARKER').length"), "0");
  Run("qortest.busi(0, 0, 0, false, '')");
}

// A teacher's class begun from the page: the recorder in the web process
// pushes the class window and the microphone to nginx and keeps a backup.
// The page mutes and unmutes its microphone; the backup's sound is the
// microphone's tone, then silence while muted, then the tone again.
TEST_F(PageRoadsTest, APagesMuteIsHeardInTheClassRecording) {
  qortest::NginxRtmpServer nginx;
  ASSERT_TRUE(nginx.ok()) << nginx.error();
  pushertest::TestWindow window(100, 80, 556, 360);
  ASSERT_TRUE(window.ok());
  ASSERT_NO_FATAL_FAILURE(Open());
  std::string folder = Eval("qorrecord.setUp('" + std::to_string(window.id()) + "', '" + nginx.Url("mute") +
                            "?sign=abc')");
  ASSERT_GE(folder.size(), 2u);
  folder = folder.substr(1, folder.size() - 2);
  ASSERT_NO_FATAL_FAILURE(SignIn());
  Run("qortest.busi(2, 4321, 0, false)");  // the class's teacher
  Run("listen(qorSignalModule, ['onBeginClassRsp'])");
  businesspb::BeginClassResp begun;
  businesspb::UserIdExtClass* uid = begun.mutable_useridext();
  uid->set_userid(42);
  uid->set_classid(4321);
  uid->set_classcode("c");
  uid->set_schoolid("s");
  ASSERT_TRUE(server_.QueueRule(kClassType, qortest::KitSignalServer::Ok(Wrapped(kBeginClass, begun))));
  ASSERT_EQ(Eval("qorSignalModule.BeginClass(4321, 's', 'c')"), "0");
  ASSERT_TRUE(Seen("onBeginClassRsp")) << Eval("JSON.stringify(got)");

  // About 2.3 s of tone, 4.6 s muted, 2.3 s of tone again.
  const auto frames = [&] { return std::atoll(Eval("qorrecord.audioFrames()").c_str()); };
  const auto reaches = [&](long long n) { return PumpUntil([&] { return frames() >= n; }, std::chrono::seconds(120)); };
  ASSERT_TRUE(reaches(100));
  Eval("qorMediaModule.MuteLocalAudio(true)");
  ASSERT_TRUE(reaches(frames() + 200));
  Eval("qorMediaModule.MuteLocalAudio(false)");
  ASSERT_TRUE(reaches(frames() + 100));
  // The end's answer (which pages do not hear) stops the recorder.
  ASSERT_EQ(Eval("qorSignalModule.EndClass(4321, 's', 'c', 0)"), "0");
  ASSERT_TRUE(PumpUntil([&] { return Eval("qorrecord.stopped()") == "true"; }));

  std::string backup;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) backup = entry.path();
  ASSERT_FALSE(backup.empty()) << folder;
  const std::string raw =
      pushertest::RunCommand("ffmpeg -v error -i '" + backup + "' -vn -ac 1 -ar 44100 -f s16le - 2>/dev/null");
  std::vector<int16_t> s(raw.size() / 2);
  std::memcpy(s.data(), raw.data(), s.size() * 2);
  // Quarter seconds, each loud (the tone) or quiet.
  std::string shape;
  for (size_t at = 0; at + 11025 <= s.size(); at += 11025) {
    double power = 0;
    for (size_t i = at; i < at + 11025; ++i) power += static_cast<double>(s[i]) * s[i];
    const double rms = std::sqrt(power / 11025);
    shape += rms > 2000 ? 'T' : rms < 100 ? '.' : '?';
  }
  // The tone at first, a muted stretch of at least a second, the tone again
  // at the end.
  const size_t first_quiet = shape.find("....");
  ASSERT_NE(first_quiet, std::string::npos) << shape;
  EXPECT_NE(shape.substr(0, first_quiet).find("TTTT"), std::string::npos) << shape;
  EXPECT_NE(shape.substr(first_quiet).find("TTTT"), std::string::npos) << shape;
  EXPECT_GT(pushertest::ToneFrequency(backup, 0.5, 0.5), 400) << shape;
  Run("qorrecord.tearDown()");
  Run("qortest.busi(0, 0, 0, false, '')");
}

}  // namespace
