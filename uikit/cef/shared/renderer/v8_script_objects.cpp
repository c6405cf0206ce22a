#include "cef/shared/renderer/v8_script_objects.h"

#include <log4cplus/loggingmacros.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "cef/cef_parser.h"
#include "cef/cef_task.h"
#include "native/logging/ModuleLoggers.h"
#include "native/script/V8ValueConvert.h"
#include "native/pulvar/CPulvarMgr.h"
#include "util/SteadyStopwatch.h"

namespace client {
namespace {

std::atomic<std::uint64_t> g_last_instance{0};

std::mutex& RegistriesLock() {
  static auto* lock = new std::mutex;
  return *lock;
}
std::vector<V8ObjectRegistry*>& Registries() {
  static auto* registries = new std::vector<V8ObjectRegistry*>;
  return *registries;
}

std::int64_t SteadyNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
std::atomic<V8ScriptObject::Clock> g_clock{SteadyNow};

std::string Address(const void* p, bool decimal = false) {
  if (decimal) return std::to_string(reinterpret_cast<std::uintptr_t>(p));
  std::ostringstream out;
  out << p;
  return out.str();
}

std::uint64_t ThreadNumber() {
  return static_cast<std::uint64_t>(std::hash<std::thread::id>()(std::this_thread::get_id()));
}

bool Contains(const std::vector<std::string>& names, const std::string& name) {
  for (const std::string& entry : names)
    if (entry == name) return true;
  return false;
}

// The posted form of a delivery: the counted reference rides in the task,
// which runs and is let go on the renderer thread.
template <class Envelope>
void PostDelivery(CefRefPtr<V8ScriptObject> object, Envelope envelope) {
  CefPostTask(TID_RENDERER, qor::cef::MakeTask([object, envelope] { V8ScriptObject::Deliver(object, envelope); }));
}

QorMessage CopyOf(const QorMessage& message) { return message; }
CefRefPtr<CefProcessMessage> CopyOf(CefRefPtr<CefProcessMessage> message) { return message->Copy(); }

template <class Envelope>
void DeliverByNumber(V8ObjectMap* registry, const V8ObjectTraits& traits, std::uint64_t number,
                     Envelope envelope) {
  if (!CefCurrentlyOn(TID_RENDERER)) {
    CefPostTask(TID_RENDERER, qor::cef::MakeTask([registry, &traits, number, envelope] {
                  DeliverByNumber(registry, traits, number, envelope);
                }));
    return;
  }
  CefRefPtr<V8ScriptObject> object = registry->Find(number);
  if (!object) {
    if (traits.object_gone_text) {
      LOG4CPLUS_ERROR(log4cplus::Logger::getInstance(traits.logger_name), traits.object_gone_text);
    }
    return;
  }
  V8ScriptObject::Deliver(object, envelope);
}

}  // namespace

// ---- registries ----

V8ObjectRegistry::V8ObjectRegistry() {
  std::lock_guard<std::mutex> guard(RegistriesLock());
  Registries().push_back(this);
}

void V8ObjectRegistry::ForEach(const std::function<void(V8ObjectRegistry*)>& visit) {
  std::vector<V8ObjectRegistry*> registries;
  {
    std::lock_guard<std::mutex> guard(RegistriesLock());
    registries = Registries();
  }
  for (V8ObjectRegistry* registry : registries) visit(registry);
}

void V8ObjectRegistry::Add(V8ScriptObject* object) {
  std::lock_guard<std::mutex> guard(lock_);
  Insert(object);
}

void V8ObjectRegistry::Remove(V8ScriptObject* object) {
  std::lock_guard<std::mutex> guard(lock_);
  Erase(object);
}

size_t V8ObjectRegistry::Size() {
  std::vector<V8ScriptObject*> members;
  std::lock_guard<std::mutex> guard(lock_);
  Members(&members);
  return members.size();
}

std::vector<CefRefPtr<V8ScriptObject>> V8ObjectRegistry::Hold() {
  std::vector<CefRefPtr<V8ScriptObject>> held;
  std::vector<V8ScriptObject*> members;
  std::lock_guard<std::mutex> guard(lock_);
  Members(&members);
  held.reserve(members.size());
  for (V8ScriptObject* object : members) {
    if (!object->AddRefIfAlive()) continue;
    held.emplace_back(object);
    object->Release();  // the held pointer keeps the one taken
  }
  return held;
}

void V8ObjectRegistry::Broadcast(const QorMessage& message) {
  for (CefRefPtr<V8ScriptObject>& object : Hold()) V8ScriptObject::Deliver(std::move(object), message);
}

void V8ObjectRegistry::Broadcast(CefRefPtr<CefProcessMessage> message) {
  if (!message) return;
  for (CefRefPtr<V8ScriptObject>& object : Hold()) V8ScriptObject::Deliver(std::move(object), message->Copy());
}

CefRefPtr<V8ScriptObject> V8ObjectMap::Find(std::uint64_t number) {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = members_.find(number);
  if (it == members_.end() || !it->second->AddRefIfAlive()) return nullptr;
  CefRefPtr<V8ScriptObject> object(it->second);
  it->second->Release();
  return object;
}

void V8ObjectMap::Insert(V8ScriptObject* object) { members_[object->instance_number()] = object; }

void V8ObjectMap::Erase(V8ScriptObject* object) {
  auto it = members_.find(object->instance_number());
  if (it != members_.end() && it->second == object) members_.erase(it);
}

void V8ObjectMap::Members(std::vector<V8ScriptObject*>* out) {
  out->clear();
  for (const auto& entry : members_) out->push_back(entry.second);
}

// ---- the frame ----

V8ScriptObject::V8ScriptObject(const V8ObjectTraits& traits, ClientAppRenderer::DelegateSet* delegates,
                               CefRefPtr<CefBrowser> browser, std::int64_t context_id)
    : ClientAppRenderer::Delegate(delegates),
      traits_(traits),
      browser_(browser),
      context_id_(context_id),
      logger_(log4cplus::Logger::getInstance(traits.logger_name)),
      instance_number_(++g_last_instance) {
  if (traits_.lifetime_lines) {
    LifetimeLine(traits_.new_text);
  }
}

V8ScriptObject::~V8ScriptObject() {
  if (registered_ && traits_.registry) traits_.registry->Remove(this);
  if (traits_.lifetime_lines) {
    LifetimeLine(traits_.delete_text);
  }
}

void V8ScriptObject::LifetimeLine(const char* words) {
  if (!logger_.isEnabledFor(traits_.lifetime_level)) return;
  std::ostringstream line;
  line << Address(this, traits_.decimal_address) << words << traits_.class_name;
  logger_.forcedLog(traits_.lifetime_level, line.str(), __FILE__, __LINE__);
}

bool V8ScriptObject::Release() const {
  if (!ref_count_.Release()) return false;
  // The object holds page functions: they go on the renderer thread.
  if (!CefCurrentlyOn(TID_RENDERER)) {
    const V8ScriptObject* self = this;
    if (CefPostTask(TID_RENDERER, qor::cef::MakeTask([self] { delete self; }))) return true;
  }
  delete this;
  return true;
}

void V8ScriptObject::SetClockForTesting(Clock clock) { g_clock = clock ? clock : SteadyNow; }

std::int64_t V8ScriptObject::NowNs() { return g_clock.load()(); }

void V8ScriptObject::ForgetContext(std::int64_t context_id) {
  std::vector<CefRefPtr<V8ScriptObject>> objects;
  V8ObjectRegistry::ForEach([&](V8ObjectRegistry* registry) {
    for (CefRefPtr<V8ScriptObject>& object : registry->Hold()) {
      if (object->context_id_ == context_id) objects.push_back(std::move(object));
    }
  });
  // Each map is let go after the registries' locks: a function may hold
  // the last reference to an object.
  std::vector<std::map<CefString, CefRefPtr<CefV8Value>>> gone;
  for (CefRefPtr<V8ScriptObject>& object : objects) {
    gone.push_back(std::move(object->functions_));
    object->functions_.clear();
    object->OnForgetContext();
  }
}

void V8ScriptObject::JoinRegistry() {
  if (!traits_.registry || registered_) return;
  traits_.registry->Add(this);
  registered_ = true;
}

CefRefPtr<CefV8Value> V8ScriptObject::GetV8Object() {
  JoinRegistry();
  CefRefPtr<CefV8Value> object = CefV8Value::CreateObject(this, this);
  CefRefPtr<V8ScriptObjectHandler> handler = new V8ScriptObjectHandler(this);
  for (const std::string& method : traits_.methods) {
    object->SetValue(method, CefV8Value::CreateFunction(method, handler.get()), V8_PROPERTY_ATTRIBUTE_NONE);
  }
  AddSubObjects(object);
  object->SetUserData(this);
  return object;
}

void V8ScriptObject::AddSubObjects(CefRefPtr<CefV8Value>) {}

std::string V8ScriptObject::CallParams(const std::string&, const CefV8ValueList& arguments) {
  return V8ValuesToJson(arguments);
}

void V8ScriptObject::Call(const std::string&, const CefV8ValueList&, CefRefPtr<CefV8Value>&, CefString&) {}

bool V8ScriptObject::Execute(const CefString& name, CefRefPtr<CefV8Value>, const CefV8ValueList& arguments,
                             CefRefPtr<CefV8Value>& retval, CefString& exception) {
  const std::string method = name;
  params_ = CallParams(method, arguments);
  if (!traits_.execute_line) {
  } else if (traits_.execute_with_params) {
    LOG4CPLUS_DEBUG(logger_, "Execute " << method << "(" << params_ << ")");
  } else if (traits_.execute_with_colon_params) {
    LOG4CPLUS_DEBUG(logger_, "Execute " << method << ": " << params_);
  } else {
    LOG4CPLUS_DEBUG(logger_, "Execute " << method);
  }
  const SteadyStopwatch watch;
  if (RefusesCall(method)) return true;
  if (!Contains(traits_.methods, method)) return false;
  untimed_ = false;
  Call(method, arguments, retval, exception);
  // A failed check ends the call untimed.
  if (!exception.empty() || untimed_) return true;
  const std::int64_t elapsed = watch.ElapsedMs();
  if (elapsed >= kSlowMs) {
    LOG4CPLUS_WARN(logger_, (traits_.execute_name ? traits_.execute_name : traits_.class_name)
                                << "::Execute  " << method << " H5CallCpp Elapsed " << elapsed);
    pulvar::CPulvarMgr::GetInstance()->PulvarJsCallTimeout(method, __LINE__, params_, ThreadNumber(),
                                                          static_cast<int>(elapsed));
  }
  return true;
}

bool V8ScriptObject::Get(const CefString&, CefRefPtr<CefV8Value>, CefRefPtr<CefV8Value>&, CefString&) {
  return false;
}
bool V8ScriptObject::Get(int, CefRefPtr<CefV8Value>, CefRefPtr<CefV8Value>&, CefString&) { return false; }
bool V8ScriptObject::Set(int, CefRefPtr<CefV8Value>, CefRefPtr<CefV8Value>, CefString&) { return false; }

bool V8ScriptObject::Set(const CefString& name, CefRefPtr<CefV8Value>, CefRefPtr<CefV8Value> value,
                         CefString& exception) {
  LOG4CPLUS_DEBUG(logger_, "Set " << name);
  if (!Contains(traits_.events, name)) return false;
  if (!value || !value->IsFunction()) {
    exception = traits_.property_error;
    return true;
  }
  functions_[name] = value;
  return true;
}

bool V8ScriptObject::HasFunction(const std::string& name) const {
  auto it = functions_.find(name);
  return it != functions_.end() && it->second && it->second->IsFunction();
}

void V8ScriptObject::CallPageFunction(const std::string& name, const std::function<CefV8ValueList()>& make_args,
                                      const char* gone_text, log4cplus::LogLevel gone_level, bool gone_with_name,
                                      const char* slow_prefix, const char* slow_separator, bool slow_with_name,
                                      const char* name_line) {
  CefRefPtr<CefV8Context> context = ClientAppRenderer::FindInstance(context_id_);
  if (!context) {
    std::string line = gone_text;
    if (gone_with_name) line += name;
    logger_.log(gone_level, line);
    return;
  }
  if (name_line) LOG4CPLUS_DEBUG(logger_, name_line << name);
  auto it = functions_.find(name);
  if (it == functions_.end() || !it->second || !it->second->IsFunction()) {
    if (traits_.no_function_text) LOG4CPLUS_WARN(logger_, traits_.no_function_text << name);
    return;
  }
  // Held for the call: the page function may replace itself.
  CefRefPtr<CefV8Value> function = it->second;
  const V8ScriptObject::Clock clock = g_clock.load();
  const std::int64_t start = clock();
  if (traits_.trace_deliveries) LOG4CPLUS_DEBUG(logger_, slow_prefix << " CefThread Start...");
  context->Enter();
  function->ExecuteFunctionWithContext(context, nullptr, make_args());
  context->Exit();
  if (traits_.trace_deliveries) LOG4CPLUS_DEBUG(logger_, slow_prefix << " CefThread End...");
  const std::int64_t elapsed = (clock() - start) / 1000000;
  if (elapsed >= kSlowMs) {
    LOG4CPLUS_WARN(logger_, slow_prefix << slow_separator << (slow_with_name ? name : std::string())
                                        << " CefThread Elapsed " << elapsed);
  }
}

void V8ScriptObject::DeliverHere(const std::string& name, const std::function<CefV8ValueList()>& make_args) {
  CallPageFunction(name, make_args, traits_.gone_text, traits_.gone_level, traits_.gone_with_name,
                   traits_.slow_prefix, traits_.slow_separator, traits_.slow_with_name, traits_.delivery_line);
}

void V8ScriptObject::Deliver(CefRefPtr<V8ScriptObject> object, CefRefPtr<CefProcessMessage> message) {
  if (!object || !message) return;
  if (!CefCurrentlyOn(TID_RENDERER)) {
    PostDelivery(std::move(object), message);
    return;
  }
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  object->DeliverHere(message->GetName(), [args] { return ListValueToV8Values(args); });
}

void V8ScriptObject::Deliver(CefRefPtr<V8ScriptObject> object, const QorMessage& message) {
  if (!object) return;
  if (!CefCurrentlyOn(TID_RENDERER)) {
    PostDelivery(std::move(object), message);
    return;
  }
  const auto& args = message.GetArgs();
  object->DeliverHere(message.GetName(), [&args] { return AnyArgsToV8Values(args); });
}

void V8ScriptObject::OnProcessSDKMessage(CefRefPtr<CefProcessMessage> message) {
  if (!message) return;
  if (CefCurrentlyOn(TID_RENDERER)) {
    Deliver(this, message);
    return;
  }
  // Off the renderer thread an object already going takes nothing.
  if (!AddRefIfAlive()) return;
  CefRefPtr<V8ScriptObject> self(this);
  Release();
  Deliver(std::move(self), message->Copy());
}

void V8ScriptObject::OnProcessSDKMessage(const QorMessage& message) {
  if (CefCurrentlyOn(TID_RENDERER)) {
    Deliver(this, message);
    return;
  }
  if (!AddRefIfAlive()) return;
  CefRefPtr<V8ScriptObject> self(this);
  Release();
  Deliver(std::move(self), message);
}

void V8ScriptObject::OnProcessSDKMessage(V8ObjectMap* registry, const V8ObjectTraits& traits, std::uint64_t number,
                                         CefRefPtr<CefProcessMessage> message) {
  if (registry && message) DeliverByNumber(registry, traits, number, CopyOf(message));
}

void V8ScriptObject::OnProcessSDKMessage(V8ObjectMap* registry, const V8ObjectTraits& traits, std::uint64_t number,
                                         const QorMessage& message) {
  if (registry) DeliverByNumber(registry, traits, number, CopyOf(message));
}

V8ScriptObjectHandler::V8ScriptObjectHandler(V8ScriptObject* object)
    : logger_(log4cplus::Logger::getInstance(object->traits().handler_logger)),
      name_(object->traits().handler_name),
      object_(object),
      decimal_(object->traits().decimal_address) {
  LOG4CPLUS_DEBUG(logger_, Address(this, decimal_) << " new " << name_);
}

V8ScriptObjectHandler::~V8ScriptObjectHandler() {
  LOG4CPLUS_DEBUG(logger_, Address(this, decimal_) << " delete " << name_);
}

bool V8ScriptObjectHandler::Execute(const CefString& name, CefRefPtr<CefV8Value> object,
                                    const CefV8ValueList& arguments, CefRefPtr<CefV8Value>& retval,
                                    CefString& exception) {
  return object_->Execute(name, object, arguments, retval, exception);
}

}  // namespace client
