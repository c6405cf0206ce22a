// The voice engine and its sub-interfaces. Several engines may live in one
// process. Each sub-interface is obtained with GetInterface(engine), which
// takes a reference on the engine, and given back with Release, which
// returns the references of that sub-interface still held (-1 when none
// was held). VoiceEngine::Delete gives back the creator's reference; the
// engine ends with the last reference.
#pragma once

#include <cstdint>

#include "webrtc/channel_callbacks.h"
#include "webrtc/audio_processing.h"
#include "webrtc/common_types.h"

namespace vantor_rtc {

class AudioDeviceModule;
class AudioTransport;
class AudioSendStream;
class AudioRecvStream;
struct RTPFragmentationHeader;

enum FrameType { kFrameEmpty = 0, kAudioFrameSpeech = 1, kAudioFrameCN = 2, kVideoFrameKey = 3, kVideoFrameDelta = 4 };

// Takes a channel's encoded audio payloads instead of its RTP sender (for
// L16 the samples in network byte order). Called on the device thread; the
// payload is valid during the call only.
class AudioPacketizationCallback {
 public:
  virtual ~AudioPacketizationCallback() = default;
  virtual int32_t SendData(FrameType frameType, uint8_t payloadType, uint32_t timeStamp, const uint8_t* payloadData,
                           size_t payloadSize, const RTPFragmentationHeader* fragmentation) = 0;
};

// The engine's audio codec description (64 bytes, as it crosses the media
// engine's interface): payload type, name, clock rate in Hz, packet size in
// samples, channels, rate in bit/s.
struct CodecInst {
  int pltype;
  char plname[32];
  int plfreq;
  int pacsize;
  int channels;
  int rate;
  unsigned char reserved[12];
};
static_assert(sizeof(CodecInst) == 64, "64-byte audio codec records");

enum FileFormats { kFileFormatWavFile = 1, kFileFormatPcm16kHzFile = 7 };
enum VadModes { kVadConventional = 0, kVadAggressiveLow = 1, kVadAggressiveMid = 2, kVadAggressiveHigh = 3 };

// What a channel counted; read by tests and the statistics collector.
struct ChannelStatistics {
  uint32_t localSSRC = 0;
  uint32_t remoteSSRC = 0;
  uint64_t rtpPacketsSent = 0;
  uint64_t rtpBytesSent = 0;
  uint64_t rtpPacketsReceived = 0;
  uint64_t rtpBytesReceived = 0;
  uint64_t rtcpPacketsSent = 0;
  uint64_t rtcpPacketsReceived = 0;
  // RTP datagrams dropped as another source's than the far end's: from
  // another address, or of another SSRC than the stream's.
  uint64_t rtpPacketsFromOthers = 0;
  uint64_t nacksSent = 0;
  uint64_t nacksReceived = 0;
  uint64_t retransmitted = 0;
  uint64_t concealedFrames = 0;
  int lastReceivedAudioLevel = -1;  // RFC 6464 level of the last packet, or -1
  bool packetTimedOut = false;
  // What this channel receives (RFC 3550): loss (fraction 0-255 of the last
  // report interval), extended highest sequence number and the
  // interarrival jitter in timestamp units.
  uint8_t fractionLost = 0;
  int32_t cumulativeLost = 0;
  int64_t extendedHighestSeq = -1;
  uint32_t jitter = 0;
  // The far end's last report about what this channel sends, and the
  // round-trip time it gave (-1 before one arrived).
  bool haveRemoteReport = false;
  uint8_t remoteFractionLost = 0;
  int32_t remoteCumulativeLost = 0;
  uint32_t remoteExtendedHighestSeq = 0;
  uint32_t remoteJitter = 0;
  int64_t rttMs = -1;
};

class VoiceEngine {
 public:
  static VoiceEngine* Create();
  // The engine keeps its own copy of the configuration.
  static VoiceEngine* Create(const Config& config);
  // Forgets the caller's handle; false when references are still held
  // (the engine then ends with the last Release).
  static bool Delete(VoiceEngine*& voiceEngine);

 protected:
  VoiceEngine() = default;
  virtual ~VoiceEngine() = default;
};

class VoEBase {
 public:
  static VoEBase* GetInterface(VoiceEngine* voiceEngine);
  virtual int Release() = 0;

  // Without an external module the engine makes one over the virtual
  // devices. Audio processing is level and gain only: `audioProcessing`
  // must be null. With `audioTransport` the device module records to and
  // plays from that transport instead of the engine's channels.
  virtual int Init(AudioDeviceModule* externalAdm = nullptr, void* audioProcessing = nullptr,
                   AudioTransport* audioTransport = nullptr) = 0;
  virtual int Terminate() = 0;
  virtual int LastError() = 0;

