// The player kit's RTMP play against ffplay, all subscribed to one stream
// that ffmpeg publishes to nginx in real time (1280x720 at 30 fps, one-second
// GOP, libx264 ultrafast zerolatency, AAC): start-up (Start to the first
// frame callback; ffplay's launch to its first "showinfo" line) and, for
// every frame, the time from when its pts was due at the publisher to its
// arrival, as median and 95th percentile. ffplay runs with its defaults and
// with the low-delay options. The publisher's start is taken at its launch,
// so every latency carries the same small offset; the ratios cancel it. The
// jitter buffer's 300 ms start threshold shows in our figures.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "MorvaPlayer.h"
#include "NginxRtmpServer.h"
#include "devices/VirtualDevices.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kMeasureSeconds = 20;

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

pid_t Spawn(std::vector<std::string> args, int* stderrFd) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int fds[2] = {-1, -1};
  if (stderrFd != nullptr) {
    if (pipe(fds) != 0) return -1;
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
  }
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0].c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  if (stderrFd != nullptr) {
    close(fds[1]);
    *stderrFd = fds[0];
  }
  return pid;
}

struct Figures {
  double startupMs = -1;
  std::vector<double> latencies;
};

// One ffplay with `options`, its frames read from showinfo's lines.
struct FfplayRun {
  FfplayRun(const std::string& url, const std::vector<std::string>& options, Clock::time_point publishStart)
      : publishStart_(publishStart) {
    std::vector<std::string> args = {"ffplay", "-hide_banner", "-loglevel", "info", "-an"};
    args.insert(args.end(), options.begin(), options.end());
    for (const char* a : {"-vf", "showinfo", "-i"}) args.push_back(a);
    args.push_back(url);
    launched_ = Clock::now();
    pid_ = Spawn(args, &fd_);
    reader_ = std::thread([this] { Read(); });
  }
  ~FfplayRun() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    reader_.join();
    close(fd_);
  }
  void Read() {
    std::string pending;
    char chunk[4096];
    for (;;) {
      const ssize_t n = read(fd_, chunk, sizeof chunk);
      if (n <= 0) return;
      const auto now = Clock::now();
      pending.append(chunk, static_cast<size_t>(n));
      for (size_t eol; (eol = pending.find_first_of("\r\n")) != std::string::npos; pending.erase(0, eol + 1)) {
        const std::string line = pending.substr(0, eol);
        const size_t at = line.find("pts_time:");
        if (line.find("Parsed_showinfo") == std::string::npos || at == std::string::npos) {
          std::lock_guard<std::mutex> g(lock);
          if (!line.empty() && otherLines.size() < 20) otherLines.push_back(line);
          continue;
        }
        const double pts = std::atof(line.c_str() + at + 9);
        std::lock_guard<std::mutex> g(lock);
        if (figures.startupMs < 0) figures.startupMs = Ms(launched_, now);
        figures.latencies.push_back(Ms(publishStart_, now) - pts * 1000.0);
      }
    }
  }
  std::mutex lock;
  Figures figures;
  std::vector<std::string> otherLines;  // shown when no frame came

 private:
  Clock::time_point publishStart_, launched_;
  pid_t pid_ = -1;
  int fd_ = -1;
  std::thread reader_;
};

void Print(const char* name, const Figures& f) {
  std::printf("%-28s start-up %7.0f ms   latency median %7.0f ms  p95 %7.0f ms  (%zu frames)\n", name, f.startupMs,
              Percentile(f.latencies, 0.5), Percentile(f.latencies, 0.95), f.latencies.size());
}

void Ratios(const char* name, const Figures& ours, const Figures& base) {
  auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
  std::printf("ours / %-21s start-up %.2f   median %.2f   p95 %.2f\n", name, ratio(ours.startupMs, base.startupMs),
              ratio(Percentile(ours.latencies, 0.5), Percentile(base.latencies, 0.5)),
              ratio(Percentile(ours.latencies, 0.95), Percentile(base.latencies, 0.95)));
}

}  // namespace

int main() {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  char dir[] = "/tmp/morva-rtmp-bench-XXXXXX";
  if (mkdtemp(dir) == nullptr) return 1;
  devices::AudioDevice speaker;
  speaker.name = "bench speaker";
  speaker.guid = "bench-speaker";
  speaker.file = std::string(dir) + "/speaker.wav";
  devices::SetSpeakers({speaker});
  qortest::NginxRtmpServer nginx;
  if (!nginx.ok()) {
    std::printf("nginx: %s\n", nginx.error().c_str());
    return 1;
  }
  const std::string url = nginx.Url("bench");
  const auto publishStart = Clock::now();
  const pid_t publisher = Spawn({"ffmpeg", "-v", "error", "-re", "-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=30",
                                 "-f", "lavfi", "-i", "sine=f=440:r=44100", "-c:v", "libx264", "-preset", "ultrafast",
                                 "-tune", "zerolatency", "-g", "30", "-bf", "0", "-pix_fmt", "yuv420p", "-c:a", "aac",
                                 "-f", "flv", url},
                                nullptr);
  // Let the publish begin before anyone subscribes.
  std::this_thread::sleep_for(std::chrono::seconds(2));

  std::mutex lock;
  Figures ours;
  Clock::time_point started;
  morva_media_kit::MorvaPlayerCallback callback;
  callback.videoFrameCallback = [&](morva_media_kit::MorvaVideoFrame& f, void*) {
    const auto now = Clock::now();
    std::lock_guard<std::mutex> g(lock);
    if (ours.startupMs < 0) ours.startupMs = Ms(started, now);
    ours.latencies.push_back(Ms(publishStart, now) - static_cast<double>(f.timestamp));
  };
  {
    morva_media_kit::MorvaPlayer player(nullptr);
    player.SetPlayerCallback(&callback);
    FfplayRun plain(url, {}, publishStart);
    // Low delay that still finds the video: 32 bytes of probing end before
    // the first video tag, so such an ffplay never shows a frame.
    FfplayRun lowDelay(url,
                       {"-fflags", "nobuffer", "-flags", "low_delay", "-framedrop", "-probesize", "32768",
                        "-analyzeduration", "0"},
                       publishStart);
    started = Clock::now();
    player.Start(url.c_str(), 0, false);
    std::this_thread::sleep_for(std::chrono::seconds(kMeasureSeconds));
    player.Stop();
    std::lock_guard<std::mutex> g(lock);
    std::lock_guard<std::mutex> g1(plain.lock);
    std::lock_guard<std::mutex> g2(lowDelay.lock);
    Print("MorvaPlayer (RTMP player)", ours);
    Print("ffplay defaults", plain.figures);
    Print("ffplay low delay", lowDelay.figures);
    for (FfplayRun* run : {&plain, &lowDelay}) {
      if (!run->figures.latencies.empty()) continue;
      std::printf("an ffplay showed no frame; its lines:\n");
      for (const auto& line : run->otherLines) std::printf("  %s\n", line.c_str());
    }
    Ratios("ffplay defaults", ours, plain.figures);
    Ratios("ffplay low delay", ours, lowDelay.figures);
  }
  kill(publisher, SIGTERM);
  waitpid(publisher, nullptr, 0);
  devices::SetSpeakers({});
  std::remove(speaker.file.c_str());
  rmdir(dir);
  return 0;
}
