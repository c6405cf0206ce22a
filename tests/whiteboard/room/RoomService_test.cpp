// The room service's request registry, failure reports, route callbacks and
// jitter buffer, driven through the route callback the signalling SDK calls.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "../LogCapture.h"
#include "DrawManager.h"
#include "RouteBinding.h"
#include "ServiceManage.h"
#include "TavlaCallbackInterface.h"
#include "protocodec/ProtoCodec.h"
#include "rpc_interface.pb.h"
#include "utility/TavlaTime.h"

namespace {

using tavla::ServiceManage;

// Wall time in milliseconds. SetUp does not reset it, so a test that moves it leaves it moved, and
// tests work from its current value instead of a fixed one.
int64_t g_wallMs = 1700000000000;
int64_t WallClock() { return g_wallMs; }
// Atomic because the jitter buffer's thread reads it while a test moves it forward.
std::atomic<int64_t> g_monoMs{1000000};
int64_t MonoClock() { return g_monoMs.load(); }

// What the callbacks and the dispatch observer have reported. They may run on the service's
// threads, so the fields are written under the mutex, and a test waits on the condition.
struct Seen {
  std::mutex mutex;
  std::condition_variable cond;
  std::vector<std::string> calls;
  std::vector<int32_t> played;  // reqIDs of dispatched relayed strokes, in order
  int pulvar = 0;
  std::string pulvarMsg;
};
// The host callbacks are plain function pointers and cannot capture the fixture, so they reach its
// record through this pointer. It is set only between SetUp and TearDown.
Seen* g_seen = nullptr;

// Takes the record's mutex itself, so it must not be called by code that already holds it.
void Record(const std::string& call) {
  std::lock_guard<std::mutex> hold(g_seen->mutex);
  g_seen->calls.push_back(call);
  g_seen->cond.notify_all();
}

// Copies by length, since a frame contains zero bytes.
std::string Frame(const google::protobuf::Message& msg) {
  tavla::ProtoCodec codec;
  codec.encode(msg, 0);
  return std::string(reinterpret_cast<const char*>(codec.frameData), codec.frameLength);
}

// The stroke id is made of user and sequence, for instance "u2-5", so strokes of different members
// never share one.
std::string Stroke(const std::string& user, int32_t seq, int64_t room = 1000) {
  TavlaDrawReq req;
  req.mutable_head()->set_userid(user);
  req.mutable_head()->set_reqid(seq);
  req.mutable_head()->set_roomid(room);
  req.mutable_data()->set_drawid(user + "-" + std::to_string(seq));
  return Frame(req);
}

class RoomServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_seen = &seen;
    // Clocks and timings are replaced before getInstance creates the service, so it never runs on
    // the real ones.
    tavla::SetClockForTesting(&WallClock);
    tavla::SetRoomMonotonicClockForTesting(&MonoClock);
    tavla::CurrentRoomServiceTimings().jitterPoll = std::chrono::milliseconds(5);
    // The service is a singleton. Dropping any earlier instance gives each test an empty registry
    // and fresh state.
    ServiceManage::destroyInstance();
    g_tavlacbInterface = {};
    g_tavlacbInterface.onCreateRoom = [](unsigned id, int code, int64_t room) {
      Record("onCreateRoom(" + std::to_string(id) + "," + std::to_string(code) + "," + std::to_string(room) + ")");
    };
    g_tavlacbInterface.onJoinRoom = [](unsigned id, int code, const char* json) {
      Record("onJoinRoom(" + std::to_string(id) + "," + std::to_string(code) + ",\"" + json + "\")");
    };
    g_tavlacbInterface.onGotoPage = [](unsigned id, int code, int page, int count) {
      Record("onGotoPage(" + std::to_string(id) + "," + std::to_string(code) + "," + std::to_string(page) + "," +
             std::to_string(count) + ")");
    };
    g_tavlacbInterface.onShareDoc = [](unsigned id, int code, int page, int count) {
      Record("onShareDoc(" + std::to_string(id) + "," + std::to_string(code) + "," + std::to_string(page) + "," +
             std::to_string(count) + ")");
    };
    g_tavlacbInterface.onDocConvertNotify = [](unsigned id, int code, int64_t room, int doc, int pages, const char*) {
      Record("onDocConvertNotify(" + std::to_string(id) + "," + std::to_string(code) + "," + std::to_string(room) +
             "," + std::to_string(doc) + "," + std::to_string(pages) + ")");
    };
    g_tavlacbInterface.onDocPngReady = [](int code, int64_t room, int doc, int pages) {
      Record("onDocPngReady(" + std::to_string(code) + "," + std::to_string(room) + "," + std::to_string(doc) + "," +
             std::to_string(pages) + ")");
    };
    // Reports are counted apart from the other calls and do not wake waiters, so the exact
    // comparisons of the call list are not disturbed by them.
    g_tavlacbInterface.onPulvarReport = [](const char* tag, int level, int code, const char* msg, const char* ext) {
      std::lock_guard<std::mutex> hold(g_seen->mutex);
      ++g_seen->pulvar;
      g_seen->pulvarMsg = std::string(tag) + "|" + std::to_string(level) + "|" + std::to_string(code) + "|" + msg +
                          "|" + ext;
    };
    svc = ServiceManage::getInstance();
    // This makes u1 the local user. Frames from u1 are then own echoes, those from u2 another
    // member's.
    svc->setSDKVars("u1", "key", "app", "");
  }
  void TearDown() override {
    // The threads must end first: their callbacks write through the global record pointer, which
    // is cleared at the end of this method.
    svc->uninit();
    ServiceManage::destroyInstance();
    g_bRouteMessage = 0;
    g_tavlacbInterface = {};
    tavla::SetClockForTesting(nullptr);
    tavla::SetRoomMonotonicClockForTesting(nullptr);
    // Brings back the default timings, undoing the short poll set for the test.
    tavla::CurrentRoomServiceTimings() = tavla::RoomServiceTimings{};
    g_seen = nullptr;
  }
  // The route path with its threads; dispatched strokes are recorded.
  void StartRoute(int64_t room) {
    // The route switch, the room and the observer are set before init, because init starts the
    // threads that use them.
    g_bRouteMessage = 1;
    svc->curRoomId = room;
    svc->dispatchObserver = [](int32_t type, const google::protobuf::Message& msg) {
      std::lock_guard<std::mutex> hold(g_seen->mutex);
      // Type 21 is the relayed stroke, which is why the cast holds. Other types are noted by their
      // number only.
      if (type == 21) g_seen->played.push_back(static_cast<const TavlaDrawReq&>(msg).head().reqid());
      g_seen->calls.push_back("dispatch " + std::to_string(type));
      g_seen->cond.notify_all();
    };
    svc->init();
  }
  // Hands one record to the callback on the calling thread and returns its result. The record only
  // points at the frame, often a temporary, so it is valid for the length of this call. The
  // default module 33 is the one relays arrive on.
  int Route(const std::string& frame, int module = 33, uint32_t clientNo = 0, int reason = 0, int msgType = -1) {
    tavla::RouteMessageRecord r{};
    r.clientNo = clientNo;
    r.reason = reason;
    r.protoType = module;
    r.msgType = msgType;
    r.data = frame.data();
    r.dataLength = static_cast<int32_t>(frame.size());
    return ServiceManage::sOnRouteMessageCallBack(&r);
  }
  // The condition runs with the mutex held, so it must read the record directly; calling Played()
  // inside it would lock the same mutex twice. After 30 seconds the wait gives up and returns
  // false.
  template <typename Pred>
  bool Wait(Pred pred) {
    std::unique_lock<std::mutex> hold(seen.mutex);
    return seen.cond.wait_for(hold, std::chrono::seconds(30), pred);
  }
  std::vector<int32_t> Played() {
    std::lock_guard<std::mutex> hold(seen.mutex);
    return seen.played;
  }

  Seen seen;
  ServiceManage* svc = nullptr;
};

