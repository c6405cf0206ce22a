#pragma once
// The frame every bare script object of the page stands on, and those
// objects: the method table, the handler that takes the page's calls,
// the timed dispatch with its slow-call report, the store of the page's
// event functions, the class registries and the delivery that brings a
// native event to the page function stored under its name.
//
// Threads: building, Set, Execute and every call into a page function run
// on the renderer thread; so do the event-function store and the objects'
// last release. OnProcessSDKMessage and the registries' broadcasts may be
// called on any thread: off the renderer thread they only post.
//
// Lifetime: reference-counted by the frame itself (subclasses add no
// counting of their own), so the count stays readable while a subclass is
// destroyed. The script object holds its native object as user data, the
// handler holds it through its functions, and every posted delivery holds a
// counted reference. A registry hands out references only to objects whose
// count is above zero, so no broadcast reaches an object being destroyed.

#include <log4cplus/logger.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "cef/shared/renderer/client_app_renderer.h"
#include "cef/shared/renderer/qor_message.h"

namespace client {

class V8ScriptObject;

// The live objects of one class behind one mutex: a set of instances, or a
// map from instance number to instance. Registries are made once and live
// until the process ends.
class V8ObjectRegistry {
 public:
  V8ObjectRegistry();
  virtual ~V8ObjectRegistry() = default;
  V8ObjectRegistry(const V8ObjectRegistry&) = delete;
  V8ObjectRegistry& operator=(const V8ObjectRegistry&) = delete;

  void Add(V8ScriptObject* object);
  void Remove(V8ScriptObject* object);
  // A counted reference to each member whose count is above zero, taken
  // under the mutex; members being destroyed are skipped.
  std::vector<CefRefPtr<V8ScriptObject>> Hold();
  // Hands the event to every member, after the mutex is released.
  void Broadcast(const QorMessage& message);
  void Broadcast(CefRefPtr<CefProcessMessage> message);
  size_t Size();

  // Every registry made so far, for the release of a context's functions.
  static void ForEach(const std::function<void(V8ObjectRegistry*)>& visit);

 protected:
  virtual void Insert(V8ScriptObject* object) = 0;
  virtual void Erase(V8ScriptObject* object) = 0;
  virtual void Members(std::vector<V8ScriptObject*>* out) = 0;
  std::mutex lock_;
};

class V8ObjectSet : public V8ObjectRegistry {
 protected:
  void Insert(V8ScriptObject* object) override { members_.insert(object); }
  void Erase(V8ScriptObject* object) override { members_.erase(object); }
  void Members(std::vector<V8ScriptObject*>* out) override { out->assign(members_.begin(), members_.end()); }

 private:
  std::set<V8ScriptObject*> members_;
};

// Members by their instance number (`V8ScriptObject::instance_number`).
class V8ObjectMap : public V8ObjectRegistry {
 public:
  // The member of that number while its count is above zero, else null.
  CefRefPtr<V8ScriptObject> Find(std::uint64_t number);

 protected:
  void Insert(V8ScriptObject* object) override;
  void Erase(V8ScriptObject* object) override;
  void Members(std::vector<V8ScriptObject*>* out) override;

