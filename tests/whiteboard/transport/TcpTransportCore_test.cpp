// The own path's TCP core: the receive path through its buffers and the
// frame cutter, and the connection table against real listeners.
#include "TcpTransportCore.h"

#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "RoomServer.h"
#include "SignalServer.h"
#include "utility/TavlaTime.h"

namespace {

using qorpeer::RoomServer;

// Collects over several Feed calls. Once ok is false, later calls feed nothing more into the
// buffer.
struct Fed {
  std::vector<std::string> frames;
  int keepAlives = 0;
  bool ok = true;
};

// Feeds `bytes` through the buffer in reads of at most `chunk` bytes.
void Feed(tavla::RecvBuffer& buffer, const std::string& bytes, Fed& out, size_t chunk = 65536) {
  // Prepare has to leave at least one free byte on each pass: with none, n would be 0 and the loop
  // would never advance.
  for (size_t at = 0; at < bytes.size() && out.ok;) {
    ASSERT_TRUE(buffer.Prepare());
    const size_t n = std::min({chunk, buffer.FreeBytes(), bytes.size() - at});
    std::memcpy(buffer.FreeSpace(), bytes.data() + at, n);
    at += n;
    // Commit is told of bytes already copied into the free space and calls back for what they
    // complete. The frame is copied into a string, so later changes to the buffer cannot alter it.
    out.ok = buffer.Commit(
        n, [&](const uint8_t* f, size_t len) { out.frames.emplace_back(reinterpret_cast<const char*>(f), len); },
        [&] { ++out.keepAlives; });
  }
}

// The result includes the 4-byte length word, and so do the frames the core delivers; expected
// values are therefore whole frames, not bodies.
std::string Frame(const std::string& body) { return RoomServer::MakeFrame(body); }

TEST(TcpRecvPath, CutsTheStreamIntoFrames) {
  // A length word of zero with no body is the keep-alive, which is counted but never delivered as
  // a frame.
  const std::string keepAlive(4, '\0');
  struct Case {
    const char* name;
    std::string stream;
    std::vector<std::string> frames;
    int keepAlives;
    bool ok;
    size_t left;  // bytes kept for the next receive
  } const cases[] = {
      {"keep-alive, frame of 5, two bytes of the next", keepAlive + Frame("hello") + std::string("\0\0", 2),
       {Frame("hello")}, 1, true, 2},
      {"length one above the limit", RoomServer::LengthWord(0xA00001) + Frame("after"), {}, 0, false, 0},
      {"length with the top bit set", RoomServer::LengthWord(0x80000005) + Frame("after"), {}, 0, false, 0},
      {"four zero bytes", keepAlive, {}, 1, true, 0},
      {"a non-zero length alone waits", RoomServer::LengthWord(7), {}, 0, true, 4},
  };
  // In the first case 15 bytes go in: 4 are the keep-alive, 9 the frame, and 2 stay because they
  // are too few for a length word. A refused length leaves nothing buffered, and the good frame
  // behind it is not cut. With the top bit set, a length read as signed would be negative and pass
  // under the limit.
  for (const Case& c : cases) {
    tavla::RecvBuffer buffer;
    Fed fed;
    Feed(buffer, c.stream, fed);
    EXPECT_EQ(c.frames, fed.frames) << c.name;
    EXPECT_EQ(c.keepAlives, fed.keepAlives) << c.name;
    EXPECT_EQ(c.ok, fed.ok) << c.name;
    EXPECT_EQ(c.left, buffer.used()) << c.name;
  }
}

TEST(TcpRecvPath, TheLargestFrameArrivesOnceWhole) {
  // The core's policy takes the largest frame; the step policy (a
  // reallocation per 1,000 bytes) a large one.
  const struct {
    tavla::RecvGrowth growth;
    // Counts the length word too, so the first case has a body of exactly 0xA00000 bytes, the
    // largest length accepted; the table above refuses 0xA00001.
    size_t frameBytes;
  } cases[] = {{tavla::RecvGrowth::kToAnnouncedFrame, 0xA00000 + 4}, {tavla::RecvGrowth::kByStep, 300000}};
  for (const auto& c : cases) {
    const std::string stream = Frame(std::string(c.frameBytes - 4, 'y'));
    tavla::RecvBuffer buffer(c.growth);
    Fed fed;
    // Holding back the last byte shows that nothing is delivered early. In the larger case this
    // takes at least 161 reads of up to 65536 bytes.
    Feed(buffer, stream.substr(0, stream.size() - 1), fed);
    EXPECT_TRUE(fed.frames.empty());
    Feed(buffer, stream.substr(stream.size() - 1), fed);
    ASSERT_EQ(1u, fed.frames.size());
    EXPECT_EQ(stream, fed.frames[0]);
    EXPECT_EQ(0u, buffer.used());
    // Emptied, the buffer shrinks back on the next receive.
    ASSERT_TRUE(buffer.Prepare());
    EXPECT_EQ(tavla::kRecvBufferInitial, buffer.size());
  }
}

// ---- the core against real listeners ----

struct Events {
  // Guards the vectors below, which the callbacks fill from the core's side while the test waits
  // on cond.
  std::mutex mutex;
  std::condition_variable cond;
  std::vector<std::string> frames;
  std::vector<std::thread::id> frameThreads;
  struct Error {
    int code;
    std::string host;
    int port;
  };
  std::vector<Error> errors;
  std::vector<std::string> connected;
};
// The callbacks are plain functions with no context argument, so they find the running test's
// record here. They use it unchecked: it must be set for as long as the transport can call them.
Events* g_events = nullptr;

void OnMessage(const uint8_t* frame, int length, const char*, int) {
  std::lock_guard<std::mutex> hold(g_events->mutex);
  g_events->frames.emplace_back(reinterpret_cast<const char*>(frame), length);
  g_events->frameThreads.push_back(std::this_thread::get_id());
  g_events->cond.notify_all();
}
void OnError(int code, const char* host, int port, int) {
  std::lock_guard<std::mutex> hold(g_events->mutex);
  g_events->errors.push_back({code, host, port});
  g_events->cond.notify_all();
}
void OnConnected(const char* host, int port, const char* ip) {
  std::lock_guard<std::mutex> hold(g_events->mutex);
  // Recorded as host:port/ip.
  g_events->connected.push_back(std::string(host) + ":" + std::to_string(port) + "/" + ip);
  g_events->cond.notify_all();
}

// Milliseconds. Time stands still unless a test moves it, which makes the pacing results exact.
int64_t g_nowMs = 1700000000000;
int64_t TestClock() { return g_nowMs; }

class TcpCoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_events = &events;
    saved = tavla::CurrentTransportTimings();
    // Keeps the test with a connect that never completes short; the large-frame test raises it
    // again.
    tavla::CurrentTransportTimings().connectTimeOut = std::chrono::milliseconds(300);
    ASSERT_EQ(0, tavla::tmTransportInit(&OnError, &OnMessage, nullptr, &OnConnected));
    ASSERT_TRUE(server.Start());
  }
  void TearDown() override {
    // Quit comes before g_events is cleared, because a callback arriving later would dereference
    // null.
    tavla::tmTransportQuit();
    tavla::CurrentTransportTimings() = saved;
    tavla::SetClockForTesting(nullptr);
    g_events = nullptr;
  }
  // The predicate runs with events.mutex held, so it may read the vectors but must not lock the
  // mutex again. The 30 seconds are used up only when the test fails.
  template <typename Pred>
  bool Wait(Pred pred) {
    std::unique_lock<std::mutex> hold(events.mutex);
    return events.cond.wait_for(hold, std::chrono::seconds(30), pred);
  }
  int Send(const std::string& bytes, int port, int mode = -1) {
    return tavla::tmSendFrame(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int>(bytes.size()),
                              "127.0.0.1", port, mode);
  }
  // Connects through a first frame and waits until the server has it.
  void Connect(RoomServer& s) {
    ASSERT_EQ(0, Send(Frame("hello"), s.port()));
    ASSERT_TRUE(s.WaitFor([&] { return !s.Frames().empty(); }));
  }

  Events events;
  RoomServer server;
  tavla::TransportTimings saved;
};

