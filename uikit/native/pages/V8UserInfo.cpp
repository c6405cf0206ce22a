/*
 * Gives a page an object for asking about users and sub-classes and for receiving their events.
 * Execute checks each call and forwards it to UserCenter, and most answers come back later through
 * a wrapped page callback. Events take the other way: Set stores one page function per event name,
 * and OnSDKMessage runs the function whose name equals the message's. Page functions are run on
 * the renderer thread inside their own context, so calls arriving elsewhere are posted there
 * first. A locked set of live modules lets other code visit them without keeping them alive.
 */
#include "native/pages/V8UserInfo.h"

#include <cstdlib>
#include <mutex>
#include <set>
#include <vector>

#include "cef/cef_app.h"
#include "cef/cef_task.h"
#include "cef/shared/renderer/qor_message.h"
#include "native/logging/ElapsedTimer.h"
#include "native/script/V8ValueConvert.h"
#include "native/usercenter/UserCenter.h"
#include "native/script/v8ContextIdScope.h"

namespace client {
namespace {

constexpr std::int64_t kSlowCallMs = 10;
// The list kind the random and hands-up queries ask for.
constexpr int kHandsUpList = 2;

// These names do double duty: Set accepts only them as handlers, and OnSDKMessage looks up the
// message name among the handlers stored. A new event must be added here before a page can listen
// to it.
const char* const kEvents[] = {"onEnterClassNtf",    "onLeaveClassNtf",     "onEnterSubClassNtf",
                               "onLeaveSubClassNtf", "onOnlineNumberNtf",   "onSubClassChangeNtf",
                               "onSubClassLengthNtf", "onUserChangeNtf"};
// CreateV8Object installs a function for each name, and Execute needs a branch with the same
// spelling to serve it.
const char* const kMethods[] = {"getSubClassInfo",   "getAllSubClassInfo", "registerUserListener",
                                "unregisterUserListener", "getForbiddenUsers", "getHandsUpUsers",
                                "getRandomUsers",    "getUserArray",       "getUserInfo"};

bool IsEvent(const std::string& name) {
  for (const char* event : kEvents) {
    if (name == event) return true;
  }
  return false;
}

// Gives the address in decimal, so 0x10 shows as "16".
std::string Address(const void* object) {
  return std::to_string(static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(object)));
}

// The value must not be null; callers check IsString first. Parsing stops at the first character
// that is not a digit: "12ab" gives 12, and "abc" gives 0.
std::int64_t ToId(const CefRefPtr<CefV8Value>& value) {
  const std::string text = value->GetStringValue();
  return std::strtoll(text.c_str(), nullptr, 10);
}

std::vector<std::string> Texts(const CefRefPtr<CefV8Value>& array) {
  std::vector<std::string> texts;
  const int length = array->GetArrayLength();
  for (int i = 0; i < length; ++i) {
    CefRefPtr<CefV8Value> element = array->GetValue(i);
    // A null element becomes an empty text instead of being left out, so the result has as many
    // entries as the array.
    texts.push_back(element ? std::string(element->GetStringValue()) : std::string());
  }
  return texts;
}

// The module's lines go to the browser library's log, under its minimum
// level, as the browser code's do.
void BrowserLog(int severity, int line, const std::string& text) {
  if (severity < cef_get_min_log_level()) return;
  cef_log(__FILE__, line, severity, text.c_str());
}

std::mutex g_live_lock;
// Holds plain pointers that own nothing, so being listed does not keep a module alive. The
// destructor takes the module out again.
std::set<V8UserInfo*>& Live() {
  static std::set<V8UserInfo*> live;  // guarded by g_live_lock
  return live;
}

}  // namespace

V8UserInfo::V8UserInfo(std::int64_t context_id)
    : context_id_(context_id) {
  BrowserLog(LOGSEVERITY_INFO, __LINE__, Address(this) + " new V8UserInfo");
}

V8UserInfo::~V8UserInfo() {
  // Taking the lock here makes destruction wait for a walk that is still collecting modules. The
  // walk can thus read the reference count of a dying module without touching freed memory.
  RemoveLiveModule(this);
  BrowserLog(LOGSEVERITY_INFO, __LINE__, Address(this) + " delete V8UserInfo");
}

