// A machine with the real media engine's codec tables and a call session
// filled as a new outgoing call's, for the SDP builder and decoder tests.
#pragma once

#include <memory>
#include <string>

#include "call/QuvCallStateMachine.h"
#include "call/sdp/SdpStrings.h"

namespace sdptest {

inline int64_t FixedCalendar() { return 1000000000; }  // NTP 3208988800

class SdpMachine {
 public:
  SdpMachine() : machine_(nullptr) {
    vantor::setSdpCalendarClock(&FixedCalendar);
    machine_.InitStateTables();
    machine_.InitMedia();
    // Start-up's first screen share sets a level from the screen's size;
    // the tests write the initial settings' level.
    machine_.setLevelIdc(0, 0, 0, 31);
    machine_.SetSelfUserId("1001");
    machine_.SetLocalIP("10.0.0.2");
  }
  ~SdpMachine() { vantor::setSdpCalendarClock(nullptr); }

  vantor::QuvCallStateMachine& machine() { return machine_; }

  // As the machine makes a session for an outgoing call: switches, NACK
  // copies and RED from the machine's settings as they stand now.
  std::unique_ptr<vantor::Quvcallsession> NewSession(int call_type = 1, const std::string& callid = "call-1") {
    auto s = std::make_unique<vantor::Quvcallsession>(
        900, &machine_, machine_.GetStateTable(vantor::kCommonStateTable), callid);
    s->callType = call_type;
    s->caller = "1001";
    s->isOffer = true;
    s->m_sdpLogId = callid;
    int audio = 0, video = 0;
    machine_.getCodecNack(&audio, &video);
    s->m_bAudioNack = audio != 0;
    s->m_bVideoNack = video != 0;
    machine_.CopyCodecSwitches(s.get());
    s->m_LocalAudioPort = 7078;
    s->m_LocalVideoPort = 9078;
    s->m_LocalSharePort = 5000;
    return s;
  }

  // The offer's text for a session.
  std::string Offer(vantor::Quvcallsession* s, int flags = 0x11) {
    auto sdp = std::make_unique<vantor::SdpSession>();
    machine_.BuilderSdpRequest(sdp.get(), flags, s);
    return sdp->encode();
  }

 private:
  vantor::QuvCallStateMachine machine_;
};

// The peer's description as the call layer would parse it.
inline std::unique_ptr<vantor::SdpSession> Parse(const std::string& text) {
  auto sdp = std::make_unique<vantor::SdpSession>();
  sdp->decode(text);
  return sdp;
}

}  // namespace sdptest
