// Presence and person adapters: each answer or push reaches its member of
// the general (or message) structure on a delivery thread, with its list
// converted; top-contact texts are freed after the member returns.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "client/CallBackTables.h"
#include "client/ClientQor.h"
#include "client/SdkAdapters.h"
#include "client/SnMgr.h"
#include "qortest_sdk_log.h"
#include "qortest_callback_tables.h"

namespace {

using namespace std::chrono_literals;
using quvsdk::CClientQorPresence;

// Drives the presence and group adapters with client numbers, reasons and JSON text, and checks
// what arrives in plain functions registered in the callback structures. Such a function flattens
// its arguments into one string and adds it to g_seen, which all tests here share; the test thread
// takes strings out with Next and compares them. The fixtures register functions in SetUp and
// clear the tables in TearDown, and a test that needs other members registers its own structure.
// Most group tests first store a request record in the CSnMgr cache and answer under the serial it
// returns.
struct Seen {
  std::mutex lock;
  std::condition_variable cond;
  std::vector<std::string> got;
  void Add(const std::string& what) {
    std::lock_guard<std::mutex> guard(lock);
    got.push_back(what);
    cond.notify_all();
  }
  // Takes the oldest string and waits for one if need be, because deliveries come from another
  // thread. The predicate also covers a string added before the wait began. After 30 seconds
  // without one it returns "(none)", so a lost delivery fails the comparison instead of hanging
  // the test.
  std::string Next() {
    std::unique_lock<std::mutex> guard(lock);
    if (!cond.wait_for(guard, 30s, [&] { return !got.empty(); })) return "(none)";
    std::string out = got.front();
    got.erase(got.begin());
    return out;
  }
};
Seen g_seen;

// The null mark follows the count, so an empty list can be checked as count 0 with a null pointer;
// the loop does not run then and d is not read.
void Devices(unsigned int clientNo, int reason, int count, const DeviceState* d) {
  std::string s = "devices:" + std::to_string(clientNo) + "/" + std::to_string(reason) + "/" + std::to_string(count);
  if (d == nullptr) s += "/null";
  for (int i = 0; i < count; ++i) s += "/" + std::to_string(d[i].state) + "," + std::to_string(d[i].deviceType);
  g_seen.Add(s);
}
// Reads p without a null check: the adapter has to hand over a record even when the answer could
// not be parsed.
void Person(unsigned int, int reason, const PersonInfo* p) {
  g_seen.Add("person:" + std::to_string(reason) + "/" + p->nickName + "/" + std::to_string(p->version) + "/" +
             p->phoneNumber);
}
void SetPerson(unsigned int, int, uint64_t version) { g_seen.Add("setperson:" + std::to_string(version)); }
void Friends(int count, const UserState*) { g_seen.Add("friends:" + std::to_string(count)); }
// Copies the texts while the call is still running; pointers kept for the test thread would dangle
// by the time it compares them.
void TopContacts(unsigned int, int, int count, const char* const* texts) {
  std::string s = "top:" + std::to_string(count);
  for (int i = 0; i < count; ++i) s += std::string("/") + texts[i];
  g_seen.Add(s);
}
void Mute(unsigned int clientNo, int reason) {
  g_seen.Add("mute:" + std::to_string(clientNo) + "/" + std::to_string(reason));
}

class PresenceAdaptersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Members not set here stay null. pfonSetPersonInfo and pfonReceiveFriendsPublishPresence are
    // left out on purpose, as UnsetMembersQueueNothing depends on it.
    GeneralCallBackInterface g{};
    g.pfonGetOnlineMultiDevice = &Devices;
    g.pfonGetPersonInfo = &Person;
    g.pfonReceiveFriendsPublishPresence_RX = &Friends;
    g.pfonSetMuteNotification = &Mute;
    SetGeneralCallBackFuction(&g);
    MessageCallBackInterface m{};
    m.pfonGetTopContact = &TopContacts;
    SetMessageCallBackFunction(&m);
  }
  void TearDown() override {
    qortest::ClearCallbackTable(quvsdk::g_GeneralCallBackInterface);
    qortest::ClearCallbackTable(quvsdk::g_MessageCallBackInterface);
  }
  qortest::SdkLogCapture log_;
};

