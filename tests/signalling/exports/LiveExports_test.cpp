// Live streams with their status callbacks, and member video of meetings
// and three-party calls.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "QuvMedia.h"
#include "Utility/SdkStrings.h"
#include "call/QuvCallStateMachine.h"
#include "client/CallBackTables.h"
#include "client/ConferenceAdapters.h"
#include "client/QuvsdkRecords.h"
#include "client/SnMgr.h"
#include "exports_fixture.h"
#include "meeting/SipMessageCmdData.pb.h"
#include "qortest_callback_tables.h"
#include "qortest_udp_sink.h"

namespace {

using qortest::exports::ExportsTest;

// A bit per status each callback saw: every report reaches the application
// on a thread of its own, so a stream's reports may arrive in any order.
std::atomic<int> g_firstSeen{0};
std::atomic<int> g_secondSeen{0};
constexpr int kConnectingAndFailed = 1 << 0 | 1 << 2;
int FirstStatus(int status) { return g_firstSeen |= 1 << status; }
int SecondStatus(int status) { return g_secondSeen |= 1 << status; }

std::string LineWith(const std::vector<std::string>& lines, const std::string& piece) {
  for (const std::string& line : lines) {
    if (line.find(piece) != std::string::npos) return line;
  }
  return "";
}

class LiveExportsTest : public ExportsTest {
 protected:
  void TearDown() override {
    quvsdk::CClientQor& client = quvsdk::CClientQor::instance();
    client.m_sAppKey.clear();
    client.m_sThreePartVideoSource.clear();
    client.m_sThreePartCrypto.clear();
    client.m_sThreePartCryptoKey.clear();
    client.m_sThreePartWho.clear();
    client.m_sThreePartRoomId.clear();
    client.m_sThreePartReceiverPrefix.clear();
    client.m_bThreePartRequestPending = 0;
    client.m_bThreePartCancelPending = 0;
    client.m_sVideoConferenceId.clear();
    client.m_sCurrentCallId.clear();
    client.SetInCall(false);
    qortest::ClearCallbackTable(quvsdk::g_VoipCallBackInterface);
    qortest::ClearCallbackTable(quvsdk::g_MeetingCallBackInterface);
    quvsdk::CSnMgr::instance().ClearMeetingIdMap();
    quvsdk::CSnMgr::instance().ClearMeetingMemberMap(nullptr);
    ExportsTest::TearDown();
  }
  static VideoMeetingMedia Media() {
    VideoMeetingMedia media{};
    std::strcpy(media.videoIp, "10.0.0.1");
    media.videoPort = 5000;
    std::strcpy(media.dataIp, "10.0.0.2");
    media.dataPort = 6000;
    return media;
  }
};

TEST_F(LiveExportsTest, MemberVideoNormalisesAccountsAndConferenceNumbers) {
  Initialize();
  quvsdk::CClientQor::instance().m_sAppKey = "81";
  const std::string conf32 = "ABCDEFGHIJKLMN0123456789abcdefXY";
  const std::string conf25 = "ABCDEFGHIJKLMN0123456789a";
  const std::string conf20 = "ABCDEFGHIJKLMN012345";
  struct Row {
    std::string conference;
    std::string member;
    int type;
    std::string shortNo;
    std::string account;
    std::string address;
  };
  const Row rows[] = {
      {conf32, "1234567890123", 1, "0123456789abcdef", "81$1234567890123", "ip=10.0.0.1,port=5000"},
      {conf25, "8100000000000a", 2, "01234567", "8100000000000a", "ip=10.0.0.2,port=6000"},
      {conf20, "1200000000000a", 0, conf20, "81$1200000000000a", "ip=10.0.0.1,port=5000"},
      {conf20, "8100000000000", 1, conf20, "81$8100000000000", "ip=10.0.0.1,port=5000"},
  };
  // The least call layer refuses member video outside a joined conference;
  // what matters here is what it was asked.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.member);
    quvsdk::CSnMgr::instance().SetMemberMedia(row.conference, row.member, Media());
    qortest::TraceLines::Take();
    EXPECT_NE(-6, RequestConferenceMemberVideo(row.conference.c_str(), "pw", row.member.c_str(), nullptr, row.type));
    const std::string line = LineWith(qortest::TraceLines::Take(), ",videoWindow=");
    EXPECT_NE(std::string::npos, line.find("conferenceNo=" + row.shortNo + ",member=" + row.account + ",")) << line;
    EXPECT_NE(std::string::npos, line.find(row.address)) << line;
    EXPECT_NE(-6, CancelMemberVideo(row.conference.c_str(), "pw", row.member.c_str(), row.type));
    EXPECT_NE("", LineWith(qortest::TraceLines::Take(), "conferenceNo=" + row.shortNo + ",member=" + row.account));
    EXPECT_NE(-6, ResetVideoConfWindow(row.conference.c_str(), row.member.c_str(), nullptr, row.type));
  }

