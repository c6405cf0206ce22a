#include "EnterClassRoom.h"

#include <json/json.h>
#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <cstdlib>
#include <memory>
#include <cctype>
#include <thread>

#include "AppDoc.h"
#include "ShowBrowser.h"
#include "cef/cef_capi.h"
#include "win32/synch.h"

namespace client {
namespace {

log4cplus::Logger Logger() { return log4cplus::Logger::getInstance("QorUiKit"); }

// Browser process: no "type" switch, or "type" is "browser".
bool IsBrowserProcess() {
  CefRefPtr<CefCommandLine> command_line = CefCommandLine::GetGlobalCommandLine();
  return !command_line->HasSwitch("type") || command_line->GetSwitchValue("type") == "browser";
}

std::string Escape(const std::string& value) { return cef_uriencode(value, true); }

bool TakeString(const Json::Value& root, const char* key, std::string& out) {
  const Json::Value& value = root[key];
  if (!value.isString()) return false;
  out = value.asString();
  return true;
}

}  // namespace

std::string BuildStartQuery(const _qor_authinfo& auth, const K12Params* k12) {
  // Every value is escaped so that none can add keys or a fragment.
  std::string query = "appId=" + Escape(auth.appId);
  query += "&token=" + Escape(auth.token);
  query += "&schoolId=" + Escape(auth.schoolId);
  query += "&classId=" + Escape(auth.classId);
  query += "&mainClassId=" + Escape(auth.mainClassId);
  query += "&userName=" + Escape(auth.userName);
  query += "&realName=" + Escape(auth.realName);
  query += "&userId=" + std::to_string(auth.userId);
  if (k12) {
    query += "&productId=" + Escape(k12->productId);
    query += "&liveId=" + Escape(k12->liveId);
    query += "&pathId=" + Escape(k12->pathId);
    query += "&sid=" + Escape(k12->sid);
  }
  return query;
}

std::string RedactStartPage(const std::string& start_page) {
  std::string out = start_page;
  for (const char* key : {"?token=", "&token="}) {
    std::size_t at = out.find(key);
    while (at != std::string::npos) {
      const std::size_t begin = at + 7;
      const std::size_t end = out.find_first_of("&#", begin);
      out.replace(begin, (end == std::string::npos ? out.size() : end) - begin, "***");
      at = out.find(key, begin + 3);
    }
  }
  return out;
}

std::string RedactEntryJson(const std::string& json) {
  static const std::string kKey = "\"zudAppToken\"";
  std::string out = json;
  std::size_t at = out.find(kKey);
  while (at != std::string::npos) {
    std::size_t i = at + kKey.size();
    while (i < out.size() && std::isspace(static_cast<unsigned char>(out[i]))) ++i;
    if (i >= out.size() || out[i] != ':') {
      at = out.find(kKey, i);
      continue;
    }
    ++i;
    while (i < out.size() && std::isspace(static_cast<unsigned char>(out[i]))) ++i;
    std::size_t end = i;
    if (end < out.size() && out[end] == '"') {
      for (++end; end < out.size() && out[end] != '"'; ++end) {
        if (out[end] == '\\') ++end;
      }
      end = end < out.size() ? end + 1 : out.size();
    } else {
      while (end < out.size() && out[end] != ',' && out[end] != '}' &&
             !std::isspace(static_cast<unsigned char>(out[end]))) {
        ++end;
      }
    }
    out.replace(i, end - i, "\"***\"");
    at = out.find(kKey, i + 5);
  }
  return out;
}

int ParseEnterJson(const char* json, Json::Value& root, _qor_authinfo& auth, K12Params& k12, int& counted) {
  Json::CharReaderBuilder builder;
  builder["allowComments"] = true;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  const std::string text(json);
  // jsoncpp throws on what it refuses (nesting past its limit): bad JSON too.
  try {
    if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors) || !root.isObject()) return 2;
  } catch (const std::exception&) {
    return 2;
  }

  auth = _qor_authinfo();
  k12 = K12Params();
  counted = 0;
  std::string user_id;
  if (TakeString(root, "zudUserId", user_id)) {
    ++counted;
    auth.userId = std::atoi(user_id.c_str());
  }
  const std::pair<const char*, std::string*> texts[] = {
      {"zudAccId", &auth.schoolId},    {"zudClassId", &auth.classId},     {"userName", &auth.userName},
      {"realName", &auth.realName},    {"zudAppId", &auth.appId},         {"zudAppToken", &auth.token},
      {"zudMainClassId", &auth.mainClassId}, {"productId", &k12.productId}, {"liveId", &k12.liveId},
      {"sid", &k12.sid},
  };
  for (const auto& [key, out] : texts) {
    if (TakeString(root, key, *out)) ++counted;
  }
  TakeString(root, "groupId", auth.groupId);
  std::string integral;
  if (TakeString(root, "integralInfo", integral)) {
    Json::Value info;
    std::unique_ptr<Json::CharReader> inner(builder.newCharReader());
    try {
      if (inner->parse(integral.data(), integral.data() + integral.size(), &info, &errors) && info.isObject() &&
          TakeString(info, "pathId", k12.pathId)) {
        ++counted;
      }
    } catch (const std::exception&) {
      // An unreadable integralInfo names no path, as one that does not parse.
    }
  }
  return 0;
}

}  // namespace client

int EnterClassRoomCommon(const _qor_authinfo* auth, const K12Params* k12, bool utf8) {
  log4cplus::Logger logger = client::Logger();
  LOG4CPLUS_DEBUG(logger, "EnterClassRoomCommon start");
  (void)utf8;  // texts of both entries are UTF-8 on this platform

  HANDLE alive_mutex = nullptr;
  const bool browser_process = client::IsBrowserProcess();
  if (browser_process) alive_mutex = CreateMutexA(nullptr, TRUE, client::kClientAliveMutex);

  std::string start_page;
  if (auth) {
    start_page = client::AppDoc::GetInstance()->GetTransitionPage() + "?" + client::BuildStartQuery(*auth, k12);
    LOG4CPLUS_INFO(logger, "EnterClass URL " << client::RedactStartPage(start_page));
  }
  std::thread browser([start_page] { client::ShowBrowser(start_page); });
  browser.join();

  if (alive_mutex) {
    ReleaseMutex(alive_mutex);
    CloseHandle(alive_mutex);
  }
  LOG4CPLUS_DEBUG(logger, "EnterClassRoomCommon end");
  return 0;
}
