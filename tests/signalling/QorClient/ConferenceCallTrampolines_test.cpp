// The trampolines of the conference answers and notifications, the call
// events, the member-video results, the conference media events and the
// frame road: their lines and levels, and what reaches each handler.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "QorClient/CoreCallbackHandlers.h"
#include "QorClient/QorCallbackTables.h"
#include "QorClient/QorClient.h"
#include "Utility/common/TraceLog.h"
#include "qortest_trace_lines.h"
#include "servicecore/CoreCallbackTable.h"
#include "servicecore/ServiceCore.h"

// Heap allocations of the thread that armed the counter.
namespace {

using qortest::PointerText;
// Per thread, so allocations made by the core's threads while the counter is armed do not count. A
// plain bool and a plain number need no construction on first use, which matters because operator
// new reads them on each allocation.
thread_local bool t_counting = false;
thread_local size_t t_allocations = 0;
}  // namespace

// Replaces the allocator of the whole test program, not just of this file. The library's array
// forms call these single-object forms by default, so they are counted too. A request for 0 bytes
// asks malloc for 1, since malloc(0) may return null and that would be taken for exhausted memory.
void* operator new(size_t size) {
  if (t_counting) ++t_allocations;
  if (void* p = std::malloc(size != 0 ? size : 1)) return p;
  throw std::bad_alloc();
}
// The nothrow forms too: the engine makes some objects with them, and a
// pair from two allocators is a mismatch.
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  if (t_counting) ++t_allocations;
  return std::malloc(size != 0 ? size : 1);
}
// Each form frees with std::free because the operators above take their memory from malloc. The
// sized form ignores the size, which free does not need.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

using vantor::g_cbInterface;
using vantor::g_conference_cbInterface;
using vantor::ServiceCore;

// Guards g_calls, as a handler may be called on a thread of the core while the test is reading.
std::mutex g_lock;
std::vector<std::string> g_calls;  // guarded by g_lock

void Note(const std::string& call) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_calls.push_back(call);
}

// Empties the record as it reads it, so each check sees just the calls made since the previous
// one.
std::vector<std::string> TakeCalls() {
  std::lock_guard<std::mutex> guard(g_lock);
  std::vector<std::string> calls;
  calls.swap(g_calls);
  return calls;
}

// The quotes keep an empty string, '', apart from a null pointer, (null). Many rows below turn on
// that difference.
std::string T(const char* text) { return text == nullptr ? "(null)" : "'" + std::string(text) + "'"; }
// Wide enough for int and uint32_t alike, so a client number above 2^31 is not printed as
// negative.
std::string N(long long v) { return std::to_string(v); }

using Line = qortest::TraceLine;
std::vector<Line> TakeLines() { return qortest::TakeOwnTraceLines(); }
void CaptureLine(const char* line) { qortest::TraceLines::Capture(line); }

// Conference members, one per signature.
void CfA(uint32_t c, int r, const char* j) { Note("A " + N(c) + "," + N(r) + "," + T(j)); }
// The word in front names the signature and not the member: several members share one handler.
// Which member a trampoline used is told by the name in its trace line.
void CfB(uint32_t c, const char* id, int r, const char* j) { Note("B " + N(c) + "," + T(id) + "," + N(r) + "," + T(j)); }
void CfStop(uint32_t c, const char* id, int r) { Note("stop " + N(c) + "," + T(id) + "," + N(r)); }
// Takes neither a conference id nor JSON, so it also shows which arguments a trampoline leaves
// out. It serves members of both the conference and the general table.
void CfPair(uint32_t c, int r) { Note("pair " + N(c) + "," + N(r)); }
void CfNotify(int v, const char* j) { Note("notify " + N(v) + "," + T(j)); }
void CfThree(const char* id, int t, int e) { Note("three " + T(id) + "," + N(t) + "," + N(e)); }
void CfParticipant(const char* id, const char* j) { Note("participant " + T(id) + "," + T(j)); }
void CfLiveError(const char* id, int r, const char* j) { Note("liveerr " + T(id) + "," + N(r) + "," + T(j)); }
void CfAgora(uint32_t c, int m, int r, const char* j) { Note("agora " + N(c) + "," + N(m) + "," + N(r) + "," + T(j)); }
void CfRole(int o, int n) { Note("role " + N(o) + "," + N(n)); }
void CfDoc(uint32_t c, int r, int s, int d, int p, int n) {
  Note("doc " + N(c) + "," + N(r) + "," + N(s) + "," + N(d) + "," + N(p) + "," + N(n));
}
void CfSwitch(uint32_t c, int r, int p, int n) { Note("switch " + N(c) + "," + N(r) + "," + N(p) + "," + N(n)); }
void CfReqVideo(int r, const char* id, const char* m, int type) { Note("creq " + N(r) + "," + T(id) + "," + T(m) + "," + N(type)); }
void CfCancelVideo(int r, const char* id, const char* m, int type, int w) {
  Note("ccancel " + N(r) + "," + T(id) + "," + T(m) + "," + N(type) + "," + N(w));
}

