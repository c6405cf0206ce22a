/*
 * Runs the HTTP client against scripted peers on the loopback interface and checks the return
 * codes, the decoded answers and the error texts. A test pushes scripts to a peer, connects a
 * client to the peer's port, sends an encoded request where the script reads one, and takes the
 * answer through one of the receive calls. Setup has to succeed before anything is sent or
 * received, so the setup tests call it directly and look at its error text. The CA file, the
 * connect time-out and the socket hook are shared by all clients in the process, so the tests that
 * change them put them back. The TLS tests issue their certificates from one test CA that lives as
 * long as the suite.
 */
#include "http/HttpClient.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "ScriptedHttpPeer.h"
#include "qortest_temp_dir.h"
#include "servicecore/ServiceCore.h"

namespace vantor {
namespace {

using qortest::ScriptedHttpPeer;
using Script = ScriptedHttpPeer::Script;
using namespace std::chrono_literals;

// Upper limit for waits on the peer's side of a connection. It is far above the client time-outs
// of 1 and 5 seconds, so a slow machine does not fail a test here.
constexpr auto kWait = 30s;

// Uses the steady clock, so a change of the wall clock during a test does not matter. The result
// is cut to whole milliseconds: 900.9 ms counts as 900.
int64_t ElapsedMs(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count();
}

// A port on 127.0.0.1 where nothing listens.
int ClosedPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  // The zeroed address leaves the port at 0, which asks the kernel to pick a free one in bind.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  // Reads back the port the kernel chose; it arrives in network byte order, hence the ntohs below.
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  // The socket was bound but never put into listening, so a later connect to this port is refused.
  close(fd);
  return ntohs(address.sin_port);
}

// An encoded POST with a small JSON body. The length -1 has the body measured up to its null byte,
// here 9 bytes.
std::string Request(const std::string& url = "/r") {
  THttpRequest request;
  request.SetMethod(THttpRequest::kPost);
  request.SetUrl(url.c_str());
  request.SetContentData("{\"k\":\"v\"}", -1);
  std::string out;
  request.Encode(&out);
  return out;
}

// Connects a plain client to the peer with the given socket time-out.
std::unique_ptr<Vrq_THttpClient> Connect(const ScriptedHttpPeer& peer, int timeout_sec = 20, bool tls = false,
                                         const char* host = "127.0.0.1") {
  auto client = std::make_unique<Vrq_THttpClient>(host, peer.port(), tls);
  // EXPECT and not ASSERT, because ASSERT needs a function returning void. A client whose setup
  // failed is still returned, and the caller's own checks then fail too.
  EXPECT_TRUE(client->SynHttpSetup(AF_INET, SOCK_STREAM, IPPROTO_TCP, timeout_sec, -1, true)) << client->errorMsg();
  return client;
}

// Restores the service core's connect time-out after a test changed it.
class ConnectTimeout {
 public:
  // The old value is saved in the initializer, before the body overwrites it.
  explicit ConnectTimeout(int ms) : saved_(g_currentConnectTimeoutMs.load()) { g_currentConnectTimeoutMs = ms; }
  ~ConnectTimeout() { g_currentConnectTimeoutMs = saved_; }

