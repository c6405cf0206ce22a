// The codec between a call message and a call-signalling frame (protoType
// 34): the envelope, the comm::MsgDataInner wrapper and the call event, each
// behind its own varint length prefix, with the session description in
// protobuf form. One layer serves one conversion on one thread and is then
// destroyed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "QuvserviceManage/ReqMessage.h"
#include "call/CallMsg.h"

class MsgLiteInner;
class CallEventDataInner;
class SessionDesProtocolInner;

namespace vantor {

enum CallLayerError {
  ERR_CALL_LAYER_ENVELOPE = 171132,
  ERR_CALL_LAYER_SDP_MODEL = 171500,
  ERR_CALL_LAYER_EVENT = 171501,
  ERR_CALL_LAYER_SDP = 171502,
};

constexpr uint32_t kCallProtoType = 34;

// An SDP or attribute text for the trace: the text after every "inline:"
// (an SRTP key and its parameters) up to the next blank or line end is
// "***".
std::string TraceSdpText(const std::string& text);

class QuvProtolBufCallLayer {
 public:
  QuvProtolBufCallLayer();
  ~QuvProtolBufCallLayer();
  QuvProtolBufCallLayer(const QuvProtolBufCallLayer&) = delete;
  QuvProtolBufCallLayer& operator=(const QuvProtolBufCallLayer&) = delete;

  // One whole frame, length prefix included. 0, 171501, 171502 or -1.
  int ReceiveDataProcess(const char* data, int len);
  // 0 (also for an id without a sender, `m_req` then empty), 171501,
  // 171502 or 171132.
  int SendDataProcess(uint32_t clientNo, const CallMsg& msg);
  // Wraps the encoded event (prefix included) and fills `m_req`.
  int MsgLiteEncode(uint32_t clientNo, uint32_t protoType, const char* event, int eventLen, const std::string& callId);

  // Model to message and back; 0 or 171500.
  static int SipSdp2ProtobufSdp(const SdpSession* sdp, SessionDesProtocolInner* pb);
  static int ProtobufSdp2SipSdp(const SessionDesProtocolInner& pb, SdpSession* sdp);

  // Senders.
  int CallerInvite(const CallMsg& msg);
  int CalleeTry(const CallMsg& msg);
  int CalleeAlerting(const CallMsg& msg);
  int Send200OK(const CallMsg& msg);
  int SendACK(const CallMsg& msg);
  int releaseCall(const CallMsg& msg);
  int CallerCancelCall(const CallMsg& msg);
  int CalleeRejectCall(const CallMsg& msg);
  int SendInfo(const CallMsg& msg);
  int CallerSendPingAck(const CallMsg& msg);
  int NewSwitch(const CallMsg& msg);
  int FloorRequest(const CallMsg& msg);
  int FloorRelease(const CallMsg& msg);

  // Receivers.
  int onCalleeReceivedInvite(const MsgLiteInner& lite, const CallEventDataInner& ev);
  int onCallerReceivedAlerting(const MsgLiteInner& lite, const CallEventDataInner& ev);
  int onReceivedCallProceeding183(const MsgLiteInner& lite, const CallEventDataInner& ev);
  int onReceived200OK(const MsgLiteInner& lite, const CallEventDataInner& ev);
  int onReceivedACK(const MsgLiteInner& lite, const CallEventDataInner& ev);
  int onReceivedCallReleased(const MsgLiteInner& lite, const CallEventDataInner& ev);
  int onCalleeReceivedCancel(const MsgLiteInner& lite, const CallEventDataInner& ev);
  int onCallerReceivedReject(const MsgLiteInner& lite, const CallEventDataInner& ev);
  int onReceivedInfo(const MsgLiteInner& lite, const CallEventDataInner& ev);
  int onReceivedCallProceeding100(const MsgLiteInner& lite, const CallEventDataInner& ev);
  int onCalleeReceivedPing(const MsgLiteInner& lite, const CallEventDataInner& ev);
  int onCalleeReceivedFloorRequest(const MsgLiteInner& lite, const CallEventDataInner& ev);
  int onCalleeReceivedFloorRelease(const MsgLiteInner& lite, const CallEventDataInner& ev);
  int onReceivedFloorStatusNotify(const MsgLiteInner& lite, const CallEventDataInner& ev);

  CallMsg m_msg;
  std::shared_ptr<ReqMessage> m_req;
  uint32_t m_clientNo = 0;
  std::string m_router;

 private:
  // Encodes the event and hands it to MsgLiteEncode.
  int Finish(const CallMsg& msg, const CallEventDataInner& ev);
  // The SDP step of a sender: 0, or 171502 with nothing sent.
  int AttachSdp(const CallMsg& msg, CallEventDataInner* ev, const char* line_format);
  // The SDP step of a receiver.
  int TakeSdp(const CallEventDataInner& ev, const char* line_format);
};

}  // namespace vantor