TEST_F(RoomServiceTest, SelectTimeOutAndRegistryRules) {
  // The check passes exactly when erasing an unknown id returns 3.
  EXPECT_EQ(0, svc->TimeOutCheckInfoMapErase(42) == 3 ? 0 : 1);
  svc->TimeOutCheckInfoMapSizeSetResSelectTimeOut();
  // With nothing registered the wait falls back to three seconds.
  EXPECT_EQ(3, svc->selectTimeOut());

  tavla::TimeOutCheckInfo fresh;
  fresh.type = 10;
  // The registry counts in seconds while the test clock counts in milliseconds.
  fresh.sendTime = g_wallMs / 1000;
  fresh.reqId = 1;
  ASSERT_EQ(0, svc->TimeOutCheckInfoMapAdd(1, fresh));
  svc->TimeOutCheckInfoMapSizeSetResSelectTimeOut();
  // Six is one second more than the five after which such a request expires in the next test. In
  // the same way the conversion wait below gives 181 for a limit of 180.
  EXPECT_EQ(6, svc->selectTimeOut());
  ASSERT_EQ(0, svc->TimeOutCheckInfoMapErase(1));
  EXPECT_EQ(3, svc->TimeOutCheckInfoMapErase(1));

  tavla::TimeOutCheckInfo convert = fresh;
  convert.type = tavla::kTypeDocConvertWait;
  convert.reqId = 2;
  svc->TimeOutCheckInfoMapAdd(2, convert);
  svc->TimeOutCheckInfoMapSizeSetResSelectTimeOut();
  EXPECT_EQ(181, svc->selectTimeOut());
  svc->TimeOutCheckInfoMapErase(2);

  tavla::TimeOutCheckInfo old = fresh;
  // Ten seconds of age is past the limit of five, so the computed remainder is negative. That is
  // logged, and the wait falls back to three seconds.
  old.sendTime -= 10;
  svc->TimeOutCheckInfoMapAdd(3, old);
  {
    tavlatest::LogCapture log;
    svc->TimeOutCheckInfoMapSizeSetResSelectTimeOut();
    EXPECT_THAT(log.Take(), testing::HasSubstr("Error: m_nTimeOutReqQueueSelect<0"));
  }
  EXPECT_EQ(3, svc->selectTimeOut());

  // A re-registered id replaces its entry.
  svc->TimeOutCheckInfoMapAdd(3, fresh);
  EXPECT_EQ(1u, svc->TimeOutCheckInfoMapSize());

  // The route path keeps no registry.
  g_bRouteMessage = 1;
  EXPECT_EQ(0, svc->TimeOutCheckInfoMapErase(999));
  g_bRouteMessage = 0;
}

