// Frames per second through the signalling transport, each next to a plain
// loopback socket echo of the same bytes:
//   - encode, cut and decode of one frame (100-byte and 64 KiB bodies);
//   - a request/answer round trip through TcpClient and the test server.
// Prints the ratios to the socket echo after the table.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "ProtobufCoder.h"
#include "SignalServer.h"
#include "base/MsgLite.pb.h"
#include "bench_figures.h"
#include "tcp/TcpClient.h"

namespace {

// Supplies an envelope with a body of the wanted size, which the benchmarks encode and pass
// through the frame cutter, a plain socket echo or a TcpClient talking to the test server. Socket
// replies are awaited before the next frame goes out, so those benchmarks keep one frame in
// flight. PingClient counts events on the receiving side and wakes the sending thread. Rates are
// kept by benchmark name for the ratios, and PrintFigures adds separate latency and 64-in-flight
// runs.
MsgLiteInner Envelope(size_t body) {
  MsgLiteInner m;
  m.set_prototype(24);
  m.set_protoclientno(1);
  m.set_protodata(std::string(body, 'p'));
  return m;
}

void BM_CoderCutDecode(benchmark::State& state) {
  const MsgLiteInner message = Envelope(static_cast<size_t>(state.range(0)));
  // Lives across iterations like a receive buffer. Each round counts on CutFrames having taken the
  // whole frame out; bytes left behind would end up in front of the next frame.
  std::string stream;
  for (auto _ : state) {
    // A new coder per iteration, so setting up its buffer is part of the measured cost.
    vantor::TProtobufCoder coder;
    coder.EncodeMessage(&message);
    stream.append(coder.data(), coder.size());
    vantor::CutFrames(
        &stream,
        [](std::string&& frame) {
          MsgLiteInner decoded;
          benchmark::DoNotOptimize(
              vantor::TProtobufCoder::DecodeMessage(&decoded, frame.data(), static_cast<int>(frame.size())));
        },
        nullptr);
  }
  state.SetItemsProcessed(state.iterations());
}

// A blocking echo on 127.0.0.1: the baseline every ratio is taken against.
class EchoPeer {
 public:
  EchoPeer() {
    int server = -1;
    benchfig::ConnectedLoopbackPair(&client_, &server);
    // The descriptor is captured by value because the local variable is gone once the constructor
    // returns, while the thread runs on.
    echo_ = std::thread([server] { benchfig::EchoUntilClosed(server); });
  }
  ~EchoPeer() {
    // The shutdown ends the stream so the echo loop can finish; joining first would wait forever.
    // The client end is closed last.
    shutdown(client_, SHUT_RDWR);
    echo_.join();
    close(client_);
  }
  // Sends the whole frame before reading any of it back, so a frame has to fit in what the socket
  // buffers and the echo peer can hold; a much larger one could leave both ends blocked in send.
  void RoundTrip(const std::string& bytes, std::string* scratch) {
    send(client_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    scratch->resize(bytes.size());
    // recv may hand over less than asked for, so a 65,536-byte frame can take several calls, each
    // filling in behind the bytes already there.
    for (size_t got = 0; got < bytes.size();) got += recv(client_, &(*scratch)[got], bytes.size() - got, 0);
  }

 private:
  int client_ = -1;
  std::thread echo_;
};

void BM_SocketEcho(benchmark::State& state) {
  vantor::TProtobufCoder coder;
  const MsgLiteInner message = Envelope(static_cast<size_t>(state.range(0)));
  coder.EncodeMessage(&message);
  const std::string frame(coder.data(), coder.size());
  EchoPeer peer;
  std::string scratch;
  for (auto _ : state) peer.RoundTrip(frame, &scratch);
  state.SetItemsProcessed(state.iterations());
}

class PingClient : public TcpClient {
 public:
  // Stops the connection while the mutex, condition and counters still exist; they are destroyed
  // right after this body, and a later callback would touch them.
  ~PingClient() override { Shutdown(); }
  void onConnected() override { Signal(connected_); }
  void onClosed() override {}
  void onError(int) override {}
  void onMessage(const std::string&) override {
    // Counted twice for two kinds of waiter: the benchmark waits on answers_, which only grows,
    // and PrintFigures on window, which it resets first.
    Signal(answers_);
    window.Done();
  }
  // The counter is passed by reference and read only under the lock, so the condition sees each
  // change made by Signal. Reading connected_ or answers_ directly would race with the receiving
  // thread.
  void Wait(int& counter, int n) {
    std::unique_lock<std::mutex> lock(mutex_);
    cond_.wait(lock, [&] { return counter >= n; });
  }
  int connected_ = 0;
  int answers_ = 0;
  benchfig::Window window;