// General members.
void GIncoming(int t, int c, const char* id, const char* caller) { Note("incoming " + N(t) + "," + N(c) + "," + T(id) + "," + T(caller)); }
void GAnswered(const char* id) { Note("answered " + T(id)); }
void GReleased(const char* id, int r, int s, int e) { Note("released " + T(id) + "," + N(r) + "," + N(s) + "," + N(e)); }
void GFloorEvent(const char* id, int t, int e) { Note("floor " + T(id) + "," + N(t) + "," + N(e)); }
void GPaused(const char* id, int t, int r) { Note("paused " + T(id) + "," + N(t) + "," + N(r)); }
// Takes the tone as an int, which makes visible whether a char above 127 arrives as a positive or
// a negative number.
void GDtmf(const char* id, int d) { Note("dtmf " + T(id) + "," + N(d)); }
void GFloorStatus(const char* id, int r) { Note("floorstatus " + T(id) + "," + N(r)); }
void GReqVideo(int r, const char* id, const char* m, const char* ip, int port) {
  Note("greq " + N(r) + "," + T(id) + "," + T(m) + "," + T(ip) + "," + N(port));
}
void GCancelVideo(int r, const char* id, const char* m, int w, const char* ip, int port) {
  Note("gcancel " + N(r) + "," + T(id) + "," + T(m) + "," + N(w) + "," + T(ip) + "," + N(port));
}
void GRecord(uint32_t c, const char* id, int r, const char* j) { Note("record " + N(c) + "," + T(id) + "," + N(r) + "," + T(j)); }
void GEnergy(int e) { Note("energy " + N(e)); }
void GShare(const char* a, const char* b, int w, int h, float* scale) {
  Note("share " + T(a) + "," + T(b) + "," + N(w) + "," + N(h) + "," + (scale ? N(static_cast<int>(*scale * 10)) : "null"));
  if (scale != nullptr) *scale = 0.5f;
}
void GPulvar(const char* tag, int l, int c, const char* m, const char* e) {
  Note("pulvar " + T(tag) + "," + N(l) + "," + N(c) + "," + T(m) + "," + T(e));
}
// Not a member of a callback table: it is handed to playLiveStream, and the live status trampoline
// finds it from there.
void LiveStatus(int status) { Note("live " + N(status)); }

// The frame handler counts without allocating.
std::atomic<int> g_frames{0};
std::atomic<int> g_lastFlag{-1};
// Keeps the pointer and makes no copy, because a string copy could allocate inside the measured
// loop. It may be read only while the text it points to lives; the tests pass string literals.
const char* g_lastCallId = nullptr;
// Does not use Note, which builds strings and takes a lock. Only counters and plain assignments
// are allowed here.
void GAudio(const char* id, const void*, int, int, int, int flag) {
  g_frames.fetch_add(1);
  g_lastFlag = flag;
  g_lastCallId = id;
}
void GRemote(const char* id, const void*, int, int, int, int, int) {
  g_frames.fetch_add(1);
  g_lastCallId = id;
}

// Most tests call the trampolines straight from the slot table, with a null core, and need no
// running SDK. Those that do need one call StartCore. Both callback tables are process-wide: they
// are saved and emptied before each test and put back afterwards.
class ConferenceCallTrampolinesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vantor::BuildCoreCallbackTable(&table_);
    saved_ = g_cbInterface;
    savedConference_ = g_conference_cbInterface;
    // Starting from empty tables means that a handler is present only if the test put it there,
    // which the rows for missing members rely on.
    g_cbInterface = vantor::QorGeneralCallbacks{};
    g_conference_cbInterface = vantor::QorConferenceCallbacks{};
    SetTraceLogLevel(vantor::kTraceDebug);
    OpenTraceLog();
    SetTraceLogCallback(&CaptureLine);
    // Discards the captured lines left by earlier tests and by the opening of the trace.
    qortest::TraceLines::Take();
    TakeCalls();
  }
  void TearDown() override {
    // The core is shut down while the test's tables and the short wait still hold. Only then do
    // the usual wait and the saved tables come back.
    if (vantor::FlatLayerCore() != nullptr) unInitialize();
    vantor::SetUnInitializeWaitForTest(vantor::kUnInitializeLogoutWaitMs);
    g_cbInterface = saved_;
    g_conference_cbInterface = savedConference_;
    SetTraceLogCallback(nullptr);
    CloseTraceLog();
  }

  // The slot is cast to a function type built from the argument types as deduced, so the arguments
  // have to match the trampoline's parameters exactly: 7u for a uint32_t, a char for a char, kNull
  // for a null string. A plain 7 or nullptr still compiles, but calls the function through the
  // wrong type.
  template <typename... Args>
  void Raise(int n, ServiceCore* core, Args... args) {
    vantor::CoreSlotAs<void (*)(ServiceCore*, Args...)>(table_.slot[n])(core, args...);
  }

  ServiceCore* StartCore() {
    // Set before the core exists, so that TearDown shuts it down without the logout wait.
    vantor::SetUnInitializeWaitForTest(0);
    static vantor::QorGeneralCallbacks empty{};
    EXPECT_EQ(0, servicecoreInitialize(&empty));
    // Hooked and opened again after the start, so that the checks do not depend on what the
    // initialisation did to the trace. The start's own lines are then dropped.
    SetTraceLogCallback(&CaptureLine);
    OpenTraceLog();
    TakeLines();
    return vantor::FlatLayerCore();
  }

  // One trampoline call with everything it may cause: the trace lines, their levels, and the
  // handler calls. An empty list means that nothing of that kind may happen.
  struct Row {
    const char* name;
    std::function<void()> raise;
    std::vector<std::string> levels;  // one per line
    std::vector<std::string> lines;
    std::vector<std::string> calls;
  };
  // Runs the rows in order and drains lines and calls after each one, so a row is judged on its
  // own effects. A wrong number of lines ends the remaining rows, because the comparison by index
  // would run past the end.
  void Check(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
      row.raise();
      const auto lines = TakeLines();
      ASSERT_EQ(row.lines.size(), lines.size()) << row.name;
      for (size_t i = 0; i < lines.size(); ++i) {
        // Indexes levels by the position of the line, so a row has to give as many levels as
        // lines.
        EXPECT_EQ(row.levels[i], lines[i].level) << row.name << " line " << i;
        EXPECT_EQ(row.lines[i], lines[i].message) << row.name << " line " << i;
      }
      EXPECT_EQ(row.calls, TakeCalls()) << row.name;
    }
  }

  vantor::CoreCallbackTable table_;
  vantor::QorGeneralCallbacks saved_;
  vantor::QorConferenceCallbacks savedConference_;
};

