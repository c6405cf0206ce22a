// The call recorder: the local video as sent, the remote video as received
// and the screen (or a rectangle of one monitor) each into a file of its
// own, all with the same audio, the remote party mixed with the local
// microphone.
//
// Threads: the owner (the function interface's caller) starts and stops;
// the voice engine calls Process (OnAudioBlock) on its device thread, the
// video engine StoreReceivedFrame (OnReceivedFrame) on a receive thread
// and SendData (OnSentFrame) on a capture thread; the screen encoder calls
// Encoded (OnScreenEncoded) inside its encode call on "CaptureScreen".
// "RecordVideo_Thread" and "RecordAudio_Thread" run from construction to
// destruction and write to the muxers.
//
// Locks: screen, then video, then audio, then each muxer's own. The video
// lock guards the video queues and the clearing of a kind's flag with the
// deletion of its muxer; the audio lock guards the audio queues and is held
// by the audio pass while it writes; the screen lock guards frame
// preparation and the screen encoder. Starts take no lock: they create the
// muxer before they set the flag. The owner must detach the recorder from
// the engine (which waits for calls in flight) before deleting it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "CaptureScreen.h"
#include "RecordFrame.h"
#include "h264_record.h"
#include "webrtc/h264_coder.h"
#include "webrtc/system_wrappers.h"
#include "webrtc/video_codec.h"
#include "webrtc/voice_engine.h"

// The recorder's timing and bounds.
struct RecordVoipTimings {
  static constexpr unsigned long kVideoWaitMs = 100;
  static constexpr unsigned long kAudioWaitMs = 200;
  // The audio pass wakes once more microphone blocks than this wait.
  static constexpr unsigned int kAudioWakeBlocks = 5;
  static constexpr int kAudioBlocksPerPass = 21;
  // Each audio queue is cut to this many blocks after a pass.
  static constexpr unsigned int kAudioKeptBlocks = 10;
  static constexpr int kVideoFramesPerPass = 11;
};

