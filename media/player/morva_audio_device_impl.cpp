#include "morva_audio_device_impl.h"

#include <cstring>

#include "webrtc/morva_logging.h"

namespace morva_media_kit {
namespace {

std::atomic<int32_t> g_moduleIds{0};
std::mutex g_hookLock;
std::function<void()> g_beforeInit;  // guarded by g_hookLock

}  // namespace

MorvaAudioDeviceInterface* MorvaAudioDeviceInterface::CreateInstance(MorvaAudioDevice kind) {
  return new MorvaAudioDeviceImpl(kind);
}

void MorvaAudioDeviceInterface::DestroyInstance(MorvaAudioDeviceInterface* instance) { delete instance; }

MorvaAudioDeviceImpl::MorvaAudioDeviceImpl(MorvaAudioDevice kind) {
  SetName("MorvaAudioRec");
  Start();
  Post(this, kMsgInit, new morva_rtc::TypedMessageData<int>(kind));
}

MorvaAudioDeviceImpl::~MorvaAudioDeviceImpl() {
  Post(this, kMsgRelease);
  Stop();
}

int MorvaAudioDeviceImpl::StartAudioRecord(MorvaAudioRecordCallback* sink, int sampleRate, int channels) {
  MORVA_LOG(LS_INFO, -1) << "[APICall] StartAudioRecord, sampleHz " << sampleRate << " channel " << channels;
  {
    std::lock_guard<std::mutex> guard(recordLock_);
    sink_ = sink;
    sampleRate_ = sampleRate;
    channels_ = channels;
  }
  Post(this, kMsgStart);
  return 0;
}

int MorvaAudioDeviceImpl::StopAudioRecord() {
  MORVA_LOG(LS_INFO, -1) << "[APICall] StopAudioRecord ";
  {
    std::lock_guard<std::mutex> guard(recordLock_);
    sink_ = nullptr;
  }
  Post(this, kMsgStop);
  return 0;
}

int MorvaAudioDeviceImpl::SetMicrophoneVolume(unsigned int volume) {
  MORVA_LOG(LS_INFO, -1) << "[APICall] SetMicrophoneVolume, volume=" << volume;
  if (device_.load() == nullptr) return -1;
  volume_ = static_cast<int32_t>(volume);
  Post(this, kMsgSetVolume);
  return 0;
}

int MorvaAudioDeviceImpl::SetRecordingDevice(const char* deviceId) {
  MORVA_LOG(LS_INFO, -1) << "[APICall] SetRecordingDevice, deviceId=" << (deviceId != nullptr ? deviceId : "");
  if (deviceId == nullptr) return -1;
  Post(this, kMsgSetDevice, new morva_rtc::TypedMessageData<std::string>(deviceId));
  return 0;
}

void MorvaAudioDeviceImpl::OnMessage(morva_rtc::Message* msg) {
  AudioDeviceModule* device = device_.load();
  switch (msg->message_id) {
    case kMsgInit:
      Init(static_cast<morva_rtc::TypedMessageData<int>*>(msg->pdata)->data());
      break;
    case kMsgSetVolume:
      MORVA_LOG(LS_INFO, -1) << "set audio mic vol:" << volume_.load();
      if (device != nullptr) device->SetMicrophoneVolume(static_cast<uint32_t>(volume_.load()));
      break;
    case kMsgSetDevice:
      SwitchDevice(static_cast<morva_rtc::TypedMessageData<std::string>*>(msg->pdata)->data());
      break;
    case kMsgStart:
      MORVA_LOG(LS_INFO, -1) << "start audio mic record.";
      StartRecording();
      break;
    case kMsgStop:
      MORVA_LOG(LS_INFO, -1) << "stop audio mic record.";
      if (device != nullptr && device->Recording()) device->StopRecording();
      break;
    case kMsgRelease:
      if (device != nullptr) {
        device->RegisterAudioCallback(nullptr);
        device_ = nullptr;
        device->Release();
        device->Release();
      }
      break;
    default:
      break;
  }
}

void MorvaAudioDeviceImpl::SetBeforeInitHook(std::function<void()> hook) {
  std::lock_guard<std::mutex> guard(g_hookLock);
  g_beforeInit = std::move(hook);
}

void MorvaAudioDeviceImpl::Init(int kind) {
  std::function<void()> hook;
  {
    std::lock_guard<std::mutex> guard(g_hookLock);
    hook = g_beforeInit;
  }
  if (hook) hook();
  MORVA_LOG(LS_INFO, -1) << "start init microphone.";
  AudioDeviceModule* device = AudioDeviceModule::Create(++g_moduleIds);
  device->Init();
  device->AddRef();  // the second reference, held while the recorder lives
  device->RegisterAudioCallback(this);
  device_ = device;
  if (kind != kMorvaAudioDeviceRecord && kind != kMorvaAudioDeviceRecordPlayout) return;
  int32_t ret = device->SetRecordingDevice(deviceIndex_);
  if (ret != 0) MORVA_LOG(LS_ERROR, -1) << "SetRecordingDevice() failed. ret:" << ret;
  ret = device->InitMicrophone();
  if (ret != 0) MORVA_LOG(LS_ERROR, -1) << "InitMicrophone() failed. ret:" << ret;
  bool stereo = false;
  device->StereoRecordingIsAvailable(&stereo);
  ret = device->SetStereoRecording(stereo);
  if (ret != 0) MORVA_LOG(LS_ERROR, -1) << "SetStereoRecording() failed. ret:" << ret;
}

void MorvaAudioDeviceImpl::SwitchDevice(const std::string& id) {
  MORVA_LOG(LS_INFO, -1) << "set audio mic device:" << id;
  AudioDeviceModule* device = device_.load();
  if (device == nullptr) return;
  const int16_t count = device->RecordingDevices();
  int found = -1;
  for (int16_t i = 0; i < count && found < 0; ++i) {
    char name[AudioDeviceModule::kAdmMaxDeviceNameSize];
    char guid[AudioDeviceModule::kAdmMaxGuidSize];
    if (device->RecordingDeviceName(static_cast<uint16_t>(i), name, guid) == 0 && id == guid) found = i;
  }
  if (found < 0) {
    MORVA_LOG(LS_ERROR, -1) << "set audio mic find device id fail";
    found = 0;
  }
  deviceIndex_ = static_cast<uint16_t>(found);
  if (!device->Recording()) return;
  device->StopRecording();
  device->SetRecordingDevice(deviceIndex_);
  const int32_t ret = device->InitMicrophone();
  if (ret != 0) MORVA_LOG(LS_ERROR, -1) << "InitMicrophone() failed. ret:" << ret;
  device->InitRecording();
  device->StartRecording();
}

void MorvaAudioDeviceImpl::StartRecording() {
  AudioDeviceModule* device = device_.load();
  if (device == nullptr || device->Recording()) return;
  device->SetRecordingDevice(deviceIndex_);
  int32_t ret = device->InitMicrophone();
  if (ret != 0) MORVA_LOG(LS_ERROR, -1) << "InitMicrophone() failed. ret:" << ret;
  ret = device->InitRecording();
  if (ret != 0) MORVA_LOG(LS_ERROR, -1) << "InitRecording() failed. ret:" << ret;
  if (volume_.load() >= 0) device->SetMicrophoneVolume(static_cast<uint32_t>(volume_.load()));
  ret = device->StartRecording();
  if (ret != 0) MORVA_LOG(LS_ERROR, -1) << "StartRecording() failed. ret:" << ret;
}

int32_t MorvaAudioDeviceImpl::RecordedDataIsAvailable(const void* audioSamples, size_t nSamples,
                                                      size_t nBytesPerSample, size_t nChannels,
                                                      uint32_t samplesPerSec, uint32_t totalDelayMS, int32_t,
                                                      uint32_t, bool, uint32_t&) {
  std::lock_guard<std::mutex> guard(recordLock_);
  if (sink_ == nullptr) return 0;
  MORVA_LOG(LS_VERBOSE, -1) << "audio mic record data coming and callback.";
  if (static_cast<uint32_t>(sampleRate_) == samplesPerSec && static_cast<size_t>(channels_) == nChannels) {
    sink_->OnAudioRecordData(audioSamples, nSamples, nBytesPerSample, nChannels, samplesPerSec, totalDelayMS);
    return 0;
  }
  if (sampleRate_ <= 0 || channels_ <= 0 || nChannels == 0) return 0;
  // Each channel is resampled apart and the channel count is converted on
  // its own: resampling interleaved channels as one would blend them.
  const int got = resampler_.Resample10Msec(static_cast<const int16_t*>(audioSamples), static_cast<int>(samplesPerSec),
                                            sampleRate_, nChannels, kRecordWorkSamples, resampled_);
  const size_t frames = static_cast<size_t>(sampleRate_ / 100);
  if (got < 0 || frames * static_cast<size_t>(channels_) > kRecordWorkSamples) return 0;
  ConvertChannels(resampled_, frames, nChannels, work_, static_cast<size_t>(channels_));
  sink_->OnAudioRecordData(work_, frames, nBytesPerSample / nChannels * static_cast<size_t>(channels_),
                           static_cast<size_t>(channels_), static_cast<uint32_t>(sampleRate_), totalDelayMS);
  return 0;
}

}  // namespace morva_media_kit
