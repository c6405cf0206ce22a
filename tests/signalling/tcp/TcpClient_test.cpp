#include "tcp/TcpClient.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "ProtobufCoder.h"
#include "SignalServer.h"
#include "base/MsgLite.pb.h"
#include "hex.h"
#include "tcp/SignalingTcpClient.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using qorpeer::AnswerRule;
using qorpeer::SignalServer;

// Short enough for a fast suite, far enough apart to tell the timers apart.
TcpClientTimings FastTimings() {
  TcpClientTimings t;
  t.connect_timeout = 500ms;
  t.keep_alive_interval = 40ms;
  t.answer_timeout = 300ms;
  t.reconnect_interval = 150ms;
  return t;
}

// Generous: the sanitizer build on a loaded machine is slow. Only a failing
// test waits this long.
constexpr auto kWait = 30s;

// For tests about closes and reconnects: a loaded machine that answers a
// keep-alive late must not add a failure of its own to the count.
TcpClientTimings SteadyTimings() {
  TcpClientTimings t = FastTimings();
  t.connect_timeout = 10s;
  t.answer_timeout = kWait;
  return t;
}

struct Seen {
  enum Kind { kConnected, kClosed, kError, kMessage } kind;
  int code;
  std::string frame;
  Clock::time_point at;
  std::thread::id thread;
};

class RecordingClient : public TcpClient {
 public:
  explicit RecordingClient(const TcpClientTimings& timings = FastTimings()) : TcpClient(timings) {}
  ~RecordingClient() override { Shutdown(); }

  // The loop thread's own steps, timed where they happen: a report reaches
  // the report thread later, by however long a loaded machine takes.
  void armKeepAliveAnswerTimer() override {
    Stamp(&armed_);
    TcpClient::armKeepAliveAnswerTimer();
  }
  void StartReConnect() override {
    Stamp(&reconnect_started_);
    TcpClient::StartReConnect();
  }
  // Called by every connect attempt (which closes first) and every close.
  void StopReConnect() override {
    stops_++;
    TcpClient::StopReConnect();
  }
  std::vector<Clock::time_point> Armed() { return Stamps(armed_); }
  std::vector<Clock::time_point> ReconnectsStarted() { return Stamps(reconnect_started_); }
  int stops() const { return stops_.load(); }

  // A connect to no address runs on the loop after every task queued before
  // it (a Close, say) and returns once it has run.
  void Settle() { ConnectSync("", 0); }

  void onConnected() override { Add({Seen::kConnected, 0, {}, Clock::now(), std::this_thread::get_id()}); }
  void onClosed() override { Add({Seen::kClosed, 0, {}, Clock::now(), std::this_thread::get_id()}); }
  void onError(int code) override { Add({Seen::kError, code, {}, Clock::now(), std::this_thread::get_id()}); }
  void onMessage(const std::string& frame) override {
    Add({Seen::kMessage, 0, frame, Clock::now(), std::this_thread::get_id()});
  }

  // Waits until `n` reports of that kind (and code, when not 0) arrived.
  bool WaitFor(Seen::Kind kind, size_t n, int code = 0, std::chrono::milliseconds timeout = kWait) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cond_.wait_for(lock, timeout, [&] { return CountLocked(kind, code) >= n; });
  }
  size_t Count(Seen::Kind kind, int code = 0) {
    std::lock_guard<std::mutex> lock(mutex_);
    return CountLocked(kind, code);
  }
  std::vector<Seen> Reports(Seen::Kind kind) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Seen> out;
    for (const auto& r : reports_) {
      if (r.kind == kind) out.push_back(r);
    }
    return out;
  }

 private:
  size_t CountLocked(Seen::Kind kind, int code) const {
    return std::count_if(reports_.begin(), reports_.end(),
                         [&](const Seen& r) { return r.kind == kind && (code == 0 || r.code == code); });
  }
  void Add(Seen r) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      reports_.push_back(std::move(r));
    }
    cond_.notify_all();
  }

  void Stamp(std::vector<Clock::time_point>* list) {
    std::lock_guard<std::mutex> lock(mutex_);
    list->push_back(Clock::now());
  }
  std::vector<Clock::time_point> Stamps(const std::vector<Clock::time_point>& list) {
    std::lock_guard<std::mutex> lock(mutex_);
    return list;
  }

  std::mutex mutex_;
  std::condition_variable cond_;
  std::vector<Seen> reports_;
  std::vector<Clock::time_point> armed_;
  std::vector<Clock::time_point> reconnect_started_;
  std::atomic<int> stops_{0};
};

int ClosedPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

MsgLiteInner Envelope(uint32_t type, uint32_t serial, const std::string& data = "") {
  MsgLiteInner m;
  m.set_prototype(type);
  m.set_protoclientno(serial);
  if (!data.empty()) m.set_protodata(data);
  return m;
}

MsgLiteInner DecodeFrame(const std::string& frame) {
  MsgLiteInner m;
  EXPECT_EQ(0, vantor::TProtobufCoder::DecodeMessage(&m, frame.data(), static_cast<int>(frame.size())));
  return m;
}

int SendEnvelope(TcpClient& client, const MsgLiteInner& m) {
  vantor::TProtobufCoder coder;
  EXPECT_EQ(0, coder.EncodeMessage(&m));
  return client.Send(coder.data(), coder.size(), "test");
}

class TcpClientTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server_.Start()); }
  // The client may see its connect finish before the server has accepted.
  bool ServerHolds(int accepted) {
    return SignalServer::WaitFor(
        [&] { return server_.accepted() >= accepted && server_.open_connections() == 1; }, kWait);
  }
  SignalServer server_;
};

TEST_F(TcpClientTest, EchoedKeepAlivesKeepTheConnectionUp) {
  // Room for a stalled loop between two answers; the point is that the
  // connection outlives several answer time-outs.
  TcpClientTimings timings = FastTimings();
  timings.answer_timeout = 1s;
  RecordingClient client(timings);
  const auto start = Clock::now();
  client.Connect("127.0.0.1", server_.port());
  ASSERT_TRUE(client.WaitFor(Seen::kConnected, 1));
  EXPECT_TRUE(client.IsConnected());
  // Each echo re-arms the answer timer; wait until it has been re-armed over
  // three answer time-outs.
  ASSERT_TRUE(SignalServer::WaitFor(
      [&] {
        const auto armed = client.Armed();
        return armed.size() > 5 && armed.back() - start > timings.answer_timeout * 3;
      },
      kWait));
  EXPECT_EQ(0u, client.Count(Seen::kError));
  EXPECT_EQ(1, server_.accepted());
  EXPECT_TRUE(client.IsConnected());
}

TEST_F(TcpClientTest, MissingKeepAliveAnswersGiveErrorThenReconnects) {
  server_.SetEchoKeepAlive(false);
  RecordingClient client;
  client.Connect("127.0.0.1", server_.port());
  ASSERT_TRUE(client.WaitFor(Seen::kConnected, 1));
  ASSERT_TRUE(client.WaitFor(Seen::kError, 1, ERR_TCP_KEEPALIVE_COUNT));
  EXPECT_GE(server_.keep_alives(), 1);

  // Reconnects one reconnect interval later, and fails again the same way.
  ASSERT_TRUE(client.WaitFor(Seen::kConnected, 2));
  ASSERT_TRUE(client.WaitFor(Seen::kError, 2, ERR_TCP_KEEPALIVE_COUNT));
  EXPECT_GE(server_.accepted(), 2);
  // With no answers the timer is armed once per connection; the failure
  // (which starts the reconnect timer) follows each arming by the answer
  // time-out, and the next connection the failure by the reconnect interval.
  const auto armed = client.Armed();
  const auto failed = client.ReconnectsStarted();
  ASSERT_GE(armed.size(), 2u);
  ASSERT_GE(failed.size(), 2u);
  EXPECT_GE(failed[0] - armed[0], FastTimings().answer_timeout);
  EXPECT_GE(armed[1] - failed[0], FastTimings().reconnect_interval);
  EXPECT_GE(failed[1] - armed[1], FastTimings().answer_timeout);
  // One failure, one report: a dead connection's timers are stopped.
  EXPECT_EQ(client.Count(Seen::kError), client.Count(Seen::kError, ERR_TCP_KEEPALIVE_COUNT));

  // After a close no further attempt starts.
  client.Close();
  client.Settle();
  EXPECT_FALSE(client.IsConnected());
  const int stops = client.stops();
  const size_t reports = client.Count(Seen::kConnected) + client.Count(Seen::kError);
  std::this_thread::sleep_for(FastTimings().reconnect_interval * 3);
  EXPECT_EQ(stops, client.stops());
  EXPECT_EQ(reports, client.Count(Seen::kConnected) + client.Count(Seen::kError));
}

