// Helpers of the live-engine tests: a recorder of live statuses, H.264
// pictures from the engine's encoder, AAC frames of a tone from the AAC
// wrapper, an FLV file reader and ffprobe.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <thread>
#include <mutex>
#include <string>
#include <vector>

#include "AacCodec.h"
#include "webrtc/h264_coder.h"

namespace livetest {

// LiveStatusCallback is a plain function: one recorder per process.
class Statuses {
 public:
  static void Callback(int status) {
    std::lock_guard<std::mutex> guard(Lock());
    List().push_back(status);
    Cv().notify_all();
  }
  static void Clear() {
    std::lock_guard<std::mutex> guard(Lock());
    List().clear();
  }
  static std::vector<int> Get() {
    std::lock_guard<std::mutex> guard(Lock());
    return List();
  }
  // Waits until `status` was reported; false after a generous limit.
  static bool WaitFor(int status) {
    std::unique_lock<std::mutex> guard(Lock());
    return Cv().wait_for(guard, std::chrono::seconds(60), [&] {
      for (int s : List()) {
        if (s == status) return true;
      }
      return false;
    });
  }

 private:
  static std::mutex& Lock() {
    static std::mutex lock;
    return lock;
  }
  static std::condition_variable& Cv() {
    static std::condition_variable cv;
    return cv;
  }
  static std::vector<int>& List() {
    static std::vector<int> list;
    return list;
  }
};

// Pictures of a moving test pattern encoded by the engine's H.264 encoder,
// each as one Annex B buffer with 4-byte start codes (as the media machine
// hands them to the publisher).
class VideoSource : public vantor_rtc::EncodedImageCallback {
 public:
  VideoSource(int width, int height, int fps = 15) : width_(width), height_(height) {
    vantor_rtc::VideoCodec codec;
    codec.codecType = vantor_rtc::kVideoCodecH264;
    codec.width = static_cast<uint16_t>(width);
    codec.height = static_cast<uint16_t>(height);
    codec.startBitrate = codec.targetBitrate = 500;
    codec.maxBitrate = 1000;
    codec.minBitrate = 100;
    codec.maxFramerate = static_cast<uint8_t>(fps);
    encoder_.RegisterEncodeCompleteCallback(this);
    encoder_.InitEncode(&codec, 1, 30000);
    frame_.CreateEmptyFrame(width, height, width, width / 2, width / 2);
  }
  // The next picture; a key frame when asked.
  std::string Next(bool key = false) {
    for (int y = 0; y < height_; ++y) {
      for (int x = 0; x < width_; ++x) frame_.buffer(0)[y * width_ + x] = static_cast<uint8_t>((x + count_ * 4) & 0xFF);
    }
    for (int p = 1; p < 3; ++p) {
      for (int i = 0; i < frame_.allocated_size(p); ++i) frame_.buffer(p)[i] = static_cast<uint8_t>(p * 60);
    }
    frame_.set_timestamp(static_cast<uint32_t>(count_ * 6000));
    ++count_;
    out_.clear();
    std::vector<vantor_rtc::VideoFrameType> types{key ? vantor_rtc::kKeyFrame : vantor_rtc::kDeltaFrame};
    encoder_.Encode(frame_, nullptr, &types);
    return out_;
  }
  int32_t Encoded(const vantor_rtc::EncodedImage& image, const vantor_rtc::CodecSpecificInfo*,
                  const vantor_rtc::RTPFragmentationHeader* fragmentation) override {
    for (size_t i = 0; i < fragmentation->fragmentationVectorSize(); ++i) {
      out_.append("\x00\x00\x00\x01", 4);
      out_.append(reinterpret_cast<const char*>(image._buffer) + fragmentation->fragmentationOffset[i],
                  fragmentation->fragmentationLength[i]);
    }
    return 0;
  }

