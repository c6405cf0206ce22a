// A classroom box as the link knows it, the record the application's
// device callback receives, and the desktop video sender to one box.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "QuvMedia.h"

namespace vantor {

struct HardwareDeviceRecord {
  std::string wifiId;
  std::string hardwareId;
  std::string signalIp;
  std::string videoPayloadName;
  int32_t signalPort = 0;
  int32_t verifyResult = -1;  // -1 no answer yet, 1 accepted
  int32_t videoPort = 0;
  int32_t localVideoPort = 0;
  int32_t videoSsrc = 0;
  int32_t videoPayloadType = -1;
  uint64_t lastSeen = 0;  // NowMs64 of the last announcement; 0 never

  // The hardware id, the signal port and lastSeen take no part.
  bool operator==(const HardwareDeviceRecord& other) const;
  bool operator!=(const HardwareDeviceRecord& other) const { return !(*this == other); }
};

enum HardwareDeviceEvent : int32_t { kDeviceAdded = 1, kDeviceRemoved = 2, kDeviceChanged = 3 };

// Texts are cut to 63 bytes and always terminated.
struct HardwareDeviceInfo {
  char wifiId[64];
  char hardwareId[64];
  char signalIp[64];
  char videoPayloadName[64];
  int32_t signalPort;
  int32_t videoPort;
  int32_t localVideoPort;
  int32_t videoSsrc;
  int32_t videoPayloadType;
  int32_t verifyResult;
  int32_t eventType;
};
static_assert(sizeof(HardwareDeviceInfo) == 284, "device record layout");

HardwareDeviceInfo MakeDeviceInfo(const HardwareDeviceRecord& record, int32_t event_type);

// The desktop video to one box, over the media engine's share calls. Start
// and Stop take the sender's own lock.
class HardwareVideoSender {
 public:
  explicit HardwareVideoSender(const HardwareDeviceRecord& box);
  // The same record from a JSON text ("remoteIp", else "signalIp").
  static std::unique_ptr<HardwareVideoSender> FromJson(const std::string& json);
  ~HardwareVideoSender();
  HardwareVideoSender(const HardwareVideoSender&) = delete;
  HardwareVideoSender& operator=(const HardwareVideoSender&) = delete;

  // On failure the engine's share is stopped again at once.
  bool Start();
  bool Stop();
  bool started() const { return started_; }
  const ShareConnectRecord& record() const { return record_; }

  // The engine's share calls; tests put others in (null: the engine's).
  using ShareCall = bool (*)(ShareConnectRecord* record);
  static void SetShareCallsForTesting(ShareCall start, ShareCall stop);

 private:
  HardwareVideoSender();

  std::mutex lock_;
  bool started_ = false;
  ShareConnectRecord record_;
};

}  // namespace vantor
