#pragma once
// The media kit keeps one player-statistics slot and one event-tracking
// slot per process. The relay holds both and hands every record to each
// receiver registered with it, so the telemetry bridge and the reporter's
// RTMP collector both hear the kit; removing a receiver removes only that
// one.

#include <cstdint>
#include <functional>

#include "MorvaMediaKit.h"

namespace pulvarsdk {

class KitRecordRelay {
 public:
  using StatisticsReceiver = std::function<void(morva_media_kit::MorvaPlayerStatistics&)>;
  using EventReceiver = std::function<void(morva_media_kit::MorvaEventTracking)>;

  // Registers a receiver of either record (one may be empty) and puts the
  // relay into the kit's two slots. Returns the token that removes it.
  static uint64_t Add(StatisticsReceiver statistics, EventReceiver events);
  // Once this returns, the receiver is not running and is never called
  // again. Must not be called from a receiver.
  static void Remove(uint64_t token);
};

}  // namespace pulvarsdk
