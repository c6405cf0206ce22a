// Meeting requests, the routed requests and answers, and the server pushes,
// against the signalling test server: what goes on the wire, and what each
// answer or push reports through the core callback slots and the services.
#include <gtest/gtest.h>

#include <zlib.h>

#include <array>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "ProtobufCoder.h"
#include "QuvserviceManage/QuvserviceManage.h"
#include "Quvprotobuf/ContentCodec.h"
#include "Quvprotobuf/MessageFraming.h"
#include "SignalServer.h"
#include "Utility/common/Scrambler.h"
#include "base/MsgData.pb.h"
#include "base/MsgLite.pb.h"
#include "call/CallBackAction.pb.h"
#include "login/GetTopContactResp.pb.h"
#include "login/IpSpeedResult.pb.h"
#include "login/IpSpeedTest.pb.h"
#include "login/IpTransfer.pb.h"
#include "login/IpUpdate.pb.h"
#include "login/LogUpload.pb.h"
#include "login/MCMEventData.pb.h"
#include "login/MCSendMsg.pb.h"
#include "login/MultiDeviceNotify.pb.h"
#include "login/PublishPresenceResp.pb.h"
#include "login/PushMsg.pb.h"
#include "login/PushMsgNotify.pb.h"
#include "login/QueryMsgReceipt.pb.h"
#include "login/QueryMsgReceiptResp.pb.h"
#include "login/SetTopContact.pb.h"
#include "login/UserAuthResp.pb.h"
#include "serviceConference/Quvprotobuf/AgoraLiveMessage.pb.h"
#include "serviceConference/Quvprotobuf/ConferenceMessage.pb.h"
#include "serviceConference/Quvprotobuf/ConferenceMessageResp.pb.h"
#include "serviceConference/Quvprotobuf/ConferenceNotification.pb.h"
#include "meeting/ControlInterphoneMicResp.pb.h"
#include "meeting/CreateInterphone.pb.h"
#include "meeting/CreateMultimediaMeeting.pb.h"
#include "meeting/CreateMultimediaMeetingResp.pb.h"
#include "meeting/DismissMultimediaMeeting.pb.h"
#include "meeting/GetMeetingList.pb.h"
#include "meeting/GetMeetingListResp.pb.h"
#include "meeting/GetMeetingMembersResp.pb.h"
#include "meeting/InviteJoinChatRoom.pb.h"
#include "meeting/SetConfUserState.pb.h"
#include "meeting/SharedData.pb.h"
#include "meeting/SipMessageCmdData.pb.h"
#include "tcp/TcpClient.h"

namespace {

using namespace std::chrono_literals;
using qorpeer::AnswerRule;
using qorpeer::PushType;
using qorpeer::SignalServer;
using vantor::QuvserviceManage;

constexpr auto kWait = 30s;  // only a failing test waits this long
// The manager gets this key in SetUp and the enciphered pushes are made with it. Both ends must
// use the same value, or the push handlers answer 171132 and report nothing.
constexpr const char* kKey = "00112233445566778899aabbccddeeff";

// One report: its name, its numbers and its text (absent: has_text false).
struct Event {
  std::string name;
  // Holds the numeric arguments in the order in which the recording callback lists them, widened
  // to 64 bits so that unsigned serials and versions share one type with signed reasons.
  std::vector<int64_t> n;
  bool has_text = false;
  std::string text;
};

// Meeting point of the threads: callbacks add events from whichever thread runs them, while the
// test thread waits, counts and copies. The public methods take the mutex themselves, so none of
// them may be called with it held.
class Recorder {
 public:
  void Add(Event e) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      events_.push_back(std::move(e));
    }
    cond_.notify_all();
  }
  // Counts events since the last Clear, including those that arrived before the call, so a report
  // that beats the wait is not lost. The target is "at least n"; false means that kWait ran out.
  // Tests assert on the result before they index into Of.
  bool Wait(const std::string& name, size_t n = 1) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cond_.wait_for(lock, kWait, [&] { return CountLocked(name) >= n; });
  }
  // Returns copies in order of arrival, so the caller can index and compare them without the lock
  // while further events are being added. A name that was never recorded gives an empty vector.
  std::vector<Event> Of(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Event> out;
    for (const auto& e : events_) {
      if (e.name == name) out.push_back(e);
    }
    return out;
  }
  size_t Count(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    return CountLocked(name);
  }
  size_t Total() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_.size();
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.clear();
  }

 private:
  // The caller must hold mutex_. Wait uses this inside its predicate, where the lock is already
  // taken, so locking here again would deadlock. Each name match adds 1 through the bool.
  size_t CountLocked(const std::string& name) const {
    size_t n = 0;
    for (const auto& e : events_) n += e.name == name;
    return n;
  }
  std::mutex mutex_;
  std::condition_variable cond_;
  std::vector<Event> events_;
};

// Global because the slot callbacks are plain function pointers: they receive a core pointer and
// their values, but nothing that leads back to the fixture. SetUp clears it, so events of an
// earlier test do not count in the next one.
Recorder g_events;

// Keeps a null text apart from an empty one: null gives has_text false and "", while an empty
// string gives has_text true and "". Tests on answers without a body depend on that difference.
Event Ev(const std::string& name, std::vector<int64_t> n, const char* text) {
  return {name, std::move(n), text != nullptr, text ? text : ""};
}
std::string SlotName(int n) { return "slot" + std::to_string(n); }

// A callback is not told which slot it was called through, so the number is compiled in as the
// template argument. SimpleSlot<10> records under "slot10" with the serial first and the reason
// second.
template <int N>
void SimpleSlot(vantor::ServiceCore*, uint32_t c, int r) { g_events.Add(Ev(SlotName(N), {c, r}, nullptr)); }
template <int N>
void JsonSlot(vantor::ServiceCore*, uint32_t c, int r, const char* t) { g_events.Add(Ev(SlotName(N), {c, r}, t)); }
// The cast is required: putting a uint64_t into a braced int64_t list is a narrowing conversion
// and would not compile. The uint32_t serials of the other slots fit without one.
template <int N>
void VersionJsonSlot(vantor::ServiceCore*, uint64_t v, const char* t) {
  g_events.Add(Ev(SlotName(N), {static_cast<int64_t>(v)}, t));
}
template <int N>
void TextSlot(vantor::ServiceCore*, const char* t) { g_events.Add(Ev(SlotName(N), {}, t)); }
void VersionSlot(vantor::ServiceCore*, uint64_t v) { g_events.Add(Ev("slot68", {static_cast<int64_t>(v)}, nullptr)); }
template <int N>
void VarJsonSlot(vantor::ServiceCore*, int var, const char* t) { g_events.Add(Ev(SlotName(N), {var}, t)); }
void TraceSlot(vantor::ServiceCore*, int e, int l, int p, int64_t s) { g_events.Add(Ev("slot78", {e, l, p, s}, nullptr)); }

// Formatted JSON without its layout whitespace (no text value here holds
// an escaped quote).
std::string Compact(const std::string& json) {
  std::string out;
  bool in_text = false;
  for (char ch : json) {
    if (ch == '"') in_text = !in_text;
    // Spaces inside a quoted text are kept, since in_text is true there. The closing quote has
    // already switched in_text off when it gets here, but it is no whitespace and so is copied as
    // well.
    if (in_text || (ch != '\n' && ch != '\t' && ch != ' ')) out += ch;
  }
  return out;
}

// Plays the core for the manager under test. Requests leave through Send over a real socket,
// frames from the server go back into the manager through Connection, and what the manager reports
// ends up in g_events, either through a numbered slot or through one of the overridden methods.
class PushCore : public vantor::ServiceManagerPeers {
 public:
  class Connection : public TcpClient {
   public:
    explicit Connection(PushCore* core) : core_(core) {}
    // Shutdown is called while the overrides of this class still exist. Once the base destructor
    // runs, virtual calls from the client no longer reach them.
    ~Connection() override { Shutdown(); }
    void onConnected() override { core_->connected = true; }
    void onClosed() override {}
    void onError(int) override {}
    // The manager pointer is null until SetUp stores it and again after TearDown, and a frame that
    // comes in at such a time is dropped. The atomic load gives one consistent pointer for both
    // the check and the call.
    void onMessage(const std::string& frame) override {
      if (auto* manager = core_->manager.load()) manager->putResData(frame.data(), static_cast<int>(frame.size()));
    }

   private:
    PushCore* core_;
  };