TEST_F(RoomServiceTest, RegisteredRequestsExpireWithTheirCallbacks) {
  const int64_t now = g_wallMs / 1000;
  tavla::TimeOutCheckInfo join;
  join.type = 2;
  join.sendTime = now;
  join.reqId = 7;
  svc->TimeOutCheckInfoMapAdd(7, join);
  tavla::TimeOutCheckInfo create = join;
  create.type = 1;
  create.reqId = 8;
  svc->TimeOutCheckInfoMapAdd(8, create);
  tavla::TimeOutCheckInfo convert = join;
  convert.type = tavla::kTypeDocConvertWait;
  convert.reqId = 9;
  // Room, document and page count travel with the entry, since the conversion callbacks need them
  // when the wait runs out.
  convert.extra = std::make_shared<tavla::ConvertWaitInfo>(tavla::ConvertWaitInfo{1000, 1001, -1});
  svc->TimeOutCheckInfoMapAdd(9, convert);
  svc->roomState = tavla::kEnteringRoom;

  // After four seconds nothing is due. The fifth second ends the join and the creation but not the
  // conversion, which has a longer limit.
  g_wallMs += 4000;
  EXPECT_EQ(0, svc->ExpireTimedOutRequests());
  g_wallMs += 1000;
  EXPECT_EQ(2, svc->ExpireTimedOutRequests());
  // A join that timed out must also take the room state back from entering, or it would stay there
  // for good.
  EXPECT_EQ(tavla::kNotInRoom, svc->roomState.load());
  EXPECT_EQ((std::vector<std::string>{"onJoinRoom(7,368501,\"\")", "onCreateRoom(8,368501,-1)"}), seen.calls);
  seen.calls.clear();
  // 4 + 1 + 175 seconds make the 180 of the conversion wait. One expired entry is counted, but it
  // makes two host callbacks.
  g_wallMs += 175000;
  EXPECT_EQ(1, svc->ExpireTimedOutRequests());
  EXPECT_EQ((std::vector<std::string>{"onDocConvertNotify(9,368501,1000,1001,-1)",
                                      "onDocPngReady(368501,1000,1001,-1)"}),
            seen.calls);
  EXPECT_EQ(0u, svc->TimeOutCheckInfoMapSize());

  // Code 0 reads as a time-out; the send failure keeps its own code.
  seen.calls.clear();
  tavla::TimeOutCheckInfo share;
  share.type = 8;
  share.reqId = 11;
  svc->ResTimeOutCallBack(share, 0);
  svc->ResTimeOutCallBack(share, tavla::kErrSendError);
  EXPECT_EQ((std::vector<std::string>{"onShareDoc(11,368501,-1,-1)", "onShareDoc(11,368500,-1,-1)"}), seen.calls);
}

