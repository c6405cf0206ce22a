#pragma once
// Runs a program with its own arguments and environment, collecting its
// standard output; kills it when it outlives the time limit.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace qortest {

struct ProcessResult {
  int exit_code = -1;  // -1 when killed by a signal or the time limit
  bool timed_out = false;
  std::string output;
};

class Subprocess {
 public:
  // env entries replace (or, with an empty value, remove) inherited ones.
  // With `with_stderr` the output holds the standard error too (servers
  // that tell there why they cannot start).
  Subprocess(const std::string& program, const std::vector<std::string>& args,
             const std::map<std::string, std::string>& env, bool with_stderr = false) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    std::vector<std::string> envs;
    for (char** e = environ; *e; ++e) {
      std::string entry(*e);
      if (!env.count(entry.substr(0, entry.find('=')))) envs.push_back(entry);
    }
    for (const auto& [key, value] : env) {
      if (!value.empty()) envs.push_back(key + "=" + value);
    }
    std::vector<std::string> argv_text{program};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv, envp;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : envs) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(fds[1], STDOUT_FILENO);
      if (with_stderr) dup2(fds[1], STDERR_FILENO);
      execve(program.c_str(), argv.data(), envp.data());
      _exit(127);
    }
    close(fds[1]);
    // The output is read as it comes: a chatty program never blocks on a
    // full pipe while the test waits for something else.
    reader_ = std::thread([this, fd = fds[0]] { Read(fd); });
  }
  ~Subprocess() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      reaped_ = true;
    }
    StopReading();
  }

  pid_t pid() const { return pid_; }

  // The output so far.
  std::string Output() {
    std::lock_guard<std::mutex> lock(lock_);
    return output_;
  }

  // Waits until the output holds the text (at most `limit`).
  bool WaitForOutput(const std::string& text, std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(lock_);
    return changed_.wait_for(lock, limit, [&] { return output_.find(text) != std::string::npos || ended_; }) &&
           output_.find(text) != std::string::npos;
  }

  // Whether the process still runs (it is reaped once it ended).
  bool Running() { return !Reap(); }

  // Whether the process still runs after waiting up to `wait`.
  bool StillRunningAfter(std::chrono::milliseconds wait) {
    const auto until = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < until) {
      if (Reap()) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return !Reap();
  }

  ProcessResult Wait(std::chrono::milliseconds limit = std::chrono::seconds(120)) {
    ProcessResult result;
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!Reap()) {
      if (std::chrono::steady_clock::now() > until) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status_, 0);
        reaped_ = true;
        result.timed_out = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    StopReading();
    std::lock_guard<std::mutex> lock(lock_);
    result.output = output_;
    if (!result.timed_out && WIFEXITED(status_)) result.exit_code = WEXITSTATUS(status_);
    return result;
  }

 private:
  bool Reap() {
    if (reaped_) return true;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
    reaped_ = true;
    status_ = status;
    return true;
  }

  // Reads until the end of the output; once asked to stop (the process has
  // ended, but a child of it may hold the pipe) it takes what is there.
  void Read(int fd) {
    char buffer[4096];
    for (;;) {
      pollfd p{fd, POLLIN, 0};
      const int ready = poll(&p, 1, stop_ ? 0 : 20);
      if (ready <= 0) {
        if (stop_) break;
        continue;
      }
      const ssize_t n = read(fd, buffer, sizeof(buffer));
      if (n <= 0) break;
      {
        std::lock_guard<std::mutex> lock(lock_);
        output_.append(buffer, static_cast<size_t>(n));
      }
      changed_.notify_all();
    }
    close(fd);
    {
      std::lock_guard<std::mutex> lock(lock_);
      ended_ = true;
    }
    changed_.notify_all();
  }

  void StopReading() {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
  }

  pid_t pid_ = -1;
  bool reaped_ = false;
  int status_ = 0;
  std::thread reader_;
  std::atomic<bool> stop_{false};
  std::mutex lock_;
  std::condition_variable changed_;
  bool ended_ = false;        // guarded by lock_
  std::string output_;        // guarded by lock_
};

}  // namespace qortest
