#pragma once
// iperf3 as the measuring server of network tests: "iperf3 -s -B 127.0.0.1
// -p PORT -1" on a port the kernel just gave out, which serves one test and
// then ends. The constructor returns once iperf3 itself listens there (read
// from /proc: a probing connection would be taken for the one test it
// runs), or at once when it ended, or after the start limit; then ok() is
// false and error() holds its last lines. The destructor ends the server.

#include <signal.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "qortest_free_port.h"
#include "qortest_server_start.h"
#include "qortest_subprocess.h"

namespace qortest {

class IperfServer {
 public:
  IperfServer() : port_(FreeTcpPort()) {
    process_ = std::make_unique<Subprocess>(
        "/usr/bin/iperf3", std::vector<std::string>{"-s", "-B", "127.0.0.1", "-p", std::to_string(port_), "-1"},
        std::map<std::string, std::string>{}, true);
    const Started how = WaitStarted([&] { return Listening(); }, [&] { return !process_->Running(); });
    if (how != Started::kReady) error_ = StartFailure("iperf3 on port " + std::to_string(port_), how, process_->Output());
  }
  ~IperfServer() {
    if (process_->pid() > 0) kill(process_->pid(), SIGTERM);
    process_->Wait(StartLimit());
  }
  IperfServer(const IperfServer&) = delete;
  IperfServer& operator=(const IperfServer&) = delete;

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  uint16_t port() const { return port_; }
  bool Listening() const { return process_->pid() > 0 && ListensOn(process_->pid(), port_); }

 private:
  uint16_t port_;
  std::unique_ptr<Subprocess> process_;
  std::string error_;
};

}  // namespace qortest
