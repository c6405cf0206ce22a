// A share command pushed by the server, as the call state machine reads it:
// the JSON, its data source and its room, against a conference call of the
// kind that takes share commands. The machine is not started, so no channel
// exists and nothing is sent whatever the data source names.
#include <cstdint>
#include <string>

#include "call/QuvCallStateMachine.h"
#include "call/QuvCallStateMachineInternal.h"
#include "call/QuvCallStates.h"
#include "QuietDecoders.h"

namespace {

vantor::QuvCallStateMachine* Machine() {
  static vantor::QuvCallStateMachine* machine = [] {
    auto* m = new vantor::QuvCallStateMachine(nullptr);
    m->InitStateTables();
    auto* s = new vantor::Quvcallsession(1, m, m->GetStateTable(vantor::kCommonStateTable), "fuzz-share");
    s->callType = 5;
    s->confId = "nconf12345";
    s->m_sVideoLocalTransport = s->m_sVideoRemoteTransport = "RTP/SAVP";
    m->AddSessionObj2Map("fuzz-share", s);
    return m;
  }();
  return machine;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string ip;
  int port = 0;
  vantor::callsm::ParseShareDataSource(text, &ip, &port);
  vantor::callsm::JoinConferenceNumber(text);
  Machine()->SipMessageCmdDataProcess(-1, text.c_str());
  return 0;
}
