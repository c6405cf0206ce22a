// Conference and meeting adapters: answers and pushes reach their members of
// the conference, meeting or VoIP structure on a delivery thread, converted,
// with the joined-conference, remote-control and three-party state of the
// client kept as they pass.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "client/CallBackTables.h"
#include "client/ClientQor.h"
#include "client/ConferenceAdapters.h"
#include "client/SnMgr.h"
#include "qortest_callback_tables.h"
#include "qortest_sdk_log.h"

namespace {

using namespace std::chrono_literals;
using quvsdk::CClientQor;
using quvsdk::CClientQorConference;
using quvsdk::CClientQorMeeting;

// The mailbox between the delivery threads and the test thread. The callbacks below turn their
// arguments into one string with a prefix of their own and add it here; the test then takes it out
// by that prefix. The text is built while the callback runs, so the test never reads a pointer
// that belonged to a finished delivery.
struct Seen {
  std::mutex lock;
  std::condition_variable cond;
  std::vector<std::string> got;
  void Add(const std::string& what) {
    std::lock_guard<std::mutex> guard(lock);
    got.push_back(what);
    cond.notify_all();
  }
  // The first delivery that starts with prefix, waited for.
  std::string Next(const std::string& prefix) {
    // The predicate runs under the lock and once before any waiting, so a delivery that came
    // earlier is returned at once. After 30 seconds without a match the result stays "(none)",
    // which fails the caller's comparison instead of hanging the test.
    std::unique_lock<std::mutex> guard(lock);
    std::string out = "(none)";
    cond.wait_for(guard, 30s, [&] {
      for (auto it = got.begin(); it != got.end(); ++it) {
        // With a start position of 0, rfind compares at the beginning of the string alone.
        // "mmembers:7" is therefore not taken for "members:", although it contains it.
        if (it->rfind(prefix, 0) == 0) {
          out = *it;
          // The text is copied out before the erase, which invalidates the iterator. Taking the
          // entry out means that a second call with the same prefix waits for another delivery.
          got.erase(it);
          return true;
        }
      }
      return false;
    });
    return out;
  }
  // Looks without waiting and leaves the entry in place, so false says no more than that nothing
  // with this prefix is there at this moment.
  bool Any(const std::string& prefix) {
    std::lock_guard<std::mutex> guard(lock);
    for (const auto& g : got) {
      if (g.rfind(prefix, 0) == 0) return true;
    }
    return false;
  }
  void Clear() {
    std::lock_guard<std::mutex> guard(lock);
    got.clear();
  }
};
Seen g_seen;

// Keeps a null pointer apart from an empty text: null prints as "null", "" as nothing between two
// slashes. Building a std::string straight from null would be undefined.
std::string S(const char* text) { return text != nullptr ? text : "null"; }
// long long holds the values of int and unsigned int alike, so a serial of -1 prints as "-1" and a
// large unsigned one keeps its value.
std::string N(long long n) { return std::to_string(n); }

// --- conference members ---
void Created(unsigned int clientNo, int reason, const char* confId, const char* callId) {
  g_seen.Add("created:" + N(clientNo) + "/" + N(reason) + "/" + S(confId) + "/" + S(callId));
}
// Walks the member array that hangs off the record, so a list released before the callback
// returned would show up here as wrong ids or a memory error.
void Info(unsigned int, int reason, const _QuvConfInfo* info, const char*) {
  std::string s = "info:" + N(reason) + "/" + info->confId + "/" + N(info->memberListCount);
  for (int i = 0; i < info->memberListCount; ++i) s += std::string("/") + info->members[i].memberId;
  g_seen.Add(s);
}
void MemberList(unsigned int clientNo, int reason, const char* confId, int count, const _QuvConferenceMemberInfo* m,
                const char*) {
  std::string s = "members:" + N(clientNo) + "/" + N(reason) + "/" + S(confId) + "/" + N(count);
  // Tells an empty list passed as a null pointer from one passed as a pointer with count 0: the
  // first ends in "/0/null", the second in "/0".
  if (m == nullptr) s += "/null";
  for (int i = 0; i < count; ++i) s += std::string("/") + m[i].memberId;
  g_seen.Add(s);
}
void RequestVideo(int reason, const char* confId, const char* member, int type, int) {
  g_seen.Add("confvideo:" + N(reason) + "/" + S(confId) + "/" + S(member) + "/" + N(type));
}
void Notice(const _QuvConfNtyMsg* n, const char*) {
  g_seen.Add("notice:" + N(n->type) + "/" + N(n->action) + "/" + n->memberId);
}
void Quit(unsigned int, int reason, const char* text) { g_seen.Add("quit:" + N(reason) + "/" + S(text)); }
void Switch(unsigned int clientNo, int reason, int) { g_seen.Add("switch:" + N(clientNo) + "/" + N(reason)); }
// Adds the occupant count of each room, so two rooms without occupants give "rooms:2/0/0".
void Rooms(unsigned int, int, int count, const ConfRoomInfo* rooms) {
  std::string s = "rooms:" + N(count);
  for (int i = 0; i < count; ++i) s += "/" + N(rooms[i].occupyCount);
  g_seen.Add(s);
}

void Participants(const char* confId, int count, const ConfParticipant*) {
  g_seen.Add("participants:" + S(confId) + "/" + N(count));
}
void Summaries(unsigned int, int, int count, const ConfSummaryInfo*) { g_seen.Add("summaries:" + N(count)); }
// Serves both the current and the history list, whose results look the same here. A test has to
// take the first answer before it asks for the second.
void InfoList(unsigned int, int, int count, const _QuvConfInfo*, const char*) { g_seen.Add("infolist:" + N(count)); }

class ConferenceAdaptersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_seen.Clear();
    // Value initialisation sets the members not assigned below to null, so their adapters find no
    // callback.
    ConfCallBackInterface c{};
    c.pfonCreateConference = &Created;
    c.pfonGetConferenceInfo = &Info;
    c.pfonGetConferenceMemberInfoList = &MemberList;
    c.pfonConferenceRequestMemberVideo = &RequestVideo;
    c.pfonReceivedConferenceNotification = &Notice;
    c.pfonMemberQuitConference = &Quit;
    c.pfonSwitchWhiteboardOrDoc = &Switch;
    c.pfonGetConferenceRoomList = &Rooms;
    c.pfonConferenceParticipantNotification = &Participants;
    c.pfonGetConferenceSummaryList = &Summaries;
    c.pfonGetConferenceInfoList = &InfoList;
    c.pfonGetHistoryConferenceInfoList = &InfoList;
    SetConfCallBackFuction(&c);
    // The client is one object for the whole process, so a conference joined or a controlling
    // member set by an earlier test would still be there.
    CClientQor::instance().m_sJoinedConfId.clear();
    CClientQor::instance().SetLastConfNotification("");
  }
  // Unregisters the callbacks, which write to this file's g_seen, before tests with other
  // expectations run.
  void TearDown() override { qortest::ClearCallbackTable(quvsdk::g_ConfCallBackInterface); }
  qortest::SdkLogCapture log_;
};

