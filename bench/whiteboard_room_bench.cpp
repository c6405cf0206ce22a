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

#include <random>
#include <thread>

#include "whiteboard_routed_room.h"

namespace {

using namespace wbbench;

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