  // No address: -6, nothing asked, the meeting-id entry stored with the
  // second text of the earlier one.
  quvsdk::MeetingIdInfo earlier{};
  std::strcpy(earlier.meetingId, "meeting-7");
  quvsdk::CSnMgr::instance().InsertMeetingIdMap("conf-x", &earlier);
  qortest::TraceLines::Take();
  EXPECT_EQ(-6, RequestConferenceMemberVideo("conf-x", "pw", "nobody", nullptr, 1));
  EXPECT_EQ(-6, CancelMemberVideo("conf-x", "pw", "nobody", 1));
  EXPECT_EQ(-6, ResetVideoConfWindow("conf-x", "nobody", nullptr, 1));
  EXPECT_EQ("", LineWith(qortest::TraceLines::Take(), "MemberVideo"));
  quvsdk::MeetingIdInfo stored{};
  ASSERT_EQ(0, quvsdk::CSnMgr::instance().GetMeetingIdMap("conf-x", &stored));
  EXPECT_STREQ("meeting-7", stored.meetingId);
  EXPECT_STREQ("conf-x", stored.memberVideoId);
  EXPECT_EQ(-6, RequestConferenceMemberVideo(nullptr, nullptr, nullptr, nullptr, 1));
}

TEST_F(LiveExportsTest, ThreePartyVideoSendsItsCryptoOnce) {
  Initialize();
  quvsdk::CClientQor& client = quvsdk::CClientQor::instance();
  EXPECT_EQ(-6, RequestThreeConfMemberVideo(nullptr));
  EXPECT_EQ(-6, CancelThreeConfMemberVideo());

  const std::string key = "KEY-5e1d-secret";
  client.m_sThreePartVideoSource = "10.1.1.1:7000";
  client.m_sThreePartCrypto = "AES_CM_128";
  client.m_sThreePartCryptoKey = key;
  client.m_sThreePartWho = "carol";
  client.m_sThreePartRoomId = "three-1";
  client.m_sThreePartReceiverPrefix = "me";
  qortest::TraceLines::Take();
  EXPECT_NE(-6, RequestThreeConfMemberVideo(nullptr));
  EXPECT_EQ("three-1", client.m_sVideoConferenceId);
  EXPECT_EQ("", client.m_sThreePartCrypto);
  EXPECT_EQ("", client.m_sThreePartCryptoKey);
  EXPECT_NE(std::string::npos,
            LineWith(qortest::TraceLines::Take(), ",videoWindow=").find("member=carol,videoWindow="));
  EXPECT_TRUE(sdkLog_.Contains("cryptoType:AES_CM_128"));
  EXPECT_NE(-6, RequestThreeConfMemberVideo(nullptr));
  const std::string text = sdkLog_.Text();
  EXPECT_NE(std::string::npos, text.find("ip:10.1.1.1, port:7000, cryptoType:\r")) << text;
  EXPECT_EQ(std::string::npos, text.find(key));
  EXPECT_NE(-6, CancelThreeConfMemberVideo());
  EXPECT_EQ(1, client.m_bThreePartCancelPending.load());

  // A port beyond 32 bits names no port, not its low bits (5000).
  core()->callStateMachine()->SetSelfUserId("3000000001");
  client.m_sThreePartVideoSource = "10.1.1.1:4294972296";
  int window = 0;
  qortest::TraceLines::Take();
  EXPECT_EQ(-6, RequestThreeConfMemberVideo(&window));
  EXPECT_NE("", LineWith(qortest::TraceLines::Take(), "port 0 is no port"));

  int serial = 0;
  EXPECT_NE(0, InviteJoinThreePartConf(&serial, "no-call", "dave", "Dave", "{}"));
  EXPECT_NE(0, serial);
}

