#include "native/h5course/CTransferMgr.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <json/json.h>
#include <openssl/evp.h>

#include <chrono>
#include <functional>

#include "Utility/common/NestingDepth.h"
#include "cef/cef_task.h"
#include "cef/cef_v8.h"
#include "cef/shared/renderer/client_app_renderer.h"
#include "native/logging/ModuleLoggers.h"

namespace H5Course {

namespace {
log4cplus::Logger TransferLogger() { return log4cplus::Logger::getInstance(client::logger_names::kTransferManager); }

std::string Base64(const std::string& text) {
  std::string out(4 * ((text.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&out[0]),
                                reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

int g_call_number = 0;  // renderer thread

// Calls the receiver of every page context; `target_of` picks it from the
// context's global object (null skips the context).
void CallInEveryPage(const std::string& function_name, const SharedText& text,
                     const std::function<CefRefPtr<CefV8Value>(CefRefPtr<CefV8Value>)>& target_of) {
  client::ClientAppRenderer::ForEachInstance([&](CefRefPtr<CefV8Context> context) {
    if (!context || !context->IsValid() || !context->Enter()) return;
    // Every context visited takes a number, found receiver or not.
    const int number = g_call_number++;
    CefRefPtr<CefV8Value> global = context->GetGlobal();
    CefRefPtr<CefV8Value> target = global ? target_of(global) : nullptr;
    if (target && target->HasValue(function_name)) {
      CefRefPtr<CefV8Value> function = target->GetValue(function_name);
      if (function && function->IsFunction()) {
        function->ExecuteFunction(target, {CefV8Value::CreateInt(number), CefV8Value::CreateString(*text)});
      }
    }
    context->Exit();
  });
}

}  // namespace

void CallPageFunction(const std::string& object_name, const std::string& function_name, SharedText text) {
  if (!text) return;
  if (!CefCurrentlyOn(TID_RENDERER)) {
    CefPostTask(TID_RENDERER, qor::cef::MakeTask([object_name, function_name, text] {
                  CallPageFunction(object_name, function_name, text);
                }));
    return;
  }
  CallInEveryPage(function_name, text, [&](CefRefPtr<CefV8Value> global) -> CefRefPtr<CefV8Value> {
    if (object_name.empty() || !global->HasValue(object_name)) return global;
    CefRefPtr<CefV8Value> object = global->GetValue(object_name);
    return object && object->IsValid() ? object : nullptr;
  });
}

void CallH5WbSdkEncode(SharedText text) {
  if (!text) return;
  if (!CefCurrentlyOn(TID_RENDERER)) {
    CefPostTask(TID_RENDERER, qor::cef::MakeTask([text] { CallH5WbSdkEncode(text); }));
    return;
  }
  CallInEveryPage("commTypeGetEncode", text, [](CefRefPtr<CefV8Value> global) -> CefRefPtr<CefV8Value> {
    if (!global->HasValue("H5WbSDK")) return nullptr;
    CefRefPtr<CefV8Value> object = global->GetValue("H5WbSDK");
    return object && object->IsValid() ? object : nullptr;
  });
}

CTransferMgr::CTransferMgr() { LOG4CPLUS_DEBUG(TransferLogger(), "Construct TransferManager"); }

CTransferMgr* CTransferMgr::GetInstance() {
  static auto* manager = new CTransferMgr;  // lives as long as the process: page tasks may still reach it
  return manager;
}

void CTransferMgr::TransferMsg(int64_t, bool whiteboard, const char* json, bool queued) {
  Json::Value message;
  const std::string text = json ? json : "";
  const bool read = vantor::JsonDepthAllowed(text) &&
                    vantor::JsonReadOrRefuse([&] { return Json::Reader().parse(text, message, true); });
  if (!read || !message.isObject()) {
    LOG4CPLUS_DEBUG(TransferLogger(), "TransferMsg json error");
    return;
  }
  if (!queued) {
    NotifyJs(whiteboard, message);
    return;
  }
  std::lock_guard<std::mutex> guard(lock_);
  if (stop_) return;  // not in a class: dropped
  (whiteboard ? whiteboard_queue_ : courseware_queue_).append(std::move(message));
}

bool CTransferMgr::NotifyJs(bool whiteboard, const Json::Value& value) {
  const std::string text = value.toStyledString();
  auto encoded = std::make_shared<const std::string>(Base64(text));
  if (whiteboard) {
    CallH5WbSdkEncode(encoded);
  } else {
    CallPageFunction("", "comm_type_get_encode", encoded);
  }
  LOG4CPLUS_DEBUG(TransferLogger(), "TransferMsg call js. function = "
                                        << (whiteboard ? "commTypeGetEncode" : "comm_type_get_encode")
                                        << ", param = " << text);
  return true;
}

void CTransferMgr::Initialize(int interval_ms) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    interval_ms_ = interval_ms;
    stop_ = false;
  }
  std::lock_guard<std::mutex> guard(thread_lock_);
  if (thread_.joinable()) {
    LOG4CPLUS_DEBUG(TransferLogger(), "TransferManager is workking");
    return;
  }
  LOG4CPLUS_DEBUG(TransferLogger(), "TransferManager start work");
  thread_ = std::thread(&CTransferMgr::NativeToJsOnTime, this);
}

void CTransferMgr::StopThread() {
  std::lock_guard<std::mutex> guard(lock_);
  stop_ = true;
  wake_.notify_all();
}

void CTransferMgr::WaitThreadExit() {
  {
    std::lock_guard<std::mutex> guard(thread_lock_);
    if (thread_.joinable()) thread_.join();
  }
  LOG4CPLUS_DEBUG(TransferLogger(), "Stop transferMsg");
}

bool CTransferMgr::IsWorking() {
  std::lock_guard<std::mutex> guard(thread_lock_);
  return thread_.joinable();
}

void CTransferMgr::NativeToJsOnTime() {
  for (;;) {
    std::unique_lock<std::mutex> guard(lock_);
    if (stop_) break;
    wake_.wait_for(guard, std::chrono::milliseconds(interval_ms_), [this] { return stop_; });
    if (stop_) break;
    if (whiteboard_queue_.empty() && courseware_queue_.empty()) continue;
    // One call per channel, whiteboard first.
    if (!whiteboard_queue_.empty()) {
      NotifyJs(true, whiteboard_queue_);
      whiteboard_queue_ = Json::Value(Json::arrayValue);
    }
    if (!courseware_queue_.empty()) {
      NotifyJs(false, courseware_queue_);
      courseware_queue_ = Json::Value(Json::arrayValue);
    }
    LOG4CPLUS_DEBUG(TransferLogger(), "TransferMsg call js");
  }
  std::lock_guard<std::mutex> guard(lock_);
  whiteboard_queue_ = Json::Value(Json::arrayValue);
  courseware_queue_ = Json::Value(Json::arrayValue);
}

}  // namespace H5Course
