// Service manager throughput:
//   - requests per second from the queue through the request thread, the
//     test server and the response thread to the handler, on loopback, next
//     to a plain socket echo of the same frames;
//   - the response thread under a burst of 5,000 notifications with 10,000
//     requests pending, next to the same burst with none pending: the time
//     per item shows whether the time-out check after every item dominates
//     (it looks at the oldest entry first and scans only when one expired).
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "ProtobufCoder.h"
#include "QuvserviceManage/QuvserviceManage.h"
#include "Quvprotobuf/MessageFraming.h"
#include "SignalServer.h"
#include "base/MsgData.pb.h"
#include "base/MsgLite.pb.h"
#include "bench_figures.h"
#include "tcp/TcpClient.h"

namespace {

// The service manager is driven through a peers object: it sends through Send, and its results
// come back through OnAnswer or OnNotification on another thread, where they bump a Counter that
// the measuring thread waits on. WirePeers joins the manager to a TcpClient and a loopback test
// server, while QuietPeers leaves requests unanswered so that they stay pending. Peers are
// declared before the manager that points to them, so the manager is destroyed first. The reporter
// keeps rates by benchmark name for the closing ratios, and PrintFigures then makes its own
// latency and throughput runs.
constexpr int kWindow = 1000;
constexpr size_t kBody = 100;

// A running total that is never reset, so waiters pass the sum expected so far and not the size of
// the next batch. WaitFor returns at once when the count is already there, so an event that
// arrives before the wait starts is not lost.
class Counter {
 public:
  void Add() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++count_;
    }
    // Notified after the lock is released, so a woken waiter does not run straight into a mutex
    // still held here.
    cond_.notify_all();
  }
  void WaitFor(long n) {
    std::unique_lock<std::mutex> lock(mutex_);
    cond_.wait(lock, [&] { return count_ >= n; });
  }
  long count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return count_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cond_;
  long count_ = 0;
};

class WirePeers : public vantor::ServiceManagerPeers {
 public:
  class Connection : public TcpClient {
   public:
    // Shut down here and not left to the base class: once this body ends, connected and manager
    // are destroyed, and a callback arriving later would use dead members.
    ~Connection() override { Shutdown(); }
    void onConnected() override { connected.Add(); }
    void onClosed() override {}
    void onError(int) override {}
    void onMessage(const std::string& frame) override {
      // The pointer is atomic because frames arrive on another thread than the one that sets and
      // clears it. It is loaded once, so the null check and the call see the same value; frames
      // that arrive while it is null are dropped.
      if (auto* m = manager.load()) m->putResData(frame.data(), static_cast<int>(frame.size()));
    }
    Counter connected;
    std::atomic<vantor::QuvserviceManage*> manager{nullptr};
  };

  int Send(const char* data, size_t length) override { return connection.Send(data, length, ""); }
  void OnAnswer(vantor::ResponseRoute, const MsgLiteInner&, const vantor::ReqMessage&) override {
    // Both tallies are kept because BM_RequestRoundTrip waits on answers, while PrintFigures waits
    // on window, which it can reset between measurements.
    answers.Add();
    window.Done();
  }
  void OnNotification(vantor::ResponseRoute, const MsgLiteInner&, const comm::MsgDataInner&) override {
    notifications.Add();
  }

  Connection connection;
  Counter answers;
  Counter notifications;
  benchfig::Window window;
};

void BM_RequestRoundTrip(benchmark::State& state) {
  qorpeer::SignalServer server;
  server.Start();
  WirePeers peers;
  vantor::QuvserviceManage manager(&peers);
  // Set before Connect, so that even the first frame received finds a manager to go to.
  peers.connection.manager = &manager;
  peers.connection.Connect("127.0.0.1", server.port());
  peers.connection.connected.WaitFor(1);
  // The client can see its connection established before the server has accepted it, so the
  // server's own count is awaited too, for up to five seconds.
  qorpeer::SignalServer::WaitFor([&] { return server.open_connections() == 1; }, std::chrono::seconds(5));
  const std::string body(kBody, 'r');
  long expected = 0;
  for (auto _ : state) {
    for (int i = 0; i < kWindow; ++i) {
      int32_t serial = 0;
      manager.PacketSerializeMsgDataToReq(&serial, 24, 3, body.data(), static_cast<int>(body.size()), "", true, 0,
                                          false);
    }
    // The total grows over the iterations because answers is never reset: the third iteration
    // waits for 3,000. Each iteration thus ends with none of its requests still in flight.
    expected += kWindow;
    peers.answers.WaitFor(expected);
  }
  state.SetItemsProcessed(state.iterations() * kWindow);
  manager.stopThreads();
  // Cleared because the manager is destroyed before peers: a frame arriving in between would
  // otherwise be handed to a dead object.
  peers.connection.manager = nullptr;
}

