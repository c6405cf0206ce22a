#include "video_engine_impl.h"

#include "webrtc/vie_network_estimate.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "devices/VirtualDevices.h"
#include "video_capture.h"
#include "video_channel.h"
#include "video_frames.h"
#include "webrtc/engine_errors.h"
#include "webrtc/trace.h"
#include "webrtc/udp_transport.h"
#include "webrtc/vie_desktop_share.h"

namespace vantor_rtc {
namespace {

std::atomic<int32_t> g_nextEngineId{1};

// How long a snapshot of a camera that has just started waits for its
// first frame.
constexpr int kFirstFrameWaitMs = 2000;

// The process thread's period.
constexpr auto kProcessPeriod = std::chrono::milliseconds(10);

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The camera whose unique id is the first `length` bytes of `id` (a NUL
// ends it sooner).
bool FindCamera(const char* id, unsigned int length, devices::Camera* out) {
  if (id == nullptr || length == 0) return false;
  const std::string key(id, strnlen(id, length));
  for (devices::Camera& c : devices::Cameras()) {
    if (c.uniqueId == key) {
      *out = std::move(c);
      return true;
    }
  }
  return false;
}

void CopyText(char* out, unsigned int size, const std::string& text) {
  if (out == nullptr || size == 0) return;
  const size_t n = std::min<size_t>(text.size(), size - 1);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

void CopyField(char* out, size_t size, const char* text) {
  std::memset(out, 0, size);
  if (text != nullptr) std::strncpy(out, text, size - 1);
}

bool WriteFile(const char* name, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(name, "wb");
  if (f == nullptr) {
    VANTOR_TRACE(kTraceError, kTraceFile, -1, "\tCould not open output file '%s' for writing!", name);
    return false;
  }
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

// A picture of the frame in the asked type: JPEG or the raw I420 planes.
int MakePicture(const I420VideoFrame& frame, RawVideoType type, ViEPicture* picture) {
  std::vector<uint8_t> bytes;
  if (type == kVideoMJPEG) {
    if (!EncodeJpeg(frame, &bytes)) {
      VANTOR_TRACE(kTraceError, kTraceFile, -1, "\tCould not encode i420 -> jpeg");
      return -1;
    }
  } else if (type == kVideoI420) {
    for (int p = 0; p < 3; ++p) {
      const int rows = p == 0 ? frame.height() : (frame.height() + 1) / 2;
      const int cols = p == 0 ? frame.width() : (frame.width() + 1) / 2;
      for (int r = 0; r < rows; ++r) {
        const uint8_t* row = frame.buffer(p) + static_cast<size_t>(r) * frame.stride(p);
        bytes.insert(bytes.end(), row, row + cols);
      }
    }
  } else {
    return -1;
  }
  picture->data = static_cast<unsigned char*>(std::malloc(bytes.size()));
  if (picture->data == nullptr) return -1;
  std::memcpy(picture->data, bytes.data(), bytes.size());
  picture->size = static_cast<unsigned int>(bytes.size());
  picture->width = static_cast<unsigned int>(frame.width());
  picture->height = static_cast<unsigned int>(frame.height());
  picture->type = type;
  return 0;
}

}  // namespace

// ------------------------------------------------------------ engine

VideoEngine* VideoEngine::Create() { return Create(Config()); }

VideoEngine* VideoEngine::Create(const Config&) {
  auto* engine = new VideoEngineImpl();
  VANTOR_TRACE(kTraceApiCall, kTraceVideo, engine->id, "VideoEngine::Create()");
  return engine;
}

bool VideoEngine::Delete(VideoEngine*& videoEngine) {
  if (videoEngine == nullptr) return false;
  auto* engine = static_cast<VideoEngineImpl*>(videoEngine);
  videoEngine = nullptr;
  const int32_t id = engine->id;
  VANTOR_TRACE(kTraceApiCall, kTraceVideo, id, "VideoEngine::Delete()");
  const int left = engine->ReleaseRef();
  if (left != 0) {
    VANTOR_TRACE(kTraceWarning, kTraceVideo, id,
                 "VideoEngine::Delete did not release the very last reference. %d references remain.", left);
    return false;
  }
  return true;
}

int VideoEngine::SetAndroidObjects(void*, void*, void*) {
  VANTOR_TRACE(kTraceError, kTraceVideo, 0, "WEBRTC_ANDROID not defined for VideoEngine::SetAndroidObjects");
  return -1;
}

#define VIE_GET_INTERFACE(Interface, member)                           \
  Interface* Interface::GetInterface(VideoEngine* videoEngine) {       \
    if (videoEngine == nullptr) return nullptr;                        \
    auto* engine = static_cast<VideoEngineImpl*>(videoEngine);         \
    engine->member.Acquire();                                          \
    return &engine->member;                                            \
  }
VIE_GET_INTERFACE(ViEBase, base)
VIE_GET_INTERFACE(ViECapture, capture)
VIE_GET_INTERFACE(ViEImageProcess, image)
VIE_GET_INTERFACE(ViEFile, file)
VIE_GET_INTERFACE(ViENetwork, network)
VIE_GET_INTERFACE(ViERTP_RTCP, rtp)
VIE_GET_INTERFACE(ViECodec, codec)
VIE_GET_INTERFACE(ViERender, render)
VIE_GET_INTERFACE(ViEEncryption, encryption)
VIE_GET_INTERFACE(ViEDesktopShare, desktopShare)
#undef VIE_GET_INTERFACE

VideoEngineImpl::VideoEngineImpl()
    : id(g_nextEngineId.fetch_add(1) << 16),
      renders(id),
      base(this),
      capture(this),
      image(this),
      file(this),
      network(this),
      rtp(this),
      codec(this),
      render(this),
      encryption(this),
      desktop(std::make_unique<ViEDesktopShareManager>(0, &renders)),
      desktopShare(this) {
  process_ = std::thread([this] { ProcessLoop(); });
}

VideoEngineImpl::~VideoEngineImpl() {
  {
    std::lock_guard<std::mutex> guard(processLock_);
    processStop_ = true;
  }
  processWake_.notify_all();
  process_.join();
  // Desktop capturers stop feeding channels and renderers first.
  desktop.reset();
  std::map<int, std::shared_ptr<CaptureDevice>> ownedCaptures;
  std::map<int, std::shared_ptr<VideoChannel>> ownedChannels;
  {
    std::lock_guard<std::recursive_mutex> guard(lock);
    ownedCaptures.swap(captures);
    ownedChannels.swap(channels);
  }
  for (auto& c : ownedCaptures) c.second->Stop();
  for (auto& c : ownedChannels) c.second->Close();
  renders.Clear();
}

int VideoEngineImpl::NextCaptureId() {
  static std::atomic<int> next{kViECaptureIdBase};
  // The desktop capturers' ids are passed over: a render or provider id
  // in their range is a desktop capturer's.
  int seen = next.load();
  for (;;) {
    const int id = seen >= kViEDesktopCaptureIdBase && seen <= kViEDesktopCaptureIdMax ? kViEDesktopCaptureIdMax + 1
                                                                                          : seen;
    if (next.compare_exchange_weak(seen, id + 1)) return id;
  }
}

void VideoEngineImpl::ProcessLoop() {
  std::unique_lock<std::mutex> guard(processLock_);
  auto next = std::chrono::steady_clock::now();
  while (!processStop_) {
    next += kProcessPeriod;
    if (processWake_.wait_until(guard, next, [this] { return processStop_; })) break;
    guard.unlock();
    std::vector<std::shared_ptr<VideoChannel>> channelList;
    std::vector<std::shared_ptr<CaptureDevice>> captureList;
    {
      std::lock_guard<std::recursive_mutex> tables(lock);
      for (auto& c : channels) channelList.push_back(c.second);
      for (auto& c : captures) captureList.push_back(c.second);
    }
    const int64_t now = NowMs();
    for (auto& c : channelList) c->Process(now);
    for (auto& c : captureList) c->Watch(now);
    guard.lock();
    // A loaded machine skips the periods it missed instead of running them
    // all at once.
    if (std::chrono::steady_clock::now() > next + 10 * kProcessPeriod) next = std::chrono::steady_clock::now();
  }
}

int VideoEngineImpl::Fail(int code, const char* text) {
  {
    std::lock_guard<std::recursive_mutex> guard(lock);
    lastError_ = code;
  }
  VANTOR_TRACE(kTraceError, kTraceVideo, id, "error code = %d, %s", code, text);
  return -1;
}

void VideoEngineImpl::SetLastError(int code) {
  std::lock_guard<std::recursive_mutex> guard(lock);
  lastError_ = code;
}

int VideoEngineImpl::LastError() {
  std::lock_guard<std::recursive_mutex> guard(lock);
  return lastError_;
}

bool VideoEngineImpl::initialized() {
  std::lock_guard<std::recursive_mutex> guard(lock);
  return initialized_;
}

std::shared_ptr<VideoChannel> VideoEngineImpl::Channel(int channelId) {
  std::lock_guard<std::recursive_mutex> guard(lock);
  auto it = channels.find(channelId);
  return it == channels.end() ? nullptr : it->second;
}

std::shared_ptr<CaptureDevice> VideoEngineImpl::Capture(int captureId) {
  std::lock_guard<std::recursive_mutex> guard(lock);
  auto it = captures.find(captureId);
  return it == captures.end() ? nullptr : it->second;
}

#define VIE_SUB_CTOR(Name)                                                        \
  Name::Name(VideoEngineImpl* engine) : SubInterface(engine), e_(engine) {}       \
  int Name::LastError() { return e_->LastError(); }
VIE_SUB_CTOR(ViEBaseImpl)
VIE_SUB_CTOR(ViECaptureImpl)
VIE_SUB_CTOR(ViEImageProcessImpl)
VIE_SUB_CTOR(ViEFileImpl)
VIE_SUB_CTOR(ViENetworkImpl)
VIE_SUB_CTOR(ViERTP_RTCPImpl)
VIE_SUB_CTOR(ViECodecImpl)
VIE_SUB_CTOR(ViERenderImpl)
VIE_SUB_CTOR(ViEEncryptionImpl)
#undef VIE_SUB_CTOR

// A result of a channel or device operation: 0, or the error kept.
static int Result(VideoEngineImpl* e, int code, const char* text) { return code == 0 ? 0 : e->Fail(code, text); }

#define VIE_CHANNEL(code)                                              \
  auto ch = e_->Channel(videoChannel);                                 \
  if (!ch) return e_->Fail(code, "channel doesn't exist")
#define VIE_CAPTURE()                                                  \
  auto device = e_->Capture(captureId);                                \
  if (!device) return e_->Fail(kViECaptureDeviceDoesNotExist, "capture device doesn't exist")

// ------------------------------------------------------------ base

int ViEBaseImpl::Init() {
  VANTOR_TRACE(kTraceApiCall, kTraceVideo, e_->id, "Init()");
  std::lock_guard<std::recursive_mutex> guard(e_->lock);
  e_->initialized_ = true;
  return 0;
}

int ViEBaseImpl::SetVoiceEngine(VoiceEngine* voiceEngine) {
  VANTOR_TRACE(kTraceApiCall, kTraceVideo, e_->id, "SetVoiceEngine(voice_engine=%p)",
               static_cast<void*>(voiceEngine));
  std::lock_guard<std::recursive_mutex> guard(e_->lock);
  if (!e_->initialized_) return e_->Fail(kViENotInitialised, "SetVoiceEngine() engine not initialized");
  e_->voiceEngine_ = voiceEngine;
  return 0;
}

int ViEBaseImpl::CreateChannel(int& videoChannel, int flag) {
  VANTOR_TRACE(kTraceApiCall, kTraceVideo, e_->id, "CreateChannel(flag=%d)", flag);
  std::lock_guard<std::recursive_mutex> guard(e_->lock);
  if (!e_->initialized_) return e_->Fail(kViENotInitialised, "CreateChannel() engine not initialized");
  if (flag != 0 && flag != 1) return e_->Fail(kViEBaseUnknownError, "CreateChannel() unknown channel flag");
  const int channelId = e_->nextChannelId++;
  e_->channels[channelId] = std::make_shared<VideoChannel>(channelId, e_->id, flag, &e_->renders);
  videoChannel = channelId;
  return 0;
}

int ViEBaseImpl::DeleteChannel(int videoChannel) {
  VANTOR_TRACE(kTraceApiCall, kTraceVideo, e_->id, "DeleteChannel(%d)", videoChannel);
  std::shared_ptr<VideoChannel> ch;
  std::vector<std::shared_ptr<CaptureDevice>> devices;
  {
    std::lock_guard<std::recursive_mutex> guard(e_->lock);
    auto it = e_->channels.find(videoChannel);
    if (it == e_->channels.end()) return e_->Fail(kViEBaseInvalidChannel, "DeleteChannel() channel doesn't exist");
    ch = it->second;
    e_->channels.erase(it);
    for (auto s = e_->ssrcChannels.begin(); s != e_->ssrcChannels.end();) {
      s = s->second == videoChannel ? e_->ssrcChannels.erase(s) : std::next(s);
    }
    for (auto& c : e_->captures) devices.push_back(c.second);
  }
  for (auto& d : devices) d->Disconnect(videoChannel);
  e_->desktop->DisconnectChannel(ch.get());
  e_->renders.Remove(videoChannel);
  ch->Close();
  return 0;
}

int ViEBaseImpl::RegisterCpuOveruseObserver(int videoChannel, CpuOveruseObserver* observer) {
  VIE_CHANNEL(kViEBaseInvalidChannel);
  ch->SetOveruseObserver(observer);
  return 0;
}

int ViEBaseImpl::DeregisterCpuOveruseObserver(int videoChannel) {
  VIE_CHANNEL(kViEBaseInvalidChannel);
  ch->SetOveruseObserver(nullptr);
  return 0;
}

int ViEBaseImpl::RegisterSendStatisticsProxy(int videoChannel, std::shared_ptr<SendStatisticsProxy> proxy) {
  VIE_CHANNEL(kViEBaseInvalidChannel);
  ch->SetSendStatistics(proxy);
  return 0;
}

int ViEBaseImpl::RegisterReceiveStatisticsProxy(int videoChannel, std::shared_ptr<ReceiveStatisticsProxy> proxy) {
  VIE_CHANNEL(kViEBaseInvalidChannel);
  ch->SetReceiveStatistics(proxy);
  return 0;
}

int ViEBaseImpl::StartSend(int videoChannel) {
  VIE_CHANNEL(kViEBaseInvalidChannel);
  return Result(e_, ch->StartSend(), "StartSend() failed");
}

int ViEBaseImpl::StopSend(int videoChannel) {
  VIE_CHANNEL(kViEBaseInvalidChannel);
  return Result(e_, ch->StopSend(), "StopSend() failed");
}

int ViEBaseImpl::StartReceive(int videoChannel) {
  VIE_CHANNEL(kViEBaseInvalidChannel);
  return Result(e_, ch->StartReceive(), "StartReceive() failed");
}

int ViEBaseImpl::StopReceive(int videoChannel) {
  VIE_CHANNEL(kViEBaseInvalidChannel);
  return Result(e_, ch->StopReceive(), "StopReceive() failed");
}

int ViEBaseImpl::StartNetworkEstimate(int videoChannel, int durationSeconds, int bitrateKbps, int param) {
  VANTOR_TRACE(kTraceApiCall, kTraceVideo, e_->id, "StartNetworkEstimate(channel=%d, duration=%d, bitrate=%d, param=%d)",
               videoChannel, durationSeconds, bitrateKbps, param);
  VIE_CHANNEL(kViEBaseInvalidChannel);
  return Result(e_, ch->StartNetworkEstimate(durationSeconds, bitrateKbps, param), "StartNetworkEstimate() failed");
}

int ViEBaseImpl::StopNetworkEstimate(int videoChannel) {
  VANTOR_TRACE(kTraceApiCall, kTraceVideo, e_->id, "StopNetworkEstimate(channel=%d)", videoChannel);
  VIE_CHANNEL(kViEBaseInvalidChannel);
  return Result(e_, ch->StopNetworkEstimate(), "StopNetworkEstimate() failed");
}

int StartNetworkEstimate(ViEBase* base, int videoChannel, int durationSeconds, int bitrateKbps, int param) {
  return base == nullptr ? -1
                         : static_cast<ViEBaseImpl*>(base)->StartNetworkEstimate(videoChannel, durationSeconds,
                                                                                 bitrateKbps, param);
}

int StopNetworkEstimate(ViEBase* base, int videoChannel) {
  return base == nullptr ? -1 : static_cast<ViEBaseImpl*>(base)->StopNetworkEstimate(videoChannel);
}

int ViEBaseImpl::ReleaseAll() {
  VANTOR_TRACE(kTraceApiCall, kTraceVideo, e_->id, "ReleaseAll()");
  return UdpTransport::ReleaseAll();
}

// ------------------------------------------------------------ capture

int ViECaptureImpl::NumberOfCaptureDevices() { return static_cast<int>(devices::Cameras().size()); }

int ViECaptureImpl::GetCaptureDevice(unsigned int listNumber, char* deviceNameUTF8, unsigned int deviceNameUTF8Length,
                                     char* uniqueIdUTF8, unsigned int uniqueIdUTF8Length) {
  const std::vector<devices::Camera> cameras = devices::Cameras();
  if (listNumber >= cameras.size()) return e_->Fail(kViECaptureDeviceDoesNotExist, "GetCaptureDevice() no such device");
  if (deviceNameUTF8 == nullptr || uniqueIdUTF8 == nullptr) {
    return e_->Fail(kViECaptureDeviceInvalidArgument, "GetCaptureDevice() no buffer");
  }
  CopyText(deviceNameUTF8, deviceNameUTF8Length, cameras[listNumber].name);
  CopyText(uniqueIdUTF8, uniqueIdUTF8Length, cameras[listNumber].uniqueId);
  return 0;
}

int ViECaptureImpl::AllocateCaptureDevice(const char* uniqueIdUTF8, unsigned int uniqueIdUTF8Length,
                                          int& captureId, void*) {
  devices::Camera camera;
  if (!FindCamera(uniqueIdUTF8, uniqueIdUTF8Length, &camera)) {
    return e_->Fail(kViECaptureDeviceDoesNotExist, "AllocateCaptureDevice() no such camera");
  }
  std::lock_guard<std::recursive_mutex> guard(e_->lock);
  for (const auto& c : e_->captures) {
    if (c.second->uniqueId() == camera.uniqueId) {
      return e_->Fail(kViECaptureDeviceAlreadyAllocated, "AllocateCaptureDevice() camera already allocated");
    }
  }
  if (e_->captures.size() >= static_cast<size_t>(kViEMaxCaptureDevices)) {
    return e_->Fail(kViECaptureDeviceUnknownError, "AllocateCaptureDevice() too many devices");
  }
  const int id = VideoEngineImpl::NextCaptureId();
  e_->captures[id] = std::make_shared<CaptureDevice>(id, std::move(camera), &e_->renders);
  captureId = id;
  return 0;
}

int ViECaptureImpl::AllocateCaptureFile(int& captureId, const char* fileNameUTF8, const char* splitText) {
  if (fileNameUTF8 == nullptr || fileNameUTF8[0] == '\0') {
    return e_->Fail(kViECaptureDeviceInvalidArgument, "AllocateCaptureFile() no file");
  }
  const int id = VideoEngineImpl::NextCaptureId();
  auto device = std::make_shared<CaptureDevice>(id, fileNameUTF8, splitText != nullptr ? splitText : "", &e_->renders);
  if (!device->ok()) return e_->Fail(kViECaptureDeviceInvalidArgument, "AllocateCaptureFile() cannot read the file");
  std::lock_guard<std::recursive_mutex> guard(e_->lock);
  e_->captures[id] = device;
  captureId = id;
  return 0;
}

int ViECaptureImpl::ReleaseCaptureDevice(int captureId) {
  std::shared_ptr<CaptureDevice> device;
  {
    std::lock_guard<std::recursive_mutex> guard(e_->lock);
    auto it = e_->captures.find(captureId);
    if (it == e_->captures.end()) return e_->Fail(kViECaptureDeviceDoesNotExist, "ReleaseCaptureDevice() no device");
    device = it->second;
    e_->captures.erase(it);
  }
  device->Stop();
  e_->renders.Remove(captureId);
  return 0;
}

int ViECaptureImpl::ConnectCaptureDevice(int captureId, int videoChannel) {
  VIE_CAPTURE();
  auto ch = e_->Channel(videoChannel);
  if (!ch) return e_->Fail(kViECaptureDeviceInvalidChannel, "ConnectCaptureDevice() no channel");
  std::lock_guard<std::recursive_mutex> guard(e_->lock);
  for (const auto& c : e_->captures) {
    if (c.second->ConnectedTo(videoChannel)) {
      return e_->Fail(kViECaptureDeviceAlreadyConnected, "ConnectCaptureDevice() channel already connected");
    }
  }
  device->Connect(ch);
  return 0;
}

int ViECaptureImpl::DisconnectCaptureDevice(int videoChannel) {
  if (!e_->Channel(videoChannel)) return e_->Fail(kViECaptureDeviceInvalidChannel, "DisconnectCaptureDevice() no channel");
  std::vector<std::shared_ptr<CaptureDevice>> devices;
  {
    std::lock_guard<std::recursive_mutex> guard(e_->lock);
    for (auto& c : e_->captures) devices.push_back(c.second);
  }
  bool found = false;
  for (auto& d : devices) found = d->Disconnect(videoChannel) || found;
  return found ? 0 : e_->Fail(kViECaptureDeviceNotConnected, "DisconnectCaptureDevice() not connected");
}

int ViECaptureImpl::StartCapture(int captureId, const CaptureCapability& capability) {
  VIE_CAPTURE();
  return Result(e_, device->Start(capability), "StartCapture() failed");
}

int ViECaptureImpl::StopCapture(int captureId) {
  VIE_CAPTURE();
  return Result(e_, device->Stop(), "StopCapture() failed");
}

int ViECaptureImpl::SetRotateCapturedFrames(int captureId, RotateCapturedFrame rotation) {
  VIE_CAPTURE();
  if (rotation != RotateCapturedFrame_0 && rotation != RotateCapturedFrame_90 && rotation != RotateCapturedFrame_180 &&
      rotation != RotateCapturedFrame_270) {
    return e_->Fail(kViECaptureDeviceInvalidArgument, "SetRotateCapturedFrames() bad rotation");
  }
  device->SetRotation(rotation);
  return 0;
}

int ViECaptureImpl::NumberOfCapabilities(const char* uniqueIdUTF8, unsigned int uniqueIdUTF8Length) {
  devices::Camera camera;
  if (!FindCamera(uniqueIdUTF8, uniqueIdUTF8Length, &camera)) {
    return e_->Fail(kViECaptureDeviceDoesNotExist, "NumberOfCapabilities() no such camera");
  }
  return static_cast<int>(camera.modes.size());
}

int ViECaptureImpl::GetCaptureCapability(const char* uniqueIdUTF8, unsigned int uniqueIdUTF8Length,
                                         unsigned int capabilityNumber, CaptureCapability& capability) {
  devices::Camera camera;
  if (!FindCamera(uniqueIdUTF8, uniqueIdUTF8Length, &camera)) {
    return e_->Fail(kViECaptureDeviceDoesNotExist, "GetCaptureCapability() no such camera");
  }
  if (capabilityNumber >= camera.modes.size()) {
    return e_->Fail(kViECaptureDeviceInvalidArgument, "GetCaptureCapability() no such capability");
  }
  capability = CaptureCapability();
  capability.width = camera.modes[capabilityNumber].width;
  capability.height = camera.modes[capabilityNumber].height;
  capability.maxFPS = camera.modes[capabilityNumber].maxFps;
  return 0;
}

int ViECaptureImpl::GetCaptureDeviceCapability(int captureId, CaptureCapability& capability) {
  VIE_CAPTURE();
  capability = device->Capability();
  return 0;
}

int ViECaptureImpl::GetOrientation(const char* uniqueIdUTF8, RotateCapturedFrame& orientation) {
  devices::Camera camera;
  if (uniqueIdUTF8 == nullptr || !FindCamera(uniqueIdUTF8, static_cast<unsigned int>(std::strlen(uniqueIdUTF8)), &camera)) {
    return e_->Fail(kViECaptureDeviceDoesNotExist, "GetOrientation() no such camera");
  }
  orientation = RotateCapturedFrame_0;
  return 0;
}

int ViECaptureImpl::EnableBrightnessAlarm(int captureId, bool enable) {
  VIE_CAPTURE();
  device->EnableBrightnessAlarm(enable);
  return 0;
}

int ViECaptureImpl::SetVideoFilter(int captureId, int filterType) {
  VIE_CAPTURE();
  device->SetFilter(filterType);
  return 0;
}

int ViECaptureImpl::GetVideoFilter(int captureId, int& filterType) {
  VIE_CAPTURE();
  filterType = device->Filter();
  return 0;
}

int ViECaptureImpl::RegisterObserver(int captureId, ViECaptureObserver& observer) {
  VIE_CAPTURE();
  if (device->HasObserver()) return e_->Fail(kViECaptureDeviceUnknownError, "RegisterObserver() observer already set");
  device->SetObserver(&observer);
  return 0;
}

int ViECaptureImpl::DeregisterObserver(int captureId) {
  VIE_CAPTURE();
  if (!device->HasObserver()) return e_->Fail(kViECaptureDeviceUnknownError, "DeregisterObserver() no observer");
  device->SetObserver(nullptr);
  return 0;
}

int ViECaptureImpl::RegisterStatisticsObserver(int captureId, ViECaptureObserver& observer) {
  VIE_CAPTURE();
  if (!device->AddStatisticsObserver(&observer)) {
    return e_->Fail(kViECaptureDeviceUnknownError, "RegisterStatisticsObserver() observer already set");
  }
  return 0;
}

int ViECaptureImpl::DeregisterStatisticsObserver(int captureId, ViECaptureObserver& observer) {
  VIE_CAPTURE();
  if (!device->RemoveStatisticsObserver(&observer)) {
    return e_->Fail(kViECaptureDeviceUnknownError, "DeregisterStatisticsObserver() no such observer");
  }
  return 0;
}

int ViECaptureImpl::SetLocalVideoWindow(int captureId, void* window) {
  VIE_CAPTURE();
  e_->renders.Remove(captureId);
  if (window == nullptr) return 0;
  const int added = e_->renders.Add(captureId, window, 0, 0.0f, 0.0f, 1.0f, 1.0f, 0);
  if (added != 0) return e_->Fail(added, "SetLocalVideoWindow() failed");
  return Result(e_, e_->renders.Start(captureId), "SetLocalVideoWindow() failed to start");
}

bool ViECaptureImpl::IsCapturing(int captureId) {
  auto device = e_->Capture(captureId);
  return device && device->Capturing();
}

int ViECaptureImpl::AllocateWaterMark(int captureId, const WaterMarkInfo& watermark, int width, int height) {
  VANTOR_TRACE(kTraceApiCall, kTraceVideo, e_->id, "AllocateWaterMark width:%dand height:%d", width, height);
  // The input manager's attach: the filter first, then its device.
  int result = -1;
  auto filter = vie_watermark::Create(watermark, width, height);
  if (!filter) {
    VANTOR_TRACE(kTraceError, kTraceVideo, e_->id, "Create vie_water_mark error:%d width:%d height:%d", captureId, width,
                 height);
  } else if (auto device = e_->Capture(captureId)) {
    result = device->AttachWaterMark(std::move(filter));
  } else {
    VANTOR_TRACE(kTraceError, kTraceVideo, e_->id, "No such capture device id: %d", captureId);
  }
  return result == 0 ? 0 : e_->Fail(result, "AllocateWaterMark() failed");
}

int ViECaptureImpl::GetWaterMark(int captureId, WaterMarkInfo& watermark) {
  auto device = e_->Capture(captureId);
  return device && device->WaterMark(&watermark) ? 0 : -1;
}

int ViECaptureImpl::EnableBeautyFilter(int captureId, bool enable) {
  VANTOR_TRACE(kTraceApiCall, kTraceVideo, e_->id, "EnableBeautyFilter for device %d, status %d", captureId,
               enable ? 1 : 0);
  auto device = e_->Capture(captureId);
  if (!device) return e_->Fail(kViECaptureFilterNoDevice, "EnableBeautyFilter() capture device doesn't exist");
  device->EnableBeauty(enable);
  return 0;
}

int ViECaptureImpl::setBeautyFace(int captureId, bool enable) {
  VANTOR_TRACE(kTraceApiCall, kTraceVideo, e_->id, "setBeautyFace %d", captureId);
  auto device = e_->Capture(captureId);
  if (!device) return e_->Fail(kViECaptureFilterNoDevice, "setBeautyFace() capture device doesn't exist");
  if (!device->BeautyAvailable()) return e_->Fail(kViECaptureFilterState, "setBeautyFace() beauty filter not enabled");
  device->SetBeautyFace(enable);
  return 0;
}

// ------------------------------------------------------------ image process

int ViEImageProcessImpl::EnableColorEnhancement(int videoChannel, bool enable) {
  VIE_CHANNEL(kViECodecInvalidChannel);
  ch->EnableColorEnhancement(enable);
  return 0;
}

int ViEImageProcessImpl::EnableDeflickering(int captureId, bool enable) {
  VIE_CAPTURE();
  device->EnableDeflickering(enable);
  return 0;
}

int ViEImageProcessImpl::EnableDenoising(int, bool) {
  return e_->Fail(kViECaptureDeviceUnknownError, "EnableDenoising() not supported");
}

// ------------------------------------------------------------ file

int ViEFileImpl::GetCaptureDeviceSnapshot(int captureId, ViEPicture& picture, RawVideoType type) {
  VIE_CAPTURE();
  I420VideoFrame frame;
  if (!device->LatestFrame(&frame, kFirstFrameWaitMs)) return e_->Fail(kViECaptureDeviceNotStarted, "GetCaptureDeviceSnapshot() no frame");
  return MakePicture(frame, type, &picture) == 0 ? 0 : e_->Fail(kViECaptureDeviceUnknownError, "snapshot failed");
}

int ViEFileImpl::GetCaptureDeviceSnapshot(int captureId, const char* fileNameUTF8) {
  VIE_CAPTURE();
  I420VideoFrame frame;
  std::vector<uint8_t> jpeg;
  if (fileNameUTF8 == nullptr || !device->LatestFrame(&frame, kFirstFrameWaitMs)) {
    return e_->Fail(kViECaptureDeviceNotStarted, "GetCaptureDeviceSnapshot() no frame");
  }
  if (!EncodeJpeg(frame, &jpeg)) {
    VANTOR_TRACE(kTraceError, kTraceFile, -1, "\tCould not encode i420 -> jpeg");
    return e_->Fail(kViECaptureDeviceUnknownError, "snapshot failed");
  }
  return WriteFile(fileNameUTF8, jpeg) ? 0 : e_->Fail(kViECaptureDeviceUnknownError, "snapshot not written");
}

int ViEFileImpl::GetRenderSnapshot(int videoChannel, ViEPicture& picture, RawVideoType type) {
  VIE_CHANNEL(kViERenderInvalidRenderId);
  I420VideoFrame frame;
  if (!ch->LastDecoded(&frame)) return e_->Fail(kViERenderUnknownError, "GetRenderSnapshot() nothing rendered");
  return MakePicture(frame, type, &picture) == 0 ? 0 : e_->Fail(kViERenderUnknownError, "snapshot failed");
}

int ViEFileImpl::GetRenderSnapshot(int videoChannel, const char* fileNameUTF8) {
  VIE_CHANNEL(kViERenderInvalidRenderId);
  I420VideoFrame frame;
  std::vector<uint8_t> jpeg;
  if (fileNameUTF8 == nullptr || !ch->LastDecoded(&frame)) {
    return e_->Fail(kViERenderUnknownError, "GetRenderSnapshot() nothing rendered");
  }
  if (!EncodeJpeg(frame, &jpeg)) {
    VANTOR_TRACE(kTraceError, kTraceFile, -1, "\tCould not encode i420 -> jpeg");
    return e_->Fail(kViERenderUnknownError, "snapshot failed");
  }
  return WriteFile(fileNameUTF8, jpeg) ? 0 : e_->Fail(kViERenderUnknownError, "snapshot not written");
}

int ViEFileImpl::FreePicture(ViEPicture& picture) {
  std::free(picture.data);
  picture = ViEPicture();
  return 0;
}

// ------------------------------------------------------------ network

int ViENetworkImpl::SetLocalReceiver(int videoChannel, unsigned short rtpPort, unsigned short rtcpPort, bool ipv6,
                                     const char* ipAddress) {
  VIE_CHANNEL(kViENetworkInvalidChannel);
  if (rtpPort != 0 && ch->InConference()) {
    // The video channels of a conference receive through one transport.
    std::vector<std::shared_ptr<VideoChannel>> others;
    {
      std::lock_guard<std::recursive_mutex> guard(e_->lock);
      for (auto& c : e_->channels) {
        if (c.second != ch) others.push_back(c.second);
      }
    }
    for (auto& other : others) {
      auto transport = other->SocketTransport();
      if (other->InConference() && transport && transport->ReceiveSocketsInitialized() &&
          transport->LocalRtpPort() == rtpPort) {
        ch->ShareTransport(transport);
        return 0;
      }
    }
  }
  return Result(e_, ch->SetLocalReceiver(rtpPort, rtcpPort, ipv6, ipAddress), "SetLocalReceiver() failed");
}

int ViENetworkImpl::SetSendDestination(int videoChannel, const char* rtpIp, unsigned short rtpPort, const char* rtcpIp,
                                       unsigned short rtcpPort, unsigned short sourceRtpPort, unsigned short) {
  VIE_CHANNEL(kViENetworkInvalidChannel);
  return Result(e_, ch->SetSendDestination(rtpIp, rtpPort, rtcpIp, rtcpPort, sourceRtpPort),
                "SetSendDestination() failed");
}

int ViENetworkImpl::SetMTU(int videoChannel, unsigned int mtu) {
  VIE_CHANNEL(kViENetworkInvalidChannel);
  return Result(e_, ch->SetMtu(mtu), "SetMTU() invalid MTU");
}

int ViENetworkImpl::SendUDPPacket(int videoChannel, const void* data, unsigned int length, int& transmittedBytes,
                                  bool useRtcpSocket, unsigned short port, const char* ip) {
  VIE_CHANNEL(kViENetworkInvalidChannel);
  const int sent = ch->SendUdpPacket(data, length, useRtcpSocket, port, ip);
  if (sent < 0) return e_->Fail(kViENetworkSendError, "SendUDPPacket() failed");
  transmittedBytes = sent;
  return 0;
}

int ViENetworkImpl::EnableIPv6(int videoChannel) {
  VIE_CHANNEL(kViENetworkInvalidChannel);
  return Result(e_, ch->EnableIPv6(), "EnableIPv6() after the receiver was set");
}

bool ViENetworkImpl::IsIPv6Enabled(int videoChannel) {
  auto ch = e_->Channel(videoChannel);
  return ch && ch->IPv6Enabled();
}

int ViENetworkImpl::SetMixMediaStream(int videoChannel, bool enable, int streamId, bool audioToo) {
  VIE_CHANNEL(kViENetworkInvalidChannel);
  ch->SetMixMediaStream(enable, streamId, audioToo);
  return 0;
}

int ViENetworkImpl::GetMixMediaStream(int videoChannel, bool& enable, int& streamId, bool& audioToo) {
  VIE_CHANNEL(kViENetworkInvalidChannel);
  ch->GetMixMediaStream(&enable, &streamId, &audioToo);
  return 0;
}

int ViENetworkImpl::SetVideoConferenceFlag(int videoChannel, const char* selfUserId, const char* memberAccount,
                                           const char* conferenceNo, const char* password, int serverPortNetworkOrder,
                                           const char* serverIp) {
  VANTOR_TRACE(kTraceApiCall, kTraceVideo, e_->id,
               "SetVideoConferenceFlag(channel=%d, self=%s, member=%s, conference=%s, password=***, port=%d, ip=%s)",
               videoChannel, selfUserId != nullptr ? selfUserId : "", memberAccount != nullptr ? memberAccount : "",
               conferenceNo != nullptr ? conferenceNo : "", serverPortNetworkOrder, serverIp != nullptr ? serverIp : "");
  VIE_CHANNEL(kViENetworkInvalidChannel);
  ViEConferenceFlag flag;
  CopyField(flag.selfUserId, sizeof(flag.selfUserId), selfUserId);
  CopyField(flag.memberAccount, sizeof(flag.memberAccount), memberAccount);
  CopyField(flag.conferenceNo, sizeof(flag.conferenceNo), conferenceNo);
  CopyField(flag.password, sizeof(flag.password), password);
  flag.serverPortNetworkOrder = serverPortNetworkOrder;
  CopyField(flag.serverIp, sizeof(flag.serverIp), serverIp);
  ch->SetConferenceFlag(flag);
  return 0;
}

int ViENetworkImpl::GetVideoConferenceFlag(int videoChannel, ViEConferenceFlag& flag) {
  VIE_CHANNEL(kViENetworkInvalidChannel);
  flag = ch->ConferenceFlag();
  return 0;
}

int ViENetworkImpl::SetNetworkType(int videoChannel, bool wifi) {
  VIE_CHANNEL(kViENetworkInvalidChannel);
  ch->SetNetworkType(wifi);
  return 0;
}

int ViENetworkImpl::GetTrafficStatistics(int videoChannel, ChannelTraffic& traffic) {
  VIE_CHANNEL(kViENetworkInvalidChannel);
  traffic = ch->Traffic();
  return 0;
}

int ViENetworkImpl::RegisterSendTransport(int videoChannel, Transport& transport) {
  VIE_CHANNEL(kViENetworkInvalidChannel);
  if (ch->Sending()) return e_->Fail(kViENetworkAlreadyReceiving, "RegisterSendTransport() while sending");
  ch->SetExternalTransport(&transport);
  return 0;
}

int ViENetworkImpl::DeregisterSendTransport(int videoChannel) {
  VIE_CHANNEL(kViENetworkInvalidChannel);
  if (ch->Sending()) return e_->Fail(kViENetworkAlreadyReceiving, "DeregisterSendTransport() while sending");
  ch->SetExternalTransport(nullptr);
  return 0;
}

int ViENetworkImpl::RegisterExternalPacketization(int videoChannel, ViEExternalPacketization* packetization) {
  VIE_CHANNEL(kViENetworkInvalidChannel);
  if (packetization == nullptr) return e_->Fail(kViENetworkInvalidArgument, "RegisterExternalPacketization() null");
  ch->SetExternalPacketization(packetization);
  return 0;
}

int ViENetworkImpl::DeRegisterExternalPacketization(int videoChannel) {
  VIE_CHANNEL(kViENetworkInvalidChannel);
  ch->SetExternalPacketization(nullptr);
  ch->SetPacketizationCallback(nullptr);
  return 0;
}

int ViENetworkImpl::SetSocks5SendData(int videoChannel, const void* data, int length, bool rtcp) {
  auto ch = e_->Channel(videoChannel);
  if (!ch) {
    VANTOR_TRACE(kTraceError, kTraceVideo, e_->id, "%s Channel doesn't exist",
                 "vantor_rtc::ViENetworkImpl::SetSocks5SendData");
    return e_->Fail(kViENetworkInvalidChannel, "SetSocks5SendData() channel doesn't exist");
  }
  if (ch->SetSocks5SendData(data, length, rtcp) != 0) {
    return e_->Fail(kViENetworkOperationFailed, "SetSocks5SendData() failed");
  }
  return 0;
}

int ViENetworkImpl::setShieldMosaic(int videoChannel, bool enable) {
  const char* name = "vantor_rtc::ViENetworkImpl::setShieldMosaic";
  VANTOR_TRACE(kTraceApiCall, kTraceVideo, e_->id, "%s", name);
  VANTOR_TRACE(kTraceApiCall, kTraceVideo, e_->id, "%s channel:%d", name, videoChannel);
  auto ch = e_->Channel(videoChannel);
  if (!ch) {
    VANTOR_TRACE(kTraceError, kTraceVideo, e_->id, "%s Channel doesn't exist", name);
    return e_->Fail(kViENetworkInvalidChannel, "setShieldMosaic() channel doesn't exist");
  }
  ch->SetShieldMosaic(enable);
  return 0;
}

// ------------------------------------------------------------ RTP/RTCP

int ViERTP_RTCPImpl::SetLocalSSRC(int videoChannel, unsigned int ssrc, StreamType, unsigned char, bool flag) {
  VIE_CHANNEL(kViERtpRtcpInvalidChannel);
  ch->SetLocalSSRC(ssrc);
  if (!flag) {
    std::lock_guard<std::recursive_mutex> guard(e_->lock);
    for (auto s = e_->ssrcChannels.begin(); s != e_->ssrcChannels.end();) {
      s = s->second == videoChannel ? e_->ssrcChannels.erase(s) : std::next(s);
    }
    e_->ssrcChannels[ssrc] = videoChannel;
  }
  return 0;
}

int ViERTP_RTCPImpl::GetLocalSSRC(int videoChannel, unsigned int& ssrc) {
  VIE_CHANNEL(kViERtpRtcpInvalidChannel);
  ssrc = ch->LocalSSRC();
  return 0;
}

int ViERTP_RTCPImpl::GetRemoteSSRC(int videoChannel, unsigned int& ssrc) {
  VIE_CHANNEL(kViERtpRtcpInvalidChannel);
  ssrc = ch->RemoteSSRC();
  return 0;
}

int ViERTP_RTCPImpl::ChannelOfSSRC(unsigned int ssrc) {
  std::lock_guard<std::recursive_mutex> guard(e_->lock);
  auto it = e_->ssrcChannels.find(ssrc);
  return it == e_->ssrcChannels.end() ? -1 : it->second;
}

int ViERTP_RTCPImpl::SetNACKStatus(int videoChannel, bool enable) {
  VIE_CHANNEL(kViERtpRtcpInvalidChannel);
  ch->SetNack(enable);
  return 0;
}

int ViERTP_RTCPImpl::SetFECStatus(int videoChannel, bool enable, unsigned char payloadTypeRED,
                                  unsigned char payloadTypeFEC) {
  VIE_CHANNEL(kViERtpRtcpInvalidChannel);
  if (enable && (payloadTypeRED > 127 || payloadTypeFEC > 127 || payloadTypeRED == payloadTypeFEC)) {
    return e_->Fail(kViERtpRtcpInvalidArgument, "SetFECStatus() bad payload types");
  }
  ch->SetFec(enable, payloadTypeRED, payloadTypeFEC);
  return 0;
}

int ViERTP_RTCPImpl::SetHybridNACKFECStatus(int videoChannel, bool enable, unsigned char payloadTypeRED,
                                            unsigned char payloadTypeFEC) {
  VIE_CHANNEL(kViERtpRtcpInvalidChannel);
  if (enable && (payloadTypeRED > 127 || payloadTypeFEC > 127 || payloadTypeRED == payloadTypeFEC)) {
    return e_->Fail(kViERtpRtcpInvalidArgument, "SetHybridNACKFECStatus() bad payload types");
  }
  ch->SetHybrid(enable, payloadTypeRED, payloadTypeFEC);
  return 0;
}

int ViERTP_RTCPImpl::GetProtection(int videoChannel, bool& nack, bool& fec, bool& hybrid,
                                   unsigned char& payloadTypeRED, unsigned char& payloadTypeFEC) {
  VIE_CHANNEL(kViERtpRtcpInvalidChannel);
  const VideoChannelProtection p = ch->Protection();
  nack = p.nack;
  fec = p.fec;
  hybrid = p.hybrid;
  payloadTypeRED = p.redPayloadType;
  payloadTypeFEC = p.fecPayloadType;
  return 0;
}

int ViERTP_RTCPImpl::SetRTCPStatus(int videoChannel, ViERTCPMode mode) {
  VIE_CHANNEL(kViERtpRtcpInvalidChannel);
  if (mode != kRtcpNone && mode != kRtcpCompound_RFC4585 && mode != kRtcpNonCompound_RFC5506) {
    return e_->Fail(kViERtpRtcpInvalidArgument, "SetRTCPStatus() bad mode");
  }
  ch->SetRtcpMode(mode);
  return 0;
}

int ViERTP_RTCPImpl::GetRTCPStatus(int videoChannel, ViERTCPMode& mode) {
  VIE_CHANNEL(kViERtpRtcpInvalidChannel);
  mode = ch->RtcpMode();
  return 0;
}

int ViERTP_RTCPImpl::SetRTPKeepAliveStatus(int videoChannel, bool enable, unsigned char unknownPayloadType,
                                           unsigned int deltaTransmitTimeSeconds) {
  VIE_CHANNEL(kViERtpRtcpInvalidChannel);
  if (enable && (deltaTransmitTimeSeconds == 0 || unknownPayloadType > 127)) {
    return e_->Fail(kViERtpRtcpInvalidArgument, "SetRTPKeepAliveStatus() bad arguments");
  }
  ch->SetKeepAlive(enable, unknownPayloadType, deltaTransmitTimeSeconds);
  return 0;
}

int ViERTP_RTCPImpl::RequestKeyFrame(int videoChannel) {
  VIE_CHANNEL(kViERtpRtcpInvalidChannel);
  return Result(e_, ch->SendPli(), "RequestKeyFrame() failed");
}

int ViERTP_RTCPImpl::StartRTPDump(int videoChannel, const char* fileNameUTF8, RTPDirections direction) {
  VIE_CHANNEL(kViERtpRtcpInvalidChannel);
  return Result(e_, ch->StartDump(fileNameUTF8, direction), "StartRTPDump() failed");
}

int ViERTP_RTCPImpl::StopRTPDump(int videoChannel, RTPDirections direction) {
  VIE_CHANNEL(kViERtpRtcpInvalidChannel);
  return Result(e_, ch->StopDump(direction), "StopRTPDump() not dumping");
}

int ViERTP_RTCPImpl::RequestRemoteSSRC(int videoChannel, unsigned int ssrc) {
  VANTOR_TRACE(kTraceApiCall, kTraceVideo, e_->id, "%s channel: %d ssrc: %u",
               "vantor_rtc::ViERTP_RTCPImpl::RequestRemoteSSRC", videoChannel, ssrc);
  VIE_CHANNEL(kViERtpRtcpInvalidChannel);
  if (ch->RequestRemoteSSRC(ssrc) != 0) return e_->Fail(kViERtpRtcpOperationFailed, "RequestRemoteSSRC() failed");
  return 0;
}

int ViERTP_RTCPImpl::RegisterRTCPObserver(int videoChannel, ViERTCPObserver* observer) {
  VIE_CHANNEL(kViERtpRtcpInvalidChannel);
  ch->SetRtcpObserver(observer);
  return 0;
}

int ViERTP_RTCPImpl::CancelRemoteSSRC(int videoChannel) {
  VANTOR_TRACE(kTraceApiCall, kTraceVideo, e_->id, "%s channel: %d", "vantor_rtc::ViERTP_RTCPImpl::CancelRemoteSSRC",
               videoChannel);
  VIE_CHANNEL(kViERtpRtcpInvalidChannel);
  if (ch->CancelRemoteSSRC() != 0) return e_->Fail(kViERtpRtcpOperationFailed, "CancelRemoteSSRC() failed");
  return 0;
}

// ------------------------------------------------------------ encryption

// The channel's SRTP answer: its warnings traced, its failures kept.
static int SrtpAnswer(VideoEngineImpl* e, const SrtpResult& r) {
  if (r.code == 0) {
    if (r.text[0] != '\0') VANTOR_TRACE(r.level, kTraceVideo, e->id, "%s", r.text);
    return 0;
  }
  return e->Fail(r.code, r.text);
}

int ViEEncryptionImpl::InitSrtp(int videoChannel) {
  VIE_CHANNEL(kViEBaseInvalidChannel);
  return SrtpAnswer(e_, ch->InitSrtp());
}

int ViEEncryptionImpl::ShutdownSrtp(int videoChannel) {
  VIE_CHANNEL(kViEBaseInvalidChannel);
  return SrtpAnswer(e_, ch->ShutdownSrtp());
}

int ViEEncryptionImpl::EnableSRTPSend(int videoChannel, int cryptType, const char* key) {
  VANTOR_TRACE(kTraceApiCall, kTraceVideo, e_->id, "EnableSRTPSend(channel=%d, cryptType=%d, key=***)", videoChannel,
               cryptType);
  VIE_CHANNEL(kViEBaseInvalidChannel);
  return SrtpAnswer(e_, ch->EnableSrtpSend(cryptType, key));
}

int ViEEncryptionImpl::DisableSRTPSend(int videoChannel) {
  VIE_CHANNEL(kViEBaseInvalidChannel);
  return SrtpAnswer(e_, ch->DisableSrtpSend());
}

int ViEEncryptionImpl::EnableSRTPReceive(int videoChannel, int cryptType, const char* key) {
  VANTOR_TRACE(kTraceApiCall, kTraceVideo, e_->id, "EnableSRTPReceive(channel=%d, cryptType=%d, key=***)",
               videoChannel, cryptType);
  VIE_CHANNEL(kViEBaseInvalidChannel);
  return SrtpAnswer(e_, ch->EnableSrtpReceive(cryptType, key));
}

int ViEEncryptionImpl::DisableSRTPReceive(int videoChannel) {
  VIE_CHANNEL(kViEBaseInvalidChannel);
  return SrtpAnswer(e_, ch->DisableSrtpReceive());
}

// ------------------------------------------------------------ codec

int ViECodecImpl::NumberOfCodecs() const { return static_cast<int>(VideoCodecList().size()); }

int ViECodecImpl::GetCodec(unsigned char listNumber, VideoCodec& videoCodec) const {
  if (listNumber >= VideoCodecList().size()) return e_->Fail(kViECodecInvalidArgument, "GetCodec() no such codec");
  videoCodec = VideoCodecList()[listNumber];
  return 0;
}

int ViECodecImpl::SetSendCodec(int videoChannel, const VideoCodec& videoCodec) {
  VANTOR_TRACE(kTraceApiCall, kTraceVideo, e_->id, "SetSendCodec(channel=%d, type=%d, %ux%u, %u kbit/s, %u fps)",
               videoChannel, videoCodec.codecType, videoCodec.width, videoCodec.height, videoCodec.startBitrate,
               videoCodec.maxFramerate);
  VIE_CHANNEL(kViECodecInvalidChannel);
  return Result(e_, ch->SetSendCodec(videoCodec), "SetSendCodec() invalid codec");
}

int ViECodecImpl::GetSendCodec(int videoChannel, VideoCodec& videoCodec) const {
  VIE_CHANNEL(kViECodecInvalidChannel);
  return Result(e_, ch->GetSendCodec(&videoCodec), "GetSendCodec() no send codec");
}

int ViECodecImpl::SetReceiveCodec(int videoChannel, const VideoCodec& videoCodec) {
  VIE_CHANNEL(kViECodecInvalidChannel);
  return Result(e_, ch->SetReceiveCodec(videoCodec), "SetReceiveCodec() invalid codec");
}

int ViECodecImpl::GetReceiveCodec(int videoChannel, VideoCodec& videoCodec) const {
  VIE_CHANNEL(kViECodecInvalidChannel);
  return Result(e_, ch->GetReceiveCodec(&videoCodec), "GetReceiveCodec() no receive codec");
}

int ViECodecImpl::SendKeyFrame(int videoChannel) {
  VIE_CHANNEL(kViECodecInvalidChannel);
  ch->RequestKeyFrameFromEncoder();
  return 0;
}

int ViECodecImpl::SetVideoSendQmMode(int videoChannel, int mode) {
  VIE_CHANNEL(kViECodecInvalidChannel);
  ch->SetQmMode(mode);
  return 0;
}

int ViECodecImpl::SetFrameScaleType(int videoChannel, int scaleType) {
  VIE_CHANNEL(kViECodecInvalidChannel);
  ch->SetScaleType(scaleType);
  return 0;
}

int ViECodecImpl::GetFrameScaleType(int videoChannel, int& scaleType) {
  VIE_CHANNEL(kViECodecInvalidChannel);
  scaleType = ch->ScaleType();
  return 0;
}

int ViECodecImpl::SetGccBitrate(int minBitrateBps, int startBitrateBps, int maxBitrateBps) {
  if (minBitrateBps < 0 || startBitrateBps <= 0 || (maxBitrateBps > 0 && maxBitrateBps < minBitrateBps)) {
    return e_->Fail(kViECodecInvalidArgument, "SetGccBitrate() bad rates");
  }
  std::vector<std::shared_ptr<VideoChannel>> list;
  {
    std::lock_guard<std::recursive_mutex> guard(e_->lock);
    for (auto& c : e_->channels) list.push_back(c.second);
  }
  for (auto& ch : list) {
    if (ch->Sending()) ch->SetRates(minBitrateBps / 1000, startBitrateBps / 1000, maxBitrateBps / 1000);
  }
  return 0;
}

// ------------------------------------------------------------ render

int ViERenderImpl::AddRenderer(int renderId, void* window, unsigned int zOrder, float left, float top, float right,
                               float bottom, int mode) {
  bool desktop = false;
  {
    ReadLockScoped read(e_->desktop->rwLock());
    desktop = e_->desktop->FindDesktopCapturer(renderId) != nullptr;
  }
  if (!e_->Channel(renderId) && !e_->Capture(renderId) && !desktop) {
    return e_->Fail(kViERenderInvalidRenderId, "AddRenderer() no channel or capture device of that id");
  }
  return Result(e_, e_->renders.Add(renderId, window, zOrder, left, top, right, bottom, mode), "AddRenderer() failed");
}

int ViERenderImpl::RemoveRenderer(int renderId) {
  return Result(e_, e_->renders.Remove(renderId), "RemoveRenderer() no renderer");
}

int ViERenderImpl::SetRenderSizeCallback(int renderId, RenderSizeCallback callback) {
  return Result(e_, e_->renders.SetSizeCallback(renderId, callback), "SetRenderSizeCallback() no renderer");
}

int ViERenderImpl::SetRenderStatisticsCallback(int videoChannel, FrameRenderedCallback* callback) {
  VIE_CHANNEL(kViERenderInvalidRenderId);
  ch->SetRenderStatistics(callback);
  return 0;
}

int ViERenderImpl::StartRender(int renderId) {
  return Result(e_, e_->renders.Start(renderId), "StartRender() no renderer");
}

int ViERenderImpl::StopRender(int renderId) {
  return Result(e_, e_->renders.Stop(renderId), "StopRender() no renderer");
}

int ViERenderImpl::ChangeWindow(int renderId, void* window) {
  return Result(e_, e_->renders.ChangeWindow(renderId, window), "ChangeWindow() failed");
}

int ViERenderImpl::MirrorRenderStream(int renderId, bool enable, bool mirrorXAxis, bool mirrorYAxis) {
  return Result(e_, e_->renders.Mirror(renderId, enable, mirrorXAxis, mirrorYAxis), "MirrorRenderStream() failed");
}

}  // namespace vantor_rtc
