#include "FfmpegPublisher.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <vector>

extern char** environ;

namespace qortest {

FfmpegPublisher::FfmpegPublisher(const std::string& url, const std::string& picture, bool tone, int seconds) {
  std::vector<std::string> args = {"ffmpeg", "-v", "error", "-re", "-f", "lavfi", "-i", picture};
  if (tone) {
    for (const char* a : {"-f", "lavfi", "-i", "sine=f=440:r=44100", "-c:a", "aac", "-ac", "2"}) args.push_back(a);
  } else {
    args.push_back("-an");
  }
  args.push_back("-t");
  args.push_back(std::to_string(seconds));
  for (const char* a : {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-preset", "ultrafast", "-tune", "zerolatency", "-g",
                        "25", "-bf", "0", "-f", "flv"}) {
    args.push_back(a);
  }
  args.push_back(url);
  thread_ = std::thread([this, args]() mutable {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    while (!stop_) {
      pid_t pid = 0;
      if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0) break;
      pid_ = pid;
      int status = 0;
      waitpid(pid, &status, 0);
      pid_ = 0;
      // nginx down: try again shortly.
      if (!stop_) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    done_ = true;
  });
}

FfmpegPublisher::~FfmpegPublisher() {
  stop_ = true;
  while (!done_) {
    const pid_t pid = pid_.load();
    if (pid > 0) kill(pid, SIGTERM);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  thread_.join();
}

}  // namespace qortest