// The same frames echoed by a plain blocking socket, a window at a time.
void BM_SocketEchoWindow(benchmark::State& state) {
  int client = -1, server = -1;
  benchfig::ConnectedLoopbackPair(&client, &server);
  std::thread echo([server] { benchfig::EchoUntilClosed(server); });
  comm::MsgDataInner payload;
  payload.set_msgtype(3);
  payload.set_data(std::string(kBody, 'r'));
  MsgLiteInner envelope;
  envelope.set_prototype(24);
  envelope.set_protoclientno(12345);
  envelope.set_traceid("6B29FC40-CA47-1067-B31D-00DD010662DA");
  // The payload goes in with its own length prefix, and EncodeMessage then frames the envelope
  // around it. This is done once, so the timed loop holds only socket work.
  envelope.set_protodata(vantor::proto::EncodeDelimited(payload));
  vantor::TProtobufCoder coder;
  coder.EncodeMessage(&envelope);
  const std::string frame(coder.data(), coder.size());
  // Sized to exactly one window of bytes. TCP keeps no frame boundaries, so the reader goes by the
  // byte total and not by counting frames.
  std::string scratch(frame.size() * kWindow, '\0');
  std::thread reader;
  for (auto _ : state) {
    // The window is read back while it is still being sent. With sending first and reading
    // afterwards, the echoed bytes could fill the socket buffers until the echo thread blocks in
    // its send and this thread in its own.
    reader = std::thread([&] {
      for (size_t got = 0; got < scratch.size();) got += recv(client, &scratch[got], scratch.size() - got, 0);
    });
    for (int i = 0; i < kWindow; ++i) send(client, frame.data(), frame.size(), MSG_NOSIGNAL);
    reader.join();
  }
  state.SetItemsProcessed(state.iterations() * kWindow);
  // The shutdown gives the echo thread its end of stream; without it the join would wait forever.
  // The descriptor is closed only after that thread has ended.
  shutdown(client, SHUT_RDWR);
  echo.join();
  close(client);
}

// Peers that accept every send and count notifications.
class QuietPeers : public vantor::ServiceManagerPeers {
 public:
  // Reports success, but no answer ever follows, which is what keeps the requests of the next two
  // benchmarks in the manager's wait list.
  int Send(const char*, size_t) override { return 0; }
  void OnNotification(vantor::ResponseRoute, const MsgLiteInner&, const comm::MsgDataInner&) override {
    notifications.Add();
  }
  Counter notifications;
};

void BM_NotificationBurst(benchmark::State& state) {
  const int pending = static_cast<int>(state.range(0));
  constexpr int kBurst = 5000;
  QuietPeers peers;
  vantor::QuvserviceManage manager(&peers);
  const std::string body = "pending";
  for (int i = 0; i < pending; ++i) {
    int32_t serial = 0;
    manager.PacketSerializeMsgDataToReq(&serial, 24, 3, body.data(), static_cast<int>(body.size()), "", true, 0,
                                        false);
  }
  // Requests are queued here and reach the wait list on the manager's own thread, so timing starts
  // once all of them are counted there. With pending at 0 the condition holds at once.
  qorpeer::SignalServer::WaitFor([&] { return manager.getAckWaitCount(0, nullptr) == pending; },
                                 std::chrono::seconds(60));
  comm::MsgDataInner payload;
  payload.set_msgtype(3);
  payload.set_data("burst");
  MsgLiteInner notification;
  // Requests carry 24 here; this envelope carries 25 and no client number, and it has to come out
  // at OnNotification, since that is the only count the loop waits on.
  notification.set_prototype(25);
  notification.set_protodata(vantor::proto::EncodeDelimited(payload));
  vantor::TProtobufCoder coder;
  coder.EncodeMessage(&notification);
  long expected = 0;
  for (auto _ : state) {
    for (int i = 0; i < kBurst; ++i) manager.putResData(coder.data(), static_cast<int>(coder.size()));
    expected += kBurst;
    peers.notifications.WaitFor(expected);
  }
  state.SetItemsProcessed(state.iterations() * kBurst);
  manager.stopThreads();
}

void BM_TimeOutCheckScan(benchmark::State& state) {
  const int pending = static_cast<int>(state.range(0));
  QuietPeers peers;
  vantor::QuvserviceManage manager(&peers);
  const std::string body = "pending";
  for (int i = 0; i < pending; ++i) {
    int32_t serial = 0;
    manager.PacketSerializeMsgDataToReq(&serial, 24, 3, body.data(), static_cast<int>(body.size()), "", true, 0,
                                        false);
  }
  qorpeer::SignalServer::WaitFor([&] { return manager.getAckWaitCount(0, nullptr) == pending; },
                                 std::chrono::seconds(60));
  // Called directly from this thread, so the rate is that of the check alone, with no queue or
  // handler in it. PrintRatios sets it against the time per notification.
  for (auto _ : state) benchmark::DoNotOptimize(manager.TimeOutCheck());
  state.SetItemsProcessed(state.iterations());
  manager.stopThreads();
}

