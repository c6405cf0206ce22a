// The multimedia meeting exports: scrambled passwords, one-shot options,
// invitation lists and cut meeting numbers as the signalling test server
// decodes them, and joining, leaving and accepting meetings.
#include <cjson/cJSON.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Quvprotobuf/ContentCodec.h"
#include "Utility/MeetingScrambler.h"
#include "call/QuvCallStateMachine.h"
#include "client/CallBackTables.h"
#include "client/QuvsdkMeetingExports.h"
#include "client/SnMgr.h"
#include "exports_fixture.h"
#include "meeting/CreateInterphone.pb.h"
#include "meeting/CreateMultimediaMeeting.pb.h"
#include "meeting/CreateMultimediaMeetingResp.pb.h"
#include "qortest_callback_tables.h"
#include "meeting/DismissMultimediaMeeting.pb.h"
#include "meeting/InviteJoinChatRoom.pb.h"

namespace qortest::exports {
namespace {

// 32 characters, the length Restored passes along with it. Sending and restoring must use the same
// key.
constexpr const char* kKey = "0123456789ABCDEF0123456789ABCDEF";

class MeetingExportsTest : public ExportsTest {
 protected:
  // The scramble key, the call state, the user id and the callback table belong to the process and
  // not to the fixture, so they are cleared here or the next test would inherit them.
  void TearDown() override {
    quvsdk::SetMeetingScrambleKey("");
    quvsdk::CClientQor& client = quvsdk::CClientQor::instance();
    client.SetInCall(false);
    client.m_sCurrentCallId.clear();
    client.SetUserId("");
    qortest::ClearCallbackTable(quvsdk::g_MeetingCallBackInterface);
    ExportsTest::TearDown();
  }

  // Finds the frame by the serial the export handed out, checks its type and decodes it. When no
  // frame came, a failure is recorded and an empty message returned, so the caller's own checks
  // still run.
  template <typename Message>
  Message Decoded(int serial, uint32_t protoType) {
    MsgLiteInner frame;
    Message message;
    if (!ServerGot(static_cast<uint32_t>(serial), &frame)) {
      ADD_FAILURE() << "nothing under " << serial;
      return message;
    }
    EXPECT_EQ(protoType, frame.prototype());
    EXPECT_EQ(vantor::proto::DecodeStatus::kOk, vantor::proto::DecodeDelimited(frame.protodata(), &message));
    return message;
  }

  CreateMultimediaMeetingInner Created(int serial) { return Decoded<CreateMultimediaMeetingInner>(serial, 47); }
  InviteJoinChatRoomInner Invited(int serial) { return Decoded<InviteJoinChatRoomInner>(serial, 52); }

  // The password the server received, restored with the key.
  static std::string Restored(const std::string& sent, size_t* scrambledBytes) {
    // Undoes the two steps in reverse order: first the Base64 text back to bytes, then the
    // scrambling.
    std::string scrambled;
    EXPECT_TRUE(vantor::proto::Base64Decode(sent, &scrambled));
    *scrambledBytes = scrambled.size();
    // The plain text is as long as the scrambled bytes, so any zero bytes added as padding stay in
    // the result and callers have to expect them.
    std::string plain(scrambled.size(), '\0');
    EXPECT_EQ(static_cast<int>(scrambled.size()),
              quvsdk::UnscrambleMeetingPassword(reinterpret_cast<const uint8_t*>(scrambled.data()),
                                                static_cast<int>(scrambled.size()),
                                                reinterpret_cast<uint8_t*>(&plain[0]), kKey, 32));
    return plain;
  }

