#pragma once
// The reporter's built-in collectors (sources in collectors/).

#include <cstdint>
#include <string>

#include "Collector.h"
#include "MorvaMediaKit.h"

namespace vantor_pulvar_reportor {

// The operating system as the device collector reports it; built once per
// process.
struct OsInfo {
  uint32_t major = 0;
  uint32_t minor = 0;
  uint32_t build = 0;
  std::string versionName;
  std::string editionName;
  std::string architectureName;
  std::string text;  // "<version> <edition> <architecture> <major>.<minor>.<build>"
};

// What the version query gives; productInfo is GetProductInfo's answer,
// asked for majors 6 and 10 only.
struct OsVersionInputs {
  uint32_t major = 0;
  uint32_t minor = 0;
  uint32_t build = 0;
  uint16_t suiteMask = 0;
  uint8_t productType = 0;
  uint16_t architecture = 0;
  uint32_t productInfo = 0;
};
OsInfo BuildOsInfo(const OsVersionInputs& inputs);
// The process's record (first one published wins); a copy.
OsInfo CurrentOsInfo();

// The processor brand text; by default the CPUID brand leaves (empty on
// processors without them). Tests may put a source of their own; null
// goes back to CPUID.
using CpuBrandSource = std::string (*)();
void SetCpuBrandSource(CpuBrandSource source);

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

// Reports from the media kit's records, as they come (through the SDK's
// relay of the kit's slots); its periodic Collect yields nothing.
class RtmpStatisticsCollector : public Collector {
 public:
  RtmpStatisticsCollector();
  ~RtmpStatisticsCollector() override;
  void Collect(char** buffer, int32_t* length) override;

  void HandlePlayerStatistics(morva_media_kit::MorvaPlayerStatistics& statistics);
  void HandleEventTracking(morva_media_kit::MorvaEventTracking event);

 private:
  void Deliver(char* buffer, int32_t length, int32_t type);
  uint64_t relay_token_ = 0;
};

}  // namespace vantor_pulvar_reportor