// Registers the module, then builds the page's object with the module itself as accessor,
// interceptor and function handler. Property access therefore ends in Get and Set, and method
// calls end in Execute.
CefRefPtr<CefV8Value> V8UserInfo::CreateV8Object() {
  AddLiveModule(this);
  CefRefPtr<CefV8Value> object = CefV8Value::CreateObject(this, this);
  // Only makes the property exist; a page that reads it gets the current count from Get.
  object->SetValue("OnLineCount", CefV8Value::CreateInt(0), V8_PROPERTY_ATTRIBUTE_NONE);
  for (const char* method : kMethods) {
    object->SetValue(method, CefV8Value::CreateFunction(method, this), V8_PROPERTY_ATTRIBUTE_NONE);
  }
  // The object holds a reference to the module through its user data, so the module lives at least
  // as long as the object.
  object->SetUserData(this);
  return object;
}

void V8UserInfo::AddLiveModule(V8UserInfo* module) {
  std::lock_guard<std::mutex> guard(g_live_lock);
  Live().insert(module);
}

void V8UserInfo::RemoveLiveModule(V8UserInfo* module) {
  std::lock_guard<std::mutex> guard(g_live_lock);
  Live().erase(module);
}

void V8UserInfo::ForEachLiveModule(const std::function<void(V8UserInfo*)>& visit) {
  // Any thread: a module whose last reference already went is being
  // destroyed and is skipped; the others are held while visited.
  std::vector<V8UserInfo*> modules;
  {
    // The lock covers only the collecting. Visiting under it could deadlock: a visit or a release
    // may destroy a module, and the destructor takes the same lock, which is not recursive.
    std::lock_guard<std::mutex> guard(g_live_lock);
    for (V8UserInfo* module : Live()) {
      if (module->ref_count_.AddRefIfAlive()) modules.push_back(module);
    }
  }
  for (V8UserInfo* module : modules) {
    visit(module);
    // Takes its own reference before Release gives back the one from AddRefIfAlive. In the reverse
    // order the count could reach zero between the two, and held would point to a destroyed
    // module.
    CefRefPtr<V8UserInfo> held(module);
    module->Release();
    // A module holds page functions: if this is its last reference it goes
    // on the renderer thread.
    if (!CefCurrentlyOn(TID_RENDERER)) CefPostTask(TID_RENDERER, qor::cef::MakeTask([held] {}));
  }
}

// Drops the page functions of each live module that belongs to the context. The map has no lock
// and OnSDKMessage reads it on the renderer thread, so this must be called on that thread.
void V8UserInfo::ForgetContext(std::int64_t context_id) {
  ForEachLiveModule([context_id](V8UserInfo* module) {
    if (module->context_id_ == context_id) module->functions_.clear();
  });
}

// Returns true although the call failed: the browser library throws the exception text to the page
// only when the handler reports the call as handled.
bool V8UserInfo::Fail(CefString& exception, const std::string& text) {
  exception = text;
  BrowserLog(LOGSEVERITY_INFO, __LINE__, text);
  return true;
}

// The callback captures the context id and the function, not the module, so an answer can still be
// delivered after the module is gone.
V8UserInfo::PageCallback V8UserInfo::WrapCallback(CefRefPtr<CefV8Value> function) const {
  const std::int64_t context_id = context_id_;
  return [context_id, function](int code, const std::string& text) {
    InvokeCallback(context_id, code, text, function);
  };
}

void V8UserInfo::InvokeCallback(std::int64_t context_id, int code, const std::string& text,
                                CefRefPtr<CefV8Value> function) {
  // V8 values may be used only on the renderer thread. The posted task calls this method again
  // with the same values and then passes this test.
  if (!CefCurrentlyOn(TID_RENDERER)) {
    CefPostTask(TID_RENDERER, qor::cef::MakeTask([context_id, code, text, function] {
                  InvokeCallback(context_id, code, text, function);
                }));
    return;
  }
  v8ContextIdScope scope(context_id);
  // The page may have gone away between its request and the answer; the answer is then dropped
  // with a log line.
  if (!scope.IsValid()) {
    BrowserLog(LOGSEVERITY_INFO, __LINE__, "V8 Context is invalid");
    return;
  }
  // The page function gets the code first and the text second. The null object makes the context's
  // global object its receiver.
  function->ExecuteFunction(nullptr, {CefV8Value::CreateInt(code), CefV8Value::CreateString(text)});
}

