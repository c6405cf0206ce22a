// The pusher's "gdigrab" in scaling mode (the 1920 x 1080 screen of a
// private Xvfb to 1280 x 720) next to its baseline in the same run: a bare
// MIT-SHM grab of the same screen into one reused segment plus a bare
// bilinear scale of the same picture into a reused buffer (libyuv, the
// scaler the device uses, with the same bottom-up rows). Figures are CPU per
// frame of this process and of the X server together (the server does the
// grab's copy), so the load of other programs does not enter them; frame
// rates are set high so that nothing paces. Median of three runs each.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <dirent.h>
#include <libyuv/scale_argb.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
}

#include "GdiGrab.h"
#include "qortest_xvfb.h"

namespace {

constexpr int kFrames = 150;
constexpr int kW = 1920, kH = 1080, kOutW = 1280, kOutH = 720;

double ProcessCpuMs() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

pid_t ParentOf(pid_t pid) {
  FILE* f = fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
  if (!f) return 0;
  char buf[1024];
  const size_t n = fread(buf, 1, sizeof buf - 1, f);
  fclose(f);
  buf[n] = 0;
  const char* close = strrchr(buf, ')');  // the name may hold spaces
  int parent = 0;
  char state;
  return close && sscanf(close + 1, " %c %d", &state, &parent) == 2 ? parent : 0;
}

// The X server the bench started: the Xvfb under its watcher, a child of
// this process.
pid_t ServerPid() {
  DIR* proc = opendir("/proc");
  if (!proc) return 0;
  pid_t found = 0;
  while (dirent* e = readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(atoi(e->d_name));
    if (pid <= 0) continue;
    FILE* f = fopen(("/proc/" + std::string(e->d_name) + "/comm").c_str(), "r");
    if (!f) continue;
    char comm[64] = {};
    const bool named = fgets(comm, sizeof comm, f) && strncmp(comm, "Xvfb", 4) == 0;
    fclose(f);
    if (named && ParentOf(ParentOf(pid)) == getpid()) {
      found = pid;
      break;
    }
  }
  closedir(proc);
  return found;
}

// CPU milliseconds of a process (all its threads), from the scheduler's
// nanosecond counts.
double PidCpuMs(pid_t pid) {
  if (pid <= 0) return 0;
  double total = 0;
  const std::string dir = "/proc/" + std::to_string(pid) + "/task";
  DIR* tasks = opendir(dir.c_str());
  if (!tasks) return 0;
  while (dirent* t = readdir(tasks)) {
    if (t->d_name[0] == '.') continue;
    FILE* f = fopen((dir + "/" + t->d_name + "/schedstat").c_str(), "r");
    if (!f) continue;
    unsigned long long ns = 0;
    if (fscanf(f, "%llu", &ns) == 1) total += ns / 1e6;
    fclose(f);
  }
  closedir(tasks);
  return total;
}

// CPU per frame of this process and of the X server.
struct Figure {
  double client = 0;
  double server = 0;
  double total() const { return client + server; }
};

struct Meter {
  pid_t server;
  double client0 = 0, server0 = 0;
  void Start() {
    client0 = ProcessCpuMs();
    server0 = PidCpuMs(server);
  }
  Figure Per(int frames) const {
    if (frames <= 0) return {};
    return {(ProcessCpuMs() - client0) / frames, (PidCpuMs(server) - server0) / frames};
  }
};

// An input read `kFrames` times after one warm-up read.
Figure Read(Meter meter, const AVInputFormat* format, const char* url, AVDictionary* opts) {
  AVFormatContext* ctx = nullptr;
  const int opened = avformat_open_input(&ctx, url, format, &opts);
  av_dict_free(&opts);
  if (opened < 0) return {};
  AVPacket* pkt = av_packet_alloc();
  av_read_frame(ctx, pkt);
  av_packet_unref(pkt);
  meter.Start();
  int n = 0;
  for (; n < kFrames && av_read_frame(ctx, pkt) >= 0; ++n) av_packet_unref(pkt);
  const Figure f = meter.Per(n);
  av_packet_free(&pkt);
  avformat_close_input(&ctx);
  return f;
}

// The pusher's device, with the mouse pointer painted in (its default) or
// not.
Figure Device(const Meter& meter, bool pointer) {
  AVDictionary* opts = nullptr;
  av_dict_set(&opts, "framerate", "1000", 0);
  av_dict_set(&opts, "draw_mouse", pointer ? "1" : "0", 0);
  av_dict_set(&opts, "enable_scale", "1", 0);
  av_dict_set(&opts, "scale_width", std::to_string(kOutW).c_str(), 0);
  av_dict_set(&opts, "scale_height", std::to_string(kOutH).c_str(), 0);
  return Read(meter, nimboLivePusher::GdiGrabInputFormat(), "desktop", opts);
}

// FFmpeg's x11grab reading the screen raw: the device's grab without its
// scale, for where a difference lies.
Figure RawX11(const Meter& meter) {
  AVDictionary* opts = nullptr;
  av_dict_set(&opts, "framerate", "1000", 0);
  av_dict_set(&opts, "draw_mouse", "0", 0);
  av_dict_set(&opts, "video_size", (std::to_string(kW) + "x" + std::to_string(kH)).c_str(), 0);
  const char* display = getenv("DISPLAY");
  return Read(meter, av_find_input_format("x11grab"), display ? display : ":0", opts);
}

// A bare MIT-SHM grab of the screen into one segment and a bare bilinear
// scale of that picture into one buffer, frame after frame as the device
// does them (each in a loop of its own, too: there both stay in the cache,
// which a frame's grab and scale together do not).
bool Bare(Meter meter, Figure* both, Figure* grab, Figure* scale) {
  Display* d = XOpenDisplay(nullptr);
  if (!d || !XShmQueryExtension(d)) return false;
  const int screen = DefaultScreen(d);
  XShmSegmentInfo shm{};
  XImage* image = XShmCreateImage(d, DefaultVisual(d, screen), DefaultDepth(d, screen), ZPixmap, nullptr, &shm, kW, kH);
  if (!image) return false;
  shm.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(image->bytes_per_line) * image->height, IPC_CREAT | 0600);
  shm.shmaddr = image->data = static_cast<char*>(shmat(shm.shmid, nullptr, 0));
  shm.readOnly = False;
  const bool attached = shm.shmaddr != reinterpret_cast<char*>(-1) && XShmAttach(d, &shm);
  XSync(d, False);
  shmctl(shm.shmid, IPC_RMID, nullptr);
  if (!attached) return false;
  std::vector<uint8_t> out(static_cast<size_t>(kOutW) * kOutH * 4);
  const auto* from = reinterpret_cast<const uint8_t*>(image->data);
  const auto scaleOnce = [&] {
    libyuv::ARGBScale(from, image->bytes_per_line, kW, -kH, out.data(), kOutW * 4, kOutW, kOutH,
                      libyuv::kFilterBilinear);
  };
  XShmGetImage(d, DefaultRootWindow(d), image, 0, 0, AllPlanes);  // warm-up
  meter.Start();
  for (int i = 0; i < kFrames; ++i) {
    XShmGetImage(d, DefaultRootWindow(d), image, 0, 0, AllPlanes);
    scaleOnce();
  }
  *both = meter.Per(kFrames);
  meter.Start();
  for (int i = 0; i < kFrames; ++i) XShmGetImage(d, DefaultRootWindow(d), image, 0, 0, AllPlanes);
  *grab = meter.Per(kFrames);
  meter.Start();
  for (int i = 0; i < kFrames; ++i) scaleOnce();
  *scale = meter.Per(kFrames);
  XShmDetach(d, &shm);
  XDestroyImage(image);
  shmdt(shm.shmaddr);
  XCloseDisplay(d);
  return true;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  if (!qortest::Xvfb::Ensure()) {
    fprintf(stderr, "no X server\n");
    return 1;
  }
  avdevice_register_all();
  av_log_set_level(AV_LOG_ERROR);
  const Meter meter{ServerPid()};
  if (meter.server <= 0) fprintf(stderr, "X server not found: its CPU is left out\n");
  struct Row {
    const char* name;
    std::vector<Figure> runs;
  };
  Row device{"gdigrab scaling, pointer painted (default)"}, plain{"gdigrab scaling, no pointer"},
      raw{"FFmpeg's x11grab raw, no pointer"}, bare{"bare MIT-SHM grab + bare scale, each frame"},
      grab{"  bare MIT-SHM grab alone"}, scale{"  bare bilinear scale alone"};
  std::vector<double> ratio;
  for (int run = 0; run < 3; ++run) {
    Figure b, g, s;
    device.runs.push_back(Device(meter, true));
    plain.runs.push_back(Device(meter, false));
    raw.runs.push_back(RawX11(meter));
    if (!Bare(meter, &b, &g, &s)) {
      fprintf(stderr, "no MIT-SHM grab\n");
      return 1;
    }
    bare.runs.push_back(b);
    grab.runs.push_back(g);
    scale.runs.push_back(s);
    ratio.push_back(plain.runs.back().total() / b.total());
  }
  printf("CPU ms per %dx%d frame (to %dx%d), median of 3 runs of %d frames\n", kW, kH, kOutW, kOutH, kFrames);
  printf("%-44s %8s %8s %8s\n", "", "total", "process", "X server");
  for (const Row* r : {&device, &plain, &raw, &bare, &grab, &scale}) {
    std::vector<double> total, client, server;
    for (const Figure& f : r->runs) total.push_back(f.total()), client.push_back(f.client), server.push_back(f.server);
    printf("%-44s %8.2f %8.2f %8.2f\n", r->name, Median(total), Median(client), Median(server));
  }
  printf("ratio grab + scale (no pointer, as the baseline) to bare grab + bare scale: %.2f (goal <= 1.2)\n",
         Median(ratio));
  return 0;
}
