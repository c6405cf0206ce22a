// The JSON-to-record converters: lookups, field rules, and each family on
// fixture JSON.
#include "Utility/JsonParse.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Utility/SdkBase64.h"
#include "Utility/common/JsonNumber.h"
#include "client/ClientQor.h"
#include "client/SnMgr.h"

namespace {

using quvsdk::CJsonParse;

// Frees the whole tree when the pointer goes. Many tests pass Parse(...).get() straight into a
// converter, so the tree is gone at the end of that statement, and the fields checked afterwards
// must not point into it.
struct JsonDeleter {
  void operator()(cJSON* json) const { cJSON_Delete(json); }
};
using Json = std::unique_ptr<cJSON, JsonDeleter>;

// A text that fails to parse is reported here but still comes back as null. The converters answer
// false to null, so the caller's ASSERT_TRUE then ends the test.
Json Parse(const std::string& text) {
  Json json(CJsonParse::Parse(text.c_str()));
  EXPECT_NE(nullptr, json) << text;
  return json;
}

std::string B64(const std::string& text) {
  // Base64 needs 4 characters for each started group of 3 bytes: 5 bytes give 8 characters, and 5
  // * 4 / 3 + 8 leaves 14. The vector starts zeroed, so the text is terminated when it is turned
  // into a string on return.
  std::vector<char> out(text.size() * 4 / 3 + 8);
  quvsdk::Base64Encode(out.data(), reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  return out.data();
}

// A JSON string literal of text (texts here need no escaping).
std::string Q(const std::string& text) { return "\"" + text + "\""; }

// A peer's JSON number converts to an integer only within the integer's
// range: beyond it (7.8e51 as an SSRC), the cast would be undefined.
TEST(JsonParseTest, NumbersConvertToIntegersOnlyWithinTheirRange) {
  struct Row {
    const char* json;
    bool u32, i32, i64;  // fits uint32_t, int32_t, int64_t
  };
  // The fraction is cut before the range counts: -0.5 becomes 0 and fits uint32_t, 2147483647.9
  // becomes 2147483647 and fits int32_t. 2^63 - 1 has no exact double and rounds up to 2^63, one
  // past int64_t, while -2^63 is exact and fits. A string of digits is not a number.
  const Row rows[] = {
      {"0", true, true, true},
      {"4294967295", true, false, true},
      {"4294967296", false, false, true},
      {"-1", false, true, true},
      {"-0.5", true, true, true},
      {"2147483647.9", true, true, true},
      {"-2147483649", false, false, true},
      {"9223372036854775807", false, false, false},  // 2^63 as a double
      {"-9223372036854775808", false, false, true},
      {"7777777777777777777777777777777777777777777777777770", false, false, false},
      {"-1e300", false, false, false},
      {"\"12\"", false, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.json);
    cJSON* item = cJSON_Parse(row.json);
    ASSERT_NE(nullptr, item);
    // 7 is the result of no row, so finding it afterwards proves that a refused conversion wrote
    // nothing.
    uint32_t u = 7;
    int32_t i = 7;
    int64_t l = 7;
    EXPECT_EQ(row.u32, vantor::JsonNumberAs(item, &u));
    EXPECT_EQ(row.i32, vantor::JsonNumberAs(item, &i));
    EXPECT_EQ(row.i64, vantor::JsonNumberAs(item, &l));
    if (!row.u32) EXPECT_EQ(7u, u) << "left as it was";
    // The cast is made for accepted rows only, since outside the range it would itself be
    // undefined.
    if (row.u32) EXPECT_EQ(static_cast<uint32_t>(item->valuedouble), u);
    cJSON_Delete(item);
  }
}

TEST(JsonParseTest, NestedLookupIsDepthFirstAndCaseBlindDirectLookupStaysAtTheTop) {
  Json root = Parse(R"({"a":{"b":[{"GroupID":"inner"}]},"groupid":"outer","x":{"state":4}})");
  // The search goes down into "a" and its array before it reaches the later top-level "groupid",
  // so the nested value wins. The direct lookup below sees the top level alone and finds "outer".
  EXPECT_EQ("inner", CJsonParse::GetJSONItemValue(CJsonParse::FindItem(root.get(), "groupId"), true));
  EXPECT_EQ("outer", CJsonParse::GetJSONItemValue(CJsonParse::FindDirectItem(root.get(), "GROUPID"), true));
  EXPECT_EQ(nullptr, CJsonParse::FindDirectItem(root.get(), "state"));
  // The number 4 comes back as text.
  EXPECT_EQ("4", CJsonParse::GetJSONItemValue(CJsonParse::FindItem(root.get(), "state"), true));

  // A nested "state" is not the conference's own.
  ConfInfo info;
  ASSERT_TRUE(CJsonParse::JsonToConfInfo(Parse(R"({"confId":"c","members":[{"state":3}]})").get(), &info));
  EXPECT_EQ(0, info.state);
  CJsonParse::FreeConfInfo(&info);
}

TEST(JsonParseTest, FieldRulesCutTextsReadNumbersFlagsBase64AndAccounts) {
  // Longer than either confId field below: the conference record keeps 256 characters, the
  // notification record 128.
  const std::string long300(300, 'c');
  ConfInfo conf;
  ASSERT_TRUE(CJsonParse::JsonToConfInfo(
      Parse("{\"confId\":" + Q(long300) + ",\"confName\":null,\"maxMember\":\"12ab\",\"duration\":null,"
            "\"creator\":\"x$acc@7\"}")
          .get(),
      &conf));
  EXPECT_EQ(std::string(256, 'c'), conf.confId);
  // A JSON null reads as the word "null" in a text field but as 0 in a number field such as
  // duration.
  EXPECT_STREQ("null", conf.confName);
  // Digits at the start of a string count and the rest is ignored: "12ab" gives 12.
  EXPECT_EQ(12, conf.maxMember);
  EXPECT_EQ(0, conf.duration);
  // An account is split at its marks: "x$acc@7" loses everything up to "$", and the number after
  // "@" goes to the device field.
  EXPECT_STREQ("acc", conf.creator);
  EXPECT_EQ(7, conf.creatorDeviceNo);
  CJsonParse::FreeConfInfo(&conf);

  ConfNotification notice{};
  notice.type = 5;
  ASSERT_TRUE(CJsonParse::JsonToConfNotification(
      Parse("{\"confId\":" + Q(long300) + ",\"memberId\":\"acc\",\"cmdData\":" + Q(B64("cmd")) + "}").get(),
      &notice));
  EXPECT_EQ(std::string(128, 'c'), notice.confId);
  EXPECT_EQ(5, notice.type);  // set by the caller, kept
  EXPECT_STREQ("acc", notice.memberId);
  // Without an "@" part the device number is 0.
  EXPECT_EQ(0, notice.memberDeviceNo);
  EXPECT_STREQ("cmd", notice.cmdData);
  CJsonParse::FreeConfNotification(&notice);

  quvsdk::PersonInfoRecord person;
  // 9007199254740993 is 2^53 + 1, which a double cannot hold. Read through cJSON's valuedouble it
  // would end in 2, so the exact result shows that large integers must be taken from their digits.
  // The same number serves this purpose in several tests below.
  ASSERT_TRUE(CJsonParse::JsonToPersonInfo(Parse(R"({"version":9007199254740993,"sex":1})").get(), &person));
  EXPECT_EQ(9007199254740993LL, person.info.version);
  EXPECT_STREQ("", person.info.phoneNumber);

  ChatroomMessage chat;
  ASSERT_TRUE(CJsonParse::JsonToChatroomMessage(
      Parse("{\"msgContent\":" + Q(B64("hello")) + ",\"msgDomain\":\"@@not base64@@\"}").get(), &chat));
  EXPECT_STREQ("hello", chat.msgContent);
  // A value that is not valid Base64 leaves this field empty rather than passing through as plain
  // text.
  EXPECT_STREQ("", chat.msgDomain);

  // Only the JSON literal true and the exact lower-case string "true" set the flag; "TRUE" and the
  // number 1 do not.
  const struct {
    const char* value;
    int32_t isDiscuss;
  } kFlags[] = {{"true", 1}, {"\"true\"", 1}, {"\"TRUE\"", 0}, {"1", 0}, {"false", 0}};
  for (const auto& f : kFlags) {
    GroupDetailInfo detail;
    ASSERT_TRUE(CJsonParse::JsonToGroupDetail(Parse(std::string("{\"isDiscuss\":") + f.value + "}").get(), &detail));
    EXPECT_EQ(f.isDiscuss, detail.isDiscuss) << f.value;
  }

  ConfParticipant participant;
  std::vector<ConfParticipant> participants;
  // This converter takes the raw text and parses it itself, unlike the ones above that take a
  // parsed tree.
  ASSERT_TRUE(CJsonParse::JsonToConfParticipantList(R"({"members":[{"memberId":"acc@7"},{"memberId":"b"}]})",
                                                    &participants));
  ASSERT_EQ(2u, participants.size());
  participant = participants[0];
  EXPECT_STREQ("acc", participant.memberId);
  EXPECT_EQ(7, participant.memberDeviceNo);
  EXPECT_EQ(0, participants[1].memberDeviceNo);
}

// Message conversion depends on who is logged in: the account decides which side of a message
// names the session, and the local device number decides how some notices get their id. Both live
// in the CClientQor singleton, so they are set to "me" and "3" for each test and emptied again
// afterwards.
class JsonParseMessageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    quvsdk::CClientQor::instance().SetAccount("me");
    quvsdk::CClientQor::instance().SetLocalDeviceNo("3");
  }
  void TearDown() override {
    quvsdk::CClientQor::instance().SetAccount("");
    quvsdk::CClientQor::instance().SetLocalDeviceNo("");
  }
  // Converts one message text and returns the record by value. A failure is reported with the JSON
  // but does not stop the test. The event output is optional, and most callers leave it null.
  static MessageInfo Convert(const std::string& json, int32_t* mcmEvent = nullptr) {
    MessageInfo message;
    EXPECT_TRUE(CJsonParse::JsonTextToMessage(json.c_str(), &message, mcmEvent)) << json;
    return message;
  }
};

