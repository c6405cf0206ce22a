#include "native/h5course/H5DelegateHandler.h"

#include <log4cplus/loggingmacros.h>

#include <json/json.h>

#include <cstdint>
#include <cstdlib>

#include "Utility/common/NestingDepth.h"
#include "business/CBusiDataMgr.h"
#include "cef/cef_parser.h"
#include "cef/cef_process_message.h"
#include "native/storage/LocalStorage.h"
#include "native/logging/ModuleLoggers.h"
#include "native/script/V8ValueConvert.h"
#include "native/h5course/H5TavlaMgr.h"
#include "native/pulvar/CPulvarMgr.h"
#include "native/userstatus/UserClassStatusMgr.h"

namespace client {
namespace {

constexpr char kNotAString[] = "Invalid arguments; first expeccting a string";

// The user id text as a number: its low 32 bits, 0 when it is none.
int UserIdLow32() {
  const std::string text = CBusiDataMgr::GetInstance()->GetUserId();
  const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
  return static_cast<int>(static_cast<std::uint32_t>(value));
}

void SendToBrowser(const char* name) {
  CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
  CefRefPtr<CefBrowser> browser = context ? context->GetBrowser() : nullptr;
  if (browser) browser->SendProcessMessage(PID_BROWSER, CefProcessMessage::Create(name));
}

}  // namespace

H5DelegateHandler::H5DelegateHandler() : logger_(log4cplus::Logger::getInstance(logger_names::kH5DelegateHandler)) {
  LOG4CPLUS_DEBUG(logger_, reinterpret_cast<std::uintptr_t>(this) << " new H5DelegateHandler");
}

H5DelegateHandler::~H5DelegateHandler() {
  LOG4CPLUS_DEBUG(logger_, reinterpret_cast<std::uintptr_t>(this) << " delete H5DelegateHandler");
}

bool H5DelegateHandler::Execute(const CefString& name, CefRefPtr<CefV8Value>, const CefV8ValueList& arguments,
                                CefRefPtr<CefV8Value>&, CefString& exception) {
  const std::string function = name;
  std::string args_text;
  if (!arguments.empty()) {
    if (CefRefPtr<CefValue> list = V8ValuesToCefValue(arguments)) args_text = CefWriteJSON(list, JSON_WRITER_DEFAULT);
  }
  LOG4CPLUS_DEBUG(logger_, "Execute " << function << "(" << args_text << ")");
  if (function != "AcJs_get_encode" && function != "h5DataReport" && function != "AcJs_get_func") return false;
  CBusiDataMgr* busi = CBusiDataMgr::GetInstance();
  if (busi->IsPrepareLesson()) return true;
  if (arguments.empty() || !arguments[0]->IsString()) {
    exception = kNotAString;
    return true;
  }
  const std::string text = arguments[0]->GetStringValue();
  if (function == "AcJs_get_encode") {
    const std::string class_id = std::to_string(busi->GetClassId());
    H5Course::SendH5Course(UserIdLow32(), class_id.c_str(), text.c_str());
  } else if (function == "h5DataReport") {
    ReportH5Data(text);
  } else {
    RunFunctions(text);
  }
  return true;
}

void H5DelegateHandler::ReportH5Data(const std::string& text) {
  Json::Value root;
  const bool read = vantor::JsonDepthAllowed(text) &&
                    vantor::JsonReadOrRefuse([&] { return Json::Reader().parse(text, root, true); });
  if (!read || !root.isArray()) return;
  for (Json::Value element : root) {
    if (element.isNull()) element = Json::Value(Json::objectValue);
    if (!element.isObject()) continue;
    element["client_record"] = "living";
    pulvar::CPulvarMgr::GetInstance()->PulvarH5Courseware(element.toStyledString());
  }
}

void H5DelegateHandler::RunFunctions(const std::string& text) {
  Json::Value root;
  // One level more than the text itself.
  if (vantor::JsonNestingDepth(text) >= vantor::kMaxNestingDepth - 1 ||
      !vantor::JsonReadOrRefuse([&] { return Json::Reader().parse("{\"data\":" + text + "}", root, true); }) ||
      !root.isObject() || !root["data"].isArray()) {
    return;
  }
  CBusiDataMgr* busi = CBusiDataMgr::GetInstance();
  for (const Json::Value& entry : root["data"]) {
    if (!entry.isObject() || !entry["type"].isString()) continue;
    const std::string type = entry["type"].asString();
    if (type == "pksync") {
      H5Course::SendSyncH5PKGroup(UserIdLow32(), static_cast<int>(static_cast<std::uint32_t>(busi->GetClassId())),
                                  busi->GetGroupId());
      return;
    }
    if (type == "fullscreen") {
      const Json::Value& status = entry["status"];
      if (status.isString() && status.asString() == "0") {
        WriteLocalStorageFile("windowSize", "1");
        SendToBrowser("MaxmizeWindow");
      } else if (status.isString() && status.asString() == "1") {
        WriteLocalStorageFile("windowSize", "0");
        SendToBrowser("RestoreWindow");
      }
      return;
    }
    if (type == "refresh") {
      pulvar::CPulvarMgr::GetInstance()->PulvarLog("zud_refresh", 3, "RefreshClient", 128, 6030000, "");
      UserClassStatusMgr::GetInstance()->SetClassReason(QOR_CLASS_REASON_REFRESH);
      busi->BusinessBeforeRefresh();
      SendToBrowser("onRefreshClient");
    }
  }
}

}  // namespace client