TEST_F(TcpClientTest, ClosedPortGivesSocketErrorQuicklyAndRetries) {
  TcpClientTimings timings = FastTimings();
  timings.connect_timeout = 10s;
  RecordingClient client(timings);
  client.Connect("127.0.0.1", ClosedPort());
  // A refusal, not the ten-second connect time-out.
  ASSERT_TRUE(client.WaitFor(Seen::kError, 3));
  EXPECT_EQ(client.Count(Seen::kError), client.Count(Seen::kError, ERR_TCP_SOCKET_ERROR));
  const auto failed = client.ReconnectsStarted();
  ASSERT_GE(failed.size(), 2u);
  EXPECT_GE(failed[1] - failed[0], timings.reconnect_interval);
  EXPECT_EQ(0u, client.Count(Seen::kConnected));
}

// An owner may destroy the client from one of its reports: the report
// thread goes on from there without the client (under the sanitizer, a
// touch of the freed client is a report of its own).
TEST_F(TcpClientTest, AClientDestroyedFromItsOwnReportLeavesNothingRunningOnIt) {
  struct SelfEnding : RecordingClient {
    std::promise<void> gone;
    void onConnected() override {
      std::promise<void> done = std::move(gone);
      delete this;
      done.set_value();
    }
  };
  auto* client = new SelfEnding;
  std::future<void> gone = client->gone.get_future();
  client->Connect("127.0.0.1", server_.port());
  ASSERT_EQ(std::future_status::ready, gone.wait_for(kWait));
  // The server sees the connection go.
  EXPECT_TRUE(SignalServer::WaitFor([&] { return server_.open_connections() == 0; }, kWait));
}

TEST(TcpClientConnect, FullBacklogGivesConnectTimeout) {
  SignalServer stuck;
  ASSERT_TRUE(stuck.Start(/*accept_connections=*/false));
  RecordingClient client;
  const auto start = Clock::now();
  client.Connect("127.0.0.1", stuck.port());
  ASSERT_TRUE(client.WaitFor(Seen::kError, 1));
  const auto errors = client.Reports(Seen::kError);
  EXPECT_EQ(ERR_TCP_CONNECT_TIMEOUT, errors[0].code);
  EXPECT_GE(errors[0].at - start, FastTimings().connect_timeout);
  EXPECT_EQ(0u, client.Count(Seen::kConnected));
  // The next attempt follows one reconnect interval later and times out too.
  ASSERT_TRUE(client.WaitFor(Seen::kError, 2, ERR_TCP_CONNECT_TIMEOUT));
}

TEST_F(TcpClientTest, ThousandFramesWrittenByteByByteArriveWholeAndInOrder) {
  server_.SetSplitWrites(true);
  RecordingClient client;
  client.Connect("127.0.0.1", server_.port());
  ASSERT_TRUE(client.WaitFor(Seen::kConnected, 1));
  ASSERT_TRUE(ServerHolds(1));
  const auto report_thread = client.Reports(Seen::kConnected)[0].thread;
  EXPECT_NE(std::this_thread::get_id(), report_thread);
  constexpr int kFrames = 1000;
  std::thread pusher([&] {
    for (int i = 1; i <= kFrames; ++i) server_.Push(Envelope(25, i, "push " + std::to_string(i)));
  });
  // A byte a write is slow on a loaded machine: what is waited for is the
  // next frame, for as long as frames keep coming.
  for (size_t seen = 0; seen < kFrames && client.WaitFor(Seen::kMessage, seen + 1);)
    seen = client.Count(Seen::kMessage);
  pusher.join();
  const auto frames = client.Reports(Seen::kMessage);
  ASSERT_EQ(static_cast<size_t>(kFrames), frames.size());
  for (int i = 0; i < kFrames; ++i) {
    const MsgLiteInner m = DecodeFrame(frames[i].frame);
    ASSERT_EQ(static_cast<uint32_t>(i + 1), m.protoclientno());
    ASSERT_EQ("push " + std::to_string(i + 1), m.protodata());
    ASSERT_EQ(report_thread, frames[i].thread);
  }
}