// A bare nullptr passed to Raise would be deduced as std::nullptr_t and not as const char*. This
// variable gives the null its type.
const char* const kNull = nullptr;

TEST_F(ConferenceCallTrampolinesTest, ConferenceAnswersFollowTheirShapes) {
  auto& c = g_conference_cbInterface;
  // ConferenceStartLive is left out of the assignments on purpose of the "empty member" row: its
  // trampoline has to log a null address and call nobody.
  c.onReceivedConferenceNotification = &CfNotify;
  c.onReceivedThreePartNotification = &CfThree;
  c.onCreateConference = &CfA;
  c.onDeleteConference = &CfB;
  c.onGetHistoryConferenceInfoList = &CfA;
  c.onLockConference = &CfB;
  c.ConferenceStopLive = &CfStop;
  c.ConferenceGetPlayUrl = &CfB;
  // This member takes two values while its slot delivers four; the trampoline drops the conference
  // id and the JSON, which still have to appear in the line as far as the row shows them.
  c.ConferenceSwitchMembers = &CfPair;
  c.onConferenceGetAppSetting = &CfA;
  c.onGetConferenceSummaryList = &CfA;
  c.onConferenceMemberAcceptInvitation = &CfB;
  c.onConferenceStopWhiteboardSharing = &CfB;
  c.onGetConferenceRecordList = &CfB;
  const std::string j = "{\"confId\":\"c1\"}";
  const char* js = j.c_str();
  // For answers, 0 and 200 are logged at INFO and other reasons at ERR; the conference
  // notification stays at INFO even with var 401. A null id is printed as NULL and reaches the
  // handler as null, while a null JSON becomes an empty string. The play url keeps its null JSON.
  // The blank after a comma in some lines and the labels ending in _cb are part of the expected
  // text, so tidying one in the SDK breaks its row.
  Check({
      {"A 200", [&] { Raise(119, nullptr, 7u, 200, js); }, {"INFO"},
       {"onCreateConference=" + PointerText(&CfA) + ",clientno=7,reason=200,jsonString=" + j + "\n"}, {"A 7,200,'" + j + "'"}},
      {"A 0", [&] { Raise(119, nullptr, 7u, 0, js); }, {"INFO"},
       {"onCreateConference=" + PointerText(&CfA) + ",clientno=7,reason=0,jsonString=" + j + "\n"}, {"A 7,0,'" + j + "'"}},
      {"A error, null json", [&] { Raise(119, nullptr, 7u, 171550, kNull); }, {"ERR"},
       {"onCreateConference=" + PointerText(&CfA) + ",clientno=7,reason=171550,jsonString=\n"}, {"A 7,171550,''"}},
      {"A2 blank", [&] { Raise(129, nullptr, 8u, 200, js); }, {"INFO"},
       {"onGetHistoryConferenceInfoList=" + PointerText(&CfA) + ", clientno=8,reason=200,jsonString=" + j + "\n"},
       {"A 8,200,'" + j + "'"}},
      {"B null confId", [&] { Raise(120, nullptr, 9u, kNull, 404, js); }, {"ERR"},
       {"onDeleteConference=" + PointerText(&CfB) + ",clientno=9,confId=NULL,reason=404,jsonString=" + j + "\n"},
       {"B 9,(null),404,'" + j + "'"}},
      {"B2 blank", [&] { Raise(131, nullptr, 9u, "c1", 200, kNull); }, {"INFO"},
       {"onLockConference=" + PointerText(&CfB) + ", clientno=9,confId=c1,reason=200,jsonString=\n"}, {"B 9,'c1',200,''"}},
      {"record list is member 36", [&] { Raise(130, nullptr, 2u, "c1", 0, js); }, {"INFO"},
       {"onGetConferenceRecordList=" + PointerText(&CfB) + ",clientno=2,confId=c1,reason=0,jsonString=" + j + "\n"},
       {"B 2,'c1',0,'" + j + "'"}},
      {"C stop live", [&] { Raise(125, nullptr, 3u, "c1", 0, js); }, {"INFO"},
       {"ConferenceStopLive=" + PointerText(&CfStop) + ",clientno=3,confId=c1,reason=0"}, {"stop 3,'c1',0"}},
      {"C play url keeps null", [&] { Raise(126, nullptr, 3u, kNull, 0, kNull); }, {"INFO"},
       {"ConferenceGetPlayUrl=" + PointerText(&CfB) + ",clientno=3,confId=NULL,reason=0"}, {"B 3,(null),0,(null)"}},
      {"C switch members", [&] { Raise(127, nullptr, 3u, "c1", 500, js); }, {"ERR"},
       {"ConferenceSwitchMembers=" + PointerText(&CfPair) + ",clientno=3,confId=c1,reason=500"}, {"pair 3,500"}},
      {"app setting drops confId", [&] { Raise(151, nullptr, 4u, "c1", 200, kNull); }, {"INFO"},
       {"onConferenceGetAppSetting=" + PointerText(&CfA) + ",clientno=4,confId=c1,reason=200,jsonString=\n"},
       {"A 4,200,''"}},
      {"summary label", [&] { Raise(138, nullptr, 5u, 200, js); }, {"INFO"},
       {"Conference_SummaryList_cb=" + PointerText(&CfA) + ", clientno=5,reason=200,jsonString=" + j + "\n"},
       {"A 5,200,'" + j + "'"}},
      {"accept label", [&] { Raise(145, nullptr, 5u, "c1", 200, js); }, {"INFO"},
       {"Conference_MemberAcceptInvitation_cb=" + PointerText(&CfB) + ",clientno=5,confId=c1,reason=200,jsonString=" + j +
        "\n"},
       {"B 5,'c1',200,'" + j + "'"}},
      {"whiteboard sharing label", [&] { Raise(162, nullptr, 5u, "c1", 1, js); }, {"ERR"},
       {"Conference_StopWhiteboardSharing_cb=" + PointerText(&CfB) + ",clientno=5,confId=c1,reason=1,jsonString=" + j + "\n"},
       {"B 5,'c1',1,'" + j + "'"}},
      {"empty member", [&] { Raise(124, nullptr, 6u, "c1", 200, js); }, {"INFO"},
       {"ConferenceStartLive=0x(nil),clientno=6,confId=c1,reason=200,jsonString=" + j + "\n"}, {}},
      {"N1 null json, error var", [&] { Raise(117, nullptr, 401, kNull); }, {"INFO"},
       {"onReceivedConferenceNotification=" + PointerText(&CfNotify) + ",var=401,jsonString=NULL"}, {"notify 401,''"}},
      {"N2 null confId", [&] { Raise(118, nullptr, kNull, 6, 3); }, {"INFO"},
       {"onReceivedThreePartNotification=" + PointerText(&CfThree) + ",confId=,callType=6, event=3"}, {"three '',6,3"}},
  });
}