TEST_F(PresenceAdaptersTest, AnswersAndPushesReachTheirMembersWithTheirLists) {
  // Traced: client 3, reason 200, count 2, then the state and deviceType pairs 1,2 and 0,5. Next
  // follows every call before another one is made, so the order between deliveries does not
  // matter.
  CClientQorPresence::onGetOnlineMultiDevice(
      3, 200, R"({"devices":[{"state":1,"deviceType":2},{"state":0,"deviceType":5}]})");
  EXPECT_EQ("devices:3/200/2/1,2/0,5", g_seen.Next());
  CClientQorPresence::onGetOnlineMultiDevice(4, 200, R"({"devices":[]})");
  EXPECT_EQ("devices:4/200/0/null", g_seen.Next());
  // Text that does not parse still reaches the member, with an empty name, version 0 and an empty
  // phone number; hence the two slashes together in "person:200//0/".
  CClientQorPresence::onGetPersonInfo(5, 200, "not json");
  EXPECT_EQ("person:200//0/", g_seen.Next());
  CClientQorPresence::onGetPersonInfo(5, 200, R"({"nickName":"Ann","version":9,"phoneNumber":"13800138000"})");
  EXPECT_EQ("person:200/Ann/9/13800138000", g_seen.Next());
  CClientQorPresence::onReceiveFriendsPublishPresence_RX(R"({"friends":[{"friendAcc":"a"},{"friendAcc":"b"}]})");
  EXPECT_EQ("friends:2", g_seen.Next());
  // This answer has no JSON, and its reason goes through unchanged.
  CClientQorPresence::onSetMuteNotification(6, 171000);
  EXPECT_EQ("mute:6/171000", g_seen.Next());
}

TEST_F(PresenceAdaptersTest, TopContactsReadTheTopLevelListOnly) {
  CClientQorPresence::onGetTopContact(1, 200, R"({"contacts":["a","b"]})");
  EXPECT_EQ("top:2/a/b", g_seen.Next());
  // A list nested under "data" is not searched for: the member is still called, but with count 0.
  CClientQorPresence::onGetTopContact(2, 200, R"({"data":{"contacts":["x"]}})");
  EXPECT_EQ("top:0", g_seen.Next());
  // Broken text is checked by its log line, not by a delivery. The logged class name is CClientQor
  // although the adapter belongs to CClientQorPresence.
  CClientQorPresence::onGetTopContact(3, 200, "{broken");
  EXPECT_TRUE(log_.Contains("quvsdk::CClientQor::onGetTopContact cJSON_Parse Error"));
}

TEST_F(PresenceAdaptersTest, UnsetMembersQueueNothing) {
  // Registered structure, member unset: only the entry line.
  CClientQorPresence::onReceiveFriendsPublishPresence(R"({"friends":[]})");
  // Version 11 must not show up. SetPerson writes nothing but the version, so if this answer had
  // been queued and found the member registered further down, Next could return "setperson:11" in
  // place of "setperson:12".
  CClientQorPresence::onSetPersonInfo(7, 200, 11);
  GeneralCallBackInterface g{};
  g.pfonSetPersonInfo = &SetPerson;
  SetGeneralCallBackFuction(&g);
  CClientQorPresence::onSetPersonInfo(8, 200, 12);
  EXPECT_EQ("setperson:12", g_seen.Next());
  EXPECT_TRUE(log_.Contains("      quvsdk::CClientQor::onReceiveFriendsPublishPresence jsonString:{\"friends\":[]}\r\n"));
  EXPECT_FALSE(log_.Contains("Not Register"));
}

}  // namespace