  // Keeps the arguments that do not matter to these tests in one place. The eighth is false, so
  // the creation is not followed by a join; the automatic join test passes true there.
  int Create(const char* password, int* serial) {
    return CreateMultimediaMeeting(serial, 2, "room", password, "kw", 1, 0, false, true, false);
  }
};

TEST_F(MeetingExportsTest, PasswordsAreScrambledOrNotSentAtAll) {
  InitializeConnected();
  // Unanswered, the creations' records wait where the test reads them.
  qorpeer::AnswerRule silent;
  silent.kind = qorpeer::AnswerRule::Kind::kSilence;
  server_.SetRule(47, silent);
  int serial = 0;

  // Without a key a password cannot travel: nothing is sent.
  EXPECT_EQ(-1, Create("secret-1", &serial));
  // The refusal comes before a serial is handed out.
  EXPECT_EQ(0, serial);

  quvsdk::SetMeetingScrambleKey(kKey);
  struct Row {
    std::string password;
    size_t bytes;
  };
  // Scrambled passwords come in steps of eight bytes: 8 characters stay 8 bytes, 9 grow to 16, and
  // 184, the longest accepted, is 23 times 8 and needs no padding.
  for (const Row& row : {Row{"12345678", 8}, Row{"123456789", 16}, Row{std::string(184, 'p'), 184}}) {
    ASSERT_EQ(0, Create(row.password.c_str(), &serial)) << row.password.size();
    const CreateMultimediaMeetingInner sent = Created(serial);
    size_t bytes = 0;
    std::string plain = Restored(sent.password(), &bytes);
    EXPECT_EQ(row.bytes, bytes);
    // The padding is zero bytes: for "123456789" the restored text is the 9 characters and 7
    // zeros.
    EXPECT_EQ(row.password + std::string(row.bytes - row.password.size(), '\0'), plain);
    auto* entry = quvsdk::CSnMgr::instance().GetCache(static_cast<uint32_t>(serial), false);
    ASSERT_NE(nullptr, entry);
    // The request's record only notes that there was a password. The cast relies on a creation
    // storing a MeetingOpParam, so it has to follow any change of that record type.
    EXPECT_EQ(1, static_cast<MeetingOpParam*>(entry->record)->hasPassword);
  }
  ASSERT_EQ(0, Create("", &serial));
  // An empty password counts as none: the field is absent, not sent empty, and no key is involved.
  EXPECT_FALSE(Created(serial).has_password());
  auto* entry = quvsdk::CSnMgr::instance().GetCache(static_cast<uint32_t>(serial), false);
  ASSERT_NE(nullptr, entry);
  EXPECT_EQ(0, static_cast<MeetingOpParam*>(entry->record)->hasPassword);

  // A variable of its own, because serial already holds a number from the creations above and
  // could not show that this one got none.
  int refused = 0;
  EXPECT_EQ(170001, Create(std::string(185, 'p').c_str(), &refused));
  EXPECT_EQ(0, refused);
  EXPECT_EQ(std::string::npos, sdkLog_.Text().find("secret-1"));
  // This search covers "123456789" as well, which contains the same eight characters.
  EXPECT_EQ(std::string::npos, sdkLog_.Text().find("12345678"));

  // The first creation never reached the server: the last one is the
  // fourth meeting request it saw.
  int creations = 0;
  // Three rows and the empty password make four; the creation without a key and the one with 185
  // characters are missing.
  for (const auto& m : server_.Received()) creations += m.prototype() == 47 ? 1 : 0;
  EXPECT_EQ(4, creations);
}

TEST_F(MeetingExportsTest, OneShotOptionsHoldForOneRequest) {
  InitializeConnected();
  int serial = 0;
  // The options are set ahead and picked up by the next creation, so no other creation may come
  // between these calls and the one that is checked.
  ASSERT_EQ(0, SetMultiMediaMeetingBeforeCreate(1, "u", "d"));
  ASSERT_EQ(0, SetMultiMediaMeetingPrivateBeforeCreate(true));
  ASSERT_EQ(0, Create(nullptr, &serial));
  CreateMultimediaMeetingInner sent = Created(serial);
  EXPECT_EQ(1u, sent.callbackmode());
  EXPECT_EQ("u", sent.asuserdata());
  std::string domain;
  // The domain travels as Base64, whereas the user data above goes as plain text.
  ASSERT_TRUE(vantor::proto::Base64Decode(sent.domain(), &domain));
  EXPECT_EQ("d", domain);
  EXPECT_EQ(1u, sent.isprivate());
  EXPECT_TRUE(sdkLog_.Contains("CreateMultimediaMeeting nRet:0,clientNo:" + std::to_string(serial) +
                               ",meetingType:2,meetingName:room,domain:d,callbackmode:1,ServerUserdata:u"));

  // The same call without setting anything again: callback mode falls back to 0, and the two texts
  // are absent rather than empty.
  ASSERT_EQ(0, Create(nullptr, &serial));
  sent = Created(serial);
  EXPECT_EQ(0u, sent.callbackmode());
  EXPECT_FALSE(sent.has_asuserdata());
  EXPECT_FALSE(sent.has_domain());
  EXPECT_EQ(2u, sent.isprivate());  // the server's "not private"

  // A creation that fails spends the options all the same.
  SetMultiMediaMeetingBeforeCreate(1, "u", "d");
  // The call flag alone makes a creation fail with 170486, which gives a failure without touching
  // the server. The creation after it would carry "u" and "d" if a failed one left the options in
  // place.
  quvsdk::CClientQor::instance().SetInCall(true);
  EXPECT_EQ(170486, Create(nullptr, &serial));
  quvsdk::CClientQor::instance().SetInCall(false);
  ASSERT_EQ(0, Create(nullptr, &serial));
  sent = Created(serial);
  EXPECT_EQ(0u, sent.callbackmode());
  EXPECT_FALSE(sent.has_asuserdata());

  // The invitation's profile type goes as server JSON, once.
  const char* members[] = {"a"};
  ASSERT_EQ(0, setMultimediaMeetingRtpprofiletypeBeforeInviteJoin(2));
  ASSERT_EQ(0, setMultimediaMeetingBeforeInviteJoin("sv"));
  ASSERT_EQ(0, InviteJoinMultiMediaMeeting(&serial, "m-1", members, 1, false, true, true, nullptr, nullptr));
  InviteJoinChatRoomInner invited = Invited(serial);
  cJSON* json = cJSON_Parse(invited.serverjsondata().c_str());
  ASSERT_NE(nullptr, json);
  // The number 2 given to the export arrives as the JSON string "2", not as a JSON number.
  const cJSON* profile = cJSON_GetObjectItem(json, "rtpprofiletype");
  ASSERT_TRUE(cJSON_IsString(profile));
  EXPECT_STREQ("2", profile->valuestring);
  // The parsed tree owns the text that profile points to, so it is released only after the
  // comparison.
  cJSON_Delete(json);
  EXPECT_EQ("sv", invited.serveruserdata());
  // The same invitation again, with neither option set: both fields must be gone from the message.
  ASSERT_EQ(0, InviteJoinMultiMediaMeeting(&serial, "m-1", members, 1, false, true, true, nullptr, nullptr));
  invited = Invited(serial);
  EXPECT_FALSE(invited.has_serverjsondata());
  EXPECT_FALSE(invited.has_serveruserdata());
}

TEST_F(MeetingExportsTest, InvitationListsAndMeetingNumbers) {
  InitializeConnected();
  // With phone set, members are marked isvoip 0, otherwise 1. The list is the JSON text expected
  // in the log, while the members the server decoded are compared one by one.
  struct Row {
    std::vector<const char*> members;
    bool phone;
    std::string list;
  };
  // The last row holds a quote: the list must escape it, and the server must still receive the
  // bare account a"b.
  const Row rows[] = {
      {{"a", "b"}, false, R"({"members":[{"useracc":"a","isvoip":1},{"useracc":"b","isvoip":1}]})"},
      {{"a", "b"}, true, R"({"members":[{"useracc":"a","isvoip":0},{"useracc":"b","isvoip":0}]})"},
      {{}, false, R"({"members":[]})"},
      {{"a\"b"}, false, R"({"members":[{"useracc":"a\"b","isvoip":1}]})"},
  };
  for (const Row& row : rows) {
    int serial = 0;
    // A copy, since data() of the const row would only give a pointer to elements that cannot be
    // changed.
    std::vector<const char*> members = row.members;
    // An empty list is passed as a null pointer with count 0. That is accepted and logged as an
    // empty array, not as an error.
    ASSERT_EQ(0, InviteJoinMultiMediaMeeting(&serial, "m-2", members.empty() ? nullptr : members.data(),
                                             static_cast<int>(members.size()), row.phone, true, false, nullptr,
                                             nullptr))
        << row.list;
    EXPECT_TRUE(sdkLog_.Contains("InviteJoinMultiMediaMeeting nRet:0,clientNo:" + std::to_string(serial) +
                                 ",meetingId:m-2,members:" + row.list + ","))
        << row.list;
    const InviteJoinChatRoomInner invited = Invited(serial);
    // Stops the test on a wrong count, so the loop below cannot index past the decoded members.
    ASSERT_EQ(static_cast<int>(row.members.size()), invited.members_size());
    for (size_t i = 0; i < row.members.size(); ++i) EXPECT_EQ(row.members[i], invited.members(i).useracc());
  }

  // Long meeting numbers go as their first 30 characters.
  const std::string id(40, '7');
  const char* one[] = {"a"};
  int serial = 0;
  ASSERT_EQ(0, InviteJoinMultiMediaMeeting(&serial, id.c_str(), one, 1, false, true, true, nullptr, nullptr));
  EXPECT_EQ(id.substr(0, 30), Invited(serial).meetingid());
  const int dismissed = DismissMultiMediaMeeting(&serial, 2, id.c_str());
  EXPECT_EQ(0, dismissed);  // the exit that follows found no call: -1, not returned
  // The dismissal cuts the number by the same rule: 40 characters in, the first 30 out.
  EXPECT_EQ(id.substr(0, 30), Decoded<DismissMultimediaMeetingInner>(serial, 49).meetingid());
  EXPECT_TRUE(sdkLog_.Contains("ExitMeeting callid:"));
  // Called directly, the exit does return its -1, since there is no call to leave.
  EXPECT_EQ(-1, ExitMeeting(id.c_str()));
}