TEST_F(TcpCoreTest, FramesWrittenByteByByteArriveWholeInOrderOnTheNetworkThread) {
  Connect(server);
  EXPECT_EQ(1u, events.connected.size());
  std::string stream;
  std::vector<std::string> sent;
  for (int i = 0; i < 1000; ++i) {
    sent.push_back(Frame("frame-" + std::to_string(i)));
    stream += sent.back();
  }
  ASSERT_TRUE(server.WriteToAll(stream, /*split=*/true));
  ASSERT_TRUE(Wait([&] { return events.frames.size() >= 1000; }));
  // Comparing the whole vectors catches a lost, doubled, merged or reordered frame in one check.
  EXPECT_EQ(sent, events.frames);
  for (const auto& id : events.frameThreads) EXPECT_NE(std::this_thread::get_id(), id);
  EXPECT_EQ(1u, server.Frames().size());
  EXPECT_EQ(Frame("hello"), server.Frames()[0].bytes);
}

TEST_F(TcpCoreTest, ASendToAnotherServerClosesTheOtherConnectionsFirst) {
  RoomServer other;
  ASSERT_TRUE(other.Start());
  Connect(server);
  EXPECT_EQ(1, tavla::tcpUsedEntries());
  Connect(other);
  // Still one entry: the connection to the first server was replaced, not joined by a second. That
  // server sees the close a little later, hence the wait below.
  EXPECT_EQ(1, tavla::tcpUsedEntries());
  EXPECT_TRUE(server.WaitFor([&] { return server.Connections() == 0; }));
  // Mode 0 never opens a connection.
  EXPECT_EQ(tavla::kSendNoConnection, Send(Frame("x"), server.port(), 0));
  EXPECT_EQ(tavla::kSendNoConnection, Send(Frame("x"), server.port(), 1));
}

