#include "hardware/HardwareDevice.h"

#include <atomic>
#include <cstring>

#include "hardware/HardwareJson.h"
#include "hardware/HardwareUtil.h"

namespace vantor {
namespace {
std::atomic<HardwareVideoSender::ShareCall> g_start{&QuvMedia_StartDesktopShareConnect};
std::atomic<HardwareVideoSender::ShareCall> g_stop{&QuvMedia_StopDesktopShareConnect};
}  // namespace

void HardwareVideoSender::SetShareCallsForTesting(ShareCall start, ShareCall stop) {
  g_start = start != nullptr ? start : &QuvMedia_StartDesktopShareConnect;
  g_stop = stop != nullptr ? stop : &QuvMedia_StopDesktopShareConnect;
}

bool HardwareDeviceRecord::operator==(const HardwareDeviceRecord& other) const {
  return wifiId == other.wifiId && signalIp == other.signalIp && videoPayloadName == other.videoPayloadName &&
         verifyResult == other.verifyResult && videoPort == other.videoPort &&
         localVideoPort == other.localVideoPort && videoSsrc == other.videoSsrc &&
         videoPayloadType == other.videoPayloadType;
}

HardwareDeviceInfo MakeDeviceInfo(const HardwareDeviceRecord& record, int32_t event_type) {
  HardwareDeviceInfo info{};
  hwutil::CopyToBuffer(record.wifiId, info.wifiId, sizeof(info.wifiId));
  hwutil::CopyToBuffer(record.hardwareId, info.hardwareId, sizeof(info.hardwareId));
  hwutil::CopyToBuffer(record.signalIp, info.signalIp, sizeof(info.signalIp));
  hwutil::CopyToBuffer(record.videoPayloadName, info.videoPayloadName, sizeof(info.videoPayloadName));
  info.signalPort = record.signalPort;
  info.videoPort = record.videoPort;
  info.localVideoPort = record.localVideoPort;
  info.videoSsrc = record.videoSsrc;
  info.videoPayloadType = record.videoPayloadType;
  info.verifyResult = record.verifyResult;
  info.eventType = event_type;
  return info;
}

HardwareVideoSender::HardwareVideoSender() {
  std::memset(&record_, 0, sizeof(record_));
  record_.videoChannel = -1;
  record_.captureId = -1;
  record_.videoPayloadType = -1;
  record_.flag = 1;
}

HardwareVideoSender::HardwareVideoSender(const HardwareDeviceRecord& box) : HardwareVideoSender() {
  record_.videoSsrc = box.videoSsrc;
  record_.videoPort = box.videoPort;
  record_.localVideoPort = box.localVideoPort;
  record_.videoPayloadType = box.videoPayloadType;
  // The share record's texts hold 59 bytes and their terminator.
  hwutil::CopyToBuffer(box.videoPayloadName, record_.videoPayloadName, sizeof(record_.videoPayloadName));
  hwutil::CopyToBuffer(box.signalIp, record_.remoteIp, sizeof(record_.remoteIp));
}

std::unique_ptr<HardwareVideoSender> HardwareVideoSender::FromJson(const std::string& json) {
  HardwareDeviceRecord box;
  box.videoSsrc = hwutil::GetJsonInt(json, "videoSsrc");
  box.videoPort = hwutil::GetJsonInt(json, "videoPort");
  box.localVideoPort = hwutil::GetJsonInt(json, "localVideoPort");
  box.videoPayloadType = hwutil::GetJsonInt(json, "videoPayloadType");
  box.videoPayloadName = hwutil::GetJsonText(json, "videoPayloadName");
  box.signalIp = hwutil::GetJsonText(json, "remoteIp");
  if (box.signalIp.empty()) box.signalIp = hwutil::GetJsonText(json, "signalIp");
  return std::make_unique<HardwareVideoSender>(box);
}

HardwareVideoSender::~HardwareVideoSender() {
  // One that was stopped already is not stopped twice.
  if (started_) Stop();
}

bool HardwareVideoSender::Start() {
  std::lock_guard<std::mutex> guard(lock_);
  started_ = g_start.load()(&record_);
  if (!started_) g_stop.load()(&record_);
  return started_;
}

bool HardwareVideoSender::Stop() {
  std::lock_guard<std::mutex> guard(lock_);
  started_ = false;
  return g_stop.load()(&record_);
}

}  // namespace vantor
