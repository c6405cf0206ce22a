// The player kit's RTMP stream decoder: ADTS AAC frames become 10 ms PCM
// packets in the jitter buffer (played faster while the cache is long),
// H.264 access units released by the audio clock become pictures. Its own
// queues are bounded in bytes (ADTS frames: the oldest dropped; released
// units: dropped up to the next key frame). The AAC decoder is set up
// again by an ADTS frame of another configuration (and the play speed's
// processor with it) and by a configuration record that differs from the
// stream's last; a frame it refuses is tried once more on a new decoder,
// and passes as silence of its length when that refuses it too. A frame
// that gives no samples without an error (FAAD2's first after its set-up)
// is decoded again, so the frame a decoder opens on is heard. A
// configuration that decodes nothing is told once a play on the error
// callback, and sound comes back as soon as a configuration decodes. A
// picture size beyond the H.264 decoder's limit is
// reported through the error callback, and so is a stream whose video
// comes without audio (its pictures wait for an audio clock that never
// runs).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "MorvaMediaKit.h"
#include "morva_rtmp_buffer.h"
#include "webrtc/morva_h264_decoder.h"
#include "webrtc/morva_video_frame.h"
#include "webrtc/video_codec.h"

namespace soundtouch {
class SoundTouch;
}

namespace morva_media_kit {

// FAAD2 returns at most 2048 samples a channel (SBR) for up to 8 channels.
constexpr int kAacMaxFrameSamples = 2048;
constexpr int kAacMaxChannels = 8;
constexpr int kAacWorkAreaBytes = kAacMaxFrameSamples * kAacMaxChannels * 2;
constexpr int kPcmRemainderBytes = 2 * kAacWorkAreaBytes;
constexpr int kMaxPcmChunkBytes = 1920;
constexpr int kH264SpareBytes = morva_rtc::kH264DecoderSpareBytes;
constexpr int kSpeedFastMarginMs = 2000;
// Both threads decode as frames come: these hold many seconds of them.
constexpr size_t kMaxAdtsQueueBytes = 4 * 1024 * 1024;
constexpr size_t kMaxDecodeQueueBytes = 16 * 1024 * 1024;
// Frames of one AAC configuration in a row that yield nothing, none before
// them: the configuration cannot be decoded, which is told once a play.
constexpr int kAacUndecodableFrames = 10;
// Frames the tempo stage is accounted for by, far more than it holds.
constexpr size_t kStageFramesKept = 256;

class MorvaRtmpDecoder : public PlyBufferCallback, public morva_rtc::DecodedImageCallback {
 public:
  MorvaRtmpDecoder(int playerId, bool telemetry);
  ~MorvaRtmpDecoder() override;

  bool SetUserInfo(int role, const char* userId, bool telemetry);
  void SetFrameCallback(std::function<void(VideoFrame&)> callback);
  // Errors of the stream's media (event code, text), on the H.264 thread;
  // set before Start.
  void SetErrorCallback(std::function<void(int, const char*)> callback);
  // Access units dropped at the queue bounds since construction.
  uint64_t droppedFrames();
  void Start(bool telemetry);
  void Stop();

  void AddVideo(const uint8_t* bytes, int length, uint32_t timestamp);
  void AddAudio(const uint8_t* bytes, int length, uint32_t timestamp, uint64_t syncTime);
  // A configuration record of the stream that differs from its last came,
  // between the frames given before and after.
  void AddAudioConfiguration();
  // Another sequence of pictures begins: what the jitter buffer holds of
  // the one before goes, and video waits for the new one's key picture.
  void DropQueuedVideo();
  // The stream's clock re-based a picture to `timestamp`: the jitter
  // buffer's units stamped after it go.
  void DropVideoAfter(uint32_t timestamp);
  // The stream's clock re-based a sound frame to `timestamp`: the frames
  // queued and stamped after it go, and what the AAC thread decoded of
  // them (sound queued under a lie the clock undid).
  void DropAudioAfter(uint32_t timestamp);
  // Frames and 10 ms packets of sound that went so since construction.
  uint64_t unheardAudio() const { return unheardAudio_.load(); }
  // Frames the AAC thread took since construction, decoded or not.
  uint64_t audioFramesTaken() const { return audioFramesTaken_.load(); }
  void OnVideoPacket(PlyPacket* packet) override;
  int32_t Decoded(morva_rtc::I420VideoFrame& frame) override;

  int Get10msAudioData(uint8_t* buffer, int sampleRate, int channels, uint64_t* syncTime);
  void GetStatistics(MorvaPlayerStatistics* statistics);
  int GetCacheLength();

  // The tempo for a cache length and threshold; changes the speed state.
  double UpdateTempo(int cacheMs, int thresholdMs);
  int speedState() const { return speedState_; }
  // Appends PCM to the remainder and cuts 10 ms chunks into the jitter
  // buffer; returns how many were pushed.
  int PushPcmChunks(const uint8_t* pcm, int length, int sampleRate, int channels, int32_t timestamp,
                    uint64_t syncTime);
  int remainderLength() const { return remainderLength_; }