// Group answers resolved with the request records kept under their serial.
namespace {

// The first serial handed out is 9001, and the counter is not reset between tests, so a client
// number is not used twice. A plain integer is enough because the builders in these tests run on
// the test thread.
uint32_t g_serial = 9000;
int32_t NextSerial() { return static_cast<int32_t>(++g_serial); }

// A null group is written out as "null", since that is how an answer without a stored request is
// reported.
void Created(unsigned int clientNo, int reason, const _QuvGroupDetailInfo* group) {
  g_seen.Add("created:" + std::to_string(clientNo) + "/" + std::to_string(reason) + "/" +
             (group != nullptr ? std::string(group->groupId) + "/" + group->name : std::string("null")));
}
void Dismissed(unsigned int clientNo, int reason, const char* groupId) {
  g_seen.Add("dismissed:" + std::to_string(clientNo) + "/" + std::to_string(reason) + "/" + (groupId ? groupId : "null"));
}

class GroupAdaptersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The answers are checked to leave the cache empty; a test before may
    // have left records on purpose.
    quvsdk::CSnMgr::instance().ClearAll();
    // With this source the builders get serials from the counter and can store records without a
    // running service core.
    quvsdk::CSnMgr::SetSerialSourceForTest(&NextSerial);
    MessageCallBackInterface m{};
    m.pfonCreateGroup = &Created;
    m.pfonDismissGroup = &Dismissed;
    SetMessageCallBackFunction(&m);
  }
  void TearDown() override {
    qortest::ClearCallbackTable(quvsdk::g_MessageCallBackInterface);
    quvsdk::CSnMgr::SetSerialSourceForTest(nullptr);
    quvsdk::CSnMgr::instance().ClearAll();
  }
  qortest::SdkLogCapture log_;
};

TEST_F(GroupAdaptersTest, CreateGroupAnswersCarryTheRequestAndTheServersId) {
  auto& cache = quvsdk::CSnMgr::instance();
  // Builders return a signed number because a negative one reports an error, while the adapters
  // take an unsigned client number. The counter's values are small and positive, so the cast
  // changes nothing.
  const uint32_t a = static_cast<uint32_t>(cache.SetCreateGroup("team", 1, "", "", 0, "", 0, 0, "", false));
  // The two halves of the result have different origins: the id 77001 comes from the answer, the
  // name "team" from the stored request.
  quvsdk::CClientQorGroup::onCreateGroup(a, 200, "77001");
  EXPECT_EQ("created:" + std::to_string(a) + "/200/77001/team", g_seen.Next());
  // Without a record the reason 200 is replaced by 170098 and the group is null, yet the member is
  // still called.
  quvsdk::CClientQorGroup::onCreateGroup(a, 200, "77001");  // the entry is gone
  EXPECT_EQ("created:" + std::to_string(a) + "/170098/null", g_seen.Next());
  const uint32_t b = static_cast<uint32_t>(cache.SetCreateGroup("long", 1, "", "", 0, "", 0, 0, "", false));
  // An id of 34 characters arrives empty, not cut short; the reason and the stored name still go
  // through.
  quvsdk::CClientQorGroup::onCreateGroup(b, 200, std::string(34, '9').c_str());
  EXPECT_EQ("created:" + std::to_string(b) + "/200//long", g_seen.Next());

  // Member unset: both lines, and the answer still takes the entry.
  MessageCallBackInterface none{};
  qortest::ClearCallbackTable(quvsdk::g_MessageCallBackInterface);
  SetMessageCallBackFunction(&none);
  const uint32_t c = static_cast<uint32_t>(cache.SetCreateGroup("unheard", 1, "", "", 0, "", 0, 0, "", false));
  quvsdk::CClientQorGroup::onCreateGroup(c, 200, "1");
  // Looked up straight after the call, with no delivery to wait for: when the member is unset, the
  // entry has to be gone before the adapter returns.
  EXPECT_EQ(nullptr, cache.GetCache(c, false));
  EXPECT_TRUE(log_.Contains("quvsdk::CClientQor::onCreateGroup clientNo:" + std::to_string(c) + ",pfonCreateGroup =null "));
}