TEST_F(TcpCoreTest, ThePeersCloseIsReportedWithItsHostAndPort) {
  Connect(server);
  server.CloseAll();
  ASSERT_TRUE(Wait([&] { return !events.errors.empty(); }));
  EXPECT_EQ(tavla::kTcpPeerClosed, events.errors[0].code);
  EXPECT_EQ("127.0.0.1", events.errors[0].host);
  EXPECT_EQ(server.port(), events.errors[0].port);
  // Read right after the event without waiting, so the entry must already be free when the close
  // is reported.
  EXPECT_EQ(0, tavla::tcpUsedEntries());
}

TEST_F(TcpCoreTest, AnOversizeLengthClosesTheConnectionAndDeliversNothingAfterIt) {
  Connect(server);
  // All three parts go out in one write, so the good frame ahead of the bad length must still be
  // delivered from the same bytes.
  ASSERT_TRUE(server.WriteToAll(Frame("before") + RoomServer::LengthWord(0xA00001) + Frame("after")));
  ASSERT_TRUE(Wait([&] { return !events.errors.empty(); }));
  EXPECT_EQ(tavla::kTcpBadLength, events.errors[0].code);
  EXPECT_EQ(std::vector<std::string>{Frame("before")}, events.frames);
}

TEST_F(TcpCoreTest, AConnectThatStaysPendingMakesTheSendReturnNotReady) {
  qorpeer::SignalServer full;
  ASSERT_TRUE(full.Start(/*accept_connections=*/false));
  // The listener never accepts, so the send gives up after the 300 ms set in SetUp.
  EXPECT_EQ(tavla::kSendNotReady, Send(Frame("x"), full.port()));
  EXPECT_EQ(0, tavla::tcpUsedEntries());
  // Nothing is kept: the next send connects anew and waits again.
  EXPECT_EQ(tavla::kSendNotReady, Send(Frame("x"), full.port()));
  EXPECT_EQ(0, tavla::tcpUsedEntries());
}

TEST_F(TcpCoreTest, WithTheServerDownEveryKeepAlivePassReportsNoServer) {
  const int port = server.port();
  server.Stop();
  // Called twice to show that the error is repeated on each pass, not reported once. The events
  // are read without waiting, so they must be recorded before the call returns.
  EXPECT_EQ(1, tavla::tcpKeepAlive("127.0.0.1", port));
  EXPECT_EQ(1, tavla::tcpKeepAlive("127.0.0.1", port));
  ASSERT_EQ(2u, events.errors.size());
  for (const auto& e : events.errors) {
    EXPECT_EQ(tavla::kTcpKeepAliveNoServer, e.code);
    EXPECT_EQ("", e.host);
    EXPECT_EQ(0, e.port);
  }
}

TEST_F(TcpCoreTest, APeerThatStopsReadingIsDroppedOnTheFourthMissedPass) {
  Connect(server);
  server.SetStopReading(true);
  // The test writes to the core's own socket directly, so the keep-alive passes find it full.
  const int fd = tavla::tcpSocketOf("127.0.0.1", server.port());
  ASSERT_GT(fd, 0);
  // Fill both sides' buffers until the socket takes nothing more.
  const std::string junk(65536, 'j');
  int refusals = 0;
  // One refusal is not enough: the kernel may still move bytes to the peer and make room again, so
  // the loop goes on until 20 have been counted.
  while (refusals < 20) {
    if (send(fd, junk.data(), junk.size(), MSG_DONTWAIT | MSG_NOSIGNAL) < 0) {
      ASSERT_TRUE(errno == EAGAIN || errno == EWOULDBLOCK) << errno;
      ++refusals;
    }
  }
  for (int pass = 1; pass <= 3; ++pass) {
    EXPECT_EQ(0, tavla::tcpKeepAlive("127.0.0.1", server.port())) << pass;
    EXPECT_EQ(1, tavla::tcpUsedEntries()) << pass;
  }
  // Three missed passes are tolerated with the entry kept; the fourth returns 1, frees the entry
  // and reports the error.
  EXPECT_EQ(1, tavla::tcpKeepAlive("127.0.0.1", server.port()));
  EXPECT_EQ(0, tavla::tcpUsedEntries());
  ASSERT_EQ(1u, events.errors.size());
  EXPECT_EQ(tavla::kTcpKeepAliveMissed, events.errors[0].code);
  EXPECT_EQ(server.port(), events.errors[0].port);
}

