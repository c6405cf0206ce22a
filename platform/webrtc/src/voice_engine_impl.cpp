#include "voice_engine_impl.h"

#include <atomic>

#include "voice_channel.h"
#include "webrtc/engine_errors.h"
#include "webrtc/trace.h"

namespace vantor_rtc {
namespace {

std::atomic<int32_t> g_nextEngineId{1};

}  // namespace

VoiceEngine* VoiceEngine::Create() { return Create(Config()); }

VoiceEngine* VoiceEngine::Create(const Config&) {
  auto* engine = new VoiceEngineImpl();
  VANTOR_TRACE(kTraceApiCall, kTraceVoice, engine->id, "VoiceEngine::Create()");
  return engine;
}

bool VoiceEngine::Delete(VoiceEngine*& voiceEngine) {
  if (voiceEngine == nullptr) return false;
  auto* engine = static_cast<VoiceEngineImpl*>(voiceEngine);
  voiceEngine = nullptr;
  const int32_t id = engine->id;
  VANTOR_TRACE(kTraceApiCall, kTraceVoice, id, "VoiceEngine::Delete()");
  const int left = engine->ReleaseRef();
  if (left != 0) {
    VANTOR_TRACE(kTraceWarning, kTraceVoice, id,
                 "VoiceEngine::Delete did not release the very last reference. %d references remain.", left);
    return false;
  }
  return true;
}

VoEBase* VoEBase::GetInterface(VoiceEngine* voiceEngine) {
  if (voiceEngine == nullptr) return nullptr;
  auto* engine = static_cast<VoiceEngineImpl*>(voiceEngine);
  engine->base.Acquire();
  return &engine->base;
}

template <class Impl>
Impl* Acquire(Impl* part) {
  part->Acquire();
  return part;
}

VoECodec* VoECodec::GetInterface(VoiceEngine* voiceEngine) {
  return voiceEngine == nullptr ? nullptr : Acquire(&static_cast<VoiceEngineImpl*>(voiceEngine)->codec);
}
VoERTP_RTCP* VoERTP_RTCP::GetInterface(VoiceEngine* voiceEngine) {
  return voiceEngine == nullptr ? nullptr : Acquire(&static_cast<VoiceEngineImpl*>(voiceEngine)->rtp);
}
VoENetwork* VoENetwork::GetInterface(VoiceEngine* voiceEngine) {
  return voiceEngine == nullptr ? nullptr : Acquire(&static_cast<VoiceEngineImpl*>(voiceEngine)->network);
}
VoEDtmf* VoEDtmf::GetInterface(VoiceEngine* voiceEngine) {
  return voiceEngine == nullptr ? nullptr : Acquire(&static_cast<VoiceEngineImpl*>(voiceEngine)->dtmf);
}
VoEFile* VoEFile::GetInterface(VoiceEngine* voiceEngine) {
  return voiceEngine == nullptr ? nullptr : Acquire(&static_cast<VoiceEngineImpl*>(voiceEngine)->file);
}

VoEEncryption* VoEEncryption::GetInterface(VoiceEngine* voiceEngine) {
  return voiceEngine == nullptr ? nullptr : Acquire(&static_cast<VoiceEngineImpl*>(voiceEngine)->encryption);
}

VoEHardware* VoEHardware::GetInterface(VoiceEngine* voiceEngine) {
  return voiceEngine == nullptr ? nullptr : Acquire(&static_cast<VoiceEngineImpl*>(voiceEngine)->hardware);
}

VoEAudioProcessing* VoEAudioProcessing::GetInterface(VoiceEngine* voiceEngine) {
  return voiceEngine == nullptr ? nullptr : Acquire(&static_cast<VoiceEngineImpl*>(voiceEngine)->processing);
}

VoEVolumeControl* VoEVolumeControl::GetInterface(VoiceEngine* voiceEngine) {
  if (voiceEngine == nullptr) return nullptr;
  auto* engine = static_cast<VoiceEngineImpl*>(voiceEngine);
  engine->volume.Acquire();
  return &engine->volume;
}

VoiceEngineImpl::VoiceEngineImpl()
    : id(g_nextEngineId.fetch_add(1) << 16),
      base(this),
      volume(this),
      codec(this),
      rtp(this),
      network(this),
      dtmf(this),
      file(this),
      encryption(this),
      hardware(this),
      processing(this),
      apm(AudioProcessing::Create()),
      externalMedia(this) {}

VoiceEngineImpl::~VoiceEngineImpl() {
  base.Terminate();
  std::lock_guard<std::recursive_mutex> guard(lock);
  if (adm_ != nullptr) {
    adm_->Terminate();
    adm_ = nullptr;
  }
  ownedAdm_.reset();
}

void VoiceEngineImpl::SetLastError(int code, TraceLevel level, const char* text) {
  {
    std::lock_guard<std::recursive_mutex> guard(lock);
    lastError_ = code;
  }
  VANTOR_TRACE(level, kTraceVoice, id, "error code = %d, %s", code, text);
}

int VoiceEngineImpl::LastError() {
  std::lock_guard<std::recursive_mutex> guard(lock);
  return lastError_;
}

// ------------------------------------------------------------ VoEBase

VoEBaseImpl::VoEBaseImpl(VoiceEngineImpl* engine) : SubInterface<VoEBase>(engine), e_(engine) {}

int VoEBaseImpl::Init(AudioDeviceModule* externalAdm, void* audioProcessing, AudioTransport* audioTransport) {
  VANTOR_TRACE(kTraceApiCall, kTraceVoice, e_->id, "Init(external_adm=%p, audio_transport=%p)",
               static_cast<void*>(externalAdm), static_cast<void*>(audioTransport));
  std::lock_guard<std::recursive_mutex> guard(e_->lock);
  if (e_->initialized_) return 0;
  if (audioProcessing != nullptr) {
    e_->SetLastError(kVoeFuncNotSupported, kTraceError, "Init() external audio processing is not supported");
    return -1;
  }
  if (externalAdm == nullptr) {
    e_->ownedAdm_.reset(AudioDeviceModule::Create(e_->id));
    e_->adm_ = e_->ownedAdm_.get();
  } else {
    e_->adm_ = externalAdm;
  }
  if (e_->adm_->Init() != 0) {
    e_->adm_ = nullptr;
    e_->ownedAdm_.reset();
    e_->SetLastError(kVoeAudioDeviceError, kTraceCritical, "Init() failed to initialize the audio device");
    return -1;
  }
  if (e_->adm_->RecordingDevices() == 0) {
    VANTOR_TRACE(kTraceWarning, kTraceVoice, e_->id, "Init() no recording device");
  }
  if (e_->adm_->PlayoutDevices() == 0) {
    VANTOR_TRACE(kTraceWarning, kTraceVoice, e_->id, "Init() no playout device");
  }
  e_->adm_->RegisterAudioCallback(audioTransport != nullptr ? audioTransport : static_cast<AudioTransport*>(e_));
  e_->adm_->RegisterSoundCardOnCb(e_->soundCardCallback);
  e_->processTick_.reset(EventWrapper::Create());
  e_->processTick_->StartTimer(true, 10);
  e_->processThread_.reset(
      ThreadWrapper::CreateThread(&VoiceEngineImpl::ProcessPass, e_, kNormalPriority, "VoiceProcessThread"));
  unsigned int threadId = 0;
  e_->processThread_->Start(threadId);
  {
    std::lock_guard<std::mutex> media(e_->mediaLock);
    e_->outputMixer = true;
  }
  e_->UpdateFarEndQueue();
  e_->initialized_ = true;
  return 0;
}

int VoEBaseImpl::Terminate() {
  VANTOR_TRACE(kTraceApiCall, kTraceVoice, e_->id, "Terminate()");
  std::lock_guard<std::recursive_mutex> guard(e_->lock);
  if (!e_->initialized_) return 0;
  if (e_->processThread_) {
    e_->processThread_->SetNotAlive();
    e_->processTick_->Set();
    e_->processThread_->Stop();
    e_->processThread_.reset();
    e_->processTick_.reset();
  }
  std::map<int, std::shared_ptr<VoiceChannel>> channels;
  {
    std::lock_guard<std::mutex> media(e_->mediaLock);
    channels.swap(e_->channels);
    e_->micRecording.reset();
    e_->callRecording.reset();
    e_->micStarted = false;
    e_->outputMixer = false;
    e_->farEndQueueOn = false;
    e_->farEndQueue.clear();
    e_->changers.clear();
  }
  for (auto& c : channels) c.second->Close();
  if (e_->adm_ != nullptr) {
    e_->adm_->RegisterAudioCallback(nullptr);
    e_->adm_->Terminate();
  }
  e_->adm_ = nullptr;
  e_->ownedAdm_.reset();
  e_->initialized_ = false;
  return 0;
}

int VoEBaseImpl::LastError() { return e_->LastError(); }

// ------------------------------------------------------------ VoEVolumeControl

VoEVolumeControlImpl::VoEVolumeControlImpl(VoiceEngineImpl* engine)
    : SubInterface<VoEVolumeControl>(engine), e_(engine) {}

int VoEVolumeControlImpl::SetMicVolume(unsigned int volume) {
  VANTOR_TRACE(kTraceApiCall, kTraceVoice, e_->id, "SetMicVolume(volume=%u)", volume);
  std::lock_guard<std::recursive_mutex> guard(e_->lock);
  if (!e_->Initialized()) {
    e_->SetLastError(kVoeNotInitialised, kTraceError, "SetMicVolume() engine not initialized");
    return -1;
  }
  if (volume > AudioDeviceModule::kMaxVolume) {
    e_->SetLastError(kVoeInvalidArgument, kTraceError, "SetMicVolume() invalid argument");
    return -1;
  }
  return e_->Adm()->SetMicrophoneVolume(volume) == 0 ? 0 : -1;
}

int VoEVolumeControlImpl::GetMicVolume(unsigned int& volume) {
  std::lock_guard<std::recursive_mutex> guard(e_->lock);
  if (!e_->Initialized()) {
    e_->SetLastError(kVoeNotInitialised, kTraceError, "GetMicVolume() engine not initialized");
    return -1;
  }
  uint32_t v = 0;
  if (e_->Adm()->MicrophoneVolume(&v) != 0) return -1;
  volume = v;
  return 0;
}

int VoEVolumeControlImpl::SetSpeakerVolume(unsigned int volume) {
  VANTOR_TRACE(kTraceApiCall, kTraceVoice, e_->id, "SetSpeakerVolume(volume=%u)", volume);
  std::lock_guard<std::recursive_mutex> guard(e_->lock);
  if (!e_->Initialized()) {
    e_->SetLastError(kVoeNotInitialised, kTraceError, "SetSpeakerVolume() engine not initialized");
    return -1;
  }
  if (volume > AudioDeviceModule::kMaxVolume) {
    e_->SetLastError(kVoeInvalidArgument, kTraceError, "SetSpeakerVolume() invalid argument");
    return -1;
  }
  return e_->Adm()->SetSpeakerVolume(volume) == 0 ? 0 : -1;
}

int VoEVolumeControlImpl::GetSpeakerVolume(unsigned int& volume) {
  std::lock_guard<std::recursive_mutex> guard(e_->lock);
  if (!e_->Initialized()) {
    e_->SetLastError(kVoeNotInitialised, kTraceError, "GetSpeakerVolume() engine not initialized");
    return -1;
  }
  uint32_t v = 0;
  if (e_->Adm()->SpeakerVolume(&v) != 0) return -1;
  volume = v;
  return 0;
}

}  // namespace vantor_rtc
