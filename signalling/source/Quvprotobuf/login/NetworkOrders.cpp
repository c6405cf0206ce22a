/*
 * Builds the speed-test report and reads server orders into plain structs, working on the
 * arguments alone. Most optional fields are tested for presence, so a sent 0 is kept; the log
 * order compares with 0 instead, so there a sent 0 counts as not given.
 */
#include "Quvprotobuf/login/NetworkOrders.h"

#include <limits>

namespace vantor::proto {

IpSpeedResultInner MakeSpeedResult(const SpeedMeasurement& m) {
  IpSpeedResultInner r;
  r.set_networktype(m.networkType);
  r.set_host(m.host);
  r.set_port(m.port);
  const double percent = m.lossRatio * 100;
  // A float-to-integer cast outside the target range is undefined; a ratio
  // from a broken measurement must not get there.
  uint32_t lost = 0;
  // NaN fails this test and reports 0, as a negative ratio does; 0.256 reports 25.
  if (percent >= 0) {
    lost = percent < static_cast<double>(std::numeric_limits<uint32_t>::max())
               ? static_cast<uint32_t>(percent)
               : std::numeric_limits<uint32_t>::max();
  }
  r.set_lost(lost);
  if (m.averageDelay >= 0) r.set_averagedelay(static_cast<uint32_t>(m.averageDelay));
  if (m.minDelay >= 0) r.set_mindelay(static_cast<uint32_t>(m.minDelay));
  if (m.maxDelay >= 0) r.set_maxdelay(static_cast<uint32_t>(m.maxDelay));
  return r;
}

TransferOrder ReadTransferOrder(const IpTransferInner& order) {
  return {order.has_type() ? order.type() : 1u, order.has_policy() ? order.policy() : 2u};
}

SpeedTestOrder ReadSpeedTestOrder(const IpSpeedTestInner& order) {
  return {order.policy() == 2, order.has_count() ? order.count() : kDefaultProbeCount,
          order.has_sendintervals() ? order.sendintervals() : kDefaultProbeIntervalMs, order.timeout(),
          order.has_uploadpolicy() ? order.uploadpolicy() : kUploadEachResult};
}

uint32_t ReadIpUpdatePolicy(const IpUpdateInner& order) { return order.has_policy() ? order.policy() : 1u; }

LogUploadOrder ReadLogUploadOrder(const LogUploadInner& order, int64_t now) {
  // Any non-zero nEnablelog makes the order act, but only 1 switches on: 2 gives acts true with
  // enable 0.
  LogUploadOrder o{order.nenablelog() != 0, order.nenablelog() == 1 ? 1 : 0, -1, -1, -1};
  if (order.level() != 0) o.level = static_cast<int>(order.level());
  if (order.loguploadpolicy() != 0) o.policy = static_cast<int>(order.loguploadpolicy());
  // Minutes become seconds, widened before multiplying so that a large timeout cannot wrap: now
  // 1000 and timeout 5 give 1300.
  if (order.timeout() != 0) o.deadline = now + 60 * static_cast<int64_t>(order.timeout());
  return o;
}

}  // namespace vantor::proto
