#pragma once
// Debian's STUN servers on 127.0.0.1, ready once they answer a Binding
// Request: stund (with its alternate address 127.0.0.2 and port + 1) and
// coturn in STUN-only mode (UDP and TCP on its port, its database in the
// fixture's folder). A server that cannot start fails the test at once
// with its own last lines; one whose free port was taken meanwhile starts
// once more on another.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "qortest_free_port.h"
#include "qortest_server_start.h"
#include "qortest_subprocess.h"
#include "qortest_temp_dir.h"

namespace qortest {

// A Binding Request to 127.0.0.1:port gets a Binding Success Response
// within `wait`.
inline bool StunAnswers(uint16_t port, std::chrono::milliseconds wait = std::chrono::milliseconds(100)) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  timeval tv{0, static_cast<suseconds_t>(wait.count() * 1000)};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(port);
  const unsigned char request[20] = {0x00, 0x01, 0x00, 0x00, 0x21, 0x12, 0xA4, 0x42, 'q', 'o',
                                     'r',  't',  'e',  's',  't',  'r',  'e',  'a',  'd', 'y'};
  unsigned char answer[512];
  const bool ok = sendto(fd, request, sizeof request, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) > 0 &&
                  recv(fd, answer, sizeof answer, 0) >= 20 && answer[0] == 0x01 && answer[1] == 0x01 &&
                  std::equal(request + 8, request + 20, answer + 8);
  close(fd);
  return ok;
}

class StunServer {
 public:
  enum Kind { kStund, kCoturn };

  // On `port`, or on a free one when it is 0.
  explicit StunServer(Kind kind, uint16_t port = 0) : kind_(kind) {
    const bool chosen = port == 0;
    Start(chosen ? FreePort() : port);
    if (!ok() && chosen && SaysPortTaken(output_)) Start(FreePort());
  }
  ~StunServer() { Stop(); }
  StunServer(const StunServer&) = delete;
  StunServer& operator=(const StunServer&) = delete;

  bool ok() const { return error_.empty(); }
  // Why it did not start, with the server's last lines.
  const std::string& error() const { return error_; }
  uint16_t port() const { return port_; }
  const char* name() const { return kind_ == kStund ? "stund" : "coturn"; }
  std::string output() { return process_ ? process_->Output() : output_; }

 private:
  // stund takes port + 1 as well.
  uint16_t FreePort() const {
    uint16_t port = FreeUdpPort();
    while (kind_ == kCoturn && port != 0 && !TcpFree(port)) port = FreeUdpPort();
    return port;
  }
  static bool TcpFree(uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    const bool free = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    if (fd >= 0) close(fd);
    return free;
  }

  void Start(uint16_t port) {
    Stop();
    port_ = port;
    error_.clear();
    const std::string p = std::to_string(port);
    if (kind_ == kStund) {
      process_ = std::make_unique<Subprocess>(
          "/usr/sbin/stund",
          std::vector<std::string>{"-h", "127.0.0.1", "-a", "127.0.0.2", "-p", p, "-o", std::to_string(port + 1)},
          std::map<std::string, std::string>{}, true);
    } else {
      process_ = std::make_unique<Subprocess>(
          "/usr/bin/turnserver",
          std::vector<std::string>{"-n", "-S", "-L", "127.0.0.1", "-p", p, "--no-tls", "--no-dtls", "--no-cli",
                                   "-m", "1", "--db", dir_ / "turndb", "-l", "stdout", "--simple-log"},
          std::map<std::string, std::string>{}, true);
    }
    // coturn keeps trying a port it cannot bind: its saying so is the end.
    const Started how = WaitStarted([&] { return StunAnswers(port_); },
                                    [&] { return !process_->Running() || SaysPortTaken(process_->Output()); });
    if (how == Started::kReady) return;
    output_ = process_->Output();
    error_ = StartFailure(std::string(name()) + " on port " + p, how, output_);
    Stop();
  }
  void Stop() {
    if (!process_) return;
    if (process_->pid() > 0) kill(process_->pid(), SIGTERM);
    process_->Wait(StartLimit());
    process_.reset();
  }

  Kind kind_;
  TempDir dir_;
  uint16_t port_ = 0;
  std::unique_ptr<Subprocess> process_;
  std::string output_;  // of a failed start
  std::string error_;
};

}  // namespace qortest
