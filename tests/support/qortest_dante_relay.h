// Debian's dante on 127.0.0.1 as a SOCKS5 relay, for the tests of the media
// proxy and of calls through it. It logs every datagram it relays:
// "udp/udpassociate -: <client> <relay> -> <external> <target> (<bytes>)",
// addresses as "ip.port". With `refuse` it refuses every UDP association
// ("block(1): udp/udpassociate").
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "qortest_free_port.h"
#include "qortest_server_start.h"
#include "qortest_subprocess.h"
#include "qortest_temp_dir.h"

namespace qortest {

class DanteRelay {
 public:
  // Ready once its log says it runs; a start that found its free port
  // taken meanwhile is made once more on another.
  explicit DanteRelay(bool refuse = false) {
    Start(refuse);
    if (!running_ && SaysPortTaken(output_)) Start(refuse);
  }
  ~DanteRelay() { Stop(); }
  DanteRelay(const DanteRelay&) = delete;
  DanteRelay& operator=(const DanteRelay&) = delete;
  bool running() const { return running_; }
  uint16_t port() const { return port_; }
  // Its log; after a failed start, why it failed with its last lines.
  std::string output() { return running_ ? process_->Output() : error_; }

  // The log holds the text, now or later (it may lag behind the replies).
  bool Logs(const std::string& text) {
    using namespace std::chrono_literals;
    return process_ && process_->WaitForOutput(text, 60s);
  }
  // Datagrams of more than `bytes` relayed from the client's port through
  // the relay port to the target port, all on 127.0.0.1.
  int Relayed(const std::string& client_port, const std::string& relay_port, const std::string& target_port,
              int bytes) {
    const std::string from = "udp/udpassociate -: 127.0.0.1." + client_port + " 127.0.0.1." + relay_port + " -> ";
    const std::string to = " 127.0.0.1." + target_port + " (";
    int count = 0;
    const std::string log = output();
    for (size_t at = log.find(from); at != std::string::npos; at = log.find(from, at + 1)) {
      const size_t end = log.find('\n', at);
      const std::string line = log.substr(at, end == std::string::npos ? std::string::npos : end - at);
      const size_t target = line.find(to);
      if (target != std::string::npos && std::atoi(line.c_str() + target + to.size()) > bytes) ++count;
    }
    return count;
  }


 private:
  void Start(bool refuse) {
    port_ = FreeTcpPort();
    const std::string conf = dir_.path() + "/danted.conf";
    qortest::WriteFile(conf, "logoutput: stdout\n"
                             "internal: 127.0.0.1 port = " + std::to_string(port_) + "\n"
                             "external: 127.0.0.1\n"
                             "clientmethod: none\n"
                             "socksmethod: none\n"
                             "client pass {\n  from: 127.0.0.0/8 to: 0.0.0.0/0\n}\n" +
                             (refuse ? "socks block {\n  from: 0.0.0.0/0 to: 0.0.0.0/0\n"
                                       "  command: udpassociate\n  log: connect error\n}\n"
                                     : "socks pass {\n  from: 127.0.0.0/8 to: 127.0.0.0/8\n"
                                       "  command: udpassociate udpreply\n"
                                       "  log: connect disconnect iooperation\n}\n"));
    process_ = std::make_unique<qortest::Subprocess>(
        QOR_DANTED, std::vector<std::string>{"-f", conf, "-N", "1", "-p", dir_.path() + "/danted.pid"},
        std::map<std::string, std::string>{}, true);
    const Started how = WaitStarted([&] { return process_->Output().find("running") != std::string::npos; },
                                    [&] { return !process_->Running(); });
    running_ = how == Started::kReady;
    if (running_) return;
    output_ = process_->Output();
    error_ = StartFailure("danted on port " + std::to_string(port_), how, output_);
    Stop();
  }
  void Stop() {
    using namespace std::chrono_literals;
    if (!process_) return;
    // The mother process ends its children on SIGTERM.
    if (process_->pid() > 0) kill(process_->pid(), SIGTERM);
    process_->Wait(StartLimit());
    process_.reset();
  }

  qortest::TempDir dir_;
  uint16_t port_ = 0;
  std::unique_ptr<qortest::Subprocess> process_;
  bool running_ = false;
  std::string output_;  // of a failed start
  std::string error_;
};

}  // namespace qortest
