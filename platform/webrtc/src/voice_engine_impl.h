// The voice engine's shared state and its sub-interfaces.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "engine_refs.h"
#include "webrtc/audio_device.h"
#include "webrtc/common_types.h"
#include "webrtc/system_wrappers.h"
#include "webrtc/voice_engine.h"

namespace devices {
class WavWriter;
}

namespace vantor_rtc {

class VoiceEngineImpl;

class VoiceChannel;
class VoiceChanger;

class VoEBaseImpl : public SubInterface<VoEBase> {
 public:
  explicit VoEBaseImpl(VoiceEngineImpl* engine);
  int Init(AudioDeviceModule* externalAdm, void* audioProcessing, AudioTransport* audioTransport) override;
  int Terminate() override;
  int LastError() override;
  int CreateChannel() override;
  int DeleteChannel(int channel) override;
  int StartReceive(int channel) override;
  int StopReceive(int channel) override;
  int StopListen(int channel) override;
  int StartSend(int channel) override;
  int StopSend(int channel) override;
  int StartPlayout(int channel) override;
  int StopPlayout(int channel) override;
  int SetLocalReceiver(int channel, int rtpPort, int rtcpPort, bool ipv6, const char* ipAddr,
                       const char* multiCastAddr) override;
  int SetSendDestination(int channel, int rtpPort, const char* ipAddr, int sourcePort, int rtcpPort,
                         const char* rtcpIpAddr) override;
  int SetNetworkType(int channel, bool wifi) override;
  int SendRaw(int channel, const void* data, int length, bool rtcpSocket, unsigned short port,
              const char* ip) override;
  int SetSocks5SendData(int channel, const void* data, int length, bool rtcp) override;
  // voe_callbacks_impl.cpp
  int SetStunCb(int channel, StunCallback callback) override;
  int SetAudioDataCb(int channel, MediaDataCallback callback) override;
  int SetDtmfCb(int channel, DtmfCallback callback) override;
  int SetPCMAudioDataCallBack(int channel, PcmAudioCallback callback) override;
  int SetMediaTimeoutCb(int channel, MediaTimeoutCallback callback) override;
  int SetConferenceParticipantCb(int channel, ConferenceParticipantCallback callback) override;
  int SetConferenceParticipantCbInterval(int channel, int intervalMs) override;
  int RegisterAudioSendStatistics(int channel, AudioSendStream* stream) override;
  int DeregisterAudioSendStatistics(int channel, AudioSendStream* stream) override;
  int RegisterAudioRecvStatistics(int channel, AudioRecvStream* stream) override;
  int DeregisterAudioRecvStatistics(int channel, AudioRecvStream* stream) override;
  int RegisterSoundCardOnCb(SoundCardCallback callback) override;
  int RegisterVoiceEngineObserver(VoiceEngineObserver& observer) override;
  int DeRegisterVoiceEngineObserver() override;
  int StartRecord() override;
  int StopRecord() override;
  bool RecordingIsInitialized() override;
  bool Recording() override;
  bool PushFarEndData(const void* pcm, int sampleRate, int channels) override;
  int setEnlargeAudioFlagOutgoing(bool enable, double factor) override;
  int setEnlargeAudioFlagIncoming(bool enable, double factor) override;
  int EnableMagicSound(int channel, bool enable) override;
  int SetMagicSound(int channel, int pitch, int tempo, int rate) override;
  int SelectMagicSoundMode(int channel, int mode) override;
  // The channel for a callback setter: null after 8026 or 8002 (`text`).
  std::shared_ptr<VoiceChannel> CallbackChannel(int channel, const char* text);

 private:
  VoiceEngineImpl* e_;
};

class VoEVolumeControlImpl : public SubInterface<VoEVolumeControl> {
 public:
  explicit VoEVolumeControlImpl(VoiceEngineImpl* engine);
  int SetMicVolume(unsigned int volume) override;
  int GetMicVolume(unsigned int& volume) override;
  int SetSpeakerVolume(unsigned int volume) override;
  int GetSpeakerVolume(unsigned int& volume) override;
  int SetSystemInputMute(bool enable) override;
  int GetSystemInputMute(bool& enabled) override;
  int SetSystemOutputMute(bool enable) override;
  int GetSystemOutputMute(bool& enabled) override;
  int GetSpeechInputLevelFullRange(unsigned int& level) override;
  int GetSpeechOutputLevelFullRange(int channel, unsigned int& level) override;