BENCHMARK(BM_RequestRoundTrip)->UseRealTime();
BENCHMARK(BM_SocketEchoWindow)->UseRealTime();
// The arguments and UseRealTime become part of the name, as in
// BM_NotificationBurst/10000/real_time. PrintRatios looks rates up by these exact strings, so a
// change here must be made there too.
BENCHMARK(BM_NotificationBurst)->Arg(0)->Arg(10000)->UseRealTime();
BENCHMARK(BM_TimeOutCheckScan)->Arg(10000);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      const auto it = run.counters.find("items_per_second");
      if (it != run.counters.end()) rates_[run.benchmark_name()] = it->second.value;
      times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
  }
  void PrintRatios() const {
    const auto rate = [&](const char* name) {
      const auto it = rates_.find(name);
      // A benchmark left out by a filter reads as rate 0, and the checks below then skip lines
      // that would divide by it.
      return it == rates_.end() ? 0.0 : it->second;
    };
    std::printf("\n");
    if (rate("BM_SocketEchoWindow/real_time") > 0) {
      std::printf("requests through the service manager / plain socket echo: %.3f x\n",
                  rate("BM_RequestRoundTrip/real_time") / rate("BM_SocketEchoWindow/real_time"));
    }
    const double idle = rate("BM_NotificationBurst/0/real_time");
    const double loaded = rate("BM_NotificationBurst/10000/real_time");
    if (idle > 0 && loaded > 0) {
      // Rates are turned into times: 500,000 items/s idle and 250,000 loaded print 2.00 us and
      // 4.00 us, and idle / loaded gives 2.0 x.
      std::printf("notification time per item: %.2f us with 10,000 pending, %.2f us with none (%.1f x)\n",
                  1e6 / loaded, 1e6 / idle, idle / loaded);
    }
    if (rate("BM_TimeOutCheckScan/10000") > 0 && loaded > 0) {
      // The share is check time over item time, which equals loaded rate over check rate: 250,000
      // items/s against 1,000,000 checks/s is 1 us out of 4 us, or 25%.
      std::printf("one time-out check with 10,000 entries pending: %.2f us, %.0f%% of the time per item\n",
                  1e6 / rate("BM_TimeOutCheckScan/10000"), 100.0 * loaded / rate("BM_TimeOutCheckScan/10000"));
    }
  }

 private:
  std::map<std::string, double> rates_;
  std::map<std::string, double> times_;
};

// Latency with one request in flight and throughput with 64, through the
// queue, the request thread, the test server, the response thread and the
// answer's handler; beside a plain socket echo of the same frames.
void PrintFigures() {
  constexpr int kLatencyCount = 2000;
  constexpr long kCount = 20000;
  constexpr long kInFlight = 64;
  qorpeer::SignalServer server;
  server.Start();
  WirePeers peers;
  vantor::QuvserviceManage manager(&peers);
  peers.connection.manager = &manager;
  peers.connection.Connect("127.0.0.1", server.port());
  peers.connection.connected.WaitFor(1);
  qorpeer::SignalServer::WaitFor([&] { return server.open_connections() == 1; }, std::chrono::seconds(30));
  const std::string body(kBody, 'r');
  auto request = [&] {
    int32_t serial = 0;
    manager.PacketSerializeMsgDataToReq(&serial, 24, 3, body.data(), static_cast<int>(body.size()), "", true, 0,
                                        false);
  };
  peers.window.Reset();
  request();
  peers.window.WaitAll(1);
  vantor::TProtobufCoder coder;
  // One request is sent and answered first, so the server surely holds a received message at index
  // 0. Encoding that message again gives the plain socket runs the frame the manager really sends.
  const MsgLiteInner first = server.ReceivedAt(0);
  coder.EncodeMessage(&first);
  const std::string frame(coder.data(), coder.size());
  peers.window.Reset();
  long done = 0;
  const benchfig::Latency latency = benchfig::MeasureLatency(kLatencyCount, [&] {
    request();
    // The n-th request waits for the n-th answer since the reset, which keeps exactly one in
    // flight.
    peers.window.WaitAll(++done);
  });
  const double rate = benchfig::MeasureThroughput(peers.window, kCount, kInFlight, request);
  // The same frames from a plain socket client through the same test server,
  // in rounds alternating with the SDK's.
  constexpr int kRounds = 5;
  const benchfig::Alternated alternated = benchfig::MeasureAlternately(
      kRounds, [&] { return benchfig::MeasureThroughput(peers.window, kCount / 2, kInFlight, request); },
      [&] { return benchfig::PlainClientThroughput(server.port(), frame, kCount / 2, kInFlight); });
  // The manager's threads are stopped before the plain echo is timed, so they take no processor
  // time from the baseline.
  manager.stopThreads();
  peers.connection.manager = nullptr;

  benchfig::PlainEcho echo;
  const benchfig::Latency plain_latency = echo.MeasureLatency(frame, kLatencyCount);
  const double plain_rate = echo.MeasureThroughput(frame, kCount, kInFlight);
  std::printf("\nrequest round trips (queue, request thread, test server, response thread, handler);\n"
              "baseline: a plain socket echo of the same frames\n");
  benchfig::PrintLatency("request, one in flight", latency, plain_latency);
  benchfig::PrintThroughput("requests, 64 in flight", rate, plain_rate);
  benchfig::PrintAlternated("request, 64 in flight, vs plain client", alternated, kRounds);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  PrintFigures();
  benchmark::Shutdown();
  return 0;
}
