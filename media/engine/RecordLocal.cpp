#include "RecordLocal.h"

#include <cstring>
#include <memory>

#include "QuvMedia.h"
#include "QuvMediaExport.h"

namespace vantor_rtc {

using quvmedia::Part;

RecordLocal::RecordLocal()
    : muxerLock_(CriticalSectionWrapper::CreateCriticalSection()),
      queueLock_(CriticalSectionWrapper::CreateCriticalSection()) {
  if (quvmedia::Voe() == nullptr) QuvMedia_init_audio();
  if (quvmedia::Vie() == nullptr) QuvMedia_init_video();
  voe_ = quvmedia::Voe();
  vie_ = quvmedia::Vie();
}

RecordLocal::~RecordLocal() {
  Stop();
  {
    CriticalSectionScoped guard(queueLock_);
    while (ListItem* item = videoQueue_.First()) {
      delete static_cast<RecordFrame*>(item->GetItem());
      videoQueue_.PopFront();
    }
    while (ListItem* item = audioQueue_.First()) {
      delete static_cast<std::vector<int16_t>*>(item->GetItem());
      audioQueue_.PopFront();
    }
  }
  delete queueLock_;
  delete muxerLock_;
}

int RecordLocal::Start(const char* fileName, int previewWindow) {
  if (fileName == nullptr || std::strlen(fileName) > h264_record::kMaxFileName) return -1;
  // A second start would make a second muxer and pair of threads for the
  // channels that already record.
  if (recording_) return -1;
  std::memcpy(fileName_, fileName, std::strlen(fileName) + 1);
  previewWindow_ = previewWindow;
  InitRecord();
  InitCapture();
  StartCaptureAndSend();
  recording_ = true;
  return 0;
}

void RecordLocal::StartRecord() {
  CriticalSectionScoped guard(muxerLock_);
  muxer_ = new h264_record();
  muxer_->set_file_name(fileName_);
}

bool RecordLocal::InitRecord() {
  StartRecord();
  videoEvent_ = EventWrapper::Create();
  audioEvent_ = EventWrapper::Create();
  videoThread_ = ThreadWrapper::CreateThread(&RecordLocal::VideoRun, this, kHighestPriority, "RecordVideo_Thread");
  audioThread_ = ThreadWrapper::CreateThread(&RecordLocal::AudioRun, this, kHighestPriority, "RecordAudio_Thread");
  if (videoThread_ == nullptr || audioThread_ == nullptr) {
    WriteLogToFile("[RECORD_LOCAL ERROR] %s create video thread or audio thread failed",
                   "vantor_rtc::RecordLocal::InitRecord");
    return false;
  }
  unsigned int id = 0;
  videoThread_->Start(id);
  audioThread_->Start(id);
  return true;
}

void RecordLocal::SetAudioCodec(const char* name, int rate, int channels) {
  CodecInst codec{};
  codec.pltype = RecordLocalSettings::kAudioPayloadType;
  std::snprintf(codec.plname, sizeof(codec.plname), "%s", name);
  codec.plfreq = rate;
  codec.pacsize = RecordLocalSettings::kAudioPacketSamples;
  codec.channels = channels;
  codec.rate = 128000;
  Part<VoECodec> c(voe_);
  if (c) c->SetSendCodec(audioChannel_, codec);
}

void RecordLocal::SetVideoCodec(const char* name) {
  VideoCodec codec;
  codec.qpMax = 0;
  codec.codecType = kVideoCodecH264;
  std::snprintf(codec.plName, sizeof(codec.plName), "%s", name);
  codec.plType = RecordLocalSettings::kVideoPayloadType;
  codec.width = static_cast<uint16_t>(captureWidth_);
  codec.height = static_cast<uint16_t>(captureHeight_);
  codec.startBitrate = static_cast<uint32_t>(videoBitrate_);
  codec.maxBitrate = static_cast<uint32_t>(videoBitrate_ * 2);
  codec.minBitrate = static_cast<uint32_t>(videoBitrate_ / 2);
  codec.targetBitrate = static_cast<uint32_t>(videoBitrate_);
  codec.maxFramerate = static_cast<uint8_t>(frameRate_);
  codec.mode = kRealtimeVideo;
  Part<ViECodec> c(vie_);
  if (c) c->SetSendCodec(videoChannel_, codec);
}

bool RecordLocal::InitCapture() {
  const char* op = "vantor_rtc::RecordLocal::InitCapture";
  WriteLogToFile("[RECORD_LOCAL INFO] %s begins...\n", op);
  if (voe_ == nullptr || vie_ == nullptr) {
    WriteLogToFile("[RECORD_LOCAL ERROR] %s voe or vie is NULL\n", op);
    return false;
  }
  if (audioChannel_ != -1) {
    WriteLogToFile("[RECORD_LOCAL ERROR] %s already init\n", op);
    return false;
  }
  {
    Part<VoEBase> base(voe_);
    Part<VoENetwork> network(voe_);
    audioChannel_ = base ? base->CreateChannel() : -1;
    if (network && audioChannel_ >= 0) {
      network->SetExternalTransport(audioChannel_, *this);
      network->SetExternalPacketization(audioChannel_, this);
    }
  }
  SetAudioCodec("L16", RecordLocalSettings::kAudioRate, 1);
  {
    Part<ViEBase> base(vie_);
    Part<ViENetwork> network(vie_);
    if (base) base->CreateChannel(videoChannel_, 0);
    if (network && videoChannel_ >= 0) {
      network->RegisterSendTransport(videoChannel_, *this);
      network->RegisterExternalPacketization(videoChannel_, static_cast<VCMPacketizationCallback*>(this));
    }
  }
  SetVideoCodec("H264");
  return true;
}

void RecordLocal::EnumerateCameras() {
  Part<ViECapture> capture(vie_);
  if (!capture) return;
  const int count = capture->NumberOfCaptureDevices();
  for (int i = 0; i < count; ++i) {
    char name[256] = {}, id[256] = {};
    if (capture->GetCaptureDevice(static_cast<unsigned>(i), name, sizeof(name), id, sizeof(id)) != 0) continue;
    cameras_.push_back(Camera{i, name, id});
  }
}

int RecordLocal::StartCapture() {
  if (cameras_.empty()) EnumerateCameras();
  if (cameraIndex_ >= static_cast<int>(cameras_.size())) return -1;
  Part<ViECapture> capture(vie_);
  if (!capture) return -1;
  if (captureId_ != -1) capture->StopCapture(captureId_);
  const Camera& camera = cameras_[static_cast<size_t>(cameraIndex_)];
  if (capture->AllocateCaptureDevice(camera.uniqueId.c_str(), 256, captureId_, nullptr) != 0) return -1;
  RotateCapturedFrame orientation = RotateCapturedFrame_0;
  capture->GetOrientation(camera.uniqueId.c_str(), orientation);
  capture->SetRotateCapturedFrames(captureId_, orientation);
  CaptureCapability capability;
  capability.width = captureWidth_;
  capability.height = captureHeight_;
  capability.maxFPS = frameRate_;
  capture->StartCapture(captureId_, capability);
  capture->ConnectCaptureDevice(captureId_, videoChannel_);
  if (previewWindow_ != 0) {
    capture->SetLocalVideoWindow(captureId_, reinterpret_cast<void*>(static_cast<intptr_t>(previewWindow_)));
  }
  return 0;
}

int RecordLocal::StartCaptureAndSend() {
  StartCapture();
  {
    Part<ViEBase> base(vie_);
    if (base) base->StartSend(videoChannel_);
  }
  {
    Part<VoEBase> base(voe_);
    if (base) {
      base->StartRecord();
      base->StartSend(audioChannel_);
    }
  }
  Part<ViERTP_RTCP> rtp(vie_);
  if (rtp) rtp->RequestKeyFrame(videoChannel_);
  return 0;
}

void RecordLocal::StopCaptureAndSend() {
  {
    Part<ViECapture> capture(vie_);
    if (captureId_ != -1 && capture) {
      if (previewWindow_ != 0) {
        Part<ViERender> render(vie_);
        if (render) {
          render->StopRender(captureId_);
          render->RemoveRenderer(captureId_);
        }
      }
      capture->DisconnectCaptureDevice(videoChannel_);
      capture->StopCapture(captureId_);
      capture->ReleaseCaptureDevice(captureId_);
    }
    captureId_ = -1;
  }
  {
    Part<ViEBase> base(vie_);
    if (base && videoChannel_ >= 0) base->StopSend(videoChannel_);
  }
  Part<VoEBase> base(voe_);
  if (base) {
    base->StopRecord();
    if (audioChannel_ >= 0) base->StopSend(audioChannel_);
  }
}

void RecordLocal::DeleteChannels() {
  if (audioChannel_ == -1 || videoChannel_ == -1) return;
  {
    Part<VoENetwork> network(voe_);
    if (network) {
      network->DeRegisterExternalTransport(audioChannel_);
      network->DeRegisterExternalPacketization(audioChannel_);
    }
    Part<ViENetwork> videoNetwork(vie_);
    if (videoNetwork) {
      videoNetwork->DeregisterSendTransport(videoChannel_);
      videoNetwork->DeRegisterExternalPacketization(videoChannel_);
    }
  }
  Part<VoEBase> voiceBase(voe_);
  Part<ViEBase> videoBase(vie_);
  if (voiceBase) voiceBase->DeleteChannel(audioChannel_);
  if (videoBase) videoBase->DeleteChannel(videoChannel_);
  audioChannel_ = -1;
  videoChannel_ = -1;
}

void RecordLocal::StopRecord() {
  CriticalSectionScoped guard(muxerLock_);
  if (muxer_ != nullptr) {
    muxer_->close();
    delete muxer_;
    muxer_ = nullptr;
  }
}

void RecordLocal::UnInitRecord() {
  const char* op = "vantor_rtc::RecordLocal::UnInitRecord";
  StopRecord();
  if (videoThread_ != nullptr) videoThread_->SetNotAlive();
  if (audioThread_ != nullptr) audioThread_->SetNotAlive();
  if (videoEvent_ != nullptr) videoEvent_->Set();
  if (audioEvent_ != nullptr) audioEvent_->Set();
  if (videoThread_ != nullptr) {
    if (videoThread_->Stop()) {
      delete videoEvent_;
      delete videoThread_;
      videoEvent_ = nullptr;
    } else {
      WriteLogToFile("[RECORD_LOCAL ERROR] %s RecordLocal failed to stop video thread, leaking\n", op);
    }
    videoThread_ = nullptr;
  }
  if (audioThread_ != nullptr) {
    if (audioThread_->Stop()) {
      delete audioEvent_;
      delete audioThread_;
      audioEvent_ = nullptr;
    } else {
      WriteLogToFile("[RECORD_LOCAL ERROR] %s RecordLocal failed to stop audio thread, leaking\n", op);
    }
    audioThread_ = nullptr;
  }
}

void RecordLocal::Stop() {
  if (!recording_) return;
  StopCaptureAndSend();
  DeleteChannels();
  UnInitRecord();
  recording_ = false;
}

// ------------------------------------------------------------ intake

int32_t RecordLocal::OnAudioPacket(FrameType, uint8_t, uint32_t, const uint8_t* payload, size_t length,
                                   const RTPFragmentationHeader*) {
  if (payload == nullptr || length == 0) return 0;
  samplesPerPayload_ = static_cast<int>(length / 2);
  sampleRate_ = RecordLocalSettings::kAudioRate;
  {
    CriticalSectionScoped guard(queueLock_);
    if (audioQueue_.GetSize() <= RecordLocalSettings::kQueueTakesUpTo) {
      // L16 payloads carry the samples in network byte order.
      auto* samples = new std::vector<int16_t>(length / 2);
      for (size_t i = 0; i < samples->size(); ++i) {
        (*samples)[i] = static_cast<int16_t>((payload[2 * i] << 8) | payload[2 * i + 1]);
      }
      audioQueue_.PushBack(samples);
    }
  }
  if (audioEvent_ != nullptr) audioEvent_->Set();
  return 0;
}

int32_t RecordLocal::OnVideoPacket(uint8_t, const EncodedImage& image, const RTPFragmentationHeader& fragmentation,
                                   const RTPVideoHeader*) {
  if (image._buffer == nullptr || image._size == 0 || !image._completeFrame) return 0;
  ++videoOffered_;
  const size_t fragments = fragmentation.fragmentationVectorSize();
  auto* record = new RecordFrame;
  record->timeStamp = image._timeStamp;
  record->width = image._encodedWidth;
  record->height = image._encodedHeight;
  record->completeFrame = image._completeFrame;
  record->frameType = image._frameType;
  record->fragmentation = fragmentation;
  record->payload = new uint8_t[image._length + 4 * fragments];
  size_t at = 0;
  for (size_t i = 0; i < fragments; ++i) {
    const size_t offset = fragmentation.fragmentationOffset[i];
    const size_t length = fragmentation.fragmentationLength[i];
    if (offset > image._length || length > image._length - offset) continue;
    static const uint8_t kStartCode[4] = {0, 0, 0, 1};
    std::memcpy(record->payload + at, kStartCode, 4);
    std::memcpy(record->payload + at + 4, image._buffer + offset, length);
    at += 4 + length;
  }
  record->payloadLength = at;
  {
    CriticalSectionScoped guard(queueLock_);
    if (videoQueue_.GetSize() <= RecordLocalSettings::kQueueTakesUpTo) {
      videoQueue_.PushBack(record);
      record = nullptr;
    }
  }
  delete record;
  if (videoEvent_ != nullptr) videoEvent_->Set();
  return 0;
}

unsigned int RecordLocal::VideoQueueSize() {
  CriticalSectionScoped guard(queueLock_);
  return videoQueue_.GetSize();
}

int RecordLocal::SendPacket(int, const void*, size_t) { return 0; }
int RecordLocal::SendRTCPPacket(int, const void*, size_t) { return 0; }

int32_t RecordLocal::SendData(FrameType frameType, uint8_t payloadType, uint32_t timeStamp, const uint8_t* payloadData,
                              size_t payloadSize, const RTPFragmentationHeader* fragmentation) {
  return OnAudioPacket(frameType, payloadType, timeStamp, payloadData, payloadSize, fragmentation);
}

int32_t RecordLocal::SendData(uint8_t payloadType, const EncodedImage& encodedImage,
                              const RTPFragmentationHeader& fragmentationHeader, const RTPVideoHeader* rtpVideoHdr) {
  return OnVideoPacket(payloadType, encodedImage, fragmentationHeader, rtpVideoHdr);
}

// ------------------------------------------------------------ passes

bool RecordLocal::ProcessVideoData() {
  if (videoEvent_->Wait(RecordLocalSettings::kVideoWaitMs) != kEventSignaled) return true;
  while (true) {
    std::unique_ptr<RecordFrame> frame;
    {
      CriticalSectionScoped guard(queueLock_);
      if (videoQueue_.Empty()) break;
      frame.reset(static_cast<RecordFrame*>(videoQueue_.First()->GetItem()));
      videoQueue_.PopFront();
    }
    CriticalSectionScoped guard(muxerLock_);
    if (muxer_ != nullptr) {
      muxer_->write_video_data(frame->payload, static_cast<int>(frame->payloadLength), frame->timeStamp);
    }
  }
  return true;
}

bool RecordLocal::ProcessAudioData() {
  if (audioEvent_->Wait(RecordLocalSettings::kAudioWaitMs) != kEventSignaled) return true;
  while (true) {
    std::unique_ptr<std::vector<int16_t>> samples;
    {
      CriticalSectionScoped guard(queueLock_);
      if (audioQueue_.Empty()) break;
      samples.reset(static_cast<std::vector<int16_t>*>(audioQueue_.First()->GetItem()));
      audioQueue_.PopFront();
    }
    CriticalSectionScoped guard(muxerLock_);
    if (muxer_ != nullptr) {
      muxer_->write_audio_data(samples->data(), static_cast<int>(samples->size()), RecordLocalSettings::kAudioRate);
    }
  }
  return true;
}

}  // namespace vantor_rtc