TEST_F(GroupAdaptersTest, DismissIsResolvedOnTheDeliveryThread) {
  auto& cache = quvsdk::CSnMgr::instance();
  const uint32_t a = static_cast<uint32_t>(cache.SetRequestChar("g-1"));
  quvsdk::CClientQorGroup::onDismissGroup(a, 200);
  EXPECT_EQ("dismissed:" + std::to_string(a) + "/200/g-1", g_seen.Next());
  // Checked after Next because the delivery thread takes the entry; looking before that would race
  // with it.
  EXPECT_EQ(nullptr, cache.GetCache(a, false));
  // Without an entry nothing is called: the next delivery is the later one.
  quvsdk::CClientQorGroup::onDismissGroup(4242, 200);
  const uint32_t b = static_cast<uint32_t>(cache.SetRequestChar("g-2"));
  quvsdk::CClientQorGroup::onDismissGroup(b, 200);
  EXPECT_EQ("dismissed:" + std::to_string(b) + "/200/g-2", g_seen.Next());
}

}  // namespace

namespace {

// The texts are appended without null checks, so the adapter must supply all three.
void Forbid(unsigned int clientNo, int reason, const char* groupId, const char* member, int isBan, const char* json) {
  g_seen.Add("forbid:" + std::to_string(clientNo) + "/" + std::to_string(reason) + "/" + groupId + "/" + member + "/" +
             std::to_string(isBan) + "/" + json);
}
void ReplyInvite(unsigned int, int, const char* groupId, const char* member, int confirm) {
  g_seen.Add(std::string("replyinvite:") + groupId + "/" + member + "/" + std::to_string(confirm));
}
void Rule(unsigned int, int, const char* groupId, int notice) {
  g_seen.Add(std::string("rule:") + groupId + "/" + std::to_string(notice));
}

TEST_F(GroupAdaptersTest, AnswersCarryTheirRequestsFieldsAndTakeTheEntry) {
  MessageCallBackInterface m{};
  m.pfonForbidMemberSpeakGroup = &Forbid;
  m.pfonReplyInviteJoinGroup = &ReplyInvite;
  m.pfonSetGroupMessageRule = &Rule;
  SetMessageCallBackFunction(&m);
  auto& cache = quvsdk::CSnMgr::instance();
  // Group, member and the ban value come from this record, while the JSON text is the answer's
  // own, passed on unchanged.
  const uint32_t a = static_cast<uint32_t>(cache.SetForbidMemberSpeak("g-5", "carl", 1));
  quvsdk::CClientQorGroup::onForbidMemberSpeakGroup(a, 200, R"({"ok":1})");
  EXPECT_EQ("forbid:" + std::to_string(a) + R"(/200/g-5/carl/1/{"ok":1})", g_seen.Next());
  // The builder is given no confirm value, and 0 is what the member receives.
  const uint32_t b = static_cast<uint32_t>(cache.SetReplyInviteJoinGroup("g-6", "dana"));
  quvsdk::CClientQorGroup::onReplyInviteJoinGroup(b, 200);
  EXPECT_EQ("replyinvite:g-6/dana/0", g_seen.Next());
  const uint32_t c = static_cast<uint32_t>(cache.SetGroupMessageRuleParam("g-7", true));
  quvsdk::CClientQorGroup::onSetGroupMessageRule(c, 200);
  EXPECT_EQ("rule:g-7/1", g_seen.Next());
  // Zero after three answers shows that each one took its own record out.
  EXPECT_EQ(0u, cache.GetCacheSize());
  // The reply's entry line ends in a blank, as the quit and join answers'.
  const std::string q = "      quvsdk::CClientQor::";
  EXPECT_TRUE(log_.Contains(q + "onReplyInviteJoinGroup clientno:" + std::to_string(b) + ",reason:200 \r\n"))
      << log_.Text();
  EXPECT_TRUE(log_.Contains(q + "onSetGroupMessageRule clientno:" + std::to_string(c) + ",reason:200\r\n"));
}

}  // namespace

