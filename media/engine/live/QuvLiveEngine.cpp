#include "QuvLiveEngine.h"

#include "Quv_AVCacher.h"
#include "Quv_RtmpPuller.h"

namespace vantor_rtc {
namespace {

QuvLiveEngine* g_instance = nullptr;

constexpr QuvLiveEngine::Profile kProfiles[] = {
    {1280, 720, 1280}, {640, 480, 1024}, {640, 480, 768}, {640, 480, 512}, {640, 480, 384},
};

}  // namespace

QuvLiveEngine* QuvLiveEngine::getInstance() {
  static const char* const kName = "vantor_rtc::QuvLiveEngine::getInstance";
  WriteLogToFile("[QuvLiveEngine INFO] %s: start", kName);
  if (g_instance == nullptr) {
    WriteLogToFile("[QuvLiveEngine INFO] %s: create new live engine instance.", kName);
    g_instance = new QuvLiveEngine;
  }
  WriteLogToFile("[QuvLiveEngine INFO] %s: end", kName);
  return g_instance;
}

QuvLiveEngine* QuvLiveEngine::existingInstance() { return g_instance; }

void QuvLiveEngine::releaseInstance() {
  delete g_instance;
  g_instance = nullptr;
}

QuvLiveEngine::Profile QuvLiveEngine::profileSettings(int profile) {
  if (profile >= 0 && profile < static_cast<int>(sizeof kProfiles / sizeof kProfiles[0])) return kProfiles[profile];
  return {640, 480, 0};
}

QuvLiveEngine::~QuvLiveEngine() {
  // The publisher's stop ends the controller's reports.
  if (publisher_) publisher_->stop();
  if (puller_) puller_->stop();
  std::lock_guard<std::mutex> guard(reportLock_);
  publisher_.reset();
  machine_.reset();
  puller_.reset();
  controller_.reset();
}

void QuvLiveEngine::ensureMachine() {
  if (machine_) return;
  std::lock_guard<std::mutex> guard(reportLock_);
  machine_.reset(new QuvMediaMachine);
}

int QuvLiveEngine::setVideoProfile(int frameRate, int cameraIndex, bool adaptBitrate, int rotation, int profile) {
  ensureMachine();
  adaptBitrate_ = adaptBitrate;
  const Profile p = profileSettings(profile);
  return machine_->setVideoCaptureInfo(cameraIndex, rotation, frameRate, p.bitrate, p.width, p.height);
}

int QuvLiveEngine::setPreviewViewer(void* window) {
  if (window == nullptr) return -1;
  ensureMachine();
  machine_->setVideoPreview(window);
  return 0;
}

int QuvLiveEngine::startPublish(const std::string& url, LiveStatusCallback callback) {
  static const char* const kName = "vantor_rtc::QuvLiveEngine::startPublish";
  WriteLogToFile("[QuvLiveEngine INFO] %s: start", kName);
  if (publishing_ || playing_) {
    WriteLogToFile("[QuvLiveEngine INFO] %s: end", kName);
    return 0;
  }
  publishing_ = true;
  ensureMachine();
  machine_->initMediaEngine(nullptr);
  if (!controller_) {
    controller_.reset(new Quv_RTMP_BitrateController);
    controller_->setCallback(this);
  }
  if (!publisher_) {
    publisher_.reset(new QuvRtmpPublisher(callback, controller_.get()));
    machine_->setPublisher(publisher_.get());
  }
  publisher_->start(url);
  return machine_->startCapture();
}

std::unique_ptr<Quv_MediaPullerBase> QuvLiveEngine::createPuller(const std::string& url,
                                                                  LiveStatusCallback callback) {
  if (url.compare(0, 4, "rtmp") != 0) return nullptr;
  return std::unique_ptr<Quv_MediaPullerBase>(new Quv_RtmpPuller(callback));
}

int QuvLiveEngine::startPlay(const std::string& url, LiveStatusCallback callback) {
  static const char* const kName = "vantor_rtc::QuvLiveEngine::startPlay";
  WriteLogToFile("[QuvLiveEngine INFO] %s: start", kName);
  if (publishing_ || playing_) {
    WriteLogToFile("[QuvLiveEngine INFO] %s: end with code: %d", kName, -1);
    return 0;
  }
  playing_ = true;
  ensureMachine();
  if (!puller_) {
    puller_ = createPuller(url, callback);
    if (!puller_) {
      WriteLogToFile("[QuvLiveEngine INFO] %s: create media puller faild.", kName);
      return -1;
    }
    puller_->setReceiverCallback(machine_.get());
    machine_->initMediaEngine(puller_->getCacher());
  }
  puller_->start(url);
  const int ret = machine_->startPlayout();
  WriteLogToFile("[QuvLiveEngine INFO] %s: end with code: %d", kName, ret);
  return 0;
}

int QuvLiveEngine::stopPlay() {
  static const char* const kName = "vantor_rtc::QuvLiveEngine::stopPlay";
  WriteLogToFile("[QuvLiveEngine INFO] %s: start", kName);
  int ret = -1;
  if (playing_) {
    if (puller_) puller_->stop();
    if (machine_) {
      ret = machine_->stopPlayout();
      machine_->uninitMediaEngine();
    }
    std::lock_guard<std::mutex> guard(reportLock_);
    machine_.reset();
    puller_.reset();
  }
  playing_ = false;
  WriteLogToFile("[QuvLiveEngine INFO] %s: end with code: %d", kName, ret);
  return ret;
}

int QuvLiveEngine::stopPublish() {
  static const char* const kName = "vantor_rtc::QuvLiveEngine::stopPublish";
  WriteLogToFile("[QuvLiveEngine INFO] %s: start", kName);
  if (!publishing_) {
    WriteLogToFile("[QuvLiveEngine INFO] %s: stop", kName);
    return 0;
  }
  int ret = -1;
  {
    // Reports wait until the machine is gone, and find none after.
    std::lock_guard<std::mutex> guard(reportLock_);
    if (machine_) {
      ret = machine_->stopCapture();
      machine_->uninitMediaEngine();
    }
    machine_.reset();
  }
  if (publisher_) publisher_->stop();
  {
    std::lock_guard<std::mutex> guard(reportLock_);
    publisher_.reset();
  }
  publishing_ = false;
  WriteLogToFile("[QuvLiveEngine INFO] %s: stop with code: %d", kName, ret);
  return ret;
}

int QuvLiveEngine::switchCamera(int index) {
  if (!machine_) return -1;
  if (!publishing_) return 0;
  return machine_->switchCamera(index);
}

int QuvLiveEngine::setFrameDegree(int degrees) {
  if (!publishing_ || !machine_) return -1;
  return machine_->setCaptureFrameDegree(degrees);
}

int QuvLiveEngine::enableBeauty(bool on) {
  if (!machine_) return -1;
  return machine_->enableBeauty(on);
}

void QuvLiveEngine::onBitrateUpdate(int bytesPerSecond) {
  const int kbit = bytesPerSecond * 8 / 1000;
  const int profile = kbit > 1280 ? 0 : kbit > 1024 ? 1 : kbit > 768 ? 2 : kbit > 512 ? 3 : 4;
  const Profile p = profileSettings(profile);
  std::lock_guard<std::mutex> guard(reportLock_);
  if (adaptBitrate_ && machine_) machine_->setVideoFrameProperty(p.bitrate, p.width, p.height);
}

void QuvLiveEngine::onSendCongestion() {
  std::lock_guard<std::mutex> guard(reportLock_);
  if (publisher_) publisher_->requestFlush();
}

}  // namespace vantor_rtc