 private:
  int saved_;
};

TEST(HttpClientReceive, AnswerEndedByTheCloseDecodes) {
  ScriptedHttpPeer peer;
  // The head has no Content-Length, so nothing but the close marks the end of the body. The close
  // after a complete head is therefore success and not kHttpRecvClosed.
  peer.Push(Script().ReadRequest().Write("HTTP/1.1 200 OK\r\nContent-Type:x\r\n\r\nhello").Close());
  auto client = Connect(peer);
  const std::string request = Request();
  ASSERT_EQ(client->sendHttpRequestData(request.data(), static_cast<int64_t>(request.size())), 0);
  THttpResponse response;
  EXPECT_EQ(client->recvHttpResponse(&response, 0), 0);
  EXPECT_EQ(response.GetStatusCode(), 200);
  EXPECT_STREQ(response.GetContentData(), "hello");
  // The script must have run to its end before the received bytes are compared with what was sent.
  ASSERT_TRUE(peer.WaitDone(0, kWait));
  EXPECT_EQ(peer.Received(0), request);
}

// An answer of exactly `total` bytes with a Content-Length.
std::string AnswerOf(size_t total) {
  std::string head = "HTTP/1.1 200 OK\r\nContent-Length:";
  // The digits of the length count towards the total, so the body size is searched for downwards.
  // For 10240 the head takes 32 + 5 + 4 = 41 bytes, which leaves a body of 10199.
  for (size_t body = total; body > 0; --body) {
    const std::string candidate = head + std::to_string(body) + "\r\n\r\n";
    if (candidate.size() + body == total) return candidate + std::string(body, 'b');
  }
  // Some totals cannot be met: a 9-byte body gives 46 bytes and a 10-byte body 48, so 47 ends
  // here. The caller's size check catches the empty string.
  return {};
}

TEST(HttpClientReceive, WholeAnswersUpTo10240Bytes) {
  // The largest answer that is accepted and the first one that is not.
  for (size_t total : {size_t{10240}, size_t{10241}}) {
    ScriptedHttpPeer peer;
    const std::string answer = AnswerOf(total);
    ASSERT_EQ(answer.size(), total);
    // The connection stays open after the answer, so the client has to stop by Content-Length and
    // cannot rely on a close.
    peer.Push(Script().ReadRequest().Write(answer).Silent());
    auto client = Connect(peer);
    const std::string request = Request();
    ASSERT_EQ(client->sendHttpRequestData(request.data(), static_cast<int64_t>(request.size())), 0);
    THttpResponse response;
    const int ret = client->recvHttpResponse(&response, 0);
    if (total == 10240) {
      EXPECT_EQ(ret, 0);
      EXPECT_EQ(response.GetStatusCode(), 200);
      EXPECT_EQ(std::string(response.GetContentData()), answer.substr(answer.find("\r\n\r\n") + 4));
    } else {
      // One byte too many refuses the whole answer: the response keeps status 0 and no content
      // instead of a shortened body.
      EXPECT_EQ(ret, kHttpRecvTooLarge);
      EXPECT_EQ(response.GetStatusCode(), 0);
      EXPECT_EQ(response.GetContentData(), nullptr);
    }
    peer.ReleaseSilences();
  }
}

TEST(HttpClientReceive, SilentPeerTimesOut) {
  ScriptedHttpPeer peer;
  peer.Push(Script().Silent());
  {
    auto client = Connect(peer, 1);
    THttpResponse response;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(client->recvHttpResponse(&response, 0), kHttpRecvTimeout);
    // Shows that the call really waited for its 1-second time-out. The 100 ms of slack allow for
    // coarse timers.
    EXPECT_GE(ElapsedMs(start), 900);
  }
  {
    auto client = Connect(peer, 1);
    char head[256];
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(client->recvHttpResponseDataHead(head, sizeof head, 0), kHttpHeadTimeout);
    EXPECT_GE(ElapsedMs(start), 900);
    char data[16];
    // The plain data read returns -1 on a time-out, while a closed connection gives 0, as
    // PeerClosingAtOnce checks.
    EXPECT_EQ(client->recvHttpResponseData(data, sizeof data), -1);
  }
}

TEST(HttpClientReceive, PeerClosingAtOnce) {
  ScriptedHttpPeer peer;
  // This one script serves the three connections below, one for each way of receiving.
  peer.Push(Script().Close());
  {
    auto client = Connect(peer);
    THttpResponse response;
    EXPECT_EQ(client->recvHttpResponse(&response, 0), kHttpRecvClosed);
  }
  {
    auto client = Connect(peer);
    char head[256];
    EXPECT_EQ(client->recvHttpResponseDataHead(head, sizeof head, 0), kHttpHeadClosed);
  }
  {
    auto client = Connect(peer);
    char data[16];
    EXPECT_EQ(client->recvHttpResponseData(data, sizeof data), 0);
  }
}

TEST(HttpClientReceive, HeadOneByteAtATimeLeavesTheBody) {
  ScriptedHttpPeer peer;
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Length:3\r\nContent-Range:bytes 0-2/3\r\n\r\n";
  // Single bytes spread the blank line over four reads. The head reader has to recognise it across
  // them and must not take any byte of the body.
  peer.Push(Script().WriteSlices(head + "xyz", 1).Silent());
  auto client = Connect(peer);
  char buffer[512];
  // The result counts the blank line, and the buffer is null-terminated behind it.
  ASSERT_EQ(client->recvHttpResponseDataHead(buffer, sizeof buffer, 0), static_cast<int>(head.size()));
  EXPECT_EQ(std::string(buffer), head);
  char first = 0;
  // The first body byte is still there to be read, which fails if the head reader had read ahead
  // and dropped it.
  EXPECT_EQ(client->recvHttpResponseData(&first, 1), 1);
  EXPECT_EQ(first, 'x');
  char rest[2];
  EXPECT_EQ(client->recvHttpResponseData(rest, 2), 2);
  EXPECT_EQ(std::string(rest, 2), "yz");
  peer.ReleaseSilences();
}

TEST(HttpClientReceive, HeadsThatDoNotFit) {
  ScriptedHttpPeer peer;
  // There is no blank line in these 10240 bytes. The buffer below holds 16384, so the limit that
  // is hit belongs to the client and not to the caller.
  peer.Push(Script().Write(std::string(10240, 'h')).Silent());
  // A complete head of 17 + 2 + 100 + 4 = 123 bytes, read below into a buffer of 64. The scripts
  // are pushed in the order of the two connections.
  peer.Push(Script().Write("HTTP/1.1 200 OK\r\nX:" + std::string(100, 'x') + "\r\n\r\n").Silent());
  {
    auto client = Connect(peer);
    char buffer[16384];
    EXPECT_EQ(client->recvHttpResponseDataHead(buffer, sizeof buffer, 0), kHttpHeadTooLong);
  }
  {
    auto client = Connect(peer);
    char small[64];
    EXPECT_EQ(client->recvHttpResponseDataHead(small, sizeof small, 0), kHttpHeadTooLong);
  }
  peer.ReleaseSilences();
}

TEST(HttpClientReceive, ProxyReplyReturnsAtTheBlankLine) {
  ScriptedHttpPeer peer;
  const std::string reply = "HTTP/1.1 200 Connection established\r\n\r\n";
  // The reply has 39 bytes, so slices of 7 put the blank line alone into the sixth and last one.
  peer.Push(Script().WriteSlices(reply, 7).Silent());
  // No socket time-out: only the blank line can end the read.
  auto client = Connect(peer, -1);
  // One byte more than the size passed on, and zeroed, so the text is terminated even if all 1024
  // bytes are filled.
  char buffer[1025] = {};
  EXPECT_EQ(client->recvHttpResponseDataProxy(buffer, 1024), static_cast<int>(reply.size()));
  EXPECT_EQ(std::string(buffer), reply);
  peer.ReleaseSilences();
}

TEST(HttpClientSetup, HostsAndFailures) {
  ScriptedHttpPeer peer;
  peer.Push(Script().Silent());
  {
    // The spaces around the host are dropped before it is resolved.
    Vrq_THttpClient client(" localhost ", peer.port(), false);
    EXPECT_TRUE(client.SynHttpSetup(AF_INET, SOCK_STREAM, IPPROTO_TCP, -1, -1, true)) << client.errorMsg();
    // A time-out argument of -1 leaves the client reporting 20 seconds.
    EXPECT_EQ(client.timeOutSec(), 20);
  }
  {
    const int port = ClosedPort();
    Vrq_THttpClient client("127.0.0.1", port, false);
    EXPECT_FALSE(client.SynHttpSetup(AF_INET, SOCK_STREAM, IPPROTO_TCP, 5, -1, true));
    EXPECT_EQ(client.errorMsg(), "connect to 127.0.0.1:" + std::to_string(port) + " error");
  }
  {
    // The empty label between the dots makes the lookup fail, so the error comes from getaddrinfo
    // and no connection is tried.
    Vrq_THttpClient client("bad..host", 80, false);
    EXPECT_FALSE(client.SynHttpSetup(AF_INET, SOCK_STREAM, IPPROTO_TCP, 5, -1, true));
    EXPECT_EQ(client.errorMsg(), "getaddrinfo error for bad..host:80");
  }
  peer.ReleaseSilences();
}

TEST(HttpClientSetup, Ipv6SocketsAreIpv6Only) {
  std::atomic<int> family{-1}, v6only{-1};
  // The hook looks at the descriptor while the client is still in setup; after a failed connect
  // there may be no open socket left to ask.
  Vrq_THttpClient::SetSocketCreatedHookForTest([&](int fd) {
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
    family = local.ss_family;
    int value = -1;
    socklen_t size = sizeof value;
    getsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &value, &size);
    v6only = value;
  });
  ScriptedHttpPeer peer;
  Vrq_THttpClient client("::1", peer.port(), false);
  // AF_INET is passed although the host is an IPv6 literal. The checks below expect the socket to
  // follow the address and not this argument.
  const bool connected = client.SynHttpSetup(AF_INET, SOCK_STREAM, IPPROTO_TCP, 5, -1, true);
  // The hook refers to local variables of this test, so it is removed before a skip or a return
  // can end their life.
  Vrq_THttpClient::SetSocketCreatedHookForTest(nullptr);
  if (client.errorMsg().rfind("getaddrinfo", 0) == 0) GTEST_SKIP() << "no IPv6 on this machine";
  // The peer does not answer on ::1, so the connect fails; the test is about the socket that was
  // made for the attempt.
  EXPECT_FALSE(connected);
  EXPECT_EQ(family.load(), AF_INET6);
  EXPECT_EQ(v6only.load(), 1);
  EXPECT_EQ(client.errorMsg(), "connect to ::1:" + std::to_string(peer.port()) + " error");
}

