#pragma once
// The in-house device managers' pieces that tests reach: the network test's
// result function and the microphone's energy handler.

#include <cstdint>

namespace vantor {

// The SDK's network-test report: status 1 while testing, 2 when finished.
// The SDK's StartAnalysisNetwork takes it as its result function.
void VantorNetworkTestResult(int protocol, int status, int isSend, double start, double end, int64_t bytes,
                             double bandwidth, double jitter, unsigned packets, unsigned lostPackets,
                             double lossPercent, double rtt);
// The SDK's audio energy report of the captured audio.
void VantorAudioEnergyFeedback(int energy);

}  // namespace vantor