  PushCore() : connection(this) {
    // A std::array of pointers starts out indeterminate, so it is filled first. Indexes that are
    // not assigned below then give a null slot from callbackSlot. When a slot is added, its index
    // and its template number must match, as the tests look events up by that number.
    slots_.fill(nullptr);
    using vantor::ToCoreSlot;
    slots_[8] = ToCoreSlot(&JsonSlot<8>);
    slots_[10] = ToCoreSlot(&SimpleSlot<10>);
    slots_[11] = ToCoreSlot(&JsonSlot<11>);
    slots_[12] = ToCoreSlot(&JsonSlot<12>);
    slots_[22] = ToCoreSlot(&SimpleSlot<22>);
    slots_[23] = ToCoreSlot(&SimpleSlot<23>);
    slots_[44] = ToCoreSlot(&SimpleSlot<44>);
    slots_[45] = ToCoreSlot(&VarJsonSlot<45>);
    slots_[46] = ToCoreSlot(&JsonSlot<46>);
    slots_[47] = ToCoreSlot(&SimpleSlot<47>);
    slots_[48] = ToCoreSlot(&SimpleSlot<48>);
    slots_[49] = ToCoreSlot(&SimpleSlot<49>);
    slots_[50] = ToCoreSlot(&SimpleSlot<50>);
    slots_[51] = ToCoreSlot(&JsonSlot<51>);
    slots_[52] = ToCoreSlot(&JsonSlot<52>);
    slots_[53] = ToCoreSlot(&SimpleSlot<53>);
    slots_[54] = ToCoreSlot(&JsonSlot<54>);
    slots_[55] = ToCoreSlot(&SimpleSlot<55>);
    slots_[56] = ToCoreSlot(&SimpleSlot<56>);
    slots_[57] = ToCoreSlot(&JsonSlot<57>);
    slots_[58] = ToCoreSlot(&JsonSlot<58>);
    slots_[59] = ToCoreSlot(&SimpleSlot<59>);
    slots_[60] = ToCoreSlot(&SimpleSlot<60>);
    slots_[61] = ToCoreSlot(&SimpleSlot<61>);
    slots_[62] = ToCoreSlot(&SimpleSlot<62>);
    slots_[64] = ToCoreSlot(&VersionJsonSlot<64>);
    slots_[65] = ToCoreSlot(&VersionJsonSlot<65>);
    slots_[66] = ToCoreSlot(&VersionJsonSlot<66>);
    slots_[67] = ToCoreSlot(&TextSlot<67>);
    // Slots 68 and 78 have signatures that no other slot here shares, so their callbacks are
    // ordinary functions with the event name written into them.
    slots_[68] = ToCoreSlot(&VersionSlot);
    slots_[69] = ToCoreSlot(&TextSlot<69>);
    slots_[70] = ToCoreSlot(&TextSlot<70>);
    slots_[71] = ToCoreSlot(&TextSlot<71>);
    slots_[78] = ToCoreSlot(&TraceSlot);
    slots_[101] = ToCoreSlot(&TextSlot<101>);
    slots_[115] = ToCoreSlot(&SimpleSlot<115>);
    slots_[116] = ToCoreSlot(&VarJsonSlot<116>);
  }

  // With the gate closed, the calling thread reports itself as held and sleeps until OpenGate.
  // That keeps one request in the middle of its send while a test queues more behind it, which
  // makes the queue order visible in the frames the server receives.
  int Send(const char* data, size_t length) override {
    std::unique_lock<std::mutex> lock(gate_lock_);
    if (gate_closed_) {
      held_ = true;
      gate_cond_.notify_all();
      gate_cond_.wait(lock, [&] { return !gate_closed_; });
    }
    // The gate lock is given up before the socket write, so a slow write does not block CloseGate,
    // WaitHeld or OpenGate.
    lock.unlock();
    return connection.Send(data, length, "");
  }
  // A negative index turns into a huge size_t, so at() throws for it just as it does for an index
  // past the end.
  vantor::CoreCallbackSlot callbackSlot(int index) override { return slots_.at(static_cast<size_t>(index)); }
  // The tests decode protodata straight from the frames the server captured, which works only
  // while requests travel unenciphered. Pushes are independent of this: the push table marks row
  // by row which ones are enciphered.
  bool messageEncryptEnabled() override { return false; }

  void registrationStateChanged(uint32_t c, int r, int state, const char* text) override {
    g_events.Add(Ev("slot1", {c, r, state}, text));
  }
  void onPushAuthState(const MsgLiteInner&) override { g_events.Add(Ev("onPushAuthState", {}, nullptr)); }
  void parlix_onManageConference(uint32_t c, int r, const std::string& json) override {
    g_events.Add(Ev("conference", {c, r}, json.c_str()));
  }
  void onAsynAgoraLiveResp(uint32_t c, int msg_type, int r, const std::string& json) override {
    g_events.Add(Ev("agora", {c, msg_type, r}, json.c_str()));
  }
  void parlix_onConferenceNotification(int var, const std::string& json) override {
    g_events.Add(Ev("conferenceNotify", {var}, json.c_str()));
  }
  int parlix_onManageChatroom(uint32_t c, int r, int type, const char* data, int length) override {
    // Data comes with a length, so the text is built from both instead of relying on a terminator.
    // Passing it on through c_str() cuts it at the first zero byte, which is enough for the plain
    // texts used here.
    g_events.Add(Ev("chatroom", {c, r, type}, std::string(data, static_cast<size_t>(length)).c_str()));
    // An arbitrary value unlike the usual 200 or 0, so a test can see that the manager hands back
    // the chatroom service's own result.
    return 7;
  }
  void parlix_onChatroomNotification(int type, const char* data, int length) override {
    g_events.Add(Ev("chatroomNotify", {type}, std::string(data, static_cast<size_t>(length)).c_str()));
  }
  void AddMediaInfoRequest(int media_type, const std::string& json) override {
    g_events.Add(Ev("mediaInfo", {media_type}, json.c_str()));
  }
  void SipMessageCmdData(int var, const std::string& json) override {
    g_events.Add(Ev("callMachine", {var}, json.c_str()));
  }
  int parlix_core_chang_connetcted_tcp(const char* host, int port, int policy, int type) override {
    g_events.Add(Ev("transfer", {port, policy, type}, host));
    return 0;
  }
  void DownloadServerFile(uint32_t version, const char* url, int kind) override {
    g_events.Add(Ev("download", {version, kind}, url));
  }
  void PingServer(int kind, int upload, const std::string& client_ip, const std::string& host, int port, int type,
                  int count, int timeout, int interval) override {
    g_events.Add(Ev("ping", {kind, upload, port, type, count, timeout, interval}, (client_ip + "|" + host).c_str()));
  }
  void PostCallIdMessage(const std::string& call_id, int message_id) override {
    g_events.Add(Ev("callId", {message_id}, call_id.c_str()));
  }

  void CloseGate() {
    std::lock_guard<std::mutex> lock(gate_lock_);
    gate_closed_ = true;
    // Forgets an earlier hold. Otherwise WaitHeld could return at once for a send that passed the
    // gate in a previous round.
    held_ = false;
  }
  // True once a send waits at the closed gate: requests queued from then on
  // cannot join its write.
  bool WaitHeld() {
    std::unique_lock<std::mutex> lock(gate_lock_);
    // The predicate is checked before sleeping, so a send that reached the gate before this call
    // counts too. False means that nothing arrived within 30 seconds.
    return gate_cond_.wait_for(lock, std::chrono::seconds(30), [&] { return held_; });
  }
  // May be called when the gate is already open, as TearDown does after every test; it then merely
  // wakes nobody.
  void OpenGate() {
    {
      std::lock_guard<std::mutex> lock(gate_lock_);
      gate_closed_ = false;
    }
    gate_cond_.notify_all();
  }
  void Unset(int index) { slots_.at(static_cast<size_t>(index)) = nullptr; }

  // Manager and connected come before connection in the declaration order, so they are destroyed
  // after it. The connection's callbacks use both, and they must stay valid until its destructor
  // has shut it down.
  std::atomic<QuvserviceManage*> manager{nullptr};
  std::atomic<bool> connected{false};
  Connection connection;

 private:
  std::array<vantor::CoreCallbackSlot, vantor::kCoreCallbackSlots> slots_;
  std::mutex gate_lock_;
  std::condition_variable gate_cond_;
  bool gate_closed_ = false;
  bool held_ = false;
};

template <class M>
M DecodeData(const std::string& bytes) {
  M m;
  // A non-fatal check, because gtest's fatal assertions can be used only in functions that return
  // void. After a failed decode the caller still gets a message, and its own comparisons run on
  // whatever that holds.
  EXPECT_EQ(vantor::proto::DecodeStatus::kOk, vantor::proto::DecodeDelimited(bytes, &m));
  return m;
}

template <class M>
AnswerRule OkWith(const M& payload) {
  // Leaves the kind of the rule at its default and adds only a length-delimited payload. A bare
  // AnswerRule() is therefore the same answer without a body.
  AnswerRule rule;
  rule.payload = vantor::proto::EncodeDelimited(payload);
  return rule;
}

AnswerRule ErrorRule(uint32_t code) {
  AnswerRule rule;
  rule.kind = AnswerRule::Kind::kError;
  rule.error_code = code;
  return rule;
}

// The wrapper in which conference and live answers travel.
template <class M>
std::string Wrapped(uint32_t msg_type, const M& inner) {
  // There are two delimited layers: the inner message is encoded with its own length prefix into
  // data, and then the wrapper gets one too. A reader must strip both, first the wrapper and then
  // its data.
  comm::MsgDataInner wrapper;
  wrapper.set_msgtype(msg_type);
  wrapper.set_data(vantor::proto::EncodeDelimited(inner));
  return vantor::proto::EncodeDelimited(wrapper);
}

