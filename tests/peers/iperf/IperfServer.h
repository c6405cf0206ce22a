#pragma once
// iperf3 as the measuring server of network tests: "iperf3 -s -B 127.0.0.1
// -p PORT -1" on a port the kernel just gave out, which serves one test and
// then ends. The constructor returns once the port listens (or, in a failing
// test, after kStartLimit); the destructor ends the server.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace qortest {

class IperfServer {
 public:
  static constexpr std::chrono::seconds kStartLimit{60};

  IperfServer() : port_(FreeTcpPort()) {
    pid_ = fork();
    if (pid_ == 0) {
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      const std::string port = std::to_string(port_);
      execlp("iperf3", "iperf3", "-s", "-B", "127.0.0.1", "-p", port.c_str(), "-1", static_cast<char*>(nullptr));
      _exit(127);
    }
    const auto end = std::chrono::steady_clock::now() + kStartLimit;
    while (std::chrono::steady_clock::now() < end && !Listening()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ~IperfServer() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  IperfServer(const IperfServer&) = delete;
  IperfServer& operator=(const IperfServer&) = delete;

  uint16_t port() const { return port_; }
  // Read from /proc: a connection would be taken for the one test it runs.
  bool Listening() const {
    std::ifstream tcp("/proc/net/tcp");
    char wanted[32];
    std::snprintf(wanted, sizeof(wanted), "0100007F:%04X", port_);
    for (std::string line; std::getline(tcp, line);) {
      std::istringstream in(line);
      std::string slot, local, remote, state;
      in >> slot >> local >> remote >> state;
      if (local == wanted && state == "0A") return true;
    }
    return false;
  }

 private:
  static uint16_t FreeTcpPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    socklen_t n = sizeof(a);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    close(fd);
    return ntohs(a.sin_port);
  }

  uint16_t port_;
  pid_t pid_ = -1;
};

}  // namespace qortest
