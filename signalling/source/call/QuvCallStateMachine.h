// The call state machine of the service core: the call sessions with their
// states, the media options that later calls use, and the devices, member
// video and live streams of the media engine.
//
// Threads: call control (invite, ring, answer, BYE, hold, the member-video
// messages) is queued to the call-event thread, which alone runs the
// sessions' transitions and reports through the core callback table. Every
// other operation runs on its caller's thread; the containers are guarded
// by the named locks below, scalar settings are atomic; start-up and the
// sessions call the engine through the media layer's thread.
//
// A session waiting for the peer's answer to a BYE or CANCEL ends with that
// answer, or with the closing timer when none comes.
//
// Texts and lists handed out: getCurrentCallId's text and the user-data text
// stay valid until the session ends or the next getUserData; the device
// lists follow the lifetimes documented at the flat device functions.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Utility/common/TraceLog.h"
#include "call/CallMsg.h"
#include "call/FsmObject.h"
#include "call/FsmService.h"
#include "call/QuvCallStates.h"
#include "call/QuvCallTypes.h"
#include "call/QuvcallMediaLayer.h"
#include "call/QuvcallP2P.h"
#include "call/QuvcallSessionSdp.h"
#include "call/Quvcallsession.h"
#include "helper/CEventBuffer.h"
#include "helper/TimerServer.h"

namespace vantor {

class ServiceCore;
class QuvserviceManage;

enum CallStateMachineError {
  ERR_CALL_BAD_ARGUMENT = 171500,
  ERR_CALL_USERDATA_TYPE = 171503,
  ERR_CALL_FRAME_RATE = 171507,
  ERR_CALL_NO_SHARE_CHANNEL = 171509,
  ERR_CALL_NO_CONFERENCE = 171558,
  ERR_CALL_NOT_SUPPORTED = 171005,
};

// Kinds of the common call message (id 1000): a task run on the call-event
// thread, a conference's video released, a member's video started.
enum CommonCallMsgKind { kCommonTask = 0, kCommonReleaseConference = 1, kCommonStartMemberVideo = 2 };

// The internal flag of a call: the SDK's own calls and the conference
// service's media calls.
enum CallInternalFlag { kCallInternalSdk = 0, kCallInternalConferenceMedia = 1 };

class QuvCallStateMachine;

// What the imitation-packet sender thread of a call works from; the thread
// owns and frees it.
struct ImitatePacketTask {
  QuvCallStateMachine* machine = nullptr;
  int channel = -1;
  int port = 0;
  int payloadType = 0;
  int prefixLength = 0;
  char address[128] = {};
  unsigned char prefix[384] = {};
  char callId[128] = {};
};

class QuvCallStateMachine : public fsm::CFsmService<CallMsg, Quvcallsession> {
 public:
  explicit QuvCallStateMachine(ServiceCore* core);
  ~QuvCallStateMachine() override;
  QuvCallStateMachine(const QuvCallStateMachine&) = delete;
  QuvCallStateMachine& operator=(const QuvCallStateMachine&) = delete;

  // Virtual operations, in slot order (the framework's own come first).
  // After construction: the state tables, the call-event thread, the timer
  // server, the media engine (InitMedia) and the audio device lists; the
  // microphone read's result. Again after Stop it restarts the threads.
  virtual int Init();
  // Queues the invite; the call-event thread makes the session (one call at
  // a time).
  virtual int MakeCall(const char* callid, int call_type, const char* called, int internal_flag, const char* to_third,
                       const char* router, bool flag, int media_option);
  virtual int alertingCall(const char* callid);
  // The reason is normalised (negative 0, 1000 and above modulo 1000 except
  // 171xxx); an empty call id releases all calls.
  virtual int releaseCall(const char* callid, int reason, int internal_flag);
  virtual int acceptCall(const char* callid);
  virtual int setVideoView(intptr_t remote, intptr_t local, intptr_t remote_share, intptr_t local_share);
  virtual int getCameraInfo(CameraInfo** out);
  virtual int selectCamera(int camera, int capability, int fps, int rotate, bool force, float scale);
  virtual bool getRecordingStatus();
  virtual int startMicRecording();
  virtual int stopMicRecording();
  virtual int sendDTMF(const char* callid, char dtmf);
  virtual int setUserData(int type, const char* data, bool append);
  // `copy`, when given, receives the text under the machine's lock.
  virtual int getUserData(int type, char* buffer, int buflen, const char* callid, const char** out,
                          std::string* copy = nullptr);
  virtual const char* getCurrentCallId();
  virtual int enableLoudsSpeaker(bool on);
  virtual bool getLoudsSpeakerStatus();
  virtual int setMute(bool on);
  virtual bool getMuteStatus();
  virtual int setAudioConfigEnabled(int type, bool enabled, int mode);
  virtual int getAudioConfigEnabled(int type, bool* enabled, int* mode);
  virtual int setCodecEnabled(int codec, bool enabled);
  virtual bool getCodecEnabled(int codec);
  virtual int setCodecOption(bool on) {
    codec_option_ = on;
    return 0;
  }
  virtual int setCodecNack(int audio, int video);
  virtual int getCodecNack(int* audio, int* video);
  virtual int getCallStatistics(const char* callid, bool video, CallStatistics* statistics);
  virtual void setVideoBitRates(int bitrate) { video_bitrate_ = bitrate; }
  virtual int getNetworkStatistic(const char* callid, int64_t* duration, int64_t* send_sim, int64_t* recv_sim,
                                  int64_t* send_wifi, int64_t* recv_wifi);
  virtual int setMachineOption(int value) {
    machine_option_ = value;
    return 0;
  }
  virtual int requestSwitchCallMediaType(const char* callid, int video);
  virtual int responseSwitchCallMediaType(const char* callid, int video);
  virtual int setVideoConferenceLocalNamePrefix(const char* prefix);
  virtual int requestMemberVideo(const char* conference, const char* password, const char* member, void* window,
                                 const char* ip, int port, const char* crypto_suite, const char* crypto_key,
                                 int internal_use, int media_source_type, const char* original_conference,
                                 const char* original_member);
  virtual int stopMemberVideo(const char* conference, const char* password, const char* member, const char* ip,
                              int port, bool erase);
  virtual int resetVideoConfWindow(const char* conference, const char* member, void* window, const char* ip, int port);
  virtual int releaseVideoConference(const char* conference);
  // The call's end: releaseVideoConference, and the datagram member videos
  // of `number` (the conference's short number), which its three-party
  // request started.
  int releaseCallVideoConference(const char* conference, const char* number);
  // One received call-signalling frame (protocol type 34), on the thread
  // that received it: decoded and queued; an undecodable one is dropped.
  virtual void TcpProtolBufEventReport(const char* data, int length);
  // Ends the call-event thread after the message it is handling (queued ones
  // are never handled) and stops the timer server.
  int Stop();
  bool running() const { return m_IsProcessing.load() == 1; }
  // The engine's audio and video parts, codecs with their payload types, the
  // default camera, audio processing and the first screen; only once.
  void InitMedia();
  bool mediaInitialised() const { return media_initialised_; }
  std::string mediaVersion() const;
  // InitMedia's payload types by codec name (any case): PCMU 0 and PCMA 8
  // when mono, G729 18, opus 121 at 8000 Hz and 122 at 16000 Hz, red 116,
  // telephone-event 106; VP8 120, the first H264 96; others keep the
  // engine's.
  static void AssignAudioPayloadTypes(QuvMediaAudioCodec* codecs, int count);
  static void AssignVideoPayloadTypes(QuvMediaVideoCodec* codecs, int count);
  // The default capability of a camera: the last 640x480, else the last
  // 480x360, else the last 320x240, else its last; -1 without any.
  static int DefaultCapabilityIndex(const CameraCapability* caps, int count);
  // The reason a release carries: negative 0, 1000 and above modulo 1000,
  // except 171000 to 171999.
  static int NormaliseReleaseReason(int reason);
  // The machine the media engine's plain-function callbacks reach.
  static QuvCallStateMachine* g_machine;
  // The codec lists InitMedia read (payload types set).
  std::vector<QuvMediaAudioCodec> audioCodecs() const;
  std::vector<QuvMediaVideoCodec> videoCodecs() const;
  // The default camera InitMedia chose: index, capability index, frame rate.
  void defaultCamera(int* index, int* capability, int* fps) const;