// Builds what the server would send so that a test can call a handler directly, without the
// socket. The handler then runs on the test thread and its reports are recorded when it returns,
// so no Wait is needed. The client number stays unset, and empty data leaves protodata absent
// instead of present and empty.
MsgLiteInner Envelope(uint32_t type, uint32_t code, const std::string& data) {
  MsgLiteInner m;
  m.set_prototype(type);
  m.set_protoerrorcode(code);
  if (!data.empty()) m.set_protodata(data);
  return m;
}

std::string Hex(const std::string& bytes) {
  std::string out;
  char b[4];
  // Iterating as unsigned char keeps bytes from 0x80 up at two digits; a signed char would be
  // widened to a negative int and overflow the two-digit form.
  for (unsigned char c : bytes) {
    std::snprintf(b, sizeof b, "%02X ", c);
    out += b;
  }
  if (!out.empty()) out.pop_back();
  return out;
}

// Gives each test its own server, connection and manager, joined over the loopback address. Tests
// either send requests and look at the frames and the answers, or call the manager's handlers
// directly with a built envelope.
class MeetingPushTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_events.Clear();
    ASSERT_TRUE(server_.Start());
    vantor::ServiceManagerTimings timings;
    // Short waits keep the manager's loops quick, so neither sending nor stopping slows the tests
    // down.
    timings.queue_wait = 10ms;
    timings.sync_wait = 10ms;
    // A fixed clock makes derived times exact: 1700000000000 ms is second 1700000000, to which the
    // trace test adds its time-out.
    timings.now_ms = [] { return 1700000000000ull; };
    manager_ = std::make_unique<QuvserviceManage>(&core_, timings);
    // Commands that name their receivers are compared with this account, so "alice;bob" concerns
    // this client and "bob" does not.
    manager_->setLoginUserName("alice");
    manager_->setMessageContentKey(kKey);
    // Set before Connect, so that no frame can arrive while the core still has no manager to give
    // it to.
    core_.manager = manager_.get();
    core_.connection.Connect("127.0.0.1", server_.port());
    ASSERT_TRUE(SignalServer::WaitFor([&] { return core_.connected.load(); }, kWait));
    // Pushes go to the connections the server has taken in.
    ASSERT_TRUE(SignalServer::WaitFor([&] { return server_.open_connections() == 1; }, kWait));
  }
  void TearDown() override {
    // The gate opens first: if a test stopped early with it closed, a sending thread would still
    // be asleep in Send, and stopping the threads could wait for it without end.
    core_.OpenGate();
    manager_->stopThreads();
    // Cleared before the members are destroyed, because the connection outlives the manager and
    // would otherwise pass later frames to a dead object.
    core_.manager = nullptr;
  }

  // The n-th frame the server received (0-based), waiting for it.
  MsgLiteInner Frame(size_t n) {
    EXPECT_TRUE(SignalServer::WaitFor([&] { return server_.Received().size() > n; }, kWait));
    const auto all = server_.Received();
    // If the frame never came, the failure is already recorded and an empty message is returned,
    // so the checks that follow fail by comparison and do not read past the end.
    return n < all.size() ? all[n] : MsgLiteInner();
  }
  // Waits until every queued request reached the server.
  void Drain(size_t n) { ASSERT_TRUE(SignalServer::WaitFor([&] { return server_.Received().size() >= n; }, kWait)); }

  // Members are destroyed in reverse order: first the manager, then the core with its connection,
  // and the server last. The manager holds a pointer to core_, so core_ must stay declared ahead
  // of it.
  SignalServer server_;
  PushCore core_;
  std::unique_ptr<QuvserviceManage> manager_;
};

// --- meetings ---

TEST_F(MeetingPushTest, MeetingRequestsCheckTheirArgumentsAndCodeTheirFlags) {
  // Frames are numbered by the requests that were accepted. A refused call returns its code,
  // leaves the serial at 0 and sends nothing, so Frame(0) below is the first successful request
  // and not the refused one before it.
  int32_t serial = 0;
  EXPECT_EQ(171130, manager_->AsynCreateMultimediaMeeting(&serial, 1, "", "pw", "", 0, 0, true, true, "", 0, "",
                                                          false));
  EXPECT_EQ(0, serial);
  ASSERT_EQ(0, manager_->AsynCreateMultimediaMeeting(&serial, 2, "standup", "", "", 3, 4, true, true, "dom", 5, "",
                                                     false));
  const MsgLiteInner create = Frame(0);
  EXPECT_EQ(47u, create.prototype());
  EXPECT_EQ(static_cast<uint32_t>(serial), create.protoclientno());
  const auto meeting = DecodeData<CreateMultimediaMeetingInner>(create.protodata());
  // Flags are coded with 1 and 2, and which of them means yes depends on the field: further down,
  // a false isAsc goes out as 2, while a false isvoip goes out as 1.
  EXPECT_EQ(1u, meeting.autoclose());
  EXPECT_EQ(2u, meeting.autodelete());
  EXPECT_EQ(2u, meeting.isprivate());
  // The domain travels in Base64 ("dom" becomes "ZG9t"). Empty texts are left out altogether, as
  // the absent password and keywords show.
  EXPECT_EQ("ZG9t", meeting.domain());
  EXPECT_FALSE(meeting.has_password());
  EXPECT_FALSE(meeting.has_keywords());

  // Missing texts are checked before the authority.
  serial = 0;
  EXPECT_EQ(171130, manager_->AsynSetConfUserState(&serial, 1, "", 3, "bob", false, "", ""));
  // With the meeting id filled in, the same call gets past the text check and is refused for its
  // value 3. The accepted call after it differs from this one only in having 2 there.
  EXPECT_EQ(171145, manager_->AsynSetConfUserState(&serial, 1, "m-1", 3, "bob", false, "", ""));
  EXPECT_EQ(0, serial);
  ASSERT_EQ(0, manager_->AsynSetConfUserState(&serial, 1, "m-1", 2, "bob", false, "", ""));
  const auto state = DecodeData<SetConfUserStateInner>(Frame(1).protodata());
  EXPECT_EQ(1u, state.isvoip());
  EXPECT_FALSE(state.has_state());

  // Paging travels only with a page above 0.
  serial = 0;
  ASSERT_EQ(0, manager_->AsynQueryMultiMediaMeetings(&serial, 2, "", 0, 10, true));
  // Encoding the decoded message again compares its whole content at once. Only field 1 with the
  // value 2 is left, so the page size of 10 and the sort order were dropped along with page 0.
  EXPECT_EQ("08 02", Hex(DecodeData<GetMeetingListInner>(Frame(2).protodata()).SerializeAsString()));
  serial = 0;
  ASSERT_EQ(0, manager_->AsynQueryMultiMediaMeetings(&serial, 2, "", 1, 0, false));
  const auto paged = DecodeData<GetMeetingListInner>(Frame(3).protodata());
  EXPECT_EQ(1u, paged.page());
  // With page 1, the page size is sent even though it is 0, so its presence follows the page and
  // not its own value.
  EXPECT_TRUE(paged.has_pagesize());
  EXPECT_EQ(2u, paged.isasc());

  // Invitations: one entry per element with an account, letter case of the
  // keys ignored.
  serial = 0;
  EXPECT_EQ(171130, manager_->AsynInviteJoinMultiMediaMeeting(&serial, "m-1", "not json", true, true, "", "", "", ""));
  EXPECT_EQ(171130, manager_->AsynInviteJoinMultiMediaMeeting(&serial, "", "{}", true, true, "", "", "", ""));
  // Three elements give two members: "C" has only a nick and is skipped. For "A" the given isvoip
  // of 0 becomes 1, and "B", which has no such key, gets 2.
  ASSERT_EQ(0, manager_->AsynInviteJoinMultiMediaMeeting(
                   &serial, "m-1", R"({"Members":[{"useracc":"A","isvoip":0},{"UserAcc":"B"},{"nick":"C"}]})", true,
                   false, "", "sdk", "", ""));
  const MsgLiteInner invite = Frame(4);
  EXPECT_EQ(52u, invite.prototype());
  const auto members = DecodeData<InviteJoinChatRoomInner>(invite.protodata());
  EXPECT_EQ(1u, members.chatroomtype());
  EXPECT_EQ(2u, members.isspeak());
  EXPECT_EQ(1u, members.islisten());
  EXPECT_EQ("c2Rr", members.sdkuserdata());
  ASSERT_EQ(2, members.members_size());
  EXPECT_EQ("A", members.members(0).useracc());
  EXPECT_EQ(1u, members.members(0).isvoip());
  EXPECT_EQ("B", members.members(1).useracc());
  EXPECT_EQ(2u, members.members(1).isvoip());

  // Interphones: at least one member; voice mode only above 0.
  const char* names[] = {"a", "b"};
  serial = 0;
  EXPECT_EQ(171130, manager_->AsynCreateInterphoneMeeting(&serial, names, 0, 0, true));
  // A null name in the middle of the list refuses the whole request, so no shortened member list
  // is sent.
  const char* holed[] = {"a", nullptr};
  EXPECT_EQ(171130, manager_->AsynCreateInterphoneMeeting(&serial, holed, 2, 0, true));
  ASSERT_EQ(0, manager_->AsynCreateInterphoneMeeting(&serial, names, 2, 0, true));
  // Field 1 appears twice, once for "a" and once for "b", followed by field 3 with the value 2.
  // The voice mode of 0 has left no bytes.
  EXPECT_EQ("0A 01 61 0A 01 62 18 02",
            Hex(DecodeData<CreateInterphoneInner>(Frame(5).protodata()).SerializeAsString()));

  // Dismissal bytes; share and stop-share differ only in their protoType.
  serial = 0;
  ASSERT_EQ(0, manager_->AsynDismissMultiMediaMeeting(&serial, 1, "123"));
  EXPECT_EQ("08 01 12 03 31 32 33",
            Hex(DecodeData<DismissMultimediaMeetingInner>(Frame(6).protodata()).SerializeAsString()));
  serial = 0;
  ASSERT_EQ(0, manager_->AsynShareData(&serial, 1, "m-1", "bob", 132));
  serial = 0;
  ASSERT_EQ(0, manager_->AsynShareData(&serial, 1, "m-1", "bob", 133));
  EXPECT_EQ(132u, Frame(7).prototype());
  EXPECT_EQ(133u, Frame(8).prototype());
  // The bodies are identical byte for byte, so the envelope's type is all that tells the server
  // whether sharing starts or stops.
  EXPECT_EQ(Frame(7).protodata(), Frame(8).protodata());
  // Reset once more so that the final check means something: a 0 at the end shows that neither
  // refused type was given a serial.
  serial = 0;
  EXPECT_EQ(171030, manager_->AsynShareData(&serial, 1, "m-1", "bob", 20));
  EXPECT_EQ(171030, manager_->AsynPublishVideo(&serial, "m-1", 21));
  EXPECT_EQ(0, serial);
}