TEST_F(JsonParseMessageTest, OperationNoticesTakeTheirIdFromTheDecodedDomain) {
  const std::string withDevice3 = B64(R"({"dateCreated":"d1","deviceno":"3","msgId":"inner","version":"9"})");
  const std::string withDevice4 = B64(R"({"dateCreated":"d1","deviceno":"4","msgId":"inner","version":"9"})");
  const std::string noInnerId = B64(R"({"dateCreated":"d1","version":"9","groupid":"g77"})");
  const std::string nothing = B64(R"({"deviceno":"3"})");
  // For type 24 the inner msgId is used when the inner device number is the local "3"; with "4"
  // the id is built as dateCreated|version, "d1|9". Type 21 takes the inner msgId even with device
  // "4", falls back to "d1|9" without one, and an inner groupid replaces the receiver. With none
  // of these fields the id stays empty. Type 1 is no such notice, so its decoded domain goes to
  // userData, as does a type 24 domain that is not JSON.
  const struct {
    int type;
    std::string domain;
    std::string versionId;
    std::string receiver;
    std::string domainField;
  } kCases[] = {
      {24, withDevice3, "inner", "bob", ""},
      {24, withDevice4, "d1|9", "bob", ""},
      {25, withDevice4, "d1|9", "bob", ""},
      {21, withDevice4, "inner", "bob", ""},
      {21, noInnerId, "d1|9", "g77", ""},
      {21, nothing, "", "bob", ""},
      {1, withDevice3, "", "bob", R"({"dateCreated":"d1","deviceno":"3","msgId":"inner","version":"9"})"},
      {24, B64("plain text"), "", "bob", "plain text"},
  };
  for (const auto& c : kCases) {
    const MessageInfo m = Convert("{\"msgType\":" + std::to_string(c.type) + ",\"msgSender\":\"alice\","
                                  "\"msgReceiver\":\"bob\",\"msgDomain\":" + Q(c.domain) + "}");
    EXPECT_EQ(c.versionId, m.msgVersionId) << c.type;
    EXPECT_EQ(c.receiver, m.receiver) << c.type;
    EXPECT_EQ(c.domainField, m.userData) << c.type;
  }
}