  // A new channel's id, or -1.
  virtual int CreateChannel() = 0;
  virtual int DeleteChannel(int channel) = 0;
  // Receive needs the local receiver; send needs the destination. Sending
  // and playout start the microphone and the speaker of the device module.
  virtual int StartReceive(int channel) = 0;
  virtual int StopReceive(int channel) = 0;
  // Stops listening on the local receiver, as StopReceive does; the ports
  // stay the channel's until it is deleted.
  virtual int StopListen(int channel) = 0;
  virtual int StartSend(int channel) = 0;
  virtual int StopSend(int channel) = 0;
  virtual int StartPlayout(int channel) = 0;
  virtual int StopPlayout(int channel) = 0;
  // An RTCP port of 0 means RTP port + 1; equal ports share one socket.
  virtual int SetLocalReceiver(int channel, int rtpPort, int rtcpPort = 0, bool ipv6 = false,
                               const char* ipAddr = nullptr, const char* multiCastAddr = nullptr) = 0;
  virtual int SetSendDestination(int channel, int rtpPort, const char* ipAddr, int sourcePort = 0,
                                 int rtcpPort = 0, const char* rtcpIpAddr = nullptr) = 0;
  virtual int SetNetworkType(int channel, bool wifi) = 0;
  // Bytes sent through the channel's RTP (or RTCP) socket to ip:port.
  virtual int SendRaw(int channel, const void* data, int length, bool rtcpSocket, unsigned short port,
                      const char* ip) = 0;
  // A SOCKS5 relay's prefix for every RTP (or RTCP) packet the channel
  // sends through its UDP transport.
  virtual int SetSocks5SendData(int channel, const void* data, int length, bool rtcp) = 0;

  // The application's callbacks of a channel (channel_callbacks.h): -1 with
  // 8026 before Init, with 8002 for an unknown channel.
  virtual int SetStunCb(int channel, StunCallback callback) = 0;
  virtual int SetAudioDataCb(int channel, MediaDataCallback callback) = 0;
  virtual int SetDtmfCb(int channel, DtmfCallback callback) = 0;
  virtual int SetPCMAudioDataCallBack(int channel, PcmAudioCallback callback) = 0;
  virtual int SetMediaTimeoutCb(int channel, MediaTimeoutCallback callback) = 0;
  // The contributing sources of the received audio, once per interval (ms).
  virtual int SetConferenceParticipantCb(int channel, ConferenceParticipantCallback callback) = 0;
  virtual int SetConferenceParticipantCbInterval(int channel, int intervalMs) = 0;
  // The statistics sources of a channel (statistics_sources.h), one of each
  // kind: -1 for an unknown channel, a second registration or a
  // deregistration of another source.
  virtual int RegisterAudioSendStatistics(int channel, AudioSendStream* stream) = 0;
  virtual int DeregisterAudioSendStatistics(int channel, AudioSendStream* stream) = 0;
  virtual int RegisterAudioRecvStatistics(int channel, AudioRecvStream* stream) = 0;
  virtual int DeregisterAudioRecvStatistics(int channel, AudioRecvStream* stream) = 0;
  // Handed to the device module: called when a missing device appears.
  virtual int RegisterSoundCardOnCb(SoundCardCallback callback) = 0;
  // One observer per engine; -1 when one is registered already.
  virtual int RegisterVoiceEngineObserver(VoiceEngineObserver& observer) = 0;
  virtual int DeRegisterVoiceEngineObserver() = 0;
  // The microphone without a channel: StartRecord initialises and starts
  // the device's recording unless it records; StopRecord stops it (-1
  // when the device refuses).
  virtual int StartRecord() = 0;
  virtual int StopRecord() = 0;
  virtual bool RecordingIsInitialized() = 0;
  virtual bool Recording() = 0;
  // 10 ms of far-end audio into the output mixer's frame queue, the echo
  // control's reference. False without output mixer (before Init) or
  // without queue (no echo control switched on).
  virtual bool PushFarEndData(const void* pcm, int sampleRate, int channels) = 0;
  // Engine-wide gain of everything the channels send (outgoing) or play
  // (incoming); 1.0 leaves the level, results saturate.
  virtual int setEnlargeAudioFlagOutgoing(bool enable, double factor) = 0;
  virtual int setEnlargeAudioFlagIncoming(bool enable, double factor) = 0;
  // The channel's voice changer: pitch in semitones, tempo and rate in
  // percent of change; presets 0 (none) to 4. -1 for an unknown channel
  // or preset.
  virtual int EnableMagicSound(int channel, bool enable) = 0;
  virtual int SetMagicSound(int channel, int pitch, int tempo, int rate) = 0;
  virtual int SelectMagicSoundMode(int channel, int mode) = 0;

