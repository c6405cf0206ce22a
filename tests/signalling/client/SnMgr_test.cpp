// The serial-number cache and the request records: purge by age, lookups,
// the side stores, the copy rule of the builders, and a group creation whose
// answer comes back from the signalling test server under the serial the
// record was stored with.
#include "client/SnMgr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "QorClient/QorCallbackTables.h"
#include "QorClient/QorClient.h"
#include "Quvprotobuf/MessageFraming.h"
#include "QuvserviceManage/QuvserviceManage.h"
#include "SignalServer.h"
#include "Utility/SdkTime.h"
#include "base/MsgData.pb.h"
#include "client/ClientQor.h"
#include "group/CreateGroupResp.pb.h"
#include "servicecore/ServiceCore.h"

namespace {

using namespace std::chrono_literals;
using quvsdk::CacheEntry;
using quvsdk::CSnMgr;
using quvsdk::MeetingIdInfo;

// Exercises CSnMgr, which keeps request records under serial numbers until their answers take
// them. The fixture swaps in a clock that tests move by writing g_now and a serial source that
// counts up, so ages and numbers are exact. A builder stores a record and returns its serial;
// GetCache looks it up and, when passed true, also hands the entry over, after which the caller
// must destroy it. The server test at the end uses neither replacement and runs a client against a
// local server.
std::atomic<uint64_t> g_now{1600000000000ull};
uint64_t FakeNow() { return g_now.load(); }

// Atomic because the eight-thread test draws serials from all its threads at once. The first value
// handed out is 1, so 0 does not occur as a serial.
std::atomic<int32_t> g_serial{0};
int32_t NextSerial() { return ++g_serial; }
// A source that has no serial to give: the negative value is an error code, which the builders
// must return without storing anything.
int32_t NoCore() { return -171003; }

class SnMgrTest : public ::testing::Test {
 protected:
  // The cache is a singleton that outlives every test, so it is emptied both before and after each
  // one.
  void SetUp() override {
    quvsdk::SetTimeMillisClockForTest(&FakeNow);
    CSnMgr::SetSerialSourceForTest(&NextSerial);
    cache().ClearAll();
  }
  void TearDown() override {
    cache().ClearAll();
    CSnMgr::SetSerialSourceForTest(nullptr);
    quvsdk::SetTimeMillisClockForTest(nullptr);
  }
  static CSnMgr& cache() { return CSnMgr::instance(); }
  // Duplicates the text because the entry owns its record and releases it when destroyed. A stamp
  // of 0 marks an entry that was never stamped and so does not age.
  static CacheEntry* Entry(const char* text, uint64_t stamp = 0) {
    CacheEntry* entry = cache().ConstructCachePtr(strdup(text), quvsdk::kTagChar);
    entry->time = stamp;
    return entry;
  }
  // Removes the entry and returns its record. The cast is unchecked, so Record must be the type
  // the builder stored. The entry is parked in taken_ because the returned pointer belongs to it
  // and has to stay valid while the test reads the fields.
  template <typename Record>
  static Record* Take(int32_t serial) {
    CacheEntry* entry = cache().GetCache(static_cast<uint32_t>(serial), true);
    taken_.push_back(entry);
    return entry != nullptr ? static_cast<Record*>(entry->record) : nullptr;
  }
  // Ends the life of every pointer Take has returned, so it belongs after the last check. Clearing
  // the list keeps a later call from destroying the same entries again.
  static void FreeTaken() {
    for (CacheEntry* entry : taken_) CSnMgr::DestroyCache(entry);
    taken_.clear();
  }
  static std::vector<CacheEntry*> taken_;
};
std::vector<CacheEntry*> SnMgrTest::taken_;

TEST_F(SnMgrTest, OnlyStampedEntriesOlderThanTenSecondsArePurgedByInsertOrLookup) {
  // Both paths purge, so the same steps run once with an insertion and once with a lookup as the
  // trigger.
  for (bool byInsert : {true, false}) {
    SCOPED_TRACE(byInsert ? "insert" : "lookup");
    cache().ClearAll();
    const uint64_t start = g_now.load();
    cache().InsertCache(1, Entry("never stamped"));
    cache().InsertCache(2, Entry("stamped", start));
    g_now = start + 10000;
    // Serial 99 is not stored; the lookup is made for the purge that comes with it. At exactly
    // 10,000 ms the stamped entry must stay, one millisecond later it must go.
    EXPECT_EQ(nullptr, cache().GetCache(99, false));
    ASSERT_NE(nullptr, cache().GetCache(2, false)) << "10,000 ms old survives";
    g_now = start + 10001;
    if (byInsert) {
      cache().InsertCache(3, Entry("new"));
    } else {
      EXPECT_EQ(nullptr, cache().GetCache(99, false));
    }
    EXPECT_EQ(nullptr, cache().GetCache(2, false)) << "10,001 ms old is gone";
    // A billion milliseconds, more than eleven days, do not remove an entry whose stamp is 0.
    g_now = start + 1000ull * 1000 * 1000;
    EXPECT_EQ(nullptr, cache().GetCache(99, false));
    ASSERT_NE(nullptr, cache().GetCache(1, false));
    EXPECT_STREQ("never stamped", static_cast<char*>(cache().GetCache(1, false)->record));
    // Puts the clock back so that the second round starts from the same time.
    g_now = start;
  }
  // StampCache starts the ten seconds.
  cache().InsertCache(7, Entry("sent"));
  // Returns whether the serial was found: 7 is stored, 8 is not.
  EXPECT_TRUE(cache().StampCache(7));
  EXPECT_FALSE(cache().StampCache(8));
  g_now += 10001;
  EXPECT_EQ(nullptr, cache().GetCache(7, false));
}

// 100,000 requests in flight, stamped over ten seconds (ten per millisecond,
// and every tenth never): one purge takes exactly those older than the limit,
// however many there are, and an entry stamped again counts from its newer
// stamp.
TEST_F(SnMgrTest, OnePurgeOfManyEntriesTakesExactlyTheOldOnes) {
  constexpr uint32_t kEntries = 100000;
  const uint64_t start = g_now.load();
  // Serial 25 gets start + 2 and serial 30 gets 0; the latest stamp is start + 9999, for serial
  // 99,999. The loop further down calls it again to work out which entries should be gone.
  auto stamp = [start](uint32_t serial) { return serial % 10 == 0 ? 0 : start + serial / 10; };
  // The oldest stamp is start itself, for serials 1 to 9, and is now exactly 10,000 ms old. No
  // insertion therefore purges anything, and the full count can be asserted.
  g_now = start + 10000;
  for (uint32_t serial = 1; serial <= kEntries; ++serial) cache().InsertCache(serial, Entry("r", stamp(serial)));
  ASSERT_EQ(kEntries, cache().GetCacheSize());
  g_now = start + 15000;  // a stamp before start + 5000 is out of time
  // Serial 7 was stamped at start and would be purged; its stamp moves to the current time, start
  // + 15000.
  EXPECT_TRUE(cache().StampCache(7));
  cache().ClearTimeoutCache(CSnMgr::kCacheTimeoutMs);
  size_t missing = 0, left = 0;
  for (uint32_t serial = 1; serial <= kEntries; ++serial) {
    // Stamps before start + 5000 belong to serials below 50,000. Of those 49,999, the 4,999
    // multiples of ten have no stamp and serial 7 has a newer one, so 44,999 go and 55,001 stay.
    const bool expired = stamp(serial) != 0 && serial != 7 && stamp(serial) < start + 5000;
    const bool present = cache().GetCache(serial, false) != nullptr;
    if (expired && present) ++left;
    if (!expired && !present) ++missing;
  }
  EXPECT_EQ(0u, left) << "entries older than the limit left";
  EXPECT_EQ(0u, missing) << "entries within the limit or never stamped gone";
  // Serials 1 to 49,999, less the never stamped among them and the one
  // stamped again.
  EXPECT_EQ(kEntries - (49999 - 4999 - 1), cache().GetCacheSize());
  // A clock set back makes a stamp from its future too old as well.
  g_now = start + 9000;
  // Serial 99,999 was stamped at start + 9999, which is 999 ms ahead of the clock now, and serial
  // 7 at start + 15000. Serial 50,001, stamped at start + 5000, is 4,000 ms old and stays.
  EXPECT_EQ(nullptr, cache().GetCache(99999, false));
  EXPECT_EQ(nullptr, cache().GetCache(7, false));
  EXPECT_NE(nullptr, cache().GetCache(50001, false));
  EXPECT_NE(nullptr, cache().GetCache(100000, false)) << "never stamped";
  g_now = start;
}

TEST_F(SnMgrTest, MissKeepsEntriesDuplicateKeepsTheFirstAndCallInfoIsReplaced) {
  cache().InsertCache(5, Entry("first"));
  cache().InsertCache(6, Entry("other"));
  // Passing true removes an entry if the serial is found; a miss must leave the others alone.
  EXPECT_EQ(nullptr, cache().GetCache(4, true));
  EXPECT_EQ(2u, cache().GetCacheSize());
  // InsertCache takes ownership even when the serial is already in use, so the caller must not
  // touch the second entry afterwards.
  cache().InsertCache(5, Entry("second"));  // destroyed, not leaked
  EXPECT_STREQ("first", static_cast<char*>(cache().GetCache(5, false)->record));
  // Erasing twice shows that a missing serial is tolerated.
  cache().EraseCache(6);
  cache().EraseCache(6);
  EXPECT_EQ(1u, cache().GetCacheSize());
  CacheEntry* taken = cache().GetCache(5, true);
  ASSERT_NE(nullptr, taken);
  EXPECT_EQ(0u, cache().GetCacheSize());
  CSnMgr::DestroyCache(taken);

  cache().SetMediaCallInfo("call-1", 1, "bob", "me");
  // Call records follow the opposite rule to serials: a second one under the same call id replaces
  // the first.
  cache().SetMediaCallInfo("call-1", 201, "meeting-9", "me2");
  // Neither an empty nor a null call id stores a record, so the lookup with "" below finds
  // nothing.
  cache().SetMediaCallInfo("", 5, "x", "y");
  cache().SetMediaCallInfo(nullptr, 5, "x", "y");
  EXPECT_EQ(nullptr, cache().GetMediaCallInfo("", false));
  CacheEntry* call = cache().GetMediaCallInfo("call-1", true);
  ASSERT_NE(nullptr, call);
  // varname names the kind of record, so it is checked before the untyped pointer is cast.
  EXPECT_EQ(std::string(quvsdk::kTagVoIPCallMsg), call->varname);
  const auto* record = static_cast<VoIPCallMsg*>(call->record);
  EXPECT_EQ(201, record->callType);
  EXPECT_STREQ("meeting-9", record->called);
  EXPECT_STREQ("me2", record->caller);
  EXPECT_EQ(nullptr, cache().GetMediaCallInfo("call-1", false));
  CSnMgr::DestroyCache(call);
}

TEST_F(SnMgrTest, MeetingCacheMatchesTheSmallestSerialAndNeverAnEmptyId) {
  // The four builders below draw 11, 12, 13 and 14. Meeting "m-1" is stored under 12 and 13, so
  // the lookup must give 12, and 13 once that has been removed.
  g_serial = 10;
  const int32_t created = cache().SetCreateMultimediaMeeting(2, "name", "", "kw", 1, false, true);  // empty id
  const int32_t first = cache().SetDeleteMemberMultiMediaMeeting(2, "m-1", "bob", true);
  const int32_t second = cache().SetMeetingSpeakListenParam(2, "m-1", "bob", false, 3);
  cache().SetQueryMeetingMembers(2, "m-2");
  // The creation record under serial 11 has an empty meeting id; an empty or null search must not
  // match it.
  EXPECT_EQ(nullptr, cache().GetMeetingCache("", false));
  EXPECT_EQ(nullptr, cache().GetMeetingCache(nullptr, false));
  EXPECT_EQ(nullptr, cache().GetMeetingCache("m-3", false));
  CacheEntry* found = cache().GetMeetingCache("m-1", false);
  ASSERT_NE(nullptr, found);
  EXPECT_EQ(found, cache().GetCache(static_cast<uint32_t>(first), false));
  CacheEntry* removed = cache().GetMeetingCache("m-1", true);
  EXPECT_EQ(found, removed);
  CSnMgr::DestroyCache(removed);
  EXPECT_EQ(cache().GetCache(static_cast<uint32_t>(second), false), cache().GetMeetingCache("m-1", false));
  // The creation record keeps its own serial for the creation answer.
  const auto* meeting = Take<MeetingOpParam>(created);
  ASSERT_NE(nullptr, meeting);
  EXPECT_EQ(created, meeting->serialNo);
  EXPECT_EQ(1, meeting->autoJoin);
  EXPECT_EQ(0, meeting->hasPassword);
  FreeTaken();
}

TEST_F(SnMgrTest, MeetingIdEntriesSyncMessagesAndMemberMedia) {
  MeetingIdInfo out{};
  // An empty map answers -2, which is distinct from the -1 for an id missing from a map that has
  // entries.
  EXPECT_EQ(-2, cache().GetMeetingIdMap("any", &out));
  EXPECT_EQ(-2, cache().GetMeetingIdMapByIdMemberVideoManaged("any", &out));
  // The 200 characters are the key in full, but the conferenceId field receives just the first
  // 128. Looking up that shortened text therefore fails with -1, while the full id succeeds.
  const std::string longId(200, 'c');
  MeetingIdInfo info{};
  std::strcpy(info.meetingId, "meeting-1");
  std::strcpy(info.memberVideoId, "VideoRoom-AB");
  ASSERT_EQ(0, cache().InsertMeetingIdMap(longId.c_str(), &info));
  EXPECT_EQ(-1, cache().GetMeetingIdMap(longId.substr(0, 128).c_str(), &out));
  ASSERT_EQ(0, cache().GetMeetingIdMap(longId.c_str(), &out));
  EXPECT_EQ(longId.substr(0, 128), out.conferenceId);
  EXPECT_STREQ("meeting-1", out.meetingId);
  MeetingIdInfo byVideo{};
  // The video id was stored as "VideoRoom-AB", so this match ignores case.
  ASSERT_EQ(0, cache().GetMeetingIdMapByIdMemberVideoManaged("videoroom-ab", &byVideo));
  EXPECT_STREQ("meeting-1", byVideo.meetingId);
  // Marks the output so the next lookup can show that a miss leaves it unwritten.
  std::strcpy(byVideo.meetingId, "untouched");
  EXPECT_EQ(-1, cache().GetMeetingIdMapByIdMemberVideoManaged("videoroom-x", &byVideo));
  EXPECT_STREQ("untouched", byVideo.meetingId);

  SyncMessageInfo message{};
  EXPECT_EQ(-1, cache().GetSyncMessageMapMinMsg(nullptr, &message));
  // Inserted out of order, so that the smallest version cannot simply be the first one stored.
  for (uint64_t version : {14u, 11u, 12u}) {
    message.version = static_cast<int64_t>(version);
    std::snprintf(message.msgContent, sizeof message.msgContent, "v%llu", static_cast<unsigned long long>(version));
    ASSERT_EQ(0, cache().InsertSyncMessageMap(version, &message));
  }
  std::strcpy(message.msgContent, "v11 again");
  message.version = 11;
  // An existing version is overwritten: the text becomes "v11 again" and the count stays at 3.
  ASSERT_EQ(0, cache().InsertSyncMessageMap(11, &message));
  // Reading twice shows that the lookup does not remove the message. It stays the smallest until
  // EraseSyncMessageMap drops it, after which 12 comes up.
  for (int i = 0; i < 2; ++i) {
    uint64_t version = 0;
    SyncMessageInfo first{};
    ASSERT_EQ(0, cache().GetSyncMessageMapMinMsg(&version, &first));
    EXPECT_EQ(11u, version);
    EXPECT_STREQ("v11 again", first.msgContent);
  }
  EXPECT_EQ(3u, cache().GetSyncMessageMapSize());
  cache().EraseSyncMessageMap(11);
  uint64_t version = 0;
  ASSERT_EQ(0, cache().GetSyncMessageMapMinMsg(&version, &message));
  EXPECT_EQ(12u, version);

  VideoMeetingMedia media{};
  media.videoPort = 4000;
  cache().SetMemberMedia("room", "8001", media);
  cache().ClearMeetingMemberMap("no-such-room");
  VideoMeetingMedia copy{};
  ASSERT_TRUE(cache().GetMemberAddr("room", "8001", &copy));
  cache().ClearMeetingMemberMap("room");
  EXPECT_EQ(4000, copy.videoPort);  // the reader's copy outlives the clear
  EXPECT_FALSE(cache().GetMemberAddr("room", "8001", &copy));
}

TEST_F(SnMgrTest, BuildersCopyTextsOnlyWhenTheyFitAndOwnTheirLists) {
  // One text at the limit of 128 characters and one just over it. The longer one is dropped whole
  // and leaves an empty field, not a shortened name.
  const std::string fits(128, 'n'), tooLong(129, 'n');
  const struct {
    const char* name;
    const char* expected;
  } kNames[] = {{fits.c_str(), fits.c_str()}, {tooLong.c_str(), ""}, {nullptr, ""}, {"", ""}};
  for (const auto& row : kNames) {
    const int32_t serial = cache().SetCreateGroup(row.name, 1, "prov", "city", 2, "decl", 3, 1, "domain", true);
    const auto* group = Take<GroupDetailInfo>(serial);
    ASSERT_NE(nullptr, group);
    EXPECT_STREQ(row.expected, group->name);
    EXPECT_STREQ("prov", group->province);
    EXPECT_STREQ("domain", group->remark);
    EXPECT_EQ(2, group->scope);
    EXPECT_EQ(1, group->isDiscuss);
    // The creation date is the millisecond clock written as decimal text.
    EXPECT_EQ(std::to_string(g_now.load()), group->createdate);
  }

  const char* withNull[] = {"a", nullptr, "c"};
  const char* withEmpty[] = {"a", "", "c"};
  // Null and empty names both become null entries and keep their positions, so "c" stays at index
  // 2 and the count stays 3.
  for (const char* const* members : {withNull, withEmpty}) {
    const auto* op = Take<GroupOpParam>(cache().SetInviteJoinGroup("g1", members, 3, 1));
    ASSERT_NE(nullptr, op);
    ASSERT_EQ(3, op->memberCount);
    ASSERT_NE(nullptr, op->members);
    EXPECT_STREQ("a", op->members[0]);
    EXPECT_EQ(nullptr, op->members[1]);
    EXPECT_STREQ("c", op->members[2]);
    const auto* meeting = Take<MeetingOpParam>(cache().SetInviteJoinMultiMediaMeeting("m", members, 3, true, false));
    EXPECT_EQ(nullptr, meeting->members[1]);
    EXPECT_STREQ("c", meeting->members[2]);
  }
  // A count of zero or below stores no list, yet the count itself is kept as given, here 0 or -3.
  // Code reading the record must not take the count as proof that members is set.
  for (int32_t count : {0, -3}) {
    const auto* op = Take<GroupOpParam>(cache().SetInviteJoinGroup("g1", withNull, count, 1));
    EXPECT_EQ(nullptr, op->members);
    EXPECT_EQ(count, op->memberCount);
  }

  const auto* plain = Take<GroupOpParam>(cache().SetSearchPublicGroups(1, "kw", 1, 10, 0));
  EXPECT_STREQ("kw", plain->keyword);
  EXPECT_EQ(1, plain->pageNo);
  EXPECT_EQ(10, plain->pageSize);
  EXPECT_EQ(0, plain->isPaging);
  // An empty keyword is stored as a null pointer, unlike the name fields above, which become empty
  // strings.
  EXPECT_EQ(nullptr, Take<GroupOpParam>(cache().SetSearchPublicGroups(1, "", 1, 10, 0))->keyword);
  const auto* state = Take<MeetingOpParam>(cache().SetMeetingMemberStateParam(2, "m", 1, "bob", true, "speak"));
  EXPECT_STREQ("speak", state->state);
  EXPECT_EQ(nullptr, Take<char>(cache().SetRequestChar("")));
  EXPECT_STREQ("group-7", Take<char>(cache().SetRequestChar("group-7")));

  // Without an input the record starts with scope and permission 1. With one, its values are taken
  // as they are, so the permission left at 0 in change stays 0.
  const auto* fresh = Take<ModifyGroupInfo>(cache().SetModifyGroup(nullptr));
  EXPECT_EQ(1, fresh->scope);
  EXPECT_EQ(1, fresh->permission);
  ModifyGroupInfo change{};
  std::strcpy(change.groupName, "renamed");
  change.scope = 3;
  const auto* modified = Take<ModifyGroupInfo>(cache().SetModifyGroup(&change));
  EXPECT_STREQ("renamed", modified->groupName);
  EXPECT_EQ(3, modified->scope);
  EXPECT_EQ(0, modified->permission);
  FreeTaken();

  // Without a service core nothing is stored.
  CSnMgr::SetSerialSourceForTest(&NoCore);
  EXPECT_EQ(-171003, cache().SetCreateGroup("g", 1, "", "", 1, "", 1, 0, "", false));
  EXPECT_EQ(-171003, cache().SetSendTextMessage("bob", "hi", 1, "", "", false, ""));
  // All earlier records were removed by Take, so any entry counted here would come from the two
  // failed builders.
  EXPECT_EQ(0u, cache().GetCacheSize());
}

TEST_F(SnMgrTest, MessageRecordsCarryIdsSessionTypeTimeAndOriginLength) {
  quvsdk::CClientQor::instance().SetLinkId("link-42");
  quvsdk::CClientQor::instance().SetUserId("me");
  const int32_t a = cache().SetSendTextMessage("bob", "hello", 1, "ud", "", false, "");
  const int32_t b = cache().SetSendTextMessage("Gteam", "hi all", 1, "", "", false, "Gteam");
  const auto* first = Take<MessageInfo>(a);
  const auto* second = Take<MessageInfo>(b);
  // The message id is the link id, a bar and the serial, which makes it differ between the two
  // messages although the link is the same.
  EXPECT_EQ("link-42|" + std::to_string(a), first->msgId);
  EXPECT_EQ("link-42|" + std::to_string(b), second->msgId);
  EXPECT_STREQ("me", first->sender);
  EXPECT_STREQ("bob", first->sessionId);
  EXPECT_EQ(0, first->sessionType);
  EXPECT_EQ(1, second->sessionType);
  EXPECT_STREQ("Gteam", second->groupId);
  EXPECT_EQ(std::to_string(g_now.load()), first->dateCreated);
  // The receivers "Gteam" and "gx" both give session type 1, while "bob" gives 0: the leading
  // letter counts in either case.
  EXPECT_EQ(1, Take<MessageInfo>(cache().SetSendTextMessage("gx", "", 1, "", "", false, ""))->sessionType);

  // A missing text, one that does not parse and one without the field all give 0. The last value
  // is larger than 32 bits can hold, so it must not be narrowed on the way.
  const struct {
    const char* json;
    uint64_t originFileLen;
  } kOffsets[] = {{nullptr, 0}, {"not json", 0}, {R"({"other":1})", 0}, {R"({"originFileLen":123456789012})", 123456789012ull}};
  for (const auto& row : kOffsets) {
    const auto* media = Take<MessageInfo>(cache().SetSendMediaMessage("bob", "", "/tmp/f.jpg", 4, "d", 77, "", false, row.json));
    ASSERT_NE(nullptr, media);
    EXPECT_EQ(row.originFileLen, media->originFileLen);
    EXPECT_EQ(77u, media->offset);
    EXPECT_STREQ("/tmp/f.jpg", media->fileName);
  }
  const auto* download = Take<MessageInfo>(cache().SetDownloadFileMessage("bob", "G1", "http://u", "f", "id-1", 9, 3));
  EXPECT_EQ(1, download->sessionType);
  EXPECT_EQ(9u, download->offset);
  // Here msgId is the id of the message passed in, not one built from the link id and the serial.
  const auto* operation = Take<MessageInfo>(cache().SetOperateMessage(1, "msg-1"));
  EXPECT_EQ(1, operation->operateType);
  EXPECT_STREQ("msg-1", operation->msgId);
  FreeTaken();
  // CClientQor is a singleton too, so the ids set above would carry over into later tests.
  quvsdk::CClientQor::instance().SetLinkId("");
  quvsdk::CClientQor::instance().SetUserId("");
}

TEST_F(SnMgrTest, EightThreadsBuildAndTakeWithoutLossOrDuplicates) {
  constexpr int kThreads = 8, kEach = 500;
  std::mutex lock;
  std::set<int32_t> seen;
  std::atomic<int> missing{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop changes it while the threads run. The captured
    // references stay valid because every thread is joined before the test ends.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        // The text is unique to thread and round, so getting another thread's record shows up as a
        // mismatch and not just as a missing entry.
        const std::string text = std::to_string(t) + ":" + std::to_string(i);
        const int32_t serial = cache().SetRequestChar(text.c_str());
        // Writes to the second store at the same time; these records are not taken, and the last
        // loop looks up one per thread.
        cache().SetMediaCallInfo(text.c_str(), i, "a", "b");
        CacheEntry* entry = cache().GetCache(static_cast<uint32_t>(serial), true);
        if (entry == nullptr || text != static_cast<char*>(entry->record)) ++missing;
        CSnMgr::DestroyCache(entry);
        {
          std::lock_guard<std::mutex> guard(lock);
          seen.insert(serial);
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(0, missing.load());
  // 8 threads times 500 rounds must give 4,000 different serials; a repeated one would make the
  // set smaller.
  EXPECT_EQ(static_cast<size_t>(kThreads * kEach), seen.size());
  EXPECT_EQ(0u, cache().GetCacheSize());
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_NE(nullptr, cache().GetMediaCallInfo((std::to_string(t) + ":0").c_str(), false));
  }
}

// Records left in the cache at exit are freed there (leak checking sees
// every list and text of this test's records released).
TEST(SnMgrExitTest, RecordsLeftAtExitAreFreed) {
  CSnMgr::SetSerialSourceForTest(&NextSerial);
  const char* members[] = {"x", "y"};
  CSnMgr::instance().SetInviteJoinGroup("g", members, 2, 0);
  CSnMgr::instance().SetMeetingMemberStateParam(1, "m", 1, "b", false, "state");
  CSnMgr::instance().SetSearchPublicGroups(1, "keyword", 1, 10, 0);
  CSnMgr::instance().SetMediaCallInfo("call-at-exit", 1, "a", "b");
  CSnMgr::SetSerialSourceForTest(nullptr);
  // Three records are kept by serial; the call record lives in a separate store and is not
  // counted.
  EXPECT_GE(CSnMgr::instance().GetCacheSize(), 3u);
}

// The serial a builder returns is the one the request goes out under, and
// the server's answer finds the record by it.
std::mutex g_answerLock;
std::condition_variable g_answerCond;
// Also serves as the arrival flag: 0 means no answer yet, which works because the test asserts
// that its serial is above 0.
uint32_t g_answerClientNo = 0;
std::string g_answerGroupId;
std::string g_answerRecordName;

// Takes the record by the answer's client number and copies the name before the entry is
// destroyed. The fields are written under the lock the test waits with, so the waiter sees the id
// and the name once the number is set.
void OnCreateGroup(uint32_t clientno, int, const char* groupId) {
  CacheEntry* entry = CSnMgr::instance().GetCache(clientno, true);
  std::lock_guard<std::mutex> guard(g_answerLock);
  g_answerClientNo = clientno;
  g_answerGroupId = groupId != nullptr ? groupId : "";
  if (entry != nullptr) g_answerRecordName = static_cast<GroupDetailInfo*>(entry->record)->name;
  CSnMgr::DestroyCache(entry);
  g_answerCond.notify_all();
}

TEST(SnMgrServerTest, CreateGroupAnswerFindsItsRecordByClientNo) {
  {
    std::lock_guard<std::mutex> guard(g_answerLock);
    g_answerClientNo = 0;
    g_answerGroupId.clear();
    g_answerRecordName.clear();
  }
  // Shutdown would otherwise wait for the logout; the normal wait is put back after unInitialize.
  vantor::SetUnInitializeWaitForTest(0);
  qorpeer::SignalServer server;
  ASSERT_TRUE(server.Start());
  server.SetHandler(14, [&](int connection, const MsgLiteInner& request) {
    CreateGroupRespInner created;
    created.set_groupid(4711);
    // The answer is nested: the group response is encoded into this wrapper, and the wrapper into
    // the frame's data.
    comm::MsgDataInner wrapper;
    wrapper.set_msgtype(1);
    wrapper.set_data(vantor::proto::EncodeDelimited(created));
    MsgLiteInner answer;
    answer.set_prototype(14);
    // Echoing the request's client number is what ties the answer to the stored record.
    answer.set_protoclientno(request.protoclientno());
    answer.set_protoerrorcode(200);
    answer.set_protodata(vantor::proto::EncodeDelimited(wrapper));
    server.SendTo(connection, answer);
  });
  vantor::QorGeneralCallbacks table{};
  table.onCreateGroup = &OnCreateGroup;
  ASSERT_EQ(0, servicecoreInitialize(&table));
  vantor::ServiceCore* core = vantor::FlatLayerCore();
  core->tcpClient().ConnectServer("127.0.0.1", server.port());
  // Connecting does not finish within the call, so the request must wait until the client reports
  // a connection.
  ASSERT_TRUE(qorpeer::SignalServer::WaitFor([&] { return core->tcpClient().IsConnected(); }, 30s));
  core->serviceManager()->setLoginUserName("alice");

  // The serial comes from the service core, which therefore has to be initialised first. The
  // record is stored before the request goes out, so even a fast answer finds it.
  const int32_t serial = CSnMgr::instance().SetCreateGroup("team", 1, "p", "c", 1, "d", 1, 0, "dom", false);
  ASSERT_GT(serial, 0);
  uint32_t clientno = static_cast<uint32_t>(serial);
  // clientno is passed by address and could be changed; the check after it makes sure the request
  // kept the record's serial.
  ASSERT_EQ(0, createGroup(&clientno, "team", 1, "p", "c", 1, "d", 1, 0, "dom", false));
  EXPECT_EQ(static_cast<uint32_t>(serial), clientno);
  {
    std::unique_lock<std::mutex> guard(g_answerLock);
    ASSERT_TRUE(g_answerCond.wait_for(guard, 30s, [] { return g_answerClientNo != 0; }));
    EXPECT_EQ(static_cast<uint32_t>(serial), g_answerClientNo);
    // The server sent the number 4711, and the callback receives it as text.
    EXPECT_EQ("4711", g_answerGroupId);
    EXPECT_EQ("team", g_answerRecordName);
  }
  // Exactly one frame of this type may carry the serial; a second would mean that the request was
  // sent twice.
  int sentUnderIt = 0;
  for (const auto& frame : server.Received()) {
    if (frame.prototype() == 14 && frame.protoclientno() == static_cast<uint32_t>(serial)) ++sentUnderIt;
  }
  EXPECT_EQ(1, sentUnderIt);
  unInitialize();
  vantor::SetUnInitializeWaitForTest(vantor::kUnInitializeLogoutWaitMs);
  server.Stop();
}

}  // namespace