TEST_F(ConferenceAdaptersTest, AnswersReachTheirMembersConverted) {
  // An empty member list reaches the callback as count 0 with a null pointer, hence the "/null" at
  // the end.
  CClientQorConference::onGetConferenceMemberInfoList(7, "c-1", 200, R"({"members":[]})");
  EXPECT_EQ("members:7/200/c-1/0/null", g_seen.Next("members:"));
  CClientQorConference::onGetConferenceMemberInfoList(8, "c-1", 200,
                                                      R"({"members":[{"memberId":"a"},{"memberId":"b"}]})");
  EXPECT_EQ("members:8/200/c-1/2/a/b", g_seen.Next("members:"));

  // The conference id comes from the record; "callid" is found at any depth.
  CClientQorConference::onCreateConference(9, 200, R"({"conf":{"confId":"c-9"},"data":{"CallId":"call-1"}})");
  EXPECT_EQ("created:9/200/c-9/call-1", g_seen.Next("created:"));
  // Text that can't be parsed still produces an answer. The reason passes through unchanged and
  // both ids arrive as empty texts, not null, which leaves the two bare slashes at the end.
  CClientQorConference::onCreateConference(10, 171000, "{not json");
  EXPECT_EQ("created:10/171000//", g_seen.Next("created:"));

  // The member list inside the record lives until the member returned.
  CClientQorConference::onGetConferenceInfo(11, "c-2", 200,
                                            R"({"confId":"c-2","members":[{"memberId":"m1"},{"memberId":"m2"}]})");
  EXPECT_EQ("info:200/c-2/2/m1/m2", g_seen.Next("info:"));
  CClientQorConference::onGetConferenceRoomList(
      12, 200, R"({"confRooms":[{"confRoomId":"r","occupies":[{"confRoomId":"r"}]}]})");
  // find gives 0 when the text begins with "rooms:1/", so the room count is checked and the
  // occupant count after it is left open. A timeout gives "(none)", which has no match and fails
  // as well.
  EXPECT_EQ(0u, g_seen.Next("rooms:").find("rooms:1/"));

  // The failure reason reaches the member as it came, and with nothing in the JSON the text is
  // empty, not null.
  CClientQorConference::onMemberQuitConference(13, "c-2", 171000, "{}");
  EXPECT_EQ("quit:171000/", g_seen.Next("quit:"));
  CClientQorConference::onSwitchWhiteboardOrDoc(14, 200, 3, 10);
  EXPECT_EQ("switch:14/200", g_seen.Next("switch:"));
}

// The delivery lines of the lists carry their counts; each is written
// before its member is called.
TEST_F(ConferenceAdaptersTest, ListDeliveriesLogTheirCounts) {
  CClientQorConference::onGetConferenceMemberInfoList(8, "c-1", 200,
                                                      R"({"members":[{"memberId":"a"},{"memberId":"b"}]})");
  EXPECT_EQ("members:8/200/c-1/2/a/b", g_seen.Next("members:"));
  CClientQorConference::onConferenceParticipant("c-5",
                                                R"({"members":[{"memberId":"x"},{"memberId":"y"},{"memberId":"z"}]})");
  EXPECT_EQ("participants:c-5/3", g_seen.Next("participants:"));
  CClientQorConference::onGetConferenceSummaryList(9, 200, R"({"confSummarys":[{"confId":"s-1"}]})");
  EXPECT_EQ("summaries:1", g_seen.Next("summaries:"));
  // The log is read after the three deliveries have been taken. Since a line precedes its
  // callback, a delivery that has been seen proves that its line is already written; reading
  // earlier would race with the delivery threads.
  const std::string text = log_.Text();
  EXPECT_NE(std::string::npos,
            text.find("onGetConferenceMemberInfoListProc, clientNo:8, reason:200, confId:c-1, count:2, role:2"))
      << text;
  EXPECT_NE(std::string::npos, text.find("      onConferenceParticipant, confId:c-5, count:3")) << text;
}

