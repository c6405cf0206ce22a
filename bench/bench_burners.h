// A CPU burner per core beside a benchmark's run, as scripts/stress.sh
// starts them: child processes that spin, for a number of seconds or until
// the object goes. Load slows both sides of a ratio alike; the burners show
// what a busy machine does to a path that waits for another thread.
#pragma once

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace benchburn {

class Burners {
 public:
  // `seconds` 0: until the object goes. Made before the run opens anything
  // that the burners would hold open too.
  Burners(int count, double seconds) {
    const pid_t parent = getpid();
    for (int i = 0; i < count; ++i) {
      const pid_t pid = fork();
      if (pid == 0) {
        // A burner ends with the run however the run ends.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(0);
        for (volatile unsigned long n = 0;; n = n + 1) {
        }
      }
      if (pid > 0) pids_.push_back(pid);
    }
    if (seconds > 0) {
      timer_ = std::thread([this, seconds] {
        std::unique_lock<std::mutex> guard(lock_);
        wake_.wait_for(guard, std::chrono::duration<double>(seconds), [this] { return stop_; });
        guard.unlock();
        End();
      });
    }
  }
  ~Burners() {
    {
      std::lock_guard<std::mutex> guard(lock_);
      stop_ = true;
    }
    wake_.notify_all();
    if (timer_.joinable()) timer_.join();
    End();
  }
  Burners(const Burners&) = delete;
  Burners& operator=(const Burners&) = delete;

 private:
  void End() {
    std::lock_guard<std::mutex> guard(endLock_);
    for (pid_t pid : pids_) kill(pid, SIGKILL);
    for (pid_t pid : pids_) waitpid(pid, nullptr, 0);
    pids_.clear();
  }

  std::vector<pid_t> pids_;
  std::mutex lock_, endLock_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread timer_;
};

// "--burners" (for the whole run) or "--burners=SECONDS" among the
// arguments, taken out of them; -1 when absent.
inline double TakeBurnersOption(int* argc, char** argv) {
  double seconds = -1;
  int out = 1;
  for (int i = 1; i < *argc; ++i) {
    const std::string a = argv[i];
    if (a == "--burners") {
      seconds = 0;
    } else if (a.rfind("--burners=", 0) == 0) {
      seconds = std::atof(a.c_str() + std::strlen("--burners="));
    } else {
      argv[out++] = argv[i];
    }
  }
  *argc = out;
  return seconds;
}

// The machine's load average over the last minute, -1 unknown.
inline double LoadAverage() {
  double load[1];
  return getloadavg(load, 1) == 1 ? load[0] : -1;
}

}  // namespace benchburn
