// The conference, server-recording and conference-media exports: member
// lists and commands as the signalling test server decodes them, serials,
// passwords kept out of the logs, and the live broadcast request.
#include <cjson/cJSON.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Quvprotobuf/ContentCodec.h"
#include "base/MsgData.pb.h"
#include "client/QuvsdkConferenceExports.h"
#include "client/QuvsdkLiveExports.h"
#include "exports_fixture.h"
#include "serviceConference/Quvprotobuf/AgoraLiveMessage.pb.h"
#include "serviceConference/Quvprotobuf/ConferenceMessage.pb.h"
#include "serviceConference/serviceConference.h"

namespace qortest::exports {
namespace {

using Json = std::unique_ptr<cJSON, void (*)(cJSON*)>;

// Text that does not parse gives a null pointer, which the unique_ptr never passes to its deleter.
// Callers test for null before they read.
Json Parse(const std::string& text) { return Json(cJSON_Parse(text.c_str()), cJSON_Delete); }

std::string StringOf(const cJSON* object, const char* key) {
  const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, key);
  // A missing key and a value that is not a string both give "<absent>", so neither can be
  // mistaken for an empty string.
  return cJSON_IsString(item) ? item->valuestring : "<absent>";
}

// This asks just whether the key is there; a JSON null under it counts as present.
bool Has(const cJSON* object, const char* key) { return cJSON_GetObjectItemCaseSensitive(object, key) != nullptr; }

template <typename Record>
void SetId(Record* record, const char* id) {
  // The last byte is never written. The records are zeroed where they are declared, and that zero
  // ends an id that is too long.
  std::strncpy(record->memberId, id, sizeof record->memberId - 1);
}

class ConferenceExportsTest : public ExportsTest {
 protected:
  // The conference request the server received under `serial`: its path
  // and its JSON body.
  Json Request(int serial, std::string* path = nullptr) {
    // The body is unpacked layer by layer: the frame's data holds a wrapper, the wrapper's data a
    // request with a path, and the request's content the JSON in Base64.
    MsgLiteInner frame;
    if (!ServerGot(static_cast<uint32_t>(serial), &frame)) {
      ADD_FAILURE() << "nothing under " << serial;
      // A null result stands for a request that never arrived, and the test is already marked as
      // failed. ListIn accepts it, while a direct read finds no keys in it.
      return Json(nullptr, cJSON_Delete);
    }
    EXPECT_EQ(30u, frame.prototype());
    comm::MsgDataInner wrapper;
    EXPECT_EQ(vantor::proto::DecodeStatus::kOk, vantor::proto::DecodeDelimited(frame.protodata(), &wrapper));
    ConferenceMessageInner request;
    EXPECT_EQ(vantor::proto::DecodeStatus::kOk, vantor::proto::DecodeDelimited(wrapper.data(), &request));
    if (path != nullptr) *path = request.path();
    std::string body;
    EXPECT_TRUE(vantor::proto::Base64Decode(request.content(), &body));
    Json json = Parse(body);
    EXPECT_NE(nullptr, json.get()) << body;
    return json;
  }

  // The member list under `key` as an object of its own.
  static Json ListIn(const Json& body, const char* key) {
    if (body == nullptr) return Json(nullptr, cJSON_Delete);
    const cJSON* value = cJSON_GetObjectItemCaseSensitive(body.get(), key);
    // A list may be an array in the body or a string that holds JSON of its own. An array is
    // wrapped in an object under the same key, so that callers read both forms in the same way.
    if (value != nullptr && !cJSON_IsString(value)) {
      Json wrapped(cJSON_CreateObject(), cJSON_Delete);
      // The copy is deep, so the list stays valid when the body is freed, as happens when a
      // temporary Request is passed in. The new object takes ownership of the copy.
      cJSON_AddItemToObject(wrapped.get(), key, cJSON_Duplicate(value, true));
      return wrapped;
    }
    // A missing key becomes "<absent>", which is not JSON, so the caller gets null.
    return Parse(StringOf(body.get(), key));
  }