 protected:
  virtual ~VoEBase() = default;
};

class VoEVolumeControl {
 public:
  static VoEVolumeControl* GetInterface(VoiceEngine* voiceEngine);
  virtual int Release() = 0;

  // 0 to 255.
  virtual int SetMicVolume(unsigned int volume) = 0;
  virtual int GetMicVolume(unsigned int& volume) = 0;
  virtual int SetSpeakerVolume(unsigned int volume) = 0;
  virtual int GetSpeakerVolume(unsigned int& volume) = 0;
  // The microphone's mute; the speaker's is not supported here (-1).
  virtual int SetSystemInputMute(bool enable) = 0;
  virtual int GetSystemInputMute(bool& enabled) = 0;
  virtual int SetSystemOutputMute(bool enable) = 0;
  virtual int GetSystemOutputMute(bool& enabled) = 0;
  // Peaks of the last 10 ms, 0-32767: what the channels send, and what
  // the speaker plays (channel -1) or what one channel plays.
  virtual int GetSpeechInputLevelFullRange(unsigned int& level) = 0;
  virtual int GetSpeechOutputLevelFullRange(int channel, unsigned int& level) = 0;

 protected:
  virtual ~VoEVolumeControl() = default;
};

}  // namespace vantor_rtc

namespace vantor_rtc {

class VoECodec {
 public:
  static VoECodec* GetInterface(VoiceEngine* voiceEngine);
  virtual int Release() = 0;

  virtual int NumOfCodecs() = 0;
  virtual int GetCodec(int index, CodecInst& codec) = 0;
  virtual int SetSendCodec(int channel, const CodecInst& codec) = 0;
  virtual int GetSendCodec(int channel, CodecInst& codec) = 0;
  virtual int GetRecCodec(int channel, CodecInst& codec) = 0;
  // Looks the codec up by name, rate and channels and reads or sets the
  // payload type the channel receives it with (-1 in pltype: not received).
  virtual int SetRecPayloadType(int channel, const CodecInst& codec) = 0;
  virtual int GetRecPayloadType(int channel, CodecInst& codec) = 0;
  virtual int SetVADStatus(int channel, bool enable, VadModes mode = kVadConventional, bool disableDTX = false) = 0;
  virtual int GetVADStatus(int channel, bool& enabled, VadModes& mode, bool& disabledDTX) = 0;

 protected:
  virtual ~VoECodec() = default;
};

class VoERTP_RTCP {
 public:
  static VoERTP_RTCP* GetInterface(VoiceEngine* voiceEngine);
  virtual int Release() = 0;

  virtual int SetLocalSSRC(int channel, unsigned int ssrc) = 0;
  virtual int GetLocalSSRC(int channel, unsigned int& ssrc) = 0;
  // The SSRC the channel accepts; other sources are dropped.
  virtual int SetRemoteSSRC(int channel, unsigned int ssrc) = 0;
  virtual int GetRemoteSSRC(int channel, unsigned int& ssrc) = 0;
  // After an accepted re-INVITE or UPDATE: a new source may take the
  // stream's place, `ssrc` (the one the SDP names) or, with 0, any.
  virtual int NewSourceMayStart(int channel, unsigned int ssrc) = 0;
  virtual int SetREDStatus(int channel, bool enable, int redPayloadtype = -1) = 0;
  virtual int GetREDStatus(int channel, bool& enabled, int& redPayloadtype) = 0;
  // Keeps the last `maxNoPackets` sent packets for retransmission.
  virtual int SetNACKStatus(int channel, bool enable, int maxNoPackets) = 0;
  virtual int SetRTCPStatus(int channel, bool enable) = 0;
  virtual int GetRTCPStatus(int channel, bool& enabled) = 0;
  virtual int SetSendAudioLevelIndicationStatus(int channel, bool enable, unsigned char id = 1) = 0;
  virtual int SetReceiveAudioLevelIndicationStatus(int channel, bool enable, unsigned char id = 1) = 0;
  virtual int SetRTPKeepAliveStatus(int channel, bool enable, unsigned char unknownPayloadType,
                                    int deltaTransmitTimeSeconds) = 0;
  virtual int GetRTPKeepAliveStatus(int channel, bool& enabled, unsigned char& unknownPayloadType,
                                    int& deltaTransmitTimeSeconds) = 0;
  // rtpdump files ("#!rtpplay1.0") of the packets in one direction.
  virtual int StartRTPDump(int channel, const char* fileNameUTF8, RTPDirections direction = kRtpIncoming) = 0;
  virtual int StopRTPDump(int channel, RTPDirections direction = kRtpIncoming) = 0;
  virtual int RTPDumpIsActive(int channel, RTPDirections direction = kRtpIncoming) = 0;
  virtual int GetChannelStatistics(int channel, ChannelStatistics& stats) = 0;