TEST_F(JsonParseMessageTest, FieldsOptionsEventAndSession) {
  // The options are JSON inside Base64. isat is given as a number and isSave as a string, and both
  // must read as 1.
  const std::string ext = B64(R"({"isat":1,"isSave":"1","title":"t","originFileLen":9007199254740993,"apsalert":"a"})");
  int32_t mcmEvent = 0;
  const MessageInfo m = Convert(
      "{\"groupId\":\"g1\",\"msgType\":1,\"msgContent\":" + Q(B64("hi")) + ",\"msgSender\":\"alice\","
      "\"msgReceiver\":\"Gteam\",\"msgFileSize\":\"123\",\"msgId\":\"m1\",\"extOpts\":" + Q(ext) +
          ",\"mcmEvent\":53}",
      &mcmEvent);
  EXPECT_STREQ("hi", m.msgContent);
  // A size sent as a string is converted as well.
  EXPECT_EQ(123u, m.fileSize);
  EXPECT_EQ(1, m.isat);
  EXPECT_EQ(1, m.isSave);
  EXPECT_STREQ("t", m.title);
  EXPECT_EQ(9007199254740993ULL, m.originFileLen);
  EXPECT_EQ(53, mcmEvent);
  // The receiver "Gteam" makes this a group session, and the session id is that receiver, not the
  // groupId "g1" that is also present.
  EXPECT_EQ(1, m.sessionType);
  EXPECT_STREQ("Gteam", m.sessionId);

  const struct {
    const char* sender;
    const char* receiver;
    const char* session;
    // For a one-to-one message the session is named after the other party, whichever side "me" is
    // on. A receiver starting with "g" names the session itself, and the type becomes 1.
    int32_t isGroup;
  } kSessions[] = {{"me", "bob", "bob", 0}, {"bob", "me", "bob", 0}, {"bob", "g9", "g9", 1}};
  for (const auto& s : kSessions) {
    const MessageInfo p = Convert(std::string("{\"msgSender\":") + Q(s.sender) + ",\"msgReceiver\":" + Q(s.receiver) + "}");
    EXPECT_STREQ(s.session, p.sessionId) << s.sender;
    EXPECT_EQ(s.isGroup, p.sessionType);
  }
}

TEST_F(JsonParseMessageTest, SyncMessagesAndTheTwoRecordCopies) {
  std::vector<SyncMessageInfo> list;
  ASSERT_TRUE(CJsonParse::JsonToSyncMessageList(
      R"({"messages":[{"msgType":1,"msgDateCreated":"1600000000000","version":41,"msgData":"d",)"
      R"("mcmEvent":3,"msgCompressLen":12,"msgSender":"bob","msgReceiver":"me"},{"version":"42"}]})",
      &list));
  ASSERT_EQ(2u, list.size());
  // Built as msgDateCreated|version, the same form as the notice ids above.
  EXPECT_STREQ("1600000000000|41", list[0].msgId);
  EXPECT_EQ(41, list[0].version);
  EXPECT_STREQ("d", list[0].msgData);
  EXPECT_EQ(3, list[0].mcmEvent);
  EXPECT_EQ(12, list[0].msgCompressLen);
  EXPECT_STREQ("bob", list[0].sessionId);
  // The version may also arrive as a string.
  EXPECT_EQ(42, list[1].version);

  const MessageInfo original = Convert(
      "{\"msgType\":7,\"msgId\":\"m\",\"msgContent\":" + Q(B64("c")) + ",\"msgSender\":\"bob\",\"msgReceiver\":\"me\","
      "\"msgFileName\":\"f\",\"msgFileSize\":5,\"extOpts\":" + Q(B64(R"({"isHint":1,"url":"u"})")) + "}");
  SyncMessageInfo sync;
  // The version has to be passed in, since it is not taken from the message. Converting back below
  // must then return the texts, sizes and option flags unchanged.
  ASSERT_TRUE(CJsonParse::MessageToSyncMessage(&sync, &original, 77));
  EXPECT_EQ(77, sync.version);
  MessageInfo back;
  ASSERT_TRUE(CJsonParse::SyncMessageToMessage(&back, &sync));
  EXPECT_STREQ(original.msgId, back.msgId);
  EXPECT_STREQ(original.msgContent, back.msgContent);
  EXPECT_STREQ(original.sessionId, back.sessionId);
  EXPECT_STREQ(original.fileName, back.fileName);
  EXPECT_STREQ(original.url, back.url);
  EXPECT_EQ(original.msgType, back.msgType);
  EXPECT_EQ(original.fileSize, back.fileSize);
  EXPECT_EQ(original.isHint, back.isHint);
}