  // The conference service's line of one operation, from any thread.
  // The member-video operation's line of its arguments.
  static std::string MemberLine(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
      const size_t at = line.find("confId=conf-1, member=");
      // What comes before the arguments is cut off, so that two lines can be compared by their
      // arguments alone.
      if (at != std::string::npos) return line.substr(at);
    }
    return "";
  }
  static std::string ServiceLine(const std::vector<std::string>& lines, const std::string& operation) {
    for (const std::string& line : lines) {
      const size_t at = line.find("Conference " + operation + " ");
      if (at != std::string::npos) return line.substr(at);
    }
    return "";
  }
};

TEST_F(ConferenceExportsTest, MemberListsReachTheServerAsTheTableSays) {
  InitializeConnected();

  // Invitations: device suffix above 0, optional keys left out as given,
  // and an id that fills its whole field read up to the field's end.
  _QuvConfInviteMember invite[4] = {};
  SetId(&invite[0], "alice");
  invite[0].idType = 1;
  // A role of -1 means not given, and the key is then missing from the entry. The same holds for
  // an empty name or phone number.
  invite[0].roleId = -1;
  invite[0].memberDevice = 2;
  SetId(&invite[1], "bob");
  invite[1].idType = -1;
  invite[1].roleId = 3;
  std::strcpy(invite[1].userName, "Bob");
  std::strcpy(invite[1].phoneNumber, "555");
  SetId(&invite[2], "carol");
  invite[2].idType = 2;
  invite[2].roleId = -1;
  invite[2].memberDevice = -1;
  // All 260 bytes are filled, so a reader that looked for a terminator would run on into the
  // fields behind it. The value 7 after it shows that the entry's id type still reads correctly.
  std::memset(invite[3].memberId, 'x', sizeof invite[3].memberId);  // no terminator
  invite[3].idType = 7;
  invite[3].roleId = -1;
  // An entry without an id type cannot be invited: nothing goes out.
  int serial = 0;
  // One unusable entry, bob with an id type of -1, refuses the whole call rather than being
  // skipped.
  EXPECT_EQ(171559, ConferenceInviteMember(&serial, "conf-1", invite, 4, 1, "ad"));
  invite[1].idType = 4;
  ASSERT_EQ(0, ConferenceInviteMember(&serial, "conf-1", invite, 4, 1, "ad"));
  std::string path;
  Json body = Request(serial, &path);
  EXPECT_EQ("/REST/Conference/Member/Invite?source=SDK", path);
  Json list = ListIn(body, "inviteMembers");
  ASSERT_NE(nullptr, list.get());
  const cJSON* entries = cJSON_GetObjectItemCaseSensitive(list.get(), "inviteMembers");
  ASSERT_EQ(4, cJSON_GetArraySize(entries));
  const cJSON* a = cJSON_GetArrayItem(entries, 0);
  // A device of 2 is joined to the id as "@2". Bob's 0 and carol's -1 add nothing.
  EXPECT_EQ("alice@2", StringOf(a, "memberId"));
  EXPECT_EQ(1, cJSON_GetObjectItem(a, "idType")->valueint);
  EXPECT_FALSE(Has(a, "roleId"));
  EXPECT_FALSE(Has(a, "userName"));
  EXPECT_FALSE(Has(a, "phoneNumber"));
  const cJSON* b = cJSON_GetArrayItem(entries, 1);
  EXPECT_EQ("bob", StringOf(b, "memberId"));
  EXPECT_EQ(4, cJSON_GetObjectItem(b, "idType")->valueint);
  EXPECT_EQ(3, cJSON_GetObjectItem(b, "roleId")->valueint);
  EXPECT_EQ("Bob", StringOf(b, "userName"));
  EXPECT_EQ("555", StringOf(b, "phoneNumber"));
  EXPECT_EQ("carol", StringOf(cJSON_GetArrayItem(entries, 2), "memberId"));
  EXPECT_EQ(std::string(260, 'x'), StringOf(cJSON_GetArrayItem(entries, 3), "memberId"));
  EXPECT_EQ(7, cJSON_GetObjectItem(cJSON_GetArrayItem(entries, 3), "idType")->valueint);

  // Media control: every member means no list, whatever is given.
  _QuvConfMemberRef refs[1] = {};
  SetId(&refs[0], "dave");
  refs[0].idType = 1;
  refs[0].memberDevice = 3;
  // With the flag true the list is dropped although dave is passed. The same call with false,
  // below, sends him as dave@3.
  ASSERT_EQ(0, ConferenceMediaControl(&serial, "conf-1", 0, true, refs, 1, 2, "ad"));
  body = Request(serial, &path);
  EXPECT_EQ("/REST/Conference/Member/MediaControl?source=SDK", path);
  EXPECT_FALSE(Has(body.get(), "members"));
  ASSERT_EQ(0, ConferenceMediaControl(&serial, "conf-1", 0, false, refs, 1, 2, "ad"));
  list = ListIn(Request(serial), "members");
  ASSERT_NE(nullptr, list.get());
  EXPECT_EQ("dave@3", StringOf(cJSON_GetArrayItem(cJSON_GetObjectItem(list.get(), "members"), 0), "memberId"));

  // Kick-out members carry the device suffix too.
  ASSERT_EQ(0, ConferenceKickoutMember(&serial, "conf-1", refs, 1, "ad"));
  list = ListIn(Request(serial), "kickMembers");
  ASSERT_NE(nullptr, list.get());
  EXPECT_EQ("dave@3", StringOf(cJSON_GetArrayItem(cJSON_GetObjectItem(list.get(), "kickMembers"), 0), "memberId"));

  // Recording: always a list, an empty one without members; idType -1 left out.
  ASSERT_EQ(0, ConferenceRecord(&serial, "conf-1", nullptr, 0, 1));
  list = ListIn(Request(serial), "members");
  ASSERT_NE(nullptr, list.get());
  EXPECT_TRUE(cJSON_IsArray(cJSON_GetObjectItem(list.get(), "members")));
  EXPECT_EQ(0, cJSON_GetArraySize(cJSON_GetObjectItem(list.get(), "members")));
  _QuvConfRecordMember recorded[1] = {};
  SetId(&recorded[0], "erin");
  recorded[0].idType = -1;
  ASSERT_EQ(0, ConferenceRecord(&serial, "conf-1", recorded, 1, 1));
  list = ListIn(Request(serial), "members");
  ASSERT_NE(nullptr, list.get());
  const cJSON* one = cJSON_GetArrayItem(cJSON_GetObjectItem(list.get(), "members"), 0);
  EXPECT_EQ("erin", StringOf(one, "memberId"));
  EXPECT_FALSE(Has(one, "idType"));

  // No members: an update passes no text, a creation an empty one.
  ASSERT_EQ(0, UpdateConference(&serial, "conf-1", "o", "p", "n", 1, 9, 1, "ad", 0, "m", nullptr, 0, "st", 60, 0, 5,
                                5, 2, 0, "t", 1, 0));
  body = Request(serial);
  EXPECT_FALSE(Has(body.get(), "members"));
  // The trace is emptied here so that the line about version and content type can only come from
  // the creation.
  qortest::TraceLines::Take();
  ASSERT_EQ(0, CreateConference(&serial, "o", "p", "n", 1, 9, 1, "ad", 0, "m", "st", nullptr, 0, 60, 0, 0, 5, 5, 2,
                                0, "t", 1, "r", 0, 0));
  body = Request(serial);
  EXPECT_FALSE(Has(body.get(), "members"));
  // Version and content type are not given.
  EXPECT_FALSE(Has(body.get(), "version"));
  EXPECT_FALSE(Has(body.get(), "contentType"));
  // Neither value is a parameter of this export. The trace shows what stands in for them, and the
  // body has neither key.
  EXPECT_TRUE(AnyLineHas(qortest::TraceLines::Take(), "version=NULL,contentType=-1"));

  // A created conference's members leave out an empty name and phone
  // number and a role of -1.
  _QuvConfMemberInfo info[1] = {};
  SetId(&info[0], "fay");
  info[0].idType = 1;
  info[0].roleId = -1;
  ASSERT_EQ(0, CreateConference(&serial, "o", "p", "n", 1, 9, 1, "ad", 0, "m", "st", info, 1, 60, 0, 0, 5, 5, 2, 0,
                                "t", 1, "r", 0, 0));
  list = ListIn(Request(serial), "members");
  ASSERT_NE(nullptr, list.get());
  one = cJSON_GetArrayItem(cJSON_GetObjectItem(list.get(), "members"), 0);
  EXPECT_EQ("fay", StringOf(one, "memberId"));
  EXPECT_EQ(1, cJSON_GetObjectItem(one, "idType")->valueint);
  EXPECT_FALSE(Has(one, "roleId"));
  EXPECT_FALSE(Has(one, "userName"));
  EXPECT_FALSE(Has(one, "phoneNumber"));
}