void V8UserInfo::OnSDKMessage(CefRefPtr<CefProcessMessage> message) {
  if (!message) return;
  if (!CefCurrentlyOn(TID_RENDERER)) {
    // The task holds a reference, so the module cannot be destroyed before the message is handled.
    CefRefPtr<V8UserInfo> self(this);
    CefPostTask(TID_RENDERER, qor::cef::MakeTask([self, message] { self->OnSDKMessage(message); }));
    return;
  }
  v8ContextIdScope scope(context_id_);
  if (!scope.IsValid()) {
    BrowserLog(LOGSEVERITY_ERROR, __LINE__, "V8 Context is invalid");
    return;
  }
  const std::string name = message->GetName();
  auto it = functions_.find(name);
  // A message for which the page has set no function is dropped without a log line.
  if (it == functions_.end() || !it->second || !it->second->IsFunction()) return;
  // Keeps its own reference because the page code may assign a new handler for the same event
  // while this one runs, which would replace the entry in the map.
  CefRefPtr<CefV8Value> function = it->second;
  ElapsedTimer timer(kSlowCallMs);
  function->ExecuteFunction(nullptr, ListValueToV8Values(message->GetArgumentList()));
  if (timer.IsOverThreshold()) {
    BrowserLog(LOGSEVERITY_WARNING, __LINE__, name + " CefThread Elapsed " + std::to_string(timer.GetElapsedMs()));
  }
}

bool V8UserInfo::Execute(const CefString& name, CefRefPtr<CefV8Value>, const CefV8ValueList& arguments,
                         CefRefPtr<CefV8Value>& retval, CefString& exception) {
  // Tested up front so that the arguments are not turned into JSON when the line would be dropped
  // anyway.
  if (cef_get_min_log_level() <= LOGSEVERITY_INFO) {
    const std::string params = arguments.empty() ? std::string() : V8ValuesToJson(arguments);
    BrowserLog(LOGSEVERITY_INFO, __LINE__, "Execute " + std::string(name) + "(" + params + ")");
  }
  const CefV8ValueList& a = arguments;
  const size_t n = a.size();
  UserCenter* centre = UserCenter::GetInstance();

  if (name == "getAllSubClassInfo") {
    // The count is tested before any element is read, here and in the branches below; a[0] on an
    // empty list would be out of bounds.
    if (n != 1) return Fail(exception, "Invalid arguments; expecting one arguments");
    if (!a[0]->IsFunction()) return Fail(exception, "Invalid arguments; first expeccting a function");
    centre->GetAllSubClassInfo(WrapCallback(a[0]));
    return true;
  }
  if (name == "getSubClassInfo") {
    if (n != 2) return Fail(exception, "Invalid arguments; expecting two arguments");
    if (!a[0]->IsString()) return Fail(exception, "Invalid arguments; first expecting a string as classid");
    if (!a[1]->IsFunction()) return Fail(exception, "Invalid arguments; second expecting a function as callback");
    // Ids travel as strings because a script number cannot hold every 64-bit value. The answer
    // comes through the callback, so retval stays unset.
    centre->GetSubClassInfo(ToId(a[0]), WrapCallback(a[1]));
    return true;
  }
  if (name == "getUserInfo") {
    if (n < 2) return Fail(exception, "Invalid arguments; expecting userid and callback arguments");
    if (!a[0]->IsString()) return Fail(exception, "Invalid arguments; first expecting a string as userId");
    if (!a[1]->IsFunction()) return Fail(exception, "Invalid arguments; second expecting a function as callback");
    centre->GetUserInfo(ToId(a[0]), WrapCallback(a[1]));
    return true;
  }
  if (name == "getUserArray") {
    if (n != 4) return Fail(exception, "Invalid arguments; expecting four arguments");
    if (!a[0]->IsString()) return Fail(exception, "Invalid arguments; first expecting a string as classid");
    if (!a[1]->IsInt()) return Fail(exception, "Invalid arguments; second expecting int arguments as page");
    if (!a[2]->IsInt()) return Fail(exception, "Invalid arguments; third expecting int arguments as page size");
    if (!a[3]->IsFunction()) return Fail(exception, "Invalid arguments; forth expecting function arguments");
    centre->GetUserArray(a[1]->GetIntValue(), a[2]->GetIntValue(), WrapCallback(a[3]));
    return true;
  }
  if (name == "registerUserListener" || name == "unregisterUserListener") {
    if (n != 2) return Fail(exception, "Invalid arguments; expecting two arguments");
    if (!a[0]->IsString()) return Fail(exception, "Invalid arguments; first expecting string arguments");
    if (!a[1]->IsArray()) return Fail(exception, "Invalid arguments; secod expecting Array arguments");
    // These two calls answer at once: the number UserCenter returns becomes the page's return
    // value, and no callback is involved.
    const size_t result = name == "registerUserListener" ? centre->RegisterUserListener(Texts(a[1]))
                                                         : centre->UnregisterUserListener(Texts(a[1]));
    retval = CefV8Value::CreateInt(static_cast<int>(result));
    return true;
  }
  if (name == "getForbiddenUsers") {
    if (n < 1) return Fail(exception, "Invalid arguments; expecting callback arguments");
    if (!a[0]->IsFunction()) return Fail(exception, "Invalid arguments; first expecting a function as callback");
    centre->GetForbiddenUsers(WrapCallback(a[0]));
    return true;
  }
  if (name == "getRandomUsers") {
    if (n != 3) return Fail(exception, "Invalid arguments; expecting three arguments");
    if (!a[0]->IsInt()) return Fail(exception, "Invalid arguments; first expecting int arguments");
    if (!a[1]->IsInt()) return Fail(exception, "Invalid arguments; second expecting int arguments");
    // Only filter 0 is accepted. A filter of 1 fails with the number at the end of the message,
    // and UserCenter is not asked.
    if (a[1]->GetIntValue() != 0) {
      return Fail(exception, "Invalid arguments; second filter not support: " + std::to_string(a[1]->GetIntValue()));
    }
    if (!a[2]->IsFunction()) return Fail(exception, "Invalid arguments; third expecting function arguments");
    centre->GetRandomUsers(a[0]->GetIntValue(), kHandsUpList, WrapCallback(a[2]));
    return true;
  }
  if (name == "getHandsUpUsers") {
    if (n != 3) return Fail(exception, "Invalid arguments; expecting three arguments");
    if (!a[0]->IsInt()) return Fail(exception, "Invalid arguments; first expecting int arguments");
    if (!a[1]->IsInt()) return Fail(exception, "Invalid arguments; second expecting int arguments");
    if (!a[2]->IsFunction()) return Fail(exception, "Invalid arguments; third expecting function arguments");
    // The two integers are passed on in the page's order, with the same list kind that
    // getRandomUsers uses.
    centre->GetUsersByPage(a[0]->GetIntValue(), a[1]->GetIntValue(), kHandsUpList, WrapCallback(a[2]));
    return true;
  }
  exception = std::string(name) + " method not support";
  BrowserLog(LOGSEVERITY_INFO, __LINE__, exception);
  return false;
}

