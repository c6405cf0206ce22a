// The live pusher against FFmpeg's command line doing the same job in the
// same run: the same 1280 x 832 area of a private Xvfb screen at 15 fps, the
// same two WAV files as microphone and speaker, x264 with the pusher's
// settings and AAC at 48 kbit/s, pushed to nginx and written to a backup FLV
// (the command line through its tee muxer). Printed: CPU seconds per minute
// of stream, and the latency from the drawing of a frame counter in the
// captured window to the arrival of a picture showing it in the stream
// pulled back from nginx, each as a ratio to the command line's figure.
//
// Usage: bench_pusher_push [seconds per run, default 60]

#include <X11/Xlib.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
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

#include "NginxRtmpServer.h"
#include "NimbLivePusher.h"
#include "devices/VirtualDevices.h"
#include "qortest_temp_dir.h"
#include "qortest_xvfb.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWidth = 1280;
constexpr int kHeight = 832;

double CpuSeconds(clockid_t clock) {
  timespec ts;
  clock_gettime(clock, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

// The captured window: a frame counter drawn as 16 bits across the top
// (a white or black block of 80 x 104 pixels a bit, and the bits' complement
// in the row below, so that a picture taken while it was being drawn is
// known), over a grey background with a bar moving across it. The time each
// counter value was drawn is kept.
constexpr int kBits = 16;
constexpr int kBlockW = kWidth / kBits, kBlockH = kHeight / 8;

class Scene {
 public:
  Scene() {
    display_ = XOpenDisplay(nullptr);
    if (!display_) return;
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, kWidth, kHeight, 0, 0, 0);
    XSetWindowAttributes attrs;
    attrs.override_redirect = True;
    XChangeWindowAttributes(display_, window_, CWOverrideRedirect, &attrs);
    XMapRaised(display_, window_);
    XSync(display_, False);
  }
  ~Scene() {
    Stop();
    if (display_) XCloseDisplay(display_);
  }
  bool ok() const { return display_ != nullptr; }
  unsigned long id() const { return window_; }

  void Start() {
    stop_ = false;
    {
      std::lock_guard<std::mutex> guard(lock_);
      drawn_.clear();
    }
    thread_ = std::thread([this] { Run(); });
  }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  // The time each counter value was drawn, by value.
  std::vector<Clock::time_point> Drawn() {
    std::lock_guard<std::mutex> guard(lock_);
    return drawn_;
  }

 private:
  void Run() {
    GC gc = XCreateGC(display_, window_, 0, nullptr);
    int x = 0;
    for (uint32_t counter = 0; !stop_ && counter < (1u << kBits); ++counter) {
      XSetForeground(display_, gc, 0x808080);
      XFillRectangle(display_, window_, gc, 0, 2 * kBlockH, kWidth, kHeight - 2 * kBlockH);
      XSetForeground(display_, gc, 0xFFFFFF);
      XFillRectangle(display_, window_, gc, 200 + x, 3 * kBlockH, 80, 232);
      for (int bit = 0; bit < kBits; ++bit) {
        const bool set = (counter >> bit) & 1;
        for (int row = 0; row < 2; ++row) {
          XSetForeground(display_, gc, set != (row == 1) ? 0xFFFFFF : 0x000000);
          XFillRectangle(display_, window_, gc, bit * kBlockW, row * kBlockH, kBlockW, kBlockH);
        }
      }
      XSync(display_, False);
      {
        std::lock_guard<std::mutex> guard(lock_);
        drawn_.push_back(Clock::now());
      }
      x = (x + 12) % 800;
      std::this_thread::sleep_for(std::chrono::milliseconds(33));
    }
    XFreeGC(display_, gc);
  }

  Display* display_ = nullptr;
  Window window_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex lock_;
  std::vector<Clock::time_point> drawn_;
};

// Pulls the stream back from nginx as 16 x 8 pictures (one pixel a block of
// the counter) and notes when each arrives and the counter it shows (-1 for
// a picture taken while the counter was being drawn).
class Puller {
 public:
  explicit Puller(const std::string& url) {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(fds[1], 1);
      close(fds[0]);
      close(fds[1]);
      execlp("ffmpeg", "ffmpeg", "-v", "quiet", "-fflags", "nobuffer", "-flags", "low_delay", "-i", url.c_str(),
             "-vf", "scale=16:8:flags=area", "-vsync", "passthrough", "-f", "rawvideo", "-pix_fmt", "gray", "-", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    pipe_ = fdopen(fds[0], "r");
    thread_ = std::thread([this] { Run(); });
  }
  ~Puller() { Stop(); }
  // nginx keeps a player waiting after the publisher left: the puller is ended.
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    if (thread_.joinable()) thread_.join();
    waitpid(pid_, nullptr, 0);
    fclose(pipe_);
    pid_ = -1;
  }
  std::vector<std::pair<Clock::time_point, int64_t>> Frames() {
    std::lock_guard<std::mutex> guard(lock_);
    return frames_;
  }

 private:
  void Run() {
    unsigned char px[16 * 8];
    while (fread(px, 1, sizeof(px), pipe_) == sizeof(px)) {
      int64_t counter = 0;
      for (int bit = 0; bit < kBits && counter >= 0; ++bit) {
        const bool set = px[bit] > 128, complement = px[16 + bit] > 128;
        if (set == complement) counter = -1;
        else if (set) counter |= int64_t{1} << bit;
      }
      std::lock_guard<std::mutex> guard(lock_);
      frames_.push_back({Clock::now(), counter});
    }
  }
  pid_t pid_ = -1;
  FILE* pipe_ = nullptr;
  std::thread thread_;
  std::mutex lock_;
  std::vector<std::pair<Clock::time_point, int64_t>> frames_;
};

// Median milliseconds from the drawing of each counter to the arrival of the
// first pulled picture showing it; pictures taken mid-draw or showing no
// counter of this run are left out.
double MedianLatencyMs(const std::vector<Clock::time_point>& drawn,
                       const std::vector<std::pair<Clock::time_point, int64_t>>& frames, int* seen) {
  std::vector<double> ms;
  std::vector<bool> seen_counter(drawn.size(), false);
  for (const auto& [arrival, counter] : frames) {
    if (counter < 0 || static_cast<size_t>(counter) >= drawn.size() || arrival < drawn[counter]) continue;
    if (seen_counter[counter]) continue;  // a later picture of the same drawing
    seen_counter[counter] = true;
    ms.push_back(std::chrono::duration<double, std::milli>(arrival - drawn[counter]).count());
  }
  *seen = static_cast<int>(ms.size());
  if (ms.empty()) return 0;
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

struct Figure {
  double cpuPerMinute = 0;
  double latencyMs = 0;
  int changes = 0;
};

void Wait(int seconds) { std::this_thread::sleep_for(std::chrono::seconds(seconds)); }

Figure RunPusher(Scene& scene, qortest::NginxRtmpServer& nginx, const std::string& backup, int seconds) {
  Figure f;
  void* h = NimboPusher_Create();
  const std::string target = std::to_string(scene.id());
  const std::u16string target16(target.begin(), target.end());
  const std::string url = nginx.Url("pusher");
  NimboPusherParam p{};
  p.mode = 0;
  p.microphoneName = u"Microphone (bench)";
  p.speakerName = u"Speakers (bench)";
  p.captureTarget = target16.c_str();
  p.enableScale = 1;
  p.desktopCapture = 1;
  p.pushUrl = url.c_str();
  p.backupFileName = backup.c_str();
  p.width = kWidth;
  p.height = kHeight;
  p.fps = 15;
  p.vbps = 409600;
  p.min_vbps = 131072;
  p.max_vbps = 614400;
  if (NimboPusher_InitParam(h, &p) != 0 || NimboPusher_StartRecord(h) != 0) {
    NimboPusher_Destroy(h);
    return f;
  }
  const double cpu0 = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
  Wait(2);  // the stream is at nginx before the puller asks for it
  scene.Start();
  Puller puller(url);
  Wait(seconds - 2);
  scene.Stop();
  NimboPusher_StopRecord(h);
  NimboPusher_Destroy(h);
  const double cpu = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
  puller.Stop();
  f.cpuPerMinute = cpu * 60.0 / seconds;
  f.latencyMs = MedianLatencyMs(scene.Drawn(), puller.Frames(), &f.changes);
  return f;
}

Figure RunCommandLine(Scene& scene, qortest::NginxRtmpServer& nginx, const std::string& mic, const std::string& speaker,
                      const std::string& backup, int seconds) {
  Figure f;
  const std::string url = nginx.Url("cli");
  const char* display = getenv("DISPLAY");
  const std::string input = std::string(display ? display : ":0") + "+0,0";
  const std::string duration = std::to_string(seconds);
  const std::string tee = "[f=flv]" + url + "|[f=flv]" + backup;
  std::vector<std::string> args = {
      "ffmpeg", "-v", "error", "-y", "-f", "x11grab", "-framerate", "15", "-video_size", "1280x832", "-i", input,
      "-re", "-stream_loop", "-1", "-i", mic, "-re", "-stream_loop", "-1", "-i", speaker, "-filter_complex",
      "[1:a][2:a]amix=inputs=2[a]", "-map", "0:v", "-map", "[a]", "-c:v", "libx264", "-profile:v", "high",
      "-pix_fmt", "yuv420p", "-b:v", "409600", "-minrate", "131072", "-maxrate", "614400", "-bufsize", "1228800",
      "-g", "60", "-keyint_min", "6", "-bf", "5", "-refs", "1", "-sc_threshold", "40", "-qmin", "0", "-qmax", "69",
      "-qdiff", "4", "-qcomp", "0.6", "-x264-params",
      "deblock=1,1:analyse=0x3,0x113:psy=1:psy-rd=0.40,0.00:direct=spatial:rc-lookahead=10:aq-strength=0.60:"
      "weightp=1:open-gop=0",
      "-c:a", "aac", "-b:a", "48k", "-ar", "44100", "-ac", "2", "-t", duration, "-flags", "+global_header", "-f",
      "tee", tee};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  scene.Start();
  const pid_t pid = fork();
  if (pid == 0) {
    execvp("ffmpeg", argv.data());
    _exit(127);
  }
  Wait(2);
  Puller puller(url);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  scene.Stop();
  puller.Stop();
  const double cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
                     usage.ru_stime.tv_usec / 1e6;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fprintf(stderr, "ffmpeg ended with status %d\n", status);
  f.cpuPerMinute = cpu * 60.0 / seconds;
  f.latencyMs = MedianLatencyMs(scene.Drawn(), puller.Frames(), &f.changes);
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(10, atoi(argv[1])) : 60;
  if (!qortest::Xvfb::Ensure()) {
    fprintf(stderr, "no X server\n");
    return 1;
  }
  qortest::NginxRtmpServer nginx;
  if (!nginx.ok()) {
    fprintf(stderr, "nginx: %s\n", nginx.error().c_str());
    return 1;
  }
  qortest::TempDir dir;
  const std::string mic = dir / "mic.wav", speaker = dir / "speaker.wav";
  const std::string tones = "ffmpeg -v error -y -f lavfi -i sine=f=440:d=30 -ar 48000 -ac 2 '" + mic +
                            "' && ffmpeg -v error -y -f lavfi -i sine=f=1000:d=30 -ar 48000 -ac 2 '" + speaker + "'";
  if (system(tones.c_str()) != 0) {
    fprintf(stderr, "cannot make the WAV files\n");
    return 1;
  }
  devices::AudioDevice m;
  m.name = "Microphone (bench)";
  m.guid = "{bench-mic}";
  m.file = mic;
  m.channels = 2;
  devices::AudioDevice s = m;
  s.name = "Speakers (bench)";
  s.guid = "{bench-spk}";
  s.file = speaker;
  devices::SetMicrophones({m});
  devices::SetSpeakers({s});
  Scene scene;
  if (!scene.ok()) {
    fprintf(stderr, "no window\n");
    return 1;
  }

  const Figure cli = RunCommandLine(scene, nginx, mic, speaker, dir / "cli.flv", seconds);
  const Figure pusher = RunPusher(scene, nginx, dir / "pusher.flv", seconds);
  setvbuf(stdout, nullptr, _IOLBF, 0);
  printf("%d s per run, a frame counter drawn about 30 times a second\n", seconds);
  printf("ffmpeg command line (baseline): %.2f CPU s per minute, latency %.0f ms (median of %d pictures)\n",
         cli.cpuPerMinute, cli.latencyMs, cli.changes);
  printf("pusher:                         %.2f CPU s per minute, latency %.0f ms (median of %d pictures)\n",
         pusher.cpuPerMinute, pusher.latencyMs, pusher.changes);
  if (cli.cpuPerMinute > 0 && cli.latencyMs > 0) {
    printf("ratio CPU %.2f, ratio latency %.2f\n", pusher.cpuPerMinute / cli.cpuPerMinute,
           pusher.latencyMs / cli.latencyMs);
  }
  devices::SetMicrophones({});
  devices::SetSpeakers({});
  return 0;
}
