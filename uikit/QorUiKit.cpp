/*
 * Implements the exported entry points as a thin layer over the client namespace.
 * libQorClientInitialize has to come first, because it fixes the folders and sets up logging that
 * the later calls use. libEnterClassRoomEx turns its JSON into the same record that
 * libEnterClassRoom receives ready-made, stores a copy for later, and both end in
 * EnterClassRoomCommon. libCheckMachine goes straight to ShowBrowser on a thread of its own.
 */
#include "QorUiKit.h"

#include <json/json.h>
#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <mutex>
#include <thread>

#include "AppDoc.h"
#include "EnterClassRoom.h"
#include "KitFolders.h"
#include "Logging.h"
#include "ShowBrowser.h"
#include "cef/cef_capi.h"
#include "cef/cefclient/browser/main_context.h"
#include "cef/cefclient/browser/root_window_manager.h"
#include "cef/shared/renderer/client_app_renderer.h"
#include "native/storage/LocalStorage.h"
#include "util/BrokenPipe.h"
#include "win32/version.h"

#ifndef QOR_UIKIT_VERSION_MAJOR
// Only MAJOR is tested, so a build that sets the version must define all four numbers together.
#define QOR_UIKIT_VERSION_MAJOR 0
#define QOR_UIKIT_VERSION_MINOR 0
#define QOR_UIKIT_VERSION_PATCH 0
#define QOR_UIKIT_VERSION_BUILD 0
#endif
QOR_VERSION_RESOURCE(QOR_UIKIT_VERSION_MAJOR, QOR_UIKIT_VERSION_MINOR, QOR_UIKIT_VERSION_PATCH,
                     QOR_UIKIT_VERSION_BUILD);

namespace {

constexpr char kCrashCacheKey[] = "crashCache";
constexpr int kEnterParamCount = 12;

log4cplus::Logger Logger() { return log4cplus::Logger::getInstance("QorUiKit"); }

std::mutex g_config_lock;
qor_config g_config;

}  // namespace

QOR_UIKIT_API void libQorSetCallBack(const qor_callbacks* callbacks) { client::SetLauncherCallbacks(callbacks); }

QOR_UIKIT_API void libQorClientInitialize(const qor_config& config) {
  client::IgnoreBrokenPipe();
  {
    std::lock_guard<std::mutex> guard(g_config_lock);
    g_config = config;
  }
  // The folders must be fixed before the branch below, since the clean-up and the log file both
  // read them.
  client::InitKitFolders();
  CefRefPtr<CefCommandLine> command_line = CefCommandLine::GetGlobalCommandLine();
  if (command_line->HasSwitch("type") && command_line->GetSwitchValue("type") == "renderer") {
    // The sweep runs before the log is opened; afterwards it could delete an old QorUiKit.log that
    // the appender already holds open.
    client::CleanOldLogs();
    client::InitLogging();
  } else {
    client::DropLogging();
  }
  LOG4CPLUS_INFO(Logger(), "UiKit version:" << client::GetUiKitVersion());
}

QOR_UIKIT_API std::int32_t libEnterClassRoom(const _qor_authinfo* auth) {
  return EnterClassRoomCommon(auth, nullptr, false);
}

QOR_UIKIT_API std::int32_t libEnterClassRoomEx(const char* json) {
  if (!json) return 1;
  log4cplus::Logger logger = Logger();
  LOG4CPLUS_DEBUG(logger, "libEnterClassRoomEx : " << client::RedactEntryJson(json));

  Json::Value root;
  _qor_authinfo auth;
  K12Params k12;
  int counted = 0;
  if (client::ParseEnterJson(json, root, auth, k12, counted) != 0) {
    LOG4CPLUS_ERROR(logger, "libEnterClassRoomEx. JSON error.");
    return 2;
  }

  // The token is removed from a copy before it is written to local storage; the document object
  // further down still gets the full text.
  Json::Value cache = root;
  cache.removeMember("zudAppToken");
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  WriteLocalStorageFile(kCrashCacheKey, Json::writeString(writer, cache));

  // Too few parameters are logged but do not stop the entry: a count of 11 gives the error line
  // and then goes on.
  if (counted < kEnterParamCount) LOG4CPLUS_ERROR(logger, "libEnterClassRoomEx. Missing param.");
  client::AppDoc* doc = client::AppDoc::GetInstance();
  doc->SetEnterParams(json);

  cef_set_crash_key_value("classId", auth.classId);
  cef_set_crash_key_value("userId", std::to_string(auth.userId));
  cef_set_crash_key_value("userName", auth.userName);
  cef_set_crash_key_value("realName", auth.realName);
  // The key is set only when a configuration was loaded; otherwise it is left unset rather than
  // set to "false".
  if (doc->IsConfigLoaded()) cef_set_crash_key_value("testMode", "true");

  return EnterClassRoomCommon(&auth, &k12, true);
}

QOR_UIKIT_API void libLeaveClassRoom() {}

QOR_UIKIT_API const char* libQorVersion() {
  // The string is allocated once and never freed, so the returned pointer stays valid even while
  // exit handlers run.
  static const std::string* version = new std::string(client::GetUiKitVersion());
  return version->c_str();
}

QOR_UIKIT_API void libCheckMachine(std::int32_t) {
  std::thread browser([] { client::ShowBrowser(client::kCheckMachineUrl); });
  // The join keeps the caller blocked until ShowBrowser returns. When a browser is already
  // running, that is as soon as its window has been raised.
  browser.join();
}

QOR_UIKIT_API HWND libGetMainWindow() {
  client::MainContext* context = client::MainContext::Get();
  if (!context) return nullptr;
  // The active root window belongs to the browser thread; this reads the
  // copy that the manager keeps under its lock.
  return client::GetMainWindowHandle();
}

QOR_UIKIT_API bool libHasSwitchType(const char* name) {
  if (!name) return false;
  return CefCommandLine::GetGlobalCommandLine()->HasSwitch(name);
}