  // Wi-Fi (1) and LAN (5) against the others: a change is told to the
  // channels of every session.
  void SetNetworkType(int type);
  int networkType() const { return network_type_; }
  // The address the signalling connection uses; "127.0.0.1" for the media
  // when it is no address, the text itself for call ids.
  void SetLocalIP(const char* ip);
  std::string localIP() const;
  std::string localIPCall() const;
  int setNatTraversal(bool enabled) {
    nat_traversal_ = enabled;
    return 0;
  }
  bool natTraversal() const { return nat_traversal_; }
  int getNatTraversal(bool* enabled);

  // The media engine's own trace: on/off, its file, the line hook, the
  // level and the maximum size. The values are stored and handed to the
  // media layer's trace; the hook receives the engine's lines on the
  // engine's threads. Returns the media layer's result.
  int SetMediaTrace(bool on, const char* path, TraceLineCallback hook, int level, int64_t max_size);
  // --- codec lookups, SRTP suites and keys, SSRC bits ---
  // Start bit rate in kbit/s for a resolution and frame rate (at least 30).
  static uint32_t SetVideoCodeStartBitrate(uint16_t width, uint16_t height, uint8_t max_frame_rate);
  // Media type (0-3) in bits 4 and 5 of the SSRC; returns the new SSRC.
  static uint32_t setSsrcMediaType(uint32_t* ssrc, int type);
  // Attribute code 3 in bits 0 to 3, whatever the size and rate.
  static uint32_t setSsrcMediaAttribute(uint32_t* ssrc, uint16_t width, uint16_t height, uint8_t max_frame_rate);
  // Suites 1-4: 0 and the suite name; else -1, the text kept and the
  // machine's crypto suite reset to 0.
  int CryptoTypeInt2String(int type, std::string* name);
  // 0 and the suite number for a suite name in any case; -1 and 0 for an
  // unknown one; -1 and the number untouched for an empty one.
  static int CryptoTypeString2Int(const char* name, int* type);
  // `length` letters and digits from the system's secure random source,
  // Base64-encoded when asked. Never logged.
  static void CryptokeyGenerate(std::string* key, int length, bool base64);
  // One RTP-looking datagram (the prefix, then 0x80, 0x80 | payload type
  // and 18 zero bytes) to the media relay from the channel's RTP socket.
  int sendImitateMediaPaket(int channel, const char* address, int port, int payload_type,
                            const unsigned char* prefix, int prefix_length);
  // One step of the sender: a datagram, then the interval while the call
  // exists (0); 171500 at once when it is gone.
  int sendImitateMediaPaketProcess(const ImitatePacketTask* task);
  // The sender thread's body (vantor::CreateKubThread): steps while they
  // return 0 and the machine runs, then frees the task.
  static unsigned ImitatePacketThread(void* task);
  // The sender's pause between datagrams: a call without a camera sends
  // one imitation packet this often.
  static constexpr unsigned kImitatePacketIntervalUs = 200000;
  void setImitatePacketIntervalUs(unsigned microseconds) { imitate_interval_us_ = microseconds; }
  unsigned imitatePacketIntervalUs() const { return imitate_interval_us_; }
  // Senders are detached threads that use the machine until they end: the
  // session counts one in before it starts it, the thread counts itself out
  // last, and the destructor waits for none to be left.
  void BeginImitation();
  void EndImitation();

  // The one media layer, made with the machine and destroyed last.
  QuvcallMediaLayer* mediaLayer() const { return media_layer_.get(); }
  bool mediaTraceOn() const { return media_trace_on_; }
  std::string mediaTracePath() const;

  int PushRemoteCandidate(const char* json);

  // Filled from the user data of call events; never null, empty until then.
  // Readers copy them at once: a later event replaces them.
  std::string m_selfuuid;
  std::string m_partneruuid;
  std::string m_recordConfId;
  // The recording gateway of the last P2P call (its INVITE's or 200 OK's
  // router), read with m_recordConfId by the P2P recording requests.
  std::string crgwId;

  // --- calls ---
  // A fresh call id: "Quv", the counter, hhmmss in UTC, "@", the login's
  // device number and the connection's address.
  std::string CreateCallId();
  // A local RTP port: kind 1 audio (7078 while no session keeps it), 2
  // video (9078 likewise), 0 the next of the counter; others the counter.
  // The counter steps by 2 from 9080 and wraps from 65534 to 9082.
  int GetLocalRtpPort(int kind);
  // The codec records InitMedia read with that payload type, or null.
  const QuvMediaAudioCodec* GetCodecInst(int payload_type) const;
  const QuvMediaVideoCodec* GetCodecInstVideo(int payload_type) const;
  std::string GetMediaVersion() const { return mediaVersion(); }
  // Releases all member video and ends every call: a BYE for each at the
  // front of the queue, 100 ms apart and 1000 ms to settle, then the map is
  // emptied and what it held is deleted on the call-event thread. Logout,
  // kick-off and every login call it.
  int releaseAllCalls();
  int pauseCall(const char* callid);
  int resumeCall(const char* callid);
  // The session map, under the session lock. A call id already present
  // keeps its session and the new one is deleted.
  void AddSessionObj2Map(const std::string& callid, Quvcallsession* session);
  void DelSessionObjFromMap(const std::string& callid);
  Quvcallsession* FindSession(const std::string& callid);
  Quvcallsession* GetCurrentSession();
  void ClearCurrentSession();
  size_t sessionCount();
  // One-shot call timers: on expiry message 301 with the call id and the
  // timer id is queued.
  int StartTimer(const std::string& callid, int delay_ms);
  void KillTimer(int timer_id);
  // The framework's side: the session a message goes to (an invite makes
  // one), the end of a session that reached stEnd, and messages no session
  // takes.
  Quvcallsession* PrehandleMessage(CallMsg& message) override;
  void HandleAfterEnterStateProcessed(Quvcallsession* session) override;
  bool OnUnexpectedEvent(CallMsg& message) override;
  void InitStateTables() override;
  void InitMsgNames();
  // The message's name cut to 127 characters, or "Msg_Undefined id(0x%x)".
  std::string GetMsgName(int32_t id) const;

  // Copies of the message to the back or the front of the event queue.
  void PushCallMsg(const CallMsg& msg);
  void PushFrontCallMsg(const CallMsg& msg);
  void PostCallMsg(const char* callid, int message_id);
  void PostFrontCallMsg(const char* callid, int message_id);
  size_t queuedMessages() { return queue_.Size(); }
  void SipMessageCmdData(int var, const char* json);
  // 0 when the client number is that of the current P2P call's candidate
  // message, -1 otherwise. No P2P call is made on this machine yet.
  int OnSendLocalCandidateResult(uint32_t clientno, int reason);
  // The current call's id copied under the machine's lock; false when none.
  bool currentCallId(std::string* id);
  // The current session's call id and local audio SSRC under the machine's
  // lock; false when there is none.
  bool GetCurrentSession(std::string* callId, uint32_t* localAudioSsrc);
  // False when no session has the id.
  bool setLocalAudioSsrc(const char* callid, uint32_t ssrc);
  // Starts sending on the call's video or audio channel; the engine's
  // result, -1 when the call or its channel does not exist.
  int StartSendChannelVideo(const char* callid);
  int StartSendChannelAudio(const char* callid);
  int getCallType(const char* callid);
  // The state of a session, or -1 when no session has the id.
  int callState(const char* callid);
  // The peer's user data of a session as it arrived with its invite (type 2)
  // or answer (type 3).
  int setReceivedUserData(const char* callid, int type, const char* data);
  // 10 to 120 s stored in ms; anything else -1000 (the set-up timers then
  // use their own values).
  void setSipCallTimeout(int seconds) { m_sipCallTimeoutMs = seconds >= 10 && seconds <= 120 ? seconds * 1000 : -1000; }
  int sipCallTimeoutMs() const { return m_sipCallTimeoutMs; }
  bool codecOption() const { return codec_option_; }
  int machineOption() const { return machine_option_; }
  // Appends `data` to the invite's user data, a ';' between them.
  void appendUserData(const std::string& data);
  // Seconds x 1000 + the milliseconds of the time of day.
  static int64_t GetCurrentTimeMs();
  int codecEnabledPolicy() const { return codec_policy_; }
  int requestKeyFrameMode() const { return key_frame_mode_; }
  bool protoRouter() const { return proto_router_; }
  int profileIndication() const { return profile_indication_; }
  int profileCompatibility() const { return profile_compatibility_; }
  int mtu() const { return mtu_; }
  void rtpKeepaliveInterval(int* audio, int* video) const {
    *audio = rtp_keepalive_audio_;
    *video = rtp_keepalive_video_;
  }
  std::string stunServer() const;
  int stunPort() const { return stun_port_; }
  int videoEncoderWidth() const { return encoder_width_; }
  int videoEncoderHeight() const { return encoder_height_; }