 protected:
  virtual ~VoERTP_RTCP() = default;
};

class VoENetwork {
 public:
  static VoENetwork* GetInterface(VoiceEngine* voiceEngine);
  virtual int Release() = 0;

  // Before the local receiver is set.
  virtual int EnableIPv6(int channel) = 0;
  virtual bool IPv6IsEnabled(int channel) = 0;
  // A channel receiving nothing for `timeoutSeconds` is marked timed out.
  virtual int SetPacketTimeoutNotification(int channel, bool enable, int timeoutSeconds = 2) = 0;
  virtual int GetPacketTimeoutNotification(int channel, bool& enabled, int& timeoutSeconds) = 0;
  // The caller's transport takes the channel's packets instead of its UDP
  // sockets.
  virtual int SetExternalTransport(int channel, Transport& transport) = 0;
  virtual int DeRegisterExternalTransport(int channel) = 0;
  // The channel's encoded payloads go to `callback` instead of RTP.
  virtual int SetExternalPacketization(int channel, AudioPacketizationCallback* callback) = 0;
  virtual int DeRegisterExternalPacketization(int channel) = 0;
  virtual int GetTrafficStatistics(int channel, ChannelTraffic& traffic) = 0;

 protected:
  virtual ~VoENetwork() = default;
};

// SRTP of a channel's RTP packets (suites 1-6, Base64 key and salt per
// direction); failures keep error 9014.
class VoEEncryption {
 public:
  static VoEEncryption* GetInterface(VoiceEngine* voiceEngine);
  virtual int Release() = 0;
  virtual int InitSrtp(int channel) = 0;
  virtual int ShutdownSrtp(int channel) = 0;
  virtual int EnableSRTPSend(int channel, int cryptType, const char* key) = 0;
  virtual int DisableSRTPSend(int channel) = 0;
  virtual int EnableSRTPReceive(int channel, int cryptType, const char* key) = 0;
  virtual int DisableSRTPReceive(int channel) = 0;

 protected:
  virtual ~VoEEncryption() = default;
};

class VoEDtmf {
 public:
  static VoEDtmf* GetInterface(VoiceEngine* voiceEngine);
  virtual int Release() = 0;

  // Events 0-15 (0-9, '*' 10, '#' 11, A-D 12-15), out of band as RFC 4733
  // packets of `lengthMs` at `attenuationDb` (0-36).
  virtual int SendTelephoneEvent(int channel, int eventCode, bool outOfBand = true, int lengthMs = 160,
                                 int attenuationDb = 10) = 0;
  virtual int SetSendTelephoneEventPayloadType(int channel, unsigned char type) = 0;
  virtual int GetSendTelephoneEventPayloadType(int channel, unsigned char& type) = 0;
  virtual int SetRecvTelephoneEventPayloadType(int channel, unsigned char type) = 0;
  // The event's dual tone into the speaker; needs playout running.
  virtual int PlayDtmfTone(int eventCode, int lengthMs = 200, int attenuationDb = 10) = 0;

 protected:
  virtual ~VoEDtmf() = default;
};

class VoEFile {
 public:
  static VoEFile* GetInterface(VoiceEngine* voiceEngine);
  virtual int Release() = 0;

  // Plays a WAV file into the channel's playout.
  virtual int StartPlayingFileLocally(int channel, const char* fileNameUTF8, bool loop = false,
                                      FileFormats format = kFileFormatWavFile, float volumeScaling = 1.0f,
                                      int startPointMs = 0, int stopPointMs = 0) = 0;
  virtual int StopPlayingFileLocally(int channel) = 0;
  // 1 playing, 0 not, -1 no such channel.
  virtual int IsPlayingFileLocally(int channel) = 0;
  // Mono 16-bit WAV recordings at the device rate; a compression record is
  // not supported, `maxSizeBytes` -1 is no limit.
  virtual int StartRecordingMicrophone(const char* fileNameUTF8, CodecInst* compression = nullptr,
                                       int maxSizeBytes = -1) = 0;
  virtual int StopRecordingMicrophone() = 0;
  virtual int StartRecordingPlayout(int channel, const char* fileNameUTF8, CodecInst* compression = nullptr,
                                    int maxSizeBytes = -1) = 0;
  virtual int StopRecordingPlayout(int channel) = 0;
  // The voice the engine sends.
  virtual int StartRecordingCall(const char* fileNameUTF8, CodecInst* compression = nullptr,
                                 int maxSizeBytes = -1) = 0;
  virtual int StopRecordingCall() = 0;