TEST(JsonParseListTest, ListsFollowTheArrayAndTellUnreadableTexts) {
  std::vector<UserState> users;
  ASSERT_TRUE(CJsonParse::JsonToUserStateList(R"({"users":[{"useracc":"a","substate":2},{"useracc":"b"}]})", &users));
  ASSERT_EQ(2u, users.size());
  EXPECT_STREQ("a", users[0].useracc);
  EXPECT_EQ(2, users[0].subType);
  EXPECT_STREQ("b", users[1].useracc);

  std::vector<OwnGroupInfo> groups;
  // Readable JSON without the expected array is an empty list, not a failure; text that cannot be
  // parsed is the failure.
  EXPECT_TRUE(CJsonParse::JsonToOwnGroupList(R"({"other":[]})", &groups));
  EXPECT_TRUE(groups.empty());
  EXPECT_FALSE(CJsonParse::JsonToOwnGroupList("not json", &groups));
  std::vector<ConfRoomInfo> rooms;
  // The room list differs from the group list here: even unreadable text gives true and an empty
  // list, so callers cannot tell the two cases apart by the result.
  EXPECT_TRUE(CJsonParse::JsonToConfRoomList("not json", &rooms));
  EXPECT_TRUE(rooms.empty());

  std::vector<GroupMemberInfo> members;
  ASSERT_TRUE(CJsonParse::JsonToGroupMemberList(
      R"({"servertime":9007199254740993,"members":[{"member":"a","forbidduration":4294967295},{"member":"b"}]})",
      &members));
  ASSERT_EQ(2u, members.size());
  // servertime stands once beside the array and is copied into each member's record.
  for (const auto& m : members) EXPECT_EQ(9007199254740993LL, m.servertime);
  // The largest uint32_t value; a signed 32-bit read would lose it.
  EXPECT_EQ(4294967295u, members[0].forbidduration);

  ASSERT_TRUE(CJsonParse::JsonToConfRoomList(
      R"({"confRooms":[{"confRoomId":"r1","occupies":[{"confRoomId":"r1","vStartTime":"s"},null]},)"
      R"({"confRoomId":"r2","occupies":[]}]})",
      &rooms));
  ASSERT_EQ(2u, rooms.size());
  // The null element keeps its place in the count and becomes a blank record, so indexes still
  // match the JSON array.
  EXPECT_EQ(2, rooms[0].occupyCount);
  EXPECT_STREQ("s", rooms[0].occupies[0].vStartTime);
  EXPECT_STREQ("", rooms[0].occupies[1].confRoomId);
  EXPECT_EQ(0, rooms[1].occupyCount);
  // An empty array allocates nothing: the count is 0 and the pointer null.
  EXPECT_EQ(nullptr, rooms[1].occupies);
  // Each room owns its own occupies array, so they are released room by room.
  for (auto& room : rooms) CJsonParse::FreeConfRoomInfo(&room);
}

TEST(JsonParseListTest, RecordArraysAreAllocatedPerElementAndEmptyGivesNull) {
  // One record is filled twice, first with arrays that have elements and then with an empty one.
  ConfAppSetting setting;
  ASSERT_TRUE(CJsonParse::JsonToConfAppSetting(
      Parse(R"({"subNotifications":[1,2,3],"telNum":["a",null,"c"],"maxMember":9})").get(), &setting));
  ASSERT_EQ(3, setting.subNotificationCount);
  EXPECT_EQ(3, setting.subNotifications[2]);
  ASSERT_EQ(3, setting.telNumCount);
  EXPECT_STREQ("c", setting.telNums[2]);
  // A null text stays a null pointer in its slot, so a reader of telNums has to check each entry
  // before using it.
  EXPECT_EQ(nullptr, setting.telNums[1]);
  EXPECT_EQ(9, setting.maxMember);
  // Freed before the record is filled again: the next conversion leaves subNotifications null, and
  // the first array could no longer be reached through it.
  CJsonParse::FreeConfAppSetting(&setting);

  ASSERT_TRUE(CJsonParse::JsonToConfAppSetting(Parse(R"({"subNotifications":[]})").get(), &setting));
  EXPECT_EQ(0, setting.subNotificationCount);
  EXPECT_EQ(nullptr, setting.subNotifications);

  MeetingMemberEntry* entries = nullptr;
  // Starts at -1, so the 3 below can only have come from the converter.
  int32_t count = -1;
  ASSERT_TRUE(CJsonParse::JsonToMeetingMemberArray(
      Parse(R"({"memberList":[{"member":"a","nickName":"A"},null,{"x":{"member":"deep"}}]})").get(), &entries, &count));
  // The null element and the object without a direct "member" both take a slot, as blank entries.
  ASSERT_EQ(3, count);
  EXPECT_STREQ("A", entries[0].nickName);
  EXPECT_STREQ("", entries[1].member);
  EXPECT_STREQ("", entries[2].member);  // "member" is read directly
  CJsonParse::FreeMeetingMemberArray(entries);
}