  // --- audio state ---
  int setSoftMute(const char* callid, bool on);
  int getSoftMuteStatus(const char* callid, bool* mute);
  int setMicCapture(const char* callid, bool on);
  int setSoftSpeak(const char* callid, bool on);
  int setLocalCamera(const char* callid, bool on);
  int getLocalCamera(bool* on);

  // --- media settings ---
  int setCodecEnabledPolicy(int policy);
  int setCodecRed(int audio);
  int getCodecRed(int* audio);
  int setRequestKeyFrameMode(int mode);
  int setLevelIdc(int width, int height, float fps, int level);
  int levelIdc() const { return level_idc_; }
  int setSDPProfile(int indication, int compatibility);
  int setProtoRouter(bool on);
  // The engine's video statistics as formatted JSON; 171132 when they do
  // not decode.
  int getStatsReports(const char** out, std::string* copy = nullptr);
  // Test seam: the 127.0.0.1 ports the microphone test loops its audio over
  // (10000 and 10001), so that tests running side by side do not share
  // them; 0 returns to those.
  static void SetMicTestPortsForTest(int rtp, int rtcp);
  int setVideoViewAttribute(int width, int height);
  int setVideoAutoMode(int width, int height, int bitrate);
  // Rebinds the call's remote window and the camera's local one: 171500 for
  // an empty id, 171005 without such a call or without its video.
  int resetVideoViews(const char* callid, intptr_t remote, intptr_t local);
  int conferenceResetVideoViews(const char* callid, intptr_t remote, intptr_t local) {
    return resetVideoViews(callid, remote, local);
  }
  int videoBitRate() const { return video_bitrate_; }
  void setAudioCodecPacsizeScale(float scale) { pacsize_scale_ = scale; }
  float audioCodecPacsizeScale() const { return pacsize_scale_; }
  int setStunServer(const char* server, int port);
  int saveLocalVideoSnapshot(const char* callid, const char* file);
  int saveRemoteVideoSnapshot(const char* callid, const char* file);
  // With `copy`, the picture is copied out before another snapshot can
  // replace the engine's buffer, and *buf points into the copy.
  int getLocalVideoSnapshot(const char* callid, unsigned char** buf, int* size, int* width, int* height,
                            std::vector<unsigned char>* copy = nullptr);
  int getRemoteVideoSnapshot(const char* callid, unsigned char** buf, int* size, int* width, int* height,
                             std::vector<unsigned char>* copy = nullptr);
  int startRecordRemoteVideo(const char* callid, const char* file);
  int stopRecordRemoteVideo(const char* callid);
  int startRecordLocalVideo(const char* callid, const char* file);
  int stopRecordLocalVideo(const char* callid);
  int startRecordScreen(const char* callid, const char* file, int bitrate, int fps, int screen);
  int startRecordScreenEx(const char* callid, const char* file, int bitrate, int fps, int screen, int left, int top,
                          int width, int height);
  int stopRecordScreen(const char* callid);

  // --- devices ---
  // The list functions below hand out the machine's own lists; the *Copy
  // forms refresh the same lists and copy them out under the machine's
  // list lock, so another thread's refresh never frees what a caller reads.
  struct CameraListCopy {
    std::vector<CameraInfo> items;
    std::vector<std::vector<CameraCapability>> capabilities;
  };
  int getCameraInfoCopy(CameraListCopy* copy);
  int getShareScreenInfoCopy(std::vector<ScreenInfo>* copy);
  int getShareWindowInfoCopy(std::vector<WindowInfo>* copy);
  int getShareDeviceInfoCopy(std::vector<ShareDeviceInfo>* copy);
  int getSpeakerInfoCopy(std::vector<SpeakerInfo>* copy);
  int getMicroPhoneInfoCopy(std::vector<MicroPhoneInfo>* copy);
  int startCameraPreview(int camera, int width, int height, int rotate, intptr_t window);
  int stopCameraPreview();
  int setLocalShareDevice(const char* callid, bool on);
  int getLocalShareDevice(bool* on);
  int getShareScreenInfo(ScreenInfo** out);
  int getShareWindowInfo(WindowInfo** out);
  int getShareDeviceInfo(ShareDeviceInfo** out);
  int getShareDeviceSize(int type, int64_t id, int* width, int* height);
  // A divisor of 0 or less would divide by zero when the share codec is
  // set: it is refused with 171500.
  int setShareDeviceCodecDivision(int divisor);
  int shareDeviceCodecDivision() const { return share_division_; }
  int setShareScaleMode(int mode, int width, int height);
  int selectShareDevice(int type, int64_t id, int max_fps, float scale);
  int shareFrameRate() const { return share_fps_; }
  int setCaptureSource(int mode, const char* file);
  int getSpeakerInfo(SpeakerInfo** out);
  int selectSpeaker(int index, const char* device_id);
  int selectSpeakerDeviceID(const char* device_id);
  int testSpeakerStart(const char* file, int interval, int ring_mode, int reserved, bool loop);
  int testSpeakerStop(int ring_mode);
  int getMicroPhoneInfo(MicroPhoneInfo** out);
  int selectMicroPhone(int index, const char* device_id);

  // --- audio test, volumes, recording, effects ---
  int testMicroPhone();
  int testMicroPhoneStop();
  int startPlayWaveFile(const char* file, bool loop);
  int stopPlayWaveFile();
  // The engine's channel of the playing ring file, or -1.
  int waveChannel();
  int getSpeakerVolume(uint32_t* volume);
  int setSpeakerVolume(uint32_t volume);
  int getMicVolume(uint32_t* volume);
  int setMicVolume(uint32_t volume);
  void setSRTP(int transport, int crypto);
  std::string srtpProfile() const;
  int srtpCryptoSuite() const { return srtp_crypto_; }
  void setDtxEnabled(bool on) { dtx_ = on; }
  bool dtxEnabled() const { return dtx_; }
  int setProcessDataEnabled(bool audio, bool video);
  int setCaptureDataCallbackEnabled(bool audio, bool video);
  int setRemoteDataCallbackEnabled(bool on);
  bool remoteDataCallbackEnabled() const { return remote_data_; }
  void setMediaPacketTimeout(int seconds) { media_packet_timeout_ = seconds; }
  int mediaPacketTimeout() const { return media_packet_timeout_; }
  int setRtpKeepaliveInterval(int audio, int video);
  int setAudioSpeakerGain(const char* callid, float gain);
  int setAudioMicrophoneGain(const char* callid, float gain);
  int setMTU(int bytes);
  int setAudiolevelStatus(bool send, bool receive);
  int startRecordPlayout(const char* callid, const char* file);
  int stopRecordPlayout(const char* callid);
  int startRecordMicrophone(const char* file);
  int stopRecordMicrophone();
  int startRecordSendVoice(const char* file);
  int stopRecordSendVoice();
  int startRtpDump(const char* callid, int media_type, const char* file, int direction);
  int stopRtpDump(const char* callid, int media_type, int direction);
  int setMagicSound(const char* callid, bool enable, int pitch, int tempo, int rate);
  int setEasyMagicSound(const char* callid, bool enable, int mode);
  // Hands the switch to the engine for the selected camera's capture
  // device; the engine's result is returned.
  int setVideoFilter(int value);
  int videoFilter() const { return video_filter_; }
  // Cuts the text to the engine field (99 characters); returns the engine's
  // result, 0 when no camera is selected (nothing to apply).
  int set_Video_Watermark(VideoWatermarkInfo info, int width, int height);
  void setShieldMosaic(bool on) { shield_mosaic_ = on; }
  bool shieldMosaic() const { return shield_mosaic_; }
  int setVideoEncoderConfiguration(int width, int height, int unused);
  // The capture device id of the open camera, -1 when none is open.
  int captureDeviceId() const;