TEST_F(TcpCoreTest, KeepAlivePacing) {
  tavla::SetClockForTesting(&TestClock);
  Connect(server);
  // The result is the seconds until the next keep-alive. This call sends one and answers 15; 4
  // seconds later 11 remain, and after 11 more the second is sent and the count starts again at
  // 15.
  EXPECT_EQ(15, tavla::tmKeepAliveTick("127.0.0.1", server.port(), 0));
  ASSERT_TRUE(server.WaitFor([&] { return server.KeepAlives() == 1; }));
  EXPECT_EQ(15, tavla::tmKeepAliveTick("127.0.0.1", server.port(), 1));
  g_nowMs += 4000;
  EXPECT_EQ(11, tavla::tmKeepAliveTick("127.0.0.1", server.port(), 1));
  EXPECT_EQ(1u, server.KeepAlives());
  g_nowMs += 11000;
  EXPECT_EQ(15, tavla::tmKeepAliveTick("127.0.0.1", server.port(), 1));
  ASSERT_TRUE(server.WaitFor([&] { return server.KeepAlives() == 2; }));
  // The echoed keep-alives reach no message event.
  EXPECT_TRUE(events.frames.empty());
}

// Bytes the kernel still holds for the peer on the socket.
int Unsent(int fd) {
  // The -1 of a failed query is below the 1 MiB threshold, so the loop that uses this keeps
  // waiting instead of taking the socket for full.
  int queued = 0;
  return ioctl(fd, SIOCOUTQ, &queued) == 0 ? queued : -1;
}

TEST_F(TcpCoreTest, APeerWritingALargeFrameWhileTheClientSendsOneGetsItAndSendsItsOwn) {
  // Long enough that only a stall, not a slow machine, runs out of waits.
  tavla::CurrentTransportTimings().connectTimeOut = std::chrono::milliseconds(10000);
  Connect(server);
  const int fd = tavla::tcpSocketOf("127.0.0.1", server.port());
  ASSERT_GT(fd, 0);
  // Each frame is more than the two sides' socket buffers hold.
  const std::string ours = Frame(std::string(8 << 20, 'c'));
  const std::string theirs = Frame(std::string(8 << 20, 'p'));
  server.SetStopReading(true);
  std::atomic<int> result{-100};
  std::thread sender([&] { result = Send(ours, server.port()); });
  // The send waits for a full socket; the peer now writes its own frame
  // before it reads again, as a peer with one thread does.
  while (Unsent(fd) < (1 << 20) && result == -100) std::this_thread::yield();
  // This write can finish only if the client reads while its own send is waiting; otherwise each
  // side would wait for the other to empty its buffers.
  const bool wrote = server.WriteToAll(theirs);
  server.SetStopReading(false);
  sender.join();
  EXPECT_TRUE(wrote);
  EXPECT_EQ(tavla::kSendOk, result);
  ASSERT_TRUE(Wait([&] { return !events.frames.empty(); }));
  EXPECT_EQ(theirs, events.frames[0]);
  // Two frames: "hello" from Connect, then the large one at index 1.
  ASSERT_TRUE(server.WaitFor([&] { return server.Frames().size() == 2; }));
  EXPECT_EQ(ours, server.Frames()[1].bytes);
  EXPECT_TRUE(events.errors.empty());
}

TEST_F(TcpCoreTest, QuitTwiceIsHarmless) {
  Connect(server);
  tavla::tmTransportQuit();
  EXPECT_EQ(0, tavla::tcpUsedEntries());
  // With TearDown this makes three quits, the last two with nothing left to close.
  tavla::tmTransportQuit();
  EXPECT_TRUE(server.WaitFor([&] { return server.Connections() == 0; }));
}

}  // namespace
