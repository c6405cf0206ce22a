// One sweep over every trace line the SDK writes while keys, passwords,
// message texts, personal details and a call's user data pass through it,
// on their way in from the signalling test server and out from the
// application: none of those values reaches a line, and the lines are there.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "QorClient/CoreCallbackHandlers.h"
#include "QorClient/QorClient.h"
#include "QuvserviceManage/QuvserviceManage.h"
#include "Quvprotobuf/ContentCodec.h"
#include "Quvprotobuf/MessageFraming.h"
#include "SignalServer.h"
#include "Utility/common/TraceLog.h"
#include "base/MsgData.pb.h"
#include "login/PersonInfoResp.pb.h"
#include "login/PushMsg.pb.h"
#include "serviceConference/Quvprotobuf/ConferenceNotification.pb.h"
#include "meeting/GetMeetingMembersResp.pb.h"
#include "meeting/SipMessageCmdData.pb.h"
#include "servicecore/ServiceCore.h"

namespace {

using namespace std::chrono_literals;
using qorpeer::AnswerRule;
using qorpeer::PushType;
using qorpeer::SignalServer;

constexpr auto kWait = 30s;
constexpr const char* kKey = "00112233445566778899aabbccddeeff";

// Every line, kept for the sweep; waits are on a line's arrival.
class Lines {
 public:
  static void Capture(const char* line) {
    {
      std::lock_guard<std::mutex> guard(lock_);
      lines_.emplace_back(line != nullptr ? line : "");
    }
    changed_.notify_all();
  }
  static bool WaitFor(const std::string& part) {
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, kWait, [&] { return HasLocked(part); });
  }
  static std::vector<std::string> All() {
    std::lock_guard<std::mutex> guard(lock_);
    return lines_;
  }
  static void Clear() {
    std::lock_guard<std::mutex> guard(lock_);
    lines_.clear();
  }

 private:
  static bool HasLocked(const std::string& part) {
    return std::any_of(lines_.begin(), lines_.end(),
                       [&](const std::string& l) { return l.find(part) != std::string::npos; });
  }
  static inline std::mutex lock_;
  static inline std::condition_variable changed_;
  static inline std::vector<std::string> lines_;
};

std::string Delimited(const google::protobuf::MessageLite& m) { return vantor::proto::EncodeDelimited(m); }

