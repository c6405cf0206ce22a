// Runs tests/peers/call_peer (a second SDK instance in its own process) and
// talks to it line by line: commands on its standard input, its replies and
// reports read from its standard output.
//
//   qortest::CallPeerProcess bob(QOR_CALL_PEER, {port, "3000000002", "bob", "1000"});
//   ASSERT_TRUE(bob.WaitReady()) << bob.Said();
//   std::string reply = bob.Ask("call 0 alice");   // "calling 0 <id>"
//   ASSERT_TRUE(bob.WaitLine("answered "));
//
// Reports ("answered", "released", "dest") may come between a command and
// its reply; Ask skips them (they stay readable through Lines and WaitLine).
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "qortest_server_start.h"

namespace qortest {

class CallPeerProcess {
 public:
  static constexpr std::chrono::seconds kWait{60};  // only a failing test waits this long

  CallPeerProcess(const std::string& program, const std::vector<std::string>& args) {
    // Writing to a peer that died fails its Ask instead of ending the test.
    signal(SIGPIPE, SIG_IGN);
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    std::vector<std::string> argv_text{program};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], STDIN_FILENO);
      dup2(out[1], STDOUT_FILENO);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    to_ = in[1];
    reader_ = std::thread([this, fd = out[0]] { Read(fd); });
  }
  ~CallPeerProcess() {
    Close();
    if (pid_ > 0) {
      // It ends by itself once its input closes; a hung one is killed.
      const auto until = std::chrono::steady_clock::now() + kWait;
      int status = 0;
      while (waitpid(pid_, &status, WNOHANG) != pid_) {
        if (std::chrono::steady_clock::now() > until) {
          kill(pid_, SIGKILL);
          waitpid(pid_, &status, 0);
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
    if (reader_.joinable()) reader_.join();
    // A peer that ended by itself removed its folder; a killed one did not.
    std::string folder;
    if (std::getenv("QOR_CALL_PEER_KEEP") == nullptr && WaitLine("folder /tmp/", &folder, std::chrono::seconds(0))) {
      std::error_code ignored;
      std::filesystem::remove_all(folder.substr(7), ignored);
    }
  }
  CallPeerProcess(const CallPeerProcess&) = delete;
  CallPeerProcess& operator=(const CallPeerProcess&) = delete;

  // Closes its input: the program signs out and ends.
  void Close() {
    if (to_ >= 0) close(to_);
    to_ = -1;
  }

  // Writes the command and returns its reply ("" when none came).
  std::string Ask(const std::string& command) {
    size_t from;
    {
      std::lock_guard<std::mutex> lock(lock_);
      from = lines_.size();
    }
    const std::string line = command + "\n";
    if (to_ < 0 || write(to_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return "";
    std::string reply;
    std::unique_lock<std::mutex> lock(lock_);
    changed_.wait_for(lock, kWait, [&] {
      for (size_t i = from; i < lines_.size(); ++i) {
        if (!IsReport(lines_[i]) && taken_.count(i) == 0) {
          taken_.insert(i);
          reply = lines_[i];
          return true;
        }
      }
      return ended_;
    });
    return reply;
  }

  // Asks until the reply satisfies `done`; false after kWait.
  bool AskUntil(const std::string& command, const std::function<bool(const std::string&)>& done,
                std::string* last = nullptr) {
    const auto until = std::chrono::steady_clock::now() + kWait;
    for (;;) {
      const std::string reply = Ask(command);
      if (last != nullptr) *last = reply;
      if (done(reply)) return true;
      if (reply.empty() || std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  // Waits for a line that starts with `prefix`; it is copied to `line`.
  // False at once when the program ended without it.
  bool WaitLine(const std::string& prefix, std::string* line = nullptr,
                std::chrono::milliseconds wait = kWait) {
    std::unique_lock<std::mutex> lock(lock_);
    bool found = false;
    changed_.wait_for(lock, wait, [&] {
      for (const std::string& l : lines_) {
        if (l.rfind(prefix, 0) == 0) {
          if (line != nullptr) *line = l;
          found = true;
          break;
        }
      }
      return found || ended_;
    });
    return found;
  }

  // Signed in and ready for commands, within the start limit.
  bool WaitReady() { return WaitLine("ready", nullptr, StartLimit()); }
  // Its last lines, for a failure message ("fatal <why>" among them when it
  // gave up).
  std::string Said() {
    std::string all;
    for (const std::string& l : Lines()) all += l + "\n";
    return "call_peer said:\n" + LastLines(all);
  }

  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> lock(lock_);
    return lines_;
  }
  // The lines starting with `prefix`.
  std::vector<std::string> LinesOf(const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& l : Lines()) {
      if (l.rfind(prefix, 0) == 0) out.push_back(l);
    }
    return out;
  }

  // The words of a line.
  static std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    std::string w;
    while (in >> w) out.push_back(w);
    return out;
  }

 private:
  static bool IsReport(const std::string& line) {
    return line.rfind("answered ", 0) == 0 || line.rfind("released ", 0) == 0 || line.rfind("dest ", 0) == 0 ||
           line == "ready" || line.rfind("fatal", 0) == 0 || line.rfind("folder ", 0) == 0;
  }

  void Read(int fd) {
    std::string pending;
    char buffer[4096];
    for (;;) {
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n <= 0) break;
      pending.append(buffer, static_cast<size_t>(n));
      size_t at;
      while ((at = pending.find('\n')) != std::string::npos) {
        {
          std::lock_guard<std::mutex> lock(lock_);
          lines_.push_back(pending.substr(0, at));
        }
        pending.erase(0, at + 1);
        changed_.notify_all();
      }
    }
    close(fd);
    {
      std::lock_guard<std::mutex> lock(lock_);
      ended_ = true;
    }
    changed_.notify_all();
  }

  pid_t pid_ = -1;
  int to_ = -1;
  std::thread reader_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;  // guarded by lock_
  std::set<size_t> taken_;          // guarded by lock_
  bool ended_ = false;              // guarded by lock_
};

}  // namespace qortest