TEST(JsonParseConferenceTest, FixedSlotsTakeTheirElementsInOrder) {
  ConfMemberInfo member;
  ASSERT_TRUE(CJsonParse::JsonToConfMemberInfo(
      Parse(R"({"memberId":"m@2","playUrls":{"liveUrls":[{"urlType":2,"url":"u2","weight":5},{"urlType":1,"url":"u1",)"
            R"("vendor":"v"},{"url":"none"},{"urlType":3,"url":"three"}]}})")
          .get(),
      &member));
  // The entries are sorted by urlType, whatever their order in the JSON: type 1 goes to urls1 and
  // type 2 to urls2. The entry without a type and the one of type 3 are dropped.
  EXPECT_EQ(1, member.urls1Count);
  EXPECT_EQ(1, member.urls2Count);
  EXPECT_STREQ("u1", member.urls1[0].url);
  EXPECT_STREQ("v", member.urls1[0].vendor);
  EXPECT_STREQ("u2", member.urls2[0].url);
  EXPECT_EQ(5, member.urls2[0].weight);
  EXPECT_EQ(2, member.memberDeviceNo);

  std::string six = R"({"playUrls":{"liveUrls":[)";
  // Builds u0 to u5, all of type 1, one more than the list takes.
  for (int i = 0; i < 6; ++i) six += std::string(i ? "," : "") + R"({"urlType":1,"url":"u)" + std::to_string(i) + "\"}";
  ASSERT_TRUE(CJsonParse::JsonToConfMemberInfo(Parse(six + "]}}").get(), &member));
  // The record still held one url from the conversion above. A count of 5 with "u4" in the last
  // slot shows that filling starts afresh: had the new urls been appended, the last slot would
  // hold "u3".
  EXPECT_EQ(5, member.urls1Count);
  EXPECT_STREQ("u4", member.urls1[4].url);

  // Six addresses are given; the first five must land in order, undisturbed by the sixth.
  ClassLiveErrorInfo live;
  ASSERT_TRUE(CJsonParse::JsonToClassLiveError(
      Parse(R"({"seq":"s","statusCode":3,"rtmp":["r0","r1","r2","r3","r4","r5"]})").get(), &live));
  EXPECT_STREQ("r0", live.rtmp[0]);
  EXPECT_STREQ("r4", live.rtmp[4]);
  EXPECT_EQ(3, live.statusCode);

  ConfNotification notice{};
  ASSERT_TRUE(CJsonParse::JsonToConfNotification(
      Parse(R"({"playUrls":{"rtmp":["first","second"]},"members":[{"memberId":"a@1","state":2},null],)"
            R"("kickedMembers":[]})")
          .get(),
      &notice));
  // Only the first rtmp address becomes the play url.
  EXPECT_STREQ("first", notice.playUrl);
  // As with the rooms, the null member counts and gives a blank record, while the empty
  // kickedMembers gives a null pointer.
  ASSERT_EQ(2, notice.memberCount);
  EXPECT_EQ(1, notice.members[0].memberDeviceNo);
  EXPECT_STREQ("", notice.members[1].memberId);
  EXPECT_EQ(0, notice.kickedMemberCount);
  EXPECT_EQ(nullptr, notice.kickedMembers);
  CJsonParse::FreeConfNotification(&notice);
}

TEST(JsonParseConferenceTest, MemberJoinReadsTheDirectConfObject) {
  ConfInfo info;
  // Two objects each hold a joinState: the outer 2 goes to joinState and the inner 4 to
  // joinConfDefaultState. The other fields come from "conf" itself, and endTime, confRoomId and
  // confRoomType stay blank here although "conf" carries them.
  ASSERT_TRUE(CJsonParse::JsonToMemberJoinConfInfo(
      Parse(R"({"joinState":2,"confName":"outer","conf":{"confId":"c1","joinState":4,"endTime":"e",)"
            R"("confRoomId":"r","confRoomType":3,"x":{"confName":"nested"},"members":[{"memberId":"a"}]}})")
          .get(),
      &info));
  EXPECT_STREQ("c1", info.confId);
  EXPECT_STREQ("", info.confName);  // neither the outer nor a nested one
  EXPECT_EQ(2, info.joinState);
  EXPECT_EQ(4, info.joinConfDefaultState);
  EXPECT_STREQ("", info.endTime);
  EXPECT_STREQ("", info.confRoomId);
  EXPECT_EQ(0, info.confRoomType);
  ASSERT_EQ(1, info.memberListCount);
  EXPECT_STREQ("a", info.members[0].memberId);
  CJsonParse::FreeConfInfo(&info);
}

TEST(JsonParseMeetingTest, MeetingIdsAreShortenedAndRegistered) {
  // Only an id of exactly 32 characters is shortened, to its first 30. The neighbouring lengths 31
  // and 33 pin that rule, as both must come through whole.
  const std::string id32(32, '3');
  const std::string id31(31, '1');
  const std::string id33(33, '9');
  std::vector<MultimediaMeeting> meetings;
  ASSERT_TRUE(CJsonParse::JsonToMultimediaMeetingList(
      ("{\"meetings\":[{\"meetingId\":" + Q(id32) + ",\"creator\":\"p$8000\"},{\"meetingId\":" + Q(id31) +
       "},{\"meetingId\":" + Q(id33) + "}]}")
          .c_str(),
      &meetings));
  ASSERT_EQ(3u, meetings.size());
  EXPECT_EQ(id32.substr(0, 30), meetings[0].meetingId);
  // The creator loses its prefix up to "$", like the accounts above.
  EXPECT_STREQ("8000", meetings[0].creator);
  EXPECT_EQ(id31, meetings[1].meetingId);
  EXPECT_EQ(id33, meetings[2].meetingId);
  quvsdk::MeetingIdInfo entry;
  // The registry in CSnMgr maps the id handed out back to the full one, so the 30-character form
  // finds all 32 characters. An id that was not shortened maps to itself. 0 means found.
  ASSERT_EQ(0, quvsdk::CSnMgr::instance().GetMeetingIdMap(id32.substr(0, 30).c_str(), &entry));
  EXPECT_EQ(id32, entry.meetingId);
  ASSERT_EQ(0, quvsdk::CSnMgr::instance().GetMeetingIdMap(id31.c_str(), &entry));
  EXPECT_EQ(id31, entry.meetingId);
}

