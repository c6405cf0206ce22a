#pragma once
// The signature the kit puts on its requests to the cloud business
// interface: an MD5 over the application key, secret and the server-adjusted
// time, and the authorisation text the request carries beside it.

#include <cstdint>
#include <string>

namespace client {
namespace business {

// sig: upper-case hex MD5 of AppID + AppToken + ts; auth: Base64 of
// "AppID:ts"; ts = local seconds since 1970 + the record's server offset.
void make_sig_auth(std::string& sig, std::string& auth);
std::string MakeCloudDriverUrl(std::string& sig, std::string& auth);
std::string MakeClientServerUrl(std::string& sig, std::string& auth);

// Seconds since 1970 (UTC); null restores the system clock.
using SignClock = int64_t (*)();
void SetSignClockForTesting(SignClock clock);

}  // namespace business
}  // namespace client