 protected:
  virtual ~VoEFile() = default;
};

enum StereoChannel { kStereoLeft = 0, kStereoRight, kStereoBoth };

// The engine's microphones and speakers. Names and GUIDs go into 128-byte
// buffers; a name of 128 bytes or more fills its buffer without a NUL.
// Index -1 selects the default communication device, -2 the default
// device. A selection while the device runs restarts it on the new one.
class VoEHardware {
 public:
  static VoEHardware* GetInterface(VoiceEngine* voiceEngine);
  virtual int Release() = 0;

  virtual int GetNumOfRecordingDevices(int& devices) = 0;
  virtual int GetNumOfPlayoutDevices(int& devices) = 0;
  virtual int GetRecordingDeviceName(int index, char strNameUTF8[128], char strGuidUTF8[128]) = 0;
  virtual int GetPlayoutDeviceName(int index, char strNameUTF8[128], char strGuidUTF8[128]) = 0;
  virtual int SetRecordingDevice(int index, StereoChannel recordingChannel = kStereoBoth) = 0;
  virtual int SetPlayoutDevice(int index) = 0;
  // Kept by the engine; the virtual speaker plays the same either way.
  virtual int SetLoudspeakerStatus(bool enable) = 0;
  virtual int GetLoudspeakerStatus(bool& enabled) = 0;
  // Always granted here.
  virtual int CheckRecordPermission(bool& permitted) = 0;
  // Not supported here: -1.
  virtual int ResetAudioDevice() = 0;

 protected:
  virtual ~VoEHardware() = default;
};

// The switches of the engine's audio processing (see audio_processing.h):
// gain control acts, echo control and noise suppression are kept and read
// back. Howling control fails with 8097 when it cannot be enabled.
class VoEAudioProcessing {
 public:
  static VoEAudioProcessing* GetInterface(VoiceEngine* voiceEngine);
  virtual int Release() = 0;

  virtual int SetAgcStatus(bool enable, AgcModes mode = kAgcUnchanged) = 0;
  virtual int GetAgcStatus(bool& enabled, AgcModes& mode) = 0;
  virtual int SetEcStatus(bool enable, EcModes mode = kEcUnchanged) = 0;
  virtual int GetEcStatus(bool& enabled, EcModes& mode) = 0;
  virtual int SetNsStatus(bool enable, NsModes mode = kNsUnchanged) = 0;
  virtual int GetNsStatus(bool& enabled, NsModes& mode) = 0;
  virtual int SetAECMMode(AecmModes mode = kAecmSpeakerphone, bool enableCNG = true) = 0;
  virtual int GetAECMMode(AecmModes& mode, bool& enabledCNG) = 0;
  virtual int EnableHowlingControl(bool enable) = 0;
  virtual bool IsHowlingControlEnabled() = 0;
  // The processing rate of the capture chain now.
  virtual int ProcessingRate() = 0;

 protected:
  virtual ~VoEAudioProcessing() = default;
};

// Where VoEExternalMedia hands audio out.
enum ProcessingTypes {
  kPlaybackPerChannel = 0,
  kPlaybackAllChannelsMixed = 1,
  kRecordingPerChannel = 2,
  kRecordingAllChannelsMixed = 3,
  kRecordingPreprocessing = 4,
};

// Receives 10 ms blocks of a channel's audio on the device thread and may
// change them in place.
class VoEMediaProcess {
 public:
  virtual void Process(int channel, ProcessingTypes type, int16_t audio10ms[], int length, int samplingFreq,
                       bool isStereo) = 0;

 protected:
  virtual ~VoEMediaProcess() = default;
};

class VoEExternalMedia {
 public:
  static VoEExternalMedia* GetInterface(VoiceEngine* voiceEngine);
  virtual int Release() = 0;
  // Per channel: kPlaybackPerChannel is the channel's playout, and
  // kRecordingPerChannel the microphone audio it sends, before encoding.
  // Other types are refused. Once the deregistration returns, no call to
  // the object is in flight.
  virtual int RegisterExternalMediaProcessing(int channel, ProcessingTypes type, VoEMediaProcess& processObject) = 0;
  virtual int DeRegisterExternalMediaProcessing(int channel, ProcessingTypes type) = 0;

 protected:
  virtual ~VoEExternalMedia() = default;
};

}  // namespace vantor_rtc