class RecordVoip : public vantor_rtc::VoEMediaProcess,
                   public vantor_rtc::VCMFrameStorageCallback,
                   public vantor_rtc::EncodedImageCallback,
                   public vantor_rtc::VCMPacketizationCallback {
 public:
  RecordVoip();
  ~RecordVoip() override;
  RecordVoip(const RecordVoip&) = delete;
  RecordVoip& operator=(const RecordVoip&) = delete;

  // 0; -1 for a null or over-long name (a running recording goes on).
  int StartRecordLocalVideo(const char* fileName);
  // 0 (also when not recording); -2 when the file never got a video frame.
  int StopRecordLocalVideo();
  int StartRecordRemoteVideo(const char* fileName);
  int StopRecordRemoteVideo();
  // 0; -1 on every refusal (null or over-long name, frame rate 0 or below,
  // screen index outside the monitor table, no overlap with the monitor).
  int StartRecordScreen(const char* fileName, int bitrate, int frameRate, int screenIndex);
  int StartRecordScreenEx(const char* fileName, int bitrate, int frameRate, int screenIndex, int left, int top,
                          int width, int height);
  int StopRecordScreen();

  bool IsRecordingLocalVideo() const { return localActive_; }
  bool IsRecordingRemoteVideo() const { return remoteActive_; }
  bool IsRecordingScreen() const { return screenActive_; }
  bool IsRecording() const { return localActive_ || remoteActive_ || screenActive_; }

  // The screen's capture rectangle and interval of the last screen start.
  void ScreenCaptureRect(int* left, int* top, int* width, int* height) const;
  int CaptureIntervalMs() const { return captureInterval_; }
  // Passes of the capture thread so far, and the grabs among them.
  uint64_t CapturePasses() const { return capturePasses_; }
  uint64_t ScreenGrabs() const { return screenGrabs_; }
  // Frames of all kinds still waiting for the video pass.
  unsigned int QueuedVideoFrames();

  // A grabbed 24-bit bottom-up image to one key frame of the screen file.
  int CapturedScreeImage(uint8_t* pixels, int imageSize, int width, int height);

  // One pass of each thread; always true (run again).
  bool ProcessAudioData();
  bool ProcessVideoData();
  bool CaptureScreenLoop();

  void OnAudioBlock(int channel, vantor_rtc::ProcessingTypes type, const int16_t* samples, int length,
                    int samplingFreq, bool isStereo);
  void OnReceivedFrame(const vantor_rtc::EncodedVideoData& frame);
  void OnSentFrame(uint8_t payloadType, const vantor_rtc::EncodedImage& image,
                   const vantor_rtc::RTPFragmentationHeader& fragmentation, const vantor_rtc::RTPVideoHeader* header);
  void OnScreenEncoded(const vantor_rtc::EncodedImage& image, const vantor_rtc::CodecSpecificInfo* info,
                       const vantor_rtc::RTPFragmentationHeader* fragmentation);

  // The engine's callbacks.
  void Process(int channel, vantor_rtc::ProcessingTypes type, int16_t audio10ms[], int length, int samplingFreq,
               bool isStereo) override;
  int32_t StoreReceivedFrame(const vantor_rtc::EncodedVideoData& frameToStore) override;
  int32_t Encoded(const vantor_rtc::EncodedImage& image, const vantor_rtc::CodecSpecificInfo* info,
                  const vantor_rtc::RTPFragmentationHeader* fragmentation) override;
  int32_t SendData(uint8_t payloadType, const vantor_rtc::EncodedImage& encodedImage,
                   const vantor_rtc::RTPFragmentationHeader& fragmentationHeader,
                   const vantor_rtc::RTPVideoHeader* rtpVideoHdr) override;

  // Adds the microphone block into the playback block sample by sample,
  // saturating at the 16-bit range.
  static void MixInto(int16_t* playback, const int16_t* microphone, int count);

 private:
  struct AudioBlock {
    std::unique_ptr<int16_t[]> samples;
    int length = 0;
    int rate = 0;
  };
  enum Kind { kRemote = 0, kLocal = 1, kScreen = 2 };

  static bool AudioThreadRun(void* self) { return static_cast<RecordVoip*>(self)->ProcessAudioData(); }
  static bool VideoThreadRun(void* self) { return static_cast<RecordVoip*>(self)->ProcessVideoData(); }
  static bool CaptureThreadRun(void* self) { return static_cast<RecordVoip*>(self)->CaptureScreenLoop(); }
  int StartVideoKind(Kind kind, const char* fileName);
  int StopVideoKind(Kind kind);
  int StartScreen(const char* operation, const char* fileName, int bitrate, int frameRate, int screenIndex,
                  bool useRect, int left, int top, int width, int height);
  bool ScreenAudioReady() const;
  std::atomic<bool>& Active(Kind kind);
  h264_record*& Muxer(Kind kind);
  vantor_rtc::ListWrapper& Queue(Kind kind);
  static void ClearFrames(vantor_rtc::ListWrapper& list);
  static void ClearBlocks(vantor_rtc::ListWrapper& list);

  // Per kind.
  std::atomic<bool> remoteActive_{false}, localActive_{false}, screenActive_{false};
  char remoteFileName_[h264_record::kMaxFileName + 1] = {};
  char localFileName_[h264_record::kMaxFileName + 1] = {};
  char screenFileName_[h264_record::kMaxFileName + 1] = {};
  h264_record* _h264RecordRemote = nullptr;
  h264_record* _h264RecordLocal = nullptr;
  h264_record* _h264RecordScreen = nullptr;
  vantor_rtc::ListWrapper _remoteVideoList;
  vantor_rtc::ListWrapper _localVideoList;
  vantor_rtc::ListWrapper _screenVideoList;

  // Audio: blocks of AudioBlock, each with its own length and rate.
  vantor_rtc::ListWrapper _playbackList;
  vantor_rtc::ListWrapper _recordingList;
  int samplesPerBlock_ = 0;
  int sampleRate_ = -1;

  // Screen.
  CaptureScreen* _captureScreen = nullptr;
  vantor_rtc::H264Encoder* _screenEncoder = nullptr;
  vantor_rtc::ThreadWrapper* captureThread_ = nullptr;
  std::unique_ptr<vantor_rtc::EventWrapper> captureWake_;
  int screenIndex_ = -1;
  int captureLeft_ = 0, captureTop_ = 0, captureWidth_ = 0, captureHeight_ = 0;
  int bitrate_ = 640;
  int frameRate_ = 10;
  std::atomic<int> captureInterval_{100};
  std::atomic<uint64_t> capturePasses_{0}, screenGrabs_{0};

  // Threads and locks.
  vantor_rtc::ThreadWrapper* videoThread_ = nullptr;
  vantor_rtc::ThreadWrapper* audioThread_ = nullptr;
  vantor_rtc::EventWrapper* videoEvent_ = nullptr;
  vantor_rtc::EventWrapper* audioEvent_ = nullptr;
  vantor_rtc::CriticalSectionWrapper* videoLock_;
  vantor_rtc::CriticalSectionWrapper* audioLock_;
  vantor_rtc::CriticalSectionWrapper* screenLock_;
};