TEST(TraceSecrets, NoKeyPasswordTextOrPersonalDetailReachesATraceLine) {
  SignalServer server;
  ASSERT_TRUE(server.Start());
  vantor::SetUnInitializeWaitForTest(0);
  Lines::Clear();
  SetTraceLogLevel(vantor::kTraceDebug);
  vantor::QorGeneralCallbacks table{};
  table.logLine = &Lines::Capture;
  ASSERT_EQ(0, servicecoreInitialize(&table));
  OpenTraceLog();
  vantor::ServiceCore* core = vantor::FlatLayerCore();
  core->serviceManager()->setMessageContentKey(kKey);
  core->serviceManager()->setLoginUserName("alice");
  core->tcpClient().ConnectServer("127.0.0.1", server.port());
  ASSERT_TRUE(SignalServer::WaitFor([&] { return core->tcpClient().IsConnected(); }, kWait));
  ASSERT_TRUE(SignalServer::WaitFor([&] { return server.open_connections() == 1; }, kWait));

  const std::vector<std::string> secrets = {
      "VKEY-7f3a", "DKEY-7f3a", "CKEY-7f3a", "CDKEY-7f3a", "CPWD-7f3a", "NPWD-7f3a", "IMTEXT-7f3a",
      "OUTTEXT-7f3a", "ROOMTEXT-7f3a", "NICK-7f3a", "PHONE-7f3a", "BIRTH-7f3a", "REGION-7f3a", "CALLPWD-7f3a", "UDPWD-7f3a",
      "MAIL-7f3a"};

  // A meeting member list with the members' stream keys.
  GetMeetingMembersRespInner members;
  MeetingMemberInner* member = members.add_members();
  member->set_member("m-1");
  member->set_videocryptokey("VKEY-7f3a");
  member->set_datacryptokey("DKEY-7f3a");
  AnswerRule list;
  list.payload = Delimited(members);
  server.SetRule(51, list);
  uint32_t serial = 0;
  ASSERT_EQ(0, queryMeetingMembers(&serial, 1, "meeting-1"));
  ASSERT_TRUE(Lines::WaitFor("onQueryMeetingMembers="));

  // A meeting command (slot 45) with its keys.
  SipMessageCmdDataInner command;
  command.set_var(601);
  command.set_who("bob");
  command.set_cryptokey("CKEY-7f3a");
  command.set_datacryptokey("CDKEY-7f3a");
  ASSERT_EQ(1, server.PushOf(PushType::kSipCommand, Delimited(command)));
  ASSERT_TRUE(Lines::WaitFor("onReceiveMultimediaMeetingMessage="));

  // A conference notification and a conference answer with passwords.
  ConferenceNotificationInner notification;
  notification.set_var(5);
  notification.set_jsonstr(R"({"confId":"c-1","confPwd":"NPWD-7f3a"})");
  comm::MsgDataInner wrapper;
  wrapper.set_data(Delimited(notification));
  ASSERT_EQ(1, server.PushOf(PushType::kConferenceNotification, Delimited(wrapper)));
  ASSERT_TRUE(Lines::WaitFor("Conference: var=5"));
  vantor::Conference_Create_cb(core, 7, 200, R"({"confId":"c-1","password":"CPWD-7f3a","members":[{"m":"x"}]})");

  // An instant message in and out.
  PushMsgInner message;
  message.set_version(5);
  message.set_msgtype(1);
  message.set_msgcontent("IMTEXT-7f3a");
  message.set_msgsender("bob");
  message.set_msgdomain("confpwd=UDPWD-7f3a");
  ASSERT_EQ(1, server.PushEnciphered(PushType::kMessage, Delimited(message), kKey));
  ASSERT_TRUE(Lines::WaitFor("onReceiveMessage="));
  serial = 0;
  ASSERT_EQ(0, qorsendMessage(&serial, 1, "bob", "OUTTEXT-7f3a", "confpwd=UDPWD-7f3a", false, ""));
  // And into a chatroom.
  serial = 0;
  ASSERT_EQ(0, wob_sendChatRoomMessage(&serial, 1, "ROOMTEXT-7f3a", "room-1", "confpwd=UDPWD-7f3a", 0, ""));

  // A person record out and back.
  serial = 0;
  ASSERT_EQ(0, setPersonInfo(&serial, "NICK-7f3a", 1, "BIRTH-7f3a", "sign", "REGION-7f3a", "PHONE-7f3a"));
  PersonInfoRespInner person;
  person.set_nickname("NICK-7f3a");
  person.set_phonenumber("PHONE-7f3a");
  person.set_birth("BIRTH-7f3a");
  person.set_region("REGION-7f3a");
  AnswerRule personal;
  personal.payload = Delimited(person);
  server.SetRule(9999, personal);
  serial = 0;
  ASSERT_EQ(0, getPersonInfo(&serial, "bob"));
  ASSERT_TRUE(Lines::WaitFor("onGetPersonInfo="));

  // A member card with a phone number and a mail address.
  serial = 0;
  ASSERT_EQ(0, modifyMemberCard(&serial, "79", "disp", "PHONE-7f3a", "MAIL-7f3a", "rem", "1013"));

  // A call's user data, set and refused.
  EXPECT_EQ(0, setUserData(2, "confpwd=CALLPWD-7f3a;servercallid=s-1"));
  setUserData(2, "confpwd=CALLPWD-7f3a;broken");
  appendUserData(2, "confpwd=CALLPWD-7f3a;broken");
  serial = 0;
  makeCallBack(&serial, "1001", "1002", "NICK-7f3a", "NICK-7f3a", "confpwd=CALLPWD-7f3a", 60);

  unInitialize();
  vantor::SetUnInitializeWaitForTest(vantor::kUnInitializeLogoutWaitMs);
  CloseTraceLog();
  SetTraceLogCallback(nullptr);

  const auto lines = Lines::All();
  for (const std::string& line : lines) {
    for (const std::string& secret : secrets) {
      EXPECT_EQ(std::string::npos, line.find(secret)) << line;
      EXPECT_EQ(std::string::npos, line.find(vantor::proto::Base64Encode(secret))) << line;
    }
  }
  // The lines are written, with the values masked.
  const char* expected[] = {"onQueryMeetingMembers=",
                            "\"videocryptokey\":\"***\"",
                            "onReceiveMultimediaMeetingMessage=",
                            "\"cryptokey\":\"***\"",
                            "\"confPwd\":\"***\"",
                            "onCreateConference=",
                            "\"password\":\"***\"",
                            "onReceiveMessage=",
                            "\"msgSender\":\"bob\"",
                            "message=<12 bytes>,userdata=confpwd=***",
                            "msgContent=<13 bytes>,msgReceiver=room-1,msgDomain=confpwd=***",
                            "nickName=***",
                            ",member=79,display=disp,phone=***,mail=***,remark=rem,belong=1013",
                            "onGetPersonInfo=",
                            "type=2,data=confpwd=***;servercallid=s-1",
                            "userdata=confpwd=***"};
  for (const char* part : expected) {
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [&](const std::string& l) { return l.find(part) != std::string::npos; }))
        << part;
  }
}

}  // namespace
