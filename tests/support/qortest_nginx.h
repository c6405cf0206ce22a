#pragma once
// Debian's nginx in the foreground, as a child that dies with the test
// program, for the HTTP and RTMP fixtures (tests/peers): ready once it
// listens on every port, failed at once when it ends or logs an "[emerg]" (a
// port it cannot bind is retried by nginx for seconds), with its error
// log's last lines.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "qortest_server_start.h"

namespace qortest {

inline std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct NginxStart {
  pid_t pid = -1;     // the running server; -1 when it did not start
  std::string error;  // why not, with its last lines
};

// nginx -p <dir> -c <dir>/nginx.conf -e <dir>/error.log, whose
// configuration (already written) listens on `ports` of 127.0.0.1.
inline NginxStart StartNginx(const std::string& dir, const std::vector<int>& ports) {
  NginxStart start;
  const std::string conf = dir + "/nginx.conf";
  const std::string log = dir + "/error.log";
  std::remove(log.c_str());
  // Closed by the exec: until then the child is a copy of this process,
  // with its sockets.
  int exec[2];
  if (pipe2(exec, O_CLOEXEC) != 0) {
    start.error = "pipe failed";
    return start;
  }
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) {
    close(exec[0]);
    close(exec[1]);
    start.error = "fork failed";
    return start;
  }
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    execlp("nginx", "nginx", "-p", dir.c_str(), "-c", conf.c_str(), "-e", log.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(exec[1]);
  char c;
  while (read(exec[0], &c, 1) < 0 && errno == EINTR) {
  }
  close(exec[0]);
  bool ended = false;
  const Started how = WaitStarted(
      [&] {
        for (int port : ports) {
          if (!ListensOn(pid, static_cast<uint16_t>(port))) return false;
        }
        return true;
      },
      [&] {
        ended = waitpid(pid, nullptr, WNOHANG) == pid;
        return ended || ReadWhole(log).find("[emerg]") != std::string::npos;
      });
  if (how == Started::kReady) {
    start.pid = pid;
    return start;
  }
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  std::string what = "nginx on port";
  for (int port : ports) what += " " + std::to_string(port);
  start.error = StartFailure(what, how, ReadWhole(log));
  return start;
}

// Ends a server StartNginx started, listening on `port`. Without a master
// process, nginx that takes SIGTERM after it set up its handlers but before
// its first wait for events sleeps in that wait until something happens:
// a connection to it is that something. Killed if it has not ended within
// the start limit all the same, since the test's end waits for it.
inline void StopNginx(pid_t pid, uint16_t port) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  const auto until = std::chrono::steady_clock::now() + StartLimit();
  auto knock = std::chrono::steady_clock::now();
  while (waitpid(pid, nullptr, WNOHANG) == 0) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= until) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      return;
    }
    if (now >= knock) {
      const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      sockaddr_in at{};
      at.sin_family = AF_INET;
      at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      at.sin_port = htons(port);
      if (fd >= 0) {
        connect(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at);
        close(fd);
      }
      knock = now + std::chrono::milliseconds(100);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace qortest
