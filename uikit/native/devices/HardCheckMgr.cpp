#include "native/devices/HardCheckMgr.h"

#include <json/json.h>
#include <log4cplus/loggingmacros.h>

#include <mutex>

#include "business/CBusiDataMgr.h"
#include "native/devices/HardCheckDevice.h"
#include "native/logging/ModuleLoggers.h"

namespace client {
namespace {

const V8ObjectTraits kHardCheck{"HardCheckMgr",
                                logger_names::kV8MediaSDKHardCheckMgr,
                                "HardCheckMgrHandler",
                                logger_names::kV8MediaSDKHardCheckMgrHandler,
                                // In the order the page's object gets them.
                                {"SetResult", "GetResult", "GetOSCheckStatus", "GetOS", "GetMAC", "GetCPU", "GetIP"},
                                {},
                                &HardCheckMgr::Registry(),
                                "Invalid attribute, must a function",
                                "HardCheckMgr::OnProcessSDKMessage",
                                "  ",
                                true,
                                log4cplus::DEBUG_LOG_LEVEL,
                                "OnProcessSDKMessage context is nullptr. maybe has released",
                                false,
                                nullptr,
                                nullptr,
                                false,
                                nullptr,
                                " new ",
                                " delete ",
                                true,
                                true};

// The device-change function stays registered while any device-check
// object lives: a page that reloads its frame must not silence the others.
std::mutex g_count_lock;
int g_count = 0;

}  // namespace

V8ObjectSet& HardCheckMgr::Registry() {
  static auto* registry = new V8ObjectSet;
  return *registry;
}

HardCheckMgr::HardCheckMgr(std::int64_t context_id) : V8ScriptObject(kHardCheck, nullptr, nullptr, context_id) {
  std::lock_guard<std::mutex> guard(g_count_lock);
  if (g_count++ == 0) hard_check::RegisterDeviceChanges();
}

HardCheckMgr::~HardCheckMgr() { Leave(); }

// A closed page's objects wait for the engine's collection; its device
// events end with its context.
void HardCheckMgr::OnForgetContext() { Leave(); }

void HardCheckMgr::Leave() {
  std::lock_guard<std::mutex> guard(g_count_lock);
  if (!counted_) return;
  counted_ = false;
  if (--g_count == 0) hard_check::UnregisterDeviceChanges();
}

std::string HardCheckMgr::ResultText() {
  CBusiDataMgr* busi = CBusiDataMgr::GetInstance();
  Json::Value value(Json::objectValue);
  value["infor"] = busi->GetCheckInfor();
  value["result"] = busi->GetCheckResult();
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "\t";
  builder["emitUTF8"] = true;
  return Json::writeString(builder, value) + "\n";
}

void HardCheckMgr::Call(const std::string& method, const CefV8ValueList& args, CefRefPtr<CefV8Value>& retval,
                        CefString& exception) {
  if (method == "SetResult") {
    if (args.size() < 2 || !args[0]->IsInt()) {
      exception = "Invalid arguments; first param is integer ";
    } else if (!args[1]->IsString()) {
      exception = "Invalid arguments; second expecting a string";
    }
    if (!exception.empty()) {
      LOG4CPLUS_ERROR(logger_, exception);
      return;
    }
    CBusiDataMgr* busi = CBusiDataMgr::GetInstance();
    busi->SetCheckResult(args[0]->GetIntValue());
    busi->SetCheckInfor(args[1]->GetStringValue());
    LOG4CPLUS_DEBUG(logger_, "返回值");
  } else if (method == "GetResult") {
    const std::string text = ResultText();
    retval = CefV8Value::CreateString(text);
    LOG4CPLUS_DEBUG(logger_, "返回值" << text);
  } else if (method == "GetOSCheckStatus") {
    const int role = !args.empty() && args[0]->IsUInt() ? static_cast<int>(args[0]->GetUIntValue()) : 1;
    const int status = hard_check::OSCheckStatus(role);
    retval = CefV8Value::CreateInt(status);
    LOG4CPLUS_DEBUG(logger_, "返回值" << status);
  } else if (method == "GetIP") {
    const std::string ip = hard_check::IP();
    retval = CefV8Value::CreateString(ip);
    LOG4CPLUS_DEBUG(logger_, "返回值" << ip);
  } else {
    const std::string text = method == "GetOS"    ? hard_check::OS()
                             : method == "GetCPU" ? hard_check::CPU()
                                                  : hard_check::MAC();
    retval = CefV8Value::CreateString(text);
    LOG4CPLUS_DEBUG(logger_, "返回值 " << text);
  }
}

}  // namespace client
