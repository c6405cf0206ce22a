// Server fixtures that cannot start say so at once, with the server's own
// words: each server here finds its port taken inside the test's network,
// and the start ends on what the server said, not on the start limit.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "qortest_isolation.h"
#include "qortest_nginx.h"
#include "qortest_stun_server.h"
#include "qortest_temp_dir.h"

namespace {

// Checks that a server fixture whose port is already bound reports failure along with the server's
// own message. One object holds the TCP and UDP port while the helpers try to start nginx and two
// STUN servers on it, each handing back the error text for the test to match. A second, separate
// test pins down how output is cut to its last lines.
constexpr uint16_t kTakenPort = 47100;

// TCP and UDP 127.0.0.1:port held for the object's life.
class TakenPort {
 public:
  explicit TakenPort(uint16_t port) {
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    at.sin_port = htons(port);
    tcp_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    udp_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // The chain stops at the first failure, so held_ is true only when TCP is bound and listening
    // and UDP is bound too. A constructor can't return that, so callers have to ask held().
    held_ = bind(tcp_, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 && listen(tcp_, 1) == 0 &&
            bind(udp_, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
  }
  ~TakenPort() {
    close(tcp_);
    close(udp_);
  }
  bool held() const { return held_; }

 private:
  int tcp_ = -1, udp_ = -1;
  bool held_ = false;
};

std::string StartNginxOn(uint16_t port) {
  qortest::TempDir dir;
  std::ofstream(dir / "nginx.conf") << "daemon off;\nmaster_process off;\npid " << dir.path() << "/nginx.pid;\n"
                                    << "error_log " << dir.path() << "/error.log;\nevents { }\n"
                                    << "http {\n  access_log off;\n  server { listen 127.0.0.1:" << port
                                    << "; }\n}\n";
  const qortest::NginxStart start = qortest::StartNginx(dir.path(), {port});
  // EXPECT rather than ASSERT, because gtest's ASSERT macros return void and can't be used in a
  // function that returns a string.
  EXPECT_EQ(-1, start.pid);
  return start.error;
}

std::string StartStunOn(qortest::StunServer::Kind kind, uint16_t port) {
  qortest::StunServer server(kind, port);
  EXPECT_FALSE(server.ok());
  return server.error();
}

TEST(ServerStart, AServerWhosePortIsTakenFailsAtOnceWithItsOwnWords) {
  if (!qortest::Isolated()) GTEST_SKIP() << "no network namespace: " << qortest::IsolationNote();
  // The lambdas run only when the loop below calls start(), by which time the port is held. The
  // expected texts spell out 47100, so they must change together with kTakenPort.
  const struct {
    const char* server;
    std::function<std::string()> start;
    const char* says;
  } cases[] = {
      {"nginx", [] { return StartNginxOn(kTakenPort); }, "bind() to 127.0.0.1:47100 failed (98: Address already in use)"},
      {"coturn", [] { return StartStunOn(qortest::StunServer::kCoturn, kTakenPort); }, "Address already in use"},
      {"stund", [] { return StartStunOn(qortest::StunServer::kStund, kTakenPort); }, "Port 47100 for receiving UDP is in use"},
  };
  TakenPort taken(kTakenPort);
  ASSERT_TRUE(taken.held());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.server);
    const std::string error = c.start();
    // Position 0 means the message must begin with this heading; the server's own words may follow
    // anywhere after it.
    EXPECT_EQ(0u, error.find(std::string(c.server) + " on port 47100 failed to start:\n")) << error;
    EXPECT_NE(std::string::npos, error.find(c.says)) << error;
  }
}

TEST(ServerStart, LastLinesKeepTheEndOfTheOutput) {
  const struct {
    const char* text;
    size_t count;
    const char* last;
  } cases[] = {
      {"a\nb\nc\n", 2, "b\nc\n"}, {"a\nb\nc", 2, "b\nc"}, {"a\nb\n", 5, "a\nb\n"}, {"", 3, ""}, {"one", 1, "one"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.last, qortest::LastLines(c.text, c.count)) << c.text;
  }
}

}  // namespace