 private:
  void AacLoop();
  void H264Loop();
  // Once a play: video without any audio for kRtmpNoAudioReportMs.
  void CheckVideoWithoutAudio();
  bool OpenAacDecoder(const PlyPacket& packet);
  // Decodes into the work area, twice when FAAD2 gives nothing without an
  // error: the bytes, 0 for none.
  int DecodeAac(const PlyPacket& packet, int* error);
  void CloseAacDecoder();
  void ApplyPlaySpeed(const uint8_t* pcm, int length, int32_t timestamp, uint64_t syncTime);
  // The AAC thread's drop of the sound decoded of frames stamped after
  // `timestamp`: in the jitter buffer, the remainder and the tempo stage.
  size_t DropDecodedAfter(int32_t timestamp);
  // The stamp of the frame whose sound the tempo stage gave out as its
  // `index`th sample; `otherwise` when it no longer knows.
  int32_t SoundOf(uint64_t index, int32_t otherwise) const;
  // The tempo stage is empty again: what it owes is what it gave.
  void StageEmptied();
  // Role, label and user of a telemetry record; false when telemetry is off.
  template <class Record>
  bool FillTelemetry(Record* record);

  const int playerId_;
  std::atomic<bool> running_{false};
  std::mutex videoLock_, audioLock_;
  std::condition_variable videoCv_, audioCv_;
  std::deque<PlyPacket*> videoQueue_, audioQueue_;
  std::thread h264Thread_, aacThread_;
  std::unique_ptr<morva_rtc::H264DecoderImpl> h264_;
  std::unique_ptr<MorvaRtmpBuffer> buffer_;
  std::mutex bufferLock_;
  void* aac_ = nullptr;
  int aacKey_ = -1;
  // The AAC thread's: failed frames of the present configuration since its
  // last decoded one, whether it decoded any, and whether an undecodable
  // configuration was told this play.
  int countedKey_ = -1;
  int aacFailures_ = 0;
  int lastFrameBytes_ = 0;  // of the last frame decoded of the present configuration
  int32_t lastDecodedTimestamp_ = 0;
  bool aacDecoded_ = false;
  bool aacTold_ = false;
  size_t adtsBytes_ = 0;      // under audioLock_
  // A drop of the decoded sound after a stamp, for the AAC thread to make
  // once what it took before it is in the jitter buffer; under audioLock_.
  bool audioDropPending_ = false;
  int32_t audioDropAfter_ = 0;
  std::atomic<uint64_t> unheardAudio_{0};
  std::atomic<uint64_t> audioFramesTaken_{0};
  size_t decodeBytes_ = 0;    // under videoLock_
  bool awaitingKey_ = false;  // under videoLock_
  std::atomic<uint64_t> dropped_{0};
  uint64_t bufferDropped_ = 0;  // of buffers already destroyed
  bool refusing_ = false;       // the H.264 thread's: the picture size is beyond the limit
  bool noAudioReported_ = false;  // the H.264 thread's
  std::function<void(int, const char*)> errorCallback_;
  uint8_t workArea_[kAacWorkAreaBytes];
  uint8_t remainder_[kPcmRemainderBytes];
  int remainderLength_ = 0;
  // The AAC thread's account of the tempo stage, in its output's samples
  // as the stage owes them for its input (its input over the tempo): where
  // each frame it took ends, what it owes in all and what it gave (the
  // bytes of the remainder are its last.
  struct StageFrame {
    int32_t timestamp;
    double end;
  };
  std::deque<StageFrame> stageFrames_;
  double stageOwed_ = 0;
  uint64_t stageGiven_ = 0;
  std::atomic<int> aacRate_{0}, aacChannels_{2};
  std::atomic<int> audioBytes_{0}, videoBytes_{0}, decodeCount_{0}, pictureCount_{0};
  std::atomic<int> width_{0}, height_{0};
  std::atomic<uint64_t> lastSyncTime_{0};
  int64_t previousPts_ = 0;
  // A key picture that can begin decoding (h264_key_gate.h) came since the
  // play or its last sequence began.
  std::atomic<bool> spsSeen_{false};
  // Access units queued since the sequence's key frame.
  std::atomic<uint64_t> sequenceUnits_{0};
  std::function<void(VideoFrame&)> frameCallback_;
  std::unique_ptr<soundtouch::SoundTouch> soundTouch_;
  int soundTouchRate_ = 0, soundTouchChannels_ = 0;  // the format it was made for
  int speedState_ = 1;
  std::mutex userLock_;
  int role_ = 0;
  std::string userId_;
  std::atomic<bool> telemetry_{false};
};

}  // namespace morva_media_kit