// One rule per request type is set before anything is sent, so each answer is ready when its
// request arrives. The answers are then looked up by slot and serial, which makes the check
// independent of the order in which they come back.
TEST_F(MeetingPushTest, MeetingAnswersReachTheirSlots) {
  CreateMultimediaMeetingRespInner created;
  created.set_meetingid("m-9");
  server_.SetRule(47, OkWith(created));
  GetMeetingMembersRespInner no_members;
  // This answer decodes and does hold a field, but no member entries. It is therefore reported as
  // a success without text.
  no_members.set_voipprefix("v");
  server_.SetRule(51, OkWith(no_members));
  GetMeetingListRespInner list;
  MeetingRoomInner* room = list.add_meetings();
  room->set_meetingid("m-1");
  room->set_square(3);
  list.set_page(1);
  // The wire code 2 is turned back for the JSON: the expected text has "isAsc":0.
  list.set_isasc(2);
  server_.SetRule(50, OkWith(list));
  ControlInterphoneMicRespInner mic;
  mic.set_controller("bob");
  server_.SetRule(54, OkWith(mic));
  server_.SetRule(133, ErrorRule(404));
  // An empty rule is a success without a body, which is enough for an answer that reports just a
  // serial and a reason.
  server_.SetRule(58, AnswerRule());

  int32_t s_create = 0, s_members = 0, s_list = 0, s_mic = 0, s_unshare = 0, s_unpublish = 0;
  ASSERT_EQ(0, manager_->AsynCreateMultimediaMeeting(&s_create, 1, "x", "", "", 0, 0, false, false, "", 0, "", true));
  ASSERT_EQ(0, manager_->AsynQueryMultiMeetingMembers(&s_members, 1, "m-1"));
  ASSERT_EQ(0, manager_->AsynQueryMultiMediaMeetings(&s_list, 1, "", 0, 0, false));
  ASSERT_EQ(0, manager_->AsynControlInterphoneMic(&s_mic, true, "i-1"));
  ASSERT_EQ(0, manager_->AsynShareData(&s_unshare, 1, "m-1", "bob", 133));
  ASSERT_EQ(0, manager_->AsynPublishVideo(&s_unpublish, "m-1", 58));

  const struct {
    const char* slot;
    int32_t serial;
    int reason;
    bool has_text;
    const char* text;
  } rows[] = {
      {"slot46", s_create, 200, true, "m-9"},
      {"slot51", s_members, 200, false, ""},
      {"slot54", s_list, 200, true,
       R"({"meetings":[{"meetingid":"m-1","square":3}],"page":1,"isAsc":0})"},
      {"slot58", s_mic, 200, true, "bob"},
      {"slot50", s_unshare, 404, false, ""},
      {"slot60", s_unpublish, 200, false, ""},
  };
  for (const auto& row : rows) {
    // Fatal on purpose: the next statement takes element 0, which does not exist if the slot was
    // never called.
    ASSERT_TRUE(g_events.Wait(row.slot)) << row.slot;
    const Event e = g_events.Of(row.slot)[0];
    // Serials are int32_t at the call and uint32_t in the callback. Casting both sides to uint32_t
    // keeps the comparison right even for a serial with the top bit set.
    EXPECT_EQ(static_cast<uint32_t>(row.serial), static_cast<uint32_t>(e.n[0])) << row.slot;
    EXPECT_EQ(row.reason, e.n[1]) << row.slot;
    EXPECT_EQ(row.has_text, e.has_text) << row.slot;
    EXPECT_EQ(row.text, Compact(e.text)) << row.slot;
  }
  // The microphone answer is not the sign-in manager's, and only once.
  EXPECT_EQ(1u, g_events.Count("slot58"));

  // A members answer that does not decode reports 171132 and no text.
  EXPECT_EQ(171132, manager_->onAsynQueryMultiMeetingMembers(Envelope(51, 200, "\x05\x01")));
  const auto bad = g_events.Of("slot51");
  ASSERT_EQ(2u, bad.size());
  EXPECT_EQ(171132, bad[1].n[1]);
  EXPECT_FALSE(bad[1].has_text);
}

// Calls the handlers with hand-built envelopes, so the rendering is tested without requests or
// waiting. What is absent on the wire must be absent from the JSON as well, and must not turn into
// a default value.
TEST_F(MeetingPushTest, MeetingReadersRenderOnlyWhatTheyHold) {
  // A list without isAsc has no key; counts without meetings render nothing.
  GetMeetingListRespInner list;
  list.add_meetings()->set_meetingid("m-1");
  EXPECT_EQ(200, manager_->onAsynQueryMultiMediaMeetings(Envelope(50, 200, vantor::proto::EncodeDelimited(list))));
  GetMeetingListRespInner counts;
  counts.set_totalrecords(3);
  EXPECT_EQ(200, manager_->onAsynQueryMultiMediaMeetings(Envelope(50, 200, vantor::proto::EncodeDelimited(counts))));
  const auto lists = g_events.Of("slot54");
  ASSERT_EQ(2u, lists.size());
  EXPECT_EQ(R"({"meetings":[{"meetingid":"m-1"}]})", Compact(lists[0].text));
  EXPECT_FALSE(lists[1].has_text);

  // Member entries: keys in their fixed order, field 9 never shown.
  GetMeetingMembersRespInner members;
  MeetingMemberInner* m = members.add_members();
  // The fields are set in a different order from the expected text, which has the member first and
  // forbid last. The value in sparetext9 must not show up anywhere.
  m->set_forbid("f");
  m->set_state("s");
  m->set_sparetext9("nine");
  m->set_datasource("ds");
  m->set_videosource("vs");
  m->set_type(2);
  m->set_member("bob");
  EXPECT_EQ(200, manager_->onAsynQueryMultiMeetingMembers(Envelope(51, 200, vantor::proto::EncodeDelimited(members))));
  ASSERT_EQ(1u, g_events.Count("slot51"));
  EXPECT_EQ(R"({"members":[{"member":"bob","type":2,"videosource":"vs","datasource":"ds","state":"s","forbid":"f"}]})",
            Compact(g_events.Of("slot51")[0].text));

  // A set calltype 0 is no three-party notice; 305 and 999 are handed on;
  // the video state is rendered one up.
  for (uint32_t var : {305u, 999u}) {
    SipMessageCmdDataInner cmd;
    cmd.set_var(var);
    // The field is set, so it is rendered as "calltype":0, but the notice still goes to slot 45
    // and not to slot 116. Presence decides about the text and the value decides about the slot.
    cmd.set_calltype(0);
    cmd.set_videostate(2);
    EXPECT_EQ(200, manager_->onSipMessageCmdData(Envelope(59, 200, vantor::proto::EncodeDelimited(cmd))));
  }
  EXPECT_EQ(0u, g_events.Count("slot116"));
  const auto commands = g_events.Of("slot45");
  ASSERT_EQ(2u, commands.size());
  EXPECT_EQ((std::vector<int64_t>{305}), commands[0].n);
  EXPECT_EQ(R"({"var":305,"videostate":3,"calltype":0})", Compact(commands[0].text));
  EXPECT_EQ((std::vector<int64_t>{999}), commands[1].n);
}

// --- conference carrier and routed answers ---

