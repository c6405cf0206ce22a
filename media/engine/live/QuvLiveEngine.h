// The process-wide live engine: one live stream at a time, published (the
// camera and microphone to an RTMP server) or played (one RTMP stream on
// the loudspeaker and in the preview window). Each stream has its own
// media machine, destroyed at the stream's end; publishing adds an RTMP
// publisher and the bitrate controller's reports, playing an RTMP puller
// with its play cache.
//
// The methods run on the caller's (the call layer's media) thread;
// onBitrateUpdate and onSendCongestion on the bitrate controller's. A
// report and the destruction of the machine or publisher exclude each
// other (reportLock_), so a report never reaches a machine stopPublish is
// destroying.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "LiveStatus.h"
#include "QuvMediaMachine.h"
#include "QuvRtmpPublisher.h"
#include "Quv_MediaPullerBase.h"
#include "Quv_RTMP_BitrateController.h"

namespace vantor_rtc {

class QuvLiveEngine : public Quv_RTMP_BitrateControllerCallback {
 public:
  struct Profile {
    int width;
    int height;
    int bitrate;  // kbit/s
  };

  static QuvLiveEngine* getInstance();
  // The instance when one exists, without creating one.
  static QuvLiveEngine* existingInstance();
  static void releaseInstance();
  static Profile profileSettings(int profile);

  ~QuvLiveEngine() override;

  int setVideoProfile(int frameRate, int cameraIndex, bool adaptBitrate, int rotation, int profile);
  int setPreviewViewer(void* window);
  int startPublish(const std::string& url, LiveStatusCallback callback);
  int startPlay(const std::string& url, LiveStatusCallback callback);
  int stopPlay();
  int stopPublish();
  int switchCamera(int index);
  int setFrameDegree(int degrees);
  int enableBeauty(bool on);
  void onBitrateUpdate(int bytesPerSecond) override;
  void onSendCongestion() override;

  // Tests: what the engine holds.
  QuvMediaMachine* machine() const { return machine_.get(); }
  Quv_MediaPullerBase* puller() const { return puller_.get(); }
  bool publishing() const { return publishing_; }
  bool playing() const { return playing_; }

 private:
  QuvLiveEngine() = default;
  void ensureMachine();
  static std::unique_ptr<Quv_MediaPullerBase> createPuller(const std::string& url, LiveStatusCallback callback);

  std::unique_ptr<QuvMediaMachine> machine_;
  std::unique_ptr<QuvRtmpPublisher> publisher_;
  std::unique_ptr<Quv_MediaPullerBase> puller_;
  std::unique_ptr<Quv_RTMP_BitrateController> controller_;
  bool publishing_ = false;
  bool playing_ = false;
  bool adaptBitrate_ = false;
  std::mutex reportLock_;
};

}  // namespace vantor_rtc