// The room, summary and conference lists tell their counts as soon as they
// are converted, under the adapter's own name.
TEST_F(ConferenceAdaptersTest, ListAnswersLogTheirCountsOnceConverted) {
  CClientQorConference::onGetConferenceSummaryList(9, 200, R"({"confSummarys":[{"confId":"s-1"}]})");
  EXPECT_EQ("summaries:1", g_seen.Next("summaries:"));
  CClientQorConference::onGetConferenceRoomList(10, 200, R"({"confRooms":[{"confRoomId":"r"},{"confRoomId":"s"}]})");
  EXPECT_EQ("rooms:2/0/0", g_seen.Next("rooms:"));
  const char* two = R"({"confs":[{"confId":"a"},{"confId":"b"}]})";
  // This answer is taken before the history call below, because both arrive through InfoList under
  // the same prefix.
  CClientQorConference::onGetConferenceInfoList(11, 200, two);
  EXPECT_EQ("infolist:2", g_seen.Next("infolist:"));
  // Broken JSON becomes an empty list, while the reason stays 200: the member is called with count
  // 0 and the log line says count:0.
  CClientQorConference::onGetHistoryConferenceInfoList(12, 200, "{not json");
  EXPECT_EQ("infolist:0", g_seen.Next("infolist:"));
  const std::string text = log_.Text();
  for (const char* line : {"onGetConferenceSummaryList,tmpInfoList.size:1\r\n",
                           "onGetConferenceRoomList,tmpInfoList.size:2\r\n",
                           "onGetConferenceInfoList, tcpMsgIdOut:11, reason:200, count:2\r\n",
                           "onGetHistoryConferenceInfoList, tcpMsgIdOut:12, reason:200, count:0\r\n"}) {
    EXPECT_NE(std::string::npos, text.find(std::string("quvsdk::CClientQor::") + line)) << line << text;
  }
  // The delivery procedures carry the adapter's name with "Proc" behind it. Neither form of the
  // count line may appear under such a name, which would mean that it was written at delivery and
  // not at conversion.
  EXPECT_EQ(std::string::npos, text.find("ListProc,tmpInfoList")) << text;
  EXPECT_EQ(std::string::npos, text.find("ListProc, tcpMsgIdOut")) << text;
}

TEST_F(ConferenceAdaptersTest, MemberVideoTextsLoseTheirPrefixAndDevice) {
  // The text up to the first "$" goes, and so does the "@" with what follows it:
  // "prefix$account@3" becomes "account@3" and then "account". In "p$q$r" the second "$" stays,
  // giving "q$r". A text with neither mark, or an empty one, passes unchanged.
  const struct {
    const char* member;
    const char* expected;
  } rows[] = {{"prefix$account@3", "account"}, {"plain", "plain"}, {"p$q$r", "q$r"}, {"", ""}};
  for (const auto& row : rows) {
    CClientQorConference::onConferenceRequestMemberVideo(200, "c-3", row.member, 2);
    EXPECT_EQ(std::string("confvideo:200/c-3/") + row.expected + "/2", g_seen.Next("confvideo:")) << row.member;
  }
}

TEST_F(ConferenceAdaptersTest, JoinedConferenceFollowsJoinQuitDeleteAndKick) {
  CClientQor& client = CClientQor::instance();
  // Joining counts even when nobody registered a conference structure.
  qortest::ClearCallbackTable(quvsdk::g_ConfCallBackInterface);
  // The id is read straight after the call, with no delivery to wait for. The adapters therefore
  // have to update it before they return; moving that to a delivery thread would make these checks
  // race.
  CClientQorConference::onMemberJoinConference(1, "c-4", 200, "{}");
  EXPECT_EQ("c-4", client.m_sJoinedConfId);
  // Reason 171000 is a failed quit, so the client still counts as joined; the same call with 200
  // empties the id.
  CClientQorConference::onMemberQuitConference(2, "c-4", 171000, "{}");
  EXPECT_EQ("c-4", client.m_sJoinedConfId);
  CClientQorConference::onMemberQuitConference(3, "c-4", 200, "{}");
  EXPECT_EQ("", client.m_sJoinedConfId);

  // From here a structure is registered but all its members are null. The joined id has to follow
  // in this case just as it did with no structure at all.
  ConfCallBackInterface c{};
  SetConfCallBackFuction(&c);
  CClientQorConference::onMemberJoinConference(4, "c-5", 200, "{}");
  CClientQorConference::onDeleteConference(5, "c-5", 171000, "{}");
  EXPECT_EQ("c-5", client.m_sJoinedConfId);
  // A failed kick leaves the id as a failed delete does. The successful kick below empties it,
  // which is why the test joins again, as c-6, before it tries the successful delete.
  CClientQorConference::onConferenceKickoutMember(6, "c-5", 171000, "{}");
  EXPECT_EQ("c-5", client.m_sJoinedConfId);
  CClientQorConference::onConferenceKickoutMember(7, "c-5", 200, "{}");
  EXPECT_EQ("", client.m_sJoinedConfId);
  CClientQorConference::onMemberJoinConference(8, "c-6", 200, "{}");
  CClientQorConference::onDeleteConference(9, "c-6", 200, "{}");
  EXPECT_EQ("", client.m_sJoinedConfId);
}

TEST_F(ConferenceAdaptersTest, RemoteControlNotificationsSetAndClearTheControllingMember) {
  CClientQor& client = CClientQor::instance();
  // Type 5 with action 23 makes the named member the controlling one.
  CClientQorConference::onReceivedConferenceNotification(5, R"({"action":23,"memberId":"ctl"})");
  EXPECT_EQ("notice:5/23/ctl", g_seen.Next("notice:"));
  EXPECT_EQ("ctl", client.GetLastConfNotification());
  // Neither of these two may touch the stored member: type 6 with action 22 from x, and type 5
  // with action 24 from y. "ctl" has to survive both.
  CClientQorConference::onReceivedConferenceNotification(6, R"({"action":22,"memberId":"x"})");
  CClientQorConference::onReceivedConferenceNotification(5, R"({"action":24,"memberId":"y"})");
  // The two may be delivered in either order on different threads. Each is looked for by its own
  // prefix, so the order doesn't matter, and both are out of the mailbox before the next "notice:"
  // is awaited.
  g_seen.Next("notice:6");
  g_seen.Next("notice:5/24");
  EXPECT_EQ("ctl", client.GetLastConfNotification());
  // Type 5 with action 22 naming ctl itself ends the control and empties the stored member. The
  // member list is there for the log checks below, which expect a line for the notification and
  // the fields of m1.
  CClientQorConference::onReceivedConferenceNotification(
      5, R"({"action":22,"memberId":"ctl","members":[{"memberId":"m1","userName":"Ann"}]})");
  EXPECT_EQ("notice:5/22/ctl", g_seen.Next("notice:"));
  EXPECT_EQ("", client.GetLastConfNotification());
  EXPECT_TRUE(log_.Contains("QuvConfNtyMsg: type:5")) << log_.Text();
  EXPECT_TRUE(log_.Contains("memberId:m1,memberIdType:0,state:0,userName:Ann"));
}

}  // namespace