TEST_F(MeetingPushTest, ConferenceRequestGoesToTheFrontWithBase64Content) {
  // With the first request stuck in the gate, the ones after it pile up in the queue, and their
  // order there becomes the order of the frames. Without the gate, each could be sent before the
  // next was queued and the test would prove nothing.
  core_.CloseGate();
  int32_t first = 0, second = 0, conference = 0;
  ASSERT_EQ(0, manager_->AsynGetTopContact(&first));  // held in the send gate
  ASSERT_TRUE(core_.WaitHeld());
  ASSERT_EQ(0, manager_->AsynGetOnlineMultiDevice(&second));
  EXPECT_EQ(171130, manager_->AsynManageConference(&conference, "conf-1", 3, "", "{}"));
  EXPECT_EQ(171130, manager_->AsynManageConference(&conference, "conf-1", 3, nullptr, "{}"));
  // The two refused calls above leave no frame behind, so four frames are expected in total: the
  // held one, two conference requests and the device query.
  ASSERT_EQ(0, manager_->AsynManageConference(&conference, "conf-1", 3, "/REST/Conference/Info?source=SDK",
                                              R"({"confId":"c"})"));
  int32_t plain = 0;
  ASSERT_EQ(0, manager_->AsynManageConference(&plain, "", 4, "/REST/Conference/Create?source=SDK", ""));
  core_.OpenGate();
  Drain(4);
  const auto frames = server_.Received();
  EXPECT_EQ(78u, frames[0].prototype());
  // Conference requests jump the queue (the later one goes first).
  EXPECT_EQ(30u, frames[1].prototype());
  EXPECT_EQ(static_cast<uint32_t>(plain), frames[1].protoclientno());
  EXPECT_EQ(30u, frames[2].prototype());
  EXPECT_EQ(11u, frames[3].prototype());

  const MsgLiteInner sent = frames[2];
  // The conference id travels in the envelope's router field, outside the wrapped request. The
  // second request had an empty id and has no such field at all.
  EXPECT_EQ("conf-1", sent.protorouter());
  const auto wrapper = DecodeData<comm::MsgDataInner>(sent.protodata());
  EXPECT_EQ(3u, wrapper.msgtype());
  const auto request = DecodeData<ConferenceMessageInner>(wrapper.data());
  EXPECT_EQ("/REST/Conference/Info?source=SDK", request.path());
  // The path stays readable while the content is in Base64. An empty content is left out rather
  // than encoded to an empty string.
  EXPECT_EQ(vantor::proto::Base64Encode(R"({"confId":"c"})"), request.content());
  EXPECT_FALSE(DecodeData<ConferenceMessageInner>(DecodeData<comm::MsgDataInner>(frames[1].protodata()).data())
                   .has_content());
  EXPECT_FALSE(frames[1].has_protorouter());
}

TEST_F(MeetingPushTest, ConferenceAndLiveAnswersReachTheConferenceService) {
  ConferenceMessageRespInner answer;
  // The text is in Base64 inside the answer, inside a wrapper of type 3. The service must receive
  // it with all layers removed.
  answer.set_res(vantor::proto::Base64Encode(R"({"ok":1})"));
  AnswerRule rule;
  rule.payload = Wrapped(3, answer);
  server_.SetRule(30, rule);
  int32_t serial = 0;
  ASSERT_EQ(0, manager_->AsynManageConference(&serial, "", 3, "/REST/Conference/Info?source=SDK", ""));
  ASSERT_TRUE(g_events.Wait("conference"));
  auto conf = g_events.Of("conference")[0];
  EXPECT_EQ(static_cast<uint32_t>(serial), static_cast<uint32_t>(conf.n[0]));
  EXPECT_EQ(200, conf.n[1]);
  EXPECT_EQ(R"({"ok":1})", conf.text);

  // A wrapper that does not decode, and a text that is no Base64: 171132, empty.
  EXPECT_EQ(171132, manager_->onAsynManageConference(Envelope(30, 200, "\x03\x0A")));
  ConferenceMessageRespInner not_base64;
  not_base64.set_res("@@@");
  EXPECT_EQ(171132, manager_->onAsynManageConference(Envelope(30, 200, Wrapped(3, not_base64))));
  // No text field: a success with an empty text.
  EXPECT_EQ(200, manager_->onAsynManageConference(Envelope(30, 200, Wrapped(3, ConferenceMessageRespInner()))));
  const auto confs = g_events.Of("conference");
  // One answer came over the network and three from the direct calls. Failures are reported to the
  // service too, with an empty text, so a caller waiting for the answer is not left without one.
  ASSERT_EQ(4u, confs.size());
  EXPECT_EQ(171132, confs[1].n[1]);
  EXPECT_EQ("", confs[1].text);
  EXPECT_EQ(171132, confs[2].n[1]);
  EXPECT_EQ("", confs[2].text);
  EXPECT_EQ(200, confs[3].n[1]);

  // A failed live answer still asks for the media info, with msgType -1.
  server_.SetRule(35, ErrorRule(404));
  AgoraLiveMessage::AgoraLiveMessageInner live;
  live.set_agoraappid("app");
  live.set_channelname("ch");
  const std::string bytes = vantor::proto::EncodeDelimited(live);
  int32_t live_serial = 0;
  ASSERT_EQ(0, manager_->PacketSerializeMsgDataToReq(&live_serial, 35, 1, bytes.data(),
                                                     static_cast<int>(bytes.size()), "", true, 0, false));
  ASSERT_TRUE(g_events.Wait("agora"));
  // One answer causes two reports, and the second may not be recorded yet when the first is, so
  // each needs its own wait.
  ASSERT_TRUE(g_events.Wait("mediaInfo"));
  const auto agora = g_events.Of("agora")[0];
  EXPECT_EQ(static_cast<uint32_t>(live_serial), static_cast<uint32_t>(agora.n[0]));
  EXPECT_EQ(-1, agora.n[1]);
  EXPECT_EQ(404, agora.n[2]);
  EXPECT_EQ("", agora.text);
  EXPECT_EQ(2, g_events.Of("mediaInfo")[0].n[0]);
  EXPECT_EQ("", g_events.Of("mediaInfo")[0].text);
  // A live answer without its text is a failure.
  AgoraLiveMessage::AgoraLiveMessageRespInner empty;
  EXPECT_EQ(171132, manager_->onAsynManageAgoraLive(Envelope(35, 200, Wrapped(2, empty))));
  // Here the wrapper did decode, so its type 2 is reported even though the answer counts as a
  // failure.
  EXPECT_EQ(2, g_events.Of("agora")[1].n[1]);
  AgoraLiveMessage::AgoraLiveMessageRespInner started;
  started.set_res(vantor::proto::Base64Encode("{}"));
  EXPECT_EQ(200, manager_->onAsynManageAgoraLive(Envelope(35, 200, Wrapped(1, started))));
  EXPECT_EQ("{}", g_events.Of("agora")[2].text);
  // Index 2 exists because each of the three answers so far also asked for the media info, the two
  // failed ones included.
  EXPECT_EQ("{}", g_events.Of("mediaInfo")[2].text);
}

TEST_F(MeetingPushTest, CallAnswerPostsTheCallIdStoredAtSendTime) {
  // Puts a finished request into the queue by hand so that the call id can be chosen freely.
  // Serial and type are given twice, in the encoded frame that the server reads and on the request
  // object that the manager keeps; the two places must agree.
  auto send_call = [&](uint32_t serial, const std::string& call_id) {
    MsgLiteInner envelope;
    envelope.set_prototype(127);
    envelope.set_protoclientno(serial);
    envelope.set_protodata(vantor::proto::EncodeDelimited(comm::MsgDataInner()));
    auto request = std::make_shared<vantor::ReqMessage>();
    request->frameData = vantor::proto::EncodeDelimited(envelope);
    request->clientNo = static_cast<int32_t>(serial);
    request->protoType = 127;
    // Kept on the client side only: it is not part of the encoded frame. The answers below carry
    // no call id either, so the posted one can only come from this stored request.
    request->extraData = call_id;
    manager_->PutBackReqMessage(request);
  };
  // Queued rules are used up one by one: the first call is accepted and the second refused with
  // 480. Waiting for the first report before sending the second call fixes which rule each one
  // gets.
  server_.QueueRule(127, AnswerRule());
  server_.QueueRule(127, ErrorRule(480));
  send_call(31, "call-ok");
  ASSERT_TRUE(g_events.Wait("callId", 1));
  send_call(32, "call-refused");
  ASSERT_TRUE(g_events.Wait("callId", 2));
  const auto posts = g_events.Of("callId");
  EXPECT_EQ(200, posts[0].n[0]);
  EXPECT_EQ("call-ok", posts[0].text);
  // A refusal posts 203 and not the server's own 480.
  EXPECT_EQ(203, posts[1].n[0]);
  EXPECT_EQ("call-refused", posts[1].text);

  // Chatroom answers go to the chatroom service, which gives the result.
  EXPECT_EQ(7, manager_->onAsynManageChatroom(Envelope(163, 200, "room")));
  EXPECT_EQ(163, g_events.Of("chatroom")[0].n[2]);
  EXPECT_EQ("room", g_events.Of("chatroom")[0].text);
}