 private:
  VoiceEngineImpl* e_;
};

class VoEHardwareImpl : public SubInterface<VoEHardware> {
 public:
  explicit VoEHardwareImpl(VoiceEngineImpl* engine);
  int GetNumOfRecordingDevices(int& devices) override;
  int GetNumOfPlayoutDevices(int& devices) override;
  int GetRecordingDeviceName(int index, char strNameUTF8[128], char strGuidUTF8[128]) override;
  int GetPlayoutDeviceName(int index, char strNameUTF8[128], char strGuidUTF8[128]) override;
  int SetRecordingDevice(int index, StereoChannel recordingChannel) override;
  int SetPlayoutDevice(int index) override;
  int SetLoudspeakerStatus(bool enable) override;
  int GetLoudspeakerStatus(bool& enabled) override;
  int CheckRecordPermission(bool& permitted) override;
  int ResetAudioDevice() override;

 private:
  VoiceEngineImpl* e_;
};

class VoEAudioProcessingImpl : public SubInterface<VoEAudioProcessing> {
 public:
  explicit VoEAudioProcessingImpl(VoiceEngineImpl* engine);
  int SetAgcStatus(bool enable, AgcModes mode) override;
  int GetAgcStatus(bool& enabled, AgcModes& mode) override;
  int SetEcStatus(bool enable, EcModes mode) override;
  int GetEcStatus(bool& enabled, EcModes& mode) override;
  int SetNsStatus(bool enable, NsModes mode) override;
  int GetNsStatus(bool& enabled, NsModes& mode) override;
  int SetAECMMode(AecmModes mode, bool enableCNG) override;
  int GetAECMMode(AecmModes& mode, bool& enabledCNG) override;
  int EnableHowlingControl(bool enable) override;
  bool IsHowlingControlEnabled() override;
  int ProcessingRate() override;

 private:
  VoiceEngineImpl* e_;
};

class VoECodecImpl : public SubInterface<VoECodec> {
 public:
  explicit VoECodecImpl(VoiceEngineImpl* engine);
  int NumOfCodecs() override;
  int GetCodec(int index, CodecInst& codec) override;
  int SetSendCodec(int channel, const CodecInst& codec) override;
  int GetSendCodec(int channel, CodecInst& codec) override;
  int GetRecCodec(int channel, CodecInst& codec) override;
  int SetRecPayloadType(int channel, const CodecInst& codec) override;
  int GetRecPayloadType(int channel, CodecInst& codec) override;
  int SetVADStatus(int channel, bool enable, VadModes mode, bool disableDTX) override;
  int GetVADStatus(int channel, bool& enabled, VadModes& mode, bool& disabledDTX) override;

 private:
  VoiceEngineImpl* e_;
};

class VoERTP_RTCPImpl : public SubInterface<VoERTP_RTCP> {
 public:
  explicit VoERTP_RTCPImpl(VoiceEngineImpl* engine);
  int SetLocalSSRC(int channel, unsigned int ssrc) override;
  int GetLocalSSRC(int channel, unsigned int& ssrc) override;
  int SetRemoteSSRC(int channel, unsigned int ssrc) override;
  int GetRemoteSSRC(int channel, unsigned int& ssrc) override;
  int NewSourceMayStart(int channel, unsigned int ssrc) override;
  int SetREDStatus(int channel, bool enable, int redPayloadtype) override;
  int GetREDStatus(int channel, bool& enabled, int& redPayloadtype) override;
  int SetNACKStatus(int channel, bool enable, int maxNoPackets) override;
  int SetRTCPStatus(int channel, bool enable) override;
  int GetRTCPStatus(int channel, bool& enabled) override;
  int SetSendAudioLevelIndicationStatus(int channel, bool enable, unsigned char id) override;
  int SetReceiveAudioLevelIndicationStatus(int channel, bool enable, unsigned char id) override;
  int SetRTPKeepAliveStatus(int channel, bool enable, unsigned char unknownPayloadType,
                            int deltaTransmitTimeSeconds) override;
  int GetRTPKeepAliveStatus(int channel, bool& enabled, unsigned char& unknownPayloadType,
                            int& deltaTransmitTimeSeconds) override;
  int StartRTPDump(int channel, const char* fileNameUTF8, RTPDirections direction) override;
  int StopRTPDump(int channel, RTPDirections direction) override;
  int RTPDumpIsActive(int channel, RTPDirections direction) override;
  int GetChannelStatistics(int channel, ChannelStatistics& stats) override;

