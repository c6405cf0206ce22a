// The test side of a whiteboard member process (wb_member): starts it,
// sends it commands and waits for the lines it writes back.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "qortest_server_start.h"

namespace qorpeer {

class MemberProcess {
 public:
  static constexpr std::chrono::milliseconds kWait{60000};

  MemberProcess() = default;
  MemberProcess(const MemberProcess&) = delete;
  MemberProcess& operator=(const MemberProcess&) = delete;
  ~MemberProcess() { Stop(); }

  // Starts the member; true once it wrote "ready".
  bool Start(int signallingPort, const std::string& user) { return Run({std::to_string(signallingPort), user}); }
  // A member without the signalling SDK, logging in to the REST server at
  // `restHostPort`.
  bool StartOwn(const std::string& restHostPort, const std::string& user) {
    return Run({"own", restHostPort, user});
  }

  bool Run(const std::vector<std::string>& args) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0) return false;
    if (pipe2(out, O_CLOEXEC) != 0) return false;
    std::vector<char*> argv{const_cast<char*>(QOR_WB_MEMBER)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      execv(QOR_WB_MEMBER, argv.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    toChild_ = in[1];
    fromChild_ = out[0];
    if (pid_ < 0) return false;
    reader_ = std::thread([this] { ReadLoop(); });
    // A member that gives up says "fatal <why>" (in Dump()) and ends.
    return WaitFor([](const std::string& l) { return l == "ready" || l.rfind("fatal", 0) == 0; }, 0, nullptr,
                   qortest::StartLimit()) &&
           Has("ready");
  }

  // Sends one command and waits for its "ret" line; the code it reports.
  int Command(const std::string& command) {
    const std::string word = command.substr(0, command.find(' '));
    size_t from = 0;
    {
      std::lock_guard<std::mutex> hold(lock_);
      from = lines_.size();
    }
    const std::string text = command + "\n";
    if (write(toChild_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return -9999;
    std::string ret;
    if (!WaitFor([&](const std::string& l) { return l.rfind("ret " + word + " ", 0) == 0; }, from, &ret))
      return -9999;
    return std::stoi(ret.substr(5 + word.size()));
  }

  // Waits for a line from index `from` on that `match` accepts.
  bool WaitFor(const std::function<bool(const std::string&)>& match, size_t from = 0, std::string* found = nullptr,
               std::chrono::milliseconds wait = kWait) {
    std::unique_lock<std::mutex> hold(lock_);
    return cond_.wait_for(hold, wait, [&] {
      for (size_t i = from; i < lines_.size(); ++i)
        if (match(lines_[i])) {
          if (found != nullptr) *found = lines_[i];
          return true;
        }
      return closed_;
    }) && !(closed_ && !AnyMatch(match, from, found));
  }
  bool WaitLine(const std::string& line, size_t from = 0) {
    return WaitFor([&](const std::string& l) { return l == line; }, from);
  }
  bool Has(const std::string& line) {
    std::lock_guard<std::mutex> hold(lock_);
    for (const auto& l : lines_)
      if (l == line) return true;
    return false;
  }
  size_t LineCount() {
    std::lock_guard<std::mutex> hold(lock_);
    return lines_.size();
  }
  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> hold(lock_);
    return lines_;
  }
  std::string Dump() {
    std::string all;
    for (const auto& l : Lines()) all += l + "\n";
    return all;
  }

  // Waits, from line `from` on, for a successful join and then for the first
  // frame drawn after it: pointer input before that frame falls outside the
  // page, which is not laid out yet.
  bool WaitJoinedAndDrawn(size_t from = 0) {
    std::string joined;
    if (!WaitFor([](const std::string& l) { return l.rfind("cb onJoinRoom 0 200 ", 0) == 0; }, from, &joined))
      return false;
    size_t at = from;
    {
      std::lock_guard<std::mutex> hold(lock_);
      while (at < lines_.size() && lines_[at] != joined) ++at;
    }
    return WaitFrame([](long, long) { return true; }, at + 1);
  }

  // Dark pixels (whole frame, probe row) of the newest frame line from `from` on.
  bool LastFrame(long* dark, long* row, size_t from = 0) {
    std::lock_guard<std::mutex> hold(lock_);
    for (size_t i = lines_.size(); i > from; --i) {
      const std::string& l = lines_[i - 1];
      int n = 0;
      if (std::sscanf(l.c_str(), "frame %d %ld %ld", &n, dark, row) == 3) return true;
    }
    return false;
  }
  // Waits for a frame from `from` on whose dark count `match` accepts.
  bool WaitFrame(const std::function<bool(long dark, long row)>& match, size_t from = 0) {
    return WaitFor(
        [&](const std::string& l) {
          int n = 0;
          long dark = 0, row = 0;
          return std::sscanf(l.c_str(), "frame %d %ld %ld", &n, &dark, &row) == 3 && match(dark, row);
        },
        from);
  }

  void Stop() {
    if (pid_ <= 0) return;
    if (toChild_ >= 0) {
      const char quit[] = "quit\n";
      (void)!write(toChild_, quit, sizeof quit - 1);
      close(toChild_);
      toChild_ = -1;
    }
    // A member that does not end on its own is ended.
    if (!WaitFor([](const std::string& l) { return l == "bye"; })) kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    if (reader_.joinable()) reader_.join();
    close(fromChild_);
    fromChild_ = -1;
  }

 private:
  bool AnyMatch(const std::function<bool(const std::string&)>& match, size_t from, std::string* found) {
    for (size_t i = from; i < lines_.size(); ++i)
      if (match(lines_[i])) {
        if (found != nullptr) *found = lines_[i];
        return true;
      }
    return false;
  }
  void ReadLoop() {
    std::string partial;
    char buf[4096];
    for (;;) {
      const ssize_t n = read(fromChild_, buf, sizeof buf);
      if (n <= 0) break;
      partial.append(buf, static_cast<size_t>(n));
      size_t at;
      while ((at = partial.find('\n')) != std::string::npos) {
        {
          std::lock_guard<std::mutex> hold(lock_);
          lines_.push_back(partial.substr(0, at));
        }
        partial.erase(0, at + 1);
        cond_.notify_all();
      }
    }
    {
      std::lock_guard<std::mutex> hold(lock_);
      closed_ = true;
    }
    cond_.notify_all();
  }

  pid_t pid_ = -1;
  int toChild_ = -1;
  int fromChild_ = -1;
  std::thread reader_;
  std::mutex lock_;
  std::condition_variable cond_;
  std::vector<std::string> lines_;
  bool closed_ = false;
};

}  // namespace qorpeer