TEST_F(MeetingPushTest, AccountAndReportRequests) {
  // Each refused call lacks a text it needs, sometimes given as empty and once as null. None of
  // them uses up a serial or sends a frame, so the frame numbers below start at 0.
  int32_t serial = 0;
  EXPECT_EQ(171130, manager_->AsynSetTopContact(&serial, "", true));
  EXPECT_EQ(171130, manager_->AsynQueryMsgReceipt(&serial, "", nullptr));
  EXPECT_EQ(171130, manager_->AsynMakeCallBack(&serial, "a", "", "", "", "", 0));
  EXPECT_EQ(171130, manager_->AsynInviteJoinThreePartConf(&serial, "", "m", ""));
  EXPECT_EQ(171130, manager_->AsynOperateMessage(&serial, "", "", 1));
  EXPECT_EQ(0, serial);

  ASSERT_EQ(0, manager_->AsynSetTopContact(&serial, "bob", false));
  // The false flag is sent as 2, not left out and not sent as 0.
  EXPECT_EQ(2u, DecodeData<SetTopContactInner>(Frame(0).protodata()).istop());
  serial = 0;
  // Both a message id and a version are given, but only the id is sent. Another test passes an
  // empty id with version "7" and is accepted, so one of the two is enough.
  ASSERT_EQ(0, manager_->AsynQueryMsgReceipt(&serial, "msg-1", "9"));
  const auto receipt = DecodeData<QueryMsgReceiptInner>(Frame(1).protodata());
  EXPECT_EQ("msg-1", receipt.messageid());
  EXPECT_FALSE(receipt.has_version());
  serial = 0;
  ASSERT_EQ(0, manager_->AsynMakeCallBack(&serial, "a", "b", "", "B", "ud", 60));
  const auto callback = DecodeData<CallBackActionInner>(Frame(2).protodata());
  EXPECT_EQ("b", callback.called());
  EXPECT_FALSE(callback.has_callerdisplay());
  EXPECT_EQ("B", callback.calleddisplay());

  // Service messages: plain up to 200 bytes, compressed above.
  const std::string plain(200, 'x'), longer(201, 'x');
  serial = 0;
  ASSERT_EQ(0, manager_->AsynSendServiceMessage(&serial, 1, 1, plain.c_str(), "agent", "", "", "P2P"));
  const auto first = DecodeData<MCSendMsgInner>(Frame(3).protodata());
  EXPECT_EQ(plain, first.msgcontent());
  EXPECT_FALSE(first.has_msgcontentlen());
  // The options are sent in Base64: "P2P" becomes "UDJQ".
  EXPECT_EQ("UDJQ", first.extopts());
  serial = 0;
  ASSERT_EQ(0, manager_->AsynSendServiceMessage(&serial, 1, 1, longer.c_str(), "agent", "", "", ""));
  const auto second = DecodeData<MCSendMsgInner>(Frame(4).protodata());
  EXPECT_EQ(201u, second.msgcontentlen());
  std::string inflated;
  EXPECT_EQ(200, vantor::proto::InflateContent(second.msgcontent(), 201, &inflated));
  EXPECT_EQ(longer, inflated);

  // The speed-test result goes to the front, a negative delay left out.
  core_.CloseGate();
  int32_t held = 0, queued = 0, result = 0;
  ASSERT_EQ(0, manager_->AsynGetTopContact(&held));
  ASSERT_TRUE(core_.WaitHeld());
  ASSERT_EQ(0, manager_->AsynGetTopContact(&queued));
  ASSERT_EQ(0, manager_->AsynIpSpeedResult(&result, 5, 0, "10.0.0.1", 80, 3, -1, 4, 9));
  EXPECT_NE(0, result);
  core_.OpenGate();
  Drain(8);
  const MsgLiteInner speed = Frame(6);
  EXPECT_EQ(5u, speed.prototype());
  EXPECT_EQ(static_cast<uint32_t>(result), speed.protoclientno());
  const auto measured = DecodeData<IpSpeedResultInner>(speed.protodata());
  // Only the delay of -1 is missing; the minimum of 4 next to it is sent, so each measurement is
  // judged by itself.
  EXPECT_FALSE(measured.has_averagedelay());
  EXPECT_EQ(4u, measured.mindelay());
  EXPECT_EQ("10.0.0.1", measured.host());
}

TEST_F(MeetingPushTest, JsonAnswersOfDevicesContactsAndReceipts) {
  // An empty device list is a success without text: slot 8 gets the reason 200 and a null text
  // pointer, not an empty JSON object.
  server_.SetRule(11, OkWith(MultiDeviceNotifyInner()));
  GetTopContactRespInner contacts;
  contacts.add_contacts("bob");
  contacts.add_contacts("carol");
  server_.SetRule(78, OkWith(contacts));
  QueryMsgReceiptRespInner receipts;
  UserReceiptInfoInner* read = receipts.add_haveread();
  read->set_useracc("bob");
  read->set_time("12:00");
  // The entry is not dropped but comes out as an empty object, because the time is rendered only
  // together with an account. The list keeps its two elements.
  receipts.add_haveread()->set_time("13:00");  // a time without its account
  server_.SetRule(79, OkWith(receipts));
  // Error answers reach the slot of their request too, with the server's 500 as the reason and the
  // serial of the call.
  server_.SetRule(72, ErrorRule(500));
  int32_t s1 = 0, s2 = 0, s3 = 0, s4 = 0;
  ASSERT_EQ(0, manager_->AsynGetOnlineMultiDevice(&s1));
  ASSERT_EQ(0, manager_->AsynGetTopContact(&s2));
  ASSERT_EQ(0, manager_->AsynQueryMsgReceipt(&s3, "", "7"));
  ASSERT_EQ(0, manager_->AsynOperateMessage(&s4, "7", "", 0));
  ASSERT_TRUE(g_events.Wait("slot8"));
  ASSERT_TRUE(g_events.Wait("slot11"));
  ASSERT_TRUE(g_events.Wait("slot12"));
  ASSERT_TRUE(g_events.Wait("slot62"));
  EXPECT_EQ(200, g_events.Of("slot8")[0].n[1]);
  EXPECT_FALSE(g_events.Of("slot8")[0].has_text);
  EXPECT_EQ(R"({"contacts":["bob","carol"]})", Compact(g_events.Of("slot11")[0].text));
  EXPECT_EQ(R"({"haveread":[{"useracc":"bob","time":"12:00"},{}]})", Compact(g_events.Of("slot12")[0].text));
  EXPECT_EQ(500, g_events.Of("slot62")[0].n[1]);
  EXPECT_EQ(static_cast<uint32_t>(s4), static_cast<uint32_t>(g_events.Of("slot62")[0].n[0]));
}

// --- pushes ---

std::string Delimited(const google::protobuf::MessageLite& m) { return vantor::proto::EncodeDelimited(m); }