// The three-party exports make a conference id the current video
// conference while call releases on another thread take it away: a long id
// (held outside the text object) shows a write that skips the lock.
TEST(MemberVideoRaceTest, ThreePartyExportsAndCallReleasesShareOneLock) {
  constexpr auto kRace = std::chrono::seconds(10);
  quvsdk::CClientQor& client = quvsdk::CClientQor::instance();
  client.m_sThreePartRoomId = std::string(40, 'c');
  std::atomic<bool> stop{false};
  std::thread exports([&] {
    while (!stop.load()) {
      RequestThreeConfMemberVideo(nullptr);
      CancelThreeConfMemberVideo();
    }
  });
  const auto until = std::chrono::steady_clock::now() + kRace;
  int releases = 0;
  while (std::chrono::steady_clock::now() < until) {
    // A released call never becomes current again: each round has its own.
    const std::string id = "race-call-" + std::to_string(releases++);
    ASSERT_TRUE(client.SetCurrentCall(id.c_str()));
    quvsdk::CClientQor::onCallReleased(id.c_str(), 0, 0, 0);
  }
  stop = true;
  exports.join();
  client.m_sThreePartRoomId.clear();
  client.m_sVideoConferenceId.clear();
}

// The three-party notices the application saw, by member.
std::mutex g_noticeLock;
std::vector<std::string> g_notices;
void ThreeNotice(const ThreePartConfNotification* notice, int) {
  std::lock_guard<std::mutex> guard(g_noticeLock);
  g_notices.push_back(std::to_string(notice->type) + "/" + notice->member);
}
size_t NoticeCount() {
  std::lock_guard<std::mutex> guard(g_noticeLock);
  return g_notices.size();
}
void MemberVideoResult(int, const char*, const char*, int) {}
void ThreeVideoResult(int, const char*, const char*, int, int) {}

// A UDP socket of 127.0.0.1 standing for the member's media server.
class MediaServer : public qortest::UdpSink {
 public:
  // The next datagram, "" when none comes.
  std::string Next() {
    return UdpSink::Next(std::chrono::duration_cast<std::chrono::milliseconds>(qortest::exports::kWait));
  }
};

