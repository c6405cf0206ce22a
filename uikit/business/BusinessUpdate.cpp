// The update check against the cloud business interface and the marker file
// the crash reporter reads.
#include <json/json.h>
#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <fstream>
#include <sstream>
#include <mutex>
#include <string>

#include "KitFolders.h"
#include "Utility/common/NestingDepth.h"
#include "business/Business.h"
#include "business/BusinessSignature.h"
#include "business/CBusiDataMgr.h"
#include "helper/KitTimerServer.h"
#include "native/logging/ModuleLoggers.h"
#include "native/pulvar/CPulvarMgr.h"
#include "util/HttpHelper.h"

namespace client {
namespace business {
namespace {

constexpr int64_t kUpdateCheckDelayMs = 40;

// Fetched by name at each use; log4cplus returns the same logger for the same name, so nothing has
// to be kept here.
log4cplus::Logger Logger() { return log4cplus::Logger::getInstance(logger_names::kBusiness); }

// Guards g_ca_file, which a test may set while a check runs on another thread.
std::mutex g_ca_lock;
std::string g_ca_file;

// The signature authorises requests for its second: logs show it masked.
std::string MaskSignature(const std::string& url) {
  // The cut keeps the four characters of "sig=" and resumes at the next '&': "?sig=AB12&ts=5"
  // becomes "?sig=***&ts=5". With no '&' after it the rest of the URL is dropped, and a URL
  // without "sig=" comes back unchanged.
  const std::string::size_type at = url.find("sig=");
  if (at == std::string::npos) return url;
  const std::string::size_type end = url.find('&', at);
  return url.substr(0, at + 4) + "***" + (end == std::string::npos ? "" : url.substr(end));
}

}  // namespace

// An empty path removes the override, since checkAppUpdate sets a CA file only when the text is
// not empty.
void SetUpdateCaFileForTesting(const std::string& path) {
  std::lock_guard<std::mutex> guard(g_ca_lock);
  g_ca_file = path;
}

void ScheduleAppUpdateCheck() { KitTimerServer().AddTimer(kUpdateCheckDelayMs, checkAppUpdate); }

// Posts the kit version to the client server and passes the answer to the page as
// "onUpdateVersion". The post runs on the calling thread, and the page gets the event on failure
// too.
void checkAppUpdate() {
  const std::string version = GetUiKitVersion();
  Json::Value request;
  request["action"] = "checkUpgradeV2";
  request["appType"] = "0";
  request["version"] = version;
  const std::string body = request.toStyledString();
  std::string sig, auth;
  const std::string url = MakeClientServerUrl(sig, auth);
  LOG4CPLUS_INFO(Logger(), "checkAppUpdate. url = " << MaskSignature(url) << ", body :" << body);

  HttpHelper http;
  {
    // The lock covers only the copy of the path into the request object; it is released before the
    // post, so a slow server cannot block SetUpdateCaFileForTesting.
    std::lock_guard<std::mutex> guard(g_ca_lock);
    if (!g_ca_file.empty()) http.SetCaFile(g_ca_file);
  }
  std::string response;
  long status = 0;
  const int result = http.PostWithAuth(url, body, response, auth, status);
  // Both a transport error and an HTTP status other than 200 count as failure. The page then gets
  // an object holding only current_version, still with code 200, so the missing upgrade fields are
  // what tells it apart.
  if (result != 0 || status != 200) {
    Json::Value current;
    current["current_version"] = version;
    NotifyResponse("onUpdateVersion", current.toStyledString().c_str(), 200, -1);
    pulvar::CPulvarMgr::GetInstance()->PulvarLog("zud_update", 1, "checkAppUpdate", __LINE__, static_cast<int>(status),
                                                 "checkAppUpdate faild.");
    LOG4CPLUS_ERROR(Logger(), "checkAppUpdate faild. res = " << result << " http = " << status);
    return;
  }
  LOG4CPLUS_DEBUG(Logger(), "checkAppUpdate ok. response = " << response);
  Json::Value answer;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::istringstream in(response);
  // The depth test comes first, so that a too deeply nested answer never reaches the recursive
  // parser.
  if (!vantor::JsonDepthAllowed(response) ||
      !vantor::JsonReadOrRefuse([&] { return Json::parseFromStream(builder, in, &answer, &errors); })) {
    LOG4CPLUS_DEBUG(Logger(), "checkAppUpdate. JSON error.");
    // Drops whatever a failed parse left behind; the null value then becomes an empty object
    // below.
    answer = Json::Value();
  }
  // Another kind of answer than an object cannot take the key.
  if (!answer.isObject()) answer = Json::Value(Json::objectValue);
  // Set after parsing, so the local version replaces a key of the same name in the answer.
  answer["current_version"] = version;
  NotifyResponse("onUpdateVersion", answer.toStyledString().c_str(), 200, -1);
}

void WriteMarkFile() {
  CBusiDataMgr* busi = CBusiDataMgr::GetInstance();
  Json::Value mark;
  const int role = busi->GetRole();
  // Any role other than teacher or assistant, kRoleNone included, is written as "student".
  mark["roler"] = role == kRoleTeacher ? "teacher" : role == kRoleAssistant ? "assistant" : "student";
  mark["classid"] = Json::UInt64(busi->GetClassId());
  mark["ssoid"] = busi->GetUserId();
  mark["app_version"] = busi->GetAppVersion();
  const std::string folder = DataFolder();
  if (folder.empty()) return;
  // The name is appended directly, so the folder text must end with its separator. An earlier
  // marker is replaced as a whole.
  std::ofstream out(folder + "markfile.json", std::ios::out | std::ios::trunc);
  if (!out) return;
  out << mark.toStyledString();
  out.flush();
}

}  // namespace business
}  // namespace client