// Runs the pushes through the real socket path, one table row at a time, and waits for each report
// before sending the next. Every row has its own event name, so the first event under that name
// belongs to that row.
TEST_F(MeetingPushTest, EachPushTypeReachesItsSlot) {
  ConferenceNotificationInner notification;
  notification.set_var(5);
  // The notification text is plain JSON, unlike the conference answers, whose text is in Base64.
  notification.set_jsonstr(R"({"a":1})");
  comm::MsgDataInner conference_wrapper;
  conference_wrapper.set_data(Delimited(notification));

  MCMDataInner mcm;
  // For this event the content is rendered in Base64 ("hi" becomes "aGk=") and the sender is taken
  // from osunityaccount.
  mcm.set_mcmevent(53);
  mcm.set_version(9);
  mcm.set_osunityaccount("os-1");
  mcm.set_useraccount("u-1");
  MSGDataInner* body = mcm.add_msgdata();
  body->set_msgtype(1);
  body->set_msgcontent("hi");

  PushMsgNotifyInner version;
  version.set_version(77);

  PushMsgInner message;
  message.set_version(5);
  message.set_msgtype(1);
  message.set_msgcontent("hello");
  message.set_msgsender("bob");

  LogUploadInner trace;
  trace.set_nenablelog(1);
  trace.set_level(3);
  trace.set_loguploadpolicy(2);
  // A time-out of 0 gives no end time, and slot 78 gets -1 as its stamp. The other numbers arrive
  // as sent: 1, 3 and 2.
  trace.set_timeout(0);

  SipMessageCmdDataInner sip;
  sip.set_var(601);
  // The receivers are a list divided by semicolons. It contains the signed-in account, so the
  // command goes to slot 45 and also to the call state machine.
  sip.set_who("alice;bob");
  sip.set_videostate(1);
  // This text is valid JSON and is therefore embedded as an object, not as a quoted string. The
  // video state of 1 is shown as 2.
  sip.set_custom(R"({"k":2})");

  PublishPresenceRespInner presence;
  Friend* f = presence.add_friends();
  f->set_useracc("bob");
  f->set_type(1);

  MultiDeviceNotifyInner devices;
  DeviceStatusInner* d = devices.add_devices();
  d->set_state("online");
  d->set_devicetype(2);

  IpTransferInner transfer;
  transfer.set_ip("127.0.0.1");
  // The order names no type, and the report shows 1 in its place.
  transfer.set_port(8080);
  transfer.set_policy(1);

  IpUpdateInner update;
  update.set_version(9);
  update.set_url("https://files.example/servers.xml");

  IpSpeedTestInner speed;
  speed.set_policy(2);
  speed.add_serveraddr()->set_ip("10.0.0.1");
  speed.mutable_serveraddr(0)->set_port(80);
  speed.add_serveraddr()->set_port(81);  // no ip: not probed
  // The count is sent and arrives as 3. The upload, type, time-out and interval are absent and are
  // reported as 2, 1, -1 and 1000.
  speed.set_count(3);

  auth::UserAuthRespInner kicked;
  kicked.set_authstate(1);

  const struct {
    PushType type;
    std::string payload;
    bool enciphered;
    const char* event;
    std::vector<int64_t> numbers;
    const char* text;
  } rows[] = {
      {PushType::kConferenceNotification, Delimited(conference_wrapper), false, "conferenceNotify", {5},
       R"({"a":1})"},
      {PushType::kMcmMessage, Delimited(mcm), true, "slot64", {9},
       R"({"version":9,"msgContent":"aGk=","msgType":1,"osUnityAccount":"os-1","userAccount":"u-1",)"
       R"("msgSender":"os-1","mcmEvent":53})"},
      {PushType::kMessageVersion, Delimited(version), true, "slot68", {77}, ""},
      {PushType::kMessage, Delimited(message), true, "slot66", {5},
       R"({"version":5,"msgType":1,"msgContent":"aGVsbG8=","msgSender":"bob"})"},
      {PushType::kLogUpload, Delimited(trace), false, "slot78", {1, 3, 2, -1}, ""},
      {PushType::kSipCommand, Delimited(sip), false, "slot45", {601},
       R"({"var":601,"who":"alice;bob","videostate":2,"custom":{"k":2}})"},
      {PushType::kPublishPresence, Delimited(presence), false, "slot70", {},
       R"({"friends":[{"useracc":"bob","type":1}]})"},
      {PushType::kPublishPresenceRx, Delimited(presence), false, "slot69", {},
       R"({"friends":[{"useracc":"bob","type":1}]})"},
      {PushType::kMultiDeviceState, Delimited(devices), false, "slot71", {},
       R"({"devices":[{"deviceType":2,"state":"online"}]})"},
      {PushType::kChatroomNotification, "room-event", false, "chatroomNotify", {159}, "room-event"},
      {PushType::kIpTransfer, Delimited(transfer), false, "transfer", {8080, 1, 1}, "127.0.0.1"},
      {PushType::kIpUpdate, Delimited(update), false, "download", {9, 1}, "https://files.example/servers.xml"},
      {PushType::kIpSpeedTest, Delimited(speed), false, "ping", {2, 2, 80, 1, 3, -1, 1000}, "|10.0.0.1"},
      // Last: a kick-off empties the queues after it.
      {PushType::kAuthState, Delimited(kicked), false, "onPushAuthState", {}, ""},
  };
  for (const auto& row : rows) {
    // The return value must be 1: the fixture has a single connection open, and the push has to be
    // written to exactly that one.
    const int written = row.enciphered ? server_.PushEnciphered(row.type, row.payload, kKey)
                                       : server_.PushOf(row.type, row.payload);
    ASSERT_EQ(1, written);
    ASSERT_TRUE(g_events.Wait(row.event)) << row.event;
    const Event e = g_events.Of(row.event)[0];
    EXPECT_EQ(row.numbers, e.n) << row.event;
    // Compares the text alone, so a null text and an empty one look the same here; rows that
    // report no text simply expect "".
    EXPECT_EQ(row.text, Compact(e.text)) << row.event;
  }
  // The own-call command also reached the call state machine; the probe
  // order named one address with an ip.
  EXPECT_EQ(1u, g_events.Count("callMachine"));
  EXPECT_EQ(1u, g_events.Count("ping"));
}

TEST_F(MeetingPushTest, MessagePushEdgeCases) {
  // Calls the handler directly with an unenciphered envelope, so the result code can be checked
  // along with the report.
  auto push = [&](const PushMsgInner& m) {
    return manager_->onPushMessage(Envelope(1129, 200, Delimited(m)));
  };
  // Compressed content that does not inflate: 171142, still reported as received.
  PushMsgInner broken;
  broken.set_version(1);
  broken.set_msgcontent("not zlib");
  broken.set_msgcontentlen(50);
  EXPECT_EQ(171142, push(broken));
  ASSERT_EQ(1u, g_events.Count("slot66"));
  // The content is handed on as it was received, put into Base64, so the application can still see
  // that a message came and what it held.
  EXPECT_NE(std::string::npos, g_events.Of("slot66")[0].text.find(vantor::proto::Base64Encode("not zlib")));

  // No type: 1, and the domain in Base64; type 9 keeps its domain as is.
  PushMsgInner untyped;
  untyped.set_msgdomain("dom");
  // Without a version the report goes to slot 67, which takes only a text; with one it goes to
  // slot 66. The missing content is shown as an empty string instead of being left out.
  EXPECT_EQ(200, push(untyped));
  PushMsgInner typed9;
  typed9.set_msgtype(9);
  typed9.set_msgdomain("dom");
  EXPECT_EQ(200, push(typed9));
  const auto nover = g_events.Of("slot67");
  ASSERT_EQ(2u, nover.size());
  EXPECT_EQ(R"({"msgType":1,"msgContent":"","msgDomain":"ZG9t"})", Compact(nover[0].text));
  EXPECT_EQ(R"({"msgType":9,"msgContent":"","msgDomain":"dom"})", Compact(nover[1].text));

  // A peer-to-peer candidate: slot 101, and slot 66 only with a version.
  PushMsgInner candidate;
  candidate.set_msgtype(13);
  candidate.set_msgdomain(R"({"cand":1})");
  // The options are in Base64 on the wire. The candidate itself travels in the domain field, and
  // slot 101 gets it as it is, without the surrounding message JSON.
  candidate.set_extopts(vantor::proto::Base64Encode("p2p"));
  EXPECT_EQ(200, push(candidate));
  candidate.set_version(8);
  EXPECT_EQ(200, push(candidate));
  ASSERT_EQ(2u, g_events.Count("slot101"));
  EXPECT_EQ(R"({"cand":1})", g_events.Of("slot101")[0].text);
  // Slot 67 still has its two events from before, so the candidate without a version went to slot
  // 101 alone. Slot 66 has the broken message and the candidate with version 8.
  EXPECT_EQ(2u, g_events.Count("slot67"));
  EXPECT_EQ(2u, g_events.Count("slot66"));

  // Hardware notices without a version stay unreported.
  PushMsgInner hardware;
  hardware.set_msgtype(26);
  hardware.set_msgcontent("hardware");
  EXPECT_EQ(200, push(hardware));
  // The count is unchanged although the handler returned 200, so a success code does not prove
  // that anything was reported.
  EXPECT_EQ(2u, g_events.Count("slot67"));

  // Enciphered under another key: 171132 and nothing reported.
  PushMsgInner secret;
  secret.set_version(3);
  secret.set_msgcontent("s");
  const std::string bytes = Delimited(secret);
  // The cipher text is padded, so the buffer is sized by ScramblePaddedLength. The envelope
  // carries the plain length separately, because it cannot be told from the padded bytes.
  std::string cipher(static_cast<size_t>(ScramblePaddedLength(static_cast<int>(bytes.size()))), '\0');
  ASSERT_GT(ScrambleEncrypt(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()),
                            reinterpret_cast<unsigned char*>(&cipher[0]), "ffeeddccbbaa99887766554433221100"),
            0);
  MsgLiteInner envelope = Envelope(1129, 200, cipher);
  envelope.set_protoplainlen(static_cast<uint32_t>(bytes.size()));
  // The total over all event names is compared, so a report through an unexpected slot would be
  // noticed as well. The same cipher text then goes through the version handler, which must refuse
  // it too.
  const size_t before = g_events.Total();
  EXPECT_EQ(171132, manager_->onPushMessage(envelope));
  envelope.set_prototype(1127);
  EXPECT_EQ(171132, manager_->onPushMessageVer(envelope));
  EXPECT_EQ(before, g_events.Total());
}