 private:
  std::map<std::uint64_t, V8ScriptObject*> members_;
};

// What one class of objects is: its names, its method and event tables,
// its registry and how it reports the events it drops or finds slow.
struct V8ObjectTraits {
  // In the " new "/" delete " lines and the qualified names of the logs
  // ("V8NativeControl", "client::V8CoursesMgr").
  const char* class_name;
  const char* logger_name;
  const char* handler_name;    // " new V8NativeControlHandler"
  const char* handler_logger;  // "V8NativeControl.Handler"
  std::vector<std::string> methods;  // in the order they are compared
  std::vector<std::string> events;   // the names Set takes
  V8ObjectRegistry* registry;
  // Raised when the page assigns a non-function to an event name.
  const char* property_error;
  // Slow delivery: prefix, separator, event name (when with_name), then
  // " CefThread Elapsed " and the milliseconds.
  const char* slow_prefix;
  const char* slow_separator;
  bool slow_with_name;
  // Context gone.
  log4cplus::LogLevel gone_level;
  const char* gone_text;
  bool gone_with_name;
  // Set when a missing page function is logged at WARN.
  const char* no_function_text;
  // An instance number that names no live object (ERROR); null: silent.
  const char* object_gone_text;
  // " CefThread Start..."/" CefThread End..." around each delivery.
  bool trace_deliveries = false;
  // The qualified name of the slow-call line ("<name>::Execute"); null:
  // the class name.
  const char* execute_name = nullptr;
  // The words of the construction and destruction lines.
  const char* new_text = " new ";
  const char* delete_text = " delete ";
  // "Execute <name>(<argument JSON>)" instead of "Execute <name>".
  bool execute_with_params = false;
  // The " new "/" delete " lines show the address in decimal.
  bool decimal_address = false;
  // The frame writes the object's " new "/" delete " lines; objects whose
  // lines take another form write their own.
  bool lifetime_lines = true;
  // "Execute <name>: <argument JSON>" instead of "Execute <name>".
  bool execute_with_colon_params = false;
  // Written at DEBUG, followed by the event name, when a delivery has found
  // its context and looks for the page function; null: no such line.
  const char* delivery_line = nullptr;
  // The level of the " new "/" delete " lines.
  log4cplus::LogLevel lifetime_level = log4cplus::DEBUG_LOG_LEVEL;
  // The frame writes the "Execute" line of each call; objects that log the
  // call themselves leave it out.
  bool execute_line = true;
};

class V8ScriptObject : public CefV8Accessor, public CefV8Interceptor, public ClientAppRenderer::Delegate {
 public:
  // A call of 10 ms or more (elapsed milliseconds above 9) is slow.
  static constexpr std::int64_t kSlowMs = 10;

  // `traits` must outlive the object. `delegates` may be null (objects
  // that take no browser messages).
  V8ScriptObject(const V8ObjectTraits& traits, ClientAppRenderer::DelegateSet* delegates,
                 CefRefPtr<CefBrowser> browser, std::int64_t context_id);
  ~V8ScriptObject() override;
  V8ScriptObject(const V8ScriptObject&) = delete;
  V8ScriptObject& operator=(const V8ScriptObject&) = delete;

  void AddRef() const override { ref_count_.AddRef(); }
  bool Release() const override;
  bool HasOneRef() const override { return ref_count_.HasOneRef(); }
  bool AddRefIfAlive() const { return ref_count_.AddRefIfAlive(); }

  // The method-table builder: enters the registry and returns the script
  // object, which keeps this object alive. Called once, right after
  // construction.
  CefRefPtr<CefV8Value> GetV8Object();

  // The dispatch of one page call; false for a name that is not a method.
  bool Execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>& retval, CefString& exception);

  // Reads are the engine's: a stored event function reads back as
  // undefined. An event name takes a function only; other names are
  // ordinary properties.
  bool Get(const CefString& name, CefRefPtr<CefV8Value> object, CefRefPtr<CefV8Value>& retval,
           CefString& exception) override;
  bool Set(const CefString& name, CefRefPtr<CefV8Value> object, CefRefPtr<CefV8Value> value,
           CefString& exception) override;
  bool Get(int index, CefRefPtr<CefV8Value> object, CefRefPtr<CefV8Value>& retval, CefString& exception) override;
  bool Set(int index, CefRefPtr<CefV8Value> object, CefRefPtr<CefV8Value> value, CefString& exception) override;

  // Page event delivery; any thread (moves to the renderer thread with a
  // counted reference, and drops the event if the object is already going).
  void OnProcessSDKMessage(CefRefPtr<CefProcessMessage> message);
  void OnProcessSDKMessage(const QorMessage& message);
  // The same for a reference the caller hands over (a broadcast's).
  static void Deliver(CefRefPtr<V8ScriptObject> object, CefRefPtr<CefProcessMessage> message);
  static void Deliver(CefRefPtr<V8ScriptObject> object, const QorMessage& message);
  // Delivery to the member of `registry` numbered `number`, looked up on
  // the renderer thread; any thread.
  static void OnProcessSDKMessage(V8ObjectMap* registry, const V8ObjectTraits& traits, std::uint64_t number,
                                  CefRefPtr<CefProcessMessage> message);
  static void OnProcessSDKMessage(V8ObjectMap* registry, const V8ObjectTraits& traits, std::uint64_t number,
                                  const QorMessage& message);