TEST_F(ConferenceExportsTest, CommandsTravelInBase64UpToTheirLimit) {
  InitializeConnected();
  _QuvConfMemberRef refs[1] = {};
  SetId(&refs[0], "gus");
  refs[0].idType = 1;
  refs[0].memberDevice = 5;  // not read for commands
  int serial = 0;
  ASSERT_EQ(0, ConferenceSendCmd(&serial, "conf-1", false, refs, 1, "hello"));
  std::string path;
  Json body = Request(serial, &path);
  EXPECT_EQ("/REST/Conference/SendCmd?source=SDK", path);
  // Five bytes become eight Base64 characters, the last of them padding.
  EXPECT_EQ("aGVsbG8=", StringOf(body.get(), "cmdData"));
  Json list = ListIn(body, "dstMembers");
  ASSERT_NE(nullptr, list.get());
  EXPECT_EQ("gus", StringOf(cJSON_GetArrayItem(cJSON_GetObjectItem(list.get(), "dstMembers"), 0), "memberId"));

  // 375 bytes fit the command buffer; 376 are refused and not sent.
  const std::string longest(375, 'c');
  // The command goes to all members here, so no list is needed and null is passed.
  ASSERT_EQ(0, ConferenceSendCmd(&serial, "conf-1", true, nullptr, 0, longest.c_str()));
  std::string decoded;
  ASSERT_TRUE(vantor::proto::Base64Decode(StringOf(Request(serial).get(), "cmdData"), &decoded));
  EXPECT_EQ(longest, decoded);
  int refused = 0;
  EXPECT_EQ(170001, ConferenceSendCmd(&refused, "conf-1", true, nullptr, 0, (longest + "c").c_str()));
  // The refused call has still used up a serial, higher than the last one sent.
  EXPECT_GT(refused, serial);

  // A null command is an empty one, which the conference service refuses.
  int empty = 0;
  qortest::TraceLines::Take();
  EXPECT_EQ(171550, ConferenceSendCmd(&empty, "conf-1", true, nullptr, 0, nullptr));
  EXPECT_GT(empty, refused);
  bool logged = false;
  for (const std::string& line : qortest::TraceLines::Take()) {
    // The line is found by its serial, as other threads may trace at the same time.
    // "members=,appData=" then shows that the list was empty.
    if (line.find("tcpMsgIdOut=" + std::to_string(empty) + ",confId=conf-1,") != std::string::npos) {
      logged = line.find("members=,appData=") != std::string::npos;
    }
  }
  EXPECT_TRUE(logged);

  // What follows reaches the server; the refused serial never did.
  ASSERT_EQ(0, GetConferenceInfo(&serial, "conf-1"));
  Request(serial, &path);
  EXPECT_EQ("/REST/Conference/Info?source=SDK", path);
  for (const auto& m : server_.Received()) {
    EXPECT_NE(static_cast<uint32_t>(refused), m.protoclientno());
    EXPECT_NE(static_cast<uint32_t>(empty), m.protoclientno());
  }
}

