// The whiteboard's room path.
//
// Strokes: a TavlaDrawReq from PutReqMessage through the signalling SDK
// (logged in to the signalling test server), the room test server behind
// its route hook and back to the route callback, dispatched as the room's
// answer; next to the same frame bytes sent with the SDK's own route send
// (qorSendRouteMessage behind RouteModuleMessageEx) and answered the same way.
//
// Jitter: four members drawing 20 strokes/s each into one room numbering,
// a tenth of the relays swapped with their successor; the delay from the
// route callback to dispatch through the jitter buffer, next to the same
// relays dispatched directly (answer module).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "QorClient/QorCallbackTables.h"
#include "QorClient/QorClient.h"
#include "Quvprotobuf/MessageFraming.h"
#include "RoomCore.h"
#include "RoomRoute.h"
#include "RouteBinding.h"
#include "ServiceManage.h"
#include "SignalServer.h"
#include "login/UserAuthResp.pb.h"
#include "protocodec/ProtoCodec.h"
#include "rpc_interface.pb.h"
#include "servicecore/ServiceCore.h"

extern "C" int RouteModuleMessageEx(uint32_t* serialNum, int32_t protoType, int32_t msgType, const char* body,
                                    uint32_t bodyLen, const char* router, bool checkTimeOut, int32_t unused,
                                    bool front);
extern "C" int RegisterRouteMessageModule(int32_t protoType, vantor::RouteMessageHandler handler);

namespace {

constexpr int64_t kRoom = 1000;
using Clock = std::chrono::steady_clock;

// Dispatches the room service made, counted per type.
struct Dispatched {
  std::mutex lock;
  std::condition_variable cond;
  std::map<int32_t, uint64_t> count;
  std::map<std::string, Clock::time_point> strokeAt;  // relayed strokes by draw id

  void Add(int32_t type, const google::protobuf::Message& msg) {
    {
      std::lock_guard<std::mutex> hold(lock);
      ++count[type];
      if (type == 21) strokeAt[static_cast<const TavlaDrawReq&>(msg).data().drawid()] = Clock::now();
    }
    cond.notify_all();
  }
  uint64_t Of(int32_t type) {
    std::lock_guard<std::mutex> hold(lock);
    return count[type];
  }
  bool WaitCount(int32_t type, uint64_t n) {
    std::unique_lock<std::mutex> hold(lock);
    return cond.wait_for(hold, std::chrono::seconds(30), [&] { return count[type] >= n; });
  }
};

Dispatched& Seen() {
  static Dispatched seen;
  return seen;
}

// The signalling SDK logged in to the signalling test server, the room
// server behind it, the room service on the route path in room 1000.
class RoutedRoom {
 public:
  static RoutedRoom& Get() {
    static RoutedRoom room;
    return room;
  }
  bool ok() const { return ok_; }
  tavla::ServiceManage* svc = nullptr;

 private:
  RoutedRoom() : route_(signal_, core_) {
    vantor::SetUnInitializeWaitForTest(0);
    if (!signal_.Start()) return;
    auth::UserAuthRespInner answer;
    answer.set_authstate(0);
    answer.set_connectorid("c-1");
    qorpeer::AnswerRule login;
    login.payload = vantor::proto::EncodeDelimited(answer);
    signal_.SetRule(20, login);
    if (servicecoreInitialize(&table_) != 0) return;
    const std::string json = R"({"statusCode":0,"data":{"userId":"3000000001","connectors":[{"addr":"127.0.0.1:)" +
                             std::to_string(signal_.port()) + "\"}]}}";
    vantor::FlatLayerCore()->setBalanceFetcher(
        [json](const std::string&, uint64_t, const std::string&, std::string* out) {
          *out = json;
          return 0;
        });
    uint32_t serial = 0;
    if (connectToQor(&serial, 77, "alice", "Alice", "tok", "app-1", 2, "imei", 5, 0, 1, "", "b", "en", "", "", "",
                     3) != 0)
      return;
    if (!qorpeer::SignalServer::WaitFor([] { return vantor::g_bAuthState.load(); }, std::chrono::seconds(30)))
      return;
    tavla::SetRouteFunctionsForTesting(&RouteModuleMessageEx, &RegisterRouteMessageModule);
    LoadRouteMessageFun();
    if (g_bRouteMessage.load() != 1) return;
    svc = tavla::ServiceManage::getInstance();
    svc->setSDKVars("bench-user", "key", "app", "");
    svc->dispatchObserver = [](int32_t type, const google::protobuf::Message& msg) { Seen().Add(type, msg); };
    svc->init();
    svc->curRoomId = kRoom;
    svc->roomState = tavla::kEnteringRoom;
    JoinRoomReq join;
    svc->fillReqHeader(*join.mutable_head(), kRoom, 0);
    svc->sendRequest(join, 0, kRoom);
    if (!Seen().WaitCount(2, 1)) return;
    svc->roomState = tavla::kInRoom;
    ok_ = true;
  }