TEST_F(MeetingExportsTest, EachRequestReachesTheServerUnderItsSerial) {
  InitializeConnected();
  quvsdk::CClientQor::instance().SetUserId("me-1");
  // Thirty "A"s, then ten "B"s: a number the server must see cut.
  const std::string id = std::string(30, 'A') + std::string(10, 'B');
  // Points into id, and the rows capture it by reference, so id must stay unchanged until they
  // have run.
  const char* m = id.c_str();
  const char* two[] = {"x", "y"};
  struct Row {
    const char* name;
    std::function<int(int*)> call;
    uint32_t protoType;
    // Rows with false are either sent with all 40 characters or carry no meeting number; the loop
    // skips the latter.
    bool cut;  // sent as its first 30 characters
  };
  const Row rows[] = {
      {"DeleteMemberMultiMediaMeeting", [&](int* s) { return DeleteMemberMultiMediaMeeting(s, 2, m, "x", true); }, 48,
       true},
      {"QueryMeetingMembers", [&](int* s) { return QueryMeetingMembers(s, 2, m); }, 51, true},
      {"QueryMultiMediaMeetings", [&](int* s) { return QueryMultiMediaMeetings(s, 2, "kw"); }, 50, false},
      {"QueryMultiMediaMeetingsPaging",
       [&](int* s) { return QueryMultiMediaMeetingsPaging(s, 2, "kw", 1, 10, true); }, 50, false},
      {"ControlInterphoneMic", [&](int* s) { return ControlInterphoneMic(s, true, m); }, 54, true},
      {"SetMeetingMemberState", [&](int* s) { return SetMeetingMemberState(s, 2, m, 1, "x", true, "st", nullptr); },
       130, false},
      {"SetMeetingSpeakListen", [&](int* s) { return SetMeetingSpeakListen(s, 2, m, "x", true, 1); }, 131, false},
      {"PublishShareData", [&](int* s) { return PublishShareData(s, 2, m); }, 132, true},
      {"UnpublishShareData", [&](int* s) { return UnpublishShareData(s, 2, m); }, 133, true},
      {"PublishVideo", [&](int* s) { return PublishVideo(s, m); }, 57, true},
      {"UnpublishVideo", [&](int* s) { return UnpublishVideo(s, m); }, 58, true},
      {"CreateInterphoneMeeting", [&](int* s) { return CreateInterphoneMeeting(s, two, 2); }, 53, false},
  };
  int last = 0;
  for (const Row& row : rows) {
    int serial = 0;
    ASSERT_EQ(0, row.call(&serial)) << row.name;
    // Serials must rise from row to row. As last starts at 0, the first one has to be positive
    // too.
    EXPECT_GT(serial, last) << row.name;
    last = serial;
    MsgLiteInner frame;
    ASSERT_TRUE(ServerGot(static_cast<uint32_t>(serial), &frame)) << row.name;
    EXPECT_EQ(row.protoType, frame.prototype()) << row.name;
    // These two types carry no meeting number here: the queries go by keyword, and the interphone
    // meeting is created from its member list.
    if (row.protoType == 50 || row.protoType == 53) continue;
    EXPECT_NE(std::string::npos, frame.protodata().find(std::string(30, 'A'))) << row.name;
    // A cut number has lost its "B"s, a whole one keeps ten. The search runs over the raw encoded
    // bytes, so the other arguments of a row, and any encoding byte equal to 'B', must not bring
    // one in.
    EXPECT_EQ(row.cut, frame.protodata().find('B') == std::string::npos) << row.name;
  }

  // The interphone auto-delete option holds for one creation.
  ASSERT_EQ(0, SetInterphoneMeetingAutoDeleteBeforeCreate(false));
  std::vector<uint32_t> autoDelete;
  // The first round uses the option set above, the second finds it spent and falls back to the
  // default.
  for (int i = 0; i < 2; ++i) {
    int serial = 0;
    ASSERT_EQ(0, CreateInterphoneMeetingBackground(&serial, two, 2, 1));
    const CreateInterphoneInner sent = Decoded<CreateInterphoneInner>(serial, 53);
    EXPECT_EQ(1u, sent.voicemode());
    autoDelete.push_back(sent.autodelete());
  }
  // The first value only has to differ from the default; the next check pins the default itself.
  EXPECT_NE(autoDelete[0], autoDelete[1]);
  EXPECT_EQ(2u, autoDelete[1]);  // the server's "delete"
}