namespace {

void Detail(unsigned int, int reason, const _QuvGroupDetailInfo* d) {
  g_seen.Add("detail:" + std::to_string(reason) + "/" + d->groupId + "/" + d->name);
}
void OwnGroups(unsigned int, int, int count, const _QuvGroupSimpleInfo* groups) {
  g_seen.Add("own:" + std::to_string(count) + (groups == nullptr ? "/null" : ""));
}
void Members(unsigned int, int, const char* groupId, int count, const _GroupMember*) {
  g_seen.Add(std::string("members:") + groupId + "/" + std::to_string(count));
}

TEST_F(GroupAdaptersTest, QueriesFillFromTheAnswerAndKeepTheRequestedGroup) {
  MessageCallBackInterface m{};
  m.pfonQueryGroupDetail = &Detail;
  m.pfonQueryOwnGroup = &OwnGroups;
  m.pfonQueryGroupMember = &Members;
  SetMessageCallBackFunction(&m);
  auto& cache = quvsdk::CSnMgr::instance();
  const uint32_t a = static_cast<uint32_t>(cache.SetRequestChar("g-9"));
  // Even an unreadable answer is delivered, with the group id from the request and an empty name.
  quvsdk::CClientQorGroup::onQueryGroupDetail(a, 200, "not json");
  EXPECT_EQ("detail:200/g-9/", g_seen.Next());
  const uint32_t b = static_cast<uint32_t>(cache.SetRequestChar("g-10"));
  // The id in the answer loses to the requested one: "other" is dropped for "g-10", while the name
  // "club" is taken from the answer.
  quvsdk::CClientQorGroup::onQueryGroupDetail(b, 200, R"({"groupId":"other","name":"club"})");
  EXPECT_EQ("detail:200/g-10/club", g_seen.Next());
  // This query needs no stored request, so any client number will do; unreadable text gives count
  // 0 and a null list.
  quvsdk::CClientQorGroup::onQueryOwnGroup(3, 200, "garbage");
  EXPECT_EQ("own:0/null", g_seen.Next());
  const uint32_t c = static_cast<uint32_t>(cache.SetRequestChar("g-11"));
  quvsdk::CClientQorGroup::onQueryGroupMember(c, 200, R"({"members":[]})");  // at once, on this thread
  EXPECT_EQ("members:g-11/0", g_seen.Next());
  EXPECT_EQ(0u, cache.GetCacheSize());
}

}  // namespace

namespace {

void Search(unsigned int, int, int searchType, const char* keyword, int count, const PublicGroupInfo*) {
  g_seen.Add("search:" + std::to_string(searchType) + "/" + keyword + "/" + std::to_string(count));
}
void SearchPaged(unsigned int, int, int searchType, const char* keyword, int count, const PublicGroupInfo*, int pageNo) {
  g_seen.Add("paged:" + std::to_string(searchType) + "/" + keyword + "/" + std::to_string(count) + "/" +
             std::to_string(pageNo));
}

TEST_F(GroupAdaptersTest, PublicGroupSearchGoesToThePlainOrThePagedMember) {
  MessageCallBackInterface m{};
  m.pfonSearchPublicGroup = &Search;
  SetMessageCallBackFunction(&m);
  auto& cache = quvsdk::CSnMgr::instance();
  const uint32_t a = static_cast<uint32_t>(cache.SetSearchPublicGroups(2, "chess", 3, 20, 1));
  // Nothing may be delivered for this one: the plain member does not stand in for the missing
  // paged one, so the next string is that of the second search. Its record has to go all the same,
  // or the cache would not be empty at the end.
  quvsdk::CClientQorGroup::onSearchPublicGroup(a, 200, R"({"groups":[]})");  // paged, only the plain member
  const uint32_t b = static_cast<uint32_t>(cache.SetSearchPublicGroups(1, "go", 0, 20, 0));
  quvsdk::CClientQorGroup::onSearchPublicGroup(b, 200, "not json");
  EXPECT_EQ("search:1/go/0", g_seen.Next());
  // With both members set, the request's paging value decides. The page number 3 in
  // "paged:2/chess/0/3" comes from the request, as the answer holds nothing but an empty list.
  m.pfonSearchPublicGroupPaging = &SearchPaged;
  SetMessageCallBackFunction(&m);
  const uint32_t c = static_cast<uint32_t>(cache.SetSearchPublicGroups(2, "chess", 3, 20, 1));
  quvsdk::CClientQorGroup::onSearchPublicGroup(c, 200, R"({"groups":[]})");
  EXPECT_EQ("paged:2/chess/0/3", g_seen.Next());
  EXPECT_EQ(0u, cache.GetCacheSize());
}

}  // namespace

