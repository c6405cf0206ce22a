// Pushed call signalling payloads and peer-to-peer candidates.
#include "call/QuvCallStateMachine.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <thread>
#include <vector>

#include "QuvMedia.h"
#include "Utility/common/LogManager.h"
#include "Utility/common/TraceMask.h"
#include "Utility/common/Utility.h"
#include "call/QuvCallStateMachineInternal.h"
#include "servicecore/CoreCallbackTable.h"
#include "servicecore/ServiceCore.h"

namespace vantor {
using namespace callsm;  // NOLINT

int QuvCallStateMachine::PushRemoteCandidate(const char* json) {
  QUV_LOG_INFO("PushRemoteCandidate,pJson=%s", SafeCString(json));
  return 0;
}

void QuvCallStateMachine::SipMessageCmdData(int var, const char* json) {
  CallMsg msg(CallMsg_User_SipMessageCmdData, static_cast<uint32_t>(var));
  msg.m_QorCustomData = SafeCString(json);
  PushCallMsg(msg);
}

int QuvCallStateMachine::OnSendLocalCandidateResult(uint32_t, int) { return -1; }


void QuvCallStateMachine::SipMessageCmdDataProcess(int var, const char* json) {
  // Without call signalling there is no session to hand the command to.
  QUV_LOG_INFO("SipMessageCmdDataProcess,var=%d,length=%zu", var, json == nullptr ? size_t{0} : std::strlen(json));
}


}  // namespace vantor