TEST_F(RoomServiceTest, RouteFailuresNameTheHostsRequestId) {
  StartRoute(1000);
  // A positive reason such as 408 reaches the host unchanged, while -3 becomes 368501. The third
  // record, of type 15, produces no host callback among those recorded here.
  EXPECT_EQ(1, Route("", 32, 555, 408, 10));
  EXPECT_EQ(1, Route("", 32, 556, -3, 8));
  EXPECT_EQ(1, Route("", 32, 557, 408, 15));
  EXPECT_EQ((std::vector<std::string>{"onGotoPage(555,408,-1,-1)", "onShareDoc(556,368501,-1,-1)"}), seen.calls);
  EXPECT_EQ(-1, ServiceManage::sOnRouteMessageCallBack(nullptr));

  // A send the signalling SDK refuses reaches the host at once, by request id.
  const auto before = pFnRouteModuleMessage.load();
  pFnRouteModuleMessage = [](uint32_t* no, int32_t, int32_t, const char*, uint32_t, const char*, bool, int32_t,
                             bool) {
    *no = 77;
    return 171003;
  };
  GotoPageReq turn;
  const int32_t id = svc->fillReqHeader(*turn.mutable_head(), 1000);
  turn.set_pageindex(2);
  svc->sendRequest(turn, id, 1000);
  pFnRouteModuleMessage = before;
  EXPECT_EQ("onGotoPage(" + std::to_string(id) + ",171003,-1,-1)", seen.calls.back());
}

TEST_F(RoomServiceTest, JitterBufferPlaysOthersInSequence) {
  StartRoute(1000);
  // The first sequence from another member sets the start, so 5 plays at once. Then 7 is held for
  // the missing 6, and both play when 6 arrives.
  Route(Stroke("u2", 5));
  Route(Stroke("u2", 7));
  Route(Stroke("u2", 6));
  ASSERT_TRUE(Wait([&] { return seen.played.size() == 3; }));
  EXPECT_EQ((std::vector<int32_t>{5, 6, 7}), Played());

  // 9 waits for 8; after the give-up age it plays and 8 is dropped later.
  Route(Stroke("u2", 9));
  // The clock jumps by 3001 milliseconds and the waiting thread is woken, so the age is reached
  // without a real wait.
  g_monoMs += 3001;
  svc->jitterCond_.notify_all();
  ASSERT_TRUE(Wait([&] { return seen.played.size() == 4; }));
  EXPECT_EQ(9, Played().back());
  // One gap gives one report, naming the sequence that was missing, 8, and not the 9 that had
  // waited.
  EXPECT_EQ(1, seen.pulvar);
  EXPECT_EQ("vantor-tavla-sdk|1|6060002|{\"reason\": \"[JitterBuffer] recv sequence 8 timeout\"}|", seen.pulvarMsg);
  // After 9 the next expected sequence is 10. The late 8 is dropped, so the count goes from four
  // to five and the last one played is 10.
  Route(Stroke("u2", 8));
  Route(Stroke("u2", 10));
  ASSERT_TRUE(Wait([&] { return seen.played.size() == 5; }));
  EXPECT_EQ(10, Played().back());

  // A lower sequence restarts the numbering.
  Route(Stroke("u2", 40 - 29));
  ASSERT_TRUE(Wait([&] { return seen.played.size() == 6; }));
  // Going from 11 to 3 is taken as a new start: 3 plays at once, and no gap is reported.
  Route(Stroke("u2", 3));
  ASSERT_TRUE(Wait([&] { return seen.played.size() == 7; }));
  EXPECT_EQ(3, Played().back());
  EXPECT_EQ(1, seen.pulvar);
}

