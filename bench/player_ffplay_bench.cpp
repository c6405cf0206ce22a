// The FFmpeg-based player, in one run: open to first delivered picture for
// a local 1280x720 MP4 and for an HLS stream served by nginx, and Seek to
// the first picture at the new position, each beside ffplay on the same
// input (its first "-vf showinfo" line, SDL's dummy drivers); then CPU per
// delivered picture beside "ffmpeg -t 10 -i file -f null -" decoding the
// same span of the file.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <vector>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "NginxServer.h"
#include "morva_ffplay.h"

namespace {

using Clock = std::chrono::steady_clock;
using morva_media_kit::MorvaFFPlayer;
using morva_media_kit::MorvaPlayCallbacks;
using morva_media_kit::VideoFrame;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Milliseconds from starting ffplay to its first showinfo line; ffplay is
// then ended by its process id.
double FfplayFirstPicture(const std::string& input, const std::vector<std::string>& extra = {}) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDERR_FILENO);
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::vector<std::string> args = {"ffplay", "-autoexit", "-loglevel", "info"};
    args.insert(args.end(), extra.begin(), extra.end());
    for (const char* a : {"-vf", "showinfo", "-i"}) args.push_back(a);
    args.push_back(input);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp("ffplay", argv.data());
    _exit(127);
  }
  close(fds[1]);
  FILE* out = fdopen(fds[0], "r");
  char line[4096];
  double ms = -1;
  while (out != nullptr && std::fgets(line, sizeof(line), out) != nullptr) {
    if (std::strstr(line, "Parsed_showinfo") != nullptr && std::strstr(line, " n:") != nullptr) {
      ms = Ms(Clock::now() - start);
      break;
    }
  }
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  if (out != nullptr) fclose(out);
  return ms;
}

double CpuSeconds(int who) {
  rusage u;
  getrusage(who, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct Run {
  std::atomic<int> pictures{0};
  std::atomic<int64_t> lastTs{-1};
  MorvaPlayCallbacks Callbacks() {
    MorvaPlayCallbacks c;
    c.onFrame = [this](VideoFrame& f) {
      lastTs = f.timestamp();
      ++pictures;
    };
    return c;
  }
};

double OpenToFirstPicture(const std::string& url) {
  Run run;
  MorvaFFPlayer player(1);
  player.SetCallbacks(run.Callbacks());
  const auto start = Clock::now();
  player.Start(url.c_str(), 0, false);
  while (run.pictures == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
  const double ms = Ms(Clock::now() - start);
  player.Stop();
  return ms;
}

}  // namespace

int main() {
  const std::string dir = std::filesystem::temp_directory_path() / "player_ffplay_bench";
  std::filesystem::create_directories(dir + "/hls");
  const std::string file = dir + "/hd.mp4";
  if (std::system(("ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=1280x720:rate=25:duration=20 -f lavfi "
                   "-i sine=frequency=1000:duration=20 -c:v libx264 -preset veryfast -g 50 -c:a aac " + file).c_str()) != 0 ||
      std::system(("ffmpeg -nostdin -loglevel error -y -i " + file + " -c copy -f hls -hls_time 2 -hls_list_size 0 " + dir +
                   "/hls/index.m3u8").c_str()) != 0) {
    std::fprintf(stderr, "ffmpeg could not make the inputs\n");
    return 1;
  }
  qortest::NginxServer nginx(qortest::NginxServer::Options{});
  if (!nginx.ok()) {
    std::fprintf(stderr, "nginx: %s\n", nginx.error().c_str());
    return 1;
  }
  for (const auto& e : std::filesystem::directory_iterator(dir + "/hls")) {
    nginx.Put("hls/" + e.path().filename().string(), ReadAll(e.path().string()));
  }
  const std::string hls = "http://127.0.0.1:" + std::to_string(nginx.port()) + "/hls/index.m3u8";

  std::printf("%-34s %12s %12s %8s\n", "figure", "player (ms)", "ffplay (ms)", "ratio");
  for (auto [name, url] : {std::pair<std::string, std::string>{"open to first picture, local MP4", file},
                           std::pair<std::string, std::string>{"open to first picture, HLS", hls}}) {
    const double ours = OpenToFirstPicture(url);
    const double theirs = FfplayFirstPicture(url);
    std::printf("%-34s %12.1f %12.1f %8.2f\n", name.c_str(), ours, theirs, ours / theirs);
  }
  {
    Run run;
    MorvaFFPlayer player(2);
    player.SetCallbacks(run.Callbacks());
    player.Start(file.c_str(), 0, false);
    while (run.pictures < 5) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const auto start = Clock::now();
    player.Seek(12000);
    while (run.lastTs < 12000) std::this_thread::sleep_for(std::chrono::microseconds(200));
    const double ours = Ms(Clock::now() - start);
    player.Stop();
    // ffplay's seek at start ("-ss") to the first picture there.
    const double theirs = FfplayFirstPicture(file, {"-ss", "12"});
    std::printf("%-34s %12.1f %12.1f %8.2f\n", "seek to first picture there", ours, theirs, ours / theirs);
  }
  // CPU per picture, the player's 250 first pictures (10 s) against
  // ffmpeg decoding the same span of the file (opening and probing
  // included on both sides), in alternate rounds: median of three.
  std::vector<double> ours, theirs, ratios;
  for (int round = 0; round < 3; ++round) {
    Run run;
    MorvaFFPlayer player(3 + round);
    player.SetCallbacks(run.Callbacks());
    const double cpu0 = CpuSeconds(RUSAGE_SELF);
    player.Start(file.c_str(), 0, false);
    std::thread pull([&] {
      std::vector<uint8_t> b(3840);
      auto next = Clock::now();
      for (int i = 0; i < 2000 && run.pictures < 250; ++i) {
        player.Get10msAudioData(b.data(), 48000, 2);
        next += std::chrono::milliseconds(10);
        std::this_thread::sleep_until(next);
      }
    });
    pull.join();
    const int pictures = run.pictures;
    player.Stop();
    ours.push_back((CpuSeconds(RUSAGE_SELF) - cpu0) * 1000 / std::max(1, pictures));
    const double child0 = CpuSeconds(RUSAGE_CHILDREN);
    std::system(("ffmpeg -nostdin -loglevel error -t 10 -i " + file + " -f null -").c_str());
    theirs.push_back((CpuSeconds(RUSAGE_CHILDREN) - child0) * 1000 / 250);  // 10 s at 25 fps
    ratios.push_back(ours.back() / theirs.back());
  }
  const auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  std::printf("%-34s %12.3f %12.3f %8.2f   (ms of CPU, median of 3 alternate rounds; ffmpeg -f null as baseline; "
              "goal <= 1.1)\n",
              "CPU per delivered picture", median(ours), median(theirs), median(ratios));
  std::filesystem::remove_all(dir);
  return 0;
}