 private:
  int width_, height_;
  int count_ = 0;
  vantor_rtc::H264Encoder encoder_;
  vantor_rtc::I420VideoFrame frame_;
  std::string out_;
};

// ADTS AAC frames of a sine (the same in every channel), from 10 ms blocks
// (882 bytes at 44,100 Hz mono, as the media machine encodes them).
class ToneSource {
 public:
  explicit ToneSource(double hz = 1000, int channels = 1, int rate = 44100)
      : hz_(hz), channels_(channels), rate_(rate), encoder_(aac_enc_open(static_cast<unsigned char>(channels), rate, 16, false)) {}
  ~ToneSource() { aac_enc_close(encoder_); }
  // Feeds 10 ms; a frame when one came out, empty otherwise.
  std::string Next10Ms() {
    std::vector<int16_t> block(static_cast<size_t>(rate_ / 100 * channels_));
    for (size_t i = 0; i < block.size(); i += static_cast<size_t>(channels_)) {
      const auto s = static_cast<int16_t>(12000 * std::sin(2 * M_PI * hz_ * (n_++) / rate_));
      for (int c = 0; c < channels_; ++c) block[i + static_cast<size_t>(c)] = s;
    }
    unsigned char out[8192];
    int length = 0;
    aac_enc_encode(encoder_, block.data(), static_cast<int>(block.size() * 2), out, &length);
    return std::string(reinterpret_cast<char*>(out), static_cast<size_t>(length));
  }
  // The next whole frame.
  std::string NextFrame() {
    std::string frame;
    while (frame.empty()) frame = Next10Ms();
    return frame;
  }

 private:
  double hz_;
  int channels_, rate_;
  long n_ = 0;
  AacEncoder* encoder_;
};

// The strength of `hz` in every `stride`-th sample against the whole
// signal (Goertzel), 0..1.
inline double ToneShare(const std::vector<int16_t>& samples, int stride, double rate, double hz) {
  double s1 = 0, s2 = 0, energy = 0;
  const double k = 2 * std::cos(2 * M_PI * hz / rate);
  size_t n = 0;
  for (size_t i = 0; i < samples.size(); i += static_cast<size_t>(stride), ++n) {
    const double x = samples[i];
    const double s = x + k * s1 - s2;
    s2 = s1;
    s1 = s;
    energy += x * x;
  }
  const double power = s1 * s1 + s2 * s2 - k * s1 * s2;
  return energy > 0 ? power / (energy * static_cast<double>(n) / 2) : 0;
}

// A TCP port of 127.0.0.1 that nothing listens on.
inline int ClosedTcpPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) == 0) {
    port = ntohs(a.sin_port);
  }
  close(fd);
  return port;
}

// Waits for a condition by polling; false after a generous limit.
inline bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(60)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

struct FlvTag {
  int type = 0;
  uint32_t timestamp = 0;
  std::string data;
};

// The tags of an FLV file (empty when it is not one).
inline std::vector<FlvTag> ReadFlv(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<FlvTag> tags;
  if (bytes.size() < 13 || bytes.compare(0, 3, "FLV") != 0) return tags;
  auto u8 = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])); };
  size_t pos = (u8(5) << 24 | u8(6) << 16 | u8(7) << 8 | u8(8)) + 4;
  while (pos + 11 <= bytes.size()) {
    FlvTag tag;
    tag.type = static_cast<int>(u8(pos) & 0x1F);
    const size_t size = u8(pos + 1) << 16 | u8(pos + 2) << 8 | u8(pos + 3);
    tag.timestamp = (u8(pos + 7) << 24) | (u8(pos + 4) << 16) | (u8(pos + 5) << 8) | u8(pos + 6);
    if (pos + 11 + size > bytes.size()) break;
    tag.data = bytes.substr(pos + 11, size);
    tags.push_back(std::move(tag));
    pos += 11 + size + 4;
  }
  return tags;
}

inline std::string Run(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// ffprobe's view of the streams of a file or URL, one line per stream:
// "codec_name=...|profile=...|width=...|height=...|sample_rate=...|channels=...".
inline std::string Probe(const std::string& input) {
  return Run("ffprobe -v error -show_entries stream=codec_name,profile,width,height,sample_rate,channels -of compact=p=0 '" +
             input + "' 2>&1");
}

}  // namespace livetest
