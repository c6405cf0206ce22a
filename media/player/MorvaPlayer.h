#pragma once
// The media kit's player facade, as far as the kit's other libraries use it
// yet: the one audio output every player of the process shares.

#include <string>

#include "MorvaMediaKit.h"

namespace morva_media_kit {

class MORVA_KIT_API MorvaPlayer {
 public:
  // Moves the shared audio output (and with it every player's sound) to the
  // playout device with this id. A null or empty id keeps the current one.
  // Any thread.
  static bool SetPlayoutDevice(const char* device_id);
  // The id last selected, empty while none was.
  static std::string GetPlayoutDevice();
};

}  // namespace morva_media_kit