TEST_F(ConferenceExportsTest, SerialsAreStoredAndPasswordsStayOutOfTheLogs) {
  // Without a core: the core's refusal, nothing more.
  int serial = 5;
  // The exports may be called before initialisation; they return 171003 and do not crash.
  EXPECT_EQ(171003, GetConferenceInfo(&serial, "c"));
  EXPECT_EQ(171003, SetConferenceLiveClientRole(1));

  InitializeConnected();
  const int before = serial;
  EXPECT_EQ(171550, DeleteConference(&serial, "", "ad"));
  // The empty conference id is refused, yet the serial is replaced by a higher one.
  EXPECT_GT(serial, before);

  qortest::TraceLines::Take();
  // The three markers share a prefix, so one search finds a leak of any of them, even a partial
  // one that keeps the start.
  const std::string owner = "MARK-owner-5e1", pw = "MARK-pw-5e1", join = "MARK-join-5e1";
  ASSERT_EQ(0, CreateConference(&serial, owner.c_str(), pw.c_str(), "n", 1, 9, 1, "ad", 0, "m", "st", nullptr, 0, 60,
                                0, 0, 5, 5, 2, 0, "t", 1, "r", 0, 0));
  Json body = Request(serial);
  EXPECT_EQ(pw, StringOf(body.get(), "password"));  // the server still gets it
  ASSERT_EQ(0, UpdateConference(&serial, "conf-1", owner.c_str(), pw.c_str(), "n", 1, 9, 1, "ad", 0, "m", nullptr, 0,
                                "st", 60, 0, 5, 5, 2, 0, "t", 1, 0));
  // The result does not matter here. The call is made for its log line, which must appear without
  // the join password.
  MemberJoinConference(&serial, "conf-1", join.c_str(), "u", "i", 1, "ad", 1, 1, "p", 1, "ua");
  EXPECT_TRUE(sdkLog_.Contains("MemberJoinConference nRet:"));
  EXPECT_EQ(std::string::npos, sdkLog_.Text().find("MARK"));
  // The traces are a second place where the values could show up, so they are searched apart from
  // the SDK log.
  for (const std::string& line : qortest::TraceLines::Take()) {
    EXPECT_EQ(std::string::npos, line.find("MARK")) << line;
  }
}

