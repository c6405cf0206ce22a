#include "native/pages/V8CoursesMgr.h"

#include <log4cplus/loggingmacros.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "native/logging/ModuleLoggers.h"

namespace client {

namespace {

std::atomic<std::int64_t> g_next_id{0};

std::mutex& InstanceLock() {
  static auto* lock = new std::mutex;
  return *lock;
}
std::map<std::int64_t, V8CoursesMgr*>& Instances() {
  static auto* instances = new std::map<std::int64_t, V8CoursesMgr*>;
  return *instances;
}

const V8ObjectTraits kCourses{"V8CoursesMgr",
                              logger_names::kV8CoursesMgr,
                              "V8CoursesMgrHandler",
                              logger_names::kV8CoursesMgrHandler,
                              {"GetTopFolder", "uploadFile", "deleteUpload", "checkCoursewareFiles"},
                              {"GetTopFolder", "onGetCourses", "onCreateTable", "onBeginCoursewareRsp",
                               "onEndCoursewareRsp", "onUpdateCoursewareRsp", "onAddCoursewareRsp", "onSelectFile",
                               "onDownloadState", "onUploadState", "onUpdatePageNum", "onStatusChanged",
                               "onBeginCoursewareNtf", "onUpdateCoursewareNtf", "onControlMedia", "onGotoPage",
                               "onShowDocNative", "onPlayPPT", "onGetH5Courses", "onOpenCourseware",
                               "onEndCoursewareNtf"},
                              &V8CoursesMgr::Registry(),
                              "Invalid attribute, must a function",
                              "client::V8CoursesMgr::OnProcessSDKMessage",
                              "  ",
                              true,
                              log4cplus::ERROR_LOG_LEVEL,
                              "OnProcessSDKMessage context is nullptr. maybe has released",
                              false,
                              nullptr,
                              nullptr,
                              false,
                              "client::V8CoursesMgr",
                              " new ",
                              " delete ",
                              true,
                              true,
                              false};

std::string Address(const void* p) { return std::to_string(reinterpret_cast<std::uintptr_t>(p)); }

}  // namespace

V8ObjectSet& V8CoursesMgr::Registry() {
  static auto* registry = new V8ObjectSet;
  return *registry;
}

void V8CoursesMgr::AddInstance(std::int64_t id, V8CoursesMgr* object) {
  std::lock_guard<std::mutex> guard(InstanceLock());
  Instances()[id] = object;
}

void V8CoursesMgr::RemoveInstance(std::int64_t id) {
  std::lock_guard<std::mutex> guard(InstanceLock());
  Instances().erase(id);
}

CefRefPtr<V8CoursesMgr> V8CoursesMgr::FindInstance(std::int64_t id) {
  std::lock_guard<std::mutex> guard(InstanceLock());
  auto it = Instances().find(id);
  if (it == Instances().end() || !it->second->AddRefIfAlive()) return nullptr;
  CefRefPtr<V8CoursesMgr> held(it->second);
  it->second->Release();
  return held;
}

V8CoursesMgr::V8CoursesMgr(ClientAppRenderer::DelegateSet* delegates, std::int64_t context_id)
    : V8ScriptObject(kCourses, delegates, nullptr, context_id), delegates_(delegates), id_(g_next_id++) {
  LOG4CPLUS_DEBUG(logger_, Address(this) << " new V8CoursesMgr id=" << id_);
  AddInstance(id_, this);
}

V8CoursesMgr::~V8CoursesMgr() {
  // Out of the registry first: a delivery already posted finds nothing.
  RemoveInstance(id_);
  // Waits for a notification that is running under the listener lock.
  course::UnregisterCourseBusiness(this);
  LOG4CPLUS_DEBUG(logger_, Address(this) << " delete V8CoursesMgr id=" << id_);
  ignored_.clear();
  player_ = nullptr;
}

void V8CoursesMgr::AddSubObjects(CefRefPtr<CefV8Value> object) {
  player_ = new CoursePlayer(delegates_, context_id_);
  object->SetValue("coursePlayerManager", player_->GetV8Object(), V8_PROPERTY_ATTRIBUTE_NONE);
  ignored_.insert("onLoadLocalImageStatus");
  course::RegisterCourseBusiness(this);
}

void V8CoursesMgr::Call(const std::string& method, const CefV8ValueList& args, CefRefPtr<CefV8Value>& retval,
                        CefString& exception) {
  if (method == "GetTopFolder") {
    if (args.size() < 3) {
      exception = "Invalid arguments; expecting three arguments";
      return;
    }
    if (!args[0]->IsString()) {
      exception = "Invalid arguments; first expeccting a string";
      return;
    }
    if (!args[1]->IsInt()) {
      exception = "Invalid arguments; second expeccting a int";
      return;
    }
    if (!args[2]->IsBool()) {
      exception = "Invalid arguments; third expeccting a bool";
      return;
    }
    const std::string text = args[0]->GetStringValue();
    const std::int64_t folderId = std::strtoll(text.c_str(), nullptr, 10);
    const int folderType = args[1]->GetIntValue();
    const bool recover = args[2]->GetBoolValue();
    LOG4CPLUS_DEBUG(logger_, "GetTopFolder " << folderId << ", folderType : " << folderType
                                             << ", recover : " << recover);
    course::CoursesMgr::GetInstance()->GetTopFolder(folderId, folderType, recover);
  } else if (method == "uploadFile") {
    CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
    CefRefPtr<CefBrowser> browser = context ? context->GetBrowser() : nullptr;
    if (browser) browser->SendProcessMessage(PID_BROWSER, CefProcessMessage::Create("SelectFileMessage"));
  } else if (method == "deleteUpload") {
    LeaveUntimed();
    if (args.size() != 4) {
      exception = "Invalid arguments; expecting four arguments";
      return;
    }
    for (const auto& arg : args) (void)arg->GetUIntValue();
  } else if (method == "checkCoursewareFiles") {
    LeaveUntimed();
    retval = CefV8Value::CreateBool(true);
  }
}

bool V8CoursesMgr::Set(const CefString& name, CefRefPtr<CefV8Value> object, CefRefPtr<CefV8Value> value,
                       CefString& exception) {
  if (value && value->IsFunction() && dynamic_cast<V8ScriptObjectHandler*>(value->GetFunctionHandler().get())) {
    return false;
  }
  return V8ScriptObject::Set(name, object, value, exception);
}

bool V8CoursesMgr::OnProcessMessageReceived(CefRefPtr<ClientAppRenderer>, CefRefPtr<CefBrowser>, CefProcessId,
                                            CefRefPtr<CefProcessMessage> message) {
  if (!message) return false;
  const std::string name = message->GetName();
  if (name == "SelectFileMessage" || ignored_.count(name)) return true;
  // Offered to the page at once: no listener lock is held here.
  V8ScriptObject::Deliver(this, message->Copy());
  return false;
}

void V8CoursesMgr::BusinessResponse(const char* name, const char* msg, int code) {
  if (!name || !msg) return;
  LOG4CPLUS_DEBUG(logger_, "BusinessResponse : " << name << ", msg = " << msg << ", code = " << code);
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(name);
  message->GetArgumentList()->SetString(0, msg);
  message->GetArgumentList()->SetInt(1, code);
  OnProcessSDKMessage(id_, message);
}

void V8CoursesMgr::UpdateCoursePage(int64_t courseId, int page) {
  LOG4CPLUS_DEBUG(logger_, "update pagenum, id = " << courseId << ", pageNum = " << page);
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("onUpdatePageNum");
  message->GetArgumentList()->SetString(0, std::to_string(courseId));
  message->GetArgumentList()->SetInt(1, page);
  OnProcessSDKMessage(id_, message);
}

void V8CoursesMgr::OnStatuChanged(int64_t courseId, int status) {
  LOG4CPLUS_DEBUG(logger_, "V8CoursesMgr::OnStatuChanged, id = " << courseId << ", nstatu = " << status);
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("onStatusChanged");
  message->GetArgumentList()->SetString(0, std::to_string(courseId));
  message->GetArgumentList()->SetInt(1, status);
  OnProcessSDKMessage(id_, message);
}

void V8CoursesMgr::OnProcessSDKMessage(std::int64_t id, CefRefPtr<CefProcessMessage> message) {
  if (!message) return;
  // Always posted: a delivery raised inside a player call would otherwise
  // run under the course manager's listener lock.
  CefPostTask(TID_RENDERER, qor::cef::MakeTask([id, message] {
                CefRefPtr<V8CoursesMgr> object = FindInstance(id);
                if (!object) {
                  LOG4CPLUS_ERROR(log4cplus::Logger::getInstance(logger_names::kV8CoursesMgr),
                                  "OnProcessSDKMessage V8CoursesMgr is nullptr. maybe has released");
                  return;
                }
                V8ScriptObject::Deliver(object, message);
              }));
}

}  // namespace client
