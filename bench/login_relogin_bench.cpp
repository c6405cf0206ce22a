// Time from a lost signalling connection to the confirmed relogin on
// loopback, next to the sum of the reconnect intervals configured:
//   - the server drops the connection and the same connector answers again
//     (one reconnect interval);
//   - the connector dies and three dead connectors (it and two more) are
//     tried three times each before the live one answers: the interval
//     after the drop, then one after each of the nine refused attempts, ten
//     in all (the tenth leads to the live connector).
// The counter "configured_ms" is that sum. A stopped test server refuses
// at once and drops its connections when it stops, so the clock starts
// with the drop.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Quvprotobuf/MessageFraming.h"
#include "QuvserviceManage/QuvserviceManage.h"
#include "SignalServer.h"
#include "Utility/common/TraceLog.h"
#include "login/UserAuthResp.pb.h"
#include "servicecore/ServiceCore.h"

namespace {

using namespace std::chrono_literals;
using qorpeer::AnswerRule;
using qorpeer::SignalServer;
using vantor::ServiceCore;

// Per benchmark and interval: the measured times, for the ratio summary.
std::map<std::string, std::vector<double>> g_times_ms;

std::mutex g_lock;
std::condition_variable g_changed;
int g_confirmed = 0;  // successful logins and relogins, guarded by g_lock

void OnRegistration(ServiceCore* core, uint32_t serial, int reason, int state, const char* text) {
  int r = reason, auto_reconnect = -1;
  core->parlix_core_process_auth_state(serial, &r, state, text, &auto_reconnect);
  if (r != 200 || state != 0) return;
  std::lock_guard<std::mutex> guard(g_lock);
  ++g_confirmed;
  g_changed.notify_all();
}

int Confirmed() {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_confirmed;
}

bool WaitConfirmed(int count, std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> guard(g_lock);
  return g_changed.wait_for(guard, limit, [&] { return g_confirmed >= count; });
}

AnswerRule LoginOk() {
  auth::UserAuthRespInner answer;
  answer.set_authstate(0);
  answer.set_linkid("LINK");
  AnswerRule rule;
  rule.payload = vantor::proto::EncodeDelimited(answer);
  return rule;
}

std::string AccessJson(const std::vector<int>& ports) {
  std::string json = R"({"statusCode":0,"data":{"userId":"7","connectors":[)";
  for (size_t i = 0; i < ports.size(); ++i) {
    if (i > 0) json += ",";
    json += R"({"addr":"127.0.0.1:)" + std::to_string(ports[i]) + "\"}";
  }
  return json + "]}}";
}

int DeadPort() {
  SignalServer probe;
  probe.Start();
  const int port = probe.port();
  probe.Stop();
  return port;
}

// A logged-in core on the first of `ports`.
std::unique_ptr<ServiceCore, void (*)(ServiceCore*)> LoggedInCore(const std::vector<int>& ports,
                                                                  std::chrono::milliseconds interval) {
  vantor::g_bConnected = true;
  vantor::g_bAuthState = false;
  vantor::g_NetworkType = vantor::kNetLan;
  vantor::g_reloginSerial = 0;
  TcpClientTimings timings;
  timings.reconnect_interval = interval;
  timings.connect_timeout = 2s;
  ServiceCore::SetTcpTimings(timings);
  vantor::CoreCallbackTable table{};
  table.slot[vantor::kSlotRegistrationState] = vantor::ToCoreSlot(&OnRegistration);
  std::unique_ptr<ServiceCore, void (*)(ServiceCore*)> core(vantor::parlix_core_new(&table, 0, 0, 0),
                                                            [](ServiceCore* c) {
                                                              c->parlix_core_uninit();
                                                              delete c;
                                                            });
  const std::string json = AccessJson(ports);
  core->setBalanceFetcher([json](const std::string&, uint64_t, const std::string&, std::string* out) {
    *out = json;
    return 0;
  });
  const int before = Confirmed();
  uint32_t serial = 0;
  core->parlix_set_reg_info(&serial, 1, "alice", "Alice", "tok", "app", 2, "imei", 5, 0, 1, "", "", "", "", "", "",
                            0);
  WaitConfirmed(before + 1, 5s);
  return core;
}

void BM_DropToConfirmedRelogin(benchmark::State& state) {
  const auto interval = std::chrono::milliseconds(state.range(0));
  SignalServer server;
  server.Start();
  server.SetRule(20, LoginOk());
  auto core = LoggedInCore({server.port()}, interval);
  for (auto _ : state) {
    const int before = Confirmed();
    const auto start = std::chrono::steady_clock::now();
    server.CloseConnections(false);
    if (!WaitConfirmed(before + 1, 10s)) {
      state.SkipWithError("no relogin");
      break;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    g_times_ms["drop to confirmed relogin, interval " + std::to_string(interval.count()) + " ms|" +
               std::to_string(interval.count())]
        .push_back(seconds * 1000);
  }
  state.counters["configured_ms"] = static_cast<double>(interval.count());
  core.reset();
  server.Stop();
}

void BM_ThreeDeadConnectorsToTheLiveOne(benchmark::State& state) {
  const auto interval = std::chrono::milliseconds(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    SignalServer first, live;
    first.Start();
    first.SetRule(20, LoginOk());
    live.Start();
    live.SetRule(20, LoginOk());
    auto core = LoggedInCore({first.port(), DeadPort(), DeadPort(), live.port()}, interval);
    const int before = Confirmed();
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    first.Stop();
    const bool ok = WaitConfirmed(before + 1, 30s);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.PauseTiming();
    core.reset();
    live.Stop();
    state.ResumeTiming();
    if (!ok) {
      state.SkipWithError("no relogin on the live connector");
      break;
    }
    state.SetIterationTime(seconds);
    g_times_ms["three dead connectors, ten intervals of " + std::to_string(interval.count()) + " ms|" +
               std::to_string(10 * interval.count())]
        .push_back(seconds * 1000);
  }
  state.counters["configured_ms"] = static_cast<double>(10 * interval.count());
}

BENCHMARK(BM_DropToConfirmedRelogin)->Arg(50)->Arg(200)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ThreeDeadConnectorsToTheLiveOne)
    ->Arg(50)
    ->Arg(200)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  CloseTraceLog();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The baseline of each is the reconnect time configured.
  for (auto& [key, times] : g_times_ms) {
    if (times.empty()) continue;
    std::sort(times.begin(), times.end());
    const double configured = std::stod(key.substr(key.find('|') + 1));
    const double median = times[times.size() / 2];
    std::printf("%-52s median %7.1f ms  configured %6.0f ms  ratio %.3fx (goal <= 1.1x)\n",
                key.substr(0, key.find('|')).c_str(), median, configured, median / configured);
  }
  return 0;
}