// The three-party state as a real notification leaves it: the server's SIP
// command for a three-party call is what gives the exports their
// conference, and a release of the call gives it back.
TEST_F(LiveExportsTest, ThreePartyNotificationFromTheServerNamesTheConferenceTheVideoIsAskedFor) {
  InitializeConnected();
  g_notices.clear();
  MeetingCallBackInterface meeting{};
  SetMeetingCallBackFuction(&meeting);
  VoIPCallBackInterface voip{};
  voip.pfonReceiveThreePartConfNotification = &ThreeNotice;
  SetVoIPCallBackFuction(&voip);
  MediaServer media;
  ASSERT_NE(0, media.port());
  const std::string room = "ROOM-7f3a21";

  SipMessageCmdDataInner command;
  command.set_var(601);
  command.set_calltype(1);
  command.set_sender("s");
  command.set_who("carol");
  command.set_roomid(room);
  command.set_videosource("127.0.0.1:" + std::to_string(media.port()));
  command.set_receiverprefix("me");
  ASSERT_EQ(1, server_.PushOf(qorpeer::PushType::kSipCommand, vantor::proto::EncodeDelimited(command)));
  ASSERT_TRUE(qorpeer::SignalServer::WaitFor([] { return NoticeCount() == 1; }, qortest::exports::kWait));
  EXPECT_EQ("601/carol", g_notices[0]);

  vantor::QuvCallStateMachine* machine = core()->callStateMachine();
  machine->SetSelfUserId("3000000001");
  ASSERT_EQ(0, machine->setMemberVideoKey("KEY123456789"));
  quvsdk::CClientQor& client = quvsdk::CClientQor::instance();
  int window = 0;
  // The three-party member video asked for the room, kept under its short
  // number, with its join at the member's media server.
  auto request = [&](const std::string& conference, const std::string& number) {
    qortest::TraceLines::Take();
    EXPECT_EQ(0, RequestThreeConfMemberVideo(&window));
    {
      std::lock_guard<std::mutex> guard(client.m_callLock);
      EXPECT_EQ(conference, client.m_sVideoConferenceId);
    }
    EXPECT_EQ(1, machine->memberVideoCount(number.c_str()));
    EXPECT_EQ("", LineWith(qortest::TraceLines::Take(), "conferenceNo is null"));
    // (Past the cancels of an earlier stop.)
    std::string join = media.Next();
    while (!join.empty() && join.find("req_type:1") == std::string::npos) join = media.Next();
    EXPECT_NE(std::string::npos, join.find("conf_id:" + number + ",member_id:carol,")) << join;
  };
  // The call ends, without a cancel: its video conference is the room, and
  // the member video ends with it, the media server told so.
  auto ends_with_the_call = [&](const std::string& conference, const std::string& number, const std::string& call,
                                const std::function<void()>& end) {
    ASSERT_TRUE(client.SetCurrentCall(call.c_str()));
    qortest::TraceLines::Take();
    end();
    // The release runs on the call-event thread, before a task queued after.
    std::atomic<bool> drained{false};
    vantor::CallMsg task(vantor::CallMsg_Common);
    task.event = vantor::kCommonTask;
    task.fun = [&] { drained = true; };
    machine->PushCallMsg(task);
    ASSERT_TRUE(qorpeer::SignalServer::WaitFor([&] { return drained.load(); }, qortest::exports::kWait));
    EXPECT_EQ(0, machine->memberVideoCount(number.c_str()));
    const std::vector<std::string> lines = qortest::TraceLines::Take();
    EXPECT_NE("", LineWith(lines, "[VideoLive] conferenceNo=" + conference));
    EXPECT_EQ("", LineWith(lines, "Can not found"));
    // Ten cancels, as the member video's stop sends them.
    int cancels = 0;
    for (std::string d = media.Next(); !d.empty(); d = cancels < 10 ? media.Next() : "") {
      if (d.find("req_type:0") == std::string::npos) continue;
      EXPECT_NE(std::string::npos, d.find("conf_id:" + number + ",member_id:carol,")) << d;
      ++cancels;
    }
    EXPECT_EQ(10, cancels);
    std::lock_guard<std::mutex> guard(client.m_callLock);
    EXPECT_EQ("", client.m_sVideoConferenceId);
  };
  const std::string call = "three-party-call-" + std::to_string(media.port());
  request(room, room);
  ends_with_the_call(room, room, call, [&] { ReleaseCall(call.c_str(), 0); });
  request(room, room);
  ends_with_the_call(room, room, call + "-2",
                     [&] { quvsdk::CClientQor::onCallReleased((call + "-2").c_str(), 0, 0, 0); });

  // A cancel names the room too, and ends the member video before the call.
  request(room, room);
  qortest::TraceLines::Take();
  EXPECT_EQ(0, CancelThreeConfMemberVideo());
  EXPECT_NE("", LineWith(qortest::TraceLines::Take(), "conferenceNo=" + room + ",member=carol"));
  EXPECT_EQ(0, machine->memberVideoCount(room.c_str()));

  // A room of 30 characters is asked for under its 16 from offset 14, and
  // the call's end finds its member video there.
  const std::string long_room = room + "000" + "0123456789abcdef";
  command.set_roomid(long_room);
  ASSERT_EQ(1, server_.PushOf(qorpeer::PushType::kSipCommand, vantor::proto::EncodeDelimited(command)));
  ASSERT_TRUE(qorpeer::SignalServer::WaitFor([] { return NoticeCount() == 2; }, qortest::exports::kWait));
  request(long_room, "0123456789abcdef");
  ends_with_the_call(long_room, "0123456789abcdef", call + "-3", [&] { ReleaseCall((call + "-3").c_str(), 0); });
}