// --- meetings ---
namespace {

// The first serial handed out is 52001, far from the small literals such as 99 or 4711 that the
// tests use for requests nobody stored. It is not reset between tests, so no serial from here
// comes twice in one run.
uint32_t g_serial = 52000;
int32_t NextSerial() { return static_cast<int32_t>(++g_serial); }

// A null record prints as "null". This is how the tests tell an answer without a stored request
// from one whose meeting id is merely empty, which prints as "/" followed by the name.
void MeetingCreated(int serial, int reason, const MeetingInfo* m) {
  g_seen.Add("mcreated:" + N(serial) + "/" + N(reason) + "/" + (m != nullptr ? std::string(m->meetingId) + "/" + m->meetingName : "null"));
}
void Meetings(unsigned int clientNo, int reason, int count, const MultimediaMeeting* m) {
  std::string s = "meetings:" + N(clientNo) + "/" + N(reason) + "/" + N(count);
  for (int i = 0; i < count; ++i) s += std::string("/") + m[i].meetingId + "," + N(m[i].meetingType);
  g_seen.Add(s);
}
void Paged(unsigned int clientNo, int, int page, int size, int pages, int records, unsigned char asc, int count,
           const MultimediaMeeting*) {
  // The paging numbers come in the order page, size, page count, record count and sort flag. The
  // flag is an unsigned char; going through N it prints as the number 1 and not as a character.
  g_seen.Add("paged:" + N(clientNo) + "/" + N(page) + "," + N(size) + "," + N(pages) + "," + N(records) + "," + N(asc) +
             "/" + N(count));
}
void MemberVideo(int reason, const char* confId, const char* member, int type) {
  g_seen.Add("mvideo:" + N(reason) + "/" + S(confId) + "/" + S(member) + "/" + N(type));
}
void CancelVideo(int reason, const char* confId, const char* member, int type) {
  g_seen.Add("mcancel:" + N(reason) + "/" + S(confId) + "/" + S(member) + "/" + N(type));
}
// Has the same layout as MemberVideo but a prefix of its own, so a test sees which of the two
// structures the request was routed to.
void ThreeVideo(int reason, const char* confId, const char* member, int type, int) {
  g_seen.Add("threevideo:" + N(reason) + "/" + S(confId) + "/" + S(member) + "/" + N(type));
}
void Unshare(unsigned int clientNo, int reason, const char* id) {
  g_seen.Add("unshare:" + N(clientNo) + "/" + N(reason) + "/" + S(id));
}
void Published(unsigned int clientNo, int reason, const char* id) {
  g_seen.Add("published:" + N(clientNo) + "/" + N(reason) + "/" + S(id));
}
void ThreeNotice(const ThreePartConfNotification* n, int) { g_seen.Add("three:" + N(n->type) + "/" + n->member); }
// The three message callbacks differ in their prefix and print the type, so one string shows both
// the chosen member and the number that chose it.
void VideoMsg(const VideoMeetingMsg* m) { g_seen.Add("videomsg:" + N(m->type)); }
void VoiceMsg(const ChatroomMeetingMsg* m) { g_seen.Add("voicemsg:" + N(m->type)); }
void InterMsg(const InterphoneMsg* m) { g_seen.Add("intermsg:" + N(m->type)); }
void InterphoneCreated(int serial, int reason, const char* id) {
  g_seen.Add("icreated:" + N(serial) + "/" + N(reason) + "/" + S(id));
}
void Members(unsigned int clientNo, int reason, const char* meetId, int count, const VideoMeetingMember* m) {
  std::string s = "mmembers:" + N(clientNo) + "/" + N(reason) + "/" + S(meetId) + "/" + N(count);
  for (int i = 0; i < count; ++i) s += std::string("/") + m[i].member + "," + N(m[i].meetingType);
  g_seen.Add(s);
}

class MeetingAdaptersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_seen.Clear();
    // Requests stored by the tests take their serials from the counter above, so this has to be in
    // place before the first Set call on the cache.
    quvsdk::CSnMgr::SetSerialSourceForTest(&NextSerial);
    MeetingCallBackInterface m{};
    m.pfonCreateMultimediaMeeting = &MeetingCreated;
    m.pfonQueryMultiMediaMeetings = &Meetings;
    m.pfonQueryMultiMediaMeetingsPaging = &Paged;
    m.pfonRequestConferenceMemberVideo = &MemberVideo;
    m.pfonCancelConferenceMemberVideo = &CancelVideo;
    m.pfonUnpublishShareData = &Unshare;
    m.pfonPublishVideo = &Published;
    m.pfonReceiveVideoMeetingMessage = &VideoMsg;
    m.pfonReceiveVoiceMeetingMessage = &VoiceMsg;
    m.pfonReceiveInterphoneMeetingMessage = &InterMsg;
    m.pfonQueryMeetingMembers = &Members;
    SetMeetingCallBackFuction(&m);
    // The three-party callbacks sit in the VoIP structure and not in the meeting one. Both have to
    // be registered, because the same adapter call can end in either.
    VoIPCallBackInterface v{};
    v.pfonRequestThreeConfMemberVideo = &ThreeVideo;
    v.pfonReceiveThreePartConfNotification = &ThreeNotice;
    SetVoIPCallBackFuction(&v);
    CClientQor& client = CClientQor::instance();
    // A pending flag or a video source left behind would send an ordinary member-video answer to
    // the three-party member.
    client.m_bThreePartRequestPending = 0;
    client.m_bThreePartCancelPending = 0;
    client.m_sThreePartVideoSource.clear();
  }
  void TearDown() override {
    qortest::ClearCallbackTable(quvsdk::g_MeetingCallBackInterface);
    qortest::ClearCallbackTable(quvsdk::g_VoipCallBackInterface);
    quvsdk::CSnMgr::SetSerialSourceForTest(nullptr);
    // Tests leave entries behind on purpose, such as the auto-join request that is still waiting
    // and the mapping of conf-1, and the cache is shared by the whole process.
    quvsdk::CSnMgr::instance().ClearAll();
    // A three-party notification's texts would be what later tests' exports
    // ask for.
    CClientQor& client = CClientQor::instance();
    client.m_sThreePartVideoSource.clear();
    client.m_sThreePartCrypto.clear();
    client.m_sThreePartCryptoKey.clear();
    client.m_sThreePartWho.clear();
    client.m_sThreePartRoomId.clear();
    client.m_sThreePartReceiverPrefix.clear();
    client.m_bThreePartRequestPending = 0;
    client.m_bThreePartCancelPending = 0;
  }
  qortest::SdkLogCapture log_;
};

