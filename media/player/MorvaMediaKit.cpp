#include "MorvaMediaKit.h"

#include <mutex>

namespace morva_media_kit {
namespace {

constexpr int kFirstTrackedCode = 2000000;

struct Slots {
  std::mutex lock;  // the kit's callback lock
  std::function<void(MorvaPlayerStatistics&)> statistics;
  std::function<void(MorvaEventTracking)> eventTracking;
  morva_pulvar::MorvaPulvarCallback pulvar;
  int32_t nextPlayerId = 1000;
};

Slots& TheSlots() {
  static Slots* slots = new Slots;  // players may report while statics go
  return *slots;
}

}  // namespace

const char* MorvaMediaKit::Version() { return "morva_media_version v0.1.7.4"; }

void MorvaMediaKit::SetExternalStatisticsCallback(std::function<void(MorvaPlayerStatistics&)> callback) {
  MorvaUtil::Instance().SetStatisticsCallback(std::move(callback));
}

void MorvaMediaKit::SetEventTrackinglCallback(std::function<void(MorvaEventTracking)> callback) {
  MorvaUtil::Instance().SetEventTrackingCallback(std::move(callback));
}

int MorvaMediaKit::SetPulvarCallback(morva_pulvar::MorvaPulvarCallback callbacks) {
  MorvaUtil::Instance().SetPulvarCallback(std::move(callbacks));
  return 0;
}

MorvaUtil& MorvaUtil::Instance() {
  static MorvaUtil* util = new MorvaUtil;
  return *util;
}

void MorvaUtil::SetStatisticsCallback(std::function<void(MorvaPlayerStatistics&)> callback) {
  Slots& s = TheSlots();
  std::lock_guard<std::mutex> guard(s.lock);
  s.statistics = std::move(callback);
}

void MorvaUtil::SetEventTrackingCallback(std::function<void(MorvaEventTracking)> callback) {
  Slots& s = TheSlots();
  std::lock_guard<std::mutex> guard(s.lock);
  s.eventTracking = std::move(callback);
}

void MorvaUtil::SetPulvarCallback(morva_pulvar::MorvaPulvarCallback callbacks) {
  Slots& s = TheSlots();
  std::lock_guard<std::mutex> guard(s.lock);
  s.pulvar = std::move(callbacks);
}

morva_pulvar::MorvaPulvarCallback MorvaUtil::GetPulvarCallback() {
  Slots& s = TheSlots();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.pulvar;
}

int32_t MorvaUtil::NextPlayerId() {
  Slots& s = TheSlots();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.nextPlayerId++;
}

void MorvaUtil::ReportStatistics(MorvaPlayerStatistics& statistics) {
  Slots& s = TheSlots();
  std::lock_guard<std::mutex> guard(s.lock);
  if (s.statistics) s.statistics(statistics);
}

void MorvaUtil::OnLogMessage(int code, const std::string& line) {
  if (code < kFirstTrackedCode) return;
  Slots& s = TheSlots();
  std::lock_guard<std::mutex> guard(s.lock);
  if (s.eventTracking) s.eventTracking(MorvaEventTracking{0, "", line.c_str(), code});
}

}  // namespace morva_media_kit