TEST(JsonParseMeetingTest, VoipAccountsAddressesAndMediaRecords) {
  // What counts is a "$" prefix, which is then stripped, or the shape of the number: 14 characters
  // starting with 8 pass and 14 starting with 9 do not, while 16 pass and 15 do not.
  const struct {
    const char* text;
    bool voip;
    const char* after;
  } kVoip[] = {{"a$8123", true, "8123"}, {"81234567890123", true, "81234567890123"},
               {"91234567890123", false, "91234567890123"}, {"1234567890123456", true, "1234567890123456"},
               {"123456789012345", false, "123456789012345"}, {"", false, ""}};
  for (const auto& v : kVoip) {
    // The check edits its argument in place, removing the prefix, so each text is copied into a
    // writable buffer first.
    char text[32];
    std::strcpy(text, v.text);
    EXPECT_EQ(v.voip, CJsonParse::IsVoipAccount(text)) << v.text;
    EXPECT_STREQ(v.after, text);
  }
  EXPECT_FALSE(CJsonParse::IsVoipAccount(nullptr));

  // Each half is written only if it is there: ":80" sets the port and keeps the old ip, "h:" sets
  // the ip and keeps the port. Without a colon neither changes, not even for "h".
  const struct {
    const char* text;
    const char* ip;
    int32_t port;
  } kSplits[] = {{"1.2.3.4:80", "1.2.3.4", 80}, {":80", "old", 80}, {"h:", "h", -1}, {"h", "old", -1}, {"", "old", -1}};
  for (const auto& s : kSplits) {
    char ip[16] = "old";
    int32_t port = -1;
    CJsonParse::SplitIpPort(s.text, ip, sizeof ip, &port);
    EXPECT_STREQ(s.ip, ip) << s.text;
    EXPECT_EQ(s.port, port) << s.text;
  }

  quvsdk::MeetingMediaMap media;
  // An older record for the same account, which the conversion has to replace: videoPort must go
  // from 1 to 5000.
  media["8000"].videoPort = 1;
  std::vector<VideoMeetingMember> members;
  std::string prefix;
  // Fills three outputs in one pass: the member list, the media record of each VoIP member keyed
  // by its stripped account, and the prefix.
  ASSERT_TRUE(CJsonParse::JsonToVideoMeetingMemberList(
      R"({"voipprefix":"pre","members":[{"member":"x$8000","videoSource":"1.2.3.4:5000","dataSource":"5.6.7.8:6000",)"
      R"("datacryptokey":"k","mic":1},{"member":"plain","videoSource":"9.9.9.9:1"}]})",
      &members, &media, &prefix));
  EXPECT_EQ("pre", prefix);
  ASSERT_EQ(2u, members.size());
  EXPECT_STREQ("8000", members[0].member);
  EXPECT_EQ(1, members[0].isVoipAccount);
  EXPECT_EQ(1, members[0].mic);
  ASSERT_EQ(1u, media.size());  // only the VoIP member, replacing the older record
  EXPECT_STREQ("1.2.3.4", media["8000"].videoIp);
  EXPECT_EQ(5000, media["8000"].videoPort);
  EXPECT_EQ(6000, media["8000"].dataPort);
  EXPECT_STREQ("k", media["8000"].datacryptokey);

  for (int code : {601, 801, 602}) {
    // Each code gets its own room name, because CSnMgr outlives the loop and an address stored for
    // one code would otherwise be found for the next.
    const std::string room = "room" + std::to_string(code);
    VideoMeetingMsg message;
    ASSERT_TRUE(CJsonParse::JsonToVideoMeetingMsg(
        code,
        Parse("{\"roomid\":" + Q(room) + ",\"who\":\"p$8001\",\"videosource\":\"1.1.1.1:10\",\"crypto\":\"c\","
              "\"videostate\":2,\"receiverprefix\":\"rp\"}")
            .get(),
        &message, &prefix));
    EXPECT_EQ(2, message.videoState);
    EXPECT_EQ("rp", prefix);
    VideoMeetingMedia stored{};
    // The lookup uses the stripped account "8001", not the "p$8001" that was sent.
    const bool found = quvsdk::CSnMgr::instance().GetMemberAddr(room.c_str(), "8001", &stored);
    // Codes 601 and 801 store the member's address and crypto values. 602 reads the common fields,
    // such as videoState, but stores no address and leaves crypto blank.
    if (code == 602) {
      EXPECT_FALSE(found);
      EXPECT_STREQ("", message.crypto);
    } else {
      ASSERT_TRUE(found) << code;
      EXPECT_EQ(10, stored.videoPort);
      EXPECT_STREQ("c", stored.videocryptotype);
      EXPECT_EQ(1, message.isVoipAccount);
    }
  }
}

