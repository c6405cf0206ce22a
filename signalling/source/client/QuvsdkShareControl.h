// The member that currently steers the local user's shared screen, and the
// clock of the remote-control throttle. Conference notifications set and
// clear the peer; HandleCaptureRcMessageProc sends it the mouse moves.
#pragma once

#include <cstdint>
#include <string>

namespace quvsdk {

void SetRemoteControlPeer(const std::string& member);
std::string GetRemoteControlPeer();

// Milliseconds of a monotonic clock; a test clock also restarts the
// throttle as if no move had been handled yet.
void SetRemoteControlClockForTest(int64_t (*nowMs)());

}  // namespace quvsdk