  // --- member video and live streams ---
  std::string videoConferenceLocalNamePrefix() const;
  // Streams started by SSRC are held by member and media source type.
  int stopMemberVideo_ssrc(const char* conference, const char* member, int media_source_type, bool erase,
                           bool take_lock);
  int resetVideoConfWindow_ssrc(const char* conference, const char* member, int media_source_type, int width,
                                int height, void* window);
  // Hides or shows a member's video in its window.
  int setVideoConfShow(const char* conference, const char* member, const char* ip, int port, bool show);
  int setVideoConfShow_ssrc(const char* conference, const char* member, int media_source_type, bool show);
  // Starts or stops the RTP dump of a member's received video.
  int setVideoConfRtpDump(const char* conference, const char* member, const char* ip, int port, bool start,
                          const char* file_name);
  int setVideoConfRtpDump_ssrc(const char* conference, const char* member, int media_source_type, bool start,
                               const char* file_name);
  // Which of the far end's camera and shared screen the call shows.
  // Camera and share each: 1 shows the remote video again on its stored
  // window, 0 stops its renderer, other values leave it. 171500 without a
  // session; else the last renderer result, or with no renderer step 0 for
  // a call id and 171500 for the current call's empty id.
  int setRemoteShow(const char* callid, int camera, int share);
  // The pushed command posted by SipMessageCmdData, handled on the worker.
  void SipMessageCmdDataProcess(int var, const char* json);
  // Member-video streams held for a conference.
  int memberVideoCount(const char* conference) const;
  int createLiveStream(void** handle);
  int playLiveStream(void* handle, const char* url);
  int pushLiveStream(void* handle, const char* url);
  int stopLiveStream(void* handle);
  int releaseLiveStream(void* handle);
  int setLiveStreamViewer(void* handle, void* view);
  int switchLiveStreamCamera(void* handle, int camera);
  int setVideoProfileLiveStream(void* handle, int fps, int camera, bool auto_bitrate, int resolution, int rotation);
  int setLiveVideoFrameDegree(void* handle, int degree);

 private:
  friend class Quvcallsession;
  using Session = Quvcallsession;
  int GetCameraInfoImpl(CameraInfo** out);
  // `derive_level`: the H.264 level follows the capture size at the share
  // rate (an application's listing; start-up's keeps the default level).
  int GetShareScreenInfoImpl(ScreenInfo** out, bool derive_level = true);
  int GetShareWindowInfoImpl(WindowInfo** out);
  int GetShareDeviceInfoImpl(ShareDeviceInfo** out);
  int GetSpeakerInfoImpl(SpeakerInfo** out);
  int GetMicroPhoneInfoImpl(MicroPhoneInfo** out);
  void CallEventProcessTherad();
  // Message 116 without a session: the body goes to the session whose room
  // contains its "roomid".
  void StoreCommandData(const std::string& body);
  void ProcessCommonSMEvent(CallMsg& msg);
  void OnSessionEnter(Quvcallsession* session, CallMsg& msg);
  void ReleaseConferenceVideo(const std::string& conference);
  int ReleaseVideoConferenceOf(const char* conference, const char* number);
  Session* FindLocked(const char* callid);
  // The session for an empty id is the current call.
  Session* FindOrCurrentLocked(const char* callid);

  // First member: destroyed after everything that may still call it.
  std::unique_ptr<QuvcallMediaLayer> media_layer_;
  ServiceCore* const core_;
  std::atomic<int> network_type_{5};
  std::atomic<bool> nat_traversal_{true};
  std::atomic<int> m_IsProcessing{0};
  // Set when the network is Wi-Fi or wired LAN; changed by SetNetworkType.
  bool network_wifi_ = false;  // guarded by lock_
  const int64_t construction_time_;
  std::atomic<bool> media_trace_on_{false};
  // Taken before lock_ by every function that rebuilds a device list.
  std::mutex lists_lock_;
  // The seven locks, re-entrant for their holder. lock_ is the session lock
  // (the session map and the current session); it also still guards the
  // device and setting state of the least forms. The member-video code never
  // takes lock_ while it holds member_video_lock_.
  mutable std::recursive_mutex lock_;
  mutable std::recursive_mutex member_video_lock_;
  mutable std::recursive_mutex stats_lock_;
  mutable std::recursive_mutex wave_file_lock_;
  mutable std::recursive_mutex event_record_lock_;
  mutable std::recursive_mutex render_lock_;
  mutable std::recursive_mutex session_exit_lock_;
  std::string media_trace_path_;  // guarded by lock_

  helper::CEventBuffer<std::shared_ptr<CallMsg>> queue_{helper::kEventBufferCapacity};
  helper::TimerServer timers_;
  std::thread worker_;

  // Written only by the worker (and by stop once it has ended).
  std::map<std::string, std::unique_ptr<Session>> sessions_;  // guarded by lock_
  std::map<int32_t, std::string> msg_names_;                 // filled before the worker starts
  std::atomic<int> next_session_object_{1};
  Session* m_pCurrentSession = nullptr;      // guarded by lock_
  // The one-call-at-a-time flag: set at construction, never changed.
  const bool single_call_ = true;
  // What InitMedia read; written before any call exists.
  std::atomic<bool> media_initialised_{false};
  std::vector<QuvMediaAudioCodec> m_audioCodecs;
  std::vector<QuvMediaVideoCodec> m_videoCodecs;
  std::string m_MediaVersion = "QuvMedia";
  std::string user_data_for_invite_;         // guarded by lock_
  std::string user_data_out_;                // guarded by lock_; handed out by getUserData
  std::atomic<uint32_t> call_counter_{0};
  std::atomic<unsigned> imitate_interval_us_{kImitatePacketIntervalUs};
  std::mutex imitate_lock_;
  std::condition_variable imitate_cv_;
  int imitate_threads_ = 0;
  static constexpr int kFirstRtpPort = 9080;
  std::atomic<int> rtp_port_counter_{kFirstRtpPort};
  std::atomic<int> preferred_audio_port_{7078};
  std::atomic<int> preferred_video_port_{9078};
  std::atomic<int> m_sipCallTimeoutMs{-1};
  std::atomic<bool> codec_option_{false};
  std::atomic<int> machine_option_{0};

  std::atomic<bool> mute_{false};
  std::atomic<bool> play_default_{true};
  std::atomic<bool> enable_local_camera_{true};
  std::atomic<bool> local_share_{false};
  bool audio_config_[3] = {false, false, false};  // guarded by lock_
  int audio_mode_[3] = {0, 0, 0};                 // guarded by lock_
  bool codec_enabled_[13] = {};                   // guarded by lock_
  std::atomic<int> codec_policy_{0};
  std::atomic<int> audio_nack_{1}, video_nack_{2}, audio_red_{2};
  std::atomic<int> key_frame_mode_{0};
  std::atomic<int> level_idc_{31};
  std::atomic<int> profile_indication_{66}, profile_compatibility_{192};
  std::atomic<bool> proto_router_{true};
  std::string stats_text_;  // guarded by stats_lock_; handed out by getStatsReports
  intptr_t views_[4] = {};  // guarded by lock_
  std::atomic<int> view_width_{0}, view_height_{0};
  std::atomic<bool> auto_mode_{false};
  std::atomic<int> auto_width_{0}, auto_height_{0}, auto_bitrate_{0};
  std::atomic<int> video_bitrate_{0};
  std::atomic<float> pacsize_scale_{1.0f};
  std::string stun_server_;  // guarded by lock_
  std::atomic<int> stun_port_{3478};

  std::vector<CameraInfo> cameras_;  // guarded by lock_
  int current_camera_ = -1;          // guarded by lock_
  int current_capability_ = -1;      // guarded by lock_
  int camera_fps_ = -1;              // guarded by lock_
  int camera_rotate_ = -1;           // guarded by lock_
  float camera_scale_ = 1.0f;        // guarded by lock_
  int capture_id_ = -1;              // guarded by lock_
  int preview_capture_id_ = -1;      // guarded by lock_
  int preview_channel_ = -1;         // guarded by lock_
  int share_id_ = -1;                // guarded by lock_
  std::vector<ScreenInfo> screens_;  // guarded by lock_
  std::vector<WindowInfo> windows_;  // guarded by lock_
  std::vector<ShareDeviceInfo> share_devices_;  // guarded by lock_
  std::atomic<int> share_division_{8};
  std::atomic<bool> share_fixed_size_{false};
  std::atomic<int> share_width_{1280}, share_height_{720};
  std::atomic<int> share_type_{-1};
  std::atomic<int> share_fps_{5};
  std::atomic<float> share_scale_{1.0f};
  std::atomic<int> capture_source_mode_{0};
  std::string capture_source_file_;  // guarded by lock_
  std::vector<SpeakerInfo> speakers_;     // guarded by lock_
  std::vector<MicroPhoneInfo> microphones_;  // guarded by lock_
  int selected_speaker_ = -1;        // guarded by lock_
  int selected_microphone_ = -1;     // guarded by lock_
  std::string speaker_device_id_;    // guarded by lock_
  std::string microphone_device_id_;  // guarded by lock_
  int ring_channels_[3] = {-1, -1, -1};  // guarded by lock_
  int wave_channel_ = -1;            // guarded by wave_file_lock_
  int mic_test_channel_ = -1;        // guarded by lock_