// Invitations and member cards, and the group exports storing the records
// these adapters read.
namespace {

// A null member is written as "(null)", because building a std::string from a null pointer is
// undefined.
void Invited(unsigned int, int reason, const char* groupId, const char* const* members, int memberCount, int confirm,
             int failedCount, const GroupFailInfo* failed) {
  std::string s = "invited:" + std::to_string(reason) + "/" + groupId + "/" + std::to_string(confirm) + "/";
  for (int i = 0; i < memberCount; ++i) s += std::string(members[i] != nullptr ? members[i] : "(null)") + ",";
  s += "/" + std::to_string(failedCount);
  for (int i = 0; i < failedCount; ++i) s += "/" + std::string(failed[i].member) + ":" + std::to_string(failed[i].reason);
  g_seen.Add(s);
}
void Card(unsigned int, int reason, const GroupMemberCard* card) {
  g_seen.Add("card:" + std::to_string(reason) + "/" + card->groupId + "/" + card->member + "/" + card->display);
}

TEST_F(GroupAdaptersTest, InvitationsCarryTheirMembersAndFailuresAndCardsFallBackToTheRequest) {
  MessageCallBackInterface m{};
  m.pfonInviteJoinGroup = &Invited;
  m.pfonQueryGroupMemberCard = &Card;
  SetMessageCallBackFunction(&m);
  auto& cache = quvsdk::CSnMgr::instance();
  const char* members[] = {"ann", "", "cid"};
  // The empty second name arrives as null but keeps its place, so the count stays 3. A member that
  // failed, here "cid", stays in the member list and is also named among the failures.
  const uint32_t a = static_cast<uint32_t>(cache.SetInviteJoinGroup("g-7", members, 3, 1));
  quvsdk::CClientQorGroup::onInviteJoinGroup(a, 200, R"({"failInfos":[{"member":"cid","reason":171}]})");
  EXPECT_EQ("invited:200/g-7/1/ann,(null),cid,/1/cid:171", g_seen.Next());
  EXPECT_EQ(nullptr, cache.GetCache(a, false));

  const uint32_t b = static_cast<uint32_t>(cache.SetGroupMember("g-8", "bob"));
  quvsdk::CClientQorGroup::onQueryGroupMemberCard(b, 200, R"({"groupId":"g-8","member":"bob","display":"Bob"})");
  EXPECT_EQ("card:200/g-8/bob/Bob", g_seen.Next());
  const uint32_t c = static_cast<uint32_t>(cache.SetGroupMember("g-9", "eve"));
  // When the card cannot be read, group and member are filled from the request, the display name
  // stays empty and the failing reason is passed on.
  quvsdk::CClientQorGroup::onQueryGroupMemberCard(c, 171000, "not json");
  EXPECT_EQ("card:171000/g-9/eve/", g_seen.Next());
  EXPECT_EQ(0u, cache.GetCacheSize());
}

}  // namespace
