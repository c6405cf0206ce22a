// The statistics sources that the media engine's collector reads: the
// audio send and receive streams (made per voice channel by the caller,
// each with its own refresh thread) and the video send and receive
// proxies (owned by the video engine, one pair per channel). Each guards
// its record; a copy is taken with the engine clock's time.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "webrtc/video_codec.h"

namespace vantor_rtc {

class VoiceEngine;
class VideoEngine;
class ViECaptureObserver;

// The encoder's load as a sending video channel measures it, on the
// capture thread.
class CpuOveruseObserver {
 public:
  // Mean encode time of the recent frames, and its share of the time
  // between captured frames in percent.
  virtual void EncodeUsage(int avgEncodeTimeMs, int encodeUsagePercent) = 0;
  // The captured picture size changed (and at the first picture).
  virtual void CapturedSizeChanged(int width, int height) = 0;

 protected:
  virtual ~CpuOveruseObserver() = default;
};

// The engine-wide statistics event callback (the media engine's telemetry
// trampoline): an event type and its words. Sources raise no events of
// their own yet; they keep it for the engine's events.
using StatisticsEventCallback = int (*)(int type, void* data);

// The engine clock in milliseconds (monotonic).
int64_t StatisticsClockMs();

struct AudioSendRecord {
  uint32_t localSsrc = 0;
  uint64_t bytesSent = 0;
  uint32_t packetsSent = 0;
  int32_t cumulativeLost = -1;
  float fractionLost = -1.0f;
  std::string codecName = "unknown";
  int64_t extendedMaxSequence = -1;
  int32_t jitter = -1;
  int64_t rttMs = -1;
  int32_t speechInputLevel = -1;
  int32_t echoDelayMedian = -1, echoDelayStd = -1;
  int32_t echoReturnLoss = -100, echoReturnLossEnhancement = -100;
  int32_t channels = -1, sampleRate = -1;
};

struct AudioRecvRecord {
  uint32_t remoteSsrc = 0;
  uint64_t bytesReceived = 0;
  int32_t cumulativeLost = 0;
  float fractionLost = 0;
  std::string codecName = "unkonwn";
  int64_t extendedMaxSequence = 0;
  int32_t jitterMs = 0;
  int32_t currentBufferMs = 0, preferredBufferMs = 0;
  int32_t delayEstimateMs = 0;
  int32_t speechOutputLevel = -1;
  float expandRate = 0, preemptiveRate = 0, speechExpandRate = 0;
  int32_t decodingSilence = 0, decodingBuffer = 0, decodingNormal = 0, decodingPlc = 0, decodingCng = 0,
          decodingPlcCng = 0;
  int64_t captureStartMs = 0;
  int32_t channels = -1, sampleRate = -1;
};

// A voice channel's send (or receive) figures, refreshed at most once a
// second on the stream's own thread while it lives.
class AudioSendStream {
 public:
  AudioSendStream(VoiceEngine* engine, int channel);
  ~AudioSendStream();
  int channel() const;
  void SetEventCallback(StatisticsEventCallback callback);
  AudioSendRecord GetRecord(int64_t* timeMs);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

class AudioRecvStream {
 public:
  AudioRecvStream(VoiceEngine* engine, int channel);
  ~AudioRecvStream();
  int channel() const;
  void SetEventCallback(StatisticsEventCallback callback);
  AudioRecvRecord GetRecord(int64_t* timeMs);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

struct RtcpPacketTypeCounts {
  uint32_t firPackets = 0, nackPackets = 0, nackRequests = 0, uniqueNackRequests = 0;
};

struct SendStreamStats {
  uint32_t totalBitrateBps = 0;
  uint32_t retransmitBitrateBps = 0;
  // figure_15 and figure_16: packets and payload bytes of the stream.
  uint32_t packets = 0;
  uint32_t payloadBytes = 0;
  uint8_t fractionLost = 0;  // 0-255, from the far end's RTCP
  uint32_t jitter = 0;
  int32_t cumulativeLost = 0;
  RtcpPacketTypeCounts rtcp;
};

struct VideoSendRecord {
  int32_t targetBitrateBps = 0;
  int32_t encoderBitrateBps = 0;
  int32_t encoderFrameRate = 0;
  // figure_7 and figure_8: frames encoded and key frames encoded.
  int32_t framesEncoded = 0, keyFramesEncoded = 0;
  int64_t rttMs = -1;
  // figure_10: packets retransmitted, as a 64-bit figure.
  int64_t retransmittedPackets = 0;
  // figure_38: frames dropped before the encoder.
  int32_t framesDropped = 0;
  int32_t avgEncodeTimeMs = 0, encodeUsagePercent = 0;
  int32_t captureWidth = 0, captureHeight = 0;
  int32_t resolutionWidth = 0, resolutionHeight = 0, resolutionFrameRate = 0;
  VideoCodec codec{};
  bool haveCodec = false;
  std::vector<uint32_t> ssrcs;
  std::map<uint32_t, SendStreamStats> streams;
};

struct VideoRecvRecord {
  int32_t width = -1, height = -1;
  int32_t frameRate = -1, bitrateBps = -1;
  // figure_10 and figure_13: frames decoded and frames rendered.
  int32_t framesDecoded = 0, framesRendered = 0;
  int32_t decodeMs = 0, maxDecodeMs = 0, currentDelayMs = 0, jitterBufferMs = 0, renderDelayMs = 10;
  uint32_t ssrc = 0;
  uint64_t payloadBytes = 0;
  uint32_t packets = 0;
  RtcpPacketTypeCounts rtcp;
  uint8_t fractionLost = 0;
  int32_t cumulativeLost = 0;
  uint32_t extendedHighestSeq = 0;
  uint32_t jitter = 0;
  std::string codecName = "unknown";
};

// What a video channel's renderers are given, as a receive proxy hears it.
class FrameRenderedCallback {
 public:
  virtual void FrameRendered(int width, int height) = 0;

