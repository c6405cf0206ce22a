// Result codes that the message helpers hand back to the service manager.
#pragma once

namespace vantor::proto {

constexpr int kResultOk = 200;
constexpr int kErrorMissingContent = 171130;  // request lacks what it needs; not sent
constexpr int kErrorCodec = 171132;           // message failed to encode or decode
constexpr int kErrorInflate = 171142;         // received content did not inflate
constexpr int kErrorLoginRefused = 171148;    // login answered with authState 1
constexpr int kErrorMcmEvent = 171149;        // customer-service event code not accepted

}  // namespace vantor::proto
