// The RTMP host at profile 0 (1280 x 720, 1280 kbit/s) publishing a virtual
// camera's moving test picture and a tone to nginx on 127.0.0.1: queue entries
// made and sent per second and the reported cache, against the push
// thread's limit of one entry per 10-ms turn, with and without automatic
// bit rate; next to ffmpeg publishing the same pattern with libx264
// (ultrafast, zerolatency, same size and rate) in the same run.
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "NginxRtmpServer.h"
#include "RtmpHosterImpl.h"
#include "devices/VirtualDevices.h"
#include "win32/window.h"

namespace {

// Measures live publishing by running the host twice and ffmpeg once, one after another, against a
// single local nginx. main first generates a one-second clip and registers a virtual camera and
// microphone, which the host runs use as their sources. RunHost waits for the connection, samples
// the pusher's counters at both ends of a timed window and collects the cache and bit-rate reports
// through Events. After the last publisher has left, Probe reads the three recordings, so that the
// closing ratios compare what nginx stored and not what each sender claims.
constexpr int kSeconds = 10;
// With a turn of 10 ms this is 1000 / 10 = 100 entries per second.
constexpr double kLimitPerSecond = 1000.0 / vantor_live_kit::kPushTurnMs;

// RunHost only sleeps and polls while it waits, so the callbacks arrive on another thread. The
// lock covers the flag and the sums together, which keeps stats in step with cacheSum and bitsSum
// when the means are taken.
struct Events : RTMPHosterEvent {
  std::mutex lock;
  bool connected = false;
  int stats = 0;
  long long cacheSum = 0;
  int cacheMax = 0;
  long long bitsSum = 0;
  void OnRtmphosterConnected() override {
    std::lock_guard<std::mutex> g(lock);
    connected = true;
  }
  void OnRtmphosterReconnecting(int) override {}
  void OnRtmphosterStats(int cacheMs, int bits) override {
    std::lock_guard<std::mutex> g(lock);
    ++stats;
    cacheSum += cacheMs;
    cacheMax = std::max(cacheMax, cacheMs);
    bitsSum += bits;
  }
  void OnRtmphosterClosed(int) override {}
  void OnRtmphosterFailed() override {}
};

struct Figures {
  double queuedPerSecond = 0, sentPerSecond = 0, meanCacheMs = 0, maxCacheMs = 0, kbps = 0;
};

Figures RunHost(qortest::NginxRtmpServer& nginx, const std::string& name, bool autoBitrate) {
  Events events;
  // A window class name can be registered only once per process, and this function runs twice; the
  // static initializer makes the second run reuse the class.
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.lpfnWndProc = &DefWindowProcW;
    wc.lpszClassName = L"benchhost";
    return RegisterClassExW(&wc) != 0;
  }();
  (void)registered;
  HWND window =
      CreateWindowExW(0, L"benchhost", L"preview", WS_POPUP, 0, 0, 320, 180, nullptr, nullptr, nullptr, nullptr);
  // The cast to the implementation gives access to streamer(), which the counters and the bit-rate
  // switch need. The host refers to events, a local declared before it, so it has to be destroyed
  // before this function returns.
  auto* host = static_cast<vantor_live_kit::RtmpHosterImpl*>(RTMPHoster::Create(events));
  host->SetVideoProfile(0);
  host->streamer()->SetAutoBitrate(autoBitrate);
  host->SetVideoCapturer(window);
  host->StartRtmpStream(nginx.Url(name).c_str());
  while (true) {
    {
      std::lock_guard<std::mutex> g(events.lock);
      if (events.connected) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  int64_t queued0 = 0, sent0 = 0;
  // The counters are running totals, so a first reading is taken here and subtracted from a second
  // one after the window. Both readings are used right after WithPusher returns, which relies on
  // the lambda having run by then.
  host->streamer()->WithPusher([&](vantor_live_kit::VantorRtmpPush* p) {
    queued0 = p->entriesQueued();
    sent0 = p->entriesSent();
  });
  {
    // Reports that came in while the stream was being set up are dropped, so the means and the
    // maximum cover the timed window only.
    std::lock_guard<std::mutex> g(events.lock);
    events.stats = 0;
    events.cacheSum = events.bitsSum = 0;
    events.cacheMax = 0;
  }
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(kSeconds));
  // The sleep can last longer than asked, so the rates are divided by the measured time and not by
  // kSeconds.
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  int64_t queued1 = 0, sent1 = 0;
  host->streamer()->WithPusher([&](vantor_live_kit::VantorRtmpPush* p) {
    queued1 = p->entriesQueued();
    sent1 = p->entriesSent();
  });
  Figures f;
  f.queuedPerSecond = (queued1 - queued0) / seconds;
  f.sentPerSecond = (sent1 - sent0) / seconds;
  {
    std::lock_guard<std::mutex> g(events.lock);
    // Without a single report in the window the mean stays 0 instead of dividing by zero.
    f.meanCacheMs = events.stats > 0 ? static_cast<double>(events.cacheSum) / events.stats : 0;
    f.maxCacheMs = events.cacheMax;
    // The mean report is scaled by 8/9 and then to thousands: a mean of 1440000 gives 1440000 / 9
    // * 8 / 1000 = 1280.
    f.kbps = events.stats > 0 ? events.bitsSum / 9.0 * 8.0 / events.stats / 1000.0 : 0;
  }
  // The stream is stopped before the host is destroyed, and the window goes last because the host
  // was given it as its capturer.
  host->StopRtmpStream();
  RTMPHoster::Destory(host);
  DestroyWindow(window);
  return f;
}

// What nginx recorded of a stream, read by ffprobe alike for both sides:
// video and audio packets per second of the recording's duration.
struct Recorded {
  double videoPerSecond = 0, audioPerSecond = 0, seconds = 0;
};
// Returns all zeros if ffprobe cannot be started, and zero rates if it reports no duration.
Recorded Probe(const std::string& file) {
  Recorded r;
  const std::string probe =
      "ffprobe -v error -count_packets -show_entries stream=codec_type,nb_read_packets:format=duration "
      "-of default=nw=1 '" + file + "'";
  FILE* q = popen(probe.c_str(), "r");
  if (q == nullptr) return r;
  char line[256];
  // Holds the latest codec_type, because the packet count comes on a later line of the same stream
  // and does not name the stream itself.
  std::string type;
  long video = 0, audio = 0;
  while (fgets(line, sizeof line, q) != nullptr) {
    char value[128] = {};
    if (sscanf(line, "codec_type=%127s", value) == 1) type = value;
    long n = 0;
    // Any type other than video is counted as audio. For example, codec_type=video, then
    // nb_read_packets=300 and duration=10.0 give 30 video packets per second.
    if (sscanf(line, "nb_read_packets=%ld", &n) == 1) (type == "video" ? video : audio) += n;
    double d = 0;
    if (sscanf(line, "duration=%lf", &d) == 1) r.seconds = d;
  }
  pclose(q);
  if (r.seconds > 0) {
    r.videoPerSecond = video / r.seconds;
    r.audioPerSecond = audio / r.seconds;
  }
  return r;
}

// ffmpeg's frames per second and video bit rate over the same time.
void RunFfmpeg(qortest::NginxRtmpServer& nginx, double* fps, double* kbps) {
  // The -re flag makes ffmpeg read its generated inputs at their native rate, like a live source;
  // without it the clip would be sent as fast as it could be encoded. Its 440 Hz tone matches the
  // virtual microphone's.
  const std::string cmd =
      "ffmpeg -hide_banner -nostats -re -f lavfi -i testsrc2=size=1280x720:rate=30 -f lavfi -i "
      "sine=f=440:r=44100 -t " +
      std::to_string(kSeconds) +
      " -c:v libx264 -preset ultrafast -tune zerolatency -b:v 1280k -maxrate 1280k -bufsize "
      "1280k -c:a aac -ac 1 -ar 44100 -f flv '" +
      nginx.Url("ffmpeg") + "' -y 2>&1";
  const auto start = std::chrono::steady_clock::now();
  // Reading the pipe to its end keeps ffmpeg from stalling on a full pipe and also waits for it to
  // finish, so the measured time includes its start and shutdown.
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  char buf[4096];
  size_t n;
  while (p != nullptr && (n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  if (p != nullptr) pclose(p);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // With nk=1 the values come without their keys, the packet count first and the bit rate second,
  // which is the order fscanf reads them in.
  const std::string probe =
      "ffprobe -v error -select_streams v -count_packets -show_entries "
      "stream=nb_read_packets:format=bit_rate -of default=nw=1:nk=1 '" +
      nginx.RecordedFile("ffmpeg") + "'";
  FILE* q = popen(probe.c_str(), "r");
  long packets = 0, bits = 0;
  if (q != nullptr) {
    // A result of 1 means that only the packet count was readable; it is kept and the bit rate
    // stays 0.
    if (fscanf(q, "%ld %ld", &packets, &bits) < 1) packets = 0;
    pclose(q);
  }
  *fps = packets / seconds;
  *kbps = bits / 1000.0;
}

}  // namespace

int main() {
  qortest::NginxRtmpServer nginx;
  if (!nginx.ok()) {
    std::fprintf(stderr, "nginx: %s\n", nginx.error().c_str());
    return 1;
  }
  // A moving picture (a static one encodes to almost nothing): one second
  // of FFmpeg's testsrc2, looped by the virtual camera.
  char dir[] = "/tmp/rtmp-host-bench-XXXXXX";
  // mkdtemp writes the final name over the X characters, so dir has to be a writable array.
  if (mkdtemp(dir) == nullptr) return 1;
  const std::string y4m = std::string(dir) + "/camera.y4m";
  if (std::system(
          ("ffmpeg -v error -f lavfi -i testsrc2=size=1280x720:rate=30 -t 1 -pix_fmt yuv420p '" + y4m + "'").c_str()) !=
      0) {
    return 1;
  }
  devices::Camera camera;
  camera.name = "Bench Camera";
  camera.uniqueId = "bench-cam";
  // Matches the size and rate of the generated clip and of the pattern that ffmpeg publishes.
  camera.modes = {{1280, 720, 30}};
  camera.y4mFile = y4m;
  devices::SetCameras({camera});
  devices::AudioDevice mic;
  mic.name = "Bench Mic";
  mic.guid = "bench-mic";
  mic.toneHz = 440;
  devices::SetMicrophones({mic});

  // The runs follow each other so that they don't compete for the processor, and each uses its own
  // stream name to get its own recording.
  const Figures plain = RunHost(nginx, "plain", false);
  const Figures adaptive = RunHost(nginx, "adaptive", true);
  double ffFps = 0, ffKbps = 0;
  RunFfmpeg(nginx, &ffFps, &ffKbps);
  // The recordings close once their publishers left.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const Recorded plainOut = Probe(nginx.RecordedFile("plain")), adaptiveOut = Probe(nginx.RecordedFile("adaptive")),
                 ffOut = Probe(nginx.RecordedFile("ffmpeg"));

  std::printf("RTMP host at profile 0 for %d s; push limit %.0f entries/s\n", kSeconds, kLimitPerSecond);
  // Only the first element spells out its type; the list's type is deduced from it and the other
  // element is converted.
  for (const auto& [label, f] :
       {std::pair<const char*, Figures>{"fixed bit rate", plain}, {"auto bit rate", adaptive}}) {
    // With a limit of 100, 120 queued and 90 sent per second print as 0.90 of the limit and 0.75
    // of queued; a last ratio below 1 means that entries were made faster than they were sent.
    std::printf(
        "%-15s queued %.1f/s, sent %.1f/s (%.2f of the limit, %.2f of queued), cache mean %.0f ms max %.0f ms, "
        "reported %.0f kbit/s\n",
        label, f.queuedPerSecond, f.sentPerSecond, f.sentPerSecond / kLimitPerSecond,
        f.queuedPerSecond > 0 ? f.sentPerSecond / f.queuedPerSecond : 0, f.meanCacheMs, f.maxCacheMs, f.kbps);
  }
  std::printf("ffmpeg libx264  %.1f video packets/s, %.0f kbit/s overall\n", ffFps, ffKbps);
  // Like against like: each side's recording read by the same tool, video
  // packets against video packets, audio against audio.
  for (const auto& [label, r] : {std::pair<const char*, Recorded>{"host, fixed bit rate", plainOut},
                                 {"host, auto bit rate", adaptiveOut}, {"ffmpeg", ffOut}}) {
    std::printf("recorded, %-21s %6.1f video packets/s, %6.1f audio packets/s over %.1f s\n", label,
                r.videoPerSecond, r.audioPerSecond, r.seconds);
  }
  // Gives 0 when ffmpeg's recording yielded no rate to divide by.
  const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
  std::printf("ratio host to ffmpeg, recorded video packets/s: %.2f (fixed), %.2f (auto); audio packets/s: %.2f "
              "(fixed), %.2f (auto)\n",
              ratio(plainOut.videoPerSecond, ffOut.videoPerSecond), ratio(adaptiveOut.videoPerSecond, ffOut.videoPerSecond),
              ratio(plainOut.audioPerSecond, ffOut.audioPerSecond), ratio(adaptiveOut.audioPerSecond, ffOut.audioPerSecond));
  // The device lists are cleared before the clip that the camera names is deleted. The file has to
  // go before the folder, since rmdir removes only empty ones.
  devices::SetCameras({});
  devices::SetMicrophones({});
  std::remove(y4m.c_str());
  rmdir(dir);
  return 0;
}
