#pragma once
// The teacher's CDN publish address for the class held in the business
// data: a stream named after class and user, signed with the configured
// CDN key and valid for one day.

#include <cstdint>
#include <string>

namespace client {

// Seconds since 1970 (UTC); tests inject one.
using CdnPushClock = std::int64_t (*)();

// "rtmp://host/app/<class>_<user>_<md5(class_user)>_1000000?txSecret=..&txTime=..".
// Never fails: missing settings or data give empty segments.
std::string GetCdnPushUrl();
// The same from given parts (the time is the build time, before the day
// is added).
std::string MakeCdnPushUrl(std::uint64_t class_id, const std::string& user_id, const std::string& key,
                           const std::string& host, const std::string& app_name, std::int64_t now);
// The address with the value of its "txSecret" query key left out, for logs.
std::string HidePushSecret(const std::string& url);

void SetCdnPushClockForTesting(CdnPushClock clock);

}  // namespace client
