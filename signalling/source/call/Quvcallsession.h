// One call of the call state machine: its channels and devices in the media
// layer, what SDP negotiated, the pending call timer, its P2P and proxy
// objects, and the handlers the machine runs as the call moves through the
// "Common" table. Every operation runs on the machine's call-event thread,
// one message at a time; the session has no lock of its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "QuvserviceManage/ReqMessage.h"
#include "call/CallMsg.h"
#include "call/FsmObject.h"
#include "call/QuvCallStates.h"
#include "call/QuvcallP2P.h"
#include "call/QuvcallProxy.h"

namespace vantor {

class QuvCallStateMachine;

// One codec of the far end's SDP.
struct QuvCodecEntry {
  std::string name;
  int32_t clockRate = 0;
  int32_t payloadType = -1;
  bool rtcpFb = false;
  bool secondFlag = false;
  int32_t packetizationMode = 0;
  int32_t profileIndication = 0;
  int32_t profileCompatibility = 0;
  // 0 the main video, 1 the second stream.
  int32_t mediaIndex = 0;
};

// A video format line of the far end's SDP.
struct QuvVideoFormat {
  int32_t payloadType = -1;
  std::string name;
  std::string fmtp;
};

class Quvcallsession : public fsm::CFsmObject<CallMsg> {
 public:
  Quvcallsession(int object_id, QuvCallStateMachine* machine, const fsm::CFsmTable* table, std::string call_id);
  ~Quvcallsession() override;
  Quvcallsession(const Quvcallsession&) = delete;
  Quvcallsession& operator=(const Quvcallsession&) = delete;

  bool OnUnexpectedEvent(CallMsg& message) override;
  bool OnStateExit(CallMsg& message) override;
  bool OnStateEnter(CallMsg& message) override;

  // --- codec queries on the far end's list; the shared empty entry (empty
  // name, payload type -1) when none fits ---
  static const QuvCodecEntry& EmptyCodec();
  const QuvCodecEntry& findMatchingCodecbyStr(const std::string& name) const;
  const QuvCodecEntry& findMatchingCodecbyStrAndRate(const std::string& name, int32_t rate) const;
  const QuvCodecEntry& findMatchingCodecbyStrAndMode(const std::string& name, int32_t mode) const;
  const QuvCodecEntry& findMatchingCodecbyStrAndProfile(const std::string& name, int32_t mode, int32_t indication,
                                                        int32_t compatibility) const;
  const QuvCodecEntry& findMatchingCodecbyStrAndIndex(const std::string& name, int32_t index) const;
  const QuvCodecEntry& findMatchingCodecbyProfile(int32_t indication, int32_t compatibility) const;
  const QuvCodecEntry& findMatchingCodecbyPT(int32_t payload_type) const;
  bool hasCodecPT(int32_t payload_type) const;

  // --- handlers of the outgoing set-up states ---
  int HandleEnterOutSendInviteWaitCTAlerting(CallMsg& message);
  int HandleExitOutSendInviteWaitCTAlerting(CallMsg& message);
  int HandleEnterOutRecv180WaitCTAnswer(CallMsg& message);
  int HandleExitOutRecv180WaitCTAnswer(CallMsg& message);

  // --- handlers of the closing states ---
  int HandleEnterContinueWaitBye200(CallMsg& message);
  int HandleExitContinueWaitBye200(CallMsg& message);
  int HandleEnterSendCancelWait200(CallMsg& message);
  void HandleExitSendCancelWait200(CallMsg& /*message*/) {}
  int HandleEnterEnd(CallMsg& message);
  void HandleExitEnd(CallMsg& /*message*/) {}
  void HandleExitIdle(CallMsg& /*message*/) {}
  void HandleExitSendRefuseWaitACK(CallMsg& /*message*/) {}

