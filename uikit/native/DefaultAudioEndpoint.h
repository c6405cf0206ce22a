#pragma once
// The system's default audio output for the console role. Here the kit's
// own record of it: players that follow the default speaker read it.

#include <string>

namespace client {

// 0 (S_OK) once the device is the default; a negative code for an empty id.
// The id is UTF-8, as all text here.
long SetDefaultAudioEndpoint(const std::string& deviceId);
std::string GetDefaultAudioEndpoint();

}  // namespace client
