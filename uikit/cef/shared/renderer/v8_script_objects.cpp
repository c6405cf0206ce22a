#include "cef/shared/renderer/v8_script_objects.h"

#include <log4cplus/loggingmacros.h>

#include <atomic>
#include <mutex>
#include <set>

#include <chrono>

#include "native/V8DeviceManagers.h"

namespace client {
namespace {

const log4cplus::LogLevel kDebug = log4cplus::DEBUG_LOG_LEVEL;
const log4cplus::LogLevel kWarn = log4cplus::WARN_LOG_LEVEL;
const log4cplus::LogLevel kError = log4cplus::ERROR_LOG_LEVEL;

constexpr char kGone[] = "OnProcessSDKMessage context is nullptr. maybe has released";
constexpr char kNotFunction[] = "Invalid attribute, must a function";

// Every live object, for deliveries posted from other threads.
std::mutex& LiveLock() {
  static std::mutex lock;
  return lock;
}
std::set<const V8ScriptObject*>& Live() {
  static std::set<const V8ScriptObject*> live;
  return live;
}

std::int64_t SteadyNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
std::atomic<V8ScriptObject::Clock> g_clock{SteadyNow};


const V8ObjectTraits kMedia{"V8MediaSDK", "V8MediaSDK::OnProcessSDKMessage", "  ", true,
                            kDebug, kGone, false, nullptr, "Invalid attribute, must a function object", nullptr,
                            {"onJoinChannelSuccess", "onMediaDeviceChangedNtf", "onRecordState", "onUserResolution",
                             "onTestNetworkStateRsp", "onNetworkQualityNtf"}};
const V8ObjectTraits kNative{"V8NativeControl", "V8NativeControl::OnProcessSDKMessage", "", false,
                             kDebug, kGone, false, "Not find the function = ", kNotFunction, nullptr,
                             {"onNetStateChangeNtf"}};
const V8ObjectTraits kTravin{"V8TravinSDK", "V8TravinSDK::OnProcessSDKMessage", "  ", true,
                             kDebug, kGone, false, nullptr, kNotFunction, nullptr, {}};
const V8ObjectTraits kMorva{"V8MorvaPlayer", "V8MorvaPlayer::OnProcessSDKMessage", "  ", true,
                            kDebug, kGone, false, nullptr, kNotFunction, nullptr, {}};
const V8ObjectTraits kCourses{"client::V8CoursesMgr", "client::V8CoursesMgr::OnProcessSDKMessage", "  ", true,
                              kError, kGone, false, nullptr, kNotFunction,
                              "OnProcessSDKMessage V8CoursesMgr is nullptr. maybe has released", {}};

}  // namespace

V8ScriptObject::V8ScriptObject(const V8ObjectTraits& traits, ClientAppRenderer::DelegateSet* delegates,
                               CefRefPtr<CefBrowser> browser, std::int64_t context_id)
    : ClientAppRenderer::Delegate(delegates),
      traits_(traits),
      browser_(browser),
      context_id_(context_id),
      logger_(log4cplus::Logger::getInstance(traits.class_name)) {
  std::lock_guard<std::mutex> guard(LiveLock());
  Live().insert(this);
}

V8ScriptObject::~V8ScriptObject() {
  std::lock_guard<std::mutex> guard(LiveLock());
  Live().erase(this);
}

void V8ScriptObject::SetClockForTesting(Clock clock) { g_clock = clock ? clock : SteadyNow; }

std::int64_t V8ScriptObject::NowNs() { return g_clock.load()(); }

bool V8ScriptObject::IsLive(const V8ScriptObject* object) {
  std::lock_guard<std::mutex> guard(LiveLock());
  return Live().count(object) > 0;
}

void V8ScriptObject::ForgetContext(std::int64_t context_id) {
  std::vector<V8ScriptObject*> objects;
  {
    std::lock_guard<std::mutex> guard(LiveLock());
    for (const V8ScriptObject* object : Live()) {
      if (object->context_id_ == context_id) objects.push_back(const_cast<V8ScriptObject*>(object));
    }
  }
  // Main thread, where the objects are also let go: none can vanish here.
  for (V8ScriptObject* object : objects) object->functions_.clear();
}

CefRefPtr<CefV8Value> V8ScriptObject::GetV8Object() {
  CefRefPtr<CefV8Value> object = CefV8Value::CreateObject(this);
  for (const std::string& event : traits_.events) {
    object->SetValue(event, V8_ACCESS_CONTROL_DEFAULT, V8_PROPERTY_ATTRIBUTE_NONE);
  }
  return object;
}

bool V8ScriptObject::Get(const CefString& name, CefRefPtr<CefV8Value>, CefRefPtr<CefV8Value>& retval, CefString&) {
  auto it = functions_.find(name);
  retval = it == functions_.end() ? CefV8Value::CreateNull() : it->second;
  return true;
}

bool V8ScriptObject::Set(const CefString& name, CefRefPtr<CefV8Value>, CefRefPtr<CefV8Value> value,
                         CefString& exception) {
  if (!value || !value->IsFunction()) {
    exception = traits_.property_error;
    return true;
  }
  functions_[name] = value;
  return true;
}

bool V8ScriptObject::HasFunction(const std::string& name) const {
  auto it = functions_.find(name);
  return it != functions_.end() && it->second->IsFunction();
}

void V8ScriptObject::CallPageFunction(const std::string& name, const std::function<CefV8ValueList()>& make_args,
                                      const char* gone_text, log4cplus::LogLevel gone_level, bool gone_with_name,
                                      const char* slow_prefix, const char* slow_separator, bool slow_with_name) {
  CefRefPtr<CefV8Context> context = ClientAppRenderer::FindInstance(context_id_);
  if (!context) {
    std::string line = gone_text;
    if (gone_with_name) line += name;
    logger_.log(gone_level, line);
    return;
  }
  context->Enter();
  auto it = functions_.find(name);
  if (it == functions_.end() || !it->second->IsFunction()) {
    if (traits_.no_function_text) LOG4CPLUS_WARN(logger_, traits_.no_function_text << name);
    context->Exit();
    return;
  }
  CefRefPtr<CefV8Value> function = it->second;
  const V8ScriptObject::Clock clock = g_clock.load();
  const std::int64_t start = clock();
  function->ExecuteFunctionWithContext(context, nullptr, make_args());
  const std::int64_t elapsed = (clock() - start) / 1000000;
  if (elapsed >= 10) {
    LOG4CPLUS_WARN(logger_, slow_prefix << slow_separator << (slow_with_name ? name : std::string())
                                        << " CefThread Elapsed " << elapsed);
  }
  context->Exit();
}

template <class Envelope>
void V8ScriptObject::Deliver(Envelope envelope, const std::string& name, std::function<CefV8ValueList()> make_args) {
  if (!CefCurrentlyOn(TID_RENDERER)) {
    // The object may go before the task runs; the task checks first.
    // Nothing of the object is read before it is known to be alive.
    V8ScriptObject* self = this;
    const V8ObjectTraits* traits = &traits_;
    CefPostTask(TID_RENDERER, qor::cef::MakeTask([self, traits, envelope, name, make_args] {
                  if (!IsLive(self)) {
                    if (traits->object_gone_text) {
                      LOG4CPLUS_ERROR(log4cplus::Logger::getInstance(traits->class_name), traits->object_gone_text);
                    }
                    return;
                  }
                  self->Deliver(envelope, name, make_args);
                }));
    return;
  }
  CallPageFunction(name, make_args, traits_.gone_text, traits_.gone_level, traits_.gone_with_name,
                   traits_.slow_prefix, traits_.slow_separator, traits_.slow_with_name);
}

void V8ScriptObject::OnProcessSDKMessage(CefRefPtr<CefProcessMessage> message) {
  if (!message) return;
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  Deliver(message, message->GetName(), [args] { return ListValueToV8Values(args); });
}

void V8ScriptObject::OnProcessSDKMessage(const QorMessage& message) {
  auto args = message.GetArgs();
  Deliver(message.GetName(), message.GetName(), [args] { return AnyArgsToV8Values(args); });
}

V8MediaSDK::V8MediaSDK(std::int64_t context_id) : V8ScriptObject(kMedia, nullptr, nullptr, context_id) {}

CefRefPtr<CefV8Value> V8MediaSDK::GetV8Object() {
  CefRefPtr<CefV8Value> object = V8ScriptObject::GetV8Object();
  const auto id = static_cast<std::uint64_t>(context_id_);
  CefRefPtr<MicroManger> micro = new MicroManger(id);
  object->SetValue("microManager", micro->CreateV8Object(), V8_PROPERTY_ATTRIBUTE_NONE);
  CefRefPtr<SpeakerManger> speaker = new SpeakerManger(id);
  object->SetValue("speakerManager", speaker->CreateV8Object(), V8_PROPERTY_ATTRIBUTE_NONE);
  CefRefPtr<CameraManger> camera = new CameraManger(id);
  object->SetValue("cameraManager", camera->CreateV8Object(), V8_PROPERTY_ATTRIBUTE_NONE);
  return object;
}

void V8MediaSDK::NotifyAll(CefRefPtr<CefProcessMessage> message) {
  std::vector<const V8ScriptObject*> media;
  {
    std::lock_guard<std::mutex> guard(LiveLock());
    for (const V8ScriptObject* object : Live()) {
      if (&object->traits_ == &kMedia) media.push_back(object);
    }
    // Off the main thread the deliveries only post, under the lock as the
    // objects cannot go meanwhile.
    if (!CefCurrentlyOn(TID_RENDERER)) {
      for (const V8ScriptObject* object : media) {
        const_cast<V8ScriptObject*>(object)->OnProcessSDKMessage(message->Copy());
      }
      return;
    }
  }
  // A page call made here may let objects go: skip the ones gone meanwhile.
  for (const V8ScriptObject* object : media) {
    if (IsLive(object)) const_cast<V8ScriptObject*>(object)->OnProcessSDKMessage(message->Copy());
  }
}

V8NativeControl::V8NativeControl(ClientAppRenderer::DelegateSet* delegates, CefRefPtr<CefBrowser> browser,
                                 std::int64_t context_id)
    : V8ScriptObject(kNative, delegates, browser, context_id) {}

bool V8NativeControl::OnProcessMessageReceived(CefRefPtr<ClientAppRenderer>, CefRefPtr<CefBrowser>, CefProcessId,
                                               CefRefPtr<CefProcessMessage> message) {
  const std::string name = message->GetName();
  if (name != "onNetStateChangeNtf" || !HasFunction(name)) return false;
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  CallPageFunction(name, [args] { return ListValueToV8Values(args); },
                   "OnProcessMessageReceived context is nullptr. maybe has released", kDebug, false,
                   "V8NativeControl::OnProcessMessageReceived", "  ", true);
  return ClientAppRenderer::FindInstance(context_id_) != nullptr;
}

V8TravinSDK::V8TravinSDK(ClientAppRenderer::DelegateSet* delegates, std::int64_t context_id)
    : V8ScriptObject(kTravin, delegates, nullptr, context_id) {}

V8MorvaPlayer::V8MorvaPlayer(std::int64_t context_id) : V8ScriptObject(kMorva, nullptr, nullptr, context_id) {}

V8CoursesMgr::V8CoursesMgr(ClientAppRenderer::DelegateSet* delegates, std::int64_t context_id)
    : V8ScriptObject(kCourses, delegates, nullptr, context_id) {}

bool V8CoursesMgr::OnProcessMessageReceived(CefRefPtr<ClientAppRenderer>, CefRefPtr<CefBrowser>, CefProcessId,
                                            CefRefPtr<CefProcessMessage> message) {
  if (message->GetName() == "SelectFileMessage") return true;
  OnProcessSDKMessage(message);
  return false;
}

}  // namespace client
