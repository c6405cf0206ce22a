// The voice engine's channel operations: VoEBase's channel calls, VoECodec,
// VoERTP_RTCP, VoENetwork, VoEDtmf and VoEFile, and the engine's side of
// the device module (microphone to channels, channels to speaker).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "audio_codecs.h"
#include "devices/WavFile.h"
#include "voice_changer.h"
#include "voice_channel.h"
#include "voice_engine_impl.h"
#include "webrtc/engine_errors.h"
#include "webrtc/trace.h"

namespace vantor_rtc {
namespace {

// Milliseconds on the steady clock, which never jumps back when the system time is changed. Only
// differences between two readings mean anything; the value is not a wall-clock time.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Tone frequencies in Hz. A key sounds as the sum of one row tone and one column tone.
const int kDtmfRows[4] = {697, 770, 852, 941};
const int kDtmfColumns[4] = {1209, 1336, 1477, 1633};

// Events 0-9, '*' 10, '#' 11, A-D 12-15 on the keypad's rows and columns.
void DtmfFrequencies(int event, int* low, int* high) {
  // Both tables are indexed by event without a check, so event must be 0 to 15; PlayDtmfTone
  // enforces this before it stores one. Event 5 gives row 1 and column 1, so 770 and 1336 Hz;
  // event 10 ('*') gives row 3 and column 0, so 941 and 1209 Hz.
  static const int kRow[16] = {3, 0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 0, 1, 2, 3};
  static const int kColumn[16] = {1, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 2, 3, 3, 3, 3};
  *low = kDtmfRows[kRow[event]];
  *high = kDtmfColumns[kColumn[event]];
}

}  // namespace

// ------------------------------------------------------------ engine helpers

std::shared_ptr<VoiceChannel> VoiceEngineImpl::Channel(int channelId, const char* operation) {
  {
    // The returned shared_ptr keeps the channel alive after the lock is dropped, even if
    // DeleteChannel removes it from the map while the caller is still using it.
    std::lock_guard<std::mutex> guard(mediaLock);
    auto it = channels.find(channelId);
    if (it != channels.end()) return it->second;
  }
  // Reached only for an unknown id, with mediaLock already released. The operation text becomes
  // the engine's last error, so callers just return their failure value.
  SetLastError(kVoeChannelNotValid, kTraceError, operation);
  return nullptr;
}

// Takes a snapshot, so callers can run slow channel work without holding mediaLock. A channel
// deleted meanwhile stays valid until the snapshot goes, so it may still be served once more after
// its removal.
std::vector<std::shared_ptr<VoiceChannel>> VoiceEngineImpl::Channels() {
  std::lock_guard<std::mutex> guard(mediaLock);
  std::vector<std::shared_ptr<VoiceChannel>> out;
  for (auto& c : channels) out.push_back(c.second);
  return out;
}

// Turns a channel's "zero or error code" into the API's "0 or -1", with the code kept as the last
// error. Any non-zero value counts as a failure, so it does not suit calls that return a count.
int VoiceEngineImpl::Result(int code, const char* operation) {
  if (code == 0) return 0;
  SetLastError(code, kTraceError, operation);
  return -1;
}

// Brings the microphone and speaker in line with what is needed now. Everything is worked out
// afresh from current state, so it can be called after any change and does nothing when the
// devices already match. The caller must not hold mediaLock, which is taken in here and is not
// recursive.
void VoiceEngineImpl::UpdateDevices() {
  std::lock_guard<std::recursive_mutex> guard(lock);
  if (adm_ == nullptr) return;
  bool record = false, play = false;
  // Channels() locks and releases mediaLock itself, so it has to run before the block below takes
  // the same mutex. The order is lock first, then mediaLock, as in CreateChannel; reversing it in
  // one place could deadlock.
  for (auto& c : Channels()) {
    record = record || c->Sending();
    play = play || c->Playing();
  }
  {
    std::lock_guard<std::mutex> media(mediaLock);
    // An open recording or micStarted needs the microphone even when no channel is sending. The
    // block ends before the device is touched, because the audio callbacks take mediaLock too and
    // a device that waits for its callback to finish would hang.
    record = record || micRecording != nullptr || callRecording != nullptr || micStarted;
  }
  // Acts only on a change of state. A device that fails to start leaves a warning as the last
  // error but no return value, so callers such as StartSend can still report success. The next
  // UpdateDevices tries again if the device is still not recording.
  if (record && !adm_->Recording()) {
    if (adm_->InitRecording() != 0 || adm_->StartRecording() != 0) {
      SetLastError(kVoeCannotStartRecording, kTraceWarning, "no microphone to record from");
    }
  } else if (!record && adm_->Recording()) {
    adm_->StopRecording();
  }
  // Only playing channels ask for the speaker, so a DTMF tone alone does not start it.
  if (play && !adm_->Playing()) {
    if (adm_->InitPlayout() != 0 || adm_->StartPlayout() != 0) {
      SetLastError(kVoeCannotStartPlayout, kTraceWarning, "no speaker to play out to");
    }
  } else if (!play && adm_->Playing()) {
    adm_->StopPlayout();
  }
}

// Handles one block from the microphone: raw samples go to the recordings, then the processed
// block goes to the channels. Shared settings are copied under mediaLock at the start, so
// processing and sending run without it and a setting changed midway applies from the next block.
int32_t VoiceEngineImpl::RecordedDataIsAvailable(const int16_t* samples, uint32_t count, uint8_t, uint32_t rate) {
  std::vector<std::shared_ptr<VoiceChannel>> channels = Channels();
  bool gain = false;
  double factor = 1.0;
  std::map<int, std::shared_ptr<VoiceChanger>> changing;
  {
    std::lock_guard<std::mutex> guard(mediaLock);
    // The files get the device's samples before any processing or gain. Writing under mediaLock
    // keeps the Stop calls from destroying a writer that is in use.
    if (micRecording) micRecording->Write(samples, count);
    if (callRecording) callRecording->Write(samples, count);
    gain = enlargeOutgoing;
    factor = outgoingFactor;
    // Copies the map with its shared pointers, so a changer removed by another thread stays alive
    // until this block is done.
    changing = changers;
  }
  // The capture chain at the processing rate, then the engine-wide gain.
  UpdateProcessingRate();
  const int processingRate = apm->proc_sample_rate_hz();
  // From here on the length is frame.size(), not count, since resampling can change the number of
  // samples.
  std::vector<int16_t> frame = Resample(samples, count, static_cast<int>(rate), processingRate);
  apm->ProcessStream(frame.data(), frame.size(), processingRate);
  if (gain) {
    // Clamps before the cast, because converting an out-of-range double to int16_t is undefined.
    // With a factor of 2.0, a sample of 20000 becomes 40000 and is held at 32767.
    for (int16_t& s : frame) s = static_cast<int16_t>(std::max(-32768.0, std::min(32767.0, std::round(s * factor))));
  }
  for (auto& c : channels) {
    auto changer = changing.find(c->id());
    // A channel with an enabled changer gets its own version of the frame; the others share the
    // common one. SendAudio also receives the raw device samples at the device's rate in either
    // case.
    if (changer != changing.end() && changer->second->Enabled()) {
      const std::vector<int16_t> changed = changer->second->Process(frame.data(), frame.size(), processingRate);
      // An empty result means the channel sends nothing for this block. The continue below applies
      // even then, so the unchanged voice is not sent in its place.
      if (!changed.empty()) {
        c->SendAudio(changed.data(), changed.size(), processingRate, samples, count, static_cast<int>(rate));
      }
      continue;
    }
    c->SendAudio(frame.data(), frame.size(), processingRate, samples, count, static_cast<int>(rate));
  }
  return 0;
}

// Fills one speaker block: the channels are summed, the incoming gain is applied, the tone is
// added and the sum is clipped to 16 bits. It always delivers count samples, which are silence
// when nothing plays.
int32_t VoiceEngineImpl::NeedMorePlayData(uint32_t count, uint8_t, uint32_t rate, int16_t* samples,
                                          uint32_t& countOut) {
  // Sums in 32 bits so that loud channels do not wrap. Two channels at 30000 add up to 60000,
  // which is clipped only once, at the end, after gain and tone.
  std::vector<int32_t> mix(count, 0);
  std::vector<int16_t> one(count);
  for (auto& c : Channels()) {
    // A channel without playout must be skipped, not added: the buffer is reused and may still
    // hold the previous channel's samples.
    if (!c->GetPlayout(one.data(), count, static_cast<int>(rate))) continue;
    for (uint32_t i = 0; i < count; ++i) mix[i] += one[i];
  }
  {
    std::lock_guard<std::mutex> guard(mediaLock);
    if (enlargeIncoming) {
      // This limit only keeps the double within int32_t range, with room left for the tone; the
      // real clipping to 16 bits comes later.
      for (int32_t& v : mix) v = static_cast<int32_t>(std::max(-1e6, std::min(1e6, std::round(v * incomingFactor))));
    }
    // A negative toneEvent means no tone. The tone is added after the gain, so incomingFactor does
    // not change its loudness.
    if (toneEvent >= 0) {
      int low = 0, high = 0;
      DtmfFrequencies(toneEvent, &low, &high);
      // Both counters live in the engine and carry on from block to block, so a tone longer than
      // one block continues its sine waves without a jump. The loop stops early when the tone ends
      // inside the block.
      for (uint32_t i = 0; i < count && toneSamplesLeft > 0; ++i, --toneSamplesLeft, ++tonePhase) {
        const double t = static_cast<double>(tonePhase) / rate;
        mix[i] += static_cast<int32_t>(toneAmplitude * (std::sin(2 * M_PI * low * t) + std::sin(2 * M_PI * high * t)));
      }
      // Marks the tone as finished so later blocks skip it.
      if (toneSamplesLeft == 0) toneEvent = -1;
    }
  }
  int peak = 0;
  for (uint32_t i = 0; i < count; ++i) {
    samples[i] = static_cast<int16_t>(std::max(-32768, std::min(32767, mix[i])));
    // Measured after clipping, so it reflects what the speaker gets. A sample of -32768 gives a
    // peak of 32768, which is why the level is limited to 32767 when it is stored.
    peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
  }
  {
    std::lock_guard<std::mutex> guard(mediaLock);
    outputLevel = std::min(peak, 32767);
  }
  countOut = count;
  return 0;
}

// One pass of the periodic channel work. The pointer must be the engine itself, since the cast is
// unchecked. Each channel in a pass gets the same time, and Process runs on a snapshot, outside
// mediaLock.
bool VoiceEngineImpl::ProcessPass(void* self) {
  auto* engine = static_cast<VoiceEngineImpl*>(self);
  engine->processTick_->Wait(100);
  const int64_t now = NowMs();
  for (auto& c : engine->Channels()) c->Process(now);
  return true;
}

// ------------------------------------------------------------ VoEBase channels

#define VOE_CHANNEL(name)                                              \
  std::shared_ptr<VoiceChannel> ch = e_->Channel(channel, name "() invalid channel"); \
  if (!ch) return -1

// Makes a channel and returns its id. Ids come from a counter that only goes up here, so a deleted
// channel's id is not handed out again and a stale id fails cleanly in Channel().
int VoEBaseImpl::CreateChannel() {
  VANTOR_TRACE(kTraceApiCall, kTraceVoice, e_->id, "CreateChannel()");
  std::lock_guard<std::recursive_mutex> guard(e_->lock);
  if (!e_->initialized_) {
    e_->SetLastError(kVoeNotInitialised, kTraceError, "CreateChannel() engine not initialized");
    return -1;
  }
  // Held from taking the id to storing the channel, and taken after the engine lock, the same
  // order as in UpdateDevices.
  std::lock_guard<std::mutex> media(e_->mediaLock);
  const int channel = e_->nextChannel++;
  auto created = std::make_shared<VoiceChannel>(channel, e_->id);
  // Set before the channel enters the map, so no other thread can find it without its observer.
  created->SetEngineObserver(e_->observer);
  e_->channels[channel] = created;
  return channel;
}

// Removes the channel from the map first and closes it afterwards. Of two threads deleting the
// same id, only one finds it; the other gets the error.
int VoEBaseImpl::DeleteChannel(int channel) {
  VANTOR_TRACE(kTraceApiCall, kTraceVoice, e_->id, "DeleteChannel(channel=%d)", channel);
  std::shared_ptr<VoiceChannel> ch;
  {
    std::lock_guard<std::mutex> media(e_->mediaLock);
    auto it = e_->channels.find(channel);
    if (it != e_->channels.end()) {
      ch = it->second;
      e_->channels.erase(it);
    }
  }
  if (!ch) {
    e_->SetLastError(kVoeChannelNotValid, kTraceError, "DeleteChannel() failed to locate channel");
    return -1;
  }
  // Runs without mediaLock, so audio callbacks for other channels are not held up while this one
  // closes. A callback that took its snapshot earlier may still hold the channel, so its methods
  // can be called after Close.
  ch->Close();
  // Stops the microphone or speaker if this channel was the last to need it.
  e_->UpdateDevices();
  return 0;
}

int VoEBaseImpl::StartReceive(int channel) {
  VANTOR_TRACE(kTraceApiCall, kTraceVoice, e_->id, "StartReceive(channel=%d)", channel);
  // The macro declares ch and returns -1 from the calling method when the id is unknown. It relies
  // on a parameter named channel and on e_, takes a string literal because it is joined to another
  // one, and expands to several statements, so it cannot be the body of an unbraced if.
  VOE_CHANNEL("StartReceive");
  return e_->Result(ch->StartReceive(), "StartReceive() failed");
}

// Makes the same channel call as StopReceive; both end reception on the channel.
int VoEBaseImpl::StopListen(int channel) {
  VANTOR_TRACE(kTraceApiCall, kTraceVoice, e_->id, "StopListen(channel=%d)", channel);
  VOE_CHANNEL("StopListen");
  return e_->Result(ch->StopReceive(), "StopListen() failed");
}

int VoEBaseImpl::StopReceive(int channel) {
  VANTOR_TRACE(kTraceApiCall, kTraceVoice, e_->id, "StopListen(channel=%d)", channel);
  VOE_CHANNEL("StopReceive");
  return e_->Result(ch->StopReceive(), "StopReceive() failed");
}

int VoEBaseImpl::StartSend(int channel) {
  VANTOR_TRACE(kTraceApiCall, kTraceVoice, e_->id, "StartSend(channel=%d)", channel);
  VOE_CHANNEL("StartSend");
  // The channel's answer is kept while the devices are updated, and it alone decides the return
  // value. A microphone that fails to start shows up only in the last error.
  const int ret = e_->Result(ch->SetSending(true), "StartSend() destination not set");
  e_->UpdateDevices();
  return ret;
}

int VoEBaseImpl::StopSend(int channel) {
  VANTOR_TRACE(kTraceApiCall, kTraceVoice, e_->id, "StopSend(channel=%d)", channel);
  VOE_CHANNEL("StopSend");
  ch->SetSending(false);
  e_->UpdateDevices();
  return 0;
}

int VoEBaseImpl::StartPlayout(int channel) {
  VANTOR_TRACE(kTraceApiCall, kTraceVoice, e_->id, "StartPlayout(channel=%d)", channel);
  VOE_CHANNEL("StartPlayout");
  // The flag is set before UpdateDevices, which reads it to decide whether the speaker is needed.
  // The method returns 0 even when the speaker cannot be started.
  ch->SetPlaying(true);
  e_->UpdateDevices();
  return 0;
}

int VoEBaseImpl::StopPlayout(int channel) {
  VANTOR_TRACE(kTraceApiCall, kTraceVoice, e_->id, "StopPlayout(channel=%d)", channel);
  VOE_CHANNEL("StopPlayout");
  ch->SetPlaying(false);
  e_->UpdateDevices();
  return 0;
}

int VoEBaseImpl::SetLocalReceiver(int channel, int rtpPort, int rtcpPort, bool ipv6, const char* ipAddr,
                                  const char* multiCastAddr) {
  VANTOR_TRACE(kTraceApiCall, kTraceVoice, e_->id, "SetLocalReceiver(channel=%d, port=%d, RTCPport=%d, ipv6=%d)",
               channel, rtpPort, rtcpPort, ipv6);
  VOE_CHANNEL("SetLocalReceiver");
  // Null and an empty string both mean no multicast. A real address is refused before the channel
  // is touched, so its present receiver stays as it was.
  if (multiCastAddr != nullptr && multiCastAddr[0] != '\0') {
    e_->SetLastError(kVoeFuncNotSupported, kTraceError, "SetLocalReceiver() multicast is not supported");
    return -1;
  }
  return e_->Result(ch->SetLocalReceiver(rtpPort, rtcpPort, ipv6, ipAddr), "SetLocalReceiver() failed to bind");
}

int VoEBaseImpl::SetSendDestination(int channel, int rtpPort, const char* ipAddr, int sourcePort, int rtcpPort,
                                    const char* rtcpIpAddr) {
  // A null address is replaced in the trace because passing null to %s is undefined. The channel
  // still receives the original pointer.
  VANTOR_TRACE(kTraceApiCall, kTraceVoice, e_->id,
               "SetSendDestination(channel=%d, rtpPort=%d, ipAddr=%s, sourcePort=%d, rtcpPort=%d)", channel, rtpPort,
               ipAddr != nullptr ? ipAddr : "(null)", sourcePort, rtcpPort);
  VOE_CHANNEL("SetSendDestination");
  return e_->Result(ch->SetSendDestination(rtpPort, ipAddr, sourcePort, rtcpPort, rtcpIpAddr),
                    "SetSendDestination() invalid destination");
}

int VoEBaseImpl::SetNetworkType(int channel, bool wifi) {
  VANTOR_TRACE(kTraceApiCall, kTraceVoice, e_->id, "SetNetworkType(channel=%d, wifi=%d)", channel, wifi);
  VOE_CHANNEL("SetNetworkType");
  ch->SetNetworkType(wifi);
  return 0;
}

int VoEBaseImpl::SendRaw(int channel, const void* data, int length, bool rtcpSocket, unsigned short port,
                         const char* ip) {
  VOE_CHANNEL("SendRaw");
  // Does not go through Result, which would treat a positive count as an error code. Zero or more
  // is handed back as it is; any negative value becomes -1 with kVoeSocketError.
  const int sent = ch->SendRaw(data, length, rtcpSocket, port, ip);
  if (sent < 0) {
    e_->SetLastError(kVoeSocketError, kTraceError, "SendRaw() failed to send");
    return -1;
  }
  return sent;
}

int VoEBaseImpl::SetSocks5SendData(int channel, const void* data, int length, bool rtcp) {
  std::shared_ptr<VoiceChannel> ch = e_->Channel(channel, "SetSocks5SendData() failed to locate channel");
  if (!ch) return -1;
  const int code = ch->SetSocks5SendData(data, length, rtcp);
  // This one code gets its own text, so a clash with an external transport can be told apart from
  // bad data. All other codes go through Result.
  if (code == kVoeExternalTransportEnabled) {
    e_->SetLastError(code, kTraceError, "SetSocks5SendData() conflict with external transport");
    return -1;
  }
  return e_->Result(code, "SetSocks5SendData() invalid data");
}

// ------------------------------------------------------------ VoEEncryption

VoEEncryptionImpl::VoEEncryptionImpl(VoiceEngineImpl* engine) : SubInterface<VoEEncryption>(engine), e_(engine) {}

namespace {
// The channel's SRTP answer: its warnings traced, its failures kept as the
// engine's last error.
int SrtpAnswer(VoiceEngineImpl* e, const SrtpResult& r) {
  // Success may still carry a text, which is traced without touching the last error. The text goes
  // through "%s" so that a percent sign in it is not read as a format.
  if (r.code == 0) {
    if (r.text[0] != '\0') VANTOR_TRACE(r.level, kTraceVoice, e->id, "%s", r.text);
    return 0;
  }
  e->SetLastError(r.code, r.level, r.text);
  return -1;
}
}  // namespace

int VoEEncryptionImpl::InitSrtp(int channel) {
  VOE_CHANNEL("InitSrtp");
  return SrtpAnswer(e_, ch->InitSrtp());
}

int VoEEncryptionImpl::ShutdownSrtp(int channel) {
  VOE_CHANNEL("ShutdownSrtp");
  return SrtpAnswer(e_, ch->ShutdownSrtp());
}

int VoEEncryptionImpl::EnableSRTPSend(int channel, int cryptType, const char* key) {
  // The key is written as *** on purpose: trace output must not contain key material. Keep it so
  // when changing this line, here and in EnableSRTPReceive.
  VANTOR_TRACE(kTraceApiCall, kTraceVoice, e_->id, "EnableSRTPSend(channel=%d, cryptType=%d, key=***)", channel,
               cryptType);
  VOE_CHANNEL("EnableSRTPSend");
  return SrtpAnswer(e_, ch->EnableSrtpSend(cryptType, key));
}

int VoEEncryptionImpl::DisableSRTPSend(int channel) {
  VOE_CHANNEL("DisableSRTPSend");
  return SrtpAnswer(e_, ch->DisableSrtpSend());
}

int VoEEncryptionImpl::EnableSRTPReceive(int channel, int cryptType, const char* key) {
  VANTOR_TRACE(kTraceApiCall, kTraceVoice, e_->id, "EnableSRTPReceive(channel=%d, cryptType=%d, key=***)", channel,
               cryptType);
  VOE_CHANNEL("EnableSRTPReceive");
  return SrtpAnswer(e_, ch->EnableSrtpReceive(cryptType, key));
}

int VoEEncryptionImpl::DisableSRTPReceive(int channel) {
  VOE_CHANNEL("DisableSRTPReceive");
  return SrtpAnswer(e_, ch->DisableSrtpReceive());
}

// ------------------------------------------------------------ VoECodec

VoECodecImpl::VoECodecImpl(VoiceEngineImpl* engine) : SubInterface<VoECodec>(engine), e_(engine) {}

int VoECodecImpl::NumOfCodecs() { return static_cast<int>(AudioCodecList().size()); }

int VoECodecImpl::GetCodec(int index, CodecInst& codec) {
  // Valid indexes run from 0 to NumOfCodecs() - 1. On failure codec is left unchanged.
  if (index < 0 || index >= NumOfCodecs()) {
    e_->SetLastError(kVoeInvalidArgument, kTraceError, "GetCodec() invalid index");
    return -1;
  }
  codec = AudioCodecList()[static_cast<size_t>(index)];
  return 0;
}

int VoECodecImpl::SetSendCodec(int channel, const CodecInst& codec) {
  // %.32s stops after 32 characters, so a name that fills its field without a terminating zero is
  // not read past that point.
  VANTOR_TRACE(kTraceApiCall, kTraceVoice, e_->id,
               "SetSendCodec(channel=%d, codec) codec: plname=%.32s, pacsize=%d, plfreq=%d, pltype=%d, channels=%d, "
               "rate=%d",
               channel, codec.plname, codec.pacsize, codec.plfreq, codec.pltype, codec.channels, codec.rate);
  VOE_CHANNEL("SetSendCodec");
  return e_->Result(ch->SetSendCodec(codec), "SetSendCodec() invalid codec");
}

int VoECodecImpl::GetSendCodec(int channel, CodecInst& codec) {
  VOE_CHANNEL("GetSendCodec");
  return e_->Result(ch->GetSendCodec(&codec), "GetSendCodec() no send codec");
}

int VoECodecImpl::GetRecCodec(int channel, CodecInst& codec) {
  VOE_CHANNEL("GetRecCodec");
  return e_->Result(ch->GetRecCodec(&codec), "GetRecCodec() nothing received");
}

int VoECodecImpl::SetRecPayloadType(int channel, const CodecInst& codec) {
  VANTOR_TRACE(kTraceApiCall, kTraceVoice, e_->id, "SetRecPayloadType(channel=%d, codec=%.32s, pltype=%d)", channel,
               codec.plname, codec.pltype);
  VOE_CHANNEL("SetRecPayloadType");
  return e_->Result(ch->SetRecPayloadType(codec), "SetRecPayloadType() failed");
}

int VoECodecImpl::GetRecPayloadType(int channel, CodecInst& codec) {
  VOE_CHANNEL("GetRecPayloadType");
  return e_->Result(ch->GetRecPayloadType(&codec), "GetRecPayloadType() unknown codec");
}

int VoECodecImpl::SetVADStatus(int channel, bool enable, VadModes mode, bool disableDTX) {
  VANTOR_TRACE(kTraceApiCall, kTraceVoice, e_->id, "SetVADStatus(channel=%d, enable=%d, mode=%d, disableDTX=%d)",
               channel, enable, static_cast<int>(mode), disableDTX);
  VOE_CHANNEL("SetVADStatus");
  // The mode is checked even when enable is false, so a call that switches VAD off must also pass
  // a valid mode.
  if (mode < kVadConventional || mode > kVadAggressiveHigh) {
    e_->SetLastError(kVoeInvalidArgument, kTraceError, "SetVADStatus() invalid mode");
    return -1;
  }
  ch->SetVad(enable, mode, disableDTX);
  return 0;
}

int VoECodecImpl::GetVADStatus(int channel, bool& enabled, VadModes& mode, bool& disabledDTX) {
  VOE_CHANNEL("GetVADStatus");
  ch->GetVad(&enabled, &mode, &disabledDTX);
  return 0;
}

// ------------------------------------------------------------ VoERTP_RTCP

VoERTP_RTCPImpl::VoERTP_RTCPImpl(VoiceEngineImpl* engine) : SubInterface<VoERTP_RTCP>(engine), e_(engine) {}

int VoERTP_RTCPImpl::SetLocalSSRC(int channel, unsigned int ssrc) {
  VANTOR_TRACE(kTraceApiCall, kTraceVoice, e_->id, "SetLocalSSRC(channel=%d, ssrc=%u)", channel, ssrc);
  VOE_CHANNEL("SetLocalSSRC");
  // The SSRC identifies the stream to the receiver, so it may not change under a running stream.
  // Stop sending first.
  if (ch->Sending()) {
    e_->SetLastError(kVoeAlreadySending, kTraceError, "SetLocalSSRC() already sending");
    return -1;
  }
  ch->SetLocalSSRC(ssrc);
  return 0;
}

int VoERTP_RTCPImpl::GetLocalSSRC(int channel, unsigned int& ssrc) {
  VOE_CHANNEL("GetLocalSSRC");
  ssrc = ch->LocalSSRC();
  return 0;
}

int VoERTP_RTCPImpl::SetRemoteSSRC(int channel, unsigned int ssrc) {
  VANTOR_TRACE(kTraceApiCall, kTraceVoice, e_->id, "SetRemoteSSRC(channel=%d, ssrc=%u)", channel, ssrc);
  VOE_CHANNEL("SetRemoteSSRC");
  ch->SetRemoteSSRC(ssrc);
  return 0;
}

int VoERTP_RTCPImpl::GetRemoteSSRC(int channel, unsigned int& ssrc) {
  VOE_CHANNEL("GetRemoteSSRC");
  ssrc = ch->RemoteSSRC();
  return 0;
}

int VoERTP_RTCPImpl::NewSourceMayStart(int channel, unsigned int ssrc) {
  VANTOR_TRACE(kTraceApiCall, kTraceVoice, e_->id, "NewSourceMayStart(channel=%d, ssrc=%u)", channel, ssrc);
  VOE_CHANNEL("NewSourceMayStart");
  ch->NewSourceMayStart(ssrc);
  return 0;
}

int VoERTP_RTCPImpl::SetREDStatus(int channel, bool enable, int redPayloadtype) {
  VANTOR_TRACE(kTraceApiCall, kTraceVoice, e_->id, "SetREDStatus(channel=%d, enable=%d, pltype=%d)", channel, enable,
               redPayloadtype);
  VOE_CHANNEL("SetREDStatus");
  return e_->Result(ch->SetRed(enable, redPayloadtype), "SetREDStatus() failed");
}

int VoERTP_RTCPImpl::GetREDStatus(int channel, bool& enabled, int& redPayloadtype) {
  VOE_CHANNEL("GetREDStatus");
  ch->GetRed(&enabled, &redPayloadtype);
  return 0;
}

int VoERTP_RTCPImpl::SetNACKStatus(int channel, bool enable, int maxNoPackets) {
  VANTOR_TRACE(kTraceApiCall, kTraceVoice, e_->id, "SetNACKStatus(channel=%d, enable=%d, maxNoPackets=%d)", channel,
               enable, maxNoPackets);
  VOE_CHANNEL("SetNACKStatus");
  ch->SetNack(enable, maxNoPackets);
  return 0;
}

int VoERTP_RTCPImpl::SetRTCPStatus(int channel, bool enable) {
  VANTOR_TRACE(kTraceApiCall, kTraceVoice, e_->id, "SetRTCPStatus(channel=%d, enable=%d)", channel, enable);
  VOE_CHANNEL("SetRTCPStatus");
  ch->SetRtcp(enable);
  return 0;
}

int VoERTP_RTCPImpl::GetRTCPStatus(int channel, bool& enabled) {
  VOE_CHANNEL("GetRTCPStatus");
  enabled = ch->Rtcp();
  return 0;
}

int VoERTP_RTCPImpl::SetSendAudioLevelIndicationStatus(int channel, bool enable, unsigned char id) {
  VOE_CHANNEL("SetSendAudioLevelIndicationStatus");
  // Ids 1 to 14 are the ones usable in RTP's one-byte header extensions; 0 is padding and 15 is
  // reserved. The range matters only when enabling, so switching off works with any id.
  if (enable && (id < 1 || id > 14)) {
    e_->SetLastError(kVoeInvalidArgument, kTraceError, "SetSendAudioLevelIndicationStatus() invalid id");
    return -1;
  }
  ch->SetSendAudioLevel(enable, id);
  return 0;
}

int VoERTP_RTCPImpl::SetReceiveAudioLevelIndicationStatus(int channel, bool enable, unsigned char id) {
  VOE_CHANNEL("SetReceiveAudioLevelIndicationStatus");
  if (enable && (id < 1 || id > 14)) {
    e_->SetLastError(kVoeInvalidArgument, kTraceError, "SetReceiveAudioLevelIndicationStatus() invalid id");
    return -1;
  }
  ch->SetReceiveAudioLevel(enable, id);
  return 0;
}

int VoERTP_RTCPImpl::SetRTPKeepAliveStatus(int channel, bool enable, unsigned char unknownPayloadType,
                                           int deltaTransmitTimeSeconds) {
  VOE_CHANNEL("SetRTPKeepAliveStatus");
  // The interval must be 1 to 60 seconds, and the payload type must fit RTP's 7-bit field, so at
  // most 127. Nothing is checked when disabling.
  if (enable && (deltaTransmitTimeSeconds < 1 || deltaTransmitTimeSeconds > 60 || unknownPayloadType > 127)) {
    e_->SetLastError(kVoeInvalidArgument, kTraceError, "SetRTPKeepAliveStatus() invalid argument");
    return -1;
  }
  ch->SetKeepAlive(enable, unknownPayloadType, deltaTransmitTimeSeconds);
  return 0;
}

int VoERTP_RTCPImpl::GetRTPKeepAliveStatus(int channel, bool& enabled, unsigned char& unknownPayloadType,
                                           int& deltaTransmitTimeSeconds) {
  VOE_CHANNEL("GetRTPKeepAliveStatus");
  ch->GetKeepAlive(&enabled, &unknownPayloadType, &deltaTransmitTimeSeconds);
  return 0;
}

int VoERTP_RTCPImpl::StartRTPDump(int channel, const char* fileNameUTF8, RTPDirections direction) {
  VANTOR_TRACE(kTraceApiCall, kTraceVoice, e_->id, "StartRTPDump(channel=%d, fileName=%s, direction=%d)", channel,
               fileNameUTF8 != nullptr ? fileNameUTF8 : "(null)", static_cast<int>(direction));
  VOE_CHANNEL("StartRTPDump");
  return e_->Result(ch->StartDump(fileNameUTF8, direction), "StartRTPDump() failed to open the file");
}

int VoERTP_RTCPImpl::StopRTPDump(int channel, RTPDirections direction) {
  VOE_CHANNEL("StopRTPDump");
  return e_->Result(ch->StopDump(direction), "StopRTPDump() not dumping");
}

// Has three answers: 1 for active, 0 for not active and -1 for an unknown channel. Compare with 1,
// because -1 also counts as true.
int VoERTP_RTCPImpl::RTPDumpIsActive(int channel, RTPDirections direction) {
  VOE_CHANNEL("RTPDumpIsActive");
  return ch->DumpActive(direction) ? 1 : 0;
}

int VoERTP_RTCPImpl::GetChannelStatistics(int channel, ChannelStatistics& stats) {
  VOE_CHANNEL("GetChannelStatistics");
  stats = ch->Statistics();
  return 0;
}

// ------------------------------------------------------------ VoENetwork

VoENetworkImpl::VoENetworkImpl(VoiceEngineImpl* engine) : SubInterface<VoENetwork>(engine), e_(engine) {}

int VoENetworkImpl::EnableIPv6(int channel) {
  VANTOR_TRACE(kTraceApiCall, kTraceVoice, e_->id, "EnableIPv6(channel=%d)", channel);
  VOE_CHANNEL("EnableIPv6");
  return e_->Result(ch->EnableIPv6(), "EnableIPv6() the local receiver is already set");
}

// Avoids VOE_CHANNEL, whose return -1 would convert to true here. An unknown channel gives false,
// with the reason in the last error.
bool VoENetworkImpl::IPv6IsEnabled(int channel) {
  std::shared_ptr<VoiceChannel> ch = e_->Channel(channel, "IPv6IsEnabled() invalid channel");
  return ch && ch->IPv6Enabled();
}

int VoENetworkImpl::SetPacketTimeoutNotification(int channel, bool enable, int timeoutSeconds) {
  VANTOR_TRACE(kTraceApiCall, kTraceVoice, e_->id, "SetPacketTimeoutNotification(channel=%d, enable=%d, timeout=%d)",
               channel, enable, timeoutSeconds);
  VOE_CHANNEL("SetPacketTimeoutNotification");
  // The timeout must be 1 to 150 seconds, but only when enabling; a disabling call may pass any
  // value.
  if (enable && (timeoutSeconds < 1 || timeoutSeconds > 150)) {
    e_->SetLastError(kVoeInvalidArgument, kTraceError, "SetPacketTimeoutNotification() invalid timeout");
    return -1;
  }
  ch->SetPacketTimeout(enable, timeoutSeconds);
  return 0;
}

int VoENetworkImpl::SetExternalTransport(int channel, Transport& transport) {
  std::shared_ptr<VoiceChannel> ch = e_->Channel(channel, "SetExternalTransport() failed to locate channel");
  if (!ch) return -1;
  if (ch->Sending()) {
    e_->SetLastError(kVoeAlreadySending, kTraceError, "SetExternalTransport() while sending");
    return -1;
  }
  // The channel is given the address of the caller's object, so that object must outlive its
  // registration. DeRegisterExternalTransport clears it by passing null.
  ch->SetExternalTransport(&transport);
  return 0;
}

int VoENetworkImpl::DeRegisterExternalTransport(int channel) {
  std::shared_ptr<VoiceChannel> ch = e_->Channel(channel, "DeRegisterExternalTransport() failed to locate channel");
  if (!ch) return -1;
  ch->SetExternalTransport(nullptr);
  return 0;
}

int VoENetworkImpl::GetPacketTimeoutNotification(int channel, bool& enabled, int& timeoutSeconds) {
  VOE_CHANNEL("GetPacketTimeoutNotification");
  ch->GetPacketTimeout(&enabled, &timeoutSeconds);
  return 0;
}

int VoENetworkImpl::GetTrafficStatistics(int channel, ChannelTraffic& traffic) {
  VOE_CHANNEL("GetTrafficStatistics");
  traffic = ch->Traffic();
  return 0;
}

// ------------------------------------------------------------ VoEDtmf

VoEDtmfImpl::VoEDtmfImpl(VoiceEngineImpl* engine) : SubInterface<VoEDtmf>(engine), e_(engine) {}

int VoEDtmfImpl::SendTelephoneEvent(int channel, int eventCode, bool outOfBand, int lengthMs, int attenuationDb) {
  VANTOR_TRACE(kTraceApiCall, kTraceVoice, e_->id,
               "SendTelephoneEvent(channel=%d, eventCode=%d, outOfBand=%d, length=%d, attenuationDb=%d)", channel,
               eventCode, outOfBand, lengthMs, attenuationDb);
  VOE_CHANNEL("SendTelephoneEvent");
  // Only events sent as their own RTP payload are supported. The ranges of event, length and
  // attenuation are left to the channel, unlike in PlayDtmfTone, which checks them itself.
  if (!outOfBand) {
    e_->SetLastError(kVoeFuncNotSupported, kTraceError, "SendTelephoneEvent() in-band events are not supported");
    return -1;
  }
  return e_->Result(ch->SendTelephoneEvent(eventCode, lengthMs, attenuationDb), "SendTelephoneEvent() failed");
}

int VoEDtmfImpl::SetSendTelephoneEventPayloadType(int channel, unsigned char type) {
  VOE_CHANNEL("SetSendTelephoneEventPayloadType");
  // RTP payload types have 7 bits, so 127 is the highest.
  if (type > 127) {
    e_->SetLastError(kVoeInvalidPayloadType, kTraceError, "SetSendTelephoneEventPayloadType() invalid type");
    return -1;
  }
  ch->SetSendTelephoneEventPayloadType(type);
  return 0;
}

int VoEDtmfImpl::GetSendTelephoneEventPayloadType(int channel, unsigned char& type) {
  VOE_CHANNEL("GetSendTelephoneEventPayloadType");
  type = ch->SendTelephoneEventPayloadType();
  return 0;
}

int VoEDtmfImpl::SetRecvTelephoneEventPayloadType(int channel, unsigned char type) {
  VOE_CHANNEL("SetRecvTelephoneEventPayloadType");
  if (type > 127) {
    e_->SetLastError(kVoeInvalidPayloadType, kTraceError, "SetRecvTelephoneEventPayloadType() invalid type");
    return -1;
  }
  ch->SetRecvTelephoneEventPayloadType(type);
  return 0;
}

// Plays a tone on the local speaker only; nothing is sent to a channel. This method just stores
// the tone's settings, and NeedMorePlayData generates the samples in the following blocks.
int VoEDtmfImpl::PlayDtmfTone(int eventCode, int lengthMs, int attenuationDb) {
  VANTOR_TRACE(kTraceApiCall, kTraceVoice, e_->id, "PlayDtmfTone(eventCode=%d, lengthMs=%d, attenuationDb=%d)",
               eventCode, lengthMs, attenuationDb);
  // The event range also protects the lookup in DtmfFrequencies, which does not check its index.
  if (eventCode < 0 || eventCode > 15 || lengthMs < 100 || lengthMs > 2000 || attenuationDb < 0 ||
      attenuationDb > 36) {
    e_->SetLastError(kVoeDtmfOutOfRange, kTraceError, "PlayDtmfTone() invalid argument");
    return -1;
  }
  {
    std::lock_guard<std::recursive_mutex> guard(e_->lock);
    // The tone is produced only when the speaker asks for samples. Without playout it would stay
    // pending and sound whenever playout started later, so the call is refused.
    if (e_->Adm() == nullptr || !e_->Adm()->Playing()) {
      e_->SetLastError(kVoeNotPlaying, kTraceError, "PlayDtmfTone() no channel is playing out");
      return -1;
    }
  }
  // The four fields change together under the lock that NeedMorePlayData holds while reading them,
  // so it never mixes two tones. A new call replaces a tone still playing.
  std::lock_guard<std::mutex> guard(e_->mediaLock);
  e_->toneEvent = eventCode;
  // Multiplies before dividing so that rates which are not a multiple of 1000 lose no precision.
  // At a rate of 16000, 100 ms would be 1600 samples.
  e_->toneSamplesLeft = static_cast<size_t>(lengthMs) * AudioDeviceModule::kSampleRate / 1000;
  e_->tonePhase = 0;
  // Halved because two sines are added: at 0 dB each peaks at 16383.5, so their sum stays within
  // 32767. At 20 dB the factor is 0.1 and each peaks at about 1638.
  e_->toneAmplitude = 32767.0 * std::pow(10.0, -attenuationDb / 20.0) / 2;
  return 0;
}

// ------------------------------------------------------------ VoEFile

VoEFileImpl::VoEFileImpl(VoiceEngineImpl* engine) : SubInterface<VoEFile>(engine), e_(engine) {}

int VoEFileImpl::StartPlayingFileLocally(int channel, const char* fileNameUTF8, bool loop, FileFormats format,
                                         float volumeScaling, int, int) {
  VANTOR_TRACE(kTraceApiCall, kTraceVoice, e_->id, "StartPlayingFileLocally(channel=%d, fileName=%s, loop=%d)",
               channel, fileNameUTF8 != nullptr ? fileNameUTF8 : "(null)", loop);
  VOE_CHANNEL("StartPlayingFileLocally");
  // The format is checked before the file is opened. The two unnamed parameters at the end are
  // ignored.
  if (format != kFileFormatWavFile) {
    e_->SetLastError(kVoeBadFile, kTraceError, "StartPlayingFileLocally() only WAV files are played");
    return -1;
  }
  return e_->Result(ch->StartPlayingFile(fileNameUTF8, loop, volumeScaling),
                    "StartPlayingFileLocally() not a readable WAV file");
}

int VoEFileImpl::StopPlayingFileLocally(int channel) {
  VOE_CHANNEL("StopPlayingFileLocally");
  return e_->Result(ch->StopPlayingFile(), "StopPlayingFileLocally() failed");
}

int VoEFileImpl::IsPlayingFileLocally(int channel) {
  VOE_CHANNEL("IsPlayingFileLocally");
  return ch->PlayingFile() ? 1 : 0;
}

namespace {

// Returns null for a missing name or a file that cannot be opened, and Open is not tried on a null
// name. The file is declared as mono at the device module's rate, and the capture callback writes
// its samples without resampling.
std::unique_ptr<devices::WavWriter> OpenRecording(const char* file) {
  auto writer = std::make_unique<devices::WavWriter>();
  if (file == nullptr || !writer->Open(file, static_cast<int>(AudioDeviceModule::kSampleRate), 1)) return nullptr;
  return writer;
}

}  // namespace

int VoEFileImpl::StartRecordingMicrophone(const char* fileNameUTF8, CodecInst* compression, int) {
  VANTOR_TRACE(kTraceApiCall, kTraceVoice, e_->id, "StartRecordingMicrophone(fileName=%s)",
               fileNameUTF8 != nullptr ? fileNameUTF8 : "(null)");
  if (compression != nullptr) {
    e_->SetLastError(kVoeFuncNotSupported, kTraceError, "StartRecordingMicrophone() compression is not supported");
    return -1;
  }
  // The file is opened before mediaLock is taken, so slow disk access does not stall the audio
  // callbacks. If it fails, a recording already running goes on untouched.
  auto writer = OpenRecording(fileNameUTF8);
  if (!writer) {
    e_->SetLastError(kVoeBadFile, kTraceError, "StartRecordingMicrophone() cannot open the file");
    return -1;
  }
  {
    std::lock_guard<std::mutex> guard(e_->mediaLock);
    // Replaces any recording in progress; the old writer is destroyed here, under the lock, so the
    // capture callback cannot be using it.
    e_->micRecording = std::move(writer);
  }
  // Must come after the block: UpdateDevices takes mediaLock itself, and it has to see the new
  // writer to count it as a reason to run the microphone.
  e_->UpdateDevices();
  return 0;
}

int VoEFileImpl::StopRecordingMicrophone() {
  {
    std::lock_guard<std::mutex> guard(e_->mediaLock);
    if (!e_->micRecording) {
      e_->SetLastError(kVoeNotRecording, kTraceError, "StopRecordingMicrophone() not recording");
      return -1;
    }
    // Destroyed under mediaLock, so the capture callback is either done with the writer or finds
    // none.
    e_->micRecording.reset();
  }
  // The microphone stops only if no sending channel, other recording or micStarted still needs it.
  e_->UpdateDevices();
  return 0;
}

int VoEFileImpl::StartRecordingPlayout(int channel, const char* fileNameUTF8, CodecInst* compression, int) {
  VOE_CHANNEL("StartRecordingPlayout");
  if (compression != nullptr) {
    e_->SetLastError(kVoeFuncNotSupported, kTraceError, "StartRecordingPlayout() compression is not supported");
    return -1;
  }
  // The writer belongs to the channel, not the engine. UpdateDevices is not needed, since
  // recording a channel's playout is not among the reasons to run a device.
  return e_->Result(ch->StartRecordingPlayout(fileNameUTF8), "StartRecordingPlayout() cannot open the file");
}

int VoEFileImpl::StopRecordingPlayout(int channel) {
  VOE_CHANNEL("StopRecordingPlayout");
  return e_->Result(ch->StopRecordingPlayout(), "StopRecordingPlayout() not recording");
}

// Works like StartRecordingMicrophone but with a writer of its own, so both recordings can run at
// once and stopping one leaves the other alone.
int VoEFileImpl::StartRecordingCall(const char* fileNameUTF8, CodecInst* compression, int) {
  if (compression != nullptr) {
    e_->SetLastError(kVoeFuncNotSupported, kTraceError, "StartRecordingCall() compression is not supported");
    return -1;
  }
  auto writer = OpenRecording(fileNameUTF8);
  if (!writer) {
    e_->SetLastError(kVoeBadFile, kTraceError, "StartRecordingCall() cannot open the file");
    return -1;
  }
  {
    std::lock_guard<std::mutex> guard(e_->mediaLock);
    e_->callRecording = std::move(writer);
  }
  // An open call recording counts as a need for the microphone, so it starts even when no channel
  // is sending.
  e_->UpdateDevices();
  return 0;
}

int VoEFileImpl::StopRecordingCall() {
  {
    std::lock_guard<std::mutex> guard(e_->mediaLock);
    // Stopping twice is an error, not a no-op: the second call finds no writer and returns -1 with
    // kVoeNotRecording.
    if (!e_->callRecording) {
      e_->SetLastError(kVoeNotRecording, kTraceError, "StopRecordingCall() not recording");
      return -1;
    }
    e_->callRecording.reset();
  }
  e_->UpdateDevices();
  return 0;
}

}  // namespace vantor_rtc