 private:
  void Signal(int& counter) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++counter;
    }
    cond_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable cond_;
};

void BM_TcpClientRoundTrip(benchmark::State& state) {
  qorpeer::SignalServer server;
  server.Start();
  PingClient client;
  client.Connect("127.0.0.1", server.port());
  client.Wait(client.connected_, 1);
  // A finished connect on the client side does not yet mean the server has accepted, so its own
  // connection count is awaited before timing starts.
  qorpeer::SignalServer::WaitFor([&] { return server.open_connections() == 1; }, std::chrono::seconds(5));
  vantor::TProtobufCoder coder;
  const MsgLiteInner message = Envelope(static_cast<size_t>(state.range(0)));
  coder.EncodeMessage(&message);
  int sent = 0;
  for (auto _ : state) {
    client.Send(coder.data(), coder.size(), "");
    // answers_ is never reset, so the n-th frame waits for a total of n answers and the next one
    // is sent only after that.
    client.Wait(client.answers_, ++sent);
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_CoderCutDecode)->Arg(100)->Arg(65536);
// UseRealTime because part of the work happens on other threads, which this thread's CPU time
// would miss. It also adds /real_time to the name; BM_CoderCutDecode runs on one thread and goes
// without it.
BENCHMARK(BM_SocketEcho)->Arg(100)->Arg(65536)->UseRealTime();
BENCHMARK(BM_TcpClientRoundTrip)->Arg(100)->UseRealTime();

// Keeps items per second per run so the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      const auto it = run.counters.find("items_per_second");
      if (it != run.counters.end()) rates_[run.benchmark_name()] = it->second.value;
    }
  }
  void PrintRatios() const {
    // These must match the registered names exactly, with argument and time suffix. A name that is
    // not found drops its line without a message.
    const char* pairs[][2] = {{"BM_CoderCutDecode/100", "BM_SocketEcho/100/real_time"},
                              {"BM_CoderCutDecode/65536", "BM_SocketEcho/65536/real_time"},
                              {"BM_TcpClientRoundTrip/100/real_time", "BM_SocketEcho/100/real_time"}};
    std::printf("\nratio to a plain socket echo of the same bytes (frames per second):\n");
    for (const auto& p : pairs) {
      const auto a = rates_.find(p[0]);
      const auto b = rates_.find(p[1]);
      if (a == rates_.end() || b == rates_.end() || b->second == 0) continue;
      // Above 1 means faster than the echo: 2,000,000 frames/s against 50,000 prints 40.00 x.
      std::printf("  %-40s %8.2f x\n", p[0], a->second / b->second);
    }
  }

 private:
  std::map<std::string, double> rates_;
};

// TcpClient round trips against the test server: latency with one frame in
// flight and throughput with 64, beside a plain socket echo of the frames.
void PrintFigures() {
  constexpr int kLatencyCount = 2000;
  constexpr long kCount = 20000;
  constexpr long kInFlight = 64;
  qorpeer::SignalServer server;
  server.Start();
  PingClient client;
  client.Connect("127.0.0.1", server.port());
  client.Wait(client.connected_, 1);
  qorpeer::SignalServer::WaitFor([&] { return server.open_connections() == 1; }, std::chrono::seconds(30));
  vantor::TProtobufCoder coder;
  const MsgLiteInner message = Envelope(100);
  coder.EncodeMessage(&message);
  const std::string frame(coder.data(), coder.size());
  client.window.Reset();
  long done = 0;
  const benchfig::Latency latency = benchfig::MeasureLatency(kLatencyCount, [&] {
    client.Send(frame.data(), frame.size(), "");
    // done starts at 0 together with the freshly reset window, so each call waits for the answer
    // to the frame it has just sent.
    client.window.WaitAll(++done);
  });
  const double rate = benchfig::MeasureThroughput(client.window, kCount, kInFlight,
                                                  [&] { client.Send(frame.data(), frame.size(), ""); });
  benchfig::PlainEcho echo;
  const benchfig::Latency plain_latency = echo.MeasureLatency(frame, kLatencyCount);
  const double plain_rate = echo.MeasureThroughput(frame, kCount, kInFlight);
  std::printf("\nTcpClient round trips through the test server; baseline: a plain socket echo of the frames\n");
  benchfig::PrintLatency("TcpClient, one in flight", latency, plain_latency);
  benchfig::PrintThroughput("TcpClient, 64 in flight", rate, plain_rate);
  // The same frames from a plain socket client through the same test server.
  const double server_rate = benchfig::PlainClientThroughput(server.port(), frame, kCount, kInFlight);
  benchfig::PrintThroughput("TcpClient, 64 in flight, vs plain client", rate, server_rate);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  // Runs whatever benchmarks were selected, since it depends on neither the filter nor the
  // reporter's stored rates.
  PrintFigures();
  benchmark::Shutdown();
  return 0;
}