  std::atomic<int> srtp_transport_{0};
  std::atomic<int> srtp_crypto_{0};
  std::atomic<bool> dtx_{false};
  std::atomic<bool> process_audio_{false}, process_video_{false};
  std::atomic<bool> capture_audio_{false}, capture_video_{false};
  std::atomic<bool> remote_data_{false};
  struct DataChannels {
    int audio = -1, video = -1, rate = 0, channels = 0;
  };
  std::mutex data_channels_lock_;
  std::map<std::string, DataChannels> data_channels_;  // by call id
  bool DataCallOf(bool video, int channel, std::string* callid, int* rate, int* channels);
  std::atomic<int> media_packet_timeout_{20};
  std::atomic<int> rtp_keepalive_audio_{8}, rtp_keepalive_video_{8};
  std::atomic<int> mtu_{1200};
  std::atomic<bool> audio_level_send_{true}, audio_level_recv_{true};
  std::atomic<int> video_filter_{0};
  std::atomic<bool> shield_mosaic_{false};
  std::atomic<int> encoder_width_{320}, encoder_height_{240};

  // --- what the login road hands over ---
 public:
  // The logged-in user's decimal id and name, after the access lookup.
  // The own identity that new sessions take as caller and display number.
  void SetSelfUserId(const std::string& id);
  void SetSelfUserId(const char* id) { SetSelfUserId(std::string(id != nullptr ? id : "")); }
  void SetSelfUserName(const std::string& name);
  void SetSelfUserName(const char* name) { SetSelfUserName(std::string(name != nullptr ? name : "")); }
  std::string loginUserId() const;
  std::string loginUserName() const;
  // The server's media statistics report rules from the login answer.
  struct MediaStatisticsPolicy {
    int summaryRule = 1, summaryTime = -1, detailRule = 2, detailTime = -1;
  };
  int setReportMediaStatisticsPolicy(int summary_rule, int summary_time, int detail_rule, int detail_time);
  MediaStatisticsPolicy reportMediaStatisticsPolicy() const;

 private:
  mutable std::mutex login_lock_;
  std::string login_user_id_;                   // guarded by login_lock_
  std::string login_user_name_;                 // guarded by login_lock_
  std::string m_LocalIP;                        // guarded by login_lock_
  std::string m_LocalIPCall;                    // guarded by login_lock_
  MediaStatisticsPolicy media_statistics_policy_;  // guarded by login_lock_
  // --- end of the login road ---

  // --- send switches and screen sharing ---
 public:
  // The send switches log "[VideoLive]" lines; the video ones also report to
  // telemetry (3020040 start, 3020041 stop). -1 without a session.
  int StopSendChannelVideo(const char* callid);
  int StopSendChannelAudio(const char* callid);
  // The call's audio, video and share channels under the session lock;
  // false when no session has the id.
  bool sessionChannels(const char* callid, int* audio, int* video, int* share = nullptr);
  // No engine function on this platform: the media layer's -171005.
  int setScreenShareActivity(void* activity);
  int shareDeviceId() const;
  // The last selection, which setLocalShareDevice re-applies.
  int shareType() const { return share_type_; }
  int64_t shareSelectedId() const { return share_selected_id_; }
  float shareScale() const { return share_scale_; }
  // The share size adapter: the engine's capture changed size.
  static void OnShareWindowChange(int video_channel, int width, int height);
  // The shared window's new size on the current call's share channel: the
  // application may scale it (slot 113), then the share encoder is resized.
  // Runs on the call-event thread.
  void CallEvt_MediaShareWindowSizeChange(int channel, int width, int height);

 private:
  // Step 5 on of a selection: sizes the current call's share stream.
  void ApplyShareToCurrentCall();
  int InCallRequestAllowed(const char* callid, bool needs_video);
  int QueueInCallRequest(const char* callid, int message_id, bool needs_video, int value);
  std::atomic<int64_t> share_selected_id_{0};
  // --- end of send switches and screen sharing ---

  // --- cameras ---
 public:
  // The selected camera's record, refreshing the list once when the choice
  // is not valid; null when it stays invalid.
  const CameraInfo* GetCurrentCameraInfo();
  // The selected capability, the frame rate clamped to it; null (reported
  // as no camera with reason 3 or 4) when missing.
  const CameraCapability* GetCurrentCameraCapability();
  // The still picture of setCaptureSource in place of the camera.
  int startPushImageVideo();
  int stopPushImageVideo();
  int imageDeviceId() const;
  int previewDeviceId() const;
  int previewChannelId() const;
  // Rotation codes 0 (engine orientation), 1-4 (0-270 degrees).
  static int RotationFromCode(int code);
  static int PreviewRotationFromCode(int code);
  static int CodeFromRotation(int degrees);
  // The camera encoder's two-stream table and bit rates: the fixed table, or
  // auto mode's size and target (below 1: the start-rate formula); codec
  // type 2 has rates of its own.
  static void SetEncoderRates(QuvMediaVideoCodec* codec, bool auto_mode, int auto_width, int auto_height,
                              int auto_bitrate);
  // Written by the conference service: whether a newly opened camera feeds
  // the call's video channel (cleared while the member sends the picture).
  std::atomic<bool> m_bConnectCameraToChannel{true};

 private:
  void ReportNoCamera(int device, const char* callid, int reason);
  int StartCameraCapture(int device, const std::string& callid);
  void ConfigureEncoder(int video_channel, const std::string& callid);
  int image_device_id_ = -1;  // guarded by lock_
  // --- end of cameras ---

  // --- speakers and microphones ---
 public:
  int selectedSpeaker() const;
  int selectedMicroPhone() const;
  // The microphone loop test's channel (-1 none) and the average energy of
  // the PCM it received since it started.
  int micTestChannel() const;
  static int64_t micTestAverageEnergy();

 private:
  static void OnMicTestPcm(int channel, const int16_t* samples, int bytes, int sample_count, int sample_rate,
                           int channels);
  // --- end of speakers and microphones ---

  // --- microphone recording, encoder and live-stream settings, conference
  // media switches: settings kept here until the media engine takes them ---
 public:
  // --- the engine's microphone and audio device (speakers and microphones) ---
  int resetAudioDevice();
  int checkRecordPermission(bool* permitted);
  // --- end of the engine's microphone ---
  // The media layer has no hardware encoder: always -171005.
  int enableH264HardEncode(bool encoder, bool decoder);
  int selectLiveStreamShareWindow(void* handle, int type, int windowid);
  int setLiveStreamVideoSource(void* handle, int videoSource);
  int setLiveStreamBeauty(void* handle, bool enable);
  bool liveStreamBeauty(void* handle) const;
  int setConferenceParticipantCallbackTimeInterVal(int interval_ms);
  int enableVideoFrameCallBack(bool enable);
  bool videoFrameCallBackEnabled() const { return video_frame_callback_.load(); }

 private:
  std::atomic<bool> video_frame_callback_{false};
  std::atomic<int> participant_interval_ms_{0};
  mutable std::mutex live_settings_lock_;
  std::map<void*, bool> live_beauty_;  // guarded by live_settings_lock_
  // --- end of the recording and live-stream settings ---

  // --- session descriptions: the local offer, the peer's description, INFO
  // bodies and the recording identifiers of call events. The builders and
  // decoders run on the call-event thread and keep nothing between calls. ---
 public:
  // Media flags of the builders.
  static constexpr int kSdpMediaAudio = 0x01;
  static constexpr int kSdpMediaVideo = 0x10;
  // The origin, session name and session-level connection every local
  // description begins with.
  void BuilderSdpSessionPart(SdpSession* sdp);
  // The offer: every codec switched on that the engine has, in the order
  // the policy and the network choose; fresh SRTP keys when SRTP is on.
  void BuilderSdpRequest(SdpSession* sdp, int media_flags, Quvcallsession* session);
  // The answer to the peer's offer decoded into the session: one common
  // codec per medium with the peer's numbers (the own video numbers in a
  // conference); false when a medium has none in common or the session
  // has neither medium.
  bool BuilderSdpResponse(SdpSession* sdp, int media_flags, Quvcallsession* session);
  // The peer's answer (the session made the offer) or offer, read into the
  // session; false only without a session.
  bool DecodeSdpToSession(const SdpSession* sdp, Quvcallsession* session);
  // The peer's SDP while talking (its re-INVITE or the answer to the own
  // one); false only without a session.
  bool DecodeTalkingSdpToSession(const SdpSession* sdp, Quvcallsession* session);
  // -1 no session, -2 not an INFO, -3 an XML body that does not parse; 1 a
  // key-frame request, 2 hold, 3 unhold, else 0.
  int ProcessInfoToSession(const CallMsg& msg, Quvcallsession* session);
  // "conf", "selfuuid" and "partneruuid" of a call event's user data.
  void ProcessCallEvtUserData(const std::string& text);
  // Copies of the recording identifiers, taken under their lock; any of the
  // outputs may be null.
  void GetRecordIds(std::string* conf, std::string* self, std::string* partner, std::string* gateway) const;
  void SetRecordGateway(const std::string& gateway);

