// Media settings, call ids, local ports and the statistics report of the
// call state machine.
#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "MediaStatisticsData.pb.h"
#include "qortest_engine_reports.h"
#include "QuvMedia.h"
#include "Utility/common/TraceLog.h"
#include "call/QuvCallStateMachine.h"
#include "call/QuvCallStateMachineInternal.h"
#include "Utility/common/Utility.h"
#include "qortest_free_port.h"
#include "qortest_temp_dir.h"
#include "qortest_trace_lines.h"

namespace {

using namespace std::chrono_literals;
using vantor::QuvCallStateMachine;

// Drives a QuvCallStateMachine and checks its settings where they take effect: in getters, in a
// call's invite, in UDP packets and in the engine's own state. Placing or releasing a call takes
// time, so WaitFor polls until callState shows a state, or -1 once the call is gone, and gives up
// after 120 seconds. The camera tests install host devices before the machine exists and gather
// the engine's entry lines in g_entries. Trace hooks and devices are set outside the machine, so
// the tests that set them also clear them.
bool WaitFor(const std::function<bool()>& condition) {
  const auto end = std::chrono::steady_clock::now() + 120s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

TEST(CallMachineSettings, AFreshMachineHoldsTheInitialValues) {
  QuvCallStateMachine m(nullptr);
  // The index is the codec type, so 1, 2, 4, 7, 10 and 12 start switched on. They make up the
  // three audio and three video codecs of the worked offer, besides RED and telephone events.
  const bool flags[13] = {false, true, true, false, true, false, false, true, false, false, true, false, true};
  for (int type = 0; type < 13; ++type) EXPECT_EQ(flags[type], m.getCodecEnabled(type)) << type;
  // Types outside 0 to 12 read as off.
  EXPECT_FALSE(m.getCodecEnabled(13));
  EXPECT_FALSE(m.getCodecEnabled(-1));
  int audio = -1, video = -1;
  m.getCodecNack(&audio, &video);
  EXPECT_EQ(1, audio);
  EXPECT_EQ(2, video);
  m.getCodecRed(&audio);
  EXPECT_EQ(2, audio);
  EXPECT_EQ("RTP/AVP", m.srtpProfile());
  EXPECT_EQ(0, m.srtpCryptoSuite());
  EXPECT_EQ(0, m.codecEnabledPolicy());
  EXPECT_TRUE(m.natTraversal());
  EXPECT_EQ(3478, m.stunPort());
  EXPECT_EQ(0, m.requestKeyFrameMode());
  EXPECT_TRUE(m.protoRouter());
  EXPECT_EQ(31, m.levelIdc());
  EXPECT_EQ(66, m.profileIndication());
  EXPECT_EQ(192, m.profileCompatibility());
  EXPECT_EQ(-1, m.sipCallTimeoutMs());
  EXPECT_EQ(20, m.mediaPacketTimeout());
  m.rtpKeepaliveInterval(&audio, &video);
  EXPECT_EQ(8, audio);
  EXPECT_EQ(8, video);
  EXPECT_EQ(1200, m.mtu());
  EXPECT_EQ(0, m.videoBitRate());
  EXPECT_FLOAT_EQ(1.0f, m.audioCodecPacsizeScale());
  EXPECT_FALSE(m.codecOption());
  EXPECT_EQ(0, m.machineOption());
  EXPECT_FALSE(m.videoFrameCallBackEnabled());
  EXPECT_FALSE(m.remoteDataCallbackEnabled());
}

TEST(CallMachineSettings, SettersStoreWhatIsValid) {
  QuvCallStateMachine m(nullptr);
  struct Level {
    int width, height;
    float fps;
    int level, expected;
  };
  // With level 0 the value comes from width x height x fps, and each limit still belongs to the
  // lower level: 380160 gives 10, 380161 gives 11. The limits are H.264's macroblock rates times
  // 256 pixels, as 1485 x 256 = 380160. A level such as 40 is stored as given, while 53 is refused
  // and the size is used. The rows share one machine, so the fourth, with neither a rate nor a
  // level, keeps the 40 of the third.
  const Level levels[] = {{640, 480, 15.0f, 0, 21},  {1280, 720, 30.0f, 0, 31},   {0, 0, 0, 40, 40},
                          {640, 480, 0.0f, 0, 40},   {380160, 1, 1.0f, 0, 10},    {380161, 1, 1.0f, 0, 11},
                          {251658241, 1, 1.0f, 0, 52}, {251658240, 1, 1.0f, 0, 51}, {1, 1, 1.0f, 53, 10}};
  for (const auto& l : levels) {
    m.setLevelIdc(l.width, l.height, l.fps, l.level);
    EXPECT_EQ(l.expected, m.levelIdc()) << l.width << "x" << l.height << "@" << l.fps << " " << l.level;
  }

  // Each half is judged by itself and the result is 0 either way: 77 is stored while 300 leaves
  // 192, then 67 leaves 77 while 10 is stored.
  EXPECT_EQ(0, m.setSDPProfile(77, 300));
  EXPECT_EQ(77, m.profileIndication());
  EXPECT_EQ(192, m.profileCompatibility());
  EXPECT_EQ(0, m.setSDPProfile(67, 10));
  EXPECT_EQ(77, m.profileIndication());
  EXPECT_EQ(10, m.profileCompatibility());
  m.setSDPProfile(66, 0);
  EXPECT_EQ(66, m.profileIndication());

  // Suite 7 isn't accepted and becomes 2 when SRTP is switched on. Switching it off, or passing 2
  // as the first argument, gives RTP/AVP and leaves the suite at 4.
  m.setSRTP(1, 7);
  EXPECT_EQ("RTP/SAVP", m.srtpProfile());
  EXPECT_EQ(2, m.srtpCryptoSuite());
  m.setSRTP(1, 4);
  EXPECT_EQ(4, m.srtpCryptoSuite());
  m.setSRTP(0, 3);
  EXPECT_EQ("RTP/AVP", m.srtpProfile());
  EXPECT_EQ(4, m.srtpCryptoSuite());
  m.setSRTP(2, 1);
  EXPECT_EQ("RTP/AVP", m.srtpProfile());
  EXPECT_EQ(4, m.srtpCryptoSuite());

  // A refused timeout isn't ignored: it overwrites the value with -1000. The neighbours 9 and 121
  // are out, while 120 is still in.
  for (const int bad : {5, 9, 121, 0, -30}) {
    m.setSipCallTimeout(bad);
    EXPECT_EQ(-1000, m.sipCallTimeoutMs()) << bad;
  }
  m.setSipCallTimeout(30);
  EXPECT_EQ(30000, m.sipCallTimeoutMs());
  m.setSipCallTimeout(120);
  EXPECT_EQ(120000, m.sipCallTimeoutMs());

  // The result is 0 even where nothing is switched on: type 0 stays off and 13 is out of range. A
  // bad policy, by contrast, returns 171500 and keeps the old one.
  EXPECT_EQ(0, m.setCodecEnabled(0, true));
  EXPECT_FALSE(m.getCodecEnabled(0));
  EXPECT_EQ(0, m.setCodecEnabled(3, true));
  EXPECT_TRUE(m.getCodecEnabled(3));
  EXPECT_EQ(0, m.setCodecEnabled(13, true));
  EXPECT_EQ(171500, m.setCodecEnabledPolicy(3));
  EXPECT_EQ(0, m.codecEnabledPolicy());
  EXPECT_EQ(0, m.setCodecEnabledPolicy(2));
  EXPECT_EQ(2, m.codecEnabledPolicy());

  int audio = 0, video = 0;
  // Zero leaves an interval as it was, so audio stays at 8 while video takes 5.
  EXPECT_EQ(0, m.setRtpKeepaliveInterval(0, 5));
  m.rtpKeepaliveInterval(&audio, &video);
  EXPECT_EQ(8, audio);
  EXPECT_EQ(5, video);
  EXPECT_EQ(171500, m.setStunServer("", 1));
  EXPECT_EQ(171500, m.setStunServer(nullptr, 1));
  EXPECT_EQ(0, m.setStunServer("stun.test", 3479));
  EXPECT_EQ("stun.test", m.stunServer());
  EXPECT_EQ(3479, m.stunPort());
  EXPECT_EQ(0, m.setCodecOption(true));
  EXPECT_TRUE(m.codecOption());
  EXPECT_EQ(0, m.setMachineOption(7));
  EXPECT_EQ(7, m.machineOption());

  // Without a call the encoder size waits for the camera.
  EXPECT_EQ(0, m.setVideoEncoderConfiguration(800, 600, 0));
  EXPECT_EQ(800, m.videoEncoderWidth());
  EXPECT_EQ(600, m.videoEncoderHeight());
  EXPECT_EQ(171500, m.startRtpDump("c", 3, "dump.rtp", 0));
  EXPECT_EQ(171500, m.startRtpDump("c", 0, "", 0));
  const int64_t ms = QuvCallStateMachine::GetCurrentTimeMs();
  const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  // now is read after ms, so ms can't be the later one; the lower limit of one minute shows that
  // both count from the same epoch.
  EXPECT_LE(ms, now);
  EXPECT_GT(ms, now - 60000);
}

TEST(CallMachineSettings, UserDataAppends) {
  qortest::TempDir dir;
  SetTraceLogFileName((dir / "trace.log").c_str());
  SetTraceLogLevel(vantor::kTraceDebug);
  OpenTraceLog();
  SetTraceLogCallback(&qortest::TraceLines::Capture);
  QuvCallStateMachine m(nullptr);
  m.Init();
  // Shows the user data as a call carries it: places a call, waits for its session, copies its
  // type 2 data, then releases the call and waits until it's gone. Each use passes a new id.
  auto invite_data = [&](const std::string& id) {
    m.MakeCall(id.c_str(), 0, "bob", 0, "", "", false, 3);
    EXPECT_TRUE(WaitFor([&] { return m.callState(id.c_str()) >= 0; }));
    std::string copy;
    EXPECT_EQ(0, m.getUserData(2, nullptr, 0, id.c_str(), nullptr, &copy));
    m.releaseCall(id.c_str(), 0, 0);
    EXPECT_TRUE(WaitFor([&] { return m.callState(id.c_str()) == -1; }));
    return copy;
  };
  ASSERT_EQ(0, m.setUserData(2, "a=1", false));
  ASSERT_EQ(0, m.setUserData(2, "b=2", true));
  EXPECT_EQ("a=1;b=2", invite_data("u-1"));
  // The stored text already ends in a semicolon, so no second one is added and the result is the
  // same a=1;b=2.
  ASSERT_EQ(0, m.setUserData(2, "a=1;", false));
  ASSERT_EQ(0, m.setUserData(2, "b=2", true));
  EXPECT_EQ("a=1;b=2", invite_data("u-2"));
  ASSERT_EQ(0, m.setUserData(2, "a=1", false));
  // Takes away the lines captured so far, so the loop below looks at those from the refused call,
  // whose password must not be traced.
  qortest::TraceLines::Take();
  EXPECT_EQ(171500, m.setUserData(2, "confpwd=SECRET-91;=2", true));
  for (const auto& line : qortest::TraceLines::Take()) EXPECT_EQ(std::string::npos, line.find("SECRET-91")) << line;
  EXPECT_EQ(171500, m.setUserData(2, "", true));
  // These types are accepted, yet the type 2 data stays as it is: the u-3 invite still carries
  // a=1. That also shows that the refused append changed nothing.
  for (int type : {0, 1, 3}) EXPECT_EQ(0, m.setUserData(type, "x=9", false));
  EXPECT_EQ(171503, m.setUserData(4, "x=9", false));
  EXPECT_EQ(171500, m.setUserData(2, nullptr, false));
  EXPECT_EQ("a=1", invite_data("u-3"));

  // What a call's invite carried, with the conference type mapped.
  ASSERT_EQ(0, m.setUserData(2, "a=1;conftype=0", false));
  m.MakeCall("u-4", 0, "bob", 0, "", "", false, 3);
  ASSERT_TRUE(WaitFor([&] { return m.callState("u-4") >= 0; }));
  std::string copy;
  EXPECT_EQ(0, m.getUserData(2, nullptr, 0, "u-4", nullptr, &copy));
  EXPECT_EQ("a=1;conftype=1", copy);
  // The conference type is mapped on receipt too: 3 reads back as 2, as the invite turned 0 into
  // 1.
  ASSERT_EQ(0, m.setReceivedUserData("u-4", 3, "conftype=3"));
  char small[4] = {'x', 'x', 'x', 'x'};
  // A buffer of 4 takes three characters and the closing NUL; the string result has no such limit.
  EXPECT_EQ(0, m.getUserData(3, small, sizeof small, "u-4", nullptr));
  EXPECT_STREQ("con", small);
  EXPECT_EQ(0, m.getUserData(3, nullptr, 0, "u-4", nullptr, &copy));
  EXPECT_EQ("conftype=2", copy);
  EXPECT_EQ(171500, m.getUserData(2, nullptr, 0, "", nullptr, &copy));
  // Types 0 and 1 clear the buffer and only look the call up.
  for (int type : {0, 1}) {
    char buffer[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(0, m.getUserData(type, buffer, sizeof buffer, "u-4", nullptr)) << type;
    EXPECT_EQ(std::string(4, '\0'), std::string(buffer, 4)) << type;
    // Filled again so that the check below proves the buffer is cleared even when the empty id is
    // refused.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(171500, m.getUserData(type, buffer, sizeof buffer, "", nullptr)) << type;
    EXPECT_EQ('\0', buffer[0]) << type;
  }
  EXPECT_EQ(171503, m.getUserData(4, nullptr, 0, "u-4", nullptr));
  m.Stop();
  SetTraceLogCallback(nullptr);
  CloseTraceLog();
}

TEST(CallMachineSettings, CallIdsCarryCounterTimeDeviceAndAddress) {
  QuvCallStateMachine m(nullptr);
  m.SetLocalIP("10.0.0.5");
  std::string first, second;
  // Two ids within one second differ in the counter only.
  for (;;) {
    // The time is read before and after the two calls; if the second has turned in between, both
    // ids are made again.
    const auto before = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    first = m.CreateCallId();
    second = m.CreateCallId();
    if (std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()) == before) break;
  }
  std::smatch a, b;
  // The first group is greedy and leaves exactly the six digits before the @, which hold a UTC
  // time: Quv12093015 splits into counter 12 and 093015. Of the time, the hour alone is compared
  // with the clock.
  const std::regex form("Quv([0-9]+)([0-9]{6})@10\\.0\\.0\\.5");
  ASSERT_TRUE(std::regex_match(first, a, form)) << first;
  ASSERT_TRUE(std::regex_match(second, b, form)) << second;
  EXPECT_EQ(a[2], b[2]);
  EXPECT_EQ(std::stoul(a[1]) + 1, std::stoul(b[1]));
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  EXPECT_EQ(utc.tm_hour, std::stoi(a[2].str().substr(0, 2)));
}

TEST(CallMachineSettings, LocalRtpPorts) {
  QuvCallStateMachine m(nullptr);
  m.Init();
  // Audio and video first get their preferred ports, and type 3 gets the next even number after
  // video's.
  EXPECT_EQ(7078, m.GetLocalRtpPort(1));
  EXPECT_EQ(9078, m.GetLocalRtpPort(2));
  EXPECT_EQ(9080, m.GetLocalRtpPort(3));
  auto* session = new vantor::Quvcallsession(1, &m, m.GetStateTable(vantor::kCommonStateTable), "p-1");
  session->audioRtpPort = 7078;
  session->videoRtpPort = 9078;
  m.AddSessionObj2Map("p-1", session);
  // The session now holds 7078 and 9078, so audio and video get higher numbers in steps of two.
  // Type 3 right after type 0 returns the same 9086.
  EXPECT_EQ(9082, m.GetLocalRtpPort(1));
  EXPECT_EQ(9084, m.GetLocalRtpPort(2));
  EXPECT_EQ(9086, m.GetLocalRtpPort(0));
  EXPECT_EQ(9086, m.GetLocalRtpPort(3));
  // Past 65534 the counter starts again above the preferred ports.
  int port = 0;
  // From 9086 in steps of two it takes (65534 - 9086) / 2 = 28224 calls to reach 65534, so 30000
  // is enough and still ends the loop if that port doesn't come.
  for (int i = 0; i < 30000 && port != 65534; ++i) port = m.GetLocalRtpPort(0);
  ASSERT_EQ(65534, port);
  EXPECT_EQ(9082, m.GetLocalRtpPort(0));
  m.Stop();
}

TEST(CallMachineSettings, StatsReportsDecodeTheEnginesReport) {
  QuvCallStateMachine m(nullptr);
  m.Init();
  std::string text;
  // No channels: no report, which is no empty success.
  EXPECT_EQ(171132, m.getStatsReports(nullptr, &text));
  EXPECT_EQ("", text);
  {
    qortest::EngineReportChannels channels;
    const int sender = channels.VideoSender("VP8");
    ASSERT_GE(sender, 0);
    // Waits until the engine's report names the sender's codec, since the checks below count on
    // it.
    ASSERT_TRUE(qortest::EngineReportChannels::WaitForReport(0, [&](const MediaStatisticsDataInner& r) {
      return r.media_statistics_size() > 0 && r.media_statistics(0).video_sender_size() == 1 &&
             r.media_statistics(0).video_sender(0).codec_name() == "VP8";
    }));
    ASSERT_EQ(0, m.getStatsReports(nullptr, &text));
    // The tree is the caller's to free. The list, entry and value pointers below lead into it, so
    // cJSON_Delete comes after their last use.
    cJSON* root = cJSON_Parse(text.c_str());
    ASSERT_NE(nullptr, root) << text;
    EXPECT_NE(std::string::npos, text.find('\n'));  // the formatted printer
    const cJSON* list = cJSON_GetObjectItemCaseSensitive(root, "VideoSenderStatistics");
    ASSERT_EQ(1, cJSON_GetArraySize(list)) << text;
    const cJSON* entry = cJSON_GetArrayItem(list, 0);
    const cJSON* channel = cJSON_GetObjectItemCaseSensitive(entry, "channelId");
    const cJSON* codec = cJSON_GetObjectItemCaseSensitive(entry, "codecName");
    // valueint and valuestring have a meaning only for items of their own type, so the types are
    // checked first.
    ASSERT_TRUE(cJSON_IsNumber(channel) && cJSON_IsString(codec)) << text;
    EXPECT_EQ(sender, channel->valueint);
    EXPECT_STREQ("VP8", codec->valuestring);
    // With no receiver channel the key is left out altogether; it isn't an empty array.
    EXPECT_EQ(nullptr, cJSON_GetObjectItemCaseSensitive(root, "VideoReceiverStatistics"));
    cJSON_Delete(root);
    EXPECT_EQ(0, QuvMediaHost_ReportsOutstanding());

    // Two readers at once each keep their own text.
    std::string one, two;
    // Both threads write to strings of this block, so they're joined before the strings are read.
    std::thread a([&] { m.getStatsReports(nullptr, &one); });
    std::thread b([&] { m.getStatsReports(nullptr, &two); });
    a.join();
    b.join();
    EXPECT_NE(std::string::npos, one.find("VP8"));
    EXPECT_NE(std::string::npos, two.find("VP8"));
  }
  EXPECT_EQ(0, QuvMediaHost_ReportsOutstanding());
  m.Stop();
}

TEST(CallMachineImitation, PacketsReachTheRelayWhileTheCallExists) {
  QuvCallStateMachine m(nullptr);
  m.Init();
  m.setImitatePacketIntervalUs(5000);
  const int relay_fd = socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(relay_fd, 0);
  sockaddr_in relay{};
  relay.sin_family = AF_INET;
  relay.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port, which getsockname then reads.
  ASSERT_EQ(0, bind(relay_fd, reinterpret_cast<sockaddr*>(&relay), sizeof relay));
  socklen_t relay_len = sizeof relay;
  ASSERT_EQ(0, getsockname(relay_fd, reinterpret_cast<sockaddr*>(&relay), &relay_len));
  // Bounds recv, so a missing packet fails the test after 120 seconds instead of blocking it for
  // good.
  timeval wait{120, 0};
  setsockopt(relay_fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);

  int channel = -1;
  ASSERT_EQ(0, m.mediaLayer()->QuvML_audio_create_channel(&channel, true));
  uint16_t rtcp = 0;
  const uint16_t rtp = qortest::FreeUdpPort(&rtcp);
  ASSERT_EQ(0, m.mediaLayer()->QuvML_video_set_local_receiver(channel, rtp, rtcp, false));
  auto* session = new vantor::Quvcallsession(1, &m, m.GetStateTable(vantor::kCommonStateTable), "relay-1");
  m.AddSessionObj2Map("relay-1", session);

  // The task is on the heap because the thread works with it on its own time. The test fills it in
  // before the thread starts and doesn't delete it.
  auto* task = new vantor::ImitatePacketTask;
  task->machine = &m;
  task->channel = channel;
  task->port = ntohs(relay.sin_port);
  task->payloadType = 120;
  task->prefixLength = 10;
  for (int i = 0; i < 10; ++i) task->prefix[i] = static_cast<unsigned char>(0x40 + i);
  std::snprintf(task->address, sizeof task->address, "127.0.0.1");
  std::snprintf(task->callId, sizeof task->callId, "relay-1");
  m.BeginImitation();
  std::thread sender = vantor::CreateKubThread(task, &QuvCallStateMachine::ImitatePacketThread, 0);
  ASSERT_TRUE(sender.joinable());
  for (int i = 0; i < 3; ++i) {
    unsigned char buffer[128] = {};
    const ssize_t n = recv(relay_fd, buffer, sizeof buffer, 0);
    // The 30 bytes are the 10 of the prefix and 20 of RTP: a 12-byte header and 8 bytes of
    // payload. The header's first byte is 0x80 for version 2, and the second, 0x80 | 120 = 0xF8,
    // is the marker bit with the payload type.
    ASSERT_EQ(30, n);
    EXPECT_EQ(0x40, buffer[0]);
    EXPECT_EQ(0x49, buffer[9]);
    EXPECT_EQ(0x80, buffer[10]);
    EXPECT_EQ(0x80 | 120, buffer[11]);
    for (int k = 12; k < 30; ++k) EXPECT_EQ(0, buffer[k]);
  }
  // Once the call is gone the step ends the sender.
  m.DelSessionObjFromMap("relay-1");
  sender.join();
  // The same step called directly, for an id that's no longer in the map, returns an error.
  vantor::ImitatePacketTask gone;
  gone.machine = &m;
  gone.channel = channel;
  std::snprintf(gone.address, sizeof gone.address, "127.0.0.1");
  gone.port = ntohs(relay.sin_port);
  std::snprintf(gone.callId, sizeof gone.callId, "relay-1");
  EXPECT_EQ(171500, m.sendImitateMediaPaketProcess(&gone));
  m.mediaLayer()->QuvML_delete_channel(&channel, true);
  close(relay_fd);
  m.Stop();
}

// A sender is a detached thread in a call; the machine must not go away under it.
TEST(CallMachineImitation, DestroyingTheMachineWaitsForARunningSender) {
  const int relay_fd = socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(relay_fd, 0);
  sockaddr_in relay{};
  relay.sin_family = AF_INET;
  relay.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(0, bind(relay_fd, reinterpret_cast<sockaddr*>(&relay), sizeof relay));
  socklen_t relay_len = sizeof relay;
  ASSERT_EQ(0, getsockname(relay_fd, reinterpret_cast<sockaddr*>(&relay), &relay_len));
  timeval wait{120, 0};
  setsockopt(relay_fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);

  // Declared outside the block, so the thread object outlives the machine and is joined after the
  // machine is destroyed.
  std::thread sender;
  {
    QuvCallStateMachine m(nullptr);
    m.Init();
    // Far longer than the test: the destructor has to cut the pause short.
    m.setImitatePacketIntervalUs(3600u * 1000000u);
    int channel = -1;
    ASSERT_EQ(0, m.mediaLayer()->QuvML_audio_create_channel(&channel, true));
    uint16_t rtcp = 0;
    const uint16_t rtp = qortest::FreeUdpPort(&rtcp);
    ASSERT_EQ(0, m.mediaLayer()->QuvML_video_set_local_receiver(channel, rtp, rtcp, false));
    m.AddSessionObj2Map("relay-2",
                        new vantor::Quvcallsession(1, &m, m.GetStateTable(vantor::kCommonStateTable), "relay-2"));
    auto* task = new vantor::ImitatePacketTask;
    task->machine = &m;
    task->channel = channel;
    task->port = ntohs(relay.sin_port);
    task->payloadType = 120;
    std::snprintf(task->address, sizeof task->address, "127.0.0.1");
    std::snprintf(task->callId, sizeof task->callId, "relay-2");
    m.BeginImitation();
    sender = vantor::CreateKubThread(task, &QuvCallStateMachine::ImitatePacketThread, 0);
    ASSERT_TRUE(sender.joinable());
    unsigned char buffer[64] = {};
    // No prefix is set, so the packet is the 20 RTP bytes alone. Its arrival proves that the
    // sender is running before the block ends.
    ASSERT_EQ(20, recv(relay_fd, buffer, sizeof buffer, 0));
    // The sender is now in its pause, with the call still there.
  }
  // The destructor returned only after the sender had let the machine go.
  sender.join();
  close(relay_fd);
}

}  // namespace

namespace {

// The camera entries point to this array and give its length as 1; at namespace scope it outlives
// each use in the tests.
const QuvMediaCaptureCapability kCameraCaps[] = {{640, 480, 30}};

// The size stored without a call reaches the encoder of the next camera
// selection; the watermark reaches the selected camera's capture device.
TEST(CallMachineSettingsOnCamera, EncoderSizeWaitsForTheCameraAndTheWatermarkCutsWholeCharacters) {
  QuvMediaHostCamera camera{"front", "cam-front", kCameraCaps, 1};
  QuvMediaHost_SetCameras(&camera, 1);
  {
    QuvCallStateMachine m(nullptr);
    m.Init();
    ASSERT_EQ(0, m.setVideoEncoderConfiguration(800, 600, 0));
    m.MakeCall("enc-1", 1, "bob", 0, "", "", false, 3);
    ASSERT_TRUE(WaitFor([&] { return m.callState("enc-1") == vantor::stOutSendInviteWaitCTAlerting; }));
    int audio = -1, video = -1;
    ASSERT_TRUE(m.sessionChannels("enc-1", &audio, &video));
    // The channel sends VP8 at 320x240, as a negotiated call does.
    QuvMediaVideoCodec codec{};
    for (const auto& c : m.videoCodecs()) {
      if (std::string(c.plName) == "VP8") codec = c;
    }
    // 320x240 differs from the stored 800x600, so the size read back can't be the one set here.
    codec.width = 320;
    codec.height = 240;
    ASSERT_EQ(0, QuvMedia_set_send_codec_video(video, &codec));
    ASSERT_EQ(0, m.selectCamera(0, 0, 15, 1, true, 1.0f));
    // Emptied so that the values below come from the engine and not from the codec passed in.
    codec = {};
    ASSERT_EQ(0, QuvMedia_get_send_codec_video(video, &codec));
    EXPECT_EQ(800, codec.width);
    EXPECT_EQ(600, codec.height);

    // 98 ASCII bytes, then a two-byte character that would straddle the
    // engine's 99-byte field: it is left out whole.
    vantor::VideoWatermarkInfo info{};
    // 98 bytes and the NUL fill the 99-byte field; with C3 A9 the text would need 101. info starts
    // zeroed, which ends the copied text, since memcpy brings no NUL.
    std::string text(98, 'w');
    text += "\xC3\xA9tail";
    std::memcpy(info.text, text.data(), text.size());
    std::strcpy(info.fontcolor, "white");
    info.flag = 1;  // drawn text
    EXPECT_EQ(0, m.set_Video_Watermark(info, 640, 480));
    WaterMarkInfo installed{};
    ASSERT_TRUE(QuvMediaHost_CaptureState(m.captureDeviceId(), nullptr, nullptr, &installed));
    EXPECT_EQ(std::string(98, 'w'), std::string(installed.text));
    EXPECT_STREQ("white", installed.fontcolor);
    m.releaseCall("enc-1", 0, 0);
    ASSERT_TRUE(WaitFor([&] { return m.callState("enc-1") == -1; }));
    m.Stop();
  }
  QuvMediaHost_SetCameras(nullptr, 0);
}

// The engine's entry lines with the thread that wrote each.
struct EntryLine {
  std::thread::id thread;
  std::string text;
};
std::mutex g_entry_lock;
std::vector<EntryLine> g_entries;  // guarded by g_entry_lock
// Runs on the thread that calls it with a trace line, so the id taken here is that thread's and
// the list needs the lock. Lines without " begins..." are dropped, and a null text counts as
// empty.
int EntryHook(int, const char* text) {
  const std::string line = text != nullptr ? text : "";
  if (line.find(" begins...") == std::string::npos) return 0;
  std::lock_guard<std::mutex> guard(g_entry_lock);
  g_entries.push_back({std::this_thread::get_id(), line});
  return 0;
}
// Swapping hands over the lines and empties the list in one step under the lock, so each row
// starts with none left from the last.
std::vector<EntryLine> TakeEntries() {
  std::lock_guard<std::mutex> guard(g_entry_lock);
  std::vector<EntryLine> out;
  out.swap(g_entries);
  return out;
}

// Each media setting of a call reaches its engine function on the media
// thread, with the call's channel: the share channel for dump type 2, and
// the voice changer's parameters before its switch.
TEST(CallMachineSettingsOnCamera, MediaSettingsReachTheEngineOnTheMediaThread) {
  QuvMediaHostCamera camera{"front", "cam-front", kCameraCaps, 1};
  QuvMediaHost_SetCameras(&camera, 1);
  const QuvMediaHostAudioDevice speakers[] = {{"Speakers", "spk-1"}, {"Headset", "spk-2"}};
  const QuvMediaHostAudioDevice microphones[] = {{"Mic", "mic-1"}, {"Mic 2", "mic-2"}};
  QuvMediaHost_SetPlayoutDevices(speakers, 2);
  QuvMediaHost_SetRecordDevices(microphones, 2);
  qortest::TempDir dir;
  {
    QuvCallStateMachine m(nullptr);
    m.Init();
    ASSERT_EQ(0, m.selectCamera(0, 0, 15, 0, true, 1.0f));
    m.MakeCall("set-1", 5, "bob", 0, "", "", false, 3);  // audio, camera and share
    ASSERT_TRUE(WaitFor([&] { return m.callState("set-1") == vantor::stOutSendInviteWaitCTAlerting; }));
    int audio = -1, video = -1, share = -1;
    // The expected texts in the table contain these channel numbers, so they're read before it is
    // built.
    ASSERT_TRUE(m.sessionChannels("set-1", &audio, &video, &share));
    ASSERT_GE(share, 0);
    ASSERT_EQ(0, m.mediaLayer()->QuvML_set_trace((dir / "media.log").c_str(), &EntryHook, 19, 0));
    uint32_t volume = 0;
    TakeEntries();
    // The thread of this query's entry line is taken as the media thread. The rows are held
    // against it, and it must differ from the test's own thread.
    m.mediaLayer()->QuvML_get_mic_volume(&volume);
    const std::vector<EntryLine> probe = TakeEntries();
    ASSERT_FALSE(probe.empty());
    const std::thread::id media = probe.front().thread;
    ASSERT_NE(std::this_thread::get_id(), media);

    const std::string dump = dir / "share.rtp";
    vantor::CallStatistics statistics{};
    int64_t totals[5] = {};
    vantor::VideoWatermarkInfo watermark{};
    std::strcpy(watermark.text, "mark");
    const std::string c = "channel:";
    // call makes one request and entries lists the engine functions it has to reach, in order.
    // Channel numbers are part of the patterns, so a wrong channel finds no match. Choosing a
    // speaker by 1 and spk-2 expects index:0 with guid:spk-2.
    struct Row {
      const char* what;
      std::function<void()> call;
      std::vector<std::string> entries;  // in order: function and its arguments
    };
    const Row rows[] = {
        {"dtmf", [&] { m.sendDTMF("set-1", '5'); }, {"QuvMedia_send_dtmf:&&" + c + std::to_string(audio) + ", key:5"}},
        {"audio statistics", [&] { m.getCallStatistics("set-1", false, &statistics); },
         {"QuvMedia_get_media_statistics:&&" + c + std::to_string(audio) + ", video:false"}},
        {"video statistics", [&] { m.getCallStatistics("set-1", true, &statistics); },
         {"QuvMedia_get_media_statistics:&&" + c + std::to_string(video) + ", video:true"}},
        {"traffic", [&] { m.getNetworkStatistic("set-1", &totals[0], &totals[1], &totals[2], &totals[3], &totals[4]); },
         {"QuvMedia_get_network_statistic:&&audio channel:" + std::to_string(audio)}},
        {"dump audio", [&] { m.startRtpDump("set-1", 0, dump.c_str(), 0); },
         {"QuvMedia_start_rtp_dump:&&" + c + std::to_string(audio) + ", video:0"}},
        {"dump camera", [&] { m.stopRtpDump("set-1", 1, 0); },
         {"QuvMedia_stop_rtp_dump:&&" + c + std::to_string(video) + ", video:1"}},
        {"dump share", [&] { m.startRtpDump("set-1", 2, dump.c_str(), 0); },
         {"QuvMedia_start_rtp_dump:&&" + c + std::to_string(share) + ", video:1"}},
        {"voice changer", [&] { m.setMagicSound("set-1", false, 2, 1, 1); },
         {"QuvMedia_audio_set_magic_sound:&&" + c + std::to_string(audio) + ", pitch:2",
          "QuvMedia_audio_enable_magic_sound:&&enable:0"}},
        {"voice changer preset", [&] { m.setEasyMagicSound("set-1", true, 3); },
         {"QuvMedia_select_magic_sound_mode:&&mode:3", "QuvMedia_audio_enable_magic_sound:&&enable:1"}},
        {"beauty filter", [&] { m.setVideoFilter(1); },
         {"Quvmedia_enable_EnableBeautyFilter:&&capture id:" + std::to_string(m.captureDeviceId()) + ", on:1"}},
        {"beauty filter, not 1", [&] { m.setVideoFilter(5); },
         {"Quvmedia_enable_EnableBeautyFilter:&&capture id:" + std::to_string(m.captureDeviceId()) + ", on:0"}},
        {"watermark", [&] { m.set_Video_Watermark(watermark, 640, 480); },
         {"QuvMedia_set_watermark:&&capture id:" + std::to_string(m.captureDeviceId()) + ", 640x480"}},
        {"gain control", [&] { m.setAudioConfigEnabled(0, true, 3); }, {"QuvMedia_set_AgcStatus:"}},
        {"echo control", [&] { m.setAudioConfigEnabled(1, true, 2); }, {"QuvMedia_set_EcStatus:"}},
        {"noise suppression", [&] { m.setAudioConfigEnabled(2, true, 6); }, {"QuvMedia_set_NsStatus:"}},
        {"speaker", [&] { m.selectSpeaker(1, "spk-2"); }, {"QuvMedia_select_playout_device:&&index:0, guid:spk-2"}},
        {"speaker by id", [&] { m.selectSpeakerDeviceID("spk-1"); },
         {"QuvMedia_select_playout_device:&&index:0, guid:spk-1"}},
        {"microphone", [&] { m.selectMicroPhone(1, "mic-2"); }, {"QuvMedia_select_record_device:&&index:0, guid:mic-2"}},
    };
    // "a&&b": a line holding a, then b.
    auto matches = [](const std::string& line, const std::string& pattern) {
      // For QuvMedia_send_dtmf:&&channel:3, key:5 the function name has to be found first and the
      // arguments after it. Without && the whole pattern is searched for, as in the gain control
      // row.
      const size_t split = pattern.find("&&");
      const size_t at = line.find(pattern.substr(0, split));
      return at != std::string::npos &&
             (split == std::string::npos || line.find(pattern.substr(split + 2), at) != std::string::npos);
    };
    for (const Row& row : rows) {
      row.call();
      const std::vector<EntryLine> lines = TakeEntries();
      // The search goes on after each hit, so the entries must appear in the given order and one
      // line can't answer two of them; unrelated lines between are skipped.
      size_t from = 0;
      for (const std::string& wanted : row.entries) {
        while (from < lines.size() && !matches(lines[from].text, wanted)) ++from;
        ASSERT_LT(from, lines.size()) << row.what << ": no " << wanted;
        EXPECT_EQ(media, lines[from].thread) << row.what << ": " << lines[from].text;
        ++from;
      }
    }
    m.mediaLayer()->QuvML_un_trace();
    m.releaseCall("set-1", 0, 0);
    ASSERT_TRUE(WaitFor([&] { return m.callState("set-1") == -1; }));
    m.Stop();
  }
  QuvMediaHost_SetCameras(nullptr, 0);
  QuvMediaHost_SetPlayoutDevices(nullptr, 0);
  QuvMediaHost_SetRecordDevices(nullptr, 0);
}

TEST(CallMachineSettingsOnCamera, Utf8CutKeepsWholeCharacters) {
  // field is the size with the NUL included, so abcdefgh in 4 becomes abc. The four-byte character
  // would need 5, so in 4 nothing is left of it.
  struct Case {
    std::string in;
    size_t field;
    std::string out;
  } cases[] = {
      {"abc", 8, "abc"},
      {"abcdefgh", 4, "abc"},
      {"ab\xC3\xA9", 4, "ab"},            // two-byte character cut after its lead
      {"a\xC3\xA9z", 4, "a\xC3\xA9"},     // fits whole
      {"a\xE2\x82\xAC", 5, "a\xE2\x82\xAC"},
      {"a\xE2\x82\xAC", 4, "a"},
      {"ab\xE2\x82\xAC", 4, "ab"},        // three-byte character cut in its middle
      {"\xF0\x9F\x98\x80", 4, ""},
  };
  for (const auto& c : cases) {
    char out[16];
    // Filled with x so that a missing NUL would show in the comparison.
    std::memset(out, 'x', sizeof out);
    vantor::callsm::CopyUtf8Field(out, c.field, c.in.c_str(), c.in.size() + 1);
    EXPECT_EQ(c.out, std::string(out)) << c.in;
  }
  // Never reads past the input field even when it holds no NUL.
  const char unterminated[3] = {'a', 'b', 'c'};
  char out[8];
  // The length passed, 3, is what ends the copy, as there's no NUL to find; the output still gets
  // one.
  vantor::callsm::CopyUtf8Field(out, sizeof out, unterminated, sizeof unterminated);
  EXPECT_STREQ("abc", out);
}

}  // namespace