  // --- what every handler shares ---
  // Stops and deletes everything the call opened in the media layer.
  void DeleteChannel();
  // The request to the front (PutReqMessage) or the back of the service
  // manager's queue; dropped without one.
  void PutReqMessage(std::shared_ptr<ReqMessage> request, const CallMsg& message);
  void PutBackReqMessage(std::shared_ptr<ReqMessage> request, const CallMsg& message);
  // Posts 302 with the code as status to the machine's queue.
  void SendInternalError(int32_t code);
  int StartCallTimer(int32_t ms);
  void StopCallTimer();
  void alterUdpSendP2P(bool to_p2p);
  void SendP2PReinvite();
  void BuildINFO(bool share);
  void SetNackStatus(int32_t channel);
  // The reconnect-OK event (119) to the far end; nothing calls it.
  void SendReconnectOK();

  // A call event built from the session (call id, parties, router), sent
  // through a fresh protobuf call layer.
  CallMsg MakeEvent(int32_t id) const;
  void SendEvent(const CallMsg& message, bool back);

  bool HaveAudio() const { return m_bHaveAudio; }
  bool HaveVideo() const { return m_bHaveVideo; }
  QuvCallStateMachine* machine() const { return m_pCallMod; }

  // --- fields ---
  int32_t m_channelid = -1;
  int32_t m_channelidVideo = -1;
  int32_t m_channelidShare = -1;
  int32_t m_deviceidVideo = -1;
  int32_t m_deviceidShare = -1;
  std::string m_callid;
  std::vector<QuvCodecEntry> m_RemoteCodecList;
  uint16_t m_nAudioPort = 0;
  uint16_t m_nVideoPort = 0;
  uint16_t m_nSharePort = 0;
  bool m_isoffer = false;
  std::string m_confId;
  QuvCallStateMachine* m_pCallMod;
  std::string m_Caller;
  std::string m_Called;
  std::unique_ptr<QuvcallP2P> m_pP2P;
  std::unique_ptr<QuvcallP2P> m_pP2PRetired;
  int32_t m_AudioCodecPreference = 0;
  std::string m_sAudioLocalTransport;
  std::string m_sVideoLocalTransport;
  std::string m_sAudioRemoteCryptokey;
  std::string m_sVideoRemoteCryptokey;
  std::string m_UserDataFor200OK;
  std::string m_AnsweredUserData;
  int32_t m_CallType = 0;
  int32_t m_isBfcp = 0;
  int32_t m_isInternalCall = 0;
  int32_t m_RemoteVideoLabel = 0;
  int32_t m_RemoteShareLabel = 0;
  uint32_t m_LocalVideoSSRC = 0, m_RemoteVideoSSRC = 0, m_LocalShareSSRC = 0, m_LocalAudioSSRC = 0,
           m_RemoteAudioSSRC = 0, m_RemoteShareSSRC = 0;
  uint16_t m_LocalAudioPort = 0, m_LocalVideoPort = 0, m_LocalSharePort = 0;
  std::string m_RemoteAudioIP, m_RemoteVideoIP, m_RemoteShareIP;
  uint16_t m_RemoteAudioPort = 0, m_RemoteVideoPort = 0, m_RemoteSharePort = 0;
  std::string m_RemoteAudioRtcpIP, m_RemoteVideoRtcpIP, m_RemoteShareRtcpIP;
  uint16_t m_RemoteAudioRtcpPort = 0, m_RemoteVideoRtcpPort = 0, m_RemoteShareRtcpPort = 0;
  bool m_AudioRtcpMux = false, m_VideoRtcpMux = false, m_ShareRtcpMux = false;
  int32_t m_TalkSharePort = -1, m_TalkVideoPort = -1;
  int32_t m_TalkShareInactive = -1, m_TalkVideoInactive = -1;
  bool m_bShareSrtp = false;
  std::string m_disnumber;
  std::vector<QuvVideoFormat> m_VideoFormatlist;
  bool m_bHaveAudio = false;
  bool m_bHaveVideo = false;
  bool m_bAudioRtcpFb = false, m_bVideoRtcpFb = false;
  bool m_HasPCMU = false, m_HasPCMA = false, m_HasG729 = false, m_HasAudioPT111 = false, m_HasAudioPT113 = false,
       m_HasAudioPT97 = false, m_HasAudioPT105 = false, m_HasX264 = false, m_HasX264_HIGH = false, m_HasVP8 = false,
       m_HasOPUS8K = false, m_HasOPUS16K = false, m_HasOPUS48K = false;
  bool m_bAudioRed = true;
  bool m_bAudioNack = false, m_bVideoNack = false;
  int32_t m_RemoteRtpAudioPT = -1;
  int32_t m_RtpAudioCodec = -1;
  int32_t m_RemoteRedPT = -1, m_LocalRedPT = -1;
  std::string m_RemoteRedPayload, m_LocalRedPayload;
  int32_t m_RemoteRtpVideoPT = -1;
  int32_t m_RtpVideoCodec = -1;
  int32_t m_RemoteRtpSharePT = -1, m_RtpShareCodec = -1;
  int32_t m_TelephoneEventPT = -1;
  int32_t m_VideoActive = -1;
  int32_t m_ShareActive = -1;
  int32_t m_AudioInactive = -1;
  int32_t m_P2PState = -1;
  std::string m_SdpCallid, m_SdpCaller;
  std::string m_CallSecondTalkType;
  int32_t TalkSubStat = 0;
  uint32_t m_timerId = 0;
  bool m_bHasSdp = true;
  std::string m_protoRouter;
  bool m_bProtoRouter = false;
  bool m_bRequestKeyFrameByInfo = false;
  std::string m_sAudioSrtpTransport, m_sVideoSrtpTransport;
  std::string m_sAudioRemoteTransport;
  int32_t m_nAudioLocalCryptoType = 0, m_nAudioRemoteCryptoType = 0;
  std::string m_sAudioLocalCryptokey;
  std::string m_sVideoRemoteTransport;
  int32_t m_nVideoLocalCryptoType = 0, m_nVideoRemoteCryptoType = 0;
  std::string m_sVideoLocalCryptokey;
  std::unique_ptr<QuvcallProxy> m_pCallProxy;
  bool m_bFloorRequested = false;
  std::atomic<bool> m_bIsPolyomShareing{false};