TEST_F(ConferenceCallTrampolinesTest, InstallingTheConferenceTable) {
  vantor::QorConferenceCallbacks table{};
  table.onCreateConference = &CfA;
  table.onConferenceParticipant = &CfParticipant;
  // Without a core: the null check first, then 171003 and nothing installed.
  EXPECT_EQ(171002, vantor::servicecoreConferenceInterface(nullptr));
  // The lines so far belong to the null check; dropping them leaves the one line of the next
  // refusal.
  TakeLines();
  EXPECT_EQ(171003, vantor::servicecoreConferenceInterface(&table));
  auto lines = TakeLines();
  ASSERT_EQ(1u, lines.size());
  EXPECT_EQ("ERR", lines[0].level);
  EXPECT_EQ("ret=171003", lines[0].message);
  // SetUp emptied the table, so a null here shows that the refused one was not copied in.
  EXPECT_EQ(nullptr, g_conference_cbInterface.onCreateConference);

  StartCore();
  EXPECT_EQ(0, vantor::servicecoreConferenceInterface(&table));
  lines = TakeLines();
  // Installing reports just three members of the table. onCreateConference is set as well, yet has
  // no line here, and is checked through its pointer below.
  ASSERT_EQ(3u, lines.size());
  EXPECT_EQ("g_conference_cbInterface onConferenceInviteMember=(nil)", lines[0].message);
  EXPECT_EQ("g_conference_cbInterface onConferenceMemberRejectInvitation=(nil)", lines[1].message);
  // PointerText puts 0x in front of the address. These lines print it without, so the first two
  // characters are cut off.
  EXPECT_EQ("g_conference_cbInterface onConferenceParticipant=" + PointerText(&CfParticipant).substr(2), lines[2].message);
  // A null table later leaves the installed members in force.
  EXPECT_EQ(171002, vantor::servicecoreConferenceInterface(nullptr));
  EXPECT_EQ(&CfA, g_conference_cbInterface.onCreateConference);
  // Members the SDK leaves empty: those trampolines only log.
  Raise(133, vantor::FlatLayerCore(), 1u, 200, "{}");
  // Neither slot has a member in the installed table. Each call is expected to write its one line
  // and stop there.
  Raise(127, vantor::FlatLayerCore(), 1u, "c", 200, "{}");
  EXPECT_EQ(2u, TakeLines().size());
  EXPECT_TRUE(TakeCalls().empty());
}