TEST_F(MeetingAdaptersTest, CreationRecordsTheConferenceIdAndAnswersOrJoins) {
  auto& cache = quvsdk::CSnMgr::instance();
  const std::string id32(32, '7');
  // An id of exactly 32 characters yields a conference id of 30, two fewer. The neighbouring
  // lengths 31 and 33 are used whole, which pins the rule to that one length.
  const struct {
    std::string meetingId;
    std::string conferenceId;
  } rows[] = {{id32, std::string(30, '7')}, {std::string(31, '1'), std::string(31, '1')},
              {std::string(33, '3'), std::string(33, '3')}};
  for (const auto& row : rows) {
    // The answer carries just a serial and a meeting id. The name "room" in the expected text can
    // only come from the request stored here under that serial.
    const auto serial = static_cast<uint32_t>(cache.SetCreateMultimediaMeeting(2, "room", "", "k", 1, false, false));
    CClientQorMeeting::onCreateMultimediaMeeting(serial, 200, row.meetingId.c_str());
    // Without auto-join the answer comes at once, and the entry is gone.
    EXPECT_EQ("mcreated:" + N(serial) + "/200/" + row.conferenceId + "/room", g_seen.Next("mcreated:"));
    EXPECT_EQ(nullptr, cache.GetCache(serial, false));
    quvsdk::MeetingIdInfo info{};
    // The shortened id is the key and the full meeting id is the value, so the 32 characters can
    // be had back from the 30 that callers see.
    ASSERT_EQ(0, cache.GetMeetingIdMap(row.conferenceId.c_str(), &info));
    EXPECT_EQ(row.meetingId, info.meetingId);
  }

  // Auto-join: the meeting call is started and the request waits for it.
  const auto joined = static_cast<uint32_t>(cache.SetCreateMultimediaMeeting(2, "auto", "", "", 1, false, true));
  CClientQorMeeting::onCreateMultimediaMeeting(joined, 200, "m-auto");
  EXPECT_NE(nullptr, cache.GetCache(joined, false));
  EXPECT_TRUE(log_.Contains("quvsdk::CClientQor::HandleJoinMeeting")) << log_.Text();
  EXPECT_TRUE(log_.Contains("meetingId:m-auto,meetingType=2,handleType=200"));
  // The join went through the client's call handling, and the call flag belongs to the process.
  // Cleared here, it can't make a later TryEnterCall fail.
  CClientQor::instance().SetInCall(false);

  // A failure is queued with the stored record; an unknown serial with 170098.
  const auto failed = static_cast<uint32_t>(cache.SetCreateMultimediaMeeting(2, "bad", "", "", 1, false, false));
  // The null meeting id arrives as an empty text, and the name "bad" shows that the stored record
  // was used: reason, empty id and name give "171000//bad".
  CClientQorMeeting::onCreateMultimediaMeeting(failed, 171000, nullptr);
  EXPECT_EQ("mcreated:" + N(failed) + "/171000//bad", g_seen.Next("mcreated:"));
  // With no request under serial 99 the failure reason is replaced by 170098 and the record is
  // null, but the serial is kept.
  CClientQorMeeting::onCreateMultimediaMeeting(99, 171000, nullptr);
  EXPECT_EQ("mcreated:99/170098/null", g_seen.Next("mcreated:"));
  // A success for an unknown serial differs from the failure above: the answer carries -1 in place
  // of 98.
  CClientQorMeeting::onCreateMultimediaMeeting(98, 200, "m");
  EXPECT_EQ("mcreated:-1/170098/null", g_seen.Next("mcreated:"));
}

TEST_F(MeetingAdaptersTest, MeetingListsGoToThePlainOrThePagedMember) {
  auto& cache = quvsdk::CSnMgr::instance();
  // A fragment without the outer braces, so that each row can wrap it in an object with or without
  // paging fields.
  const char* list = R"("meetings":[{"meetingid":"m1"},{"meetingid":"m2"}])";
  // Both a missing page and page "0" select the plain member; page "2" selects the paged one. In
  // the third row the fields lie inside "data" and one is spelled "Page", so they have to be found
  // below the top level and whatever their case.
  const struct {
    std::string json;
    std::string expected;
  } rows[] = {
      {std::string("{") + list + "}", "meetings:"},
      {std::string(R"({"page":"0",)") + list + "}", "meetings:"},
      {std::string(R"({"data":{"Page":"2","pagesize":"10","totalpage":"4","totalrecords":"33","isAsc":"1"},)") + list +
           "}",
       "paged:"},
  };
  for (const auto& row : rows) {
    // The type 4 is stored with the request. The JSON names no type, yet each meeting in the plain
    // answer shows ",4", which comes from here.
    const auto serial = static_cast<uint32_t>(cache.SetQueryMultiMediaMeetings(4, "k"));
    CClientQorMeeting::onQueryMultiMediaMeetings(serial, 200, row.json.c_str());
    const std::string got = g_seen.Next(row.expected);
    if (row.expected == "paged:") {
      EXPECT_EQ("paged:" + N(serial) + "/2,10,4,33,1/2", got);
    } else {
      EXPECT_EQ("meetings:" + N(serial) + "/200/2/m1,4/m2,4", got);
    }
  }
}