TEST_F(RoomServiceTest, OwnEchoesAndOtherRooms) {
  StartRoute(1000);
  Route(Stroke("u1", 1));  // own stroke: drawn already
  GotoPageReq turn;
  turn.mutable_head()->set_userid("u1");
  turn.mutable_head()->set_reqid(2);
  turn.mutable_head()->set_roomid(1000);
  Route(Frame(turn));
  // The own page turn is dispatched although the own stroke before it was not, so the first entry
  // in the list is type 20.
  ASSERT_TRUE(Wait([&] { return !seen.calls.empty(); }));
  // Relays from a room other than the current one are dropped. The leave answer for room 5 below
  // is still dispatched, since it comes on the answer module.
  Route(Stroke("u2", 1, 999));  // another room
  LeaveRoomResp leave;
  leave.mutable_head()->set_roomid(5);
  Route(Frame(leave), 32);
  GetRoomMemberResp members;
  members.mutable_head()->set_roomid(1000);
  Route(Frame(members), 32);
  // Last: a created room becomes the current one.
  CreateRoomResp create;
  create.mutable_head()->set_roomid(6);
  Route(Frame(create), 32);
  // Five entries are four dispatches and one host callback. The creation answer sets only its
  // room, so request id and code read as -1, and -1 as an unsigned id prints as 4294967295.
  ASSERT_TRUE(Wait([&] { return seen.calls.size() == 5; }));
  EXPECT_EQ((std::vector<std::string>{"dispatch 20", "dispatch 3", "dispatch 24", "dispatch 1",
                                      "onCreateRoom(4294967295,-1,6)"}),
            seen.calls);
  EXPECT_TRUE(Played().empty());
}

// A frame of a type name the protocol does not have.
std::string UnknownTypeFrame() {
  // The name has 13 characters; the count of 14 takes in the terminating zero, which is part of
  // the name on the wire.
  const std::string name("NoSuchMessage", 14);  // with its zero byte
  // Writes the value as four bytes, highest first.
  auto word = [](uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
  };
  // The first word counts what follows it: 4 for the name length, 14 for the name and 4 for the
  // last word, 22 in all. The whole frame is 26 bytes.
  return word(static_cast<uint32_t>(4 + name.size() + 4)) + word(static_cast<uint32_t>(name.size())) + name + word(1);
}

TEST_F(RoomServiceTest, ABadFrameOnTheDispatcherIsLoggedWithItsDecodeResultAndDropped) {
  StartRoute(1000);
  // The first frame announces three bytes, too few even for the four-byte name length, and ends as
  // result 2. Its size is given explicitly because it begins with zero bytes. The second is well
  // formed up to its unknown name and ends as result 4.
  const struct {
    std::string bytes;
    const char* line;
  } cases[] = {
      {std::string("\x00\x00\x00\x03xyz", 7), "decode message, type: 0, result: 2"},
      {UnknownTypeFrame(), "decode message, type: 0, result: 4"},
  };
  for (const auto& c : cases) {
    auto msg = std::make_shared<ReqMessage>();
    msg->data.assign(c.bytes.begin(), c.bytes.end());
    tavlatest::LogCapture log;
    // The method is called directly instead of through the queue, so its log lines are written
    // before it returns and the capture holds them.
    svc->onRouteMessageProcess(msg);
    const std::string out = log.Take();
    EXPECT_THAT(out, testing::HasSubstr(c.line));
    EXPECT_THAT(out, testing::HasSubstr("Error: UNKNOWN MSG TYPE")) << c.line;
  }
  std::lock_guard<std::mutex> hold(seen.mutex);
  EXPECT_TRUE(seen.calls.empty());
}

TEST_F(RoomServiceTest, RoomAndPageAnswersLogTheirHeadersCode) {
  StartRoute(1000);
  // Generic over the answer type, since the answers share the header's layout but have no common
  // base that offers it.
  auto busy = [](auto& resp) {
    resp.mutable_head()->set_reqid(4);
    resp.mutable_head()->set_roomid(1000);
    resp.mutable_head()->set_respcode(5);
    resp.mutable_head()->set_reason("busy");
  };
  LeaveRoomResp leave;
  busy(leave);
  GotoPageResp page;
  busy(page);
  ShareDocResp share;
  busy(share);
  // Unset fields of a present header are logged as code -1 with an empty reason, so a missing code
  // is not mistaken for success.
  GotoPageResp bare;  // a header with nothing in it
  bare.mutable_head();
  TavlaDrawResp draw;
  busy(draw);
  TavlaDeleteDrawResp erase;
  busy(erase);
  DrawUndoResp undo;
  busy(undo);
  DrawScaleResp zoom;
  busy(zoom);
  DrawMoveResp move;
  busy(move);
  RoomSetStateResp state;
  busy(state);
  state.set_key("h5");
  state.set_valuenow("true");
  state.set_updatetimestamp(1);
  // Each expected line ends with its line break, so extra text after the reason would fail the
  // check.
  const struct {
    const char* name;
    std::string frame;
    const char* line;
  } cases[] = {
      {"leave", Frame(leave), "respcode: 5, reason: busy\n"},
      {"page turn", Frame(page), "respcode: 5, reason: busy\n"},
      {"share", Frame(share), "respcode: 5, reason: busy\n"},
      {"bare header", Frame(bare), "respcode: -1, reason: \n"},
      {"draw", Frame(draw), "respcode: 5, reason: busy\n"},
      {"delete", Frame(erase), "respcode: 5, reason: busy\n"},
      {"undo", Frame(undo), "respcode: 5, reason: busy\n"},
      {"scale", Frame(zoom), "respcode: 5, reason: busy\n"},
      {"move", Frame(move), "respcode: 5, reason: busy\n"},
      {"H5 state", Frame(state), "respcode: 5, reason: busy\n"},
  };
  for (const auto& c : cases) {
    auto msg = std::make_shared<ReqMessage>();
    msg->data.assign(c.frame.begin(), c.frame.end());
    tavlatest::LogCapture log;
    svc->onRouteMessageProcess(msg);
    EXPECT_THAT(log.Take(), testing::HasSubstr(c.line)) << c.name;
  }
}