  // Queries on a parsed description; media type 1 audio, 2 video.
  static bool GetSdpConnectionAddress(const SdpSession& sdp, std::string* address);
  static bool GetSdpAudioMedia(const SdpSession& sdp, int* port, std::vector<int32_t>* formats, bool* not_receiving,
                               std::string* transport);
  static bool GetSdpVideoMedia(const SdpSession& sdp, int* port, int* share_port, std::vector<int32_t>* formats,
                               std::string* address, std::string* transport);
  static int FindPayloadByName(const SdpSession& sdp, const char* name);
  static int FindPayloadByNameAndRate(const SdpSession& sdp, const char* name, int clock_rate);
  static int FindPayloadByNameInMedia(const SdpSession& sdp, const char* name, int media_type, int media_index);
  static bool IsPayloadInFormats(const std::vector<int32_t>* formats, int payload_type);
  static bool GetFeedBack(const SdpSession& sdp, int payload_type, int media_type);
  static bool HasRtcpFeedback(const SdpSession& sdp, int payload_type, int media_type, const char* word);
  static bool HasSdpAttribute(const SdpSession& sdp, int media_type, const char* name, const char* value);
  // Values each followed by ";".
  static bool FindSdpAttrName(const SdpSession& sdp, int media_type, const char* name, std::string* values);
  static bool FindSdpAttrName(const SdpSession& sdp, int media_type, const char* name, int media_index,
                              std::string* values);
  static bool GetSdpMediaFlag(const SdpSession& sdp, int media_type, const char* flag, bool* later = nullptr);

 private:
  void SdpAddOfferAudio(SdpSession* sdp, Quvcallsession* session);
  void SdpAddOfferVideo(SdpSession* sdp, Quvcallsession* session);
  void SdpDecodeAnswer(const SdpSession& sdp, Quvcallsession* session);
  void SdpDecodeOffer(const SdpSession& sdp, Quvcallsession* session);
 public:
  // The machine's codec switches into a new session (types of setCodecEnabled).
  void CopyCodecSwitches(Quvcallsession* session) const;
 private:
  mutable std::mutex record_ids_lock_;
  // --- end of the session descriptions ---

  // --- in-call SDP builders (talking renegotiation). Each fills an empty
  // model for one re-INVITE or its 200 OK, reads the session and changes
  // only what is said below; all run on the call-event thread. ---
 public:
  // Audio only (wantVideo 0) or audio and video; "Audio2Video" or
  // "Video2Audio". Never SRTP.
  void BuilderTalkingSwitchCallMediaSdpRequest(SdpSession* sdp, int want_video, Quvcallsession* session);
  void BuilderTalkingSwitchCallMediaSdpResponse(SdpSession* sdp, int with_video, Quvcallsession* session);
  // holdType 1 inactive, 2 or 3 send-only, others resume.
  void BuilderTalkingHoldSdpRequest(SdpSession* sdp, int hold_type, Quvcallsession* session);
  // Follows the peer's audio direction the talking decoder left.
  void BuilderTalkingHoldSdpResponse(SdpSession* sdp, Quvcallsession* session);
  // The P2P object's candidates (none without one) with "P2P".
  void BuilderTalkingP2PSdpRequest(SdpSession* sdp, Quvcallsession* session);
  void BuilderTalkingP2PSdpResponse(SdpSession* sdp, Quvcallsession* session);
  // The main and second ("slides") video of dual-stream calls; the answer
  // sets the second stream's payload type to 96 when it writes it.
  void BuilderTalkingDoubleCurrenSdpRequest(SdpSession* sdp, Quvcallsession* session);
  void BuilderTalkingDoubleCurrenSdpResponse(SdpSession* sdp, Quvcallsession* session);
  // The P2P object's request for its re-INVITE, from any thread (its checks
  // end on an engine thread): on the call-event thread the call's talking
  // sub-state 0 becomes 5, the offer is built and handed to `send`;
  // nothing when the call has ended by then.
  void QueueTalkingP2PSdpRequest(const std::string& call_id,
                                 std::function<void(Quvcallsession*, SdpSession*)> send);

 private:
  struct TalkingMedia;
  void TalkingAudio(SdpSession* sdp, Quvcallsession* s, const TalkingMedia& how);
  void TalkingCrypto(MediaAttributes* attributes, SdpMedia* media, Quvcallsession* s, bool video);
  void TalkingCandidates(MediaAttributes* attributes, const Quvcallsession* s, bool video, bool answer);
  // --- end of the in-call SDP builders ---

  // --- media-engine events and call event delivery. Adapters run on the
  // engine's threads and reach the machine through g_machine; asynchronous
  // call events run each on a counted thread of their own, which Stop and
  // the destructor wait for after clearing g_machine. ---
 public:
  // One asynchronous call event; texts are cut to 127 characters.
  // The count of event threads still running. It outlives the machine, so
  // a thread whose handler stopped and destroyed the machine can still
  // count itself out.
  struct EventThreads {
    std::mutex lock;
    std::condition_variable done;
    int running = 0;  // guarded by lock
  };
  struct CallEventRecord {
    QuvCallStateMachine* machine = nullptr;
    std::shared_ptr<EventThreads> threads;
    int32_t code = 0;
    int32_t value1 = 0, value2 = 0, value3 = 0, value4 = 0;
    char textA[128] = {}, textB[128] = {}, textC[128] = {}, textD[128] = {};
    char textE[128] = {};  // the call id, or the conference id of member video
    int32_t value5 = 0;
  };
  // Starts the record's delivery on a thread of its own; false (the event
  // lost) when the thread cannot start.
  bool DeliverCallEvent(std::unique_ptr<CallEventRecord> record);
  // The delivery itself (the event thread's body, also callable directly).
  void ProcessCallEvent(const CallEventRecord& record);
  int runningEventThreads() const;

  // Producers for the sessions, codes 31 to 45.
  void CallEvt_Incoming(int call_type, int conf_type, const char* callid, const char* caller);
  void CallEvt_Proceeding(const char* callid);
  void CallEvt_Alerting(const char* callid);
  void CallEvt_SwitchMediaTypeRequest(const char* callid, int video, int reason);
  void CallEvt_SwitchMediaTypeResponse(const char* callid, int video, int reason);
  void CallEvt_Paused(const char* callid, int type, int reason);
  void CallEvt_Resumed(const char* callid, int type, int reason);
  void CallEvt_MediaDestinationChanged(const char* callid, int media_type, const char* ip, int port, int type);
  void CallEvt_FloorStatusNotify(const char* callid, int reason);
  void CallEvt_FloorEventNotify(const char* callid, int call_type, int event, int internal_flag);
  // Synchronous: reasons 1 to 999 become 175000 + reason.
  void CallEvt_Hangup(const char* callid, int reason, int state, int call_event, int internal_flag);
  void CallEvt_Answered(const char* callid, int internal_flag);