TEST(HttpClientSetup, ErrorTexts) {
  EXPECT_EQ(ConvertErrorCodeToString(ECONNREFUSED), "Connection refused");
  EXPECT_FALSE(ConvertErrorCodeToString(123456).empty());
  EXPECT_EQ(httpclient_ssl_connect_socket(nullptr), kSslConnectNoObject);
}

// Gives the TLS tests one CA for the whole suite and makes it the client's trusted issuer for the
// length of each test.
class HttpClientTls : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The directory comes first because the CA keeps its files in it; the teardown deletes them in
    // reverse order.
    dir_ = new qortest::TempDir();
    ca_ = new qortest::TestCa(dir_->path());
  }
  static void TearDownTestSuite() {
    delete ca_;
    delete dir_;
  }
  void SetUp() override {
    ASSERT_TRUE(ca_->ok());
    SetHttpClientCaFile(ca_->caFile().c_str());
  }
  void TearDown() override { SetHttpClientCaFile(nullptr); }

  // Issues a certificate and key for a peer. The names in san decide for which hosts the client
  // accepts it.
  static ScriptedHttpPeer::Tls Leaf(const qortest::TestCa& ca, const std::string& name, const std::string& san) {
    ScriptedHttpPeer::Tls tls;
    EXPECT_TRUE(ca.Issue(name, san, &tls.cert, &tls.key));
    return tls;
  }

  static qortest::TempDir* dir_;
  static qortest::TestCa* ca_;
};
qortest::TempDir* HttpClientTls::dir_ = nullptr;
qortest::TestCa* HttpClientTls::ca_ = nullptr;

