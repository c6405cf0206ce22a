// VoEBase's setters of the application's callbacks on the voice channels,
// the sound-card callback of the device module and the engine observer.
#include <cstdio>

#include "voice_channel.h"
#include "voice_engine_impl.h"
#include "webrtc/engine_errors.h"
#include "webrtc/trace.h"

namespace vantor_rtc {

std::shared_ptr<VoiceChannel> VoEBaseImpl::CallbackChannel(int channel, const char* text) {
  if (!e_->Initialized()) {
    e_->SetLastError(kVoeNotInitialised, kTraceError, "engine not initialized");
    return nullptr;
  }
  return e_->Channel(channel, text);
}

int VoEBaseImpl::SetStunCb(int channel, StunCallback callback) {
  VANTOR_TRACE(kTraceApiCall, kTraceVoice, e_->id, "SetStunCb(channel=%d)", channel);
  auto ch = CallbackChannel(channel, "SetDtmfCb() failed to locate channel");
  if (!ch) return -1;
  ch->SetStunCallback(callback);
  return 0;
}

int VoEBaseImpl::SetAudioDataCb(int channel, MediaDataCallback callback) {
  VANTOR_TRACE(kTraceApiCall, kTraceVoice, e_->id, "SetDtmfCb(channel=%d)", channel);
  auto ch = CallbackChannel(channel, "SetDtmfCb() failed to locate channel");
  if (!ch) return -1;
  ch->SetDataCallback(callback);
  return 0;
}

int VoEBaseImpl::SetDtmfCb(int channel, DtmfCallback callback) {
  VANTOR_TRACE(kTraceApiCall, kTraceVoice, e_->id, "SetDtmfCb(channel=%d)", channel);
  auto ch = CallbackChannel(channel, "SetDtmfCb() failed to locate channel");
  if (!ch) return -1;
  ch->SetDtmfCallback(callback);
  return 0;
}

int VoEBaseImpl::SetPCMAudioDataCallBack(int channel, PcmAudioCallback callback) {
  VANTOR_TRACE(kTraceApiCall, kTraceVoice, e_->id, "SetDtmfCb(channel=%d)", channel);
  auto ch = CallbackChannel(channel, "SetPCMAudioDataCallBack() failed to locate channel");
  if (!ch) return -1;
  ch->SetPcmCallback(callback);
  return 0;
}

namespace {

// One statistics registration of a channel: its API line, the lookup and
// the channel's answer.
template <class F>
int Statistics(VoEBaseImpl* base, int32_t id, int channel, const char* name, F change) {
  VANTOR_TRACE(kTraceApiCall, kTraceVoice, id, "%s(channel=%d)", name, channel);
  char text[96];
  std::snprintf(text, sizeof(text), "%s() failed to locate channel", name);
  auto ch = base->CallbackChannel(channel, text);
  if (!ch) return -1;
  if (!change(ch.get())) {
    VANTOR_TRACE(kTraceWarning, kTraceVoice, id, "%s() source mismatch on channel %d", name, channel);
    return -1;
  }
  return 0;
}

}  // namespace

int VoEBaseImpl::RegisterAudioSendStatistics(int channel, AudioSendStream* stream) {
  return Statistics(this, e_->id, channel, "RegisterAudioSendStatistics",
                    [&](VoiceChannel* ch) { return ch->SetStatisticsSource(true, stream); });
}

int VoEBaseImpl::DeregisterAudioSendStatistics(int channel, AudioSendStream* stream) {
  return Statistics(this, e_->id, channel, "DeregisterAudioSendStatistics",
                    [&](VoiceChannel* ch) { return ch->RemoveStatisticsSource(true, stream); });
}

int VoEBaseImpl::RegisterAudioRecvStatistics(int channel, AudioRecvStream* stream) {
  return Statistics(this, e_->id, channel, "RegisterAudioRecvStatistics",
                    [&](VoiceChannel* ch) { return ch->SetStatisticsSource(false, stream); });
}

int VoEBaseImpl::DeregisterAudioRecvStatistics(int channel, AudioRecvStream* stream) {
  return Statistics(this, e_->id, channel, "DeregisterAudioRecvStatistics",
                    [&](VoiceChannel* ch) { return ch->RemoveStatisticsSource(false, stream); });
}

int VoEBaseImpl::SetMediaTimeoutCb(int channel, MediaTimeoutCallback callback) {
  VANTOR_TRACE(kTraceApiCall, kTraceVoice, e_->id, "SetMediaTimeoutCb(channel=%d)", channel);
  auto ch = CallbackChannel(channel, "SetMediaTimeoutCb() failed to locate channel");
  if (!ch) return -1;
  ch->SetTimeoutCallback(callback);
  return 0;
}

int VoEBaseImpl::SetConferenceParticipantCb(int channel, ConferenceParticipantCallback callback) {
  VANTOR_TRACE(kTraceApiCall, kTraceVoice, e_->id, "SetConferenceParticipantCb(channel=%d)", channel);
  auto ch = CallbackChannel(channel, "SetConferenceParticipantCb() failed to locate channel");
  if (!ch) return -1;
  ch->SetParticipantCallback(callback);
  return 0;
}

int VoEBaseImpl::SetConferenceParticipantCbInterval(int channel, int intervalMs) {
  VANTOR_TRACE(kTraceApiCall, kTraceVoice, e_->id, "SetConferenceParticipantCbInterval(channel=%d, interval=%d)",
               channel, intervalMs);
  auto ch = CallbackChannel(channel, "SetConferenceParticipantCbInterval() failed to locate channel");
  if (!ch) return -1;
  ch->SetParticipantInterval(intervalMs);
  return 0;
}

int VoEBaseImpl::RegisterSoundCardOnCb(SoundCardCallback callback) {
  VANTOR_TRACE(kTraceApiCall, kTraceVoice, e_->id, "vantor_rtc::VoEBaseImpl::RegisterSoundCardOnCb");
  std::lock_guard<std::recursive_mutex> guard(e_->lock);
  e_->soundCardCallback = callback;
  if (e_->Adm() != nullptr) e_->Adm()->RegisterSoundCardOnCb(callback);
  return 0;
}

int VoEBaseImpl::RegisterVoiceEngineObserver(VoiceEngineObserver& observer) {
  VANTOR_TRACE(kTraceApiCall, kTraceVoice, e_->id, "RegisterVoiceEngineObserver(observer=%p)",
               static_cast<void*>(&observer));
  std::lock_guard<std::recursive_mutex> guard(e_->lock);
  if (e_->observer != nullptr) {
    e_->SetLastError(kVoeInvalidOperation, kTraceError, "RegisterVoiceEngineObserver() observer already enabled");
    return -1;
  }
  e_->observer = &observer;
  for (auto& c : e_->Channels()) c->SetEngineObserver(&observer);
  return 0;
}

int VoEBaseImpl::DeRegisterVoiceEngineObserver() {
  VANTOR_TRACE(kTraceApiCall, kTraceVoice, e_->id, "DeRegisterVoiceEngineObserver()");
  std::lock_guard<std::recursive_mutex> guard(e_->lock);
  if (e_->observer == nullptr) {
    e_->SetLastError(kVoeInvalidOperation, kTraceWarning, "DeRegisterVoiceEngineObserver() observer already disabled");
    return 0;
  }
  e_->observer = nullptr;
  for (auto& c : e_->Channels()) c->SetEngineObserver(nullptr);
  return 0;
}

}  // namespace vantor_rtc
