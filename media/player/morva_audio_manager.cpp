/*
 * Pulls 10 ms blocks from the registered trackers, mixes them and hands the result to one output
 * device. RegAudioTrack wraps a tracker in a MorvaAudioSource and adds it to the mixer; the device
 * module calls NeedMorePlayData, which mixes, resamples and spreads the sound over the device's
 * channels. Volume and device changes are stored under stateLock_ and followed by a message
 * without data; the handler reads the stored value, so device_ is touched on the manager's thread
 * only. The first track starts the device and the last one to leave stops it. sourcesLock_ covers
 * tracks_ and mixer_.
 */
#include "morva_audio_manager.h"

#include <cstring>

#include "MorvaMediaKit.h"
#include "webrtc/morva_logging.h"

namespace morva_media_kit {
namespace {

std::mutex g_instanceLock;
// Never destroyed: the output must not be torn down while the process exits.
std::shared_ptr<MorvaAudioManager>& TheInstance() {
  static auto* instance = new std::shared_ptr<MorvaAudioManager>;  // guarded by g_instanceLock
  return *instance;
}

}  // namespace

MorvaAudioSource::MorvaAudioSource(MorvaAudioTracker* tracker, int rate, int channels, int id)
    : tracker_(tracker), id_(id), rate_(rate), channels_(channels) {}

// The rate the mixer asks for is ignored in favour of the source's own. The buffer must hold rate_
// / 100 * channels_ 16-bit samples: 48000 Hz mono needs 480 samples, 960 of the 4000 bytes.
AudioMixer::Source::AudioFrameInfo MorvaAudioSource::GetAudioFrameWithInfo(int, AudioFrame* frame) {
  uint8_t buffer[4000];
  std::memset(buffer, 0, sizeof(buffer));
  // A track with nothing to give leaves the buffer silent.
  tracker_->Get10msAudioData(buffer, rate_, channels_);
  frame->UpdateFrame(frameCounter_++, static_cast<uint32_t>(MorvaUtil::NowMs()),
                     reinterpret_cast<const int16_t*>(buffer), static_cast<size_t>(rate_ / 100), rate_,
                     AudioFrame::kNormalSpeech, AudioFrame::kVadUnknown, static_cast<size_t>(channels_));
  return AudioFrameInfo::kNormal;
}

// Creation happens under the lock, so concurrent first callers share one manager. After
// ReleaseInstance the next call makes a new one.
std::shared_ptr<MorvaAudioManager> MorvaAudioManager::Instance() {
  std::lock_guard<std::mutex> guard(g_instanceLock);
  std::shared_ptr<MorvaAudioManager>& instance = TheInstance();
  if (!instance) instance.reset(new MorvaAudioManager);
  return instance;
}

int MorvaAudioManager::ReleaseInstance() {
  std::shared_ptr<MorvaAudioManager> old;
  {
    std::lock_guard<std::mutex> guard(g_instanceLock);
    // Moving out empties the static pointer. If this was the last reference, the destructor runs
    // at the function's end, after g_instanceLock has been dropped.
    old = std::move(TheInstance());
  }
  if (old) old->StopAudioDevice();
  return 0;
}

MorvaAudioManager::MorvaAudioManager() {
  SetName("MorvaAudioMgr");
  Start();
}

MorvaAudioManager::~MorvaAudioManager() {
  Post(this, kMsgStopDevice);
  Post(this, kMsgStopRecording);
  Stop();
  std::lock_guard<std::mutex> guard(sourcesLock_);
  // The mixer was given raw pointers, so each source is taken out of it before tracks_.clear()
  // frees the sources.
  for (auto& t : tracks_) {
    if (mixer_) mixer_->RemoveSource(t.second.get());
  }
  tracks_.clear();
  mixer_.reset();
}

void MorvaAudioManager::RegAudioTrack(MorvaAudioTracker* tracker, bool isRtmp) {
  std::lock_guard<std::mutex> guard(sourcesLock_);
  // An RTMP first track posts a stop ahead of the start, so it gets a newly created device module
  // even when one is running. Otherwise a start that finds the device running does nothing. The
  // device may ask for data before the source below is added; it gets silence then.
  if (tracks_.empty()) {
    if (isRtmp) Post(this, kMsgStopDevice);
    Post(this, kMsgStartDevice);
  }
  if (tracks_.count(tracker) != 0) return;
  auto source = std::make_unique<MorvaAudioSource>(tracker, mixRate_, mixChannels_, ++sourceCounter_);
  if (!mixer_) mixer_ = AudioMixerImpl::Create(std::make_unique<MorvaAudioOutput>(mixRate_), false);
  mixer_->AddSource(source.get());
  tracks_[tracker] = std::move(source);
}

void MorvaAudioManager::UnregAudioTrack(MorvaAudioTracker* tracker) {
  std::lock_guard<std::mutex> guard(sourcesLock_);
  auto it = tracks_.find(tracker);
  if (it != tracks_.end()) {
    // The source leaves the mixer before the erase frees it, and both happen under sourcesLock_.
    mixer_->RemoveSource(it->second.get());
    tracks_.erase(it);
    if (tracks_.empty()) Post(this, kMsgStopDevice);
  }
}

int MorvaAudioManager::SetSpeakerVolume(int volume) {
  {
    std::lock_guard<std::mutex> guard(stateLock_);
    // The message carries no value: after several quick calls, each handled message applies the
    // latest volume. Without a device the value waits for StartAudioDevice.
    volume_ = volume;
  }
  Post(this, kMsgSetVolume);
  return 0;
}

int MorvaAudioManager::SetPlayoutDevice(const char* deviceId) {
  MORVA_LOG(LS_INFO, -1) << "SetPlayoutDevice, device id:" << (deviceId != nullptr ? deviceId : "");
  if (deviceId == nullptr) return -1;
  {
    std::lock_guard<std::mutex> guard(stateLock_);
    if (deviceId_ == deviceId) {
      MORVA_LOG(LS_WARNING, -1) << "palyout device alreay set, device id:" << deviceId;
      return 1;
    }
    deviceId_ = deviceId;
  }
  Post(this, kMsgSwitchDevice);
  return 0;
}

void MorvaAudioManager::StopAudioDevice() { Post(this, kMsgStopDevice); }

void MorvaAudioManager::OnMessage(morva_rtc::Message* msg) {
  Handle(msg);
  // Handle takes stateLock_ itself, and the mutex is not recursive, so the lock is taken only
  // after it returns. An id in the list therefore means that its work is done.
  std::lock_guard<std::mutex> guard(stateLock_);
  handled_.push_back(msg->message_id);
}

void MorvaAudioManager::Handle(morva_rtc::Message* msg) {
  switch (msg->message_id) {
    case kMsgStartDevice:
      StartAudioDevice();
      break;
    case kMsgStopDevice:
      StopDevice();
      break;
    case kMsgSetVolume:
      if (device_ != nullptr) {
        int32_t volume;
        {
          std::lock_guard<std::mutex> guard(stateLock_);
          volume = volume_;
        }
        device_->SetSpeakerVolume(static_cast<uint32_t>(volume));
      }
      break;
    case kMsgSwitchDevice:
      SwitchPlayoutDevice();
      break;
    case kMsgStopRecording:
      if (device_ != nullptr && device_->Recording()) device_->StopRecording();
      break;
    default:
      break;
  }
}

void MorvaAudioManager::StartAudioDevice() {
  // A repeated start must not create a second module, as device_ would lose the first one and its
  // references.
  if (started_) return;
  started_ = true;
  device_ = AudioDeviceModule::Create(0);
  device_->Init();
  device_->AddRef();  // the second reference, held while the device runs
  device_->RegisterAudioCallback(this);
  std::string id;
  int32_t volume;
  {
    // The settings are copied so that the device calls below run without stateLock_ and do not
    // hold up callers that set volume or device.
    std::lock_guard<std::mutex> guard(stateLock_);
    id = deviceId_;
    volume = volume_;
  }
  device_->SetPlayoutDevice(id.empty() ? 0 : DeviceIndex(id));
  device_->InitPlayout();
  if (volume >= 0) device_->SetSpeakerVolume(static_cast<uint32_t>(volume));
  device_->StartPlayout();
  std::lock_guard<std::mutex> guard(stateLock_);
  running_ = true;
}

void MorvaAudioManager::StopDevice() {
  if (started_) started_ = false;
  if (device_ == nullptr) return;
  // Playout ends and the callback is cleared before the two references, from Create and AddRef,
  // are given back.
  if (device_->Playing()) device_->StopPlayout();
  device_->RegisterAudioCallback(nullptr);
  device_->Release();
  device_->Release();
  device_ = nullptr;
  std::lock_guard<std::mutex> guard(stateLock_);
  running_ = false;
}

void MorvaAudioManager::SwitchPlayoutDevice() {
  std::string id;
  {
    std::lock_guard<std::mutex> guard(stateLock_);
    id = deviceId_;
  }
  MORVA_LOG(LS_INFO, -1) << "SwitchPlayoutDevice, id:" << id;
  // The id stays stored in deviceId_, so the next StartAudioDevice picks it up.
  if (device_ == nullptr) {
    MORVA_LOG(LS_WARNING, -1) << "SetPlayoutDevice audio_device_ptr_ is null ";
    return;
  }
  if (device_->Playing()) device_->StopPlayout();
  device_->SetPlayoutDevice(DeviceIndex(id));
  device_->InitPlayout();
  device_->StartPlayout();
}

// Matches the id against the GUID, not the display name. With no devices or no match the result is
// index 0, so an unknown id selects the first device.
uint16_t MorvaAudioManager::DeviceIndex(const std::string& id) {
  const int16_t count = device_->PlayoutDevices();
  if (count <= 0) {
    MORVA_LOG(LS_INFO, -1) << "SetPlayoutDevice index error " << 0;
    return 0;
  }
  for (int16_t i = 0; i < count; ++i) {
    char name[AudioDeviceModule::kAdmMaxDeviceNameSize];
    char guid[AudioDeviceModule::kAdmMaxGuidSize];
    if (device_->PlayoutDeviceName(static_cast<uint16_t>(i), name, guid) == 0 && id == guid) {
      return static_cast<uint16_t>(i);
    }
  }
  return 0;
}

int32_t MorvaAudioManager::NeedMorePlayData(size_t, size_t, size_t nChannels, uint32_t samplesPerSec,
                                            void* audioSamples, size_t& nSamplesOut, int64_t* elapsedTimeMs,
                                            int64_t* ntpTimeMs) {
  if (elapsedTimeMs != nullptr) *elapsedTimeMs = 0;
  if (ntpTimeMs != nullptr) *ntpTimeMs = 0;
  // Frames per channel in 10 ms: a 44100 Hz stereo device gets 441 frames, 1764 bytes, cleared
  // first so that the early returns below leave silence.
  const size_t frames = samplesPerSec / 100;
  int16_t* out = static_cast<int16_t*>(audioSamples);
  std::memset(out, 0, frames * nChannels * sizeof(int16_t));
  nSamplesOut = frames;
  AudioMixerImpl* mixer;
  {
    std::lock_guard<std::mutex> guard(sourcesLock_);
    // The lock is not held while mixing, which calls into the trackers. The raw pointer stays
    // usable because mixer_, once made, is reset only in the destructor.
    mixer = mixer_.get();
  }
  if (mixer == nullptr || nChannels == 0 || frames * nChannels > AudioFrame::kMaxDataSizeSamples) return 0;
  AudioFrame mix;
  mixer->Mix(static_cast<size_t>(mixChannels_), &mix);
  // The mono mix is resampled as one channel, then spread over the
  // device's channels: resampling interleaved channels as one would blend
  // neighbouring samples of different channels.
  int16_t resampled[AudioFrame::kMaxDataSizeSamples];
  const int got = resampler_.Resample10Msec(mix.data_, mix.sample_rate_hz_, static_cast<int>(samplesPerSec),
                                            mix.num_channels_, AudioFrame::kMaxDataSizeSamples, resampled);
  if (got <= 0) return 0;
  // The resampler may give fewer frames than the device asked for; the smaller count is converted
  // and reported.
  const size_t n = std::min(frames, static_cast<size_t>(got));
  ConvertChannels(resampled, n, mix.num_channels_, out, nChannels);
  nSamplesOut = n;
  return 0;
}

std::vector<uint32_t> MorvaAudioManager::HandledMessages() {
  std::lock_guard<std::mutex> guard(stateLock_);
  return handled_;
}

bool MorvaAudioManager::DeviceRunning() {
  std::lock_guard<std::mutex> guard(stateLock_);
  return running_;
}

}  // namespace morva_media_kit