TEST_F(MeetingAdaptersTest, MemberVideoIsMappedTypedAndRoutedToTheThreePartyMember) {
  auto& cache = quvsdk::CSnMgr::instance();
  // Links conf-1 to the video id mv-1. The adapters below are given mv-1 and have to report
  // conf-1.
  quvsdk::MeetingIdInfo info{};
  std::snprintf(info.meetingId, sizeof info.meetingId, "%s", "meet-1");
  std::snprintf(info.memberVideoId, sizeof info.memberVideoId, "%s", "mv-1");
  cache.InsertMeetingIdMap("conf-1", &info);
  // The data address kept for member acc of conf-1. A video request that matches both address and
  // port is reported as type 2, any other as type 1.
  VideoMeetingMedia media{};
  std::snprintf(media.dataIp, sizeof media.dataIp, "%s", "10.0.0.5");
  media.dataPort = 7000;
  cache.SetMemberMedia("conf-1", "acc", media);

  // Three changes at once: mv-1 becomes conf-1, the prefix before "$" goes, and reason 0 turns
  // into 200. Address and port equal the stored data address, so the type is 2.
  CClientQorMeeting::onRequestConferenceMemberVideo(0, "mv-1", "pre$acc", "10.0.0.5", 7000);
  EXPECT_EQ("mvideo:200/conf-1/acc/2", g_seen.Next("mvideo:"));
  // One port off the stored 7000 is enough to make it type 1.
  CClientQorMeeting::onRequestConferenceMemberVideo(0, "mv-1", "acc", "10.0.0.5", 7001);
  EXPECT_EQ("mvideo:200/conf-1/acc/1", g_seen.Next("mvideo:"));
  // Without a mapping the id is passed on as given and reason 0 stays 0. The type is 1 although
  // address and port match, because the stored address is filed under conf-1.
  CClientQorMeeting::onRequestConferenceMemberVideo(0, "unmapped", "acc", "10.0.0.5", 7000);
  EXPECT_EQ("mvideo:0/unmapped/acc/1", g_seen.Next("mvideo:"));
  // The cancel maps the id and finds the type in the same way, but leaves reason 0 as it is,
  // unlike the request.
  CClientQorMeeting::onCancelConferenceMemberVideo(0, "mv-1", "acc", 0, "10.0.0.5", 7000);
  EXPECT_EQ("mcancel:0/conf-1/acc/2", g_seen.Next("mcancel:"));

  CClientQor& client = CClientQor::instance();
  // A pending three-party request claims the next video answer for the VoIP member. The flag is
  // used up by it, so the answer after that goes its normal way again.
  client.m_bThreePartRequestPending = 1;
  CClientQorMeeting::onRequestConferenceMemberVideo(200, "unmapped", "acc", "1.2.3.4", 1);
  EXPECT_EQ("threevideo:200/unmapped/acc/1", g_seen.Next("threevideo:"));
  EXPECT_EQ(0, client.m_bThreePartRequestPending.load());
  // The three-party source address alone also routes there.
  client.m_sThreePartVideoSource = "9.9.9.9:4000";
  // The flag is 0 by now, so what routes this one is the match between the stored source, written
  // as address, colon and port, and the two arguments.
  CClientQorMeeting::onRequestConferenceMemberVideo(200, "unmapped", "acc", "9.9.9.9", 4000);
  EXPECT_EQ("threevideo:200/unmapped/acc/1", g_seen.Next("threevideo:"));
}

TEST_F(MeetingAdaptersTest, RequestResultsWithoutTheirRequestAndFailedPublications) {
  auto& cache = quvsdk::CSnMgr::instance();
  // No request was stored under 4711, so the 200 passed in is replaced by 170098 and there is no
  // id to report.
  CClientQorMeeting::onCancelShareData(4711, 200);
  EXPECT_EQ("unshare:4711/170098/null", g_seen.Next("unshare:"));
  // The result itself names no meeting; "meet-9" is kept with the request and handed back when the
  // serial matches.
  const auto serial = static_cast<uint32_t>(cache.SetRequestChar("meet-9"));
  CClientQorMeeting::onCancelShareData(serial, 200);
  EXPECT_EQ("unshare:" + N(serial) + "/200/meet-9", g_seen.Next("unshare:"));
  EXPECT_FALSE(g_seen.Any("unshare:"));  // each once

  // A failed publication turns the camera off even with no structure.
  qortest::ClearCallbackTable(quvsdk::g_MeetingCallBackInterface);
  CClientQorMeeting::onPublishVideo(4712, 171000);
  EXPECT_TRUE(log_.Contains("SetLocalCamera  callId:null, enable:0")) << log_.Text();
}

TEST_F(MeetingAdaptersTest, ThreePartyNotificationsKeepTheirTextsAndHideTheKey) {
  CClientQor& client = CClientQor::instance();
  const char* full =
      R"({"sender":"s","who":"pre$alice","roomid":"room-1","crypto":"aes","cryptokey":"KEY-SECRET-1",)"
      R"("videosource":"1.1.1.1:5000","receiverprefix":"rp"})";
  // Notification 601 carries the full set of texts, and the client keeps them. The "pre$" in front
  // of the name is dropped for the callback.
  CClientQorMeeting::onReceiveThreePartConfNotification(601, full);
  EXPECT_EQ("three:601/alice", g_seen.Next("three:"));
  EXPECT_EQ("room-1", client.m_sThreePartRoomId);
  EXPECT_EQ("KEY-SECRET-1", client.m_sThreePartCryptoKey);
  EXPECT_EQ("1.1.1.1:5000", client.m_sThreePartVideoSource);
  // 602 replaces the room and the person but not the crypto key or the video source, although it
  // brings new values for both. Those from 601 have to stay, as the checks below show.
  CClientQorMeeting::onReceiveThreePartConfNotification(
      602, R"({"who":"bob","roomid":"room-2","cryptokey":"KEY-SECRET-2","videosource":"2.2.2.2:1"})");
  EXPECT_EQ("three:602/bob", g_seen.Next("three:"));
  EXPECT_EQ("room-2", client.m_sThreePartRoomId);
  EXPECT_EQ("bob", client.m_sThreePartWho);
  EXPECT_EQ("KEY-SECRET-1", client.m_sThreePartCryptoKey);
  EXPECT_EQ("1.1.1.1:5000", client.m_sThreePartVideoSource);
  CClientQorMeeting::onReceiveThreePartConfNotification(603, full);
  // Both test keys begin with this text, so the one search covers all three notifications: the key
  // is kept in the client but must not be written to the log.
  EXPECT_FALSE(log_.Contains("KEY-SECRET"));
}

