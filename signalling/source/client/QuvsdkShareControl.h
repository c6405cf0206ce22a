// The clock of the remote-control throttle. The member that steers the
// local user's shared screen is the client's last conference notification
// text, set and cleared by conference notifications.
#pragma once

#include <cstdint>

namespace quvsdk {

// Milliseconds of a monotonic clock; a test clock also restarts the
// throttle as if no move had been handled yet.
void SetRemoteControlClockForTest(int64_t (*nowMs)());

}  // namespace quvsdk
