#pragma once
// The kit's process-wide timer server. It lives for the process; Start
// does nothing while its thread runs.

#include "helper/TimerServer.h"

namespace client {
helper::TimerServer& KitTimerServer();
}  // namespace client