// Frames past the size from which the client gathers them as their bytes
// come, between small ones, arrive whole and in order; a large frame cut
// off by its connection's end is not glued to the next connection's bytes.
TEST_F(TcpClientTest, LargeFramesArriveWholeAndAHalfOneEndsWithItsConnection) {
  RecordingClient client(SteadyTimings());
  client.Connect("127.0.0.1", server_.port());
  ASSERT_TRUE(client.WaitFor(Seen::kConnected, 1));
  ASSERT_TRUE(ServerHolds(1));
  const size_t gather = TcpClient::kGatherFrameBytes;
  const std::vector<size_t> sizes = {10, gather - 16, gather, 3 * 1024 * 1024 + 7, 20};
  std::string bytes;
  std::vector<std::string> datas;
  for (size_t i = 0; i < sizes.size(); ++i) {
    std::string data(sizes[i], '\0');
    for (size_t k = 0; k < data.size(); ++k) data[k] = static_cast<char>('a' + (k * 7 + i) % 26);
    datas.push_back(data);
    vantor::TProtobufCoder coder;
    const MsgLiteInner m = Envelope(25, static_cast<uint32_t>(i + 1), data);
    ASSERT_EQ(0, coder.EncodeMessage(&m));
    bytes.append(coder.data(), coder.size());
  }
  ASSERT_EQ(1, server_.SendRaw(bytes));
  ASSERT_TRUE(client.WaitFor(Seen::kMessage, sizes.size()));
  const auto frames = client.Reports(Seen::kMessage);
  ASSERT_EQ(sizes.size(), frames.size());
  for (size_t i = 0; i < sizes.size(); ++i) {
    const MsgLiteInner m = DecodeFrame(frames[i].frame);
    EXPECT_EQ(i + 1, m.protoclientno());
    ASSERT_EQ(sizes[i], m.protodata().size());
    EXPECT_TRUE(datas[i] == m.protodata()) << i;
  }

  // Half of a large frame, then the connection ends.
  vantor::TProtobufCoder large;
  const MsgLiteInner big = Envelope(25, 100, std::string(2 * gather, 'x'));
  ASSERT_EQ(0, large.EncodeMessage(&big));
  ASSERT_EQ(1, server_.SendRaw(std::string(large.data(), large.size() / 2)));
  server_.CloseConnections(/*abrupt=*/false);
  ASSERT_TRUE(client.WaitFor(Seen::kClosed, 1));
  ASSERT_TRUE(client.WaitFor(Seen::kConnected, 2));
  ASSERT_TRUE(ServerHolds(2));
  ASSERT_EQ(1, server_.Push(Envelope(25, 101, "after")));
  ASSERT_TRUE(client.WaitFor(Seen::kMessage, sizes.size() + 1));
  const MsgLiteInner after = DecodeFrame(client.Reports(Seen::kMessage).back().frame);
  EXPECT_EQ(101u, after.protoclientno());
  EXPECT_EQ("after", after.protodata());
  EXPECT_EQ(sizes.size() + 1, client.Count(Seen::kMessage));
}