 private:
  VoiceEngineImpl* e_;
};

class VoEEncryptionImpl : public SubInterface<VoEEncryption> {
 public:
  explicit VoEEncryptionImpl(VoiceEngineImpl* engine);
  int InitSrtp(int channel) override;
  int ShutdownSrtp(int channel) override;
  int EnableSRTPSend(int channel, int cryptType, const char* key) override;
  int DisableSRTPSend(int channel) override;
  int EnableSRTPReceive(int channel, int cryptType, const char* key) override;
  int DisableSRTPReceive(int channel) override;

 private:
  VoiceEngineImpl* e_;
};

class VoENetworkImpl : public SubInterface<VoENetwork> {
 public:
  explicit VoENetworkImpl(VoiceEngineImpl* engine);
  int EnableIPv6(int channel) override;
  bool IPv6IsEnabled(int channel) override;
  int SetPacketTimeoutNotification(int channel, bool enable, int timeoutSeconds) override;
  int GetPacketTimeoutNotification(int channel, bool& enabled, int& timeoutSeconds) override;
  int SetExternalTransport(int channel, Transport& transport) override;
  int DeRegisterExternalTransport(int channel) override;
  int SetExternalPacketization(int channel, AudioPacketizationCallback* callback) override;
  int DeRegisterExternalPacketization(int channel) override;
  int GetTrafficStatistics(int channel, ChannelTraffic& traffic) override;

 private:
  VoiceEngineImpl* e_;
};

class VoEDtmfImpl : public SubInterface<VoEDtmf> {
 public:
  explicit VoEDtmfImpl(VoiceEngineImpl* engine);
  int SendTelephoneEvent(int channel, int eventCode, bool outOfBand, int lengthMs, int attenuationDb) override;
  int SetSendTelephoneEventPayloadType(int channel, unsigned char type) override;
  int GetSendTelephoneEventPayloadType(int channel, unsigned char& type) override;
  int SetRecvTelephoneEventPayloadType(int channel, unsigned char type) override;
  int PlayDtmfTone(int eventCode, int lengthMs, int attenuationDb) override;

 private:
  VoiceEngineImpl* e_;
};

class VoEFileImpl : public SubInterface<VoEFile> {
 public:
  explicit VoEFileImpl(VoiceEngineImpl* engine);
  int StartPlayingFileLocally(int channel, const char* fileNameUTF8, bool loop, FileFormats format,
                              float volumeScaling, int startPointMs, int stopPointMs) override;
  int StopPlayingFileLocally(int channel) override;
  int IsPlayingFileLocally(int channel) override;
  int StartRecordingMicrophone(const char* fileNameUTF8, CodecInst* compression, int maxSizeBytes) override;
  int StopRecordingMicrophone() override;
  int StartRecordingPlayout(int channel, const char* fileNameUTF8, CodecInst* compression,
                            int maxSizeBytes) override;
  int StopRecordingPlayout(int channel) override;
  int StartRecordingCall(const char* fileNameUTF8, CodecInst* compression, int maxSizeBytes) override;
  int StopRecordingCall() override;

