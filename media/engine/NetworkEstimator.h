// The network estimate: one iperf3 UDP client test (libiperf) against a
// measuring server, each of its reports handed to the caller's callback.
// An estimator lives for one call on the caller's thread. The callback slot
// and the last summary's bandwidth are process-wide and unguarded:
// estimates run one at a time.
#pragma once

#include <cstdint>

extern "C" {
// protocol, kind (1 interval, 2 summary), direction (1 sender, 2 receiver),
// start and end in seconds, bytes, bit/s, jitter ms, packets, lost, lost
// percent, average delay.
typedef void (*QuvMediaEstimateCallback)(int protocol, int kind, int direction, double start, double end,
                                         int64_t bytes, double bandwidth, double jitter, unsigned packets,
                                         unsigned lost, double lost_percent, double avg_delay);
}

class NetworkEstimator {
 public:
  // What the test is configured with.
  static constexpr int kDurationSeconds = 5;
  static constexpr double kReportIntervalSeconds = 1.0;
  static constexpr int kBlockBytes = 1400;
  static constexpr uint64_t kRateBitsPerSecond = 4 * 1048576;
  // libiperf's results-display state: the final summary.
  static constexpr int kDisplayResults = 14;

  NetworkEstimator();
  // 0, or -1 (bad arguments, no test), -2 (defaults), -3 (client run),
  // -4 (client end). `interval` only appears in the start line.
  int Start(const char* host, int port, double interval, QuvMediaEstimateCallback callback);

  // One report of the test.
  static int OnIperfReport(int id, int protocol, int state, int sender, double start, double end, int64_t bytes,
                           double bandwidth, double jitter, unsigned packets, unsigned lost, double lostPercent,
                           double avgDelay);
  // The last summary's bandwidth (0 at load).
  static double LastSummaryBandwidth();

 private:
  char host_[128];
  int port_ = 0;
};