TEST_F(TcpClientTest, SendsRequestsAndReceivesTheServersAnswers) {
  AnswerRule payload;
  payload.payload = "answer body";
  server_.SetRule(24, payload);
  AnswerRule ack_then_ok;
  ack_then_ok.kind = AnswerRule::Kind::kAckThenOk;
  ack_then_ok.delay = 30ms;
  server_.SetRule(26, ack_then_ok);
  AnswerRule error;
  error.kind = AnswerRule::Kind::kError;
  error.error_code = 171999;
  server_.SetRule(27, error);
  AnswerRule wrong;
  wrong.kind = AnswerRule::Kind::kWrongType;
  wrong.wrong_type = 24;
  server_.SetRule(28, wrong);
  AnswerRule silence;
  silence.kind = AnswerRule::Kind::kSilence;
  server_.SetRule(29, silence);

  RecordingClient client;
  EXPECT_EQ(-1, client.Send("x", 1, "before connect"));
  client.Connect("127.0.0.1", server_.port());
  ASSERT_TRUE(client.WaitFor(Seen::kConnected, 1));
  for (uint32_t type : {24u, 26u, 27u, 28u, 29u, 30u}) {
    ASSERT_EQ(0, SendEnvelope(client, Envelope(type, type * 10, "request")));
  }
  ASSERT_TRUE(client.WaitFor(Seen::kMessage, 6));
  std::vector<std::string> answers;
  for (const auto& r : client.Reports(Seen::kMessage)) {
    const MsgLiteInner m = DecodeFrame(r.frame);
    answers.push_back(std::to_string(m.prototype()) + "/" + std::to_string(m.protoclientno()) + "/" +
                      std::to_string(m.protoerrorcode()) + "/" + m.protodata());
  }
  EXPECT_EQ((std::vector<std::string>{"24/240/200/answer body", "26/260/202/", "27/270/171999/",
                                      "24/280/200/request", "30/300/200/request", "26/260/200/request"}),
            answers);
  EXPECT_EQ(6u, server_.Received().size());
}

TEST_F(TcpClientTest, ServerCloseAndResetAreReportedAndReconnected) {
  RecordingClient client(SteadyTimings());
  client.Connect("127.0.0.1", server_.port());
  ASSERT_TRUE(client.WaitFor(Seen::kConnected, 1));
  ASSERT_TRUE(ServerHolds(1));
  server_.CloseConnections(/*abrupt=*/false);
  ASSERT_TRUE(client.WaitFor(Seen::kClosed, 1));
  ASSERT_TRUE(client.WaitFor(Seen::kConnected, 2));
  ASSERT_TRUE(ServerHolds(2));
  server_.CloseConnections(/*abrupt=*/true);
  ASSERT_TRUE(client.WaitFor(Seen::kError, 1, ERR_TCP_SOCKET_ERROR));
  ASSERT_TRUE(client.WaitFor(Seen::kConnected, 3));
  EXPECT_EQ(1u, client.Count(Seen::kClosed));
}

// A graceful close reaches a client that never stops sending keep-alives
// as an end of stream: bytes that arrive while the server closes must not
// turn its close into a reset.
TEST_F(TcpClientTest, AGracefulServerCloseIsAnEndOfStreamToAClientStillSending) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  at.sin_port = htons(static_cast<uint16_t>(server_.port()));
  ASSERT_EQ(0, connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at));
  ASSERT_TRUE(ServerHolds(1));
  std::atomic<bool> ended{false};
  std::thread sender([&] {
    while (!ended && send(fd, vantor::kKeepAliveFrame, vantor::kKeepAliveFrameSize, MSG_NOSIGNAL) > 0) {
    }
  });
  // The server has read keep-alives before it is told to close.
  ASSERT_TRUE(SignalServer::WaitFor([&] { return server_.keep_alives() > 100; }, kWait));
  server_.CloseConnections(/*abrupt=*/false);
  // What the server echoed comes first.
  char echoed[4096];
  ssize_t got;
  while ((got = recv(fd, echoed, sizeof echoed, 0)) > 0) {
  }
  const int error = errno;
  ended = true;
  sender.join();
  close(fd);
  EXPECT_EQ(0, got) << std::strerror(error);
}