// Each request result writes its own entry and missing-member lines.
TEST_F(MeetingAdaptersTest, RequestResultsWriteTheirOwnLines) {
  // All members are null, so no callback runs and there is no delivery to wait for. The log is
  // read straight after the calls, which means that these lines have to be written before the
  // adapters return.
  MeetingCallBackInterface bare{};
  SetMeetingCallBackFuction(&bare);
  CClientQorMeeting::onDeleteMemberMultiMediaMeeting(21, 200);
  CClientQorMeeting::onInviteJoinMultiMediaMeeting(22, 201);
  CClientQorMeeting::onDismissMultiMediaMeeting(23, 202);
  CClientQorMeeting::onPublishVideo(24, 200);
  CClientQorMeeting::onSetConfMemberState(25, 203);
  const std::string text = log_.Text();
  // The texts are compared character by character, and their punctuation differs between adapters:
  // " : " in some, a comma in others, "= null" beside "=null".
  for (const char* line : {
           "onDeleteMemberMultiMediaMeeting : reason: 200\r\n",
           "onDeleteMemberMultiMediaMeeting : pfonDeleteMemberMultiMediaMeeting = null\r\n",
           "onInviteJoinMultiMediaMeeting : reason: 201\r\n",
           "onInviteJoinMultiMediaMeeting clientNo:22,pfonInviteJoinMultiMediaMeeting=null\r\n",
           "onDismissMultiMediaMeeting, reason: 202\r\n",
           "onPublishVideo clientNo:24, reason:200\r\n",
           "onPublishVideo pfonPublishVideo=null\r\n",
           "onSetConfMemberState clientNo:25, reason:203\r\n",
           "onSetConfMemberState clientNo:25,pfonSetMeetingMemberState=null\r\n",
       }) {
    EXPECT_NE(std::string::npos, text.find(std::string("      quvsdk::CClientQor::") + line)) << line << text;
  }
}