// Notifications on the response thread against the exports and the
// member-video results on others: the texts and flags they share are
// locked or atomic (the sanitizer build tells otherwise).
TEST_F(LiveExportsTest, ThreePartyNotificationsRaceTheRequestsCleanly) {
  Initialize();
  g_notices.clear();
  MeetingCallBackInterface meeting{};
  meeting.pfonRequestConferenceMemberVideo = &MemberVideoResult;
  SetMeetingCallBackFuction(&meeting);
  VoIPCallBackInterface voip{};
  voip.pfonReceiveThreePartConfNotification = &ThreeNotice;
  voip.pfonRequestThreeConfMemberVideo = &ThreeVideoResult;
  SetVoIPCallBackFuction(&voip);
  constexpr int kRounds = 2000;
  // Texts longer than a string keeps in place, so each write reallocates.
  const std::string pad(48, 'x');
  std::thread notices([&] {
    for (int i = 0; i < kRounds; ++i) {
      const std::string json = R"({"who":"w)" + std::to_string(i) + pad + R"(","roomid":"room-)" +
                               std::to_string(i) + pad + R"(","crypto":"AES_CM_128_HMAC_SHA1_80","cryptokey":"k)" +
                               pad + R"(","videosource":"127.0.0.1:)" + std::to_string(7000 + i % 50) +
                               R"(","receiverprefix":"p)" + pad + R"("})";
      quvsdk::CClientQorMeeting::onReceiveThreePartConfNotification(601 + i % 2, json.c_str());
    }
  });
  for (int i = 0; i < kRounds; ++i) {
    RequestThreeConfMemberVideo(nullptr);
    quvsdk::CClientQorMeeting::onRequestConferenceMemberVideo(200, "unmapped", "m", "127.0.0.1", 7000 + i % 50);
    CancelThreeConfMemberVideo();
  }
  notices.join();
  ASSERT_TRUE(qorpeer::SignalServer::WaitFor([&] { return NoticeCount() == kRounds; }, qortest::exports::kWait));
}

// A TCP port of 127.0.0.1 nothing listens on: a stream to it reports 0,
// then 2.
int ClosedTcpPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) == 0) {
    port = ntohs(a.sin_port);
  }
  close(fd);
  return port;
}

TEST_F(LiveExportsTest, StatusesReachTheLatestCallback) {
  g_firstSeen = 0;
  g_secondSeen = 0;
  Initialize();
  const std::string closed = "rtmp://127.0.0.1:" + std::to_string(ClosedTcpPort()) + "/live/";
  void* handle = nullptr;
  ASSERT_EQ(0, CreateLiveStream(&handle));
  // Without a callback the engine's reports are only logged.
  ASSERT_EQ(0, PlayLiveStream(handle, (closed + "a").c_str(), nullptr));
  ASSERT_TRUE(qorpeer::SignalServer::WaitFor(
      [&] {
        return sdkLog_.Contains("onPlayLiveStreamNetworkStatus  0") &&
               sdkLog_.Contains("onPlayLiveStreamNetworkStatus  2");
      },
      qortest::exports::kWait));
  EXPECT_EQ(0, g_firstSeen.load());
  EXPECT_EQ(0, StopLiveStream(handle));

  ASSERT_EQ(0, PlayLiveStream(handle, (closed + "b").c_str(), &FirstStatus));
  ASSERT_TRUE(qorpeer::SignalServer::WaitFor([] { return g_firstSeen.load() == kConnectingAndFailed; },
                                             qortest::exports::kWait));
  EXPECT_EQ(0, StopLiveStream(handle));
  ASSERT_EQ(0, PlayLiveStream(handle, (closed + "c").c_str(), &SecondStatus));
  ASSERT_TRUE(qorpeer::SignalServer::WaitFor([] { return g_secondSeen.load() == kConnectingAndFailed; },
                                             qortest::exports::kWait));
  EXPECT_EQ(kConnectingAndFailed, g_firstSeen.load());
  EXPECT_EQ(0, StopLiveStream(handle));
  EXPECT_EQ(0, ReleaseLiveStream(handle));
}

}  // namespace
