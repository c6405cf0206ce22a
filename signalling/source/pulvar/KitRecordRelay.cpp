#include "pulvar/KitRecordRelay.h"

#include <map>
#include <mutex>
#include <utility>

namespace pulvarsdk {
namespace {

struct Receivers {
  // Taken inside the kit's callback lock when records arrive; never held
  // while calling the kit, so the two locks are always taken in that order.
  std::mutex lock;
  uint64_t next = 1;
  std::map<uint64_t, std::pair<KitRecordRelay::StatisticsReceiver, KitRecordRelay::EventReceiver>> all;
};

Receivers& R() {
  static Receivers* receivers = new Receivers;  // the kit may report while statics go
  return *receivers;
}

void OnStatistics(morva_media_kit::MorvaPlayerStatistics& statistics) {
  Receivers& r = R();
  std::lock_guard<std::mutex> guard(r.lock);
  for (auto& entry : r.all) {
    if (entry.second.first) entry.second.first(statistics);
  }
}

void OnEvent(morva_media_kit::MorvaEventTracking event) {
  Receivers& r = R();
  std::lock_guard<std::mutex> guard(r.lock);
  for (auto& entry : r.all) {
    if (entry.second.second) entry.second.second(event);
  }
}

}  // namespace

uint64_t KitRecordRelay::Add(StatisticsReceiver statistics, EventReceiver events) {
  uint64_t token = 0;
  {
    Receivers& r = R();
    std::lock_guard<std::mutex> guard(r.lock);
    token = r.next++;
    r.all.emplace(token, std::make_pair(std::move(statistics), std::move(events)));
  }
  morva_media_kit::MorvaMediaKit::SetExternalStatisticsCallback(&OnStatistics);
  morva_media_kit::MorvaMediaKit::SetEventTrackinglCallback(&OnEvent);
  return token;
}

void KitRecordRelay::Remove(uint64_t token) {
  Receivers& r = R();
  std::lock_guard<std::mutex> guard(r.lock);
  r.all.erase(token);
}

}  // namespace pulvarsdk
