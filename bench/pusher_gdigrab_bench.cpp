// The pusher's "gdigrab" in scaling mode (the 1920 x 1080 screen of a
// private Xvfb to 1280 x 720) next to FFmpeg's x11grab reading the same area
// raw, in the same run: frames per second and CPU per frame, each as a
// ratio to x11grab's figure. Frame rates are set high so that neither paces.

#include <time.h>

#include <cstdio>

extern "C" {
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
}

#include "GdiGrab.h"
#include "qortest_xvfb.h"

namespace {

struct Figure {
  double fps = 0;
  double cpuMsPerFrame = 0;
};

double Now(clockid_t clock) {
  timespec ts;
  clock_gettime(clock, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

Figure Run(const AVInputFormat* fmt, const char* url, AVDictionary* opts, int frames) {
  Figure f;
  AVFormatContext* ctx = nullptr;
  if (avformat_open_input(&ctx, url, fmt, &opts) < 0) return f;
  AVPacket* pkt = av_packet_alloc();
  av_read_frame(ctx, pkt);  // warm-up
  av_packet_unref(pkt);
  const double wall0 = Now(CLOCK_MONOTONIC), cpu0 = Now(CLOCK_PROCESS_CPUTIME_ID);
  int n = 0;
  for (; n < frames && av_read_frame(ctx, pkt) >= 0; ++n) av_packet_unref(pkt);
  const double wall = Now(CLOCK_MONOTONIC) - wall0, cpu = Now(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
  av_packet_free(&pkt);
  avformat_close_input(&ctx);
  if (n > 0 && wall > 0) {
    f.fps = n / wall;
    f.cpuMsPerFrame = cpu * 1000 / n;
  }
  return f;
}

}  // namespace

int main() {
  if (!qortest::Xvfb::Ensure()) {
    fprintf(stderr, "no X server\n");
    return 1;
  }
  avdevice_register_all();
  constexpr int kFrames = 150;
  AVDictionary* grabOpts = nullptr;
  av_dict_set(&grabOpts, "framerate", "1000", 0);
  av_dict_set(&grabOpts, "enable_scale", "1", 0);
  av_dict_set(&grabOpts, "scale_width", "1280", 0);
  av_dict_set(&grabOpts, "scale_height", "720", 0);
  const Figure pusher = Run(nimboLivePusher::GdiGrabInputFormat(), "desktop", grabOpts, kFrames);
  AVDictionary* rawOpts = nullptr;
  av_dict_set(&rawOpts, "framerate", "1000", 0);
  av_dict_set(&rawOpts, "video_size", "1920x1080", 0);
  const char* display = getenv("DISPLAY");
  const Figure raw = Run(av_find_input_format("x11grab"), display ? display : ":0", rawOpts, kFrames);
  printf("gdigrab scaling 1920x1080 -> 1280x720: %.1f fps, %.2f ms CPU/frame\n", pusher.fps, pusher.cpuMsPerFrame);
  printf("x11grab raw 1920x1080 (baseline):     %.1f fps, %.2f ms CPU/frame\n", raw.fps, raw.cpuMsPerFrame);
  if (raw.fps > 0 && raw.cpuMsPerFrame > 0) {
    printf("ratio fps %.2f, ratio CPU per frame %.2f\n", pusher.fps / raw.fps, pusher.cpuMsPerFrame / raw.cpuMsPerFrame);
  }
  return 0;
}