TEST_F(HttpClientTls, TheServersCertificateConnectsAndExchanges) {
  // One host is matched by the IP entry of the certificate and the other by its DNS entry.
  for (const char* host : {"127.0.0.1", "localhost"}) {
    ScriptedHttpPeer peer(Leaf(*ca_, std::string("leaf-") + host, "IP:127.0.0.1,DNS:localhost"));
    peer.Push(Script().ReadRequest().Write("HTTP/1.1 200 OK\r\nContent-Length:2\r\n\r\n{}").Silent());
    auto client = Connect(peer, 5, true, host);
    ASSERT_TRUE(client->connected());
    const std::string request = Request();
    ASSERT_EQ(client->sendHttpRequestData(request.data(), static_cast<int64_t>(request.size())), 0);
    THttpResponse response;
    EXPECT_EQ(client->recvHttpResponse(&response, 0), 0) << host;
    EXPECT_STREQ(response.GetContentData(), "{}");
    ASSERT_TRUE(peer.WaitAccepted(0, kWait));
    peer.ReleaseSilences();
  }
}

TEST_F(HttpClientTls, UnknownIssuerAndOtherNamesFail) {
  // A directory of its own keeps the second CA's files apart from those of the suite's CA.
  std::filesystem::create_directories(dir_->path() + "/other");
  qortest::TestCa stranger(dir_->path() + "/other");
  ASSERT_TRUE(stranger.ok());
  // The first certificate has the right address but an unknown issuer, the second the known issuer
  // but another name. Each must fail for its own single reason.
  const ScriptedHttpPeer::Tls cases[] = {Leaf(stranger, "stranger", "IP:127.0.0.1"),
                                        Leaf(*ca_, "elsewhere", "DNS:elsewhere.example")};
  for (const auto& tls : cases) {
    ScriptedHttpPeer peer(tls);
    peer.Push(Script().Silent());
    Vrq_THttpClient client("127.0.0.1", peer.port(), true);
    EXPECT_FALSE(client.SynHttpSetup(AF_INET, SOCK_STREAM, IPPROTO_TCP, 5, -1, true));
    EXPECT_EQ(client.errorMsg(), "ssl connect to 127.0.0.1:" + std::to_string(peer.port()) + " error");
    EXPECT_FALSE(client.connected());
  }
}

