#pragma once
// The system's default playback device for the console role: the speaker
// the page selects becomes it, so sound from other parts of the client
// (every opener of "the default speaker") follows the choice. Here the
// device layer's table of speakers holds it, by endpoint id.

#include <string>


namespace client {

// Not a known endpoint (HRESULT_FROM_WIN32(ERROR_NOT_FOUND)).
constexpr long E_NOTFOUND = static_cast<long>(static_cast<int>(0x80070490u));

// A COM result: 0 once the device is the default (also when it already
// was); a negative code, and nothing changed, for an id no endpoint has.
long SetDefaultAudioEndpoint(const wchar_t* endpointId);
// The same for a UTF-8 id.
long SetDefaultAudioEndpoint(const std::string& deviceId);
// The endpoint id of the default speaker now ("" when none is listed).
std::string GetDefaultAudioEndpoint();

}  // namespace client