  // Handlers of engine events.
  void CallEvt_DtmfReceived(int channel, int digit);
  void CallEvt_MediaPacketTimeout(int channel);
  void CallEvt_NoCamera(int device, const char* callid, int type);
  void CallEvt_NoMicRecording(int channel, const char* callid, int type, int reason);
  void CallEvt_SoundCardOn(int device_type);
  // Reported only for the current session's share capture device.
  void CallEvt_MediaShareDesktopCaptureErrCode(int capture_id, int error);
  void CallEvt_LiveStreamPlayNetworkStatus(int status);
  void CallEvt_LiveStreamPushNetworkStatus(int status);
  // A received video changed size: the application hears it with the SSRC
  // member of the channel (code 2, on its own thread).
  void CallEvt_ReturnVideoWidthHeight(int width, int height, int channel);
  void CallEvt_QuvMediaAudioRecordPcmData_Callback(const int16_t* data, int samples, int length, int sample_count,
                                                   int sample_rate);
  int do_QuvMedia_set_android_objects(void* vm, void* env, void* context);
  // The peer's key-frame request for a channel: at most one INFO a second.
  void CallEvt_MediaRequestKeyFrame(int channel);
  // Whole seconds of the key-frame limit; the wall clock unless replaced.
  void setKeyFrameClock(std::function<int64_t()> clock);
  // A non-RTP datagram of a channel, for the current call's P2P object.
  void CallEvt_QuvMediaStunPacket(int channel, const char* data, int length, const char* from_ip, int from_port,
                                  bool rtcp, bool video);
  // A decoded frame for the application's own rendering, with its member
  // ("0" for the preview and the current call's video).
  void CallEvt_onMediaStreamCallBack(int channel, const uint8_t* data, int length, int width, int height,
                                     int stride);
  // The engine's media data, handed on with the call id of the channel.
  void CallEvt_AudioData(int channel, const void* data, int length, int sample_rate, int channels, int flag);
  void CallEvt_VideoData(int channel, const void* data, int length, int width, int height, int flag);
  int CallEvt_AudioCaptureData(int channel, const int16_t* samples, int length, int sample_rate, int channels,
                               int flag);
  void CallEvt_VideoCaptureData(int channel, const void* data, int length, int width, int height, int stride,
                                int flag);
  void CallEvt_VideoRemoteData(int channel, const void* data, int length, int width, int height, int stride,
                               int flag);

  // Adapters with the engine's signatures.
  static void AdapterDtmf(int channel, char digit);
  static void AdapterPacketTimeout(int channel);
  static void AdapterNoCamera(int device, int state);
  static void AdapterMicError(int channel, int reason);
  static void AdapterSoundCard(int device_type);
  static void AdapterShareError(int capture_id, int error);
  static void AdapterPcm(int channel, const int16_t* samples, int bytes, int sample_count, int sample_rate,
                         int channels);
  static void AdapterPlayStatus(int status);
  static void AdapterPushStatus(int status);
  static void AdapterRemoteVideoSize(int width, int height, int channel);
  static void AdapterKeyFrame(int channel);
  static void AdapterStun(int channel, const unsigned char* packet, int length, const char* address, int port,
                          int is_rtcp, int is_video);
  static void AdapterFrame(int channel, const unsigned char* picture, int bytes, int width, int height,
                           int row_pixels);
  // The talk's data hooks of the call channels: each payload goes on as it
  // came and is handed to the application, the frames likewise.
  static void AdapterAudioData(int channel, const unsigned char* payload, int length, unsigned char* out,
                               int* out_length, int direction);
  static void AdapterVideoData(int channel, const unsigned char* payload, int length, unsigned char* out,
                               int* out_length, int direction);
  static void AdapterCapturePcm(int channel, const int16_t* samples, int bytes, int sample_count, int sample_rate,
                                int channels);
  static void AdapterLocalI420(int channel, const unsigned char* picture, int bytes, int width, int height,
                               int luma_bytes, int chroma_bytes);
  static void AdapterRemoteI420(int channel, const unsigned char* picture, int bytes, int width, int height,
                                int luma_bytes, int chroma_bytes);
  // The calls whose channels carry the data hooks. The hooks run under the
  // engine's channel locks, so they look calls up here, under a lock of
  // their own that is never held while anything else is taken.
  void RegisterDataChannels(const std::string& callid, int audio_channel, int video_channel, int audio_rate,
                            int audio_channels);
  void ForgetDataChannels(const std::string& callid);
  bool processAudioData() const { return process_audio_; }
  bool processVideoData() const { return process_video_; }
  bool captureAudioData() const { return capture_audio_; }
  bool captureVideoData() const { return capture_video_; }

  // Session kinds of channel lookups.
  enum ChannelKind { kChannelAudio, kChannelVideo, kChannelCapture };
  // The current session when its channel of the kind matches, else the
  // first such session of the map; the call id, or false.
  bool FindCallIdByChannel(ChannelKind kind, int channel, std::string* callid);

 private:
  static unsigned CallEventThread(void* record);
  // Waits for the event threads, except the calling one when a handler on
  // it stops the machine.
  void StopEventDelivery();
  const std::shared_ptr<EventThreads> event_threads_ = std::make_shared<EventThreads>();
  // The microphone test's energy: blocks seen (0-9) and their level sum.
  int energy_sample_rate_ = 0, energy_blocks_ = 0, energy_sum_ = 0;  // engine's PCM thread only
  std::atomic<int64_t> pcm_log_ms_{0};
  std::atomic<int64_t> frame_log_ms_{0}, member_frame_log_ms_{0};
  int64_t last_keyframe_s_ = INT64_MIN;       // guarded by lock_
  std::function<int64_t()> keyframe_clock_;  // guarded by lock_
  // --- end of the media-engine events ---

  // --- received call signalling, P2P candidates and media statistics ---
 public:
  // The statistics clocks: on clears the sent flags and starts both clocks
  // (a given call id becomes the statistics caller text); off stops them.
  // Starts the statistics clocks when a call enters talking and hands over
  // what is due when it leaves; on every state entry.
  void FollowTalkingClocks(Quvcallsession* s);
  int setMediaStatisticsStartTimestamp(bool on, const char* callid);
  // Fetches and hands over the statistics whose period has passed, by each
  // kind's rule; in a call's end (`in_call` true) the clocks stop.
  int processMediaStatistics(bool in_call);
  // Seconds of the statistics clocks; the wall clock unless replaced.
  void setStatisticsClock(std::function<int64_t()> clock);
  // Where statistics reports go: the service core's report (0 = none) or,
  // when set, `sink` (kind 1 summary, 0 detail).
  using StatisticsSink = std::function<void(int kind, const char* data, int length)>;
  void setStatisticsSink(StatisticsSink sink);
  // The engine's conference participant report (adapter of the call's audio
  // channel): to CallEvt_QuvMediaConferenceParticipant.
  static void AdapterParticipant(int* participants, int count);
  // The next request serial of the service manager; 0 without one.
  // An instant message of type 13 tagged "P2P" to `receiver`; -1 without the
  // service core, 171130 for an empty text or receiver.
  int SendLocalCandidate(uint32_t* serial, const char* json, const char* receiver);

 private:
  int64_t StatisticsNow() const;
  void ReportStatistics(int kind, void* data, int length);
  struct StatisticsKind {
    int64_t start = 0;  // seconds; 0 not started
    void* data = nullptr;
    int length = 0;
    bool sent = false;
  };
  StatisticsKind stats_summary_, stats_detail_;  // guarded by stats_lock_
  std::string stats_callid_;                     // guarded by stats_lock_
  std::function<int64_t()> stats_clock_;         // guarded by stats_lock_
  StatisticsSink stats_sink_;                    // guarded by stats_lock_
  // --- end of received call signalling ---

  // --- conference publishing: the conference service switches the current
  // call's outgoing video between the camera and the still picture and stops
  // sending on the conference call ---
 public:
  // The local-camera wish, under the name the conference service writes.
  std::atomic<bool>& m_bEnableLocalCamera = enable_local_camera_;
  // The current session's video channel and the camera's capture device
  // (-1 when none is open); false without a current session.
  bool CurrentSessionVideo(int* videoChannel, int* captureDeviceId);
  // The media engine's contributing sources of the mixed conference audio:
  // logged, and handed to the conference service when the current call is
  // a conference call.
  void CallEvt_QuvMediaConferenceParticipant(const uint32_t* csrcs, int count);
  // The conference of the current call ("conf" of its session, else the
  // called number after "nconf"); false when it is no conference call.
  bool CurrentConferenceId(std::string* confId);
  // The call's remote camera and share shown (1), hidden (0) or left as
  // they are (-1); -1 without a session.
  int setRemoteShowSides(const char* callid, int camera, int share);
  bool remoteShown(const char* callid, bool* camera, bool* share);

 private:
  // --- end of conference publishing ---

  // --- the call session's needs (call layer): the request queue and client
  // numbers of call events, received call frames and the closing states'
  // wait ---
 public:
  // The service core's service manager, or the one set here (a call layer
  // on its own connection).
  QuvserviceManage* callRequestQueue() const;
  void setCallRequestQueue(QuvserviceManage* queue) { call_request_queue_ = queue; }
  uint32_t GetTCPmsgId();
  // Whether states 12 and 13 wait for the far end's answer (20 s by
  // default); off, they end at once.
  bool closingStatesWait() const { return closing_wait_on_; }
  int closingWaitMs() const { return closing_wait_ms_; }
  void setClosingStatesWait(bool on, int ms = 20000) {
    closing_wait_ms_ = ms;
    closing_wait_on_ = on;
  }

