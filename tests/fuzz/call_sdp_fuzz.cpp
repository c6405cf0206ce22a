// The peer's SDP text as the call state machine reads it: parsed by the
// session reader, then decoded into a call session as an answer to the own
// offer, as the peer's offer and while talking; the same bytes as an INFO body and as a
// call event's user data.
#include <cstdint>
#include <memory>
#include <string>

#include "call/QuvCallStateMachine.h"
#include "call/QuvCallStates.h"
#include "QuietDecoders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  vantor::QuvCallStateMachine machine(nullptr);
  machine.InitStateTables();
  auto sdp = std::make_unique<vantor::SdpSession>();
  sdp->decode(text);
  for (bool offer : {true, false}) {
    vantor::Quvcallsession session(1, &machine, machine.GetStateTable(vantor::kCommonStateTable), "fuzz");
    session.isOffer = offer;
    session.m_sAudioLocalTransport = session.m_sVideoLocalTransport = "RTP/SAVP";
    session.m_HasX264 = session.m_HasX264_HIGH = session.m_HasVP8 = true;
    session.m_bInviteHasSdp = offer;
    machine.DecodeSdpToSession(sdp.get(), &session);
    machine.DecodeTalkingSdpToSession(sdp.get(), &session);
    vantor::CallMsg info(vantor::CallMsg_ProtoBuf_Info);
    info.m_Cause = "0";
    info.m_QorCustomData = text;
    machine.ProcessInfoToSession(info, &session);
  }
  machine.ProcessCallEvtUserData(text);
  return 0;
}
