// The engine's VP8 encoder: the threads libvpx runs for each picture size
// and number of cores, as the encoder opens and as a channel opens it.
#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "video_channel.h"
#include "webrtc/system_wrappers.h"
#include "webrtc/vp8_coder.h"

namespace {

using namespace vantor_rtc;

VideoCodec Settings(int width, int height) {
  VideoCodec c;
  c.codecType = kVideoCodecVP8;
  c.width = static_cast<uint16_t>(width);
  c.height = static_cast<uint16_t>(height);
  c.startBitrate = 500;
  c.maxBitrate = 650;
  c.minBitrate = 350;
  c.maxFramerate = 15;
  return c;
}

int ThreadsNamed(const std::string& name) {
  int n = 0;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    std::ifstream comm(task.path() / "comm");
    std::string line;
    if (std::getline(comm, line) && line == name) ++n;
  }
  return n;
}

// The threads that `open`, run on a thread of a name of its own, leaves
// running (libvpx's threads take their creator's name), counted before
// `close` runs on the same thread.
int ThreadsLeftBy(const std::function<void()>& open, const std::function<void()>& close) {
  static std::atomic<int> probes{0};
  const std::string name = "vp8probe" + std::to_string(probes++ % 1000);
  int left = -1;
  std::thread probe([&] {
    pthread_setname_np(pthread_self(), name.c_str());
    open();
    left = ThreadsNamed(name) - 1;
    close();
  });
  probe.join();
  return left;
}

struct Sink : EncodedImageCallback {
  int32_t Encoded(const EncodedImage& image, const CodecSpecificInfo*, const RTPFragmentationHeader*) override {
    sizes.emplace_back(image._encodedWidth, image._encodedHeight);
    return 0;
  }
  std::vector<std::pair<uint32_t, uint32_t>> sizes;
};

I420VideoFrame Grey(int width, int height) {
  I420VideoFrame f;
  f.CreateEmptyFrame(width, height, width, (width + 1) / 2, (width + 1) / 2);
  for (int p = 0; p < 3; ++p) {
    const int rows = p == 0 ? height : (height + 1) / 2;
    std::fill(f.buffer(p), f.buffer(p) + static_cast<size_t>(rows) * f.stride(p), 128);
  }
  return f;
}

// libvpx runs no thread beside the caller's for one thread; for more, at
// least one and no more than the threads asked for (it runs fewer on a
// machine with fewer cores).
void ExpectRuns(int threads, int left) {
  if (threads == 1) {
    EXPECT_EQ(0, left);
  } else {
    EXPECT_GT(left, 0);
    EXPECT_LE(left, threads);
  }
}

// One thread up to 640 x 480 whatever the cores; above it, a thread more
// only with cores to spare. A picture of another size reopens the encoder
// with the threads of that size.
TEST(VP8Encoder, ThreadsFollowThePictureSizeAndTheCores) {
  struct Row {
    int width, height, cores, threads;
  };
  const Row rows[] = {
      {176, 144, 16, 1},   {320, 240, 2, 1},    {320, 240, 8, 1},    {640, 480, 2, 1},    {640, 480, 8, 1},
      {640, 480, 16, 1},   {648, 480, 3, 1},    {648, 480, 4, 2},    {1280, 720, 4, 2},   {1280, 720, 16, 2},
      {1280, 960, 16, 2},  {1280, 968, 6, 2},   {1280, 968, 7, 3},   {1920, 1080, 8, 3},  {1920, 1080, 9, 8},
      {1920, 1080, 32, 8}, {1912, 1080, 16, 3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.width) + "x" + std::to_string(row.height) + " on " + std::to_string(row.cores) +
                 " cores");
    EXPECT_EQ(row.threads, VP8EncoderThreads(row.width, row.height, row.cores));
    VP8Encoder encoder;
    const VideoCodec settings = Settings(row.width, row.height);
    int32_t opened = -1;
    const int left = ThreadsLeftBy([&] { opened = encoder.InitEncode(&settings, row.cores, 1200); },
                                   [&] { encoder.Release(); });
    ASSERT_EQ(kVideoCodecOk, opened);
    ExpectRuns(row.threads, left);
  }

  // 1280 x 720 on 16 cores, then pictures of 320 x 240 and back.
  VP8Encoder encoder;
  Sink sink;
  const VideoCodec settings = Settings(1280, 720);
  ASSERT_EQ(kVideoCodecOk, encoder.InitEncode(&settings, 16, 1200));
  encoder.RegisterEncodeCompleteCallback(&sink);
  const std::vector<VideoFrameType> key(1, kKeyFrame);
  for (const auto& size : {std::make_pair(320, 240), std::make_pair(1280, 720)}) {
    SCOPED_TRACE(size.first);
    const I420VideoFrame picture = Grey(size.first, size.second);
    const int left = ThreadsLeftBy([&] { EXPECT_EQ(kVideoCodecOk, encoder.Encode(picture, nullptr, &key)); }, [] {});
    ExpectRuns(VP8EncoderThreads(size.first, size.second, 16), left);
    ASSERT_FALSE(sink.sizes.empty());
    EXPECT_EQ(std::make_pair(static_cast<uint32_t>(size.first), static_cast<uint32_t>(size.second)),
              sink.sizes.back());
  }
}

// A channel opens its encoder for this machine's cores: one thread for the
// call's 320 x 240 whatever the machine, and a thread more for 1280 x 720
// on a machine of more than three cores.
TEST(VP8Encoder, AChannelOpensItForTheMachinesCores) {
  const int cores = CpuInfo::DetectNumberOfCores();
  ASSERT_GE(cores, 1);
  EXPECT_LE(cores, static_cast<int>(std::thread::hardware_concurrency()));
  for (const auto& size : {std::make_pair(320, 240), std::make_pair(1280, 720)}) {
    SCOPED_TRACE(size.first);
    VideoChannel channel(1, 7700, 0, nullptr);
    const VideoCodec settings = Settings(size.first, size.second);
    int set = -1;
    const int left = ThreadsLeftBy([&] { set = channel.SetSendCodec(settings); }, [&] { channel.Close(); });
    ASSERT_EQ(0, set);
    ExpectRuns(VP8EncoderThreads(size.first, size.second, cores), left);
  }
}

}  // namespace