// Gives the table an entry for the creation result; the test follows the join and not this report.
void IgnoreCreated(int, int, const MeetingInfo*) {}

// The server's answer supplies the meeting id, the SDK joins that meeting by itself, and the
// password is read back from the user data of the resulting call.
TEST_F(MeetingExportsTest, AutomaticJoinAfterCreationCarriesTheWholePassword) {
  InitializeConnected();
  quvsdk::SetMeetingScrambleKey(kKey);
  MeetingCallBackInterface table{};
  table.pfonCreateMultimediaMeeting = &IgnoreCreated;
  SetMeetingCallBackFuction(&table);
  CreateMultimediaMeetingRespInner created;
  created.set_meetingid("meeting-auto-1");
  qorpeer::AnswerRule answer;
  answer.payload = vantor::proto::EncodeDelimited(created);
  // Has to be in place before the creation, whose answer must already carry the meeting id for the
  // join to use.
  server_.SetRule(47, answer);

  // Longer than the public record's password field, within the limit.
  const std::string password(150, 'w');
  int serial = 0;
  ASSERT_EQ(0, CreateMultimediaMeeting(&serial, 2, "room", password.c_str(), "kw", 1, 0, true, false, false));
  std::string call;
  // The call only starts once the creation has been answered, after the export has returned, so it
  // is waited for.
  ASSERT_TRUE(qorpeer::SignalServer::WaitFor([&] { return core()->callStateMachine()->currentCallId(&call); }, kWait));
  const char* data = nullptr;
  ASSERT_EQ(0, getUserData(2, nullptr, 0, call.c_str(), &data));
  ASSERT_NE(nullptr, data);
  // Copied at once, so the searches below work on the test's own text.
  const std::string text = data;
  const size_t at = text.find("confpwd=");
  ASSERT_NE(std::string::npos, at) << text;
  // "confpwd=" is 8 characters long. The rest of the text is taken as the password, which holds
  // only while it is the last entry: from "confpwd=QUJD;" this leaves "QUJD;", and the next step
  // drops the semicolon, which is no Base64 character.
  std::string encoded = text.substr(at + 8);
  if (!encoded.empty() && encoded.back() == ';') encoded.pop_back();
  size_t bytes = 0;
  // 150 characters are padded with 2 zeros to 152 bytes, 19 times 8. A password cut to a shorter
  // field would fail here.
  EXPECT_EQ(password + std::string(2, '\0'), Restored(encoded, &bytes));
  EXPECT_EQ(152u, bytes);
  EXPECT_EQ(std::string::npos, sdkLog_.Text().find(password));
}

