// A private X server for GL tests: Xvfb on a display it picks itself, started
// on first use in the test process and stopped when the process exits.
// Children started by a test inherit it through QOR_TEST_DISPLAY. A watcher
// process between the two stops the server when the test process ends in any
// way, also killed or crashed.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "qortest_server_start.h"

namespace qortest {

// Screen of the private server.
constexpr const char* kXvfbScreen = "1920x1080x24";

// One Xvfb server with the given screen ("WxHxD") on a display it picks
// itself; ended with the object. Ready once it names its display; a start
// that fails (Xvfb ended, or said nothing within the start limit) is made
// once more, since display numbers are raced for with other servers.
class XvfbServer {
 public:
  explicit XvfbServer(const char* screen) {
    if (!Start(screen)) Start(screen);
  }
  ~XvfbServer() {
    Stop();
    if (!log_.empty()) unlink(log_.c_str());
  }
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  // ":N", or empty when the server did not start.
  const std::string& display() const { return display_; }
  // Why it did not start, with Xvfb's last lines.
  const std::string& error() const { return error_; }

  // Closing `life` tells the watcher to stop the server; it ends after it.
  void Stop() {
    if (pid_ <= 0) return;
    close(life_);
    life_ = -1;
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  bool Start(const char* screen) {
    Stop();
    // Xvfb's own words go to a file of the test's temporary folder.
    if (log_.empty()) {
      std::string pattern = TempFolder() + "/qortest-xvfb-XXXXXX";
      const int fd = mkstemp(pattern.data());
      if (fd >= 0) {
        close(fd);
        log_ = pattern;
      }
    }
    int fds[2];
    if (pipe(fds) != 0) return false;
    // The watcher's end of `life` reads end-of-file once this process is
    // gone, however it ends: a crash or a kill leaves no server behind.
    int life[2];
    if (pipe2(life, O_CLOEXEC) != 0) {
      close(fds[0]);
      close(fds[1]);
      return false;
    }
    const auto stop_limit = StartLimit();
    pid_ = fork();
    if (pid_ == 0) {
      const int devnull = open("/dev/null", O_RDWR);
      const int log = log_.empty() ? devnull : open(log_.c_str(), O_WRONLY | O_TRUNC);
      dup2(devnull, 0);
      dup2(log >= 0 ? log : devnull, 1);
      dup2(log >= 0 ? log : devnull, 2);
      close(fds[0]);
      close(life[1]);
      // The watcher outlives nothing of the test's but holds what it was
      // forked with: another server's `life`, a test's sockets. Kept, they
      // would keep that server up and those peers from seeing the close.
      for (int fd = 3; fd < 1024; ++fd) {
        if (fd != life[0] && fd != fds[1]) close(fd);
      }
      const pid_t server = fork();
      if (server == 0) {
        close(life[0]);
        const std::string fd = std::to_string(fds[1]);
        // -noreset: without it the server resets, refusing connections for a
        // moment, each time its last client leaves.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp", "-noreset",
               static_cast<char*>(nullptr));
        perror("Xvfb");
        _exit(127);
      }
      close(fds[1]);
      char c;
      while (read(life[0], &c, 1) < 0 && errno == EINTR) {
      }
      if (server > 0) {
        // A server that does not end on SIGTERM within its start limit is
        // killed: the test's end waits on this process.
        kill(server, SIGTERM);
        const auto until = std::chrono::steady_clock::now() + stop_limit;
        while (waitpid(server, nullptr, WNOHANG) == 0) {
          if (std::chrono::steady_clock::now() >= until) {
            kill(server, SIGKILL);
            waitpid(server, nullptr, 0);
            break;
          }
          usleep(10 * 1000);
        }
      }
      _exit(0);
    }
    close(life[0]);
    close(fds[1]);
    if (pid_ < 0) {
      close(fds[0]);
      close(life[1]);
      return false;
    }
    life_ = life[1];
    // Xvfb writes the display's number once it accepts clients; end of
    // file means it ended.
    std::string number;
    bool ended = false, named = false;
    const auto until = std::chrono::steady_clock::now() + StartLimit();
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      pollfd p{fds[0], POLLIN, 0};
      if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
      char c;
      if (read(fds[0], &c, 1) != 1) {
        ended = true;
        break;
      }
      if (c == '\n') {
        named = !number.empty();
        break;
      }
      number += c;
    }
    close(fds[0]);
    if (!named) {
      Stop();
      error_ = StartFailure("Xvfb", ended ? Started::kFailed : Started::kTimedOut, ReadLog());
      std::fprintf(stderr, "%s\n", error_.c_str());
      return false;
    }
    display_ = ":" + number;
    error_.clear();
    return true;
  }

  static std::string TempFolder() {
    const char* tmp = std::getenv("TMPDIR");
    return tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp";
  }
  std::string ReadLog() const {
    std::string text;
    if (FILE* f = log_.empty() ? nullptr : std::fopen(log_.c_str(), "r")) {
      char buffer[4096];
      size_t n;
      while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
      std::fclose(f);
    }
    return text;
  }

  pid_t pid_ = -1;  // the watcher
  int life_ = -1;
  std::string display_;
  std::string log_;
  std::string error_;
};

class Xvfb {
 public:
  // Points DISPLAY at the private server, starting it when needed; false when
  // Xvfb cannot be started.
  static bool Ensure() { return Server().ok_; }
  // Ends the server this process started (an inherited one is left alone).
  // For programs that leave without running static destructors.
  static void Shutdown() {
    if (Server().server_) Server().server_->Stop();
  }

 private:
  static Xvfb& Server() {
    static Xvfb server;
    return server;
  }

  Xvfb() {
    if (const char* inherited = std::getenv("QOR_TEST_DISPLAY")) {
      setenv("DISPLAY", inherited, 1);
      ok_ = true;
      return;
    }
    server_ = std::make_unique<XvfbServer>(kXvfbScreen);
    if (server_->display().empty()) return;
    setenv("DISPLAY", server_->display().c_str(), 1);
    setenv("QOR_TEST_DISPLAY", server_->display().c_str(), 1);
    ok_ = true;
  }

  std::unique_ptr<XvfbServer> server_;
  bool ok_ = false;
};

}  // namespace qortest
