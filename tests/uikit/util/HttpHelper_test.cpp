#include "util/HttpHelper.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "util/BrokenPipe.h"

#include "HttpTestServer.h"
#include "RawHttpCapture.h"
#include "qortest_temp_dir.h"

namespace {

using qortest::Answer;
using qortest::HttpTestServer;

TEST(HttpHelper, PostSendsJsonHeadersAndAppendsTheDecodedAnswer) {
  HttpTestServer server;
  Answer answer;
  answer.body = R"({"result":"ok","items":[1,2,3]})";
  answer.gzip = true;
  server.SetAnswer("/api", answer);

  HttpHelper http;
  std::string response = "before:";
  long status = -1;
  ASSERT_EQ(http.PostWithAuth(server.BaseUrl() + "/api", R"({"q":1})", response, "Bearer abc", status), 0);
  EXPECT_EQ(status, 200);
  EXPECT_EQ(response, "before:" + answer.body);
  auto request = server.Requests().at(0);
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.body, R"({"q":1})");
  EXPECT_EQ(request.Header("AuthorizationV2"), "Bearer abc");
}

TEST(HttpHelper, HeaderLinesAsSent) {
  for (const std::string auth : {"Bearer abc", ""}) {
    qortest::RawHttpCapture capture;
    HttpHelper http;
    std::string response;
    long status = 0;
    ASSERT_EQ(http.PostWithAuth(capture.Url("/api"), "{}", response, auth, status), 0);
    const std::string raw = capture.Raw();
    for (const std::string line : {"\r\nContent-Type:application/json;\r\n", "\r\nAccept:application/json\r\n",
                                   "\r\nAccept-Encoding:gzip,deflate,sdch\r\n"}) {
      EXPECT_NE(raw.find(line), std::string::npos) << line << raw;
    }
    EXPECT_NE(raw.find("\r\nAuthorizationV2:" + auth + "\r\n"), std::string::npos) << raw;
  }
}

TEST(HttpHelper, ErrorStatusIsNoFailure) {
  HttpTestServer server;
  Answer empty;
  empty.body = "{}";
  server.SetAnswer("/empty", empty);
  HttpHelper http;
  struct Case {
    const char* path;
    long status;
  } cases[] = {{"/empty", 200}, {"/missing", 404}};
  for (const Case& c : cases) {
    std::string response = "x";
    long status = -1;
    EXPECT_EQ(http.Get(server.BaseUrl() + c.path, response, status), 0) << c.path;
    EXPECT_EQ(status, c.status) << c.path;
    EXPECT_EQ(response, "x{}") << c.path;
  }
}

TEST(HttpHelper, SilentServersTimeOutAndLeaveTheStatus) {
  HttpTestServer server;
  Answer slow;
  slow.stalls = 2;  // no answer until the server stops
  server.SetAnswer("/slow", slow);
  HttpHelper http;
  http.SetTimeoutsMs(300, 300);
  std::string response;
  long status = -7;
  EXPECT_EQ(http.PostWithAuth(server.BaseUrl() + "/slow", "{}", response, "k", status), CURLE_OPERATION_TIMEDOUT);
  EXPECT_EQ(http.Get(server.BaseUrl() + "/slow", response, status), CURLE_OPERATION_TIMEDOUT);
  EXPECT_EQ(status, -7);
}

TEST(HttpHelper, GetGivesUpAfterItsThreeSeconds) {
  HttpTestServer server;
  Answer slow;
  slow.stalls = 1;  // no answer until the server stops
  server.SetAnswer("/slow", slow);
  HttpHelper http;  // real time-outs
  std::string response;
  long status = -7;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(http.Get(server.BaseUrl() + "/slow", response, status), CURLE_OPERATION_TIMEDOUT);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2900));
  EXPECT_EQ(status, -7);
}

