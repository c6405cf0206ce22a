// The two code tables of the client object's queues: which procedure
// delivers a record of a code. A code without a procedure is dropped.
#pragma once

#include <cstdint>

#include "client/ClientQor.h"

namespace quvsdk {

// Codes of the callback queue, delivered on the pool threads.
EventProc FindCallBackProc(uint32_t code);
// Codes of the receive-message queue, delivered in order on its thread.
EventProc FindReceiveMsgProc(uint32_t code);

// Test seam: the procedure that both tables answer for a code, ahead of
// their own (null removes it).
void SetDispatchOverrideForTest(uint32_t code, EventProc proc);

}  // namespace quvsdk
