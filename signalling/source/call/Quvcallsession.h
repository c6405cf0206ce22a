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

#include "QuvserviceManage/ReqMessage.h"
#include "call/CallMsg.h"
#include "call/FsmObject.h"
#include "call/QuvCallStates.h"
#include "call/QuvcallP2P.h"
#include "call/QuvcallProxy.h"
#include "call/QuvcallSessionSdp.h"

struct QuvMediaVideoCodec;

namespace vantor {
struct ImitatePacketTask;
}

namespace vantor {

class QuvCallStateMachine;

// What SDP negotiated (codec switches, ports, addresses, codecs, SRTP,
// SSRCs) is the description model's, the QuvcallSessionSdp base.
class Quvcallsession : public fsm::CFsmObject<CallMsg>, public QuvcallSessionSdp {
 public:
  Quvcallsession(int object_id, QuvCallStateMachine* machine, const fsm::CFsmTable* table, std::string call_id);
  ~Quvcallsession() override;
  Quvcallsession(const Quvcallsession&) = delete;
  Quvcallsession& operator=(const Quvcallsession&) = delete;

  bool OnUnexpectedEvent(CallMsg& message) override;
  bool OnStateExit(CallMsg& message) override;
  bool OnStateEnter(CallMsg& message) override;

  // The codec queries are the base's (findMatchingCodecbyStr, ...AndRate,
  // ...AndMode, ...AndProfile, ...AndIndex, ...byProfile, ...byPT).

  // --- handlers of the outgoing set-up states ---
  int HandleEnterOutSendInviteWaitCTAlerting(CallMsg& message);
  int HandleExitOutSendInviteWaitCTAlerting(CallMsg& message);
  int HandleEnterOutRecv180WaitCTAnswer(CallMsg& message);
  int HandleExitOutRecv180WaitCTAnswer(CallMsg& message);

  // --- handlers of the answering states (no session enters them while the
  // machine refuses every incoming invite) ---
  int HandleEnterSend100TryWaitUserAlerting(CallMsg& message);
  int HandleExitSend100TryWaitUserAlerting(CallMsg& message);
  int HandleEnterSend180WaitUserAnswer(CallMsg& message);
  int HandleExitSend180WaitUserAnswer(CallMsg& message);
  int HandleEnterSend200WaitACK(CallMsg& message);
  int HandleExitSend200WaitACK(CallMsg& message);
  int HandleEnterSendRefuseWaitACK(CallMsg& message);

  // --- handlers of the talking state ---
  int HandleEnterVoipTalking(CallMsg& message);
  int HandleReEnterVoipTalking(CallMsg& message);
  int HandleExitVoipTalking(CallMsg& message);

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
  CallMsg MakeEvent(int32_t id, uint32_t status) const;

  QuvCallStateMachine* machine() const { return m_pCallMod; }

  // --- fields (the negotiated ones are the base's) ---
  int32_t m_channelid = -1;
  int32_t m_channelidVideo = -1;
  int32_t m_channelidShare = -1;
  std::string m_callid;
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
  std::string m_UserDataFor200OK;
  std::string m_AnsweredUserData;
  int32_t m_CallType = 0;
  int32_t m_isBfcp = 0;
  int32_t m_isInternalCall = 0;
  bool m_bShareSrtp = false;
  std::string m_disnumber;
  // rtcp-fb negotiated for the medium.
  bool m_bAudioRtcpFb = false, m_bVideoRtcpFb = false;
  int32_t TalkSubStat = 0;  // 6 and 7: the second stream is up
  uint32_t m_timerId = 0;
  bool& m_bHasSdp = m_bInviteHasSdp;
  std::string m_protoRouter;
  bool m_bProtoRouter = false;
  bool m_bRequestKeyFrameByInfo = false;
  std::string m_sAudioSrtpTransport, m_sVideoSrtpTransport;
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
  // The invite's internal flag (CallInternalFlag), reported with the end.
  int internalFlag = 0;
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
  // The far end's answer was refused (no description, or audio declined):
  // the talk state it leads to sets up nothing and reports no answer, and
  // the internal error queued with it ends the call.
  bool answerRefused = false;

 private:
  // The steps of HandleReEnterVoipTalking.
  struct Renegotiation;
  void ReportHangup(int reason, int state, int event);
  // Stops the capture (with video) and deletes the channels.
  void ReleaseSetUp();
  // The outgoing call's channels and local receivers; false (the internal
  // error posted) when the invite must not go.
  bool SetUpOutgoingMedia(bool ipv6);
  // The same set-up for the answer (state 5): no permission or codec check,
  // the camera only when the invite had SDP.
  bool SetUpCallMedia(bool ipv6, bool answering);
  // States 12 and 13 wait for the far end's 200 OK, or end at once.
  bool WaitsForTheFarEnd() const;
  // The camera of a video call: the capture file, or the current camera,
  // started when it has a capability and the camera is enabled.
  void SetUpCamera(bool answering);
  // Call type 2's audio, started before the answer.
  void StartEarlyMedia();
  // The local receiver on *port, retried on new ports; the last result.
  int BindLocalReceiver(int32_t channel, bool video, uint16_t* port, bool ipv6);
  // A video channel the machine did not open yet; false after the failure
  // line and the internal error.
  bool OpenVideoChannel(int32_t* channel, const char* failure_line);
  // Talk's audio codec, payload types, SSRCs, RED, destination and levels;
  // false (the internal error posted) without a codec entry.
  bool SetUpTalkAudio();
  // What the P2P object sends through: the call's channels, the signalling
  // queue, and the session on the call-event thread.
  P2PHooks MakeP2PHooks();
  // Talk's camera or share video and the first key frames; false (the
  // internal error posted) without a codec entry.
  bool SetUpTalkVideo();
  bool SetUpCameraVideo();
  bool SetUpCameraSend(QuvMediaVideoCodec* codec, int width, int height, int fps, int rotation);
  bool SetUpNoCameraVideo(QuvMediaVideoCodec* codec);
  bool SetUpShareVideo();
  // A dual-stream conference call's second stream on the share channel.
  bool SetUpSecondStream();
  // The share's capture size, scaled and divided as the machine says.
  void ShareSize(int* width, int* height, int startWidth = 640, int startHeight = 480);
  // Video through the call's proxy when audio set one up; the keep-alive
  // record, when given, then goes to the relay with the header.
  bool ConnectVideoProxy(ImitatePacketTask* keepalive);
  void SetVideoRates(QuvMediaVideoCodec* codec, int width, int height, int fps) const;
  // The answer's SDP and user data; the P2P object.
  void TakeAnswer(const CallMsg& message);
  // The audio port of an answer's description, -1 without a description
  // or without audio.
  static int AnswerAudioPort(const CallMsg& message);
  // True for an answer that declines the call's audio (its port 0).
  bool DeclinesAudio(const CallMsg& message) const;
  // True for an early answer whose description offers audio on a port
  // early media can be sent to.
  bool OffersEarlyAudio(const CallMsg& message) const;
};

// The INFO thread of dual-stream calls; nothing starts it.
unsigned DoPolycomSendInfoProcessTherad(void* session);

}  // namespace vantor
