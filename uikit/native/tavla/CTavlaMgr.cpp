/*
 * Carries the page's whiteboard calls to TavlaMgr and the library's results back to the page. Call
 * picks the branch by method name after its gates and argument checks. Results arrive through the
 * ITavlaSdkCallBack methods, are packed into a CefProcessMessage and leave through
 * OnProcessSDKMessage. BuildScriptObject registers the object for those results and the destructor
 * takes it out again, so the raw pointer in the listener set does not outlive it. The device
 * scale, received as a process message, converts between page units and board pixels in both
 * directions.
 */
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
#include "native/logging/ModuleLoggers.h"
#include "native/script/V8ValueConvert.h"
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
// Scales up to this value count as 1 and leave numbers untouched, which absorbs float noise and
// also keeps a scale of 0 from ever being a divisor.
constexpr float kUnitScale = 1.00001f;

// Each name here has its own branch in Call; a name added without one would be accepted there and
// do nothing.
const char* const kMethods[] = {"SetUserID",     "JoinRoom",        "LeaveRoom",           "ScrollActive",
                                "OnMouseActive", "CanvasOperation", "DidChangeView",       "SelectPaintMode",
                                "SetPaintColor", "SaveBlackBoard",  "SetTextModel",        "AddText",
                                "SetNativeTavlaStatu", "AcJs_get_encode", "AcJs_set_tavla", "AcJs_share_doc"};
// These spellings are repeated as literals where the events are fired and where HasEvent is asked,
// so an entry can only be renamed together with them.
const char* const kEvents[] = {"onJoinRoom",       "onOpenglSuport",  "onViewPort", "commTypeGetEncodeH5",
                               "onCreateTextView", "onSaveBlackBord", "onSetUuid",  "onChangePdf"};

bool IsString(const CefV8ValueList& args, size_t i) { return args.size() > i && args[i]->IsString(); }
bool IsInt(const CefV8ValueList& args, size_t i) { return args.size() > i && args[i]->IsInt(); }

std::vector<std::string> Names(const char* const* names, size_t count) { return {names, names + count}; }

V8ObjectTraits TavlaTraits() {
  // The values are positional and follow the member order of V8ObjectTraits; neighbours of the
  // same type could be swapped without a compile error.
  V8ObjectTraits traits{"CTavlaMgr",
                        logger_names::kCTavlaMgr,
                        "CTavlaMgrHandler",
                        logger_names::kCTavlaMgrHandler,
                        Names(kMethods, sizeof kMethods / sizeof *kMethods),
                        Names(kEvents, sizeof kEvents / sizeof *kEvents),
                        &CTavlaMgr::Registry(),
                        kBadAttribute,
                        "client::CTavlaMgr::OnProcessSDKMessage",
                        "  ",
                        true,
                        log4cplus::DEBUG_LOG_LEVEL,
                        "OnProcessSDKMessage context is nullptr. maybe has released",
                        false,
                        nullptr,
                        nullptr,
                        false,
                        "client::CTavlaMgr",
                        " New ",
                        " delete "};
  // The addresses of its " New "/" delete " lines in decimal; the object
  // logs each call itself.
  traits.decimal_address = true;
  traits.execute_line = false;
  return traits;
}
const V8ObjectTraits kTavla = TavlaTraits();

}  // namespace

V8ObjectSet& CTavlaMgr::Registry() {
  // Created on first use because kTavla takes its address during static initialization, and never
  // deleted, so objects released late in process exit still find it.
  static auto* registry = new V8ObjectSet;
  return *registry;
}

CTavlaMgr::CTavlaMgr(ClientAppRenderer::DelegateSet* delegates, CefRefPtr<CefBrowser> browser,
                     std::int64_t context_id)
    : V8ScriptObject(kTavla, delegates, browser, context_id) {
  // This flag gates OnMouseActive in Call, so each new board object switches native mouse input on
  // until the page turns it off with SetNativeTavlaStatu.
  CBusiDataMgr::GetInstance()->SetNativeTavlaStatus(true);
}

// Takes the listener lock, so it waits for a fan-out in progress; afterwards no library thread can
// reach this object through the set.
CTavlaMgr::~CTavlaMgr() { tavla::RemoveSdkCallBack(this); }

