// The RTMP player's decoding stage: ADTS AAC frames become 10-ms PCM
// packets in the A/V buffer; access units the buffer releases are decoded
// on the decoder's own thread, drawn through the render sink and handed to
// the frame observer as RGBA; audio is served at 100 % or 120 % by a rule
// shared by every decoder of the process. Access units waiting to be
// decoded are bounded as the buffer's are (kMaxDecodeQueueBytes, dropped up
// to the next key frame and counted); an ADTS frame of another
// configuration than the AAC decoder's sets the decoder up again, a frame
// the decoder refuses is tried once more on a new one (and passes as
// silence of its length when that refuses it too), and a frame that gives
// no samples without an error (FAAD2's first after its set-up) is decoded
// again, so the frame a decoder opens on is heard; a picture size beyond the H.264 decoder's limit is refused and reported.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

#include "plybuffer.h"
#include "rtmp_guester.h"
#include "rtmp_video_sink.h"
#include "webrtc/h264_coder.h"
#include "webrtc/live_thread.h"

namespace vantor_live_kit {

constexpr int kPcmAccumulatorBytes = 8192;
constexpr int kDecoderSlots = 5;
constexpr int64_t kSpeedUpCacheMs = 1000;
constexpr int64_t kNormalSpeedCacheMs = 700;
constexpr int64_t kSpeedUpLeadMs = 40;
constexpr float kFastSpeed = 1.2f;
// Units are released at the playing pace: this holds seconds of them.
constexpr size_t kMaxDecodeQueueBytes = 16 * 1024 * 1024;

class PlyDecoderCallback {
 public:
  virtual ~PlyDecoderCallback() = default;
  virtual void OnVideoSize(int height, int width) = 0;
};

class PlyDecoder : public vantor_live_rtc::Thread,
                   public PlyBufferCallback,
                   public vantor_rtc::DecodedImageCallback {
 public:
  explicit PlyDecoder(PlyDecoderCallback* callback);
  ~PlyDecoder() override;

  void Start();
  void Stop();
  void Clear();
  void AddAac(const char* data, int length, unsigned timestamp, long long syncTimestamp);
  // The stream's clock re-based a sound frame to `timestamp`, before it
  // goes on as AddAac: the PCM queued and stamped after it goes, and with
  // it the part of a packet not yet cut (the end of the frame before,
  // decoded under the same lie), and a decoder that decoded the lie
  // starts again. From AddAac's thread.
  void DropAudioAfter(unsigned timestamp);
  // One 10-ms packet, 0 while the buffer fills or holds none, -1 without a
  // buffer.
  int GetAudio(char* out, int* sampleRateOut, int* channelsOut, long long* syncTimestamp, float* speedOut);
  void SetVideoFrameObserver(IVideoFrameObserver* observer, int userData);
  void SetVideoRender(vantor_live_rtc::VideoSinkInterface* sink);
  void ReportStatistics(int streamId);

  PlyBuffer* buffer() { return buffer_.load(); }
  int registryIndex() const { return registryIndex_; }
  int chunkBytes() const { return chunkBytes_; }
  int pcmBytes() const { return pcmBytes_; }
  size_t queuedFrames();
  // Access units dropped at the bounds (the buffer's and the decode
  // queue's) since the start.
  uint64_t droppedFrames();
  // Pictures decoded since construction.
  uint64_t pictures() const { return pictures_.load(); }

  // PlyBufferCallback
  void OnCacheReady() override;
  void OnStartCache() override;
  bool OnVideoPacket(PlyPacket* packet) override;
  // DecodedImageCallback
  int32_t Decoded(vantor_rtc::I420VideoFrame& frame) override;

 protected:
  void Run() override;

 private:
  float SpeedRule();
  void CutPackets(unsigned timestamp, long long syncTimestamp);
  // Opens the AAC decoder from `frame`; false when FAAD2 cannot set itself
  // up from it.
  bool OpenAac(unsigned char* frame, int length);
  void CloseAac();

  PlyDecoderCallback* callback_;
  std::atomic<bool> started_{false};
  std::atomic<bool> cacheReady_{false};
  std::atomic<PlyBuffer*> buffer_{nullptr};
  std::unique_ptr<vantor_rtc::H264Decoder> h264Decoder_;
  std::mutex queueLock_;
  std::deque<PlyPacket*> frameQueue_;
  std::mutex sinkLock_;
  vantor_live_rtc::VideoSinkInterface* renderSink_ = nullptr;
  std::atomic<IVideoFrameObserver*> frameObserver_{nullptr};
  std::atomic<int> observerUserData_{-1};
  void* aacDecoder_ = nullptr;
  int aacKey_ = -1;
  size_t queueBytes_ = 0;     // under queueLock_
  bool awaitingKey_ = false;  // under queueLock_
  std::atomic<uint64_t> dropped_{0};
  bool refusing_ = false;  // the decoder's thread: the picture size is beyond the limit
  char pcm_[kPcmAccumulatorBytes];
  int pcmBytes_ = 0;
  size_t lastFrameBytes_ = 0;  // of the last AAC frame decoded
  unsigned lastDecodedStamp_ = 0;  // of the last AAC frame decoded
  std::atomic<uint32_t> sampleRate_{44100};
  std::atomic<int> channels_{2};
  int chunkBytes_ = 1764;
  std::atomic<int> height_{0};
  std::atomic<int> width_{0};
  std::atomic<int32_t> decodeCount_{0};
  std::atomic<int32_t> renderCount_{0};
  std::atomic<uint64_t> pictures_{0};
  std::atomic<float> speed_{1.0f};
  int registryIndex_ = kDecoderSlots;
  std::atomic<bool> gotKeyFrame_{false};
};

}  // namespace vantor_live_kit