  qorpeer::RoomCore core_;
  qorpeer::SignalServer signal_;
  qorpeer::RoomRoute route_;
  vantor::QorGeneralCallbacks table_{};
  bool ok_ = false;
};

TavlaDrawReq Stroke(tavla::ServiceManage* svc, const std::string& id) {
  TavlaDrawReq draw;
  svc->fillReqHeader(*draw.mutable_head(), kRoom);
  draw.mutable_data()->set_drawid(id);
  draw.mutable_data()->set_docid(0);
  draw.mutable_data()->set_pageindex("1");
  draw.mutable_data()->set_shapetype(1);
  for (int i = 0; i < 40; ++i) draw.mutable_data()->add_coordinates(0.01f * static_cast<float>(i));
  return draw;
}

void BM_StrokeThroughPutReqMessage(benchmark::State& state) {
  RoutedRoom& room = RoutedRoom::Get();
  if (!room.ok()) {
    state.SkipWithError("the routed room could not be set up");
    return;
  }
  uint64_t answered = Seen().Of(9);
  for (auto _ : state) {
    const TavlaDrawReq draw = Stroke(room.svc, "s");
    room.svc->sendRequest(draw, draw.head().reqid(), kRoom, -1, 0);
    if (!Seen().WaitCount(9, ++answered)) {
      state.SkipWithError("no answer");
      return;
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void BM_SameBytesThroughRouteSend(benchmark::State& state) {
  RoutedRoom& room = RoutedRoom::Get();
  if (!room.ok()) {
    state.SkipWithError("the routed room could not be set up");
    return;
  }
  tavla::ProtoCodec codec;
  codec.encode(Stroke(room.svc, "s"), 0);
  const std::string frame(reinterpret_cast<const char*>(codec.frameData), codec.frameLength);
  uint64_t answered = Seen().Of(9);
  for (auto _ : state) {
    uint32_t serial = 0;
    RouteModuleMessageEx(&serial, tavla::kRouteWhiteBoardResp, 11, frame.data(), static_cast<uint32_t>(frame.size()),
                         "1000", false, -1, false);
    if (!Seen().WaitCount(9, ++answered)) {
      state.SkipWithError("no answer");
      return;
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

// ---- jitter ----

int RegisterNothing(int32_t, vantor::RouteMessageHandler) { return 0; }
int SendNothing(uint32_t*, int32_t, int32_t, const char*, uint32_t, const char*, bool, int32_t, bool) { return 0; }

// Relays of four members at 20 strokes/s each; a tenth swapped with the
// next. Returns the mean delay from callback to dispatch in microseconds.
double RelayRun(int32_t module, int strokes, uint32_t seed) {
  tavla::ServiceManage* svc = tavla::ServiceManage::getInstance();
  std::vector<std::string> frames;
  std::vector<std::string> ids;
  for (int i = 1; i <= strokes; ++i) {
    TavlaDrawReq draw;
    draw.mutable_head()->set_userid("m" + std::to_string(i % 4));
    draw.mutable_head()->set_reqid(i);
    draw.mutable_head()->set_roomid(kRoom);
    ids.push_back("r" + std::to_string(seed) + "-" + std::to_string(i));
    draw.mutable_data()->set_drawid(ids.back());
    tavla::ProtoCodec codec;
    codec.encode(draw, 0);
    frames.emplace_back(reinterpret_cast<const char*>(codec.frameData), codec.frameLength);
  }
  std::vector<int> order(static_cast<size_t>(strokes));
  for (int i = 0; i < strokes; ++i) order[static_cast<size_t>(i)] = i;
  std::mt19937 random(seed);
  // The first relay stays first: a buffer that has played nothing yet
  // plays whatever comes.
  for (int i = 1; i + 1 < strokes; ++i)
    if (random() % 10 == 0) {
      std::swap(order[static_cast<size_t>(i)], order[static_cast<size_t>(i) + 1]);
      ++i;
    }

  svc->clearSequenceMessageMap();
  const uint64_t before = Seen().Of(21);
  std::vector<Clock::time_point> arrived(static_cast<size_t>(strokes));
  const auto gap = std::chrono::microseconds(1000000 / 80);
  auto next = Clock::now();
  for (int at : order) {
    std::this_thread::sleep_until(next);
    next += gap;
    const std::string& f = frames[static_cast<size_t>(at)];
    tavla::RouteMessageRecord record{0, 0, 200, module, -1, f.data(), static_cast<int32_t>(f.size())};
    arrived[static_cast<size_t>(at)] = Clock::now();
    tavla::ServiceManage::sOnRouteMessageCallBack(&record);
  }
  Seen().WaitCount(21, before + static_cast<uint64_t>(strokes));
  double total = 0;
  std::lock_guard<std::mutex> hold(Seen().lock);
  for (int i = 0; i < strokes; ++i)
    total += std::chrono::duration<double, std::micro>(Seen().strokeAt[ids[static_cast<size_t>(i)]] -
                                                       arrived[static_cast<size_t>(i)])
                 .count();
  return total / strokes;
}

void Relays(benchmark::State& state, int32_t module) {
  static const bool ready = [] {
    // Shares the room service of the routed room when that ran first.
    if (g_bRouteMessage.load() == 1) return true;
    tavla::SetRouteFunctionsForTesting(&SendNothing, &RegisterNothing);
    LoadRouteMessageFun();
    tavla::ServiceManage* svc = tavla::ServiceManage::getInstance();
    svc->setSDKVars("bench-user", "key", "app", "");
    svc->dispatchObserver = [](int32_t type, const google::protobuf::Message& msg) { Seen().Add(type, msg); };
    svc->init();
    svc->curRoomId = kRoom;
    svc->roomState = tavla::kInRoom;
    return g_bRouteMessage.load() == 1;
  }();
  if (!ready) {
    state.SkipWithError("route flag not set");
    return;
  }
  uint32_t seed = 1;
  double delay = 0;
  for (auto _ : state) delay += RelayRun(module, 80, seed++);
  state.counters["mean_delay_us"] = delay / static_cast<double>(state.iterations());
}

void BM_RelaysThroughJitterBuffer(benchmark::State& state) { Relays(state, tavla::kRouteWhiteBoardNotify); }
void BM_RelaysDispatchedDirectly(benchmark::State& state) { Relays(state, tavla::kRouteWhiteBoardResp); }

}  // namespace

BENCHMARK(BM_SameBytesThroughRouteSend)->UseRealTime();
BENCHMARK(BM_StrokeThroughPutReqMessage)->UseRealTime();
BENCHMARK(BM_RelaysDispatchedDirectly)->Iterations(5)->UseRealTime();
BENCHMARK(BM_RelaysThroughJitterBuffer)->Iterations(5)->UseRealTime();
BENCHMARK_MAIN();
