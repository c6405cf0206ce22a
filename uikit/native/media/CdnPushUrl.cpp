#include "native/media/CdnPushUrl.h"

#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>

#include "AppDoc.h"
#include "business/CBusiDataMgr.h"
#include "util/MD5.h"

namespace client {
namespace {

constexpr std::int64_t kPushValiditySeconds = 86400;
std::atomic<CdnPushClock> g_clock{nullptr};

std::int64_t Now() {
  if (CdnPushClock clock = g_clock.load()) return clock();
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

std::string MakeCdnPushUrl(std::uint64_t class_id, const std::string& user_id, const std::string& key,
                           const std::string& host, const std::string& app_name, std::int64_t now) {
  const std::string class_text = std::to_string(class_id);
  const std::string stream =
      class_text + "_" + user_id + "_" + MD5(class_text + "_" + user_id).HexDigest() + "_" + "1000000";
  char time_text[20] = {0};
  std::snprintf(time_text, sizeof(time_text), "%" PRIX64, static_cast<std::uint64_t>(now + kPushValiditySeconds));
  const std::string signature = MD5(key + stream + time_text).HexDigest();
  return "rtmp://" + host + "/" + app_name + "/" + stream + "?txSecret=" + signature + "&txTime=" + time_text;
}

std::string GetCdnPushUrl() {
  CBusiDataMgr* data = CBusiDataMgr::GetInstance();
  AppDoc* doc = AppDoc::GetInstance();
  const std::string key = doc ? doc->GetCdnPushKey() : std::string();
  const std::string host = doc ? doc->GetCdnPushHost() : std::string();
  const std::string app = doc ? doc->GetCdnPushAppName() : std::string();
  return MakeCdnPushUrl(data->GetClassId(), data->GetUserId(), key, host, app, Now());
}

std::string HidePushSecret(const std::string& url) {
  const std::string key = "txSecret=";
  const size_t query = url.find('?');
  if (query == std::string::npos) return url;
  std::string out = url;
  for (size_t at = out.find(key, query); at != std::string::npos; at = out.find(key, at)) {
    // Only a whole key: after '?' or '&'.
    if (out[at - 1] != '?' && out[at - 1] != '&') {
      at += key.size();
      continue;
    }
    const size_t begin = at + key.size();
    const size_t end = out.find('&', begin);
    out.erase(begin, end == std::string::npos ? std::string::npos : end - begin);
    at = begin;
  }
  return out;
}

void SetCdnPushClockForTesting(CdnPushClock clock) { g_clock = clock; }

}  // namespace client
