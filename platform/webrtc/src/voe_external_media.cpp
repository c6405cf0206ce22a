// External media processing and external packetization of the voice
// channels, and the microphone kept running for them.
#include "voice_channel.h"
#include "voice_engine_impl.h"
#include "webrtc/engine_errors.h"
#include "webrtc/trace.h"

namespace vantor_rtc {

VoEExternalMedia* VoEExternalMedia::GetInterface(VoiceEngine* voiceEngine) {
  if (voiceEngine == nullptr) return nullptr;
  auto* engine = static_cast<VoiceEngineImpl*>(voiceEngine);
  engine->externalMedia.Acquire();
  return &engine->externalMedia;
}

VoEExternalMediaImpl::VoEExternalMediaImpl(VoiceEngineImpl* engine) : SubInterface(engine), e_(engine) {}

int VoEExternalMediaImpl::RegisterExternalMediaProcessing(int channel, ProcessingTypes type,
                                                         VoEMediaProcess& processObject) {
  VANTOR_TRACE(kTraceApiCall, kTraceVoice, e_->id, "RegisterExternalMediaProcessing(channel=%d, type=%d)", channel,
               static_cast<int>(type));
  if (type != kPlaybackPerChannel && type != kRecordingPerChannel) {
    e_->SetLastError(kVoeInvalidArgument, kTraceError, "RegisterExternalMediaProcessing() type not supported");
    return -1;
  }
  std::shared_ptr<VoiceChannel> ch = e_->Channel(channel, "RegisterExternalMediaProcessing() invalid channel");
  if (!ch) return -1;
  ch->SetMediaProcess(type, &processObject);
  return 0;
}

int VoEExternalMediaImpl::DeRegisterExternalMediaProcessing(int channel, ProcessingTypes type) {
  VANTOR_TRACE(kTraceApiCall, kTraceVoice, e_->id, "DeRegisterExternalMediaProcessing(channel=%d, type=%d)", channel,
               static_cast<int>(type));
  if (type != kPlaybackPerChannel && type != kRecordingPerChannel) {
    e_->SetLastError(kVoeInvalidArgument, kTraceError, "DeRegisterExternalMediaProcessing() type not supported");
    return -1;
  }
  std::shared_ptr<VoiceChannel> ch = e_->Channel(channel, "DeRegisterExternalMediaProcessing() invalid channel");
  if (!ch) return -1;
  ch->SetMediaProcess(type, nullptr);
  return 0;
}

int VoENetworkImpl::SetExternalPacketization(int channel, AudioPacketizationCallback* callback) {
  std::shared_ptr<VoiceChannel> ch = e_->Channel(channel, "SetExternalPacketization() failed to locate channel");
  if (!ch) return -1;
  if (callback == nullptr) {
    e_->SetLastError(kVoeInvalidArgument, kTraceError, "SetExternalPacketization() null");
    return -1;
  }
  ch->SetExternalPacketization(callback);
  return 0;
}

int VoENetworkImpl::DeRegisterExternalPacketization(int channel) {
  std::shared_ptr<VoiceChannel> ch = e_->Channel(channel, "DeRegisterExternalPacketization() failed to locate channel");
  if (!ch) return -1;
  ch->SetExternalPacketization(nullptr);
  return 0;
}

void VoiceChannel::SetMediaProcess(ProcessingTypes type, VoEMediaProcess* process) {
  std::lock_guard<std::mutex> hold(processLock_);
  if (type == kPlaybackPerChannel) playbackProcess_ = process;
  if (type == kRecordingPerChannel) recordingProcess_ = process;
}

void VoiceChannel::SetExternalPacketization(AudioPacketizationCallback* callback) {
  std::lock_guard<std::mutex> guard(lock_);
  externalPacketization_ = callback;
}

}  // namespace vantor_rtc