 protected:
  virtual ~FrameRenderedCallback() = default;
};

// A video channel's send figures. Latest: refreshed on every call. Window:
// a once-a-second copy whose rates are averaged over the samples of the
// last kWindowMs.
class SendStatisticsProxy {
 public:
  static constexpr int64_t kWindowMs = 2000;
  virtual ~SendStatisticsProxy() = default;
  virtual int channel() const = 0;
  virtual void SetEventCallback(StatisticsEventCallback callback) = 0;
  virtual VideoSendRecord GetLatest(int64_t* timeMs) = 0;
  virtual VideoSendRecord GetWindow(int64_t* timeMs) = 0;
  // The frame rate of the camera the collector observes.
  virtual int32_t CaptureFrameRate() = 0;
  // What the channel's encoder load and the observed camera report to.
  virtual CpuOveruseObserver* OveruseObserver() = 0;
  virtual ViECaptureObserver* CaptureObserver() = 0;
  // Told by the channel it is registered with (RegisterSendStatisticsProxy),
  // on its encoding threads: each encoded picture, and each captured frame
  // dropped before the encoder. Frames encoded, key frames and frames
  // dropped stay 0 until then.
  virtual void FrameEncoded(bool key) = 0;
  virtual void FrameDropped() = 0;
};

class ReceiveStatisticsProxy {
 public:
  virtual ~ReceiveStatisticsProxy() = default;
  virtual int channel() const = 0;
  virtual void SetEventCallback(StatisticsEventCallback callback) = 0;
  virtual VideoRecvRecord GetRecord(int64_t* timeMs) = 0;
  // Told by the channel it is registered with (RegisterReceiveStatistics-
  // Proxy), on its receive thread: each decoded picture. Frames decoded stay
  // 0 until then.
  virtual void FrameDecoded() = 0;
  // What the video engine's renderers of the channel tell, once handed to
  // it (ViERender::SetRenderStatisticsCallback): frames rendered stay 0
  // until then. Lives as long as the proxy.
  virtual FrameRenderedCallback* RenderCallback() = 0;
};

}  // namespace vantor_rtc