TEST(JsonParseGroupTest, GroupNoticeLoginResultAndQueue) {
  quvsdk::GroupNoticeInfo notice;
  ASSERT_TRUE(CJsonParse::JsonTextToGroupNotice(
      R"({"groupId":"g","auditType":16,"ext":"{\"role\":3}","role":"admin","forbidDuration":9007199254740993})",
      &notice));
  // The numeric role comes from the JSON text inside "ext", while the "role" beside it fills only
  // roleText.
  EXPECT_EQ(3, notice.role);
  EXPECT_EQ("admin", notice.roleText);
  EXPECT_EQ(16, notice.auditType);
  EXPECT_EQ(9007199254740993LL, notice.forbidDuration);

  quvsdk::LoginResult login;
  ASSERT_TRUE(CJsonParse::JsonToLoginResult(
      Parse(R"({"kickoffText":"k","connectorId":"c","linkid":"l","softVersion":"s","authToken":"t","authState":1,)"
            R"("collect":2,"version":9007199254740993,"transferPolicy":3,"pversion":4,"updateMode":5,"updatedesc":"d",)"
            R"("historyver":6,"logUploadPolicy":7,"appleDeviceToken":8,"ipSpeedTestPolicy":9,"userId":1234567890123})")
          .get(),
      &login));
  EXPECT_EQ("k", login.kickoffText);
  EXPECT_EQ("c", login.connectorId);
  EXPECT_EQ("l", login.linkid);
  EXPECT_EQ("s", login.softVersion);
  EXPECT_EQ("t", login.authToken);
  EXPECT_EQ(1, login.authState);
  EXPECT_EQ(2, login.collect);
  EXPECT_EQ(9007199254740993LL, login.version);
  EXPECT_EQ(3, login.transferPolicy);
  EXPECT_EQ(4, login.pversion);
  EXPECT_EQ(5, login.updateMode);
  EXPECT_EQ("d", login.updatedesc);
  EXPECT_EQ(6, login.historyver);
  EXPECT_EQ(7, login.logUploadPolicy);
  EXPECT_EQ(8, login.appleDeviceToken);
  EXPECT_EQ(9, login.ipSpeedTestPolicy);
  EXPECT_EQ(1234567890123LL, login.userId);

  QueueInfo queue{};
  queue.event = 11;
  ASSERT_TRUE(CJsonParse::JsonToQueueInfo(R"({"userAccount":"u","queueType":2})", &queue));
  EXPECT_STREQ("u", queue.userAccount);
  EXPECT_EQ(2, queue.queueType);
  EXPECT_FALSE(CJsonParse::JsonToQueueInfo("{bad", &queue));
}

TEST(JsonParseGroupTest, EveryConverterRefusesANullInputOrOutputAndChangesNothing) {
  Json object = Parse(R"({"a":1})");
  // A block of marked bytes stands in for every output record. No record is constructed in it, so
  // each converter has to return before it touches its output at all. The single comparison after
  // the calls catches a stray write but does not tell which converter made it.
  std::vector<char> untouched(sizeof(MessageInfo), '\x5A');
  std::vector<char> buffer = untouched;
  auto* any = buffer.data();
  EXPECT_FALSE(CJsonParse::JsonToMessage(nullptr, reinterpret_cast<MessageInfo*>(any)));
  EXPECT_FALSE(CJsonParse::JsonTextToMessage(nullptr, reinterpret_cast<MessageInfo*>(any)));
  EXPECT_FALSE(CJsonParse::JsonToSyncMessage(nullptr, reinterpret_cast<SyncMessageInfo*>(any)));
  EXPECT_FALSE(CJsonParse::JsonToPersonInfo(nullptr, reinterpret_cast<quvsdk::PersonInfoRecord*>(any)));
  EXPECT_FALSE(CJsonParse::JsonToUserState(nullptr, reinterpret_cast<UserState*>(any)));
  EXPECT_FALSE(CJsonParse::JsonToFriendPresence(nullptr, reinterpret_cast<UserState*>(any)));
  EXPECT_FALSE(CJsonParse::JsonToFriendMsg(nullptr, reinterpret_cast<FriendMsgInfo*>(any)));
  EXPECT_FALSE(CJsonParse::JsonToFailInfo(nullptr, reinterpret_cast<GroupFailInfo*>(any)));
  EXPECT_FALSE(CJsonParse::JsonToGroupDetail(nullptr, reinterpret_cast<GroupDetailInfo*>(any)));
  EXPECT_FALSE(CJsonParse::JsonToGroupMember(nullptr, reinterpret_cast<GroupMemberInfo*>(any)));
  EXPECT_FALSE(CJsonParse::JsonToGroupMemberCard(nullptr, reinterpret_cast<GroupMemberCard*>(any)));
  EXPECT_FALSE(CJsonParse::JsonToGroupMemberDetail(nullptr, reinterpret_cast<GroupMemberDetail*>(any)));
  EXPECT_FALSE(CJsonParse::JsonToPublicGroup(nullptr, reinterpret_cast<PublicGroupInfo*>(any)));
  EXPECT_FALSE(CJsonParse::JsonToOwnGroup(nullptr, reinterpret_cast<OwnGroupInfo*>(any)));
  EXPECT_FALSE(CJsonParse::JsonToDeviceState(nullptr, reinterpret_cast<DeviceState*>(any)));
  EXPECT_FALSE(CJsonParse::JsonToQueueInfo(nullptr, reinterpret_cast<QueueInfo*>(any)));
  EXPECT_FALSE(CJsonParse::JsonToClassLiveError(nullptr, reinterpret_cast<ClassLiveErrorInfo*>(any)));
  EXPECT_FALSE(CJsonParse::JsonToChatroomEnterInfo(nullptr, reinterpret_cast<ChatroomEnterInfo*>(any)));
  EXPECT_FALSE(CJsonParse::JsonToChatroomInfo(nullptr, reinterpret_cast<ChatroomInfo*>(any)));
  EXPECT_FALSE(CJsonParse::JsonToChatroomMember(nullptr, reinterpret_cast<ChatroomMember*>(any)));
  EXPECT_FALSE(CJsonParse::JsonToChatroomMessage(nullptr, reinterpret_cast<ChatroomMessage*>(any)));
  EXPECT_FALSE(CJsonParse::JsonToChatroomNotify(nullptr, reinterpret_cast<ChatroomNotify*>(any)));
  EXPECT_FALSE(CJsonParse::JsonToConfAppSetting(nullptr, reinterpret_cast<ConfAppSetting*>(any)));
  EXPECT_FALSE(CJsonParse::JsonToConfInfo(nullptr, reinterpret_cast<ConfInfo*>(any)));
  EXPECT_FALSE(CJsonParse::JsonToMemberJoinConfInfo(nullptr, reinterpret_cast<ConfInfo*>(any)));
  EXPECT_FALSE(CJsonParse::JsonToConfNotification(nullptr, reinterpret_cast<ConfNotification*>(any)));
  EXPECT_FALSE(CJsonParse::JsonToConfMemberInfo(nullptr, reinterpret_cast<ConfMemberInfo*>(any)));
  EXPECT_FALSE(CJsonParse::JsonToFailedMember(nullptr, reinterpret_cast<ConfFailedMember*>(any)));
  EXPECT_FALSE(CJsonParse::JsonToInterphoneMsg(nullptr, reinterpret_cast<InterphoneMsg*>(any)));
  EXPECT_FALSE(CJsonParse::JsonToMultimediaMeeting(nullptr, reinterpret_cast<MultimediaMeeting*>(any)));
  EXPECT_FALSE(CJsonParse::JsonToVideoMeetingMember(nullptr, reinterpret_cast<VideoMeetingMember*>(any), nullptr));
  EXPECT_FALSE(CJsonParse::JsonToVideoMeetingMsg(601, nullptr, reinterpret_cast<VideoMeetingMsg*>(any), nullptr));
  EXPECT_FALSE(CJsonParse::JsonToChatroomMeetingMsg(nullptr, reinterpret_cast<ChatroomMeetingMsg*>(any)));
  EXPECT_FALSE(CJsonParse::JsonToThreePartConfNotify(nullptr, reinterpret_cast<ThreePartConfNotify*>(any)));
  // The destination comes first in both copy functions: here it is the null, and on the next line
  // the source is.
  EXPECT_FALSE(CJsonParse::MessageToSyncMessage(nullptr, reinterpret_cast<MessageInfo*>(any), 1));
  EXPECT_FALSE(CJsonParse::SyncMessageToMessage(reinterpret_cast<MessageInfo*>(any), nullptr));
  EXPECT_EQ(untouched, buffer);

  // From here the input is readable in some calls, so it is the missing output that must be
  // refused.
  EXPECT_FALSE(CJsonParse::JsonToMessage(object.get(), nullptr));
  EXPECT_FALSE(CJsonParse::JsonToConfInfo(object.get(), nullptr));
  EXPECT_FALSE(CJsonParse::JsonToUserStateList(nullptr, nullptr));
  EXPECT_FALSE(CJsonParse::JsonToUserStateList("{}", nullptr));
  EXPECT_FALSE(CJsonParse::JsonToConfRoomList(nullptr, nullptr));
  EXPECT_FALSE(CJsonParse::JsonToMeetingMemberArray(nullptr, nullptr, nullptr));
  quvsdk::LoginResult login;
  // A null tree must not clear a result that was already filled.
  login.linkid = "kept";
  EXPECT_FALSE(CJsonParse::JsonToLoginResult(nullptr, &login));
  EXPECT_EQ("kept", login.linkid);
  // Null text gives 0. The next line finds the length inside a nested object, still exact above
  // 2^53.
  EXPECT_EQ(0, CJsonParse::GetOriginFileLen(nullptr));
  EXPECT_EQ(9007199254740993LL, CJsonParse::GetOriginFileLen(R"({"x":{"originFileLen":9007199254740993}})"));
}

}  // namespace

