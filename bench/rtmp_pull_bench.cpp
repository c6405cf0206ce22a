// RTMP messages read per second by the live engine's puller, for streams of
// 60 and 30 fps H.264 with 48 kHz AAC that ffmpeg publishes in real time to
// nginx's RTMP module, beside the baseline measured on the same stream at
// the same time: ffprobe's packets of that stream per second of stream time
// (what a reader that keeps up reads). Each figure is the median of three
// runs; the machine's cores and load are printed with them.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "NginxRtmpServer.h"
#include "Quv_RtmpPuller.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWarmUpSeconds = 2;
constexpr int kSeconds = 10;
constexpr int kRuns = 3;

std::string Run(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// Packets per second of stream time in ffprobe's "stream_index,pts_time"
// lines: each stream's packets over its own span, summed.
double PacketRate(const std::string& lines) {
  std::istringstream in(lines);
  std::string line;
  struct Span {
    double first = -1, last = -1;
    size_t packets = 0;
  };
  std::map<int, Span> streams;
  while (std::getline(in, line)) {
    const size_t comma = line.find(',');
    if (comma == std::string::npos || line.compare(comma + 1, 3, "N/A") == 0) continue;
    Span& s = streams[std::atoi(line.c_str())];
    const double t = std::atof(line.c_str() + comma + 1);
    if (s.first < 0 || t < s.first) s.first = t;
    s.last = std::max(s.last, t);
    ++s.packets;
  }
  double rate = 0;
  for (const auto& [index, s] : streams) {
    if (s.last > s.first) rate += static_cast<double>(s.packets - 1) / (s.last - s.first);
  }
  return rate;
}

struct Figures {
  double puller = 0, probe = 0;
};

// One run: the puller and ffprobe read the same live stream at once.
Figures Measure(const std::string& url) {
  vantor_rtc::Quv_RtmpPuller puller(nullptr);
  puller.start(url);
  while (puller.messagesRead() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::string probed;
  std::thread probe([&] {
    probed = Run("ffprobe -v error -read_intervals %+" + std::to_string(kWarmUpSeconds + kSeconds) +
                 " -show_entries packet=stream_index,pts_time -of csv=p=0 '" + url + "'");
  });
  std::this_thread::sleep_for(std::chrono::seconds(kWarmUpSeconds));
  const uint64_t first = puller.messagesRead();
  const auto start = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(kSeconds));
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  Figures f;
  f.puller = static_cast<double>(puller.messagesRead() - first) / seconds;
  probe.join();
  puller.stop();
  f.probe = PacketRate(probed);
  return f;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

std::string Load() {
  std::ifstream in("/proc/loadavg");
  std::string one;
  in >> one;
  return one;
}

void Measure(int fps) {
  qortest::NginxRtmpServer nginx;
  if (!nginx.ok()) {
    std::printf("nginx: %s\n", nginx.error().c_str());
    return;
  }
  const std::string url = nginx.Url("bench");
  std::atomic<bool> stop{false};
  std::thread publisher([&] {
    while (!stop) {
      Run("ffmpeg -v error -re -f lavfi -i testsrc2=size=640x360:rate=" + std::to_string(fps) +
          " -f lavfi -i sine=f=440:r=48000 -t 120 -c:v libx264 -preset ultrafast -tune zerolatency -g " +
          std::to_string(fps) + " -c:a aac -f flv '" + url + "' >/dev/null 2>&1");
    }
  });
  std::vector<double> pulled, probed, ratios;
  for (int i = 0; i < kRuns; ++i) {
    const Figures f = Measure(url);
    pulled.push_back(f.puller);
    probed.push_back(f.probe);
    ratios.push_back(f.probe > 0 ? f.puller / f.probe : 0);
    std::printf("  run %d: puller %.1f messages/s, ffprobe %.1f packets/s, ratio %.3f\n", i + 1, f.puller, f.probe,
                ratios.back());
  }
  stop = true;
  nginx.Stop();
  publisher.join();
  std::printf("%d fps + 48 kHz AAC (%.1f messages/s): puller %.1f messages/s, ffprobe %.1f packets/s, "
              "ratio %.3f (median of %d, goal >= 0.99)\n",
              fps, fps + 48000.0 / 1024, Median(pulled), Median(probed), Median(ratios), kRuns);
}

}  // namespace

int main() {
  std::printf("%ld cores, load %s at the start\n", sysconf(_SC_NPROCESSORS_ONLN), Load().c_str());
  Measure(60);
  Measure(30);
  std::printf("load %s at the end\n", Load().c_str());
  return 0;
}