TEST_F(ConferenceExportsTest, EveryRequestStoresItsSerialBeforeTheForward) {
  InitializeConnected();
  _QuvConfMemberRef ref[1] = {};
  SetId(&ref[0], "ivy");
  struct Row {
    const char* name;
    std::function<int(int*)> call;
  };
  // The calls share one shape, so a single loop can check that a serial is stored and logged for
  // each. Their arguments are short placeholders, and the result is taken as it comes.
  const Row rows[] = {
      {"UpdateHistoryConference", [](int* s) { return UpdateHistoryConference(s, "c", "t", "ad"); }},
      {"GetConferenceInfoList",
       [](int* s) { return GetConferenceInfoList(s, "b", "e", "m", 1, 1, 1, 1, 10, 0, 0, 2, "k"); }},
      {"GetHistoryConferenceInfoList",
       [](int* s) { return GetHistoryConferenceInfoList(s, "b", "e", 1, 1, 1, 10, "c", 0, 0, 2, "k"); }},
      {"GetConferenceMemberInfo", [](int* s) { return GetConferenceMemberInfo(s, "c", "m", 1); }},
      {"GetConferenceMemberInfoList", [](int* s) { return GetConferenceMemberInfoList(s, "c", 1, 10); }},
      {"GetHistoryConferenceMemberInfoList",
       [](int* s) { return GetHistoryConferenceMemberInfoList(s, "c", "m", 1, 1, 10, 0); }},
      {"GetConferenceRecordList", [](int* s) { return GetConferenceRecordList(s, "c", 0, 1, 10); }},
      {"GetConferenceRoomList", [](int* s) { return GetConferenceRoomList(s, 1, "m", "r"); }},
      {"GetConferenceSummaryList", [](int* s) { return GetConferenceSummaryList(s, "c", 1, 10); }},
      {"LockConference", [](int* s) { return LockConference(s, "c", 1); }},
      {"MemberQuitConference", [](int* s) { return MemberQuitConference(s, "c", "ad"); }},
      {"UpdateConferenceMember", [](int* s) { return UpdateConferenceMember(s, "c", "m", "u", 1, "ad", 0, 2); }},
      {"SetConferenceMemberRole", [](int* s) { return SetConferenceMemberRole(s, "c", "m", 1, 2); }},
      {"ConferenceMemberAcceptInvitation", [](int* s) { return ConferenceMemberAcceptInvitation(s, "c", "x"); }},
      {"ConferenceMemberRejectInvitation",
       [](int* s) { return ConferenceMemberRejectInvitation(s, "c", "i", "x"); }},
      {"ConferenceAudioPlay", [](int* s) { return ConferenceAudioPlay(s, "c", "u", 1, 0); }},
      {"ConferenceGetAppSetting", [](int* s) { return ConferenceGetAppSetting(s); }},
      {"ConferenceMuteLocalAudio", [](int* s) { return ConferenceMuteLocalAudio(s, "c", true); }},
      {"ConferenceMuteLocalVideo", [](int* s) { return ConferenceMuteLocalVideo(s, "c", false); }},
      {"ConferenceStartPublishVideo", [](int* s) { return ConferenceStartPublishVideo(s, "c"); }},
      {"ConferenceStopPublishVideo", [](int* s) { return ConferenceStopPublishVideo(s, "c"); }},
      {"ConferenceStartPublishVoice", [](int* s) { return ConferenceStartPublishVoice(s, "c", 1); }},
      {"ConferenceStopPublishVoice", [](int* s) { return ConferenceStopPublishVoice(s, "c", 1); }},
      {"ConferenceStartScreenSharing", [](int* s) { return ConferenceStartScreenSharing(s, "c"); }},
      {"ConferenceStopScreenSharing", [](int* s) { return ConferenceStopScreenSharing(s, "c"); }},
      {"StartRecordP2P", [](int* s) { return StartRecordP2P(s, "call", "1", "p", "f", "0", "1", "m", "", ""); }},
      {"RecordP2pSwitchMember", [](int* s) { return RecordP2pSwitchMember(s, "call", "s", "0", "m", ""); }},
      {"RecordP2pGetFileList", [](int* s) { return RecordP2pGetFileList(s, "call", "s"); }},
      {"RecordP2pDelete", [](int* s) { return RecordP2pDelete(s, "call", "s", "f", "p"); }},
  };
  int last = 0;
  for (const Row& row : rows) {
    int serial = 0;
    const int ret = row.call(&serial);
    // Serials must rise from row to row. With the variable starting at 0 each time, this also
    // fails when an export leaves it untouched.
    EXPECT_GT(serial, last) << row.name;
    last = serial;
    const std::string line = std::string(row.name) + " nRet:" + std::to_string(ret) +
                             ",matchKey:" + std::to_string(serial);
    // The text must be followed by a comma or the line's end, or a serial of 12 would also match
    // 123.
    EXPECT_TRUE(sdkLog_.Contains(line + ",") || sdkLog_.Contains(line + "\r\n")) << row.name;
  }
  // The member account of a member update carries the device.
  EXPECT_TRUE(sdkLog_.Contains("UpdateConferenceMember nRet:"));
  // The device of 2 from the row above is joined to the member id as "@2", and the log shows the
  // joined form.
  EXPECT_NE(std::string::npos, sdkLog_.Text().find(",memberId:m@2,userName:u,"));
}