TEST_F(RoomServiceTest, H5RouteFramesAreDecodedForTheirLogLines) {
  StartRoute(1000);
  GotoPageResp answer;
  answer.mutable_head()->set_reqid(9);
  // On module 45 the sender decides: B's stroke goes through the sequence lines, the own one is
  // marked for direct play. On module 44 a frame is logged as an answer whatever it holds, even a
  // stroke.
  const struct {
    const char* name;
    std::string frame;
    int module;
    std::vector<std::string> lines;
  } cases[] = {
      {"another member's stroke", Stroke("B", 12), 45,
       {"[JitterBuffer] recv B all h5packet 12", "onRouteH5MessageCallBack. sync timestamp. cur = 0, sequence = 12"}},
      {"the own stroke", Stroke("u1", 3), 45, {"[JitterBuffer] recv u1 all h5packet 3",
                                               "[Direct] recv h5 self notify direct play"}},
      {"an answer", Frame(answer), 44, {"[Direct] recv response or other message"}},
      {"a stroke on the answer module", Stroke("B", 13), 44, {"[Direct] recv response or other message"}},
  };
  for (const auto& c : cases) {
    tavla::RouteMessageRecord r{};
    r.reason = 200;
    r.protoType = c.module;
    r.data = c.frame.data();
    r.dataLength = static_cast<int32_t>(c.frame.size());
    tavlatest::LogCapture log;
    EXPECT_EQ(1, ServiceManage::sOnH5RouteMessageCallBack(&r));
    const std::string out = log.Take();
    for (const auto& line : c.lines) EXPECT_THAT(out, testing::HasSubstr(line)) << c.name;
    // Sequence 13 is used only by the stroke on the answer module, so its absence shows that this
    // stroke was not treated as a relay.
    EXPECT_THAT(out, testing::Not(testing::HasSubstr("all h5packet 13"))) << c.name;
  }
}

TEST_F(RoomServiceTest, UninitEndsTheThreadsAndLaterCallbacksAreRefused) {
  StartRoute(1000);
  svc->uninit();
  ServiceManage::destroyInstance();
  tavlatest::LogCapture log;
  // The route switch is still on here; the refusal comes from there being no instance to take the
  // message.
  EXPECT_EQ(-1, Route(Stroke("u2", 1)));
  EXPECT_THAT(log.Take(), testing::HasSubstr("TavlaSdk is Not Register Message Route"));
  // The old pointer is dangling after the destruction, and TearDown calls uninit through it, so a
  // new instance has to take its place.
  svc = ServiceManage::getInstance();
}

TEST_F(RoomServiceTest, OwnPathQueuesAndPrepareModeDropsEverything) {
  // This test never calls StartRoute, so the route switch is off and no service thread has been
  // started to empty the queue. The counts below are therefore exact.
  auto req = std::make_shared<ReqMessage>();
  req->msgType = 10;
  req->reqId = 3;
  svc->PutReqMessage(req, 1, 32);
  EXPECT_EQ(1u, svc->queuedRequests());
  svc->prepareMode = true;
  // In prepare mode the request is dropped, not postponed: the count stays at 1 and switching the
  // mode off brings nothing back.
  svc->PutReqMessage(req, 1, 32);
  EXPECT_EQ(1u, svc->queuedRequests());
  svc->prepareMode = false;
  EXPECT_EQ(req, svc->takeQueuedRequest());
  // Taking from an empty queue returns null at once instead of waiting.
  EXPECT_EQ(nullptr, svc->takeQueuedRequest());
}

}  // namespace