TEST_F(ConferenceCallTrampolinesTest, ConferenceMediaCallsGoBackToTheConferenceService) {
  ServiceCore* core = StartCore();
  g_cbInterface.onCallAnswered = &GAnswered;
  g_cbInterface.onCallReleased = &GReleased;
  g_cbInterface.onFloorEventNotify = &GFloorEvent;
  g_conference_cbInterface.onClassLiveErrorOther = &CfLiveError;
  // Internal: the conference service takes it; finding no conference for the
  // answered or released call it reports an internal error.
  Raise(88, core, "conf-call", 1);
  Raise(89, core, "conf-call", 0, 2, 4, 1);
  Raise(104, core, "conf-call", 6, 3, 1);
  // Three internal events give two reports: the answered and the released call each miss their
  // conference, the floor event adds nothing. The exact list also shows that GAnswered, GReleased
  // and GFloorEvent were not called.
  EXPECT_EQ((std::vector<std::string>{
                "liveerr '',171600,'Internal Error, Make Call Success, But Not Found Conference'",
                "liveerr '',171600,'Internal Error, Release Call Success, But Not Found Conference'"}),
            TakeCalls());
  bool floorCallbackLine = false;
  // Searched for by its text because the service may write lines of its own here, so their number
  // is not fixed.
  for (const Line& line : TakeLines()) floorCallbackLine |= line.message == "onFloorEventNotify callback";
  EXPECT_FALSE(floorCallbackLine);
  // The application's own calls reach its handlers.
  Raise(88, core, "c1", 0);
  // The null call id has to reach the handler as an empty string, and the reason 404 puts the line
  // at ERR.
  Raise(89, core, kNull, 404, 2, 4, 0);
  Raise(104, core, "c1", 6, 3, 0);
  EXPECT_EQ((std::vector<std::string>{"answered 'c1'", "released '',404,2,4", "floor 'c1',6,3"}), TakeCalls());
  const auto lines = TakeLines();
  // Four lines for three calls: the floor event writes one before it looks for the member and
  // another when it calls it. That is why a single line is left once the member is gone.
  ASSERT_EQ(4u, lines.size());
  EXPECT_EQ("onCallAnswered=" + PointerText(&GAnswered) + ",callid=c1,bInternalCall=0\n", lines[0].message);
  EXPECT_EQ("ERR", lines[1].level);
  EXPECT_EQ("call_FloorEventNotify, callId=c1, callType=6, event=3, bInternalCall=0", lines[2].message);
  EXPECT_EQ("onFloorEventNotify callback", lines[3].message);
  // Without the member, only the first line.
  g_cbInterface.onFloorEventNotify = nullptr;
  Raise(104, core, "c1", 6, 3, 0);
  EXPECT_EQ(1u, TakeLines().size());
}

TEST_F(ConferenceCallTrampolinesTest, CallEventsFollowTheirTable) {
  auto& g = g_cbInterface;
  g.onIncomingCallReceived = &GIncoming;
  g.onCallPaused = &GPaused;
  g.onCallResumed = &GPaused;
  g.onDtmfReceived = &GDtmf;
  g.onFloorStatusNotify = &GFloorStatus;
  g.onShareWindowSizeChange = &GShare;
  // This invitation is answered through the general table, unlike the conference members, though
  // the handler has the same shape.
  g.onInviteJoinThreePartConf = &CfPair;
  float scale = 1.0f;
  // Pause, resume and media switch turn a reason of 0 into 200 before they log and call. The floor
  // status has its own rule: 902 and 903 are logged at INFO, and 200, a success elsewhere, at ERR.
  // A tone of 200 prints as -56, being a signed char, and reaches the handler as 200. For the
  // window size a null call id is blank in the line but still null for the handler, and a null
  // scale is printed as 0.
  Check({
      {"incoming null caller", [&] { Raise(85, nullptr, 1, -1, "c1", kNull); }, {"INFO"},
       {"onIncomingCallReceived=" + PointerText(&GIncoming) + " callType=1,confType=-1,callid=c1,caller= \n"},
       {"incoming 1,-1,'c1',''"}},
      {"pause 0 as 200", [&] { Raise(93, nullptr, "c1", 1, 0); }, {"INFO"},
       {"onCallPaused=" + PointerText(&GPaused) + ",callid=c1,type=1,reason=200\n"}, {"paused 'c1',1,200"}},
      {"resume 0 as 200", [&] { Raise(94, nullptr, "c1", 2, 0); }, {"INFO"},
       {"onCallResumed=" + PointerText(&GPaused) + ",callid=c1,type=2,reason=200\n"}, {"paused 'c1',2,200"}},
      {"resume error", [&] { Raise(94, nullptr, "c1", 2, 480); }, {"ERR"},
       {"onCallResumed=" + PointerText(&GPaused) + ",callid=c1,type=2,reason=480\n"}, {"paused 'c1',2,480"}},
      {"dtmf above 127", [&] { Raise(90, nullptr, "c1", static_cast<char>(200)); }, {"INFO"},
       {"onDtmfReceived=" + PointerText(&GDtmf) + ",callid=c1,dtmf=-56\n"}, {"dtmf 'c1',200"}},
      {"floor 902", [&] { Raise(103, nullptr, "c1", 902); }, {"INFO"},
       {"onFloorStatusNotify=" + PointerText(&GFloorStatus) + " callid=c1,reason=902"}, {"floorstatus 'c1',902"}},
      {"floor 903", [&] { Raise(103, nullptr, "c1", 903); }, {"INFO"},
       {"onFloorStatusNotify=" + PointerText(&GFloorStatus) + " callid=c1,reason=903"}, {"floorstatus 'c1',903"}},
      {"floor 200", [&] { Raise(103, nullptr, "c1", 200); }, {"ERR"},
       {"onFloorStatusNotify=" + PointerText(&GFloorStatus) + " callid=c1,reason=200"}, {"floorstatus 'c1',200"}},
      {"share scale", [&] { Raise(113, nullptr, kNull, "conf", 640, 480, &scale); }, {"INFO", "DEBUG"},
       {"onShareWindowSizeChange=" + PointerText(&GShare) + " Callid=,ConferenceId=conf,width=640,height=480,"
        "sendCodecScale=1.000000\n", "[CALLBACK] onShareWindowSizeChange"},
       {"share (null),'conf',640,480,10"}},
      {"share null scale", [&] { Raise(113, nullptr, "c", "conf", 1, 2, static_cast<float*>(nullptr)); },
       {"INFO", "DEBUG"},
       {"onShareWindowSizeChange=" + PointerText(&GShare) + " Callid=c,ConferenceId=conf,width=1,height=2,"
        "sendCodecScale=0.000000\n", "[CALLBACK] onShareWindowSizeChange"},
       {"share 'c','conf',1,2,null"}},
      {"three-party invite", [&] { Raise(115, nullptr, 4u, 171550); }, {"ERR"},
       {"onInviteJoinThreePartConf=" + PointerText(&CfPair) + " clientNo=4,reason=171550"}, {"pair 4,171550"}},
      {"switch media without member", [&] { Raise(91, nullptr, "c1", 1, 0); }, {"INFO"},
       {"onSwitchCallMediaTypeRequest=0x(nil), callid=c1,video=1,reason=200\n"}, {}},
      {"slot 109 does nothing", [&] { Raise(109, nullptr, 1, 2, 3); }, {}, {}, {}},
  });
  // The trampoline passes the pointer itself on. Had it handed over a copy, the variable would
  // still hold 1.
  EXPECT_FLOAT_EQ(0.5f, scale);  // the handler's answer stays
}

