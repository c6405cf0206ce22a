/*
 * Gathers what a crash report should say about this process and hands it to CEF as crash keys.
 * BuildCrashInfoJson drives it: CollectCrashInfo reads the device, version, local storage and
 * configuration state into one plain struct, MakeCrashKeys turns that struct into ordered pairs,
 * and each pair is then set. MakeCrashKeys works from its argument alone, so equal input gives
 * equal keys.
 */
#include "cef/shared/common/client_app_other.h"

#include <json/json.h>

#include <cstdio>
#include <memory>

#include "AppDoc.h"
#include "KitFolders.h"
#include "Utility/common/NestingDepth.h"
#include "cef/cef_capi.h"
#include "native/devices/HardDeviceInfo.h"
#include "native/storage/LocalStorage.h"

namespace client {
namespace {

constexpr char kCrashCacheKey[] = "crashCache";

std::string Member(const Json::Value& object, const char* key) {
  // A missing key reads as null and a number is not converted, so {"zudUserId": 7} gives an empty
  // text. The value passed in must already be known to be an object, as jsoncpp refuses key
  // lookups on arrays and scalars.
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
    // As the browser's parser: text after the object makes it no object.
    builder["failIfExtra"] = true;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value cache;
    std::string errors;
    const std::string& text = input.crash_cache;
    // The depth check stands first so that text nested too deeply never reaches the parser.
    const bool read = vantor::JsonDepthAllowed(text) && vantor::JsonReadOrRefuse([&] {
      return reader->parse(text.data(), text.data() + text.size(), &cache, &errors);
    });
    // Text that is present but unusable yields no keys at all, not even "sentry" or "testMode".
    // Empty text skips this block instead and still gets "sentry", with only the IP in its user
    // part.
    if (!read || !cache.isObject()) {
      return keys;
    }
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

CrashInfoInput CollectCrashInfo(const std::string& process_type) {
  CrashInfoInput input;
  input.process_type = process_type;
  input.version = GetUiKitVersion();
  HardDeviceInfo* device = HardDeviceInfo::GetInstance();
  input.mac = device->GetMAC();
  input.ip = device->GetIP();
  input.crash_cache = ReadLocalStorageFile(kCrashCacheKey);
  input.config_loaded = AppDoc::GetInstance()->IsConfigLoaded();
  return input;
}

void BuildCrashInfoJson(const std::string& process_type) {
  // Asked first, so that with reporting off neither the hardware nor local storage is read.
  if (!cef_crash_reporting_enabled()) return;
  for (const auto& [key, value] : MakeCrashKeys(CollectCrashInfo(process_type))) cef_set_crash_key_value(key, value);
}

}  // namespace client