// Once the names are gone HasEvent answers false, so OnFontTexturePosition and OnViewPort stop
// building JSON for a page that has left.
void CTavlaMgr::ForgetContext(std::int64_t context_id) {
  for (const CefRefPtr<V8ScriptObject>& object : Registry().Hold()) {
    if (object->context_id() != context_id) continue;
    // The downcast relies on this registry holding CTavlaMgr objects only; another script class
    // must not share it.
    auto* board = static_cast<CTavlaMgr*>(object.get());
    std::lock_guard<std::mutex> guard(board->events_lock_);
    board->events_.clear();
  }
}

CefRefPtr<CefV8Value> CTavlaMgr::BuildScriptObject() {
  CefRefPtr<CefV8Value> object = GetV8Object();
  // Last step, since results may arrive on other threads as soon as the object is registered. For
  // the first listener this call also runs TavlaMgr::Initialize before it returns.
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
      // An assistant may draw only outside the main class: class 15 with main class 12 gives true,
      // class 12 with main class 12 gives false.
      return busi->GetClassId() != busi->GetMainClassId();
    default:
      return true;
  }
}

// A branch ends in one of three ways: a gate returns through untimed with neither result nor
// exception, reject sets the exception, or the work is done. Gates come before the argument
// checks, so a malformed call behind a closed gate raises nothing. ScrollActive, OnMouseActive,
// CanvasOperation and SelectPaintMode ask CanOperate; the three AcJs_ methods stop during lesson
// preparation.
void CTavlaMgr::Call(const std::string& method, const CefV8ValueList& arguments, CefRefPtr<CefV8Value>& retval,
                     CefString& exception) {
  const std::string& args_text = params();
  LOG4CPLUS_DEBUG(logger_, "Execute " << method << ": " << args_text);
  CBusiDataMgr* busi = CBusiDataMgr::GetInstance();
  // The gates below end a call untimed.
  auto untimed = [this] { LeaveUntimed(); };
  if (method != "OnMouseActive") {
    LOG4CPLUS_DEBUG(logger_, "Execute " << method << "(" << args_text << ")");
  } else if (!busi->GetNativeTavlaStatus()) {
    return untimed();
  }
  TavlaMgr* board = TavlaMgr::GetInstance();
  const CefV8ValueList& a = arguments;
  auto reject = [&](const std::string& text) { exception = text; };

  if (method == "SetUserID") {
    if (a.size() != 1 || !a[0]->IsString()) return reject("Invalid arguments; SetUserID");
    retval = CefV8Value::CreateInt(board->SetUserID(a[0]->GetStringValue().c_str()));
  } else if (method == "JoinRoom") {
    if (a.size() != 1 || !a[0]->IsInt()) return reject("Invalid arguments; JoinRoom");
    retval = CefV8Value::CreateInt(board->JoinRoom(static_cast<std::int64_t>(a[0]->GetIntValue())));
  } else if (method == "LeaveRoom") {
    // Blocks the page's thread until the mouse worker has stopped, because TavlaMgr::LeaveRoom
    // joins it.
    retval = CefV8Value::CreateInt(board->LeaveRoom() ? 1 : 0);
  } else if (method == "ScrollActive") {
    if (!CanOperate()) return untimed();
    if (a.size() != 2) return reject("Invalid arguments; ScrollActive Num");
    if (!a[0]->IsInt()) return reject("Invalid arguments; ScrollActive first. must be int");
    // A JavaScript number arrives as an int or a double depending on its value, 120 or 120.5, so
    // both kinds must be accepted for the distance.
    if (!a[1]->IsInt() && !a[1]->IsDouble()) return reject("Invalid arguments; ScrollActive. second param");
    const double distance = a[1]->IsInt() ? static_cast<double>(a[1]->GetIntValue()) : a[1]->GetDoubleValue();
    retval = CefV8Value::CreateInt(board->ScrollActive(a[0]->GetIntValue(), distance, scale_.load()));
    untimed();
  } else if (method == "SetNativeTavlaStatu") {
    if (a.size() != 1 || !a[0]->IsBool()) return reject("Invalid arguments; SetNativeTavlaStatu");
    busi->SetNativeTavlaStatus(a[0]->GetBoolValue());
    untimed();
  } else if (method == "DidChangeView") {
    if (a.size() != 2 || !IsInt(a, 0) || !IsInt(a, 1)) return reject("Invalid arguments; DidChangeView");
    board->OnDidchangeView(a[0]->GetIntValue(), a[1]->GetIntValue());
    retval = CefV8Value::CreateInt(0);
    untimed();
  } else if (method == "OnMouseActive") {
    if (!CanOperate()) return untimed();
    if (a.size() != 3 || !IsInt(a, 0) || !IsInt(a, 1) || !IsInt(a, 2))
      return reject("Invalid arguments; OnMouseActive");
    // The action is only queued here; the 0 returned below says it was accepted, not that the
    // worker has drawn it.
    board->PushMouseAction(a[0]->GetIntValue(), a[1]->GetIntValue(), a[2]->GetIntValue());
    retval = CefV8Value::CreateInt(0);
  } else if (method == "CanvasOperation") {
    if (!CanOperate()) return untimed();
    if (a.size() != 1 || !a[0]->IsString()) return reject("Invalid arguments; CanvasOperation");
    board->CanvasOperation(a[0]->GetStringValue().c_str());
    retval = CefV8Value::CreateInt(0);
  } else if (method == "SelectPaintMode") {
    if (!CanOperate()) return untimed();
    if (a.size() != 2 || !IsInt(a, 0) || !IsInt(a, 1)) return reject("Invalid arguments; SelectMode");
    // With keepWidth false the second argument becomes the new pen width, but only in mode 1; the
    // other modes use their stored widths.
    board->OnSelectPaintMode(a[0]->GetIntValue(), a[1]->GetIntValue(), false);
    retval = CefV8Value::CreateInt(0);
  } else if (method == "SetPaintColor") {
    if (a.size() != 1 || !a[0]->IsString()) return reject(kBadArguments + method);
    board->SetPaintColor(a[0]->GetStringValue().c_str());
    retval = CefV8Value::CreateInt(0);
  } else if (method == "AcJs_set_tavla") {
    if (busi->IsPrepareLesson()) return untimed();
    if (a.empty() || !a[0]->IsBool()) return reject("Invalid arguments; AcJs_set_tavla");
    // An empty or non-numeric user id becomes 0.
    const int user = std::atoi(busi->GetUserId().c_str());
    const std::string room = std::to_string(busi->GetClassId());
    retval = CefV8Value::CreateInt(H5Course::SetTavlaStatus(user, room.c_str(), a[0]->GetBoolValue()));
  } else if (method == "AcJs_share_doc") {
    if (busi->IsPrepareLesson()) return untimed();
    if (!IsString(a, 0) || !IsInt(a, 1)) return reject(kBadArguments + method);
    // No result is set on this path, nor for SaveBlackBoard, SetTextModel and AddText below.
    course::CoursesMgr::GetInstance()->ShareDocToH5(a[0]->GetStringValue().c_str(),
                                                                     a[1]->GetIntValue());
  } else if (method == "AcJs_get_encode") {
    if (busi->IsPrepareLesson()) return untimed();
    if (!IsString(a, 0)) return reject("Invalid arguments; AcJs_get_encode");
    retval = CefV8Value::CreateInt(H5Course::SendTavlaData(a[0]->GetStringValue().c_str()));
  } else if (method == "SaveBlackBoard") {
    if (!IsString(a, 0)) return reject("Invalid arguments; SaveBlackBoard");
    SaveBlackBoard(a);
  } else if (method == "SetTextModel") {
    if (!IsInt(a, 0)) return reject("Invalid arguments; SetTextModel");
    board->SetTextModel(a[0]->GetIntValue());
  } else if (method == "AddText") {
    if (!IsString(a, 0)) return reject(kBadArguments + method);
    board->AddText(a[0]->GetStringValue().c_str(), scale_.load(), scroll_start_.load());
  }
}