TEST_F(ConferenceExportsTest, ConferenceMediaAndSettersForwardTheirValues) {
  // The core is initialised but not connected, so these calls are judged by their traces, stored
  // values and log lines instead of by what a server receives.
  Initialize();
  int window = 0;
  std::vector<std::string> requests;
  // The two passes differ in this argument alone. Equal lines show that it has no effect on the
  // traced request.
  for (const int reserved : {0, 99}) {
    qortest::TraceLines::Take();
    ConferenceRequestMemberVideo("conf-1", "pw", "hal", &window, 1, 640, 480, reserved, 2);
    requests.push_back(MemberLine(qortest::TraceLines::Take()));
  }
  // This check comes before the comparison, since two empty strings, the result when no line is
  // found, would be equal as well.
  EXPECT_NE(std::string::npos, requests[0].find("member=hal@2, mediaSourceType=1")) << requests[0];
  EXPECT_EQ(requests[0], requests[1]);
  qortest::TraceLines::Take();
  ConferenceCancelMemberVideo("conf-1", "pw", "hal", 1, 7, 0);
  // The last argument is the device again: 2 above gives hal@2, and 0 here leaves the id bare.
  EXPECT_NE(std::string::npos, MemberLine(qortest::TraceLines::Take()).find("member=hal, mediaSourceType=1"));

  qortest::TraceLines::Take();
  SetConferenceLiveClientRole(2);
  // The role must show up both as the argument and as the stored value, and the call runs
  // synchronously.
  EXPECT_TRUE(AnyLineHas(qortest::TraceLines::Take(),
                         "[VideoLive] ====Start==== m_nClientRole=2, role=2, bAsynchronousCall=0"));
  EXPECT_EQ(0, SetConferenceAutoMediaControl(true));
  EXPECT_TRUE(core()->conference()->autoMediaControl());
  // 8 is accepted and stored, while 3 is refused with -1. The getter is read in between, so it
  // shows the accepted value.
  EXPECT_EQ(0, SetConferenceCallType(8));
  EXPECT_EQ(8, core()->conference()->conferenceCallType());
  EXPECT_EQ(-1, SetConferenceCallType(3));

  // Two-party recordings forward the caller's serial.
  int serial = 0;
  // Without a connection the result is not fixed in advance; it just has to be the same in the
  // return value and in the log.
  const int ret = StopRecordP2P(&serial, "call-1", "s-1");
  EXPECT_GT(serial, 0);
  EXPECT_TRUE(sdkLog_.Contains("StopRecordP2P nRet:" + std::to_string(ret) + ",matchKey:" + std::to_string(serial) +
                               ",callId:call-1,sessionId:s-1"));
}

