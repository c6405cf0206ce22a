#include "Collectors.h"

namespace vantor_pulvar_reportor {
namespace {

void Named(Collector* collector, const char* name, int32_t type) {
  collector->name = name;
  collector->type = type;
}

}  // namespace

// Payloads of the built-in collectors are not produced yet: each leaves its
// buffer null.
CollectorDeviceWindows::CollectorDeviceWindows() { Named(this, "windows_device_info_collector", 1); }
void CollectorDeviceWindows::Collect(char**, int32_t*) {}

RtmpSDKInfoCollector::RtmpSDKInfoCollector() { Named(this, "rtc_sdk_collector", 201); }
void RtmpSDKInfoCollector::Collect(char**, int32_t*) {}

RtcSDKInfoCollector::RtcSDKInfoCollector() { Named(this, "rtc_sdk_collector", 201); }
void RtcSDKInfoCollector::Collect(char**, int32_t*) {}

RtcConfigCollector::RtcConfigCollector() { Named(this, "rtc_config_collector", 100); }
void RtcConfigCollector::Collect(char**, int32_t*) {}

RtcStatisticsCollector::RtcStatisticsCollector() { Named(this, "rtc_collector", 101); }
void RtcStatisticsCollector::Collect(char**, int32_t*) {}

RtmpStatisticsCollector::RtmpStatisticsCollector() { Named(this, "rtmp_collector", 102); }
void RtmpStatisticsCollector::Collect(char**, int32_t*) {}

}  // namespace vantor_pulvar_reportor