// A server that goes away while the client writes a burst: the writes fail,
// the client reports the loss and reconnects, and the process lives on
// (libevent writes without MSG_NOSIGNAL).
TEST_F(TcpClientTest, ServerGoneDuringABurstIsReportedNotFatal) {
  signal(SIGPIPE, SIG_DFL);
  RecordingClient client;
  client.Connect("127.0.0.1", server_.port());
  ASSERT_TRUE(client.WaitFor(Seen::kConnected, 1));
  const MsgLiteInner big = Envelope(25, 1, std::string(256 * 1024, 'b'));
  vantor::TProtobufCoder coder;
  ASSERT_EQ(0, coder.EncodeMessage(&big));
  const std::string frame(coder.data(), coder.size());
  int connected = 1;
  for (bool abrupt : {false, true}) {
    ASSERT_TRUE(ServerHolds(connected));
    const size_t losses = client.Count(Seen::kClosed) + client.Count(Seen::kError);
    std::atomic<bool> writing{true};
    std::thread burst([&] {
      // Until the loss is seen, whatever the socket says.
      while (writing) client.Send(frame.data(), frame.size(), "burst");
    });
    server_.CloseConnections(abrupt);
    const bool lost = SignalServer::WaitFor(
        [&] { return client.Count(Seen::kClosed) + client.Count(Seen::kError) > losses; }, kWait);
    writing = false;
    burst.join();
    ASSERT_TRUE(lost) << "abrupt=" << abrupt;
    ASSERT_TRUE(client.WaitFor(Seen::kConnected, ++connected)) << "abrupt=" << abrupt;
  }
  signal(SIGPIPE, SIG_IGN);
}

TEST_F(TcpClientTest, ResolvesHostNames) {
  RecordingClient client;
  client.Connect("localhost", server_.port());
  ASSERT_TRUE(client.WaitFor(Seen::kConnected, 1));
  EXPECT_EQ("localhost", client.host());
}

TEST_F(TcpClientTest, ConnectWhileConnectedReplacesTheConnectionSilently) {
  RecordingClient client;
  client.Connect("127.0.0.1", server_.port());
  ASSERT_TRUE(client.WaitFor(Seen::kConnected, 1));
  client.Connect("127.0.0.1", server_.port());
  ASSERT_TRUE(client.WaitFor(Seen::kConnected, 2));
  ASSERT_TRUE(ServerHolds(2));
  EXPECT_EQ(2, server_.accepted());
  EXPECT_EQ(0u, client.Count(Seen::kClosed));
  EXPECT_EQ(0u, client.Count(Seen::kError));
}

TEST_F(TcpClientTest, OversizedOrEndlessLengthPrefixDropsTheConnection) {
  // 64 MiB + 1, 2^32 + 3 (whose low bits would read as a tiny frame), endless.
  const char* prefixes[] = {"81 80 80 20", "83 80 80 80 10", "FF FF FF FF FF FF FF FF FF FF"};
  for (const char* prefix : prefixes) {
    RecordingClient client;
    client.Connect("127.0.0.1", server_.port());
    ASSERT_TRUE(client.WaitFor(Seen::kConnected, 1));
    ASSERT_TRUE(SignalServer::WaitFor([&] { return server_.open_connections() == 1; }, kWait));
    server_.SendRaw(qortest::Unhex(prefix));
    ASSERT_TRUE(client.WaitFor(Seen::kError, 1, ERR_TCP_SOCKET_ERROR)) << prefix;
    EXPECT_EQ(0u, client.Count(Seen::kMessage));
    ASSERT_TRUE(SignalServer::WaitFor([&] { return server_.open_connections() == 0; }, kWait)) << prefix;
  }
}

TEST(TcpClientConnect, UnusableAddressStaysIdleWithoutReport) {
  RecordingClient client;
  client.Connect("", 5000);
  client.Connect("127.0.0.1", 0);
  client.Settle();
  // Nothing is armed that could report later.
  std::this_thread::sleep_for(FastTimings().reconnect_interval * 2);
  EXPECT_TRUE(client.ReconnectsStarted().empty());
  EXPECT_EQ(0u, client.Count(Seen::kError));
  EXPECT_EQ(0u, client.Count(Seen::kConnected));
  EXPECT_EQ(-1, client.Send("x", 1, ""));
}