TEST_F(ConferenceExportsTest, LiveBroadcastRequestReachesTheServer) {
  InitializeConnected();
  int serial = 0;
  ASSERT_EQ(0, AgoraStartLive(&serial, "app-9", ""));
  MsgLiteInner frame;
  ASSERT_TRUE(ServerGot(static_cast<uint32_t>(serial), &frame));
  EXPECT_EQ(35u, frame.prototype());
  // The broadcast request has the same wrapper as the conference requests, but its data is the
  // live message itself, with no path and no Base64.
  comm::MsgDataInner wrapper;
  ASSERT_EQ(vantor::proto::DecodeStatus::kOk, vantor::proto::DecodeDelimited(frame.protodata(), &wrapper));
  EXPECT_EQ(1u, wrapper.msgtype());
  AgoraLiveMessage::AgoraLiveMessageInner live;
  ASSERT_EQ(vantor::proto::DecodeStatus::kOk, vantor::proto::DecodeDelimited(wrapper.data(), &live));
  EXPECT_EQ("app-9", live.agoraappid());
  EXPECT_EQ("", live.channelname());
  // An empty channel name is sent as a present field. Reading the value alone would not tell it
  // from a missing one.
  EXPECT_TRUE(live.has_channelname());
  EXPECT_EQ("", frame.protorouter());
  // The stop is message type 2, likewise without a router.
  uint32_t stop = 0;
  // The leading colons pick the global function, which takes an unsigned serial, unlike the start
  // export with its int.
  ASSERT_EQ(0, ::agoraStopLive(&stop, "app-9", "ch"));
  ASSERT_TRUE(ServerGot(stop, &frame));
  EXPECT_EQ(35u, frame.prototype());
  EXPECT_EQ("", frame.protorouter());
  ASSERT_EQ(vantor::proto::DecodeStatus::kOk, vantor::proto::DecodeDelimited(frame.protodata(), &wrapper));
  EXPECT_EQ(2u, wrapper.msgtype());

  int refused = 0;
  // A null channel name is refused, where the empty one above was sent. The serial still advances,
  // and the log prints the missing name as "null".
  EXPECT_EQ(171550, AgoraStartLive(&refused, "app-9", nullptr));
  EXPECT_GT(refused, serial);
  EXPECT_TRUE(sdkLog_.Contains("AgoraStartLive nRet:171550,clientNo:" + std::to_string(refused) +
                               ",agoraAppId:app-9,channelName:null"));
}

}  // namespace
}  // namespace qortest::exports