TEST_F(MeetingPushTest, AuthStateCustomerServiceTraceAndCommandEdgeCases) {
  // An auth-state push that does not decode still ends the session.
  EXPECT_EQ(171132, manager_->onPushAuthState(Envelope(6, 200, "\xFF\xFF")));
  const auto kicked = g_events.Of("slot1");
  ASSERT_EQ(1u, kicked.size());
  EXPECT_EQ((std::vector<int64_t>{0, 171147, 0}), kicked[0].n);
  EXPECT_FALSE(kicked[0].has_text);
  auth::UserAuthRespInner state;
  state.set_authstate(2);
  state.set_kickofftext("elsewhere");
  EXPECT_EQ(200, manager_->onPushAuthState(Envelope(6, 200, Delimited(state))));
  // A decodable state gives the application its details as JSON on the same slot, where the broken
  // push gave a null text.
  EXPECT_EQ(R"({"authState":2,"kickoffText":"elsewhere"})", Compact(g_events.Of("slot1")[1].text));

  // Customer service: a message event without messages reports nothing;
  // command events take the sender by event number.
  MCMDataInner empty;
  empty.set_mcmevent(53);
  EXPECT_EQ(200, manager_->onPushMcmMessage(Envelope(126, 200, Delimited(empty))));
  EXPECT_EQ(0u, g_events.Count("slot64"));
  MCMDataInner command;
  // The same command is sent twice with different event numbers: 47 takes useraccount as the
  // sender and 46 takes osunityaccount. In slot 65 the first number is the event, where slot 64
  // has the version.
  command.set_mcmevent(47);
  command.set_useraccount("user");
  command.set_osunityaccount("os");
  EXPECT_EQ(200, manager_->onPushMcmMessage(Envelope(126, 200, Delimited(command))));
  command.set_mcmevent(46);
  EXPECT_EQ(200, manager_->onPushMcmMessage(Envelope(126, 200, Delimited(command))));
  const auto commands = g_events.Of("slot65");
  ASSERT_EQ(2u, commands.size());
  EXPECT_EQ(47, commands[0].n[0]);
  EXPECT_NE(std::string::npos, Compact(commands[0].text).find(R"("msgSender":"user")"));
  EXPECT_NE(std::string::npos, Compact(commands[1].text).find(R"("msgSender":"os")"));
  // An envelope with an error code returns 0, not 200 and not the code it carries.
  EXPECT_EQ(0, manager_->onPushMcmMessage(Envelope(126, 500, Delimited(command))));

  // Trace orders: a time-out gives a stamp, enable 2 turns tracing off,
  // enable 0 orders nothing.
  LogUploadInner order;
  order.set_nenablelog(2);
  // The time-out is in minutes: 10 gives 600 seconds, added to the fixed clock's 1700000000.
  // Enable 2 is reported as 0, and the absent level and policy as -1.
  order.set_timeout(10);
  EXPECT_EQ(200, manager_->onPushLogUpload(Envelope(7, 200, Delimited(order))));
  // The time-out is still set from before, so the missing second event is due to the enable value
  // alone.
  order.set_nenablelog(0);
  EXPECT_EQ(200, manager_->onPushLogUpload(Envelope(7, 200, Delimited(order))));
  const auto traces = g_events.Of("slot78");
  ASSERT_EQ(1u, traces.size());
  EXPECT_EQ((std::vector<int64_t>{0, -1, -1, 1700000000 + 600}), traces[0].n);

  // Three-party notices go only to their slot, whatever the command.
  SipMessageCmdDataInner three;
  // Without the calltype, this command and receiver would reach both slot 45 and the call state
  // machine. The zero counts below show that the calltype is looked at first.
  three.set_var(601);
  three.set_who("alice");
  three.set_calltype(1);
  // This text is no JSON, so it is rendered as a quoted string, in contrast to a custom text that
  // holds an object.
  three.set_custom("abc");
  EXPECT_EQ(200, manager_->onSipMessageCmdData(Envelope(59, 200, Delimited(three))));
  ASSERT_EQ(1u, g_events.Count("slot116"));
  EXPECT_NE(std::string::npos, Compact(g_events.Of("slot116")[0].text).find(R"("custom":"abc")"));
  EXPECT_EQ(0u, g_events.Count("slot45"));
  EXPECT_EQ(0u, g_events.Count("callMachine"));
  // Not for this account: the meeting slot only. Without var: not a command.
  SipMessageCmdDataInner other;
  other.set_var(601);
  other.set_who("bob");
  EXPECT_EQ(200, manager_->onSipMessageCmdData(Envelope(59, 200, Delimited(other))));
  EXPECT_EQ(1u, g_events.Count("slot45"));
  EXPECT_EQ(0u, g_events.Count("callMachine"));
  // The var field is required, so a message with just a sender is refused when it is parsed and
  // never gets as far as choosing a slot.
  SipMessageCmdDataInner no_var;
  no_var.set_sender("x");
  EXPECT_EQ(171132, manager_->onSipMessageCmdData(Envelope(59, 200, Delimited(no_var))));

  // Presence and devices with empty lists report no text.
  EXPECT_EQ(0, manager_->onPushPublishPresence(Envelope(12, 200, Delimited(PublishPresenceRespInner()))));
  ASSERT_EQ(1u, g_events.Count("slot70"));
  EXPECT_FALSE(g_events.Of("slot70")[0].has_text);
}

TEST_F(MeetingPushTest, MalformedNetworkOrdersChangeNothing) {
  // A negative port leaves the field out, which is how the cases below tell a missing port from a
  // port of 0. The policy is fixed at 1 so that it cannot be the reason for a refusal.
  auto transfer = [&](const char* ip, int port) {
    IpTransferInner order;
    order.set_ip(ip);
    if (port >= 0) order.set_port(static_cast<uint32_t>(port));
    order.set_policy(1);
    return manager_->onPushIpTransfer(Envelope(2, 200, Delimited(order)));
  };
  // The cases cover an empty host, a port that is 0, missing or above 65535, characters that no
  // host has, and host:port texts in which one half is empty, not a number or too large. The valid
  // port 80 beside a bad text does not rescue it.
  for (const auto& [ip, port] : std::vector<std::pair<const char*, int>>{
           {"", 80}, {"10.0.0.1", 0}, {"10.0.0.1", 70000}, {"10.0.0.1", -1}, {"bad host", 80},
           {"10.0.0.1:abc", 80}, {"10.0.0.1:99999", 80}, {"10.0.0.1:", 80}, {":80", 80}, {"a;rm -rf", 80}}) {
    EXPECT_EQ(171030, transfer(ip, port)) << ip;
  }
  EXPECT_EQ(0u, g_events.Count("transfer"));
  // A whole host:port text is taken whole; absent policy and type are 2 and 1.
  EXPECT_EQ(200, transfer("10.0.0.2:9000", -1));
  IpTransferInner defaults;
  defaults.set_ip("conn.example");
  defaults.set_port(443);
  EXPECT_EQ(200, manager_->onPushIpTransfer(Envelope(2, 200, Delimited(defaults))));
  const auto moves = g_events.Of("transfer");
  ASSERT_EQ(2u, moves.size());
  EXPECT_EQ((std::vector<int64_t>{9000, 1, 1}), moves[0].n);
  EXPECT_EQ("10.0.0.2", moves[0].text);
  EXPECT_EQ((std::vector<int64_t>{443, 2, 1}), moves[1].n);

  // Server files only over the web; an absent URL leaves the core's own.
  for (const char* url : {"ftp://files.example/x.xml", "file:///etc/passwd", "http:/x", "javascript:alert(1)", ""}) {
    IpUpdateInner order;
    order.set_version(4);
    order.set_url(url);
    EXPECT_EQ(171030, manager_->onPushIpUpdate(Envelope(3, 200, Delimited(order)))) << url;
  }
  EXPECT_EQ(0u, g_events.Count("download"));
  IpUpdateInner no_url;
  no_url.set_version(4);
  // The policy is passed on as the kind of file, so the report shows 4 and 2. The missing URL
  // reaches the core as a null pointer, which is recorded as has_text false.
  no_url.set_policy(2);
  EXPECT_EQ(200, manager_->onPushIpUpdate(Envelope(3, 200, Delimited(no_url))));
  IpUpdateInner upper;
  upper.set_version(5);
  // The scheme is compared without regard to letter case, and the URL is then handed on exactly as
  // it was written.
  upper.set_url("HTTP://files.example/x.xml");
  EXPECT_EQ(200, manager_->onPushIpUpdate(Envelope(3, 200, Delimited(upper))));
  const auto downloads = g_events.Of("download");
  ASSERT_EQ(2u, downloads.size());
  EXPECT_EQ((std::vector<int64_t>{4, 2}), downloads[0].n);
  EXPECT_FALSE(downloads[0].has_text);
  EXPECT_EQ("HTTP://files.example/x.xml", downloads[1].text);

  // Probe orders: malformed addresses skipped; any other policy probes the
  // client's own connectors once, with the defaults.
  IpSpeedTestInner probe;
  probe.set_policy(2);
  // The bad address is skipped by itself; the order is still carried out for the second one and
  // returns 200.
  probe.add_serveraddr()->set_ip("10.0.0.1:xyz");
  probe.add_serveraddr()->set_ip("10.0.0.3");
  probe.mutable_serveraddr(1)->set_port(81);
  EXPECT_EQ(200, manager_->onPushIpSpeedTest(Envelope(4, 200, Delimited(probe))));
  EXPECT_EQ(200, manager_->onPushIpSpeedTest(Envelope(4, 200, Delimited(IpSpeedTestInner()))));
  const auto pings = g_events.Of("ping");
  ASSERT_EQ(2u, pings.size());
  EXPECT_EQ("|10.0.0.3", pings[0].text);
  // An order without fields gives kind 1, upload 2, port 0, type 1, count 10, time-out -1 and
  // interval 1000. Both addresses are empty, which leaves just the bar in the text.
  EXPECT_EQ((std::vector<int64_t>{1, 2, 0, 1, 10, -1, 1000}), pings[1].n);
  EXPECT_EQ("|", pings[1].text);
}

}  // namespace