// Only starts the save, by asking the browser process. The board is written when
// onSaveBlackBoardRender brings a path to OnProcessMessageReceived, and the library's result then
// reaches the page as onSaveBlackBord through tavla::onSave.
void CTavlaMgr::SaveBlackBoard(const CefV8ValueList& arguments) {
  // The board's title is the same whatever id the page gives.
  (void)arguments;
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("onSaveBlackBoard");
  message->GetArgumentList()->SetString(0, course::CoursesMgr::GetBoardWritingName());
  // A current context exists only while V8 is running a call, so this must stay on the page's call
  // path; without a context or browser the request is dropped silently.
  CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
  CefRefPtr<CefBrowser> browser = context ? context->GetBrowser() : nullptr;
  if (browser) browser->SendProcessMessage(PID_BROWSER, message);
}

bool CTavlaMgr::Set(const CefString& name, CefRefPtr<CefV8Value> object, CefRefPtr<CefV8Value> value,
                    CefString& exception) {
  const bool taken = V8ScriptObject::Set(name, object, value, exception);
  // The name is recorded only after the base class has stored the value without an exception, so
  // HasEvent never reports an event whose function was refused. ForgetContext is the only place
  // that removes names.
  if (taken && exception.empty()) {
    std::lock_guard<std::mutex> guard(events_lock_);
    events_.insert(name);
  }
  return taken;
}

