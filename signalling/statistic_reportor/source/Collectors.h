#pragma once
// The reporter's built-in collectors.

#include "Collector.h"

namespace vantor_pulvar_reportor {

class CollectorDeviceWindows : public Collector {
 public:
  CollectorDeviceWindows();
  void Collect(char** buffer, int32_t* length) override;
};

class RtmpSDKInfoCollector : public Collector {
 public:
  RtmpSDKInfoCollector();
  void Collect(char** buffer, int32_t* length) override;
};

class RtcSDKInfoCollector : public Collector {
 public:
  RtcSDKInfoCollector();
  void Collect(char** buffer, int32_t* length) override;
};

class RtcConfigCollector : public Collector {
 public:
  RtcConfigCollector();
  void Collect(char** buffer, int32_t* length) override;
};

class RtcStatisticsCollector : public Collector {
 public:
  RtcStatisticsCollector();
  void Collect(char** buffer, int32_t* length) override;
};

class RtmpStatisticsCollector : public Collector {
 public:
  RtmpStatisticsCollector();
  void Collect(char** buffer, int32_t* length) override;
};

}  // namespace vantor_pulvar_reportor
