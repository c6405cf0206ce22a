/*
 * Turns a stream description into one ffmpeg command line and keeps a worker thread running it as
 * a child process, run after run, until the object is destroyed. The thread and the destructor
 * meet only in three atomics: stop_ asks for the end, pid_ names the child to signal, and done_
 * says that the loop has left.
 */
#include "FfmpegPublisher.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <vector>

extern char** environ;

namespace qortest {

FfmpegPublisher::FfmpegPublisher(const std::string& url, const std::string& picture, bool tone, int seconds)
    : FfmpegPublisher(url, FfmpegStream{picture, tone ? "sine=f=440:r=44100" : "", 25, seconds}) {}

FfmpegPublisher::FfmpegPublisher(const std::string& url, const FfmpegStream& stream) {
  std::vector<std::string> args = {"ffmpeg", "-v", "error", "-re"};
  for (const std::string* source : {&stream.picture, &stream.sound}) {
    if (source->empty()) continue;
    for (const char* a : {"-f", "lavfi", "-i"}) args.push_back(a);
    args.push_back(*source);
  }
  if (stream.sound.empty()) {
    args.push_back("-an");
  } else {
    for (const char* a : {"-c:a", "aac", "-ac", "2"}) args.push_back(a);
  }
  args.push_back("-t");
  args.push_back(std::to_string(stream.seconds));
  if (stream.picture.empty()) {
    args.push_back("-vn");
  } else {
    // No scene-cut key pictures: the interval holds exactly.
    for (const char* a : {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-preset", "ultrafast", "-tune", "zerolatency",
                          "-sc_threshold", "0", "-bf", "0", "-g"}) {
      args.push_back(a);
    }
    args.push_back(std::to_string(stream.keyInterval));
  }
  for (const char* a : {"-f", "flv"}) args.push_back(a);
  args.push_back(url);
  thread_ = std::thread([this, args]() mutable { Run(std::move(args)); });
}

void FfmpegPublisher::Run(std::vector<std::string> args) {
  std::vector<char*> argv;
  // argv points into the strings of args, so args must stay unchanged until the loop ends.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  while (!stop_) {
    pid_t pid = 0;
    // A spawn that fails ends the loop for good; a child that started and then failed is run
    // again.
    if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0) break;
    pid_ = pid;
    int status = 0;
    waitpid(pid, &status, 0);
    pid_ = 0;
    // nginx down: try again shortly.
    if (!stop_) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  done_ = true;
}

FfmpegPublisher::~FfmpegPublisher() {
  stop_ = true;
  // The signal is repeated every 20 ms because a child may be starting while pid_ is still 0; a
  // single SIGTERM could miss it and leave join waiting.
  while (!done_) {
    const pid_t pid = pid_.load();
    if (pid > 0) kill(pid, SIGTERM);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  thread_.join();
}

}  // namespace qortest
