// RTMP messages read per second by the live engine's puller, for streams of
// 30 and 60 fps H.264 with 48 kHz AAC that ffmpeg publishes to nginx's RTMP
// module, next to ffprobe reading the same stream for the same time (the
// baseline, measured in the same run). The puller reads one message per
// 10 ms pass, which caps it near 100 a second.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "NginxRtmpServer.h"
#include "Quv_RtmpPuller.h"

namespace {

constexpr int kSeconds = 10;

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

size_t Lines(const std::string& text) {
  size_t n = 0;
  for (char c : text) n += c == '\n';
  return n;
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
          " -f lavfi -i sine=f=440:r=48000 -t 60 -c:v libx264 -preset ultrafast -g " + std::to_string(fps) +
          " -c:a aac -f flv '" + url + "' >/dev/null 2>&1");
    }
  });

  vantor_rtc::Quv_RtmpPuller puller(nullptr);
  puller.start(url);
  while (puller.messagesRead() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const uint64_t first = puller.messagesRead();
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(kSeconds));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double pulled = static_cast<double>(puller.messagesRead() - first) / seconds;
  puller.stop();

  // ffprobe: packets of the same stream over the same time.
  const auto probeStart = std::chrono::steady_clock::now();
  const std::string packets =
      Run("ffprobe -v error -read_intervals %+" + std::to_string(kSeconds) + " -show_entries packet=stream_index -of csv=p=0 '" + url + "'");
  const double probeSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - probeStart).count();
  const double probed = static_cast<double>(Lines(packets)) / probeSeconds;
  stop = true;
  nginx.Stop();
  publisher.join();
  std::printf("%d fps + 48 kHz AAC: puller %.1f messages/s, ffprobe %.1f packets/s, ratio %.2f\n", fps, pulled,
              probed, probed > 0 ? pulled / probed : 0.0);
}

}  // namespace

int main() {
  Measure(30);
  Measure(60);
  return 0;
}
