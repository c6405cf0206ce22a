// The local media recorder: the first camera and the microphone into one
// file, outside any call, through private channels of the engine that send
// nothing (the recorder is their transport and their packetizer).
//
// Threads: the engines call OnAudioPacket (device thread) and OnVideoPacket
// (capture thread); "RecordVideo_Thread" and "RecordAudio_Thread" drain the
// queues into the muxer; the owner starts and stops. The queue lock guards
// both queues, the muxer lock the muxer; a pass takes an entry under the
// first and writes it under the second. Stop deletes the channels (no more
// callbacks) before it stops the threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "RecordFrame.h"
#include "h264_record.h"
#include "webrtc/common_types.h"
#include "webrtc/system_wrappers.h"
#include "webrtc/video_codec.h"
#include "webrtc/video_engine.h"
#include "webrtc/voice_engine.h"

namespace vantor_rtc {

struct RecordLocalSettings {
  static constexpr int kAudioPayloadType = 107;
  static constexpr int kAudioRate = 8000;
  static constexpr int kAudioPacketSamples = 160;
  static constexpr int kVideoPayloadType = 98;
  static constexpr int kWidth = 320;
  static constexpr int kHeight = 240;
  static constexpr int kFrameRate = 15;
  static constexpr int kBitrateKbit = 2000;
  // A queue takes a new entry while it holds at most this many.
  static constexpr unsigned int kQueueTakesUpTo = 100;
  static constexpr unsigned long kVideoWaitMs = 100;
  static constexpr unsigned long kAudioWaitMs = 200;
};

class RecordLocal : public Transport, public AudioPacketizationCallback, public VCMPacketizationCallback {
 public:
  // Initialises the voice and video engines when they do not exist yet.
  RecordLocal();
  ~RecordLocal() override;
  RecordLocal(const RecordLocal&) = delete;
  RecordLocal& operator=(const RecordLocal&) = delete;

  // 0; -1 for a null or over-long name, or while a recording runs (which
  // goes on). Failures of the steps are logged only.
  int Start(const char* fileName, int previewWindow);
  // Stops a running recording; nothing when not recording.
  void Stop();
  bool IsRecording() const { return recording_; }

  int32_t OnAudioPacket(FrameType frameType, uint8_t payloadType, uint32_t timeStamp, const uint8_t* payload,
                        size_t length, const RTPFragmentationHeader* fragmentation);
  int32_t OnVideoPacket(uint8_t payloadType, const EncodedImage& image, const RTPFragmentationHeader& fragmentation,
                        const RTPVideoHeader* videoHeader);

  // Transport: every packet is accepted and dropped.
  int SendPacket(int channel, const void* data, size_t length) override;
  int SendRTCPPacket(int channel, const void* data, size_t length) override;
  int32_t SendData(FrameType frameType, uint8_t payloadType, uint32_t timeStamp, const uint8_t* payloadData,
                   size_t payloadSize, const RTPFragmentationHeader* fragmentation) override;
  int32_t SendData(uint8_t payloadType, const EncodedImage& encodedImage,
                   const RTPFragmentationHeader& fragmentationHeader, const RTPVideoHeader* rtpVideoHdr) override;

  // Tests: queue sizes, frames offered so far, and the muxer lock held from
  // outside (a blocked muxer).
  unsigned int VideoQueueSize();
  uint64_t VideoFramesOffered() const { return videoOffered_; }
  void LockMuxerForTest() { muxerLock_->Enter(); }
  void UnlockMuxerForTest() { muxerLock_->Leave(); }

 private:
  struct Camera {
    int index = 0;
    std::string name;
    std::string uniqueId;
  };
  bool InitRecord();
  void StartRecord();
  bool InitCapture();
  void SetAudioCodec(const char* name, int rate, int channels);
  void SetVideoCodec(const char* name);
  void EnumerateCameras();
  int StartCapture();
  int StartCaptureAndSend();
  void StopCaptureAndSend();
  void DeleteChannels();
  void UnInitRecord();
  void StopRecord();
  bool ProcessVideoData();
  bool ProcessAudioData();
  static bool VideoRun(void* self) { return static_cast<RecordLocal*>(self)->ProcessVideoData(); }
  static bool AudioRun(void* self) { return static_cast<RecordLocal*>(self)->ProcessAudioData(); }

  int previewWindow_ = 0;
  VoiceEngine* voe_ = nullptr;
  VideoEngine* vie_ = nullptr;
  char fileName_[h264_record::kMaxFileName + 1] = {};
  int cameraIndex_ = 0;
  std::vector<Camera> cameras_;
  int captureId_ = -1;
  int audioChannel_ = -1;
  int videoChannel_ = -1;
  std::atomic<bool> recording_{false};
  int captureWidth_ = RecordLocalSettings::kWidth;
  int captureHeight_ = RecordLocalSettings::kHeight;
  int videoBitrate_ = RecordLocalSettings::kBitrateKbit;
  int frameRate_ = RecordLocalSettings::kFrameRate;
  int samplesPerPayload_ = 0;
  int sampleRate_ = 0;
  ListWrapper videoQueue_;  // RecordFrame
  ListWrapper audioQueue_;  // std::vector<int16_t>
  std::atomic<uint64_t> videoOffered_{0};
  h264_record* muxer_ = nullptr;
  ThreadWrapper* videoThread_ = nullptr;
  ThreadWrapper* audioThread_ = nullptr;
  EventWrapper* videoEvent_ = nullptr;
  EventWrapper* audioEvent_ = nullptr;
  CriticalSectionWrapper* muxerLock_;
  CriticalSectionWrapper* queueLock_;
};

}  // namespace vantor_rtc