TEST_F(ConferenceCallTrampolinesTest, MemberVideoResultsChooseTheirHandlerByInternalUse) {
  g_cbInterface.onRequestConferenceMemberVideo = &GReqVideo;
  g_cbInterface.onCancelConferenceMemberVideo = &GCancelVideo;
  g_conference_cbInterface.onConferenceRequestMemberVideo = &CfReqVideo;
  g_conference_cbInterface.onConferenceCancelMemberVideo = &CfCancelVideo;
  // The %d is a marker that the helper below replaces as text; no printf sees this string.
  const std::string first =
      "onConferenceRequestMemberVideo conferenceId=conf,member=m1,reason=0,ip=,port=9,internalUsed=%d,"
      "mediaSourceType=2,originalConferenceId=NULL,originalMember=om\n";
  // The ip and the original conference id are null on purpose: the first is blank in the line, the
  // second is printed as NULL. The reason is 0, which the line keeps and the handler gets as 200.
  auto req = [&](int internal) {
    Raise(110, nullptr, "conf", "m1", 0, kNull, 9, internal, 2, kNull, "om");
  };
  auto firstLine = [&](int internal) {
    // Works on a copy, so the pattern can be filled in again for the next value. For -1 the line
    // reads internalUsed=-1.
    std::string s = first;
    s.replace(s.find("%d"), 2, N(internal));
    return s;
  };
  // Differs from the request in having a window, an error reason and a null conference id. It is
  // the original member that is null this time.
  auto cancel = [&](int internal) {
    Raise(111, nullptr, kNull, "m1", 171562, 77, kNull, 9, internal, 1, "oc", kNull);
  };
  const std::string cancelFirst =
      "onCancelConferenceMemberVideo conferenceId=,member=m1,reason=171562,window=77,ip=,port=9,internalUsed=%d,"
      "mediaSourceType=1,originalConferenceId=oc,originalMember=NULL\n";
  auto cancelLine = [&](int internal) {
    std::string s = cancelFirst;
    s.replace(s.find("%d"), 2, N(internal));
    return s;
  };
  // The internal flag picks the handler: 1 leads to the conference table, 0 and -1 to the general
  // one, and 2 to neither, with no second line. Only the conference handler learns the media
  // source type, and only the general one the ip and port. The null ip stays null for a request
  // and becomes an empty string for a cancel. In the conference cancel the type comes before the
  // window, hence 1,77.
  Check({
      {"request -1", [&] { req(-1); }, {"INFO", "INFO"},
       {firstLine(-1), "onRequestConferenceMemberVideo=" + PointerText(&GReqVideo) + "\n"},
       {"greq 200,'conf','m1',(null),9"}},
      {"request 1", [&] { req(1); }, {"INFO", "INFO"},
       {firstLine(1), "onConferenceRequestMemberVideo=" + PointerText(&CfReqVideo) + "\n"}, {"creq 200,'conf','m1',2"}},
      {"request 2", [&] { req(2); }, {"INFO"}, {firstLine(2)}, {}},
      {"cancel 0", [&] { cancel(0); }, {"ERR", "ERR"},
       {cancelLine(0), "onCancelConferenceMemberVideo=" + PointerText(&GCancelVideo) + "\n"},
       {"gcancel 171562,'','m1',77,'',9"}},
      {"cancel 1", [&] { cancel(1); }, {"ERR", "ERR"},
       {cancelLine(1), "onConferenceCancelMemberVideo=" + PointerText(&CfCancelVideo) + "\n"},
       {"ccancel 171562,'','m1',1,77"}},
  });
}

TEST_F(ConferenceCallTrampolinesTest, LiveStreamStatusReachesTheLastPlayCallback) {
  Raise(107, nullptr, 1, 5);  // before any playLiveStream
  EXPECT_TRUE(TakeCalls().empty());
  StartCore();
  playLiveStream(reinterpret_cast<void*>(1), "rtmp://127.0.0.1:1/live", &LiveStatus);
  // The status is raised by hand through the slot, so no stream has to be playing. The handler
  // gets the second number alone.
  Raise(107, vantor::FlatLayerCore(), 1, 3);
  EXPECT_EQ(std::vector<std::string>{"live 3"}, TakeCalls());
  // The later call replaces the callback even with null, so the next status reaches nobody.
  playLiveStream(reinterpret_cast<void*>(1), "rtmp://127.0.0.1:1/live", nullptr);
  Raise(107, vantor::FlatLayerCore(), 1, 4);
  EXPECT_TRUE(TakeCalls().empty());
}