// The refusals come first and without initialising the SDK; the second half joins for real and
// needs it.
TEST_F(MeetingExportsTest, JoiningLeavingAndAccepting) {
  quvsdk::CClientQor& client = quvsdk::CClientQor::instance();
  client.SetInCall(true);
  // Being in a call is checked before the arguments: the same null meeting number gives 170486
  // here and 170002 once the flag is cleared.
  EXPECT_EQ(170486, JoinMeeting(2, nullptr, nullptr));
  client.SetInCall(false);
  EXPECT_EQ(170002, JoinMeeting(2, nullptr, nullptr));
  // An empty meeting number has a code of its own, different from that of a missing one.
  EXPECT_EQ(170097, JoinMeeting(2, "", nullptr));
  EXPECT_EQ(170001, JoinMeeting(2, "m-3", std::string(185, 'p').c_str()));
  EXPECT_EQ(-1, AcceptMeeting(nullptr));
  MeetingIncomingInfo noCall{};
  EXPECT_EQ(-1, AcceptMeeting(&noCall));
  // None of the refused calls may leave the client marked as busy, or the join below would fail
  // with 170486.
  EXPECT_FALSE(client.GetInCall());

  Initialize();
  quvsdk::SetMeetingScrambleKey(kKey);
  ASSERT_EQ(0, JoinMeeting(2, "m-3", "12345678"));
  // The client counts as busy as soon as the join returns, while the call itself may turn up later
  // in the state machine and is waited for.
  EXPECT_TRUE(client.GetInCall());
  std::string call;
  ASSERT_TRUE(qorpeer::SignalServer::WaitFor([&] { return core()->callStateMachine()->currentCallId(&call); }, kWait));
  const char* data = nullptr;
  ASSERT_EQ(0, getUserData(2, nullptr, 0, call.c_str(), &data));
  ASSERT_NE(nullptr, data);
  const std::string text = data;
  const size_t at = text.find("confpwd=");
  ASSERT_NE(std::string::npos, at) << text;
  std::string encoded = text.substr(at + 8);
  if (!encoded.empty() && encoded.back() == ';') encoded.pop_back();
  size_t bytes = 0;
  // Eight characters fill one step exactly, so there are no padding zeros to expect.
  EXPECT_EQ("12345678", Restored(encoded, &bytes));
  EXPECT_EQ(std::string::npos, sdkLog_.Text().find("12345678"));

  // Busy now: neither another join nor a creation.
  int serial = 0;
  EXPECT_EQ(170486, JoinMeeting(2, "m-4", nullptr));
  EXPECT_EQ(170486, CreateMultimediaMeeting(&serial, 2, "room", nullptr, nullptr, 1, 0, false, false, false));

  // Leaving releases the current call under the meeting's record.
  EXPECT_EQ(0, ExitMeeting("m-3"));
  EXPECT_TRUE(sdkLog_.Contains("ExitMeeting callid:" + call));
}

}  // namespace
}  // namespace qortest::exports
