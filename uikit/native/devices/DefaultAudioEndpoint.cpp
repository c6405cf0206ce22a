#include "native/devices/DefaultAudioEndpoint.h"

#include <cstdint>

#include "devices/VirtualDevices.h"

namespace client {

long SetDefaultAudioEndpoint(const wchar_t* endpointId) {
  if (!endpointId) return E_NOTFOUND;
  std::string id;
  for (const wchar_t* c = endpointId; *c; ++c) {
    // Endpoint ids are ASCII; anything else names no endpoint.
    if (static_cast<std::uint32_t>(*c) > 0x7F) return E_NOTFOUND;
    id += static_cast<char>(*c);
  }
  return SetDefaultAudioEndpoint(id);
}

long SetDefaultAudioEndpoint(const std::string& deviceId) {
  return devices::SetDefaultSpeaker(deviceId) ? 0 : E_NOTFOUND;
}

std::string GetDefaultAudioEndpoint() {
  const std::vector<devices::AudioDevice> speakers = devices::Speakers();
  if (speakers.empty()) return "";
  return speakers[devices::DefaultSpeakerIndex(speakers)].guid;
}

}  // namespace client