// Accepts one connection (over TLS when given a certificate), reads a part of
// the request and drops the connection: closed, or reset with SO_LINGER 0.
class DroppingServer {
 public:
  DroppingServer(bool reset, const std::string& cert = "", const std::string& key = "") : reset_(reset) {
    if (!cert.empty()) {
      ctx_ = SSL_CTX_new(TLS_server_method());
      SSL_CTX_use_certificate_file(ctx_, cert.c_str(), SSL_FILETYPE_PEM);
      SSL_CTX_use_PrivateKey_file(ctx_, key.c_str(), SSL_FILETYPE_PEM);
    }
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    listen(listener_, 1);
    thread_ = std::thread([this] { Serve(); });
  }
  ~DroppingServer() {
    shutdown(listener_, SHUT_RDWR);
    close(listener_);
    thread_.join();
    if (ctx_ != nullptr) SSL_CTX_free(ctx_);
  }
  std::string Url() const {
    return std::string(ctx_ != nullptr ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + "/upload";
  }
  size_t received() const { return received_; }

 private:
  void Serve() {
    const int peer = accept(listener_, nullptr, nullptr);
    if (peer < 0) return;
    SSL* ssl = nullptr;
    if (ctx_ != nullptr) {
      ssl = SSL_new(ctx_);
      SSL_set_fd(ssl, peer);
      if (SSL_accept(ssl) != 1) {
        SSL_free(ssl);
        close(peer);
        return;
      }
    }
    char buffer[16384];
    while (received_ < 64 * 1024) {
      const int n = ssl != nullptr ? SSL_read(ssl, buffer, sizeof buffer)
                                   : static_cast<int>(read(peer, buffer, sizeof buffer));
      if (n <= 0) break;
      received_ += static_cast<size_t>(n);
    }
    if (reset_) {
      linger hard{1, 0};
      setsockopt(peer, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    }
    if (ssl != nullptr) SSL_free(ssl);
    close(peer);
  }

  const bool reset_;
  SSL_CTX* ctx_ = nullptr;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<size_t> received_{0};
  std::thread thread_;
};

// A server that drops the connection while the kit still writes a large body:
// the helper returns a send or receive error and the process lives on.
TEST(HttpHelper, ServerDroppingMidRequestIsAnErrorNotADeadProcess) {
  signal(SIGPIPE, SIG_DFL);
  client::IgnoreBrokenPipe();
  qortest::TempDir dir;
  ASSERT_TRUE(HttpTestServer::MakeSelfSignedCertificate(dir / "cert.pem", dir / "key.pem"));
  const std::string body(16 * 1024 * 1024, 'x');
  for (bool tls : {false, true}) {
    for (bool reset : {false, true}) {
      DroppingServer server(reset, tls ? dir / "cert.pem" : "", tls ? dir / "key.pem" : "");
      HttpHelper http;
      if (tls) http.SetCaFile(dir / "cert.pem");
      std::string response;
      long status = -7;
      const int result = http.PostWithAuth(server.Url(), body, response, "k", status);
      EXPECT_TRUE(result == CURLE_SEND_ERROR || result == CURLE_RECV_ERROR || result == CURLE_GOT_NOTHING)
          << "tls=" << tls << " reset=" << reset << " result=" << result;
      EXPECT_EQ(status, -7);
      EXPECT_GT(server.received(), 0u);
    }
  }
  // A handler the host installed is left in place.
  signal(SIGPIPE, SIG_DFL);
  struct sigaction host {};
  host.sa_handler = [](int) {};
  sigaction(SIGPIPE, &host, nullptr);
  client::IgnoreBrokenPipe();
  struct sigaction now {};
  sigaction(SIGPIPE, nullptr, &now);
  EXPECT_EQ(now.sa_handler, host.sa_handler);
  signal(SIGPIPE, SIG_IGN);
}

TEST(HttpHelper, TlsVerifiesTheServer) {
  qortest::TempDir dir;
  ASSERT_TRUE(HttpTestServer::MakeSelfSignedCertificate(dir / "cert.pem", dir / "key.pem"));
  HttpTestServer server(dir / "cert.pem", dir / "key.pem");
  Answer ok;
  ok.body = R"({"tls":true})";
  server.SetAnswer("/secure", ok);

  // The handshake, not the product's three seconds, is under test: a loaded
  // machine may take longer than that.
  HttpHelper untrusting;
  untrusting.SetTimeoutsMs(60000, 60000);
  std::string response;
  long status = -1;
  EXPECT_EQ(untrusting.Get(server.BaseUrl() + "/secure", response, status), CURLE_PEER_FAILED_VERIFICATION);

  HttpHelper trusting;
  trusting.SetTimeoutsMs(60000, 60000);
  trusting.SetCaFile(dir / "cert.pem");
  ASSERT_EQ(trusting.PostWithAuth(server.BaseUrl() + "/secure", "{}", response, "k", status), 0);
  EXPECT_EQ(status, 200);
  EXPECT_EQ(response, ok.body);
}

}  // namespace

namespace {

TEST(HttpHelper, VerboseTraceOnlyOnRequestAndWithoutSecrets) {
  HttpTestServer server;
  server.SetAnswer("/api", Answer{200, "{}"});
  std::string response;
  long status = 0;

  testing::internal::CaptureStderr();
  HttpHelper quiet;
  quiet.PostWithAuth(server.BaseUrl() + "/api", "{}", response, "TOP-SECRET", status);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  setenv("QOR_HTTP_VERBOSE", "1", 1);
  HttpHelper verbose;
  unsetenv("QOR_HTTP_VERBOSE");
  testing::internal::CaptureStderr();
  verbose.PostWithAuth(server.BaseUrl() + "/api", "{}", response, "TOP-SECRET", status);
  const std::string trace = testing::internal::GetCapturedStderr();
  EXPECT_NE(trace.find("> POST /api"), std::string::npos) << trace;
  EXPECT_NE(trace.find("AuthorizationV2: ***"), std::string::npos) << trace;
  EXPECT_EQ(trace.find("TOP-SECRET"), std::string::npos) << trace;
}

}  // namespace