bool CTavlaMgr::HasEvent(const std::string& name) {
  std::lock_guard<std::mutex> guard(events_lock_);
  return events_.count(name) > 0;
}

// Runs on the thread that fires the event, with the listener lock held when it comes from a
// fan-out, so it must not add or remove listeners or fire another event. The text goes to argument
// 0 and the code to argument 1.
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

// Sends a text box to the page in page units. The strings may be null, but rect must point to four
// values; tavla::onFontTexturePosition always passes a filled array.
void CTavlaMgr::OnFontTexturePosition(int, const char* drawId, const char* text, const char* font, int size,
                                      unsigned color, const int32_t rect[4]) {
  if (!HasEvent("onCreateTextView")) return;
  int box[4] = {rect[0], rect[1], rect[2], rect[3]};
  const float scale = scale_.load();
  if (scale > kUnitScale) {
    // At scale 1.5 a left edge of 300 becomes 200 and a font size of 24 becomes 16; fractions are
    // cut off. TavlaMgr::AddText multiplies by the same scale on the way back.
    for (int& v : box) v = static_cast<int>(v / scale);
    size = static_cast<int>(size / scale);
  }
  char colour[16] = {};
  // The colour is packed with alpha in the low byte, which the shift drops: 0xFF2727FF becomes
  // "#ff2727". What is left has at most 24 bits, so the text always fits.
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
  // The temporary string lives until this call returns, which is enough because OnSdkResponse puts
  // the text into its message before returning.
  OnSdkResponse("onCreateTextView", value.toStyledString().c_str(), 200);
}

void CTavlaMgr::OnViewPort(int, int y, int, int height) {
  if (!HasEvent("onViewPort")) return;
  int view = TavlaMgr::GetInstance()->GetViewHeight();
  // A board that fits the view has no scroll offset. Otherwise, with height 2000, view 720 and y
  // -500, the start is |2000 - 720 - 500| = 780.
  int start = view < height ? std::abs(height - view + y) : 0;
  // Stored before scaling, so scroll_start() stays in board pixels while the page gets the scaled
  // number: 780 here, 520 on the page at scale 1.5. It is refreshed only while the page listens
  // for onViewPort.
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
  OnSdkResponse("onViewPort", Json::FastWriter().write(value).c_str(), 200);
}

bool CTavlaMgr::OnProcessMessageReceived(CefRefPtr<ClientAppRenderer>, CefRefPtr<CefBrowser>, CefProcessId,
                                         CefRefPtr<CefProcessMessage> message) {
  const std::string name = message->GetName();
  if (name == "SetDeviceScaleFactor") {
    scale_ = static_cast<float>(message->GetArgumentList()->GetDouble(0));
    // Returning false leaves the message to the other delegates as well, since every board object
    // keeps its own scale.
    return false;
  }
  if (name == "onSaveBlackBoardRender") {
    const std::string path = message->GetArgumentList()->GetString(0);
    const SteadyStopwatch watch;
    // Runs synchronously on the renderer thread, hence the timing around it. Returning true
    // afterwards marks the message as handled, so one object does the save through the shared
    // TavlaMgr.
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

}  // namespace client