 private:
  VoiceEngineImpl* e_;
};

class VoEExternalMediaImpl : public SubInterface<VoEExternalMedia> {
 public:
  explicit VoEExternalMediaImpl(VoiceEngineImpl* engine);
  int RegisterExternalMediaProcessing(int channel, ProcessingTypes type, VoEMediaProcess& processObject) override;
  int DeRegisterExternalMediaProcessing(int channel, ProcessingTypes type) override;

 private:
  VoiceEngineImpl* e_;
};

class VoiceEngineImpl : public VoiceEngine, public EngineRefs, public AudioTransport {
 public:
  VoiceEngineImpl();
  ~VoiceEngineImpl() override;

  // Records the error as the engine's last error and traces it.
  void SetLastError(int code, TraceLevel level, const char* text);
  int LastError();
  // The device module once Init ran, else null; caller holds `lock`.
  AudioDeviceModule* Adm() { return adm_; }
  bool Initialized() const { return initialized_; }

  // The channel of `id`, or null after recording kVoeChannelNotValid.
  std::shared_ptr<VoiceChannel> Channel(int id, const char* operation);
  std::vector<std::shared_ptr<VoiceChannel>> Channels();
  // Starts or stops the microphone and speaker to what channels and
  // recordings need. Media thread, without the channel lock.
  void UpdateDevices();
  // Records `code` as the last error unless it is 0; returns 0 or -1.
  int Result(int code, const char* operation);
  // The capture chain follows the highest send codec rate of the channels
  // (16000 Hz while none has one).
  void UpdateProcessingRate();
  // The output mixer's far-end queue exists while echo control is on.
  void UpdateFarEndQueue();

  int32_t RecordedDataIsAvailable(const int16_t* samples, uint32_t count, uint8_t channels,
                                  uint32_t samplesPerSec) override;
  int32_t NeedMorePlayData(uint32_t count, uint8_t channels, uint32_t samplesPerSec, int16_t* samples,
                           uint32_t& countOut) override;

  std::recursive_mutex lock;
  const int32_t id;

  VoEBaseImpl base;
  VoEVolumeControlImpl volume;
  VoECodecImpl codec;
  VoERTP_RTCPImpl rtp;
  VoENetworkImpl network;
  VoEDtmfImpl dtmf;
  VoEFileImpl file;
  VoEEncryptionImpl encryption;
  VoEHardwareImpl hardware;
  VoEAudioProcessingImpl processing;

  // The capture chain; lives as long as the engine.
  const std::unique_ptr<AudioProcessing> apm;
  VoEExternalMediaImpl externalMedia;

  // Guards the channel table, the recordings and the tone; never held
  // while the device module starts or stops.
  std::mutex mediaLock;
  std::map<int, std::shared_ptr<VoiceChannel>> channels;
  int nextChannel = 0;
  std::unique_ptr<devices::WavWriter> micRecording, callRecording;
  int toneEvent = -1;
  size_t toneSamplesLeft = 0;
  uint64_t tonePhase = 0;
  double toneAmplitude = 0;
  // Under `lock`: the observer every channel reports to, and the sound-card
  // callback handed to the device module at Init.
  VoiceEngineObserver* observer = nullptr;
  SoundCardCallback soundCardCallback = nullptr;

  // Capture and output extras, under `mediaLock`.
  bool micStarted = false;  // StartRecord without a channel
  bool loudspeaker = false;
  bool enlargeOutgoing = false, enlargeIncoming = false;
  double outgoingFactor = 1.0, incomingFactor = 1.0;
  std::map<int, std::shared_ptr<VoiceChanger>> changers;
  // The output mixer exists from Init to Terminate; its far-end queue
  // while echo control is on.
  bool outputMixer = false;
  bool farEndQueueOn = false;
  std::deque<std::vector<int16_t>> farEndQueue;
  int outputLevel = 0;

 private:
  static bool ProcessPass(void* self);
  friend class VoEBaseImpl;
  int lastError_ = 0;
  bool initialized_ = false;
  std::unique_ptr<AudioDeviceModule> ownedAdm_;
  AudioDeviceModule* adm_ = nullptr;
  std::unique_ptr<EventWrapper> processTick_;
  std::unique_ptr<ThreadWrapper> processThread_;
};

}  // namespace vantor_rtc
