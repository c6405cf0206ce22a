#include "cef/shared/common/client_app_other.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>

#include <json/json.h>

#include <cstdio>
#include <memory>

#include "AppDoc.h"
#include "KitFolders.h"
#include "cef/cef_capi.h"
#include "native/LocalStorage.h"

namespace client {
namespace {

constexpr char kCrashCacheKey[] = "crashCache";

std::string Member(const Json::Value& object, const char* key) {
  const Json::Value& value = object[key];
  return value.isString() ? value.asString() : std::string();
}

}  // namespace

std::vector<std::pair<std::string, std::string>> MakeCrashKeys(const CrashInfoInput& input) {
  std::vector<std::pair<std::string, std::string>> keys;
  Json::Value root(Json::objectValue);
  root["contexts"]["device"]["model"] = input.mac;
  root["environment"] = "production";
  root["tags"]["ptype"] = input.process_type;
  root["tags"]["version"] = input.version;
  root["tags"]["target"] = "zud-student";
  Json::Value user(Json::objectValue);
  user["ip_address"] = input.ip;

  if (!input.crash_cache.empty()) {
    Json::CharReaderBuilder builder;
    builder["allowComments"] = false;
    builder["strictRoot"] = true;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value cache;
    std::string errors;
    const std::string& text = input.crash_cache;
    if (!reader->parse(text.data(), text.data() + text.size(), &cache, &errors) || !cache.isObject()) return keys;
    user["id"] = Member(cache, "zudUserId");
    user["username"] = Member(cache, "userName");
    keys.emplace_back("classId", Member(cache, "zudClassId"));
    keys.emplace_back("userId", Member(cache, "zudUserId"));
    keys.emplace_back("userName", Member(cache, "userName"));
    keys.emplace_back("realName", Member(cache, "realName"));
  }
  root["user"] = user;
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  keys.emplace_back("sentry", Json::writeString(writer, root));
  if (input.config_loaded) keys.emplace_back("testMode", "true");
  return keys;
}

void BuildCrashInfoJson(const std::string& process_type) {
  if (!cef_crash_reporting_enabled()) return;
  CrashInfoInput input;
  input.process_type = process_type;
  input.version = GetUiKitVersion();
  input.mac = LocalMacText();
  input.ip = LocalIpText();
  input.crash_cache = ReadLocalStorageFile(kCrashCacheKey);
  input.config_loaded = AppDoc::GetInstance()->IsConfigLoaded();
  for (const auto& [key, value] : MakeCrashKeys(input)) cef_set_crash_key_value(key, value);
}

std::string LocalMacText() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return "";
  std::string mac;
  for (ifaddrs* it = list; it && mac.empty(); it = it->ifa_next) {
    if (!it->ifa_addr || it->ifa_addr->sa_family != AF_PACKET || (it->ifa_flags & IFF_LOOPBACK)) continue;
    const auto* link = reinterpret_cast<const sockaddr_ll*>(it->ifa_addr);
    if (link->sll_halen != 6) continue;
    char text[18];
    std::snprintf(text, sizeof(text), "%02X:%02X:%02X:%02X:%02X:%02X", link->sll_addr[0], link->sll_addr[1],
                  link->sll_addr[2], link->sll_addr[3], link->sll_addr[4], link->sll_addr[5]);
    mac = text;
  }
  freeifaddrs(list);
  return mac;
}

std::string LocalIpText() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return "";
  std::string ip;
  for (ifaddrs* it = list; it && ip.empty(); it = it->ifa_next) {
    if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET || (it->ifa_flags & IFF_LOOPBACK)) continue;
    char text[INET_ADDRSTRLEN];
    const auto* address = reinterpret_cast<const sockaddr_in*>(it->ifa_addr);
    if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof(text))) ip = text;
  }
  freeifaddrs(list);
  return ip;
}

}  // namespace client
