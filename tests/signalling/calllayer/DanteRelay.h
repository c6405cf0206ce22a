// Debian's dante on 127.0.0.1 as a SOCKS5 relay, for the tests of the media
// proxy and of calls through it.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "qortest_subprocess.h"
#include "qortest_temp_dir.h"

namespace qortest {

// Starts a real danted process for a test and ends it with the object. The constructor picks a
// port, writes a config into a temporary directory of its own and waits for the server to report
// that it runs; the destructor signals the process and waits for it to go. The outcome of the
// start is only stored, so a test must check running() before it uses port(), and output() gives
// the server's text to explain a failure.
class DanteRelay {
 public:
  DanteRelay() {
    using namespace std::chrono_literals;
    port_ = FreeTcpPort();
    const std::string conf = dir_.path() + "/danted.conf";
    // Clients must come from loopback and reach loopback, without authentication, and the only
    // commands passed are UDP association and its replies.
    qortest::WriteFile(conf, "logoutput: stdout\n"
                             "internal: 127.0.0.1 port = " + std::to_string(port_) + "\n"
                             "external: 127.0.0.1\n"
                             "clientmethod: none\n"
                             "socksmethod: none\n"
                             "client pass {\n  from: 127.0.0.0/8 to: 0.0.0.0/0\n}\n"
                             "socks pass {\n  from: 127.0.0.0/8 to: 127.0.0.0/8\n"
                             "  command: udpassociate udpreply\n}\n");
    process_ = std::make_unique<qortest::Subprocess>(
        QOR_DANTED, std::vector<std::string>{"-f", conf, "-N", "1", "-p", dir_.path() + "/danted.pid"},
        std::map<std::string, std::string>{});
    running_ = process_->WaitForOutput("running", 60s);
  }
  ~DanteRelay() {
    using namespace std::chrono_literals;
    // The mother process ends its children on SIGTERM.
    if (process_->pid() > 0) kill(process_->pid(), SIGTERM);
    process_->Wait(60s);
  }
  DanteRelay(const DanteRelay&) = delete;
  DanteRelay& operator=(const DanteRelay&) = delete;
  bool running() const { return running_; }
  uint16_t port() const { return port_; }
  std::string output() { return process_->Output(); }

  static uint16_t FreeTcpPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    // Port 0 makes the kernel choose a free port, which getsockname reads back; the socket is then
    // closed so that danted can bind the number.
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    close(fd);
    return ntohs(a.sin_port);
  }

 private:
  qortest::TempDir dir_;
  uint16_t port_ = 0;
  std::unique_ptr<qortest::Subprocess> process_;
  bool running_ = false;
};

}  // namespace qortest