 private:
  std::atomic<QuvserviceManage*> call_request_queue_{nullptr};
  std::atomic<bool> closing_wait_on_{true};
  std::atomic<int> closing_wait_ms_{20000};

 public:
  // Voice activity detection on a call's audio (off at start).
  bool vadOn() const { return vad_on_; }
  void setVadOn(bool on) { vad_on_ = on; }
  // Whether a conference call opens the camera (on at start).
  bool videoLive() const { return video_live_; }
  void setVideoLive(bool on) { video_live_ = on; }
  // Two simulcast streams on the camera's send codec (off at start): the
  // first stream's size, and its target rate in kbit/s (0: from the size).
  void setSimulcast(bool on, int width, int height, int rate) {
    simulcast_width_ = width;
    simulcast_height_ = height;
    simulcast_rate_ = rate;
    simulcast_on_ = on;
  }
  bool simulcastOn() const { return simulcast_on_; }
  int simulcastWidth() const { return simulcast_width_; }
  int simulcastHeight() const { return simulcast_height_; }
  int simulcastRate() const { return simulcast_rate_; }

 private:
  std::atomic<bool> vad_on_{false};
  std::atomic<bool> video_live_{true};
  std::atomic<bool> simulcast_on_{false};
  std::atomic<int> simulcast_width_{0};
  std::atomic<int> simulcast_height_{0};
  std::atomic<int> simulcast_rate_{0};
  // --- end of the call session's needs ---

  // --- conference member video: by a join datagram to the media server, by
  // SSRC on the conference call's media path, and the pooled SSRC channels.
  // member_video_lock_ guards both maps, the pool and every record. ---
 public:
  // One member video requested by datagram; texts cut to their width less one.
  struct VideoConferenceDesc {
    char sipNo[128];
    int32_t local_port;
    intptr_t videoWindowC;
    int32_t waiting;
    int64_t requestTime;
    int32_t result;        // -1 until the server answered, 0 receiving
    int32_t requestState;  // 0 new, 1 requesting, 2 refused, 3 established, 4 cancelling
    char ip[64];
    int32_t port;
    int32_t timerId;
    int32_t channel;
    char conferenceNo[64];
    char confPasswd[128];
    int64_t lastRequestTime;
    char crypto[64];
    char cryptokey[128];
    int32_t internalUsed;
    int32_t mediaSourceType;
    char originalConferenceId[128];
    char originalMember[128];
  };
  // One member video by SSRC (also a pool record).
  struct VideoConferenceDesc_ssrc {
    uint32_t ssrc;  // as last requested, its media-type and attribute bits rewritten
    int32_t channel;
    int32_t mediaSourceType;  // 2 share, else camera
    intptr_t videoWindowC;
    char conferenceNo[128];
    char member[128];
    char crypto[64];
    char cryptokey[128];
    uint32_t givenSsrc;  // as the caller gave it: what a repeated start compares
  };
  // The 12 characters that begin every join and cancel datagram. There is no
  // built-in value: until one is set the requests fail with -14.
  int setMemberVideoKey(const char* key);
  int requestMemberVideo2(const char* conference, const char* password, const char* member, const char* ip, int port,
                          int channel, const char* crypto_suite, const char* crypto_key);
  int stopMemberVideo2(const char* conference, const char* password, const char* member, const char* ip, int port,
                       int channel, const char* crypto_suite, const char* crypto_key);
  void conferenceReconnectOK();
  int startMemberVideo_ssrc(const char* conference, const char* member, int media_source_type, void* window,
                            uint32_t ssrc, int width, int height, const char* crypto_suite, const char* crypto_key,
                            const char* member_video_codec);
  int releaseVideoConferenceALL();
  int startMemberVideo_ssrc_v2(const char* conference, const char* member, int media_source_type, void* window,
                               uint32_t ssrc, int width, int height, const char* crypto_suite, const char* crypto_key,
                               const char* member_video_codec);
  int stopMemberVideo_ssrc_v2(const char* conference, const char* member, int media_source_type, bool erase,
                              bool take_lock, bool delete_channel);
  // The pool operations expect the caller to hold member_video_lock_.
  VideoConferenceDesc_ssrc* getVideoConfByChannelPool(const char* conference, const char* member,
                                                      int media_source_type, bool* is_new, int* error);
  bool releaseVideoConfByChannelPool(VideoConferenceDesc_ssrc* record, bool erase);
  bool releaseVideoConfByChannelPool(const char* conference, const char* member, int media_source_type, bool erase);
  int realseMemberVideoRes_ssrc_v2(VideoConferenceDesc_ssrc* record, bool in_use);
  int setConfMemberChannelRtpInfo(int channel, const Quvcallsession* session, int media_source_type);
  int setConfMemberVideoChannelCodec(int channel, QuvMediaVideoCodec* codec, const char* codec_text);
  void printVideoConfRes();
  // The media server's answer on a member's channel (code 1, on its own thread).
  void CallEvt_VideoConference(int channel, int status, int payload_type);
  static void AdapterVideoConf(int channel, int status, int payload_type);
  // Members' frames in frame-callback mode, to the conference's frame entry
  // under the member's id; frames no member record knows are dropped.
  static void AdapterMemberFrame(int channel, const unsigned char* picture, int bytes, int width, int height,
                                 int row_pixels);
  // Copies of records, for the application's views and for tests.
  bool memberVideoRecord(const char* conference, const char* member, const char* ip, int port,
                         VideoConferenceDesc* out) const;
  bool memberVideoSsrcRecord(const char* conference, const char* member, int media_source_type,
                             VideoConferenceDesc_ssrc* out) const;
  // Records in use and idle in the pool.
  void poolCounts(size_t* in_use, size_t* idle) const;
  // Bind attempts of requestMemberVideo fail while this count lasts; tests
  // reach -12 with it (51) and success after 50.
  void failMemberVideoBindsForTest(int count) { member_video_bind_failures_ = count; }
  // The next member channel binds `port` (then every second port on).
  void setNextMemberVideoPortForTest(int port) { rtp_port_counter_ = port - 2; }
  // The audio port a call prefers (7078): tests that hold the preferred
  // port take one of their own, since calls of other tests bind 7078.
  void setPreferredAudioPortForTest(int port) { preferred_audio_port_ = port; }
  // The same for video (9078), which the network check binds too.
  void setPreferredVideoPortForTest(int port) { preferred_video_port_ = port; }
  // Replaces the engine's video codec entries (a codec the engine lacks).
  void setVideoCodecsForTest(std::vector<QuvMediaVideoCodec> codecs) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    m_videoCodecs.swap(codecs);
  }

 private:
  // The kind-2 common event.
  void StartMemberVideoFromRecord(const MemberVideoStartRecord& record);
  // The next local port of the counter, taken without the session lock.
  int NextMemberVideoPort();
  void DeliverMemberFrame(int channel, const unsigned char* picture, int bytes, int width, int height,
                          int row_pixels);
  // Events 80 and 81 delivered to the service core's entries 110 and 111.
  void ProcessMemberVideoCallEvent(const CallEventRecord& record);
  VideoConferenceDesc* FindVideoConferenceLocked(const char* conference, const char* member, const char* ip,
                                                 int port) const;
  VideoConferenceDesc_ssrc* FindVideoConferenceSsrcLocked(const char* conference, const char* member,
                                                          int media_source_type) const;
  VideoConferenceDesc_ssrc* FindPoolRecordLocked(const char* conference, const char* member,
                                                 int media_source_type) const;
  // The datagram of a join (1, 3) or cancel (0); false when it would pass
  // its buffer or no key is set.
  bool BuildJoinDatagram(std::string* out, const char* conference, const char* password, const char* member,
                         bool base64, int request_type) const;
  std::string name_prefix_;  // guarded by member_video_lock_
  std::map<int32_t, std::unique_ptr<VideoConferenceDesc>> videoConferenceM;        // guarded by member_video_lock_
  std::map<int32_t, std::unique_ptr<VideoConferenceDesc_ssrc>> videoConferenceSSRC;  // guarded by member_video_lock_
  std::vector<std::unique_ptr<VideoConferenceDesc_ssrc>> videoConfUsingRes;  // guarded by member_video_lock_
  std::vector<std::unique_ptr<VideoConferenceDesc_ssrc>> videoConfIdleRes;   // guarded by member_video_lock_
  int32_t maxChannelVideos = 4;
  std::atomic<int> member_video_bind_failures_{0};
  // --- end of conference member video ---
};

}  // namespace vantor
