#include "QuvMediaMachine.h"

#include <algorithm>
#include <cstring>

#include "LiveClock.h"
#include "QuvMedia.h"

namespace vantor_rtc {
namespace {

// A kit sub-interface taken for one operation and released after it.
template <class I, class Engine>
class Iface {
 public:
  explicit Iface(Engine* engine) : p_(engine != nullptr ? I::GetInterface(engine) : nullptr) {}
  ~Iface() {
    if (p_ != nullptr) p_->Release();
  }
  Iface(const Iface&) = delete;
  Iface& operator=(const Iface&) = delete;
  I* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  I* p_;
};

// Whether the last unit passed on was an SPS or a PPS (process-wide).
std::atomic<bool> g_afterParameterSet{false};

constexpr uint32_t kInjectedSsrc = 1;
constexpr int kPcmBlockBytes = 640;  // 10 ms of L16 at 32,000 Hz
constexpr int kPayloadRate = 32000;  // the rate a microphone payload is read at

CodecInst L16(int rate, int packetSize) {
  CodecInst codec{};
  codec.pltype = QuvMediaMachinePorts::kAudioPayloadType;
  std::strcpy(codec.plname, "L16");
  codec.plfreq = rate;
  codec.pacsize = packetSize;
  codec.channels = 2;
  codec.rate = rate * 16;
  return codec;
}

}  // namespace

void QuvMediaMachine::resetSeiFlagForTest() { g_afterParameterSet = false; }

QuvMediaMachine::QuvMediaMachine() = default;

QuvMediaMachine::~QuvMediaMachine() {
  if (videoChannel_ >= 0 || audioChannel_ >= 0 || videoEngine_ != nullptr || voiceEngine_ != nullptr) {
    uninitMediaEngine();
  }
  aac_enc_close(aac_);
}

bool QuvMediaMachine::initMediaEngine(AudioTransport* transport) {
  initAudioEngine(transport);
  initVideoEngine();
  createAudioChannel();
  return createVideoChannel() == 0;
}

int QuvMediaMachine::uninitMediaEngine() {
  deleteVideoChannel();
  deleteAudioChannel();
  uninitVideoEngine();
  return uninitAudioEngine();
}

int QuvMediaMachine::initAudioEngine(AudioTransport* transport) {
  voiceEngine_ = VoiceEngine::Create();
  if (voiceEngine_ == nullptr) {
    WriteLogToFile("media_init Create audio engine fail\n");
    return -1;
  }
  int error = 0;
  {
    // Playing: the device plays from the transport (the AV cacher).
    Iface<VoEBase, VoiceEngine> base(voiceEngine_);
    if (base->Init(nullptr, nullptr, transport) != 0) error = base->LastError();
  }
  if (error != 0) {
    WriteLogToFile("Init Voice Engine Error, error code is %d\n", error);
    VoiceEngine::Delete(voiceEngine_);
    voiceEngine_ = nullptr;
    return error;
  }
  Iface<VoEVolumeControl, VoiceEngine> volume(voiceEngine_);
  volume->SetMicVolume(255);
  if (videoEngine_ != nullptr) {
    Iface<ViEBase, VideoEngine> video(videoEngine_);
    video->SetVoiceEngine(voiceEngine_);
  }
  return 0;
}

int QuvMediaMachine::initVideoEngine() {
  videoEngine_ = VideoEngine::Create();
  if (videoEngine_ == nullptr) {
    WriteLogToFile("media_init Create Video engine fail\n");
    return -1;
  }
  Iface<ViEBase, VideoEngine> base(videoEngine_);
  if (base->Init() != 0) {
    const int error = base->LastError();
    WriteLogToFile("Init Video Engine error, error code is %d\n", error);
    VideoEngine::Delete(videoEngine_);
    videoEngine_ = nullptr;
    return error;
  }
  if (voiceEngine_ != nullptr) base->SetVoiceEngine(voiceEngine_);
  return 0;
}

int QuvMediaMachine::createAudioChannel() {
  Iface<VoEBase, VoiceEngine> base(voiceEngine_);
  Iface<VoENetwork, VoiceEngine> network(voiceEngine_);
  Iface<VoECodec, VoiceEngine> codec(voiceEngine_);
  if (!base || !network || !codec) return -1;
  audioChannel_ = base->CreateChannel();
  if (audioChannel_ < 0) return -1;
  int port = QuvMediaMachinePorts::kAudioFirstPort;
  while (port < QuvMediaMachinePorts::kAudioLastPort &&
         base->SetLocalReceiver(audioChannel_, port, port + 1, false, kLoopback) != 0) {
    port += 2;
  }
  if (port >= QuvMediaMachinePorts::kAudioLastPort) {
    port = QuvMediaMachinePorts::kAudioLastPort;
    base->SetLocalReceiver(audioChannel_, port, port + 1, false, kLoopback);
  }
  audioPort_ = port;
  base->SetSendDestination(audioChannel_, port + 2, kLoopback, port + 3, port + 4);
  network->SetExternalTransport(audioChannel_, *this);
  network->SetExternalPacketization(audioChannel_, this);
  codec->SetRecPayloadType(audioChannel_, L16(32000, 320));
  return codec->SetSendCodec(audioChannel_, L16(16000, 160));
}

int QuvMediaMachine::setH264Codec() {
  Iface<ViECodec, VideoEngine> codec(videoEngine_);
  if (!codec || videoChannel_ < 0) return -1;
  VideoCodec settings;
  settings.codecType = kVideoCodecH264;
  std::strcpy(settings.plName, "H264");
  settings.plType = QuvMediaMachinePorts::kVideoPayloadType;
  settings.width = static_cast<uint16_t>(width_.load());
  settings.height = static_cast<uint16_t>(height_.load());
  settings.startBitrate = static_cast<uint32_t>(bitrate_.load());
  settings.maxBitrate = static_cast<uint32_t>(2 * bitrate_);
  settings.minBitrate = static_cast<uint32_t>(bitrate_ / 2);
  settings.targetBitrate = static_cast<uint32_t>(bitrate_.load());
  settings.maxFramerate = static_cast<uint8_t>(frameRate_.load());
  codec->SetReceiveCodec(videoChannel_, settings);
  return codec->SetSendCodec(videoChannel_, settings);
}

int QuvMediaMachine::createVideoChannel() {
  Iface<ViEBase, VideoEngine> base(videoEngine_);
  Iface<ViENetwork, VideoEngine> network(videoEngine_);
  if (!base || !network) return -1;
  if (base->CreateChannel(videoChannel_) != 0) return -1;
  network->SetLocalReceiver(videoChannel_, QuvMediaMachinePorts::kVideoPort, 0, false, kLoopback);
  network->RegisterSendTransport(videoChannel_, *this);
  const int ret = network->RegisterExternalPacketization(videoChannel_, this);
  if (ret != 0) return ret;
  return setH264Codec();
}

int QuvMediaMachine::deleteVideoChannel() {
  if (videoChannel_ < 0) return -1;
  Iface<ViENetwork, VideoEngine> network(videoEngine_);
  Iface<ViEBase, VideoEngine> base(videoEngine_);
  if (network) {
    network->DeregisterSendTransport(videoChannel_);
    network->DeRegisterExternalPacketization(videoChannel_);
  }
  const int ret = base ? base->DeleteChannel(videoChannel_) : -1;
  videoChannel_ = -1;
  videoEntry_ = nullptr;
  return ret;
}

int QuvMediaMachine::deleteAudioChannel() {
  if (audioChannel_ < 0) return -1;
  Iface<VoENetwork, VoiceEngine> network(voiceEngine_);
  Iface<VoEBase, VoiceEngine> base(voiceEngine_);
  if (network) {
    network->DeRegisterExternalTransport(audioChannel_);
    network->DeRegisterExternalPacketization(audioChannel_);
  }
  const int ret = base ? base->DeleteChannel(audioChannel_) : -1;
  audioChannel_ = -1;
  audioEntry_ = nullptr;
  return ret;
}

int QuvMediaMachine::uninitVideoEngine() {
  if (videoEngine_ == nullptr) {
    WriteLogToFile("[QUVMEDIA WARNNING] %s failed with error code: %d.", "vantor_rtc::QuvMediaMachine::uninitVideoEngine",
                   -99);
    return -1;
  }
  VideoEngine::Delete(videoEngine_);
  videoEngine_ = nullptr;
  return 0;
}

int QuvMediaMachine::uninitAudioEngine() {
  if (voiceEngine_ == nullptr) {
    WriteLogToFile("[QUVMEDIA WARNNING] %s failed with error code: %d.", "vantor_rtc::QuvMediaMachine::uninitAudioEngine",
                   -99);
    return -1;
  }
  {
    Iface<VoEBase, VoiceEngine> base(voiceEngine_);
    base->Terminate();
  }
  VoiceEngine::Delete(voiceEngine_);
  voiceEngine_ = nullptr;
  return 0;
}

int QuvMediaMachine::setVideoCaptureInfo(int cameraIndex, int rotation, int frameRate, int bitrate, int width,
                                         int height) {
  WriteLogToFile("[QUVMEDIA CORE INFO] %s start, camera_index:%d, fps:%d, bitrate:%d, width:%d, height:%d\n",
                 "vantor_rtc::QuvMediaMachine::setVideoCaptureInfo", cameraIndex, frameRate, bitrate, width, height);
  cameraIndex_ = cameraIndex;
  rotation_ = rotation;
  frameRate_ = frameRate;
  bitrate_ = bitrate;
  width_ = width;
  height_ = height;
  WriteLogToFile("[QUVMEDIA CORE INFO] %s end with code:%d\n", "vantor_rtc::QuvMediaMachine::setVideoCaptureInfo", 0);
  return 0;
}

int QuvMediaMachine::setVideoPreview(void* window) {
  if (window == nullptr) {
    WriteLogToFile("[RTMP ERROR] %s video view in null\n", "vantor_rtc::QuvMediaMachine::setVideoPreview");
    return -1;
  }
  preview_ = window;
  return 0;
}

int QuvMediaMachine::startCapture() {
  static const char* const kName = "vantor_rtc::QuvMediaMachine::startCapture";
  WriteLogToFile("[QUVMEDIA CORE INFO] %s begin.\n", kName);
  int ret = -1;
  {
    Iface<VoEBase, VoiceEngine> voice(voiceEngine_);
    ret = voice ? voice->StartRecord() : -1;
    if (ret >= 0) ret = voice->StartSend(audioChannel_);
  }
  if (ret < 0) {
    WriteLogToFile("[QUVMEDIA CORE ERROR] %s do audio data send error.\n", kName);
    return ret;
  }
  {
    Iface<ViEBase, VideoEngine> video(videoEngine_);
    ret = video ? video->StartSend(videoChannel_) : -1;
  }
  if (ret < 0) {
    WriteLogToFile("[QUVMEDIA CORE ERROR] %s do video data send error.\n", kName);
    return ret;
  }
  ret = doCameraCapture();
  if (ret < 0) {
    WriteLogToFile("[QUVMEDIA CORE ERROR] %s do camera capture error.\n", kName);
    return ret;
  }
  ret = doCameraPreviewRender(captureId_);
  if (ret < 0) {
    WriteLogToFile("[QUVMEDIA CORE ERROR] %s do preview render error.\n", kName);
    return ret;
  }
  WriteLogToFile("[QUVMEDIA CORE INFO] %s end with code:%d.\n", kName, ret);
  return ret;
}

int QuvMediaMachine::initCameraDevice() {
  if (!cameras_.empty()) return 0;
  static const char* const kName = "vantor_rtc::QuvMediaMachine::initCameraDevice";
  WriteLogToFile("[QUVMEDIA CORE INFO] %s start\n", kName);
  Iface<ViECapture, VideoEngine> capture(videoEngine_);
  const int count = capture ? capture->NumberOfCaptureDevices() : 0;
  for (int i = 0; i < count; ++i) {
    Camera camera{};
    camera.index = i;
    if (capture->GetCaptureDevice(static_cast<unsigned>(i), camera.name, sizeof camera.name, camera.uniqueId,
                                  sizeof camera.uniqueId) == 0) {
      cameras_.push_back(camera);
    }
  }
  if (cameras_.empty()) {
    WriteLogToFile("[RTMP INFO] %s get device camera failed.\n", kName);
    return -1;
  }
  WriteLogToFile("[QUVMEDIA CORE INFO] %s end\n", kName);
  return 0;
}

int QuvMediaMachine::doCameraCapture() {
  static const char* const kName = "vantor_rtc::QuvMediaMachine::doCameraCapture";
  initCameraDevice();
  if (cameraIndex_ < 0 || static_cast<size_t>(cameraIndex_) >= cameras_.size()) {
    WriteLogToFile("[RTMP ERROR] %s find camera device failed\n", kName);
    return -1;
  }
  auto it = cameras_.begin();
  std::advance(it, cameraIndex_);
  Iface<ViECapture, VideoEngine> capture(videoEngine_);
  if (!capture) return -1;
  capture->AllocateCaptureDevice(it->uniqueId, sizeof it->uniqueId, captureId_);
  capture->SetRotateCapturedFrames(captureId_, static_cast<RotateCapturedFrame>(rotation_));
  CaptureCapability capability;
  capability.width = width_;
  capability.height = height_;
  capability.maxFPS = frameRate_;
  capture->StartCapture(captureId_, capability);
  const int ret = capture->ConnectCaptureDevice(captureId_, videoChannel_);
  WriteLogToFile("[RTMP INFO] %s end with ret:%d\n", kName, ret);
  return ret;
}

int QuvMediaMachine::doCameraPreviewRender(int renderId) {
  static const char* const kName = "vantor_rtc::QuvMediaMachine::doCameraPreviewRender";
  WriteLogToFile("[RTMP INFO] %s : start video preview.\n", kName);
  if (preview_ == nullptr) {
    WriteLogToFile("[RTMP INFO] %s : not set video preview viewer.\n", kName);
    return 0;
  }
  Iface<ViERender, VideoEngine> render(videoEngine_);
  if (!render) {
    WriteLogToFile("[RTMP ERROR] %s get vierender failed\n", kName);
    return -1;
  }
  int ret = render->AddRenderer(renderId, preview_, 2, 0, 0, 1, 1);
  if (ret != 0) {
    WriteLogToFile("[RTMP INFO] %s add renderer error, end with ret:%d\n", kName, ret);
    return ret;
  }
  ret = render->StartRender(renderId);
  WriteLogToFile("[RTMP INFO] %s end with ret:%d\n", kName, ret);
  return ret;
}

int QuvMediaMachine::doPlayingPreviewRender(int renderId) {
  static const char* const kName = "vantor_rtc::QuvMediaMachine::doPlayingPreviewRender";
  Iface<ViERender, VideoEngine> render(videoEngine_);
  if (!render) {
    WriteLogToFile("[RTMP ERROR] %s get vierender failed\n", kName);
    return -1;
  }
  int ret = render->AddRenderer(renderId, preview_, 2, 0, 0, 1, 1);
  if (ret != 0) {
    WriteLogToFile("[RTMP INFO] %s add renderer error, end with ret:%d\n", kName, ret);
    return ret;
  }
  ret = render->StartRender(renderId);
  WriteLogToFile("[RTMP INFO] %s end with ret:%d\n", kName, ret);
  return ret;
}

void QuvMediaMachine::shutdownCameraCapture() {
  WriteLogToFile("[RTMP INFO] %s begin.\n", "vantor_rtc::QuvMediaMachine::shutdownCameraCapture");
  cameras_.clear();
  Iface<ViECapture, VideoEngine> capture(videoEngine_);
  if (!capture) return;
  capture->DisconnectCaptureDevice(videoChannel_);
  if (captureId_ >= 0) {
    capture->StopCapture(captureId_);
    capture->ReleaseCaptureDevice(captureId_);
  }
  captureId_ = -1;
}

void QuvMediaMachine::stopRender(int renderId) {
  Iface<ViERender, VideoEngine> render(videoEngine_);
  if (!render) return;
  render->StopRender(renderId);
  render->RemoveRenderer(renderId);
}

int QuvMediaMachine::stopCapture() {
  stopRender(captureId_);
  shutdownCameraCapture();
  {
    Iface<ViEBase, VideoEngine> video(videoEngine_);
    if (video) video->StopSend(videoChannel_);
  }
  Iface<VoEBase, VoiceEngine> voice(voiceEngine_);
  if (!voice) return -1;
  voice->StopRecord();
  return voice->StopSend(audioChannel_);
}

int QuvMediaMachine::startPlayout() {
  static const char* const kName = "vantor_rtc::QuvMediaMachine::startPlayout";
  WriteLogToFile("[QUVMEDIA CORE INFO] %s start\n", kName);
  int ret = doAudioPlayout();
  if (ret != 0) WriteLogToFile("[QUVMEDIA CORE INFO] %s doAudioPlayout error: %d\n", kName, ret);
  Iface<VoEBase, VoiceEngine> voice(voiceEngine_);
  if (!voice) return -1;
  ret = voice->StartReceive(audioChannel_);
  if (ret != 0) return ret;
  ret = doPlayingPreviewRender(videoChannel_);
  if (ret != 0) return ret;
  Iface<ViEBase, VideoEngine> video(videoEngine_);
  ret = video ? video->StartReceive(videoChannel_) : -1;
  if (ret == 0) WriteLogToFile("[QUVMEDIA CORE INFO] %s end with code: %d\n", kName, ret);
  return ret;
}

int QuvMediaMachine::doAudioPlayout() {
  {
    Iface<VoEBase, VoiceEngine> voice(voiceEngine_);
    if (voice) voice->StartPlayout(audioChannel_);
  }
  Iface<VoEHardware, VoiceEngine> hardware(voiceEngine_);
  const int ret = hardware ? hardware->SetLoudspeakerStatus(true) : -1;
  if (ret != 0) {
    WriteLogToFile("[QUVMEDIA CORE ERROR] %s  set loudspeaker status failed\n",
                   "vantor_rtc::QuvMediaMachine::doAudioPlayout");
  }
  return ret;
}

int QuvMediaMachine::stopPlayout() {
  static const char* const kName = "vantor_rtc::QuvMediaMachine::stopPlayout";
  WriteLogToFile("[RTMP ERROR] %s start\n", kName);
  int ret = -1;
  {
    Iface<ViEBase, VideoEngine> video(videoEngine_);
    ret = video ? video->StopReceive(videoChannel_) : -1;
  }
  if (ret != 0) return ret;
  stopRender(videoChannel_);
  Iface<VoEBase, VoiceEngine> voice(voiceEngine_);
  if (!voice) return -1;
  ret = voice->StopPlayout(audioChannel_);
  if (ret != 0) return ret;
  ret = voice->StopListen(audioChannel_);
  if (ret == 0) WriteLogToFile("[RTMP ERROR] %s end with code:%d\n", kName, ret);
  return ret;
}

int QuvMediaMachine::setVideoFrameProperty(int bitrate, int width, int height) {
  static const char* const kName = "vantor_rtc::QuvMediaMachine::setVideoFrameProperty";
  WriteLogToFile("[QUVMEDIA CORE INFO] %s start, bitrate:%d, width:%d, height:%d\n", kName, bitrate, width, height);
  if (bitrate == bitrate_ && width == width_ && height == height_) return 0;
  if (width == width_ && height == height_) {
    bitrate_ = bitrate;
    return setH264Codec();
  }
  bitrate_ = bitrate;
  width_ = width;
  height_ = height;
  stopRender(captureId_);
  shutdownCameraCapture();
  setH264Codec();
  doCameraCapture();
  const int ret = doCameraPreviewRender(captureId_);
  WriteLogToFile("[QUVMEDIA CORE INFO] %s end with code:%d\n", kName, ret);
  return ret;
}

int QuvMediaMachine::switchCamera(int index) {
  static const char* const kName = "vantor_rtc::QuvMediaMachine::switchCamera";
  WriteLogToFile("[QUVMEDIA CORE INFO] %s start\n", kName);
  initCameraDevice();
  if (static_cast<unsigned>(index) >= cameras_.size()) return -1;
  if (index == cameraIndex_) return 0;
  cameraIndex_ = index;
  stopRender(captureId_);
  shutdownCameraCapture();
  doCameraCapture();
  const int ret = doCameraPreviewRender(captureId_);
  WriteLogToFile("[QUVMEDIA CORE INFO] %s end\n", kName);
  return ret;
}

int QuvMediaMachine::enableBeauty(bool on) {
  ViECapture* capture = ViECapture::GetInterface(videoEngine_);
  if (capture == nullptr) return -1;
  const int ret = capture->setBeautyFace(captureId_, on);
  capture->Release();
  return ret;
}

int QuvMediaMachine::setCaptureFrameDegree(int degrees) {
  static const char* const kName = "vantor_rtc::QuvMediaMachine::setCaptureFrameDegree";
  rotation_ = degrees;
  WriteLogToFile("[QUVMEDIA CORE INFO] %s start\n", kName);
  stopRender(captureId_);
  shutdownCameraCapture();
  doCameraCapture();
  const int ret = doCameraPreviewRender(captureId_);
  WriteLogToFile("[QUVMEDIA CORE INFO] %s end\n", kName);
  return ret;
}

int QuvMediaMachine::SendPacket(int, const void*, size_t) { return 0; }

int32_t QuvMediaMachine::SendData(FrameType, uint8_t payloadType, uint32_t, const uint8_t* payload, size_t size,
                                  const RTPFragmentationHeader*) {
  if (payload == nullptr || payloadType != QuvMediaMachinePorts::kAudioPayloadType) return 0;
  // The send codec's 10 ms (16,000 Hz on two channels, 640 bytes) taken
  // as 10 ms of one channel at 32,000 Hz, in the engine's network byte
  // order: the two channels carry the same capture, so what is heard stays.
  constexpr size_t kSamples = kPcmBlockBytes / 2;
  const size_t samples = std::min<size_t>(size / 2, kSamples);
  int16_t pcm[kSamples] = {};
  for (size_t i = 0; i < samples; ++i) pcm[i] = static_cast<int16_t>((payload[2 * i] << 8) | payload[2 * i + 1]);
  encodeAudioFrame(pcm, kPayloadRate, 1);
  return 0;
}

int QuvMediaMachine::SendRTCPPacket(int, const void*, size_t) { return 0; }

void QuvMediaMachine::SetRtpData(int, RtpData* entry, int kind) {
  WriteLogToFile("[QUVMEDIA CORE INFO] %s start\n", "vantor_rtc::QuvMediaMachine::SetRtpData");
  if (kind == 0) {
    audioEntry_ = entry;
  } else {
    videoEntry_ = entry;
  }
}

void QuvMediaMachine::encodeAudioFrame(const int16_t* pcm, int rate, int channels) {
  int16_t resampled[kMaxResampled];
  size_t n = 0;
  if (resampler_.ResetIfNeeded(rate * channels, kAacRate, 1) != 0 ||
      resampler_.Push(pcm, static_cast<size_t>(rate / 100 * channels), resampled, kMaxResampled, n) != 0) {
    return;
  }
  if (aac_ == nullptr) aac_ = aac_enc_open(static_cast<unsigned char>(channels), kAacRate, 16, false);
  uint8_t frame[2048];
  int length = 0;
  const int bytes = static_cast<int>(std::min<size_t>(n, kAacRate / 100) * 2);
  aac_enc_encode(aac_, resampled, bytes, frame, &length);
  Quv_CapturerCallback* publisher = publisher_;
  if (length > 0 && publisher != nullptr) publisher->onAacFrameComing(frame, length, liveClockElapsedMs());
}

int QuvMediaMachine::Packetize(int, const EncodedImage& image, const RTPFragmentationHeader* fragmentation) {
  static const char* const kName = "vantor_rtc::QuvMediaMachine::SendData";
  WriteLogToFile("[QuvMediaMachine INFO] %s: start\n", kName);
  std::string buffer;
  if (fragmentation != nullptr) {
    for (size_t i = 0; i < fragmentation->fragmentationVectorSize(); ++i) {
      const size_t offset = fragmentation->fragmentationOffset[i];
      const size_t length = fragmentation->fragmentationLength[i];
      if (offset + length > image._length) break;
      buffer.append("\x00\x00\x00\x01", 4);
      buffer.append(reinterpret_cast<const char*>(image._buffer) + offset, length);
    }
  }
  Quv_CapturerCallback* publisher = publisher_;
  if (publisher != nullptr && !buffer.empty()) {
    publisher->onH264FrameComing(reinterpret_cast<const uint8_t*>(buffer.data()), static_cast<int>(buffer.size()),
                                 liveClockElapsedMs());
  }
  WriteLogToFile("[QuvMediaMachine INFO] %s: end\n", kName);
  return 0;
}

void QuvMediaMachine::onAvcDataComing(const uint8_t* data, int size, uint32_t timestamp) {
  if (data == nullptr || size <= 0) return;
  static const char* const kName = "vantor_rtc::QuvMediaMachine::onAvcDataComing";
  WriteLogToFile("[QUVMEDIA CORE INFO] %s start\n", kName);
  if (RtpData* entry = videoEntry_; entry != nullptr) {
    const int type = data[0] & 0x1F;
    if (!g_afterParameterSet && type == 6) return;
    bool marker = true;
    if (type == 7 || type == 8) {
      g_afterParameterSet = true;
      marker = false;
    } else {
      g_afterParameterSet = false;
    }
    RtpEntryHeader header;
    header.markerBit = marker;
    header.payloadType = QuvMediaMachinePorts::kVideoPayloadType;
    header.sequenceNumber = videoSequence_++;
    header.timestamp = timestamp;
    header.ssrc = kInjectedSsrc;
    entry->OnReceivedPayloadData(data, static_cast<size_t>(size), header, 1);
  }
  WriteLogToFile("[QUVMEDIA CORE INFO] %s end\n", kName);
}

void QuvMediaMachine::on10MsecPcmDataComing(const uint8_t* data, int samples, int bytesPerSample, int,
                                            int channels) {
  RtpData* entry = audioEntry_;
  if (entry == nullptr || data == nullptr || channels <= 0) return;
  const int bytes = channels * kPcmBlockBytes;
  if (samples < 0 || bytesPerSample < 0 || static_cast<int64_t>(samples) * bytesPerSample * channels < bytes) return;
  RtpEntryHeader header;
  header.payloadType = QuvMediaMachinePorts::kAudioPayloadType;
  header.sequenceNumber = audioSequence_;
  header.timestamp = static_cast<uint32_t>(audioSequence_) * 320;
  header.ssrc = kInjectedSsrc;
  ++audioSequence_;
  entry->OnReceivedPayloadData(data, static_cast<size_t>(bytes), header, 1);
  WriteLogToFile("[QUVMEDIA CORE INFO] %s end\n", "vantor_rtc::QuvMediaMachine::on10MsecPcmDataComing");
}

}  // namespace vantor_rtc
