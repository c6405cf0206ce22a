#include "RtmpHosterImpl.h"

#include <condition_variable>
#include <functional>
#include <mutex>

#include "aac_encoder.h"
#include "rtmp_kit_log.h"

RTMPHoster* RTMPHoster::Create(RTMPHosterEvent& event) { return new vantor_live_kit::RtmpHosterImpl(event); }

void RTMPHoster::Destory(RTMPHoster* host) {
  if (host == nullptr) return;
  RTMPHoster* self = host->Self();
  if (self != nullptr) delete self;
}

namespace vantor_live_kit {

namespace {

constexpr uint32_t kHostRunMessage = 1012;

// A task run on the worker thread while its poster waits.
struct SyncTask : vantor_live_rtc::MessageData {
  std::function<void()> task;
  std::mutex lock;
  std::condition_variable done;
  bool finished = false;
};

}  // namespace

VideoProfile ProfileOf(int profile) {
  switch (profile) {
    case 0:
      return {1280, 720, 1280, 720, 1280};
    case 1:
      return {1280, 720, 960, 540, 1024};
    case 2:
      return {640, 480, 640, 360, 768};
    case 4:
      return {640, 480, 640, 360, 384};
    default:
      return {640, 480, 640, 360, 512};
  }
}

RtmpHosterImpl::RtmpHosterImpl(RTMPHosterEvent& event) : event_(&event) {
  audioDevice_ = std::make_unique<VantorRtmpAudioDevice>();
  streamer_ = std::make_unique<VantorRtmpStreamerImpl>(*this);
  streamer_->SetVideoParameters(streamWidth_, streamHeight_, 512);
  workerThread_.SetName("RtmpHosterWorker");
  workerThread_.Start();
}

RtmpHosterImpl::~RtmpHosterImpl() {
  SetVideoCapturer(nullptr);
  StopRtmpStream();
  // The stop message may not have run yet: the thread handles what is due,
  // then the streamer stops its push itself.
  workerThread_.Stop();
  streamer_->StopPush();
  streamer_.reset();
  renderer_.reset();
  audioDevice_.reset();
}

void RtmpHosterImpl::OnMessage(vantor_live_rtc::Message* msg) {
  switch (msg->message_id) {
    case kHostStartMessage:
      streamer_->StartPush(url_.c_str());
      if (capturer_ == nullptr) streamer_->SetVideoEnable(false);
      break;
    case kHostStopMessage:
      streamer_->StopPush();
      break;
    case kHostRunMessage: {
      auto* task = static_cast<SyncTask*>(msg->pdata);
      task->task();
      std::lock_guard<std::mutex> guard(task->lock);
      task->finished = true;
      task->done.notify_all();
      // The poster owns the data.
      msg->pdata = nullptr;
      break;
    }
    default:
      break;
  }
}

void RtmpHosterImpl::SetAudioEnable(bool enable) { streamer_->SetAudioEnable(enable); }

void RtmpHosterImpl::SetLocalRender(void* window) {
  if (capturer_ != nullptr && renderer_ != nullptr) capturer_->RemoveSink(renderer_.get());
  renderer_.reset();
  if (window == nullptr) return;
  renderer_ = VideoRenderer::Create(window, captureWidth_, captureHeight_);
  if (capturer_ != nullptr && renderer_ != nullptr) capturer_->AddSink(renderer_.get());
}

void RtmpHosterImpl::ReplaceCapturer(std::unique_ptr<LiveCapturer> capturer) {
  RemoveCapturer();
  capturer_ = std::move(capturer);
  if (capturer_ == nullptr) return;
  if (renderer_ != nullptr) capturer_->AddSink(renderer_.get());
  capturer_->AddSink(&filter_);
  CaptureFormat wanted;
  wanted.width = captureWidth_;
  wanted.height = captureHeight_;
  wanted.intervalNs = kWantedFrameIntervalNs;
  wanted.fourcc = kFourccNV12;
  CaptureFormat best;
  if (!capturer_->GetBestCaptureFormat(wanted, &best)) {
    LIVE_LOG(LS_WARNING) << "Unsupported format:"
                         << " width=" << wanted.width << " height=" << wanted.height << ". Supported formats are:";
    for (const CaptureFormat& f : capturer_->SupportedFormats()) {
      LIVE_LOG(LS_WARNING) << "  " << FourccText(f.fourcc) << ":" << f.width << "x" << f.height << "x" << f.fps();
    }
    return;
  }
  capturer_->Start(best);
}

void RtmpHosterImpl::RemoveCapturer() {
  if (capturer_ == nullptr) return;
  if (renderer_ != nullptr) capturer_->RemoveSink(renderer_.get());
  capturer_->RemoveSink(&filter_);
  if (capturer_->IsRunning()) capturer_->Stop();
  capturer_.reset();
}

void RtmpHosterImpl::SetVideoCapturer(void* window) {
  std::unique_ptr<LiveCapturer> capturer;
  if (window != nullptr) {
    SetLocalRender(window);
    for (const std::string& name : LiveCapturer::DeviceNames()) {
      capturer = LiveCapturer::Create(name);
      if (capturer != nullptr) break;
    }
  }
  SyncTask task;
  task.task = [&] {
    if (window != nullptr) {
      ReplaceCapturer(std::move(capturer));
    } else {
      RemoveCapturer();
    }
  };
  workerThread_.Post(this, kHostRunMessage, &task);
  std::unique_lock<std::mutex> guard(task.lock);
  task.done.wait(guard, [&] { return task.finished; });
  if (window == nullptr) SetLocalRender(nullptr);
}

void RtmpHosterImpl::SetVideoProfile(int profile) {
  const VideoProfile p = ProfileOf(profile);
  captureWidth_ = p.captureWidth;
  captureHeight_ = p.captureHeight;
  streamWidth_ = p.streamWidth;
  streamHeight_ = p.streamHeight;
  streamer_->SetVideoParameters(streamWidth_, streamHeight_, p.kbps);
}

void RtmpHosterImpl::StartRtmpStream(const char* url) {
  if (streaming_) return;
  streaming_ = true;
  filter_.AddSink(streamer_->h264Encoder());
  audioDevice_->StartRecord(this, 44100, 2);
  url_ = url != nullptr ? url : "";
  workerThread_.PostDelayed(kHostStartDelayMs, this, kHostStartMessage);
}

void RtmpHosterImpl::StopRtmpStream() {
  if (!streaming_) return;
  streaming_ = false;
  audioDevice_->StopRecord();
  filter_.RemoveSink(streamer_->h264Encoder());
  workerThread_.Post(this, kHostStopMessage);
}

void RtmpHosterImpl::OnRecordedData(const void* samples, int samplesPerChannel, int, int channels, int sampleRate,
                                    int delayMs) {
  AudioSinkFrame frame;
  frame.data = static_cast<const int16_t*>(samples);
  frame.samplesPerChannel = samplesPerChannel;
  frame.sampleRate = sampleRate;
  frame.channels = channels;
  frame.delayMs = delayMs;
  streamer_->aacEncoder()->OnAudioData(frame);
}

}  // namespace vantor_live_kit
