// The voice engine's devices and audio processing: VoEHardware, the rest of
// VoEVolumeControl, VoEAudioProcessing, and VoEBase's microphone without a
// channel, far-end push, engine-wide gains and voice changers.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "voice_changer.h"
#include "voice_channel.h"
#include "voice_engine_impl.h"
#include "webrtc/engine_errors.h"
#include "webrtc/trace.h"

namespace vantor_rtc {
namespace {

// Far-end frames the queue keeps (one second); older ones are dropped.
constexpr size_t kFarEndQueueFrames = 100;
// A gain factor below this is taken as zero or negative.
constexpr double kMinGainFactor = 1e-8;

}  // namespace

// ------------------------------------------------------------ engine helpers

void VoiceEngineImpl::UpdateProcessingRate() {
  int rate = 0;
  for (auto& c : Channels()) rate = std::max(rate, c->SendCodecRate());
  if (rate == 0) rate = AudioProcessing::kSampleRate16kHz;
  // Codec rates between the processing rates round up to the next one.
  for (int allowed : {8000, 16000, 32000, 48000}) {
    if (rate <= allowed) {
      rate = allowed;
      break;
    }
  }
  if (rate > 48000) rate = 48000;
  apm->set_sample_rate_hz(rate);
}

void VoiceEngineImpl::UpdateFarEndQueue() {
  bool ec = false;
  EcModes mode = kEcUnchanged;
  apm->GetEcStatus(&ec, &mode);
  std::lock_guard<std::mutex> guard(mediaLock);
  farEndQueueOn = outputMixer && ec;
  if (!farEndQueueOn) farEndQueue.clear();
}

#define VOE_INITIALIZED(name)                                                           \
  if (!e_->Initialized()) {                                                             \
    e_->SetLastError(kVoeNotInitialised, kTraceError, name "() engine not initialized"); \
    return -1;                                                                          \
  }

// ------------------------------------------------------------ VoEBase

int VoEBaseImpl::StartRecord() {
  VANTOR_TRACE(kTraceApiCall, kTraceVoice, e_->id, "StartRecord()");
  std::lock_guard<std::recursive_mutex> guard(e_->lock);
  VOE_INITIALIZED("StartRecord");
  AudioDeviceModule* adm = e_->Adm();
  if (!adm->Recording()) {
    if (adm->InitRecording() != 0) {
      e_->SetLastError(kVoeCannotStartRecording, kTraceError, "StartSend() failed to initialize recording");
      return -1;
    }
    if (adm->StartRecording() != 0) {
      e_->SetLastError(kVoeCannotStartRecording, kTraceError, "StartSend() failed to start recording");
      return -1;
    }
  }
  std::lock_guard<std::mutex> media(e_->mediaLock);
  e_->micStarted = true;
  return 0;
}

int VoEBaseImpl::StopRecord() {
  VANTOR_TRACE(kTraceApiCall, kTraceVoice, e_->id, "StopRecord()");
  std::lock_guard<std::recursive_mutex> guard(e_->lock);
  VOE_INITIALIZED("StopRecord");
  {
    std::lock_guard<std::mutex> media(e_->mediaLock);
    e_->micStarted = false;
  }
  if (e_->Adm()->StopRecording() != 0) {
    e_->SetLastError(kVoeCannotStartRecording, kTraceError, "StopSend() failed to stop recording");
    return -1;
  }
  return 0;
}

bool VoEBaseImpl::RecordingIsInitialized() {
  std::lock_guard<std::recursive_mutex> guard(e_->lock);
  return e_->Initialized() && e_->Adm()->RecordingIsInitialized();
}

bool VoEBaseImpl::Recording() {
  std::lock_guard<std::recursive_mutex> guard(e_->lock);
  return e_->Initialized() && e_->Adm()->Recording();
}

bool VoEBaseImpl::PushFarEndData(const void* pcm, int sampleRate, int channels) {
  std::lock_guard<std::mutex> media(e_->mediaLock);
  if (!e_->outputMixer) {
    VANTOR_TRACE(kTraceError, kTraceVoice, e_->id, "output mixer not exist");
    return false;
  }
  if (!e_->farEndQueueOn) return false;
  if (pcm == nullptr || sampleRate <= 0 || sampleRate > 48000 || channels < 1 || channels > 2) return true;
  const size_t frames = static_cast<size_t>(sampleRate / 100);
  const int16_t* in = static_cast<const int16_t*>(pcm);
  std::vector<int16_t> mono(frames);
  for (size_t i = 0; i < frames; ++i) {
    mono[i] = channels == 1 ? in[i] : static_cast<int16_t>((in[2 * i] + in[2 * i + 1]) / 2);
  }
  e_->farEndQueue.push_back(std::move(mono));
  while (e_->farEndQueue.size() > kFarEndQueueFrames) e_->farEndQueue.pop_front();
  return true;
}

int VoEBaseImpl::setEnlargeAudioFlagOutgoing(bool enable, double factor) {
  VANTOR_TRACE(kTraceApiCall, kTraceVoice, e_->id, "setEnlargeAudioFlagOutgoing(enable=%d, factor=%f)", enable,
               factor);
  if (!std::isfinite(factor)) {
    e_->SetLastError(kVoeInvalidArgument, kTraceError, "setEnlargeAudioFlagOutgoing() invalid factor");
    return -1;
  }
  if (factor < kMinGainFactor) {
    VANTOR_TRACE(kTraceWarning, kTraceVoice, e_->id, "setEnlargeAudioFlagOutgoing factor is minus %f", factor);
  }
  std::lock_guard<std::mutex> media(e_->mediaLock);
  e_->enlargeOutgoing = enable;
  e_->outgoingFactor = std::max(0.0, factor);
  return 0;
}

int VoEBaseImpl::setEnlargeAudioFlagIncoming(bool enable, double factor) {
  VANTOR_TRACE(kTraceApiCall, kTraceVoice, e_->id, "setEnlargeAudioFlagIncoming(enable=%d, factor=%f)", enable,
               factor);
  if (!std::isfinite(factor)) {
    e_->SetLastError(kVoeInvalidArgument, kTraceError, "setEnlargeAudioFlagIncoming() invalid factor");
    return -1;
  }
  if (factor < kMinGainFactor) {
    VANTOR_TRACE(kTraceWarning, kTraceVoice, e_->id, "setEnlargeAudioFlagIncoming factor is minus %f", factor);
  }
  std::lock_guard<std::mutex> media(e_->mediaLock);
  e_->enlargeIncoming = enable;
  e_->incomingFactor = std::max(0.0, factor);
  return 0;
}

namespace {

std::shared_ptr<VoiceChanger> ChangerOf(VoiceEngineImpl* e, int channel, const char* operation) {
  if (!e->Channel(channel, operation)) return nullptr;
  std::lock_guard<std::mutex> media(e->mediaLock);
  auto& changer = e->changers[channel];
  if (!changer) changer = std::make_shared<VoiceChanger>();
  return changer;
}

}  // namespace

int VoEBaseImpl::EnableMagicSound(int channel, bool enable) {
  VANTOR_TRACE(kTraceApiCall, kTraceVoice, e_->id, "EnableMagicSound(channel=%d, enable=%d)", channel, enable);
  auto changer = ChangerOf(e_, channel, "EnableMagicSound() failed to locate channel");
  if (!changer) return -1;
  changer->Enable(enable);
  return 0;
}

int VoEBaseImpl::SetMagicSound(int channel, int pitch, int tempo, int rate) {
  VANTOR_TRACE(kTraceApiCall, kTraceVoice, e_->id, "SetMagicSound(channel=%d, pitch=%d, tempo=%d, rate=%d)", channel,
               pitch, tempo, rate);
  auto changer = ChangerOf(e_, channel, "SetMagicSound() failed to locate channel");
  if (!changer) return -1;
  changer->Set(pitch, tempo, rate);
  return 0;
}

int VoEBaseImpl::SelectMagicSoundMode(int channel, int mode) {
  VANTOR_TRACE(kTraceApiCall, kTraceVoice, e_->id, "SelectMagicSoundMode(channel=%d, mode=%d)", channel, mode);
  auto changer = ChangerOf(e_, channel, "SelectMagicSoundMode() failed to locate channel");
  if (!changer) return -1;
  if (!changer->SelectMode(mode)) {
    e_->SetLastError(kVoeInvalidArgument, kTraceError, "SelectMagicSoundMode() invalid mode");
    return -1;
  }
  return 0;
}

// ------------------------------------------------------------ VoEVolumeControl

int VoEVolumeControlImpl::SetSystemInputMute(bool enable) {
  VANTOR_TRACE(kTraceApiCall, kTraceVoice, e_->id, "SetSystemInputMute(enabled=%d)", enable);
  std::lock_guard<std::recursive_mutex> guard(e_->lock);
  VOE_INITIALIZED("SetSystemInputMute");
  return e_->Adm()->SetMicrophoneMute(enable) == 0 ? 0 : -1;
}

int VoEVolumeControlImpl::GetSystemInputMute(bool& enabled) {
  std::lock_guard<std::recursive_mutex> guard(e_->lock);
  VOE_INITIALIZED("GetSystemInputMute");
  bool muted = false;
  if (e_->Adm()->MicrophoneMute(&muted) != 0) return -1;
  enabled = muted;
  return 0;
}

int VoEVolumeControlImpl::SetSystemOutputMute(bool) {
  e_->SetLastError(kVoeFuncNotSupported, kTraceError, "SetSystemOutputMute() not supported");
  return -1;
}

int VoEVolumeControlImpl::GetSystemOutputMute(bool&) {
  e_->SetLastError(kVoeFuncNotSupported, kTraceError, "GetSystemOutputMute() not supported");
  return -1;
}

int VoEVolumeControlImpl::GetSpeechInputLevelFullRange(unsigned int& level) {
  std::lock_guard<std::recursive_mutex> guard(e_->lock);
  VOE_INITIALIZED("GetSpeechInputLevelFullRange");
  level = static_cast<unsigned int>(e_->apm->last_level_full_range());
  return 0;
}

int VoEVolumeControlImpl::GetSpeechOutputLevelFullRange(int channel, unsigned int& level) {
  std::lock_guard<std::recursive_mutex> guard(e_->lock);
  VOE_INITIALIZED("GetSpeechOutputLevelFullRange");
  if (channel != -1 && !e_->Channel(channel, "GetSpeechOutputLevelFullRange() failed to locate channel")) return -1;
  std::lock_guard<std::mutex> media(e_->mediaLock);
  level = static_cast<unsigned int>(e_->outputLevel);
  return 0;
}

// ------------------------------------------------------------ VoEHardware

VoEHardwareImpl::VoEHardwareImpl(VoiceEngineImpl* engine) : SubInterface<VoEHardware>(engine), e_(engine) {}

int VoEHardwareImpl::GetNumOfRecordingDevices(int& devices) {
  VANTOR_TRACE(kTraceApiCall, kTraceVoice, e_->id, "GetNumOfRecordingDevices(devices=?)");
  std::lock_guard<std::recursive_mutex> guard(e_->lock);
  VOE_INITIALIZED("GetNumOfRecordingDevices");
  devices = e_->Adm()->RecordingDevices();
  return 0;
}

int VoEHardwareImpl::GetNumOfPlayoutDevices(int& devices) {
  VANTOR_TRACE(kTraceApiCall, kTraceVoice, e_->id, "GetNumOfPlayoutDevices(devices=?)");
  std::lock_guard<std::recursive_mutex> guard(e_->lock);
  VOE_INITIALIZED("GetNumOfPlayoutDevices");
  devices = e_->Adm()->PlayoutDevices();
  return 0;
}

int VoEHardwareImpl::GetRecordingDeviceName(int index, char strNameUTF8[128], char strGuidUTF8[128]) {
  VANTOR_TRACE(kTraceApiCall, kTraceVoice, e_->id, "GetRecordingDeviceName(index=%d)", index);
  std::lock_guard<std::recursive_mutex> guard(e_->lock);
  VOE_INITIALIZED("GetRecordingDeviceName");
  if (strNameUTF8 == nullptr || index < 0) {
    e_->SetLastError(kVoeInvalidArgument, kTraceError, "GetRecordingDeviceName() invalid argument");
    return -1;
  }
  if (e_->Adm()->RecordingDeviceName(static_cast<uint16_t>(index), strNameUTF8, strGuidUTF8) != 0) {
    e_->SetLastError(kVoeAudioDeviceError, kTraceError, "GetRecordingDeviceName() failed to get device name");
    return -1;
  }
  return 0;
}

int VoEHardwareImpl::GetPlayoutDeviceName(int index, char strNameUTF8[128], char strGuidUTF8[128]) {
  VANTOR_TRACE(kTraceApiCall, kTraceVoice, e_->id, "GetPlayoutDeviceName(index=%d)", index);
  std::lock_guard<std::recursive_mutex> guard(e_->lock);
  VOE_INITIALIZED("GetPlayoutDeviceName");
  if (strNameUTF8 == nullptr || index < 0) {
    e_->SetLastError(kVoeInvalidArgument, kTraceError, "GetPlayoutDeviceName() invalid argument");
    return -1;
  }
  if (e_->Adm()->PlayoutDeviceName(static_cast<uint16_t>(index), strNameUTF8, strGuidUTF8) != 0) {
    e_->SetLastError(kVoeAudioDeviceError, kTraceError, "GetPlayoutDeviceName() failed to get device name");
    return -1;
  }
  return 0;
}

int VoEHardwareImpl::SetRecordingDevice(int index, StereoChannel recordingChannel) {
  VANTOR_TRACE(kTraceApiCall, kTraceVoice, e_->id, "SetRecordingDevice(index=%d, recordingChannel=%d)", index,
               static_cast<int>(recordingChannel));
  std::lock_guard<std::recursive_mutex> guard(e_->lock);
  VOE_INITIALIZED("SetRecordingDevice");
  AudioDeviceModule* adm = e_->Adm();
  const bool wasRecording = adm->Recording();
  if (wasRecording && adm->StopRecording() != 0) {
    e_->SetLastError(kVoeAudioDeviceError, kTraceError, "SetRecordingDevice() unable to stop recording");
    return -1;
  }
  int ret = 0;
  if (index == -1) {
    ret = adm->SetRecordingDevice(AudioDeviceModule::kDefaultCommunicationDevice);
  } else if (index == -2) {
    ret = adm->SetRecordingDevice(AudioDeviceModule::kDefaultDevice);
  } else if (index < 0) {
    ret = -1;
  } else {
    ret = adm->SetRecordingDevice(static_cast<uint16_t>(index));
  }
  if (ret != 0) e_->SetLastError(kVoeAudioDeviceError, kTraceError, "SetRecordingDevice() unable to set the device");
  if (wasRecording && (adm->InitRecording() != 0 || adm->StartRecording() != 0)) {
    e_->SetLastError(kVoeCannotStartRecording, kTraceError, "SetRecordingDevice() failed to restart recording");
    return -1;
  }
  return ret == 0 ? 0 : -1;
}

int VoEHardwareImpl::SetPlayoutDevice(int index) {
  VANTOR_TRACE(kTraceApiCall, kTraceVoice, e_->id, "SetPlayoutDevice(index=%d)", index);
  std::lock_guard<std::recursive_mutex> guard(e_->lock);
  VOE_INITIALIZED("SetPlayoutDevice");
  AudioDeviceModule* adm = e_->Adm();
  const bool wasPlaying = adm->Playing();
  if (wasPlaying) adm->StopPlayout();
  int ret = 0;
  if (index == -1) {
    ret = adm->SetPlayoutDevice(AudioDeviceModule::kDefaultCommunicationDevice);
  } else if (index == -2) {
    ret = adm->SetPlayoutDevice(AudioDeviceModule::kDefaultDevice);
  } else if (index < 0) {
    ret = -1;
  } else {
    ret = adm->SetPlayoutDevice(static_cast<uint16_t>(index));
  }
  if (ret != 0) e_->SetLastError(kVoeAudioDeviceError, kTraceError, "SetPlayoutDevice() unable to set the device");
  if (wasPlaying && (adm->InitPlayout() != 0 || adm->StartPlayout() != 0)) {
    e_->SetLastError(kVoeCannotStartPlayout, kTraceError, "SetPlayoutDevice() failed to restart playout");
    return -1;
  }
  return ret == 0 ? 0 : -1;
}

int VoEHardwareImpl::SetLoudspeakerStatus(bool enable) {
  VANTOR_TRACE(kTraceApiCall, kTraceVoice, e_->id, "SetLoudspeakerStatus(enable=%i)", enable);
  std::lock_guard<std::recursive_mutex> guard(e_->lock);
  VOE_INITIALIZED("SetLoudspeakerStatus");
  std::lock_guard<std::mutex> media(e_->mediaLock);
  e_->loudspeaker = enable;
  return 0;
}

int VoEHardwareImpl::GetLoudspeakerStatus(bool& enabled) {
  std::lock_guard<std::recursive_mutex> guard(e_->lock);
  VOE_INITIALIZED("GetLoudspeakerStatus");
  std::lock_guard<std::mutex> media(e_->mediaLock);
  enabled = e_->loudspeaker;
  return 0;
}

int VoEHardwareImpl::CheckRecordPermission(bool& permitted) {
  permitted = true;
  return 0;
}

int VoEHardwareImpl::ResetAudioDevice() {
  VANTOR_TRACE(kTraceApiCall, kTraceVoice, e_->id, "ResetAudioDevice()");
  e_->SetLastError(kVoeFuncNotSupported, kTraceError, "ResetAudioDevice() not supported on this platform");
  return -1;
}

// ------------------------------------------------------------ VoEAudioProcessing

VoEAudioProcessingImpl::VoEAudioProcessingImpl(VoiceEngineImpl* engine)
    : SubInterface<VoEAudioProcessing>(engine), e_(engine) {}

int VoEAudioProcessingImpl::SetAgcStatus(bool enable, AgcModes mode) {
  VANTOR_TRACE(kTraceApiCall, kTraceVoice, e_->id, "SetAgcStatus(enable=%d, mode=%d)", enable, static_cast<int>(mode));
  return e_->apm->SetAgcStatus(enable, mode);
}

int VoEAudioProcessingImpl::GetAgcStatus(bool& enabled, AgcModes& mode) {
  e_->apm->GetAgcStatus(&enabled, &mode);
  return 0;
}

int VoEAudioProcessingImpl::SetEcStatus(bool enable, EcModes mode) {
  VANTOR_TRACE(kTraceApiCall, kTraceVoice, e_->id, "SetEcStatus(enable=%d, mode=%d)", enable, static_cast<int>(mode));
  const int ret = e_->apm->SetEcStatus(enable, mode);
  e_->UpdateFarEndQueue();
  return ret;
}

int VoEAudioProcessingImpl::GetEcStatus(bool& enabled, EcModes& mode) {
  e_->apm->GetEcStatus(&enabled, &mode);
  return 0;
}

int VoEAudioProcessingImpl::SetNsStatus(bool enable, NsModes mode) {
  VANTOR_TRACE(kTraceApiCall, kTraceVoice, e_->id, "SetNsStatus(enable=%d, mode=%d)", enable, static_cast<int>(mode));
  return e_->apm->SetNsStatus(enable, mode);
}

int VoEAudioProcessingImpl::GetNsStatus(bool& enabled, NsModes& mode) {
  e_->apm->GetNsStatus(&enabled, &mode);
  return 0;
}

int VoEAudioProcessingImpl::SetAECMMode(AecmModes mode, bool enableCNG) {
  VANTOR_TRACE(kTraceApiCall, kTraceVoice, e_->id, "SetAECMMode(mode = %d)", static_cast<int>(mode));
  return e_->apm->SetAecmMode(mode, enableCNG);
}

int VoEAudioProcessingImpl::GetAECMMode(AecmModes& mode, bool& enabledCNG) {
  e_->apm->GetAecmMode(&mode, &enabledCNG);
  return 0;
}

int VoEAudioProcessingImpl::EnableHowlingControl(bool enable) {
  VANTOR_TRACE(kTraceApiCall, kTraceVoice, e_->id, "EnableHowlingControl(%d)", enable);
  e_->UpdateProcessingRate();
  HowlingControl* howling = e_->apm->howling_control();
  if (howling == nullptr || howling->Enable(enable) != 0) {
    e_->SetLastError(kVoeApmError, kTraceError, "HowlingControl::Enable() failed.");
    return -1;
  }
  return 0;
}

bool VoEAudioProcessingImpl::IsHowlingControlEnabled() {
  VANTOR_TRACE(kTraceApiCall, kTraceVoice, e_->id, "IsHowlingControlEnabled()");
  HowlingControl* howling = e_->apm->howling_control();
  return howling != nullptr && howling->is_enabled();
}

int VoEAudioProcessingImpl::ProcessingRate() {
  e_->UpdateProcessingRate();
  return e_->apm->proc_sample_rate_hz();
}

}  // namespace vantor_rtc