TEST_F(HttpClientTls, SilentHandshakeFailsAfterTheConnectTimeOut) {
  ConnectTimeout shorter(300);
  ScriptedHttpPeer::Tls tls = Leaf(*ca_, "mute", "IP:127.0.0.1");
  // The peer accepts the TCP connection but does not take part in the handshake, so the failure
  // arises after connect has succeeded.
  tls.handshake = false;
  ScriptedHttpPeer peer(tls);
  peer.Push(Script().Silent());
  Vrq_THttpClient client("127.0.0.1", peer.port(), true);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(client.SynHttpSetup(AF_INET, SOCK_STREAM, IPPROTO_TCP, 5, -1, true));
  // The handshake is bounded by the connect time-out of 300 ms; the lower bound leaves 20 ms for
  // timer rounding.
  EXPECT_GE(ElapsedMs(start), 280);
  EXPECT_EQ(client.errorMsg(), "ssl connect to 127.0.0.1:" + std::to_string(peer.port()) + " error");
}

TEST_F(HttpClientTls, ASilentServerHoldsOnlyItsOwnCaller) {
  const auto tls = Leaf(*ca_, "shared", "IP:127.0.0.1");
  ScriptedHttpPeer silent(tls);
  silent.Push(Script().Silent());
  ScriptedHttpPeer answering(tls);
  answering.Push(Script().ReadRequest().Write("HTTP/1.1 200 OK\r\nContent-Length:2\r\n\r\nok").Close());

  // With 60 seconds this client cannot time out while the second one does its exchange.
  auto waiting_client = Connect(silent, 60, true);
  std::atomic<bool> waiting_done{false};
  std::promise<int> waiting_result;
  std::thread waiting([&] {
    THttpResponse response;
    waiting_result.set_value(waiting_client->recvHttpResponse(&response, 0));
    waiting_done = true;
  });
  ASSERT_TRUE(silent.WaitAccepted(0, kWait));

  auto client = Connect(answering, 5, true);
  const std::string request = Request();
  ASSERT_EQ(client->sendHttpRequestData(request.data(), static_cast<int64_t>(request.size())), 0);
  THttpResponse response;
  EXPECT_EQ(client->recvHttpResponse(&response, 0), 0);
  EXPECT_STREQ(response.GetContentData(), "ok");
  // The first caller must still be blocked here, otherwise the exchange above would not have run
  // beside a waiting one.
  EXPECT_FALSE(waiting_done.load());

  // Ending the silence closes the connection, which is what lets the waiting thread return and be
  // joined.
  silent.ReleaseSilences();
  waiting.join();
  EXPECT_EQ(waiting_result.get_future().get(), kHttpRecvClosed);
  // No two callers were ever inside the TLS lock together. The exchange above also shows that a
  // caller waiting for data does not keep the lock.
  EXPECT_EQ(Vrq_THttpClient::MaxTlsLockHoldersForTest(), 1);
}

}  // namespace
}  // namespace vantor