TEST_F(ConferenceCallTrampolinesTest, ConferenceEventsRecordingAnswersAndWhiteboard) {
  auto& c = g_conference_cbInterface;
  c.onConferenceParticipant = &CfParticipant;
  c.onClassLiveErrorOther = &CfLiveError;
  c.onAgoraLiveCallBack = &CfAgora;
  c.onClientRoleChanged = &CfRole;
  c.onConferenceCloseWhiteboard = &CfStop;
  c.onDrawUndoWhiteboard = &CfPair;
  c.onGotoWhiteboardPage = &CfA;
  c.onAutoShareDoc = &CfDoc;
  c.onSwitchWhiteboardOrDoc = &CfSwitch;
  // The recording answers belong to the general table, although their trampolines sit among the
  // conference slots.
  g_cbInterface.onStartRecordP2P = &GRecord;
  g_cbInterface.onRecordP2pDelete = &GRecord;
  // The media events log at INFO whatever their reason, as 171600 and 500 show, while the
  // recording and whiteboard answers use ERR for reasons other than 0 and 200. The participant
  // line leaves out the conference id, but the handler gets it. A null JSON stays null for the
  // live error and becomes empty for a recording, whose null call id in turn stays null. Closing
  // the whiteboard logs the JSON without passing it on, and the switch drops state 1 and document
  // 42 from both line and call. Repaint and png load leave no trace.
  Check({
      {"participant shows the json only", [&] { Raise(163, nullptr, "conf", "{\"a\":1}"); }, {"INFO", "INFO"},
       {"jsonString={\"a\":1}", "g_conference_cbInterface onConferenceParticipant=" + PointerText(&CfParticipant).substr(2)},
       {"participant 'conf','{\"a\":1}'"}},
      {"media error at info", [&] { Raise(164, nullptr, "conf", 171600, kNull); }, {"INFO", "INFO"},
       {"confId=conf, reason=171600, jsonString=",
        "g_conference_cbInterface onClassLiveErrorOther=" + PointerText(&CfLiveError).substr(2)},
       {"liveerr 'conf',171600,(null)"}},
      {"agora", [&] { Raise(165, nullptr, 3u, 1, 500, "{}"); }, {"INFO", "INFO"},
       {"clientNo=3, msgType=1, reason=500, jsonString={}",
        "g_conference_cbInterface onAgoraLiveCallBack=" + PointerText(&CfAgora).substr(2)},
       {"agora 3,1,500,'{}'"}},
      {"role", [&] { Raise(167, nullptr, 1, 2); }, {"INFO"},
       {"g_conference_cbInterface onClientRoleChanged=" + PointerText(&CfRole).substr(2) + ", oldRole:1, newRole:2"},
       {"role 1,2"}},
      {"recording 171550 keeps a null callid", [&] { Raise(168, nullptr, 5u, kNull, 171550, kNull); }, {"ERR"},
       {"onStartRecordP2P=" + PointerText(&GRecord) + ",clientno=5,callid=,reason=171550,jsonString=\n"},
       {"record 5,(null),171550,''"}},
      {"recording 0", [&] { Raise(172, nullptr, 5u, "c", 0, "{}"); }, {"INFO"},
       {"onRecordP2pDelete=" + PointerText(&GRecord) + ",clientno=5,callid=c,reason=0,jsonString={}\n"},
       {"record 5,'c',0,'{}'"}},
      {"close whiteboard", [&] { Raise(174, nullptr, 6u, "conf", 200, "{}"); }, {"INFO"},
       {"onConferenceCloseWhiteboard=" + PointerText(&CfStop) + ",clientno=6,confId=conf,reason=200,jsonString={}\n"},
       {"stop 6,'conf',200"}},
      {"undo", [&] { Raise(179, nullptr, 6u, kNull, 7, kNull); }, {"ERR"},
       {"onDrawUndoWhiteboard=" + PointerText(&CfPair) + ",clientno=6,confId=NULL,reason=7,jsonString=\n"}, {"pair 6,7"}},
      {"goto page", [&] { Raise(178, nullptr, 6u, "conf", 200, kNull); }, {"INFO"},
       {"onGotoWhiteboardPage=" + PointerText(&CfA) + ",clientno=6,confId=conf,reason=200,jsonString=\n"}, {"A 6,200,''"}},
      {"auto share", [&] { Raise(175, nullptr, 6u, 0, 1, 42, 3, 9); }, {"INFO"},
       {"onAutoShareDoc=" + PointerText(&CfDoc) + ",clientno=6,reason=0,state=1,docId=42,currentPageIndex=3, pageNum=9\n"},
       {"doc 6,0,1,42,3,9"}},
      {"switch drops state and doc", [&] { Raise(176, nullptr, 6u, 0, 1, 42, 3, 9); }, {"INFO"},
       {"onSwitchWhiteboardOrDoc=" + PointerText(&CfSwitch) + ",clientno=6,reason=0,currentPageIndex=3,pageNum=9\n"},
       {"switch 6,0,3,9"}},
      {"repaint", [&] { Raise(181, nullptr); }, {}, {}, {}},
      {"png load", [&] { Raise(182, nullptr); }, {}, {}, {}},
  });
}