  // --- the machine's names for the same fields, and what its least form
  // keeps beside them ---
  std::string& callId = m_callid;
  int& callType = m_CallType;
  std::string& called = m_Called;
  std::string& caller = m_Caller;
  std::string& displayNumber = m_disnumber;
  bool& hasVideo = m_bHaveVideo;
  bool& isOffer = m_isoffer;
  std::string& protoRouter = m_protoRouter;
  std::string& confId = m_confId;
  int& audioChannel = m_channelid;
  int& videoChannel = m_channelidVideo;
  uint32_t& localAudioSsrc = m_LocalAudioSSRC;
  std::string pendingCmdData;  // the pushed command text for this room
  std::string aux;
  std::atomic<int> state{stIdle};
  std::string inviteUserData, answerUserData;
  int audioRtpPort = 0;
  int videoRtpPort = 0;
  bool paused = false;
  bool showRemoteCamera = true;
  bool showRemoteShare = true;
  // What the release reports: the reason given and the state it found.
  int releaseReason = 0;
  int releaseState = -1;
  // The end was already reported (on entering the cancel state).
  bool endReported = false;

 private:
  using Query = bool (*)(const QuvCodecEntry&, const QuvCodecEntry&);
  const QuvCodecEntry& Find(const QuvCodecEntry& want, Query fits) const;
  void ReportHangup(int reason, int state, int event);
  // Stops the capture (with video) and deletes the channels.
  void ReleaseSetUp();
  // The answer's SDP and user data; the P2P object.
  void TakeAnswer(const CallMsg& message);
};

// The INFO thread of dual-stream calls; nothing starts it.
unsigned DoPolycomSendInfoProcessTherad(void* session);

}  // namespace vantor