  // Drops the page functions of the objects of a released context, which
  // would otherwise keep the context's script alive. Renderer thread.
  static void ForgetContext(std::int64_t context_id);
  // The monotonic clock (nanoseconds) that times page-function calls; null
  // restores the steady clock. Method calls are timed by SteadyStopwatch.
  using Clock = std::int64_t (*)();
  static void SetClockForTesting(Clock clock);
  // That clock's reading, for the objects that time page calls themselves.
  static std::int64_t NowNs();

  std::int64_t context_id() const { return context_id_; }
  // Drawn at construction from a process-wide counter (the first is 1).
  std::uint64_t instance_number() const { return instance_number_; }
  const V8ObjectTraits& traits() const { return traits_; }
  bool HasFunction(const std::string& name) const;

 protected:
  // The branch of one method of the table. A failed check sets the
  // exception (the call is then untimed and has no other effect); the work
  // sets the result slot or leaves it undefined.
  virtual void Call(const std::string& method, const CefV8ValueList& arguments, CefRefPtr<CefV8Value>& retval,
                    CefString& exception);
  // Asked after the "Execute" line and before the name is compared: true
  // ends the call, whatever its name, as handled with no result.
  virtual bool RefusesCall(const std::string& /*method*/) { return false; }
  // Sub-objects, each built by this frame, set on the script object.
  virtual void AddSubObjects(CefRefPtr<CefV8Value> object);
  // The context is released: drop the page values kept outside the event
  // store. Renderer thread.
  virtual void OnForgetContext() {}
  // Enters the class registry (the builder's first step), for objects that
  // join at construction; it is left in the destructor.
  void JoinRegistry();
  // The call in progress records no timing (branches that are never
  // reported as slow, or that end early without a failure).
  void LeaveUntimed() { untimed_ = true; }
  // The argument JSON of the call in progress, for the branches.
  const std::string& params() const { return params_; }
  // The argument JSON of a call as it is logged and reported; objects
  // leave out what must not be written (keys, tokens).
  virtual std::string CallParams(const std::string& method, const CefV8ValueList& arguments);

  // Delivery steps 2 to 8 on the renderer thread: find the context and the
  // function, call it, time it. The texts name the caller in the logs.
  void CallPageFunction(const std::string& name, const std::function<CefV8ValueList()>& make_args,
                        const char* gone_text, log4cplus::LogLevel gone_level, bool gone_with_name,
                        const char* slow_prefix, const char* slow_separator, bool slow_with_name,
                        const char* name_line = nullptr);

  const V8ObjectTraits& traits_;
  CefRefPtr<CefBrowser> browser_;
  std::int64_t context_id_;
  log4cplus::Logger logger_;

 private:
  void DeliverHere(const std::string& name, const std::function<CefV8ValueList()>& make_args);
  // The " new "/" delete " line, with `words` between address and name.
  void LifetimeLine(const char* words);

  mutable CefRefCount ref_count_;
  const std::uint64_t instance_number_;
  bool registered_ = false;
  bool untimed_ = false;
  std::map<CefString, CefRefPtr<CefV8Value>> functions_;
  std::string params_;
};

// One handler serves every method of its object.
class V8ScriptObjectHandler : public CefV8Handler {
 public:
  explicit V8ScriptObjectHandler(V8ScriptObject* object);
  ~V8ScriptObjectHandler() override;
  bool Execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>& retval, CefString& exception) override;

 private:
  log4cplus::Logger logger_;
  const char* name_;
  CefRefPtr<V8ScriptObject> object_;
  bool decimal_;
  IMPLEMENT_REFCOUNTING(V8ScriptObjectHandler);
};

}  // namespace client
