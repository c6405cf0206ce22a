// The chatroom exports at the signalling test server, and the statistics
// and network-test exports.
#include <cstring>
#include <string>

#include "CloudServer.h"
#include "MediaStatisticsData.pb.h"
#include "QuvMedia.h"
#include "Quvprotobuf/MessageFraming.h"
#include "call/QuvCallStateMachine.h"
#include "client/QuvsdkChatroomExports.h"
#include "client/QuvsdkStatsExports.h"
#include "exports_fixture.h"
#include "login/SendMsg.pb.h"
#include "qortest_engine_reports.h"
#include "serviceChatroom/Quvprotobuf/FetchChatroomInfo.pb.h"

namespace qortest::exports {
namespace {

class ChatroomExportsTest : public ExportsTest {};

TEST_F(ChatroomExportsTest, EachExportReachesTheServerAsItsRequest) {
  InitializeConnected();
  struct Row {
    const char* name;
    std::function<int(int*)> call;
    uint32_t protoType;
  };
  const Row rows[] = {
      {"wob_SendChatRoomMessage", [](int* s) { return wob_SendChatRoomMessage(s, 2, "m", "r", "d", true, "o"); }, 160},
      {"wob_EnterChatroom", [](int* s) { return wob_EnterChatroom(s, "r", "n", "i", "x", 1); }, 161},
      {"wob_FetchChatroomInfo", [](int* s) { return wob_FetchChatroomInfo(s, "r"); }, 162},
      {"wob_FetchChatroomMembers", [](int* s) { return wob_FetchChatroomMembers(s, "r", "u", 1, 10); }, 163},
      {"wob_UpdateChatroomInfo", [](int* s) { return wob_UpdateChatroomInfo(s, "r", "n", "a", "e", 0, "x", 1); }, 164},
      {"wob_UpdateChatRoomMemberRole", [](int* s) { return wob_UpdateChatRoomMemberRole(s, "r", "u", 2, "x", 0); },
       165},
      {"wob_UpdateMyChatroomMemberInfo", [](int* s) { return wob_UpdateMyChatroomMemberInfo(s, "r", "n", "i"); }, 166},
      {"wob_KickMember", [](int* s) { return wob_KickMember(s, "r", "u", "x", 1); }, 167},
      {"wob_UpdateMemberOption", [](int* s) { return wob_UpdateMemberOption(s, "r", "u", 1, 30, "x", 0); }, 168},
      {"wob_ExitChatroom", [](int* s) { return wob_ExitChatroom(s, "r", "x", 1); }, 169},
  };
  for (const Row& row : rows) {
    int serial = 0;
    ASSERT_EQ(0, row.call(&serial)) << row.name;
    EXPECT_GT(serial, 0) << row.name;
    MsgLiteInner frame;
    ASSERT_TRUE(ServerGot(static_cast<uint32_t>(serial), &frame)) << row.name;
    EXPECT_EQ(row.protoType, frame.prototype()) << row.name;
  }

  // No serial pointer: still sent.
  const size_t before = server_.received_count();
  EXPECT_EQ(0, wob_EnterChatroom(nullptr, "room-n", nullptr, nullptr, nullptr, 0));
  ASSERT_TRUE(qorpeer::SignalServer::WaitFor(
      [&] {
        for (const auto& m : server_.Received()) {
          if (m.prototype() == 161 && m.protodata().find("room-n") != std::string::npos) return true;
        }
        return false;
      },
      kWait));
  EXPECT_GT(server_.received_count(), before);

  // Refused: the serial is stored all the same.
  int refused = 0;
  EXPECT_EQ(171130, wob_FetchChatroomInfo(&refused, ""));
  EXPECT_GT(refused, 0);

  // Null texts: logged as "null", passed on as null (no domain, no options).
  int serial = 0;
  ASSERT_EQ(0, wob_SendChatRoomMessage(&serial, 3, nullptr, "room-z", nullptr, false, nullptr));
  EXPECT_TRUE(sdkLog_.Contains("wob_SendChatRoomMessage nRet:0, clientNo:" + std::to_string(serial) +
                               ", msgType:3, msgContent:null, msgReceiver:room-z, msgDomain:null, isAnonymity:0, "
                               "extOpts:null"));
  MsgLiteInner frame;
  ASSERT_TRUE(ServerGot(static_cast<uint32_t>(serial), &frame));
  SendMsgInner sent;
  ASSERT_EQ(vantor::proto::DecodeStatus::kOk, vantor::proto::DecodeDelimited(frame.protodata(), &sent));
  EXPECT_FALSE(sent.has_msgcontent());
  EXPECT_FALSE(sent.has_msgdomain());
  EXPECT_FALSE(sent.has_extopts());
}

TEST_F(ChatroomExportsTest, WithoutACoreTheSerialIsTakenAndNothingSent) {
  int serial = 5;
  EXPECT_EQ(171003, wob_KickMember(&serial, "r", "u", nullptr, 0));
}

// The engine's statistics report of series 0, as the collector hands it out.
class StatsExportsTest : public ExportsTest {};

// Waits until the engine's report of series 0 lists the channels with
// their codecs.
bool Reported(int sender, int receiver) {
  return EngineReportChannels::WaitForReport(0, [&](const MediaStatisticsDataInner& report) {
    if (report.media_statistics_size() == 0) return false;
    const MediaStatisticsInner& m = report.media_statistics(0);
    bool s = sender < 0, r = receiver < 0;
    for (const auto& e : m.video_sender()) s = s || (e.channel_id() == sender && !e.codec_name().empty());
    for (const auto& e : m.video_receiver()) r = r || (e.channel_id() == receiver && !e.codec_name().empty());
    return s && r;
  });
}

// The static receiver array the last call of this process left (the
// export hands it on when a report has no receivers).
_QuvVideoReceiverStatistics* g_lastReceivers = nullptr;

TEST_F(StatsExportsTest, ReportsFillTheStaticArraysPerKind) {
  Initialize();
  int senders = -7, receivers = -7;
  _QuvVideoSenderStatistics* s = nullptr;
  _QuvVideoReceiverStatistics* r = nullptr;
  const int audio = QuvMedia_init_audio();
  const int video = QuvMedia_init_video();
  ASSERT_GE(audio, 0);
  ASSERT_GE(video, 0);
  // No channels, no report.
  EXPECT_EQ(-1, GetStatsReports(&senders, &s, &receivers, &r));
  {
    EngineReportChannels channels;
    const int sender = channels.VideoSender("VP8");
    ASSERT_GE(sender, 0);
    ASSERT_TRUE(Reported(sender, -1));
    // Only senders: the receivers' count and array stay as they were.
    ASSERT_EQ(0, GetStatsReports(&senders, &s, &receivers, &r));
    ASSERT_EQ(1, senders);
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(static_cast<unsigned>(sender), s[0].channelId);
    EXPECT_STREQ("VP8", s[0].codecName);
    EXPECT_EQ(-7, receivers);
    EXPECT_EQ(g_lastReceivers, r);

    const int receiver = channels.VideoReceiver("H264");
    ASSERT_GE(receiver, 0);
    ASSERT_TRUE(Reported(sender, receiver));
    ASSERT_EQ(0, GetStatsReports(&senders, &s, &receivers, &r));
    EXPECT_EQ(1, senders);
    ASSERT_EQ(1, receivers);
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(static_cast<unsigned>(receiver), r[0].channelId);
    EXPECT_STRNE("", r[0].codecName);
    g_lastReceivers = r;
  }
  EXPECT_EQ(0, QuvMediaHost_ReportsOutstanding());
  if (video == 0) QuvMedia_uninit_video();
  if (audio == 0) QuvMedia_uninit_audio();
}

TEST_F(StatsExportsTest, NetworkStatisticOfACall) {
  long long duration = -5, sent = -5, received = -5;
  EXPECT_EQ(-1, GetNetworkStatistic("", &duration, &sent, &received));
  EXPECT_EQ(-1, GetNetworkStatistic(nullptr, &duration, &sent, &received));
  EXPECT_EQ(-1, GetNetworkStatistic("id", nullptr, &sent, &received));
  EXPECT_EQ(-5, duration);
  // The core is not reached: without one it would answer 171003.
  EXPECT_EQ(171003, GetNetworkStatistic("id", &duration, &sent, &received));

  Initialize();
  char* callId = nullptr;
  ASSERT_EQ(0, MakeCall(&callId, 1, "bob"));
  ASSERT_NE(nullptr, callId);
  // The call machine opens the session on its own thread.
  const std::string id = callId;
  ASSERT_TRUE(qorpeer::SignalServer::WaitFor(
      [&] { return core()->callStateMachine()->callState(id.c_str()) >= 0; }, kWait));
  EXPECT_EQ(0, GetNetworkStatistic(callId, &duration, &sent, &received));
  EXPECT_EQ(0, duration);
  EXPECT_EQ(0, sent);
  EXPECT_EQ(0, received);
  EXPECT_NE(0, GetNetworkStatistic("no-such-call", &duration, &sent, &received));
}

void NoReport(int, int, int, double, double, int64_t, double, double, unsigned, unsigned, double, double) {}

TEST_F(StatsExportsTest, AnalysisNetworkRunsTheEstimate) {
  qortest::CloudServer http;
  Initialize();
  ASSERT_EQ(0, core()->parlix_core_set_accessServer("127.0.0.1", http.port(), 0));
  const std::string path = "/Lumaroom/AppKey/app-9/AccessSystem/MediaNetProbeServer";
  http.SetAnswer(path, qortest::CloudAnswer::Json(R"({"ip":"10.0.0.9","port":7000,"ssrc":77})"));
  std::vector<uint32_t> ssrcs;
  std::vector<QuvNetworkTestResult> results;
  core()->setMediaNetworkCheck([&](const std::string&, int, int, int, uint32_t ssrc, QuvNetworkTestResult result) {
    ssrcs.push_back(ssrc);
    results.push_back(result);
    return 23;
  });
  // The result function reaches the media check whole.
  EXPECT_EQ(23, StartAnalysisNetwork("app-9", "tok", "alice", 0, &NoReport));
  EXPECT_EQ((std::vector<uint32_t>{77}), ssrcs);
  EXPECT_EQ((std::vector<QuvNetworkTestResult>{&NoReport}), results);
  const auto requests = http.Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(R"({"operate":"2", "ssrc":"77"})", requests.back().body);

  core()->setMediaNetworkCheck(nullptr);
  EXPECT_EQ(-171005, StartAnalysisNetwork("app-9", "tok", "alice", 0, &NoReport));
}

}  // namespace
}  // namespace qortest::exports