TEST_F(ConferenceCallTrampolinesTest, FramesPassWithoutLinesOrAllocation) {
  g_cbInterface.onAudioData = &GAudio;
  g_frames = 0;
  char frame[320] = {};
  // The slot is looked up before the counter is armed, so the loop contains just the trampoline
  // and its handler.
  const auto audio = vantor::CoreSlotAs<void (*)(ServiceCore*, const char*, const void*, int, int, int, int)>(
      table_.slot[95]);
  t_allocations = 0;
  // Nothing but the loop may stand between arming and disarming: a test check in between could
  // allocate and be counted itself.
  t_counting = true;
  // Call ids alternate between null and "c1", so both paths have to work without allocating. The
  // last round, 9999, is odd and leaves "c1" behind.
  for (int i = 0; i < 10000; ++i) audio(nullptr, i % 2 ? "c1" : nullptr, frame, 320, 16000, 1, 0x1ff);
  t_counting = false;
  EXPECT_EQ(0u, t_allocations);
  EXPECT_EQ(10000, g_frames.load());
  // Of the flag 0x1ff only the low eight bits arrive: 511 becomes 255.
  EXPECT_EQ(0xff, g_lastFlag.load());
  ASSERT_NE(nullptr, g_lastCallId);
  EXPECT_TRUE(qortest::TraceLines::TakeOwn().empty());

  // Remote video: only after a callback was given, and not after null.
  g_frames = 0;
  const auto remote = vantor::CoreSlotAs<void (*)(ServiceCore*, const char*, const void*, int, int, int, int, int)>(
      table_.slot[99]);
  // The remote video callback is process-wide and SetUp does not clear it, so a test that ran
  // earlier may have set it. The check is made only when none is there.
  if (vantor::g_onVideoRemoteData.load() == nullptr) {
    remote(nullptr, "c", frame, 1, 1, 1, 1, 0);
    EXPECT_EQ(0, g_frames.load());
  }
  StartCore();
  setRemoteDataCallbackEnabled(&GRemote);
  remote(nullptr, kNull, frame, 1, 1, 1, 1, 0);
  EXPECT_EQ(1, g_frames.load());
  // The null call id was replaced by an empty string on the way to the handler.
  EXPECT_STREQ("", g_lastCallId);
}

TEST_F(ConferenceCallTrampolinesTest, EnergyAndTelemetry) {
  // Without a handler there is one line with the value. With one, a second line announces the
  // call, so the counts 1 and 2 tell the two paths apart.
  vantor::call_audioEnergyFeedback(31);
  auto lines = TakeLines();
  ASSERT_EQ(1u, lines.size());
  EXPECT_EQ("averageEnergy=31", lines[0].message);
  g_cbInterface.onAudioEnergyFeedback = &GEnergy;
  vantor::call_audioEnergyFeedback(32);
  lines = TakeLines();
  ASSERT_EQ(2u, lines.size());
  EXPECT_EQ("callback test onAudioEnergyFeedback", lines[1].message);
  EXPECT_EQ(std::vector<std::string>{"energy 32"}, TakeCalls());

  g_cbInterface.onPulvarReport = &GPulvar;
  // Null texts are blank in the line but reach the handler as null, so a handler has to check them
  // itself. The line is at DEBUG, unlike the answers and events above.
  vantor::pulvarReport_cb(nullptr, 1, 6060300, nullptr, nullptr);
  lines = TakeLines();
  ASSERT_EQ(1u, lines.size());
  EXPECT_EQ("DEBUG", lines[0].level);
  EXPECT_EQ("onPulvarReport=" + PointerText(&GPulvar) + " {tag:, level:1, code:6060300, msg:, extData:}", lines[0].message);
  EXPECT_EQ(std::vector<std::string>{"pulvar (null),1,6060300,(null),(null)"}, TakeCalls());
}

TEST_F(ConferenceCallTrampolinesTest, ConferencePasswordsStayOutOfTheTrace) {
  g_conference_cbInterface.onGetConferenceInfo = &CfB;
  // Each sensitive value starts with the same mark, so one search finds a leak of whichever key.
  // The keys differ in spelling and two levels of nesting are used, because a filter that knew
  // only the plain top-level password would let the others through.
  const std::string json =
      "{\"confId\":\"c1\",\"password\":\"MARK-pw-1\",\"ownerPassword\":\"MARK-pw-2\",\"passwords\":\"MARK-pw-3\","
      "\"confPasswd\":\"MARK-pw-4\",\"media\":{\"cryptokey\":\"MARK-k1\",\"videocryptokey\":\"MARK-k2\","
      "\"datacryptokey\":\"MARK-k3\",\"authToken\":\"MARK-t\"}}";
  Raise(123, nullptr, 1u, "c1", 200, json.c_str());
  // Uses Take and not TakeOwn, so the search is not limited to the lines of the test's own thread.
  for (const std::string& line : qortest::TraceLines::Take()) EXPECT_EQ(std::string::npos, line.find("MARK")) << line;
  // Hiding concerns the trace alone: the application's handler has to receive the JSON unchanged,
  // with its passwords and keys.
  EXPECT_EQ(std::vector<std::string>{"B 1,'c1',200,'" + json + "'"}, TakeCalls());
}

}  // namespace
