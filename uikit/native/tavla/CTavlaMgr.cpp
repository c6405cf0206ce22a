#include "native/tavla/CTavlaMgr.h"

#include <log4cplus/loggingmacros.h>

#include <json/json.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <thread>
#include <vector>

#include "business/CBusiDataMgr.h"
#include "cef/cef_parser.h"
#include "cef/cef_task.h"
#include "cef/shared/renderer/qor_message.h"
#include "native/ModuleLoggers.h"
#include "native/V8ValueConvert.h"
#include "native/course/CanversBridge.h"
#include "native/course/CoursesMgr.h"
#include "native/h5course/H5TavlaMgr.h"
#include "native/pulvar/CPulvarMgr.h"
#include "native/tavla/TavlaCallBack.h"
#include "native/tavla/TavlaMgr.h"
#include "util/SteadyStopwatch.h"

namespace client {
namespace {

constexpr char kBadAttribute[] = "Invalid attribute, must a function";
constexpr char kBadArguments[] = "Invalid arguments; ";
constexpr float kUnitScale = 1.00001f;

const char* const kMethods[] = {"SetUserID",     "JoinRoom",        "LeaveRoom",           "ScrollActive",
                                "OnMouseActive", "CanvasOperation", "DidChangeView",       "SelectPaintMode",
                                "SetPaintColor", "SaveBlackBoard",  "SetTextModel",        "AddText",
                                "SetNativeTavlaStatu", "AcJs_get_encode", "AcJs_set_tavla", "AcJs_share_doc"};
const char* const kEvents[] = {"onJoinRoom",       "onOpenglSuport",  "onViewPort", "commTypeGetEncodeH5",
                               "onCreateTextView", "onSaveBlackBord", "onSetUuid",  "onChangePdf"};

// Every live object, for the release of a context's page functions.
std::mutex& LiveLock() {
  static auto* lock = new std::mutex;
  return *lock;
}
std::set<CTavlaMgr*>& Live() {
  static auto* live = new std::set<CTavlaMgr*>;
  return *live;
}

std::uint64_t ThreadNumber() {
  return static_cast<std::uint64_t>(std::hash<std::thread::id>()(std::this_thread::get_id()));
}

bool IsEvent(const std::string& name) {
  for (const char* event : kEvents)
    if (name == event) return true;
  return false;
}

bool IsString(const CefV8ValueList& args, size_t i) { return args.size() > i && args[i]->IsString(); }
bool IsInt(const CefV8ValueList& args, size_t i) { return args.size() > i && args[i]->IsInt(); }

}  // namespace

CTavlaMgr::CTavlaMgr(ClientAppRenderer::DelegateSet* delegates, CefRefPtr<CefBrowser>, std::int64_t context_id)
    : ClientAppRenderer::Delegate(delegates),
      logger_(log4cplus::Logger::getInstance(logger_names::kCTavlaMgr)),
      context_id_(context_id) {
  CBusiDataMgr::GetInstance()->SetNativeTavlaStatus(true);
  {
    std::lock_guard<std::mutex> guard(LiveLock());
    Live().insert(this);
  }
  LOG4CPLUS_DEBUG(logger_, reinterpret_cast<std::uintptr_t>(this) << " New CTavlaMgr");
}

CTavlaMgr::~CTavlaMgr() {
  tavla::RemoveSdkCallBack(this);
  {
    std::lock_guard<std::mutex> guard(LiveLock());
    Live().erase(this);
  }
  LOG4CPLUS_DEBUG(logger_, reinterpret_cast<std::uintptr_t>(this) << " delete CTavlaMgr");
}

void CTavlaMgr::ForgetContext(std::int64_t context_id) {
  // Renderer main thread, where the objects also go: none goes meanwhile.
  // The functions are let go after every lock, as one may hold its object.
  std::vector<CefRefPtr<CefV8Value>> gone;
  std::lock_guard<std::mutex> guard(LiveLock());
  for (CTavlaMgr* object : Live()) {
    if (object->context_id_ != context_id) continue;
    std::lock_guard<std::mutex> events(object->events_lock_);
    for (auto& entry : object->events_) gone.push_back(entry.second);
    object->events_.clear();
  }
}

CefRefPtr<CefV8Value> CTavlaMgr::BuildScriptObject() {
  CefRefPtr<CefV8Value> object = CefV8Value::CreateObject(this, this);
  CefRefPtr<CTavlaMgrHandler> handler = new CTavlaMgrHandler(this);
  for (const char* method : kMethods) {
    object->SetValue(method, CefV8Value::CreateFunction(method, handler.get()), V8_PROPERTY_ATTRIBUTE_NONE);
  }
  object->SetUserData(this);
  tavla::AddSdkCallBack(this);
  return object;
}

bool CTavlaMgr::CanOperate() {
  CBusiDataMgr* busi = CBusiDataMgr::GetInstance();
  switch (busi->GetRole()) {
    case kRoleTeacher:
      return true;
    case kRoleStudent:
      return false;
    case kRoleAssistant:
      return busi->GetClassId() != busi->GetMainClassId();
    default:
      return true;
  }
}

bool CTavlaMgr::Execute(const CefString& name, CefRefPtr<CefV8Value>, const CefV8ValueList& arguments,
                        CefRefPtr<CefV8Value>& retval, CefString& exception) {
  const std::string method = name;
  std::string args_text;
  if (CefRefPtr<CefValue> list = V8ValuesToCefValue(arguments)) args_text = CefWriteJSON(list, JSON_WRITER_DEFAULT);
  LOG4CPLUS_DEBUG(logger_, "Execute " << method << ": " << args_text);
  const SteadyStopwatch watch;
  CBusiDataMgr* busi = CBusiDataMgr::GetInstance();
  if (method != "OnMouseActive") {
    LOG4CPLUS_DEBUG(logger_, "Execute " << method << "(" << args_text << ")");
  } else if (!busi->GetNativeTavlaStatus()) {
    return true;
  }
  TavlaMgr* board = TavlaMgr::GetInstance();
  const CefV8ValueList& a = arguments;
  auto reject = [&](const std::string& text) {
    exception = text;
    return true;
  };
  bool timed = true;
  int line = 0;  // the call site, for the slow-call report

  if (method == "SetUserID") {
    if (a.size() != 1 || !a[0]->IsString()) return reject("Invalid arguments; SetUserID");
    line = __LINE__, retval = CefV8Value::CreateInt(board->SetUserID(a[0]->GetStringValue().c_str()));
  } else if (method == "JoinRoom") {
    if (a.size() != 1 || !a[0]->IsInt()) return reject("Invalid arguments; JoinRoom");
    line = __LINE__, retval = CefV8Value::CreateInt(board->JoinRoom(static_cast<std::int64_t>(a[0]->GetIntValue())));
  } else if (method == "LeaveRoom") {
    line = __LINE__, retval = CefV8Value::CreateInt(board->LeaveRoom() ? 1 : 0);
  } else if (method == "ScrollActive") {
    if (!CanOperate()) return true;
    if (a.size() != 2) return reject("Invalid arguments; ScrollActive Num");
    if (!a[0]->IsInt()) return reject("Invalid arguments; ScrollActive first. must be int");
    if (!a[1]->IsInt() && !a[1]->IsDouble()) return reject("Invalid arguments; ScrollActive. second param");
    const double distance = a[1]->IsInt() ? static_cast<double>(a[1]->GetIntValue()) : a[1]->GetDoubleValue();
    retval = CefV8Value::CreateInt(board->ScrollActive(a[0]->GetIntValue(), distance, scale_.load()));
    timed = false;
  } else if (method == "SetNativeTavlaStatu") {
    if (a.size() != 1 || !a[0]->IsBool()) return reject("Invalid arguments; SetNativeTavlaStatu");
    busi->SetNativeTavlaStatus(a[0]->GetBoolValue());
    timed = false;
  } else if (method == "DidChangeView") {
    if (a.size() != 2 || !IsInt(a, 0) || !IsInt(a, 1)) return reject("Invalid arguments; DidChangeView");
    board->OnDidchangeView(a[0]->GetIntValue(), a[1]->GetIntValue());
    retval = CefV8Value::CreateInt(0);
    timed = false;
  } else if (method == "OnMouseActive") {
    if (!CanOperate()) return true;
    if (a.size() != 3 || !IsInt(a, 0) || !IsInt(a, 1) || !IsInt(a, 2))
      return reject("Invalid arguments; OnMouseActive");
    line = __LINE__, board->PushMouseAction(a[0]->GetIntValue(), a[1]->GetIntValue(), a[2]->GetIntValue());
    retval = CefV8Value::CreateInt(0);
  } else if (method == "CanvasOperation") {
    if (!CanOperate()) return true;
    if (a.size() != 1 || !a[0]->IsString()) return reject("Invalid arguments; CanvasOperation");
    line = __LINE__, board->CanvasOperation(a[0]->GetStringValue().c_str());
    retval = CefV8Value::CreateInt(0);
  } else if (method == "SelectPaintMode") {
    if (!CanOperate()) return true;
    if (a.size() != 2 || !IsInt(a, 0) || !IsInt(a, 1)) return reject("Invalid arguments; SelectMode");
    line = __LINE__, board->OnSelectPaintMode(a[0]->GetIntValue(), a[1]->GetIntValue(), false);
    retval = CefV8Value::CreateInt(0);
  } else if (method == "SetPaintColor") {
    if (a.size() != 1 || !a[0]->IsString()) return reject(kBadArguments + method);
    line = __LINE__, board->SetPaintColor(a[0]->GetStringValue().c_str());
    retval = CefV8Value::CreateInt(0);
  } else if (method == "AcJs_set_tavla") {
    if (busi->IsPrepareLesson()) return true;
    if (a.empty() || !a[0]->IsBool()) return reject("Invalid arguments; AcJs_set_tavla");
    const int user = std::atoi(busi->GetUserId().c_str());
    const std::string room = std::to_string(busi->GetClassId());
    line = __LINE__, retval = CefV8Value::CreateInt(H5Course::SetTavlaStatus(user, room.c_str(), a[0]->GetBoolValue()));
  } else if (method == "AcJs_share_doc") {
    if (busi->IsPrepareLesson()) return true;
    if (!IsString(a, 0) || !IsInt(a, 1)) return reject(kBadArguments + method);
    line = __LINE__, course::CoursesMgr::GetInstance()->ShareDocToH5(a[0]->GetStringValue().c_str(),
                                                                     a[1]->GetIntValue());
  } else if (method == "AcJs_get_encode") {
    if (busi->IsPrepareLesson()) return true;
    if (!IsString(a, 0)) return reject("Invalid arguments; AcJs_get_encode");
    line = __LINE__, retval = CefV8Value::CreateInt(H5Course::SendTavlaData(a[0]->GetStringValue().c_str()));
  } else if (method == "SaveBlackBoard") {
    if (!IsString(a, 0)) return reject("Invalid arguments; SaveBlackBoard");
    line = __LINE__, SaveBlackBoard(a);
  } else if (method == "SetTextModel") {
    if (!IsInt(a, 0)) return reject("Invalid arguments; SetTextModel");
    line = __LINE__, board->SetTextModel(a[0]->GetIntValue());
  } else if (method == "AddText") {
    if (!IsString(a, 0)) return reject(kBadArguments + method);
    line = __LINE__, board->AddText(a[0]->GetStringValue().c_str(), scale_.load(), scroll_start_.load());
  } else {
    return false;
  }

  if (timed) {
    const std::int64_t elapsed = watch.ElapsedMs();
    if (elapsed >= kSlowCallMs) {
      LOG4CPLUS_WARN(logger_, "client::CTavlaMgr::Execute  " << method << " H5CallCpp Elapsed " << elapsed);
      pulvar::CPulvarMgr::GetInstance()->PulvarJsCallTimeout(method, line, args_text, ThreadNumber(),
                                                            static_cast<int>(elapsed));
    }
  }
  return true;
}

void CTavlaMgr::SaveBlackBoard(const CefV8ValueList& arguments) {
  // The board's title is the same whatever id the page gives.
  (void)arguments;
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("onSaveBlackBoard");
  message->GetArgumentList()->SetString(0, course::CoursesMgr::GetBoardWritingName());
  CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
  CefRefPtr<CefBrowser> browser = context ? context->GetBrowser() : nullptr;
  if (browser) browser->SendProcessMessage(PID_BROWSER, message);
}

bool CTavlaMgr::Get(const CefString&, CefRefPtr<CefV8Value>, CefRefPtr<CefV8Value>&, CefString&) { return false; }

bool CTavlaMgr::Set(const CefString& name, CefRefPtr<CefV8Value>, CefRefPtr<CefV8Value> value, CefString& exception) {
  const std::string key = name;
  if (!IsEvent(key)) return false;
  if (!value || !value->IsFunction()) {
    exception = kBadAttribute;
    return true;
  }
  std::lock_guard<std::mutex> guard(events_lock_);
  events_[key] = value;
  return true;
}

bool CTavlaMgr::Get(int, CefRefPtr<CefV8Value>, CefRefPtr<CefV8Value>&, CefString&) { return false; }

bool CTavlaMgr::Set(int, CefRefPtr<CefV8Value>, CefRefPtr<CefV8Value>, CefString&) { return false; }

bool CTavlaMgr::HasEvent(const std::string& name) {
  std::lock_guard<std::mutex> guard(events_lock_);
  auto it = events_.find(name);
  return it != events_.end() && it->second;
}

void CTavlaMgr::OnSdkResponse(const char* event, const char* data, int code) {
  if (event == nullptr) return;
  const char* text = data != nullptr ? data : "";
  LOG4CPLUS_DEBUG(logger_, "NativeCallJs : " << event << ", Code : " << code << ", msg = " << text);
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(event);
  message->GetArgumentList()->SetString(0, text);
  message->GetArgumentList()->SetInt(1, code);
  OnProcessSDKMessage(message);
}

void CTavlaMgr::OnGetEncodeH5(const char* first, const char* second) {
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("commTypeGetEncodeH5");
  message->GetArgumentList()->SetString(0, first != nullptr ? first : "");
  message->GetArgumentList()->SetString(1, second != nullptr ? second : "");
  OnProcessSDKMessage(message);
}

void CTavlaMgr::OnProcessSDKMessage(CefRefPtr<CefProcessMessage> message) {
  if (!message) return;
  if (!CefCurrentlyOn(TID_RENDERER)) {
    CefRefPtr<CTavlaMgr> self(this);
    CefPostTask(TID_RENDERER, qor::cef::MakeTask([self, message] { self->OnProcessSDKMessage(message); }));
    return;
  }
  CefRefPtr<CefV8Context> context = ClientAppRenderer::FindInstance(context_id_);
  if (!context) {
    LOG4CPLUS_DEBUG(logger_, "OnProcessSDKMessage context is nullptr. maybe has released");
    return;
  }
  v8ContextScope scope(context);
  const std::string name = message->GetName();
  CefRefPtr<CefV8Value> function;
  {
    std::lock_guard<std::mutex> guard(events_lock_);
    auto it = events_.find(name);
    if (it != events_.end()) function = it->second;
  }
  if (!function || !function->IsFunction()) return;
  const SteadyStopwatch watch;
  function->ExecuteFunctionWithContext(context, nullptr, ListValueToV8Values(message->GetArgumentList()));
  const std::int64_t elapsed = watch.ElapsedMs();
  if (elapsed >= kSlowCallMs) {
    LOG4CPLUS_WARN(logger_, "client::CTavlaMgr::OnProcessSDKMessage  " << name << " CefThread Elapsed " << elapsed);
  }
}

void CTavlaMgr::OnFontTexturePosition(int, const char* drawId, const char* text, const char* font, int size,
                                      unsigned color, const int32_t rect[4]) {
  if (!HasEvent("onCreateTextView")) return;
  int box[4] = {rect[0], rect[1], rect[2], rect[3]};
  const float scale = scale_.load();
  if (scale > kUnitScale) {
    for (int& v : box) v = static_cast<int>(v / scale);
    size = static_cast<int>(size / scale);
  }
  char colour[16] = {};
  std::snprintf(colour, sizeof colour, "#%06x", color >> 8);
  Json::Value value(Json::objectValue);
  value["drawId"] = drawId != nullptr ? drawId : "";
  value["text"] = text != nullptr ? text : "";
  value["font"] = font != nullptr ? font : "";
  value["size"] = size;
  value["color"] = colour;
  Json::Value pos(Json::objectValue);
  pos["left"] = box[0];
  pos["top"] = box[1];
  pos["right"] = box[2];
  pos["bottom"] = box[3];
  value["pos"] = pos;
  OnSdkResponse("onCreateTextView", value.toStyledString().c_str(), 200);
}

void CTavlaMgr::OnViewPort(int, int y, int, int height) {
  if (!HasEvent("onViewPort")) return;
  int view = TavlaMgr::GetInstance()->GetViewHeight();
  int start = view < height ? std::abs(height - view + y) : 0;
  scroll_start_ = start;
  const float scale = scale_.load();
  if (scale > kUnitScale) {
    height = static_cast<int>(height / scale);
    view = static_cast<int>(view / scale);
    start = static_cast<int>(start / scale);
  }
  Json::Value value(Json::objectValue);
  value["scroll_size"] = height;
  value["view_height"] = view;
  value["scroll_start"] = start;
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  OnSdkResponse("onViewPort", Json::writeString(builder, value).c_str(), 200);
}

bool CTavlaMgr::OnProcessMessageReceived(CefRefPtr<ClientAppRenderer>, CefRefPtr<CefBrowser>, CefProcessId,
                                         CefRefPtr<CefProcessMessage> message) {
  const std::string name = message->GetName();
  if (name == "SetDeviceScaleFactor") {
    scale_ = static_cast<float>(message->GetArgumentList()->GetDouble(0));
    return false;
  }
  if (name == "onSaveBlackBoardRender") {
    const std::string path = message->GetArgumentList()->GetString(0);
    const SteadyStopwatch watch;
    TavlaMgr::GetInstance()->SaveBlackBoard(path.c_str());
    const std::int64_t elapsed = watch.ElapsedMs();
    if (elapsed >= kSlowCallMs) {
      LOG4CPLUS_WARN(logger_,
                     "client::CTavlaMgr::OnProcessMessageReceived  " << name << " CefThread Elapsed " << elapsed);
    }
    return true;
  }
  return false;
}

CTavlaMgrHandler::CTavlaMgrHandler(CTavlaMgr* manager)
    : logger_(log4cplus::Logger::getInstance(logger_names::kCTavlaMgrHandler)), manager_(manager) {
  LOG4CPLUS_DEBUG(logger_, reinterpret_cast<std::uintptr_t>(this) << " new CTavlaMgrHandler");
}

CTavlaMgrHandler::~CTavlaMgrHandler() {
  LOG4CPLUS_DEBUG(logger_, reinterpret_cast<std::uintptr_t>(this) << " delete CTavlaMgrHandler");
}

bool CTavlaMgrHandler::Execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
                               CefRefPtr<CefV8Value>& retval, CefString& exception) {
  return manager_->Execute(name, object, arguments, retval, exception);
}

}  // namespace client
