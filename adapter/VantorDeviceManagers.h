#pragma once
// The in-house device managers' pieces that tests reach: the network test's
// result function and the microphone's energy handler.

#include <cstdint>

namespace vantor {

// The SDK's network-test report: status 1 while testing, 2 when finished.
void VantorNetworkTestResult(int protocol, int status, int isSend, int64_t start, int64_t end, int64_t bytes,
                             double bandwidth, double jitter, int64_t packets, int64_t lostPackets,
                             double lossPercent, double rtt);
// The SDK's audio energy report of the captured audio.
void VantorAudioEnergyFeedback(int energy);

}  // namespace vantor