// A name that matches neither count leaves retval unset, and the lookup then goes on to the
// object's own properties. That is how the functions installed by CreateV8Object are found.
bool V8UserInfo::Get(const CefString& name, CefRefPtr<CefV8Value>, CefRefPtr<CefV8Value>& retval, CefString&) {
  if (name == "OnLineCount") {
    retval = CefV8Value::CreateInt(static_cast<int>(UserCenter::GetInstance()->GetOnlineCount()));
  } else if (name == "HandsUpCount") {
    retval = CefV8Value::CreateInt(static_cast<int>(UserCenter::GetInstance()->GetHandsUpCount()));
  }
  // "OffLineCount" has no count behind it: left to the object like any
  // other name.
  return true;
}

bool V8UserInfo::Set(const CefString& name, CefRefPtr<CefV8Value>, CefRefPtr<CefV8Value> value,
                     CefString& exception) {
  // False leaves the assignment to the object itself, so other names are stored as ordinary
  // properties.
  if (!IsEvent(name)) return false;
  // Null and undefined are refused too, so a page cannot remove a handler this way; the earlier
  // function stays in place.
  if (!value || !value->IsFunction()) {
    exception = "Invalid attribute, must a function";
    BrowserLog(LOGSEVERITY_INFO, __LINE__, exception);
    return true;
  }
  // Each event has one function, and a later assignment replaces the earlier one.
  functions_[name] = value;
  return true;
}

// The object has no numbered elements, so reading index 3 raises "attribute index: 3 not exits".
// True marks the access as handled, which lets the exception reach the page.
bool V8UserInfo::Get(int index, CefRefPtr<CefV8Value>, CefRefPtr<CefV8Value>&, CefString& exception) {
  exception = "attribute index: " + std::to_string(index) + " not exits";
  BrowserLog(LOGSEVERITY_INFO, __LINE__, exception);
  return true;
}

// Writing by index is refused in the same way as reading, and the value is not kept.
bool V8UserInfo::Set(int index, CefRefPtr<CefV8Value>, CefRefPtr<CefV8Value>, CefString& exception) {
  exception = "attribute index: " + std::to_string(index) + " not exits";
  BrowserLog(LOGSEVERITY_INFO, __LINE__, exception);
  return true;
}

}  // namespace client