namespace {

TEST(JsonParseHostileTest, DeepNestingLongTextsAndHugeNumbersStayInsideTheirFields) {
  // cJSON by default refuses nesting deeper than 1000, so 5000 levels fail to parse and the
  // converter returns false.
  const std::string deep = std::string(5000, '[') + std::string(5000, ']');
  std::vector<VideoMeetingMember> members;
  EXPECT_FALSE(CJsonParse::JsonToVideoMeetingMemberList(deep.c_str(), &members, nullptr, nullptr));
  std::string nested = R"({"a":)";
  // With the outer object this makes 901 levels, just under that limit, so the text parses and the
  // nested lookups have to walk all the way down.
  for (int i = 0; i < 900; ++i) nested += R"({"b":)";
  nested += R"("x")" + std::string(901, '}');
  MessageInfo message;
  EXPECT_TRUE(CJsonParse::JsonTextToMessage(nested.c_str(), &message));
  // A content longer than its field is refused whole, never cut.
  const std::string big = "{\"msgContent\":\"" + std::string(100000, 'A') + "\"}";
  // The content is valid Base64 for 75000 bytes.
  EXPECT_FALSE(CJsonParse::JsonTextToMessage(big.c_str(), &message));
  // The size is beyond the range of a double and the type beyond int64_t. Neither may make the
  // conversion fail or spill into the neighbouring fields, so the content must still decode to
  // "ABC".
  const std::string huge =
      "{\"msgContent\":\"QUJD\",\"msgFileSize\":" + std::string(400, '9') + ",\"msgType\":-99999999999999999999}";
  ASSERT_TRUE(CJsonParse::JsonTextToMessage(huge.c_str(), &message));
  EXPECT_STREQ("ABC", message.msgContent);
  // A string holding digits and quotes is left as it is.
  ASSERT_TRUE(CJsonParse::JsonTextToMessage(R"({"msgId":"12345678901234567890\"1","msgFileSize":12345678901234567})",
                                            &message));
  EXPECT_STREQ("12345678901234567890\"1", message.msgId);
  // As a double this would come out as 12345678901234568.
  EXPECT_EQ(12345678901234567ULL, message.fileSize);
}

}  // namespace
