// The live engine's bridge to the voice and video engine, one per live
// stream. Publishing: the camera is captured, previewed and encoded to
// H.264 by the video channel, whose encoded frames come here (external
// packetization) and go to the publisher with 4-byte start codes; the
// microphone's 10 ms blocks come here from the voice channel and go to the
// publisher as ADTS AAC (44,100 Hz mono). Playing: the AV cacher is the
// voice engine's audio transport, and the H.264 units it releases enter
// the video channel's receive path through the receive entry the channel
// handed over (SetRtpData); the channel decodes and renders them into the
// same window.
//
// Threads: the live engine's caller thread runs everything but SendPacket
// and the two SendData forms (the engines' threads), onAvcDataComing (the
// cacher's play thread) and setVideoFrameProperty (also the bitrate
// controller's, which the live engine keeps from overlapping with the
// machine's destruction). The publisher, when set, must outlive the
// machine's channels.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "AacCodec.h"
#include "LiveStatus.h"
#include "webrtc/audio_device.h"
#include "webrtc/common_types.h"
#include "webrtc/resampler.h"
#include "webrtc/video_engine.h"
#include "webrtc/voice_engine.h"

namespace vantor_rtc {

// Ports and payload types of the machine's channels. The receivers bind to
// 127.0.0.1 only: the machine's media never arrives over the network.
struct QuvMediaMachinePorts {
  static constexpr int kAudioFirstPort = 8000;
  static constexpr int kAudioLastPort = 8100;
  static constexpr int kVideoPort = 8010;
  static constexpr int kAudioPayloadType = 113;
  static constexpr int kVideoPayloadType = 98;
};

class QuvMediaMachine : public Transport,
                        public AudioPacketizationCallback,
                        public ViEExternalPacketization,
                        public Quv_ReceiverCallback {
 public:
  static constexpr int kDefaultWidth = 960;
  static constexpr int kDefaultHeight = 540;
  static constexpr int kDefaultFrameRate = 15;
  static constexpr int kDefaultBitrate = 768;
  static constexpr int kAacRate = 44100;
  static constexpr int kSendRate = 16000;
  static constexpr size_t kMaxResampled = 3840;
  static constexpr const char* kLoopback = "127.0.0.1";

  QuvMediaMachine();
  ~QuvMediaMachine() override;
  QuvMediaMachine(const QuvMediaMachine&) = delete;
  QuvMediaMachine& operator=(const QuvMediaMachine&) = delete;

  bool initMediaEngine(AudioTransport* transport);
  int uninitMediaEngine();
  int setVideoCaptureInfo(int cameraIndex, int rotation, int frameRate, int bitrate, int width, int height);
  int setVideoPreview(void* window);
  void setPublisher(Quv_CapturerCallback* publisher) { publisher_ = publisher; }
  int startCapture();
  int stopCapture();
  int startPlayout();
  int stopPlayout();
  int switchCamera(int index);
  int setCaptureFrameDegree(int degrees);
  int setVideoFrameProperty(int bitrate, int width, int height);
  // Skin smoothing of the camera's pictures (the capture's beauty face).
  int enableBeauty(bool on);

  // Transport: the channels' RTP and RTCP go nowhere; the channels hand
  // over their receive entries here (kind 0 audio, any other video).
  int SendPacket(int channel, const void* data, size_t length) override;
  int SendRTCPPacket(int channel, const void* data, size_t length) override;
  void SetRtpData(int channel, RtpData* entry, int kind) override;
  // The voice channel's encoded payloads (the machine's audio SendData):
  // the microphone's 10 ms L16 blocks go to the AAC encoder.
  int32_t SendData(FrameType frameType, uint8_t payloadType, uint32_t timeStamp, const uint8_t* payloadData,
                   size_t payloadSize, const RTPFragmentationHeader* fragmentation) override;
  // The video channel's encoded pictures (the machine's video SendData).
  int Packetize(int channel, const EncodedImage& image, const RTPFragmentationHeader* fragmentation) override;
  // 10 ms of 16-bit PCM at `rate` into AAC for the publisher.
  void encodeAudioFrame(const int16_t* pcm, int rate, int channels);

  void onAvcDataComing(const uint8_t* data, int size, uint32_t timestamp) override;
  // 10 ms of L16 (channels x 640 bytes) into the audio channel's receive
  // path; blocks shorter than that are refused.
  void on10MsecPcmDataComing(const uint8_t* data, int samples, int bytesPerSample, int sampleRate,
                             int channels) override;

  // What the machine holds (tests, the live engine).
  int width() const { return width_; }
  int height() const { return height_; }
  int bitrate() const { return bitrate_; }
  int frameRate() const { return frameRate_; }
  int captureId() const { return captureId_; }
  int audioChannel() const { return audioChannel_; }
  int videoChannel() const { return videoChannel_; }
  int audioPort() const { return audioPort_; }
  void* previewWindow() const { return preview_; }
  VideoEngine* videoEngine() const { return videoEngine_; }
  VoiceEngine* voiceEngine() const { return voiceEngine_; }
  RtpData* audioReceiveEntry() const { return audioEntry_; }
  RtpData* videoReceiveEntry() const { return videoEntry_; }
  // Tests: the process-wide SEI flag as a new process has it.
  static void resetSeiFlagForTest();

 private:
  int initAudioEngine(AudioTransport* transport);
  int initVideoEngine();
  int createAudioChannel();
  int createVideoChannel();
  int deleteAudioChannel();
  int deleteVideoChannel();
  int uninitAudioEngine();
  int uninitVideoEngine();
  int setH264Codec();
  int initCameraDevice();
  int doCameraCapture();
  int doCameraPreviewRender(int renderId);
  int doPlayingPreviewRender(int renderId);
  void shutdownCameraCapture();
  void stopRender(int renderId);
  int doAudioPlayout();

  struct Camera {
    int index;
    char name[256];
    char uniqueId[256];
  };

  VoiceEngine* voiceEngine_ = nullptr;
  VideoEngine* videoEngine_ = nullptr;
  int audioChannel_ = -1;
  int videoChannel_ = -1;
  int audioPort_ = -1;
  std::list<Camera> cameras_;
  int captureId_ = -1;
  std::atomic<RtpData*> audioEntry_{nullptr};
  std::atomic<RtpData*> videoEntry_{nullptr};
  uint16_t audioSequence_ = 0;
  uint16_t videoSequence_ = 0;
  void* preview_ = nullptr;
  std::atomic<int> bitrate_{kDefaultBitrate};
  std::atomic<int> width_{kDefaultWidth};
  std::atomic<int> height_{kDefaultHeight};
  std::atomic<int> frameRate_{kDefaultFrameRate};
  int cameraIndex_ = 0;
  int rotation_ = 0;
  std::atomic<Quv_CapturerCallback*> publisher_{nullptr};
  // The voice engine's thread: resampler, encoder, their buffers.
  Resampler resampler_;
  AacEncoder* aac_ = nullptr;
};

}  // namespace vantor_rtc