// The one test at the real timings: a refused connect is reported at once
// and retried after the real reconnect interval.
TEST(TcpClientRealTimings, RefusedConnectRetriesEveryFiveSeconds) {
  RecordingClient client{TcpClientTimings()};
  client.Connect("127.0.0.1", ClosedPort());
  // Refused at once (a socket error, not the 30 s connect time-out), then
  // retried after the real reconnect interval.
  ASSERT_TRUE(client.WaitFor(Seen::kError, 2, 0, kWait + 5s));
  EXPECT_EQ(client.Count(Seen::kError), client.Count(Seen::kError, ERR_TCP_SOCKET_ERROR));
  const auto failed = client.ReconnectsStarted();
  ASSERT_GE(failed.size(), 2u);
  EXPECT_GE(failed[1] - failed[0], 5000ms);
}

// What the service core sees of the connection.
class RecordingCore : public vantor::ServerCoreEvents {
 public:
  void OnConnectOK(const std::string& ip, int port, const std::string& local, const std::string& dns) override {
    Add("ok " + ip + ":" + std::to_string(port) + " " + local + " [" + dns + "]");
  }
  void OnConnectErr(int reason, const std::string&, int, int auth_type) override {
    Add("err " + std::to_string(reason) + " " + std::to_string(auth_type));
  }
  void OnFrame(const char* data, int length) override { Add("frame " + qortest::Hex(std::string(data, length))); }
  void OnRelogin() override { Add("relogin"); }

  bool WaitFor(const std::string& prefix, size_t n) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cond_.wait_for(lock, kWait, [&] { return CountLocked(prefix) >= n; });
  }
  size_t Count(const std::string& prefix) {
    std::lock_guard<std::mutex> lock(mutex_);
    return CountLocked(prefix);
  }
  std::vector<std::string> Log() {
    std::lock_guard<std::mutex> lock(mutex_);
    return log_;
  }

 private:
  size_t CountLocked(const std::string& prefix) const {
    return std::count_if(log_.begin(), log_.end(), [&](const std::string& s) { return s.rfind(prefix, 0) == 0; });
  }
  void Add(std::string line) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      log_.push_back(std::move(line));
    }
    cond_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable cond_;
  std::vector<std::string> log_;
};

TEST_F(TcpClientTest, SignalingClientReloginsOnlyOnAutomaticReconnects) {
  auto core = std::make_shared<RecordingCore>();
  vantor::SetServerCoreEvents(core);
  {
    vantor::SignalingTcpClient client(SteadyTimings());
    client.ConnectServer("127.0.0.1", server_.port());
    ASSERT_TRUE(core->WaitFor("ok ", 1));
    EXPECT_EQ("ok 127.0.0.1:" + std::to_string(server_.port()) + " 127.0.0.1 []", core->Log()[0]);
    MsgLiteInner push;
    push.set_prototype(20);
    push.set_protoclientno(1);
    push.set_protoerrorcode(100);
    ASSERT_TRUE(ServerHolds(1));
    server_.Push(push);
    ASSERT_TRUE(core->WaitFor("frame ", 1));
    EXPECT_EQ(0u, core->Count("relogin"));

    server_.CloseConnections(/*abrupt=*/true);
    ASSERT_TRUE(core->WaitFor("ok ", 2));
    ASSERT_TRUE(core->WaitFor("relogin", 1));
    EXPECT_EQ(2, client.connection_count());

    // An explicit connect starts counting afresh. A push that arrives
    // after it is reported after the whole connect report, relogin or not.
    client.ConnectServer("127.0.0.1", server_.port());
    ASSERT_TRUE(core->WaitFor("ok ", 3));
    ASSERT_TRUE(ServerHolds(3));
    server_.Push(push);
    ASSERT_TRUE(core->WaitFor("frame ", 2));
    EXPECT_EQ(1u, core->Count("relogin"));
    EXPECT_EQ(1, client.connection_count());
  }
  const auto log = core->Log();
  EXPECT_NE(log.end(), std::find(log.begin(), log.end(), "frame 06 08 14 18 01 30 64"));
  EXPECT_NE(log.end(), std::find(log.begin(), log.end(), "err 171314 0"));
  vantor::SetServerCoreEvents(nullptr);
}

}  // namespace
