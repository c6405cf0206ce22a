// What the server's network orders mean once absent fields take the values
// the client gives them, and the client's speed-test report.
#pragma once

#include <cstdint>
#include <string>

#include "login/IpSpeedResult.pb.h"
#include "login/IpSpeedTest.pb.h"
#include "login/IpTransfer.pb.h"
#include "login/IpUpdate.pb.h"
#include "login/LogUpload.pb.h"

namespace vantor::proto {

constexpr uint32_t kDefaultProbeCount = 10;
constexpr uint32_t kDefaultProbeIntervalMs = 1000;
constexpr uint32_t kUploadEachResult = 2;

struct SpeedMeasurement {
  uint32_t networkType = 0;
  std::string host;
  uint32_t port = 0;
  double lossRatio = 0;  // 0..1
  int averageDelay = -1;  // negative: not measured
  int minDelay = -1;
  int maxDelay = -1;
};

// Fields 1, 3, 4 and 5 always; each delay only when not negative. The loss
// is the ratio times 100, cut to an integer.
IpSpeedResultInner MakeSpeedResult(const SpeedMeasurement& m);

struct TransferOrder {
  uint32_t type;    // 1 connector, 2 LVS, 3 file server
  uint32_t policy;  // 1 reconnect now, else use it next time
};
TransferOrder ReadTransferOrder(const IpTransferInner& order);

struct SpeedTestOrder {
  bool listedServers;  // policy 2: probe serverAddr, else own connectors
  uint32_t count;
  uint32_t sendIntervalsMs;
  uint32_t timeOutMs;  // 0: the service core's own time-out
  uint32_t uploadPolicy;
};
SpeedTestOrder ReadSpeedTestOrder(const IpSpeedTestInner& order);

// 1 (wait for pending requests, then reconnect) when absent.
uint32_t ReadIpUpdatePolicy(const IpUpdateInner& order);

struct LogUploadOrder {
  bool acts;        // false: nEnablelog 0 or absent, the order does nothing
  int enable;       // 1 on, 0 off
  int level;        // -1 when not given
  int policy;       // -1 when not given
  int64_t deadline; // seconds; -1 when not given
};
// `now` is the time of receipt in seconds.
LogUploadOrder ReadLogUploadOrder(const LogUploadInner& order, int64_t now);

}  // namespace vantor::proto