// Each delivery writes its own line before the member is called.
TEST_F(MeetingAdaptersTest, EachProcedureWritesItsOwnLine) {
  // Replaces the structure from SetUp, which has no callback for created interphone meetings; the
  // first row needs one.
  MeetingCallBackInterface m{};
  m.pfonCreateMultimediaMeeting = &MeetingCreated;
  m.pfonCreateInterphoneMeeting = &InterphoneCreated;
  m.pfonQueryMultiMediaMeetings = &Meetings;
  m.pfonQueryMultiMediaMeetingsPaging = &Paged;
  m.pfonQueryMeetingMembers = &Members;
  m.pfonUnpublishShareData = &Unshare;
  m.pfonReceiveVideoMeetingMessage = &VideoMsg;
  m.pfonCancelConferenceMemberVideo = &CancelVideo;
  m.pfonRequestConferenceMemberVideo = &MemberVideo;
  SetMeetingCallBackFuction(&m);
  auto& cache = quvsdk::CSnMgr::instance();
  const char* list = R"("meetings":[{"meetingid":"m1"},{"meetingid":"m2"}])";
  // One case of the table: the call to make, the prefix of the delivery to wait for, and the log
  // line that must exist by then. The calls run inside the loop, so a serial drawn from the cache
  // isn't known while the table is built, hence the "#".
  struct Row {
    std::function<std::string()> act;  // the serial it used
    const char* seen;
    std::string line;  // "#" stands for the serial
  };
  const std::string q = "      quvsdk::CClientQor::";
  const std::vector<Row> rows = {
      {[] {
         // This answer needs no stored request: the serial 5 and the reason 500 appear in the line
         // as they were passed.
         CClientQorMeeting::onCreateInterphoneMeeting(5, 500, "ip-1");
         return std::string("5");
       },
       "icreated:", q + "onCreateInterphoneMeetingProc clientNo:5, reason:500, interphoneid:ip-1\r\n"},
      {[] {
         // Serial 4714 was never stored, so the line shows 170098 and not the 500 that was passed
         // in.
         CClientQorMeeting::onCreateMultimediaMeeting(4714, 500, "m-1");
         return std::string("4714");
       },
       "mcreated:", q + "onCreateMultimediaMeetingProc  clientNo:#, reason:170098\r\n"},
      {[&] {
         const auto serial = static_cast<uint32_t>(cache.SetQueryMeetingMembers(2, "room-8"));
         // Two members are counted, but the line describes the first one alone: online 1 and m-9.
         // The room name comes from the stored request.
         CClientQorMeeting::onQueryMeetingMembers(serial, 200, R"({"members":[{"member":"m-9","online":1},{"member":"x"}]})");
         return N(serial);
       },
       "mmembers:", q + "onQueryMeetingMembersProc  clientNo:#, reason:200, meetId:room-8, count:2, isOnLine:1, member:m-9\r\n"},
      {[] {
         // With no members there is no first one to describe, so the line shows an empty member
         // and online 0 beside the count 0.
         CClientQorMeeting::onQueryMeetingMembers(4715, 171000, "{}");
         return std::string("4715");
       },
       "mmembers:", q + "onQueryMeetingMembersProc  clientNo:#, reason:171000, meetId:, count:0, isOnLine:0, member:\r\n"},
      {[&] {
         const auto serial = static_cast<uint32_t>(cache.SetQueryMultiMediaMeetings(4, "k"));
         CClientQorMeeting::onQueryMultiMediaMeetings(serial, 200, (std::string("{") + list + "}").c_str());
         return N(serial);
       },
       "meetings:", q + "onQueryMultiMediaMeetingsProc clientNo:#, reason:200, count:2\r\n"},
      {[&] {
         const auto serial = static_cast<uint32_t>(cache.SetQueryMultiMediaMeetings(4, "k"));
         // Here the paging fields stand at the top level, where the earlier list test has them
         // inside "data"; both forms are accepted.
         const std::string json =
             std::string(R"({"page":"2","pagesize":"10","totalpage":"4","totalrecords":"33","isAsc":"1",)") + list + "}";
         CClientQorMeeting::onQueryMultiMediaMeetings(serial, 200, json.c_str());
         return N(serial);
       },
       "paged:",
       q + "onQueryMultiMediaMeetingsPagingProc clientNo:#, reason:200, page:2, pagesize:10, totalpage:4, "
       "totalrecords:33, isAsc:1,count:2,\r\n"},
      {[] {
         // An empty object is enough for a delivery, as the number 601 picks the member. The line
         // holds no serial, so the returned text is empty and goes unused.
         CClientQorMeeting::onReceiveMultimediaMeetingMessage(601, "{}");
         return std::string();
       },
       "videomsg:", q + "onReceiveVideoMeetingMessageProc  \r\n"},
      {[] {
         CClientQorMeeting::onCancelShareData(4716, 200);
         return std::string("4716");
       },
       "unshare:", q + "onCancelShareDataProc clientNo:#, reason:170098\r\n"},
      // The mapping lines: only the request's names the three-party flag.
      {[] {
         // The expected text begins at a comma, without the usual class prefix, so whatever comes
         // before it in the log line is left open. The request below adds the flag, which is 0 as
         // nothing three-party is pending.
         CClientQorMeeting::onCancelConferenceMemberVideo(0, "unmapped", "acc", 0, "10.0.0.5", 7000);
         return std::string();
       },
       "mcancel:", ",GetMeetingIdMapByIdMemberVideoManaged,conferenceId:unmapped,member:acc\r\n"},
      {[] {
         CClientQorMeeting::onRequestConferenceMemberVideo(0, "unmapped", "acc", "10.0.0.5", 7000);
         return std::string();
       },
       "mvideo:", ",GetMeetingIdMapByIdMemberVideoManaged,conferenceId:unmapped,member:acc,tmpThree=0\r\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    const std::string serial = row.act();
    // Waiting for the delivery first is what makes the log check below reliable, since the line is
    // written before the callback runs.
    g_seen.Next(row.seen);
    // The table is const, so the serial is put into a copy. A line without "#", such as the first
    // row's, is compared as it stands.
    std::string line = row.line;
    const size_t mark = line.find('#');
    if (mark != std::string::npos) line.replace(mark, 1, serial);
    EXPECT_TRUE(log_.Contains(line)) << log_.Text();
  }
}

TEST_F(MeetingAdaptersTest, MeetingMessagesGoToTheirMemberByVar) {
  // 601 and 829 both go to the video member, 205 to the interphone one and 306 to the voice one.
  // The number itself arrives as the message type.
  const struct {
    int var;
    const char* expected;
  } rows[] = {{601, "videomsg:601"}, {829, "videomsg:829"}, {205, "intermsg:205"}, {306, "voicemsg:306"}};
  for (const auto& row : rows) {
    CClientQorMeeting::onReceiveMultimediaMeetingMessage(500, R"({"who":"x"})");  // nobody's
    CClientQorMeeting::onReceiveMultimediaMeetingMessage(row.var, R"({"who":"x"})");
    EXPECT_EQ(row.expected, g_seen.Next(row.expected));
    // Broken JSON must produce no callback even under a number that has a member. Nothing is
    // awaited here; a stray delivery would stay in the mailbox for the checks after the loop.
    CClientQorMeeting::onReceiveMultimediaMeetingMessage(row.var, "{broken");
  }
  // Each delivery above was the only one: unparsable and var 500 gave none.
  CClientQorMeeting::onReceiveMultimediaMeetingMessage(601, "{}");
  // Asks for the bare prefix, so an extra video message left over from the loop would be found
  // first; an 829, for example, would fail this comparison.
  EXPECT_EQ("videomsg:601", g_seen.Next("videomsg:"));
  EXPECT_FALSE(g_seen.Any("videomsg:") || g_seen.Any("intermsg:") || g_seen.Any("voicemsg:"));
}

TEST_F(MeetingAdaptersTest, MemberQueriesFillTheMemberMapAndCarryTheType) {
  auto& cache = quvsdk::CSnMgr::instance();
  // The type 2 and the room are stored with the request. The JSON has neither, so the "room-7" and
  // the ",2" in the expected text come from here.
  const auto serial = static_cast<uint32_t>(cache.SetQueryMeetingMembers(2, "room-7"));
  CClientQorMeeting::onQueryMeetingMembers(
      serial, 200,
      R"({"voipprefix":"vp","members":[{"member":"86000000000001","videosource":"3.3.3.3:30","datasource":"4.4.4.4:40","videocryptokey":"VK-1"}]})");
  EXPECT_EQ("mmembers:" + N(serial) + "/200/room-7/1/86000000000001,2", g_seen.Next("mmembers:"));
  VideoMeetingMedia media{};
  // The answer also files each member's address under the room for later lookups. The "datasource"
  // text is split at its colon: the part before goes to dataIp, the number after it, 40, to
  // dataPort.
  ASSERT_TRUE(cache.GetMemberAddr("room-7", "86000000000001", &media));
  EXPECT_STREQ("4.4.4.4", media.dataIp);
  EXPECT_EQ(40, media.dataPort);
  EXPECT_EQ("vp", quvsdk::GetVoipPrefix());
  // The member's video key is part of the answer but must stay out of the log.
  EXPECT_FALSE(log_.Contains("VK-1"));
  // A failure without a stored request keeps its own reason here, where a cancelled share reports
  // 170098. The room is an empty text, not null, so two slashes stand before the count 0.
  CClientQorMeeting::onQueryMeetingMembers(4713, 171000, "{}");
  EXPECT_EQ("mmembers:4713/171000//0", g_seen.Next("mmembers:"));
}

}  // namespace
