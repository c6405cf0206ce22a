// Script contexts and values over JavaScriptCore.
//
// All contexts share one context group so that values pass between the
// frames of a page, as they do in a browser. Objects made by this layer
// carry their native parts (handler, accessor, user data) as private data;
// the engine may finalise them on any thread, so a finalised object's
// parts are parked and let go on the next call into this layer.

#include <JavaScriptCore/JavaScript.h>
#include <dlfcn.h>

#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "cef/cef_browser.h"
#include "cef/cef_v8.h"
#include "renderer_internal.h"
#include "win32/window.h"

// Exported by the engine but declared only in its private headers.
extern "C" void JSSynchronousGarbageCollectForDebugging(JSContextRef ctx);

namespace {

// Contexts made here share one group so that values pass between them;
// inside a web process that is the group of the pages (its one VM).
std::atomic<JSContextGroupRef> g_group{nullptr};

// Makes the group on first use without a lock, so two threads may both create one and only the
// first to store it wins.
JSContextGroupRef Group() {
  JSContextGroupRef group = g_group.load();
  if (group) return group;
  JSContextGroupRef made = JSContextGroupCreate();
  // On failure the exchange loads the winner's group into `group`; this thread then releases its
  // own and returns that one, so all callers share a single group.
  if (!g_group.compare_exchange_strong(group, made)) {
    JSContextGroupRelease(made);
    return group;
  }
  return made;
}

std::string ToUtf8(JSStringRef text) {
  if (!text) return {};
  size_t size = JSStringGetMaximumUTF8CStringSize(text);
  std::string out(size, '\0');
  // The count covers the terminating NUL, hence the one less below: "ab" reports 3 bytes and is
  // cut to 2. A null string gives an empty result.
  size_t written = JSStringGetUTF8CString(text, out.data(), size);
  out.resize(written > 0 ? written - 1 : 0);
  return out;
}

// The whole text, NUL characters included (a stored entry ends in one), as
// UTF-16; bytes that are not UTF-8 become U+FFFD.
JSStringRef MakeJsString(const std::string& text) {
  const std::wstring wide = qor::win32::Utf8ToWide(text);
  std::vector<JSChar> units;
  units.reserve(wide.size());
  for (wchar_t c : wide) {
    const auto cp = static_cast<std::uint32_t>(c);
    if (cp < 0x10000) {
      units.push_back(static_cast<JSChar>(cp));
    } else {
      // Code points past 0xFFFF take two units: 0x1F600 less 0x10000 is 0xF600, whose upper bits
      // give 0xD83D and whose lower ten give 0xDE00.
      units.push_back(static_cast<JSChar>(0xD800 + ((cp - 0x10000) >> 10)));
      units.push_back(static_cast<JSChar>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    }
  }
  return JSStringCreateWithCharacters(units.data(), units.size());
}

// Owns one engine string and releases it at the end of its scope; a copy would release it twice.
// In a call such as f(JsString(key).ref) the temporary lives until the call returns, so the
// reference holds that long.
struct JsString {
  explicit JsString(const std::string& text) : ref(MakeJsString(text)) {}
  ~JsString() { JSStringRelease(ref); }
  JsString(const JsString&) = delete;
  JsString& operator=(const JsString&) = delete;
  JSStringRef ref;
};

// Converting an object can run its script toString. If that throws, the engine gives a null
// string, the exception is dropped and the result is empty.
std::string ValueToUtf8(JSContextRef ctx, JSValueRef value) {
  JSStringRef text = JSValueToStringCopy(ctx, value, nullptr);
  std::string out = ToUtf8(text);
  if (text) JSStringRelease(text);
  return out;
}

// Native parts of an object made here.
struct PrivateData {
  // Objects from CreateObject use the accessor, the interceptor and the keys; functions use the
  // handler and its name; either can carry user data. An instance is made through Hold, passed to
  // the engine as private data, parked by Finalize and deleted by BuryParked.
  CefRefPtr<CefV8Accessor> accessor;
  CefRefPtr<CefV8Interceptor> interceptor;
  // The names the accessor answers for. The SetValue overload that takes an access control adds
  // them; other names are left to the engine's own properties.
  std::set<std::string> accessor_keys;
  CefRefPtr<CefV8Handler> handler;
  std::string function_name;
  CefRefPtr<CefBaseRefCounted> user_data;
};

// One lock guards both Held and Graves, since Finalize and BuryParked may run on different
// threads.
std::mutex& GraveLock() {
  static std::mutex lock;
  return lock;
}
// Every PrivateData not yet let go. The engine's own heap is not malloc
// memory, so this also keeps leak checkers from losing sight of them.
std::set<PrivateData*>& Held() {
  static auto* held = new std::set<PrivateData*>;
  return *held;
}
PrivateData* Hold(PrivateData* data) {
  std::lock_guard<std::mutex> guard(GraveLock());
  Held().insert(data);
  return data;
}
std::vector<PrivateData*>& Graves() {
  static auto* graves = new std::vector<PrivateData*>;
  return *graves;
}

// Deletes the parked data with the lock free. Deleting may drop the last reference to a handler or
// to user data, and a destructor that came back into this layer would otherwise wait on a lock its
// own thread holds.
void BuryParked() {
  std::vector<PrivateData*> graves;
  {
    std::lock_guard<std::mutex> guard(GraveLock());
    // Swapping leaves an empty list behind, so data parked during the deletes waits for the next
    // call.
    graves.swap(Graves());
  }
  for (PrivateData* data : graves) {
    {
      std::lock_guard<std::mutex> guard(GraveLock());
      Held().erase(data);
    }
    delete data;
  }
}

class ContextImpl;

// Contexts of this thread by their engine context.
thread_local std::map<JSGlobalContextRef, ContextImpl*> t_contexts;
// The stack of entered contexts, innermost last. It holds references, so an entered context lives
// at least until its Exit.
thread_local std::vector<CefRefPtr<CefV8Context>> t_entered;

class ExceptionImpl : public CefV8Exception {
 public:
  ExceptionImpl(JSContextRef ctx, JSValueRef exception) {
    if (JSValueIsObject(ctx, exception)) {
      JSObjectRef object = JSValueToObject(ctx, exception, nullptr);
      auto property = [&](const char* name) {
        JsString key(name);
        return JSObjectGetProperty(ctx, object, key.ref, nullptr);
      };
      JSValueRef message = property("message");
      // A thrown object without a message falls back to its own text form.
      message_ = JSValueIsUndefined(ctx, message) ? ValueToUtf8(ctx, exception) : ValueToUtf8(ctx, message);
      JSValueRef line = property("line");
      if (JSValueIsNumber(ctx, line)) line_ = static_cast<int>(JSValueToNumber(ctx, line, nullptr));
      JSValueRef url = property("sourceURL");
      if (JSValueIsString(ctx, url)) url_ = ValueToUtf8(ctx, url);
    } else {
      message_ = ValueToUtf8(ctx, exception);
    }
  }
  CefString GetMessage() override { return message_; }
  CefString GetSourceLine() override { return {}; }
  CefString GetScriptResourceName() override { return url_; }
  int GetLineNumber() override { return line_; }
  int GetStartPosition() override { return 0; }
  int GetEndPosition() override { return 0; }

 private:
  std::string message_;
  std::string url_;
  int line_ = 0;
  IMPLEMENT_REFCOUNTING(ExceptionImpl);
};

class ContextImpl : public CefV8Context {
 public:
  // With a page context it takes a further reference on that context; without one it creates a new
  // context in the shared group. The destructor gives the reference back in both cases.
  ContextImpl(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, JSGlobalContextRef page = nullptr)
      : ctx_(page ? JSGlobalContextRetain(page) : JSGlobalContextCreateInGroup(Group(), nullptr)),
        browser_(browser), frame_(frame) {
    // The map holds a plain pointer and belongs to the current thread, so the destructor has to
    // run on this same thread to remove the entry. A later wrapper of the same engine context
    // overwrites it.
    t_contexts[ctx_] = this;
    own_ = page == nullptr;
    if (page) return;  // a page's global object has its names
    // Pages name their global object "window" (and "self").
    JSObjectRef global = JSContextGetGlobalObject(ctx_);
    for (const char* name : {"window", "self"}) {
      JSStringRef key = JSStringCreateWithUTF8CString(name);
      JSObjectSetProperty(ctx_, global, key, global, kJSPropertyAttributeDontDelete, nullptr);
      JSStringRelease(key);
    }
  }
  ~ContextImpl() override {
    // A later document of the same global object may have taken the entry.
    auto it = t_contexts.find(ctx_);
    if (it != t_contexts.end() && it->second == this) t_contexts.erase(it);
    JSGlobalContextRelease(ctx_);
  }

  JSGlobalContextRef ctx() const { return ctx_; }
  bool own() const { return own_; }
  // Cuts the context off from its browser and frame but keeps the engine context, because values
  // still alive need it to unprotect themselves in their destructors.
  void Invalidate() {
    valid_ = false;
    browser_ = nullptr;
    frame_ = nullptr;
  }

  bool IsValid() override { return valid_; }
  CefRefPtr<CefBrowser> GetBrowser() override { return browser_; }
  CefRefPtr<CefFrame> GetFrame() override { return frame_; }
  CefRefPtr<CefV8Value> GetGlobal() override;
  // Entering nests and repeats: the same context may be on the stack more than once, and each
  // Enter needs its own Exit.
  bool Enter() override {
    t_entered.push_back(this);
    return true;
  }
  // Removes the innermost entry of this context even when it is not on top: with A, B, A entered,
  // A's Exit leaves A, B. False means it was not entered on this thread.
  bool Exit() override {
    for (auto it = t_entered.rbegin(); it != t_entered.rend(); ++it) {
      if (it->get() == this) {
        // A reverse iterator's base lies one element further on, so the next iterator's base is
        // the element found.
        t_entered.erase(std::next(it).base());
        return true;
      }
    }
    return false;
  }
  // Compares wrappers, not engine contexts: a page context wrapped again after its first wrapper
  // was invalidated counts as a different one.
  bool IsSame(CefRefPtr<CefV8Context> that) override {
    return that && static_cast<CefV8Context*>(this) == that.get();
  }
  bool Eval(const CefString& code, const CefString& script_url, int start_line, CefRefPtr<CefV8Value>& retval,
            CefRefPtr<CefV8Exception>& exception) override;

 private:
  JSGlobalContextRef ctx_;
  bool own_ = true;
  bool valid_ = true;
  CefRefPtr<CefBrowser> browser_;
  CefRefPtr<CefFrame> frame_;
  IMPLEMENT_REFCOUNTING(ContextImpl);
};

// The thread's fallback for values made outside any context, in the
// current group.
ContextImpl* Detached() {
  thread_local CefRefPtr<ContextImpl> detached;
  thread_local JSContextGroupRef detached_group = nullptr;
  // Made anew when SetV8ContextGroup has changed the group, since engine values cannot pass
  // between groups. Values from the earlier fallback keep it alive through their own references.
  if (!detached || detached_group != Group()) {
    detached_group = Group();
    detached = new ContextImpl(nullptr, nullptr);
  }
  return detached.get();
}

// The context new values belong to: the innermost entered one, else the thread's fallback. The
// pointer is borrowed from the stack or from Detached, so a caller that keeps it must take a
// reference, as ValueImpl does.
ContextImpl* Current() {
  // Nearly every way into this layer comes through here, which makes it the place to free what
  // finalisers parked.
  BuryParked();
  if (!t_entered.empty()) return static_cast<ContextImpl*>(t_entered.back().get());
  return Detached();
}

// Finds the wrapper for the context an engine callback was given. The callback's context is first
// reduced to its global one, the map's key; a context with no wrapper on this thread is served by
// Current.
ContextImpl* FromEngine(JSContextRef ctx) {
  auto it = t_contexts.find(JSContextGetGlobalContext(ctx));
  return it == t_contexts.end() ? Current() : it->second;
}

JSClassRef ObjectClass();
JSClassRef FunctionClass();

PrivateData* DataOf(JSObjectRef object) { return static_cast<PrivateData*>(JSObjectGetPrivate(object)); }

class ValueImpl : public CefV8Value {
 public:
  // Protecting keeps the engine from collecting the value while this wrapper, unseen by the
  // collector, refers to it. The engine counts protections, so several wrappers may hold one
  // value, and the context reference makes sure the context is there for the unprotect.
  ValueImpl(ContextImpl* context, JSValueRef value) : context_(context), value_(value) {
    JSValueProtect(context_->ctx(), value_);
  }
  ~ValueImpl() override { JSValueUnprotect(context_->ctx(), value_); }

  JSValueRef value() const { return value_; }
  void* ArrayBufferBytes() { return IsArrayBuffer() ? JSObjectGetArrayBufferBytesPtr(ctx(), Object(), nullptr) : nullptr; }

  // Turns false once ReleaseV8Context has invalidated the context; values of the thread's fallback
  // context count as valid.
  bool IsValid() override { return context_->IsValid() || context_.get() == Detached(); }
  bool IsUndefined() override { return JSValueIsUndefined(ctx(), value_); }
  bool IsNull() override { return JSValueIsNull(ctx(), value_); }
  bool IsBool() override { return JSValueIsBoolean(ctx(), value_); }
  // Script has one number type, so this goes by value: 3.0 is an int, 2.5 is not, and 2147483648
  // is only a UInt. NaN fails because it does not equal itself, infinity because of the range.
  bool IsInt() override {
    if (!JSValueIsNumber(ctx(), value_)) return false;
    double number = JSValueToNumber(ctx(), value_, nullptr);
    return std::trunc(number) == number && number >= INT_MIN && number <= INT_MAX;
  }
  bool IsUInt() override {
    if (!JSValueIsNumber(ctx(), value_)) return false;
    double number = JSValueToNumber(ctx(), value_, nullptr);
    return std::trunc(number) == number && number >= 0 && number <= UINT_MAX;
  }
  // True for every number, whole ones included, which is why the number getters below test with
  // it.
  bool IsDouble() override { return JSValueIsNumber(ctx(), value_); }
  bool IsString() override { return JSValueIsString(ctx(), value_); }
  bool IsObject() override { return JSValueIsObject(ctx(), value_); }
  bool IsArray() override { return JSValueIsArray(ctx(), value_); }
  bool IsFunction() override { return IsObject() && JSObjectIsFunction(ctx(), Object()); }
  bool IsArrayBuffer() override {
    return IsObject() && JSValueGetTypedArrayType(ctx(), value_, nullptr) == kJSTypedArrayTypeArrayBuffer;
  }
  bool IsDate() override { return JSValueIsDate(ctx(), value_); }
  // Strict script equality: two separate strings with equal text are the same, while NaN is not
  // the same as itself. Null gives false.
  bool IsSame(CefRefPtr<CefV8Value> that) override {
    auto* other = dynamic_cast<ValueImpl*>(that.get());
    return other && JSValueIsStrictEqual(ctx(), value_, other->value_);
  }

  // Does not apply script truthiness: a number or string gives false whatever its value.
  bool GetBoolValue() override { return IsBool() && JSValueToBoolean(ctx(), value_); }
  // Anything but a number gives 0, with no conversion from text; a fraction is cut toward zero, so
  // -3.7 gives -3.
  int GetIntValue() override { return IsDouble() ? static_cast<int>(Number()) : 0; }
  unsigned GetUIntValue() override { return IsDouble() ? static_cast<unsigned>(Number()) : 0; }
  double GetDoubleValue() override { return IsDouble() ? Number() : 0; }
  CefString GetStringValue() override { return IsString() ? ValueToUtf8(ctx(), value_) : CefString(); }

  // The engine looks along the prototype chain, so inherited names count too.
  bool HasValue(const CefString& key) override {
    if (!IsObject()) return false;
    JsString name(key);
    return JSObjectHasProperty(ctx(), Object(), name.ref);
  }
  // Element 3 is looked up as the property "3".
  bool HasValue(int index) override { return index >= 0 && HasValue(std::to_string(index)); }
  bool DeleteValue(const CefString& key) override {
    if (!IsObject()) return false;
    JsString name(key);
    JSValueRef exception = nullptr;
    bool done = JSObjectDeleteProperty(ctx(), Object(), name.ref, &exception);
    return done && !exception;
  }
  // A property that does not exist comes back as an undefined value. Null means that this is not
  // an object or that a getter threw, and in the second case the exception is kept for
  // GetException.
  CefRefPtr<CefV8Value> GetValue(const CefString& key) override {
    if (!IsObject()) return nullptr;
    JsString name(key);
    JSValueRef exception = nullptr;
    JSValueRef result = JSObjectGetProperty(ctx(), Object(), name.ref, &exception);
    if (exception) return Fail(exception);
    return new ValueImpl(context_.get(), result);
  }
  CefRefPtr<CefV8Value> GetValue(int index) override {
    if (!IsObject() || index < 0) return nullptr;
    JSValueRef exception = nullptr;
    JSValueRef result = JSObjectGetPropertyAtIndex(ctx(), Object(), static_cast<unsigned>(index), &exception);
    if (exception) return Fail(exception);
    return new ValueImpl(context_.get(), result);
  }
  bool SetValue(const CefString& key, CefRefPtr<CefV8Value> value, cef_v8_propertyattribute_t attribute) override {
    auto* other = dynamic_cast<ValueImpl*>(value.get());
    if (!IsObject() || !other) return false;
    // The flags are mapped one by one because the two enumerations are separate types.
    JSPropertyAttributes attributes = kJSPropertyAttributeNone;
    if (attribute & V8_PROPERTY_ATTRIBUTE_READONLY) attributes |= kJSPropertyAttributeReadOnly;
    if (attribute & V8_PROPERTY_ATTRIBUTE_DONTENUM) attributes |= kJSPropertyAttributeDontEnum;
    if (attribute & V8_PROPERTY_ATTRIBUTE_DONTDELETE) attributes |= kJSPropertyAttributeDontDelete;
    JsString name(key);
    JSValueRef exception = nullptr;
    // On an object from CreateObject this goes through SetAccessor first, so an interceptor or
    // accessor may take the value instead of the engine storing it.
    JSObjectSetProperty(ctx(), Object(), name.ref, other->value_, attributes, &exception);
    if (exception) Fail(exception);
    return !exception;
  }
  bool SetValue(int index, CefRefPtr<CefV8Value> value) override {
    auto* other = dynamic_cast<ValueImpl*>(value.get());
    if (!IsObject() || !other || index < 0) return false;
    JSValueRef exception = nullptr;
    JSObjectSetPropertyAtIndex(ctx(), Object(), static_cast<unsigned>(index), other->value_, &exception);
    if (exception) Fail(exception);
    return !exception;
  }
  // Stores no value; it declares that the accessor answers for this name from now on. It works
  // only on an object created with an accessor, and the access control and attribute are not used.
  bool SetValue(const CefString& key, cef_v8_accesscontrol_t, cef_v8_propertyattribute_t) override {
    PrivateData* data = IsObject() ? DataOf(Object()) : nullptr;
    if (!data || !data->accessor) return false;
    data->accessor_keys.insert(key);
    return true;
  }
  bool GetKeys(std::vector<CefString>& keys) override {
    if (!IsObject()) return false;
    JSPropertyNameArrayRef names = JSObjectCopyPropertyNames(ctx(), Object());
    size_t count = JSPropertyNameArrayGetCount(names);
    // Names are appended, so what the caller's list already holds stays. Accessor names are among
    // them because AccessorNames reports them to the engine.
    for (size_t i = 0; i < count; ++i) keys.push_back(ToUtf8(JSPropertyNameArrayGetNameAtIndex(names, i)));
    JSPropertyNameArrayRelease(names);
    return true;
  }
  int GetArrayLength() override {
    if (!IsArray()) return 0;
    JsString name("length");
    return static_cast<int>(JSValueToNumber(ctx(), JSObjectGetProperty(ctx(), Object(), name.ref, nullptr), nullptr));
  }
  // Only objects that carry PrivateData have room for this, that is, those from CreateObject and
  // CreateFunction; arrays and objects made by script return false.
  bool SetUserData(CefRefPtr<CefBaseRefCounted> user_data) override {
    PrivateData* data = IsObject() ? DataOf(Object()) : nullptr;
    if (!data) return false;
    data->user_data = user_data;
    return true;
  }
  CefRefPtr<CefBaseRefCounted> GetUserData() override {
    PrivateData* data = IsObject() ? DataOf(Object()) : nullptr;
    return data ? data->user_data : nullptr;
  }
  CefString GetFunctionName() override {
    PrivateData* data = IsObject() ? DataOf(Object()) : nullptr;
    // Functions made here keep their name in the private data; a script function is asked for its
    // "name" property.
    if (data && data->handler) return data->function_name;
    return IsFunction() ? GetValue("name")->GetStringValue() : CefString();
  }
  CefRefPtr<CefV8Handler> GetFunctionHandler() override {
    PrivateData* data = IsObject() ? DataOf(Object()) : nullptr;
    return data ? data->handler : nullptr;
  }
  // Runs the function in the context this value was wrapped in.
  CefRefPtr<CefV8Value> ExecuteFunction(CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments) override {
    return ExecuteFunctionWithContext(context_.get(), object, arguments);
  }
  // Calls with `target` entered, so that a native handler reached by the call sees it as the
  // current context. Null is returned for a released context, for a value that is not a function
  // and for a call that threw; only the last sets the exception.
  CefRefPtr<CefV8Value> ExecuteFunctionWithContext(CefRefPtr<CefV8Context> context, CefRefPtr<CefV8Value> object,
                                                   const CefV8ValueList& arguments) override {
    auto* target = static_cast<ContextImpl*>(context.get());
    if (!target || !target->IsValid() || !IsFunction()) return nullptr;
    JSObjectRef receiver = nullptr;
    // With no receiver object the pointer stays null, and the engine then uses the global object
    // as `this`.
    if (auto* self = dynamic_cast<ValueImpl*>(object.get()); self && self->IsObject()) receiver = self->Object();
    std::vector<JSValueRef> args;
    args.reserve(arguments.size());
    for (const auto& argument : arguments) {
      auto* value = dynamic_cast<ValueImpl*>(argument.get());
      // A null argument is passed as undefined, so the ones after it keep their positions.
      args.push_back(value ? value->value_ : JSValueMakeUndefined(target->ctx()));
    }
    // Forgets an earlier failure, so that HasException speaks of this call. The property getters
    // and setters do not reset it.
    exception_ = nullptr;
    target->Enter();
    JSValueRef exception = nullptr;
    JSValueRef result =
        JSObjectCallAsFunction(target->ctx(), Object(), receiver, args.size(), args.data(), &exception);
    target->Exit();
    if (exception) return Fail(exception);
    return new ValueImpl(target, result);
  }
  bool HasException() override { return exception_ != nullptr; }
  CefRefPtr<CefV8Exception> GetException() override { return exception_; }
  bool ClearException() override {
    exception_ = nullptr;
    return true;
  }

 private:
  JSContextRef ctx() const { return context_->ctx(); }
  // For an object the engine's value and object references are the same pointer. This is
  // meaningful only when IsObject holds, so callers test that first.
  JSObjectRef Object() const { return const_cast<JSObjectRef>(reinterpret_cast<const OpaqueJSValue*>(value_)); }
  double Number() { return JSValueToNumber(ctx(), value_, nullptr); }
  // Records the exception and gives null, so that a caller can return the result directly.
  CefRefPtr<CefV8Value> Fail(JSValueRef exception) {
    exception_ = new ExceptionImpl(ctx(), exception);
    return nullptr;
  }

  CefRefPtr<ContextImpl> context_;
  JSValueRef value_;
  CefRefPtr<CefV8Exception> exception_;
  IMPLEMENT_REFCOUNTING(ValueImpl);
};

CefRefPtr<CefV8Value> Wrap(JSContextRef ctx, JSValueRef value) { return new ValueImpl(FromEngine(ctx), value); }

// Script gets a real Error object, so a catch block can read its message.
JSValueRef MakeError(JSContextRef ctx, const std::string& message) {
  JSValueRef argument = JSValueMakeString(ctx, JsString(message).ref);
  return JSObjectMakeError(ctx, 1, &argument, nullptr);
}

// A null wrapper becomes undefined, since the engine has to be given some value.
JSValueRef Unwrap(JSContextRef ctx, const CefRefPtr<CefV8Value>& value) {
  auto* impl = dynamic_cast<ValueImpl*>(value.get());
  return impl ? impl->value() : JSValueMakeUndefined(ctx);
}

// Only parks the data: this runs inside a collection, where releasing a handler could call back
// into the engine. The entry stays in Held until BuryParked deletes the data.
void Finalize(JSObjectRef object) {
  PrivateData* data = DataOf(object);
  if (!data) return;
  std::lock_guard<std::mutex> guard(GraveLock());
  Graves().push_back(data);
}

// The engine names indexed properties by their decimal text.
bool ArrayIndex(const std::string& key, int& index) {
  // Ten digits are enough for INT_MAX, 2147483647, and keep the sum far from overflow. "0" and
  // "42" are indexes; "07" stays a name, because the engine would write that index as "7";
  // "3000000000" has ten digits but fails the range test below.
  if (key.empty() || key.size() > 10 || (key.size() > 1 && key[0] == '0')) return false;
  long long value = 0;
  for (char c : key) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value > INT_MAX) return false;
  index = static_cast<int>(value);
  return true;
}

// Null: not intercepted.
JSValueRef GetIntercepted(JSContextRef ctx, JSObjectRef object, const std::string& key, JSValueRef* exception) {
  PrivateData* data = DataOf(object);
  if (!data || !data->interceptor) return nullptr;
  // A local reference keeps the interceptor alive for the whole callback, whatever the callback
  // does.
  CefRefPtr<CefV8Interceptor> interceptor = data->interceptor;
  CefRefPtr<CefV8Value> retval;
  CefString error;
  int index = 0;
  // The key "7" goes to the index overload, "x" to the name overload.
  const bool handled = ArrayIndex(key, index) ? interceptor->Get(index, Wrap(ctx, object), retval, error)
                                              : interceptor->Get(key, Wrap(ctx, object), retval, error);
  // An error is reported with a non-null result, so that GetAccessor stops there and does not go
  // on to the accessor.
  if (!error.empty()) {
    *exception = MakeError(ctx, error);
    return JSValueMakeUndefined(ctx);
  }
  // An interceptor that claims the name but sets no value counts as not having answered.
  return handled && retval ? Unwrap(ctx, retval) : nullptr;
}

JSValueRef GetAccessor(JSContextRef ctx, JSObjectRef object, JSStringRef name, JSValueRef* exception) {
  PrivateData* data = DataOf(object);
  if (!data) return nullptr;
  std::string key = ToUtf8(name);
  // The interceptor is asked first, for every name; the accessor only for names declared to it. A
  // null result sends the engine on to the object's ordinary properties and its prototypes.
  if (JSValueRef intercepted = GetIntercepted(ctx, object, key, exception)) return intercepted;
  if (!data->accessor) return nullptr;
  if (!data->accessor_keys.count(key)) return nullptr;
  CefRefPtr<CefV8Accessor> accessor = data->accessor;
  CefRefPtr<CefV8Value> retval;
  CefString error;
  accessor->Get(key, Wrap(ctx, object), retval, error);
  if (!error.empty()) {
    *exception = MakeError(ctx, error);
    return JSValueMakeUndefined(ctx);
  }
  // A declared name is always answered, with undefined if the accessor set nothing, so an ordinary
  // property of that name is not reached.
  return retval ? Unwrap(ctx, retval) : JSValueMakeUndefined(ctx);
}

// True tells the engine that the assignment is dealt with; false lets it store an ordinary
// property.
bool SetAccessor(JSContextRef ctx, JSObjectRef object, JSStringRef name, JSValueRef value, JSValueRef* exception) {
  PrivateData* data = DataOf(object);
  if (!data) return false;
  std::string key = ToUtf8(name);
  if (data->interceptor) {
    CefRefPtr<CefV8Interceptor> interceptor = data->interceptor;
    CefString error;
    int index = 0;
    const bool handled = ArrayIndex(key, index)
                             ? interceptor->Set(index, Wrap(ctx, object), Wrap(ctx, value), error)
                             : interceptor->Set(key, Wrap(ctx, object), Wrap(ctx, value), error);
    // An error also counts as dealt with, or the engine would go on to store the value.
    if (!error.empty()) {
      *exception = MakeError(ctx, error);
      return true;
    }
    if (handled) return true;
  }
  if (!data->accessor) return false;
  if (!data->accessor_keys.count(key)) return false;
  CefRefPtr<CefV8Accessor> accessor = data->accessor;
  CefString error;
  accessor->Set(key, Wrap(ctx, object), Wrap(ctx, value), error);
  if (!error.empty()) *exception = MakeError(ctx, error);
  return true;
}

// The engine does not know accessor names as properties, so they are added here for for-in loops
// and GetKeys. Names only an interceptor knows are not listed.
void AccessorNames(JSContextRef, JSObjectRef object, JSPropertyNameAccumulatorRef names) {
  PrivateData* data = DataOf(object);
  if (!data) return;
  for (const auto& key : data->accessor_keys) JSPropertyNameAccumulatorAddName(names, JsString(key).ref);
}

// The engine calls this when script or ExecuteFunction calls a function made here. An error text
// becomes a thrown Error; a handler that declines or sets no result gives undefined.
JSValueRef CallHandler(JSContextRef ctx, JSObjectRef function, JSObjectRef receiver, size_t count,
                       const JSValueRef arguments[], JSValueRef* exception) {
  PrivateData* data = DataOf(function);
  if (!data || !data->handler) return JSValueMakeUndefined(ctx);
  // The handler and its name are copied out first, so the call does not depend on the private data
  // while foreign code runs.
  CefRefPtr<CefV8Handler> handler = data->handler;
  std::string name = data->function_name;
  CefV8ValueList args;
  args.reserve(count);
  for (size_t i = 0; i < count; ++i) args.push_back(Wrap(ctx, arguments[i]));
  CefRefPtr<CefV8Value> object = receiver ? Wrap(ctx, receiver) : Wrap(ctx, JSContextGetGlobalObject(ctx));
  CefRefPtr<CefV8Value> retval;
  CefString error;
  bool handled = handler->Execute(name, object, args, retval, error);
  if (!error.empty()) {
    *exception = MakeError(ctx, error);
    return JSValueMakeUndefined(ctx);
  }
  return handled && retval ? Unwrap(ctx, retval) : JSValueMakeUndefined(ctx);
}

// Built once, on first use, and kept for the life of the process, as objects of the class may
// exist until the end.
JSClassRef ObjectClass() {
  static JSClassRef cls = [] {
    JSClassDefinition definition = kJSClassDefinitionEmpty;
    definition.className = "Object";
    definition.getProperty = GetAccessor;
    definition.setProperty = SetAccessor;
    definition.getPropertyNames = AccessorNames;
    definition.finalize = Finalize;
    return JSClassCreate(&definition);
  }();
  return cls;
}

JSClassRef FunctionClass() {
  static JSClassRef cls = [] {
    JSClassDefinition definition = kJSClassDefinitionEmpty;
    definition.className = "Function";
    // This callback is what makes the object callable and lets JSObjectIsFunction say yes. The
    // class has no property hooks, so properties of such a function are ordinary ones.
    definition.callAsFunction = CallHandler;
    definition.finalize = Finalize;
    return JSClassCreate(&definition);
  }();
  return cls;
}

CefRefPtr<CefV8Value> ContextImpl::GetGlobal() { return new ValueImpl(this, JSContextGetGlobalObject(ctx_)); }

bool ContextImpl::Eval(const CefString& code, const CefString& script_url, int start_line,
                       CefRefPtr<CefV8Value>& retval, CefRefPtr<CefV8Exception>& exception) {
  // A released context leaves both output parameters untouched.
  if (!valid_) return false;
  BuryParked();
  JsString script(code);
  JSStringRef url = script_url.empty() ? nullptr : JSStringCreateWithUTF8CString(script_url.c_str());
  Enter();
  JSValueRef thrown = nullptr;
  // Line numbers start at 1, so smaller ones are raised to it; this is the line exceptions report
  // for the script's first line.
  JSValueRef result = JSEvaluateScript(ctx_, script.ref, nullptr, url, start_line > 0 ? start_line : 1, &thrown);
  Exit();
  if (url) JSStringRelease(url);
  // A throw fills `exception` and clears `retval`; a success sets `retval` and leaves `exception`
  // as it was.
  if (thrown) {
    exception = new ExceptionImpl(ctx_, thrown);
    retval = nullptr;
    return false;
  }
  retval = new ValueImpl(this, result);
  return true;
}

// One array buffer's way back to its release callback. Every record not yet
// released stays in a set: the engine keeps its pointer in memory that leak
// checkers do not scan.
struct ArrayBufferRecord {
  // Gets the caller's own bytes back; may be null.
  CefRefPtr<CefV8ArrayBufferReleaseCallback> callback;
  std::function<void()> released;  // buffers filled in place
  std::atomic<bool> made{false};  // false while a failed creation unwinds
};

std::mutex& ArrayBufferLock() {
  static auto* lock = new std::mutex;
  return *lock;
}
std::set<ArrayBufferRecord*>& LiveArrayBuffers() {
  static auto* live = new std::set<ArrayBufferRecord*>;
  return *live;
}

// Whoever takes the record out of the set is the one to delete it. A second call for the same
// record finds nothing and returns without touching freed memory.
void ReleaseArrayBuffer(void* bytes, void* context) {
  auto* record = static_cast<ArrayBufferRecord*>(context);
  {
    std::lock_guard<std::mutex> guard(ArrayBufferLock());
    if (!LiveArrayBuffers().erase(record)) return;
  }
  // Runs with the lock free, so the callback may create or count buffers. A record whose creation
  // failed calls nobody, because the bytes are then still the caller's.
  if (record->made && record->callback) record->callback->ReleaseBuffer(bytes);
  if (record->made && record->released) record->released();
  delete record;
}

// Private data of the small object that rides on an engine-allocated buffer: the caller's pointer
// to hand back, and the record to release. Its class's finaliser deletes it.
struct ArrayBufferHolder {
  void* bytes;
  ArrayBufferRecord* record;
};

JSClassRef ArrayBufferHolderClass() {
  static JSClassRef made = [] {
    JSClassDefinition definition = kJSClassDefinitionEmpty;
    definition.className = "QorArrayBufferRelease";
    definition.finalize = [](JSObjectRef object) {
      auto* holder = static_cast<ArrayBufferHolder*>(JSObjectGetPrivate(object));
      if (holder == nullptr) return;
      ReleaseArrayBuffer(holder->bytes, holder->record);
      delete holder;
    };
    return JSClassCreate(&definition);
  }();
  return made;
}

}  // namespace

// Null when nothing is entered; the thread's fallback context is never shown to callers.
CefRefPtr<CefV8Context> CefV8Context::GetCurrentContext() {
  return t_entered.empty() ? nullptr : t_entered.back();
}
CefRefPtr<CefV8Context> CefV8Context::GetEnteredContext() { return GetCurrentContext(); }
bool CefV8Context::InContext() { return !t_entered.empty(); }

CefRefPtr<CefV8Value> CefV8Value::CreateUndefined() {
  ContextImpl* context = Current();
  return new ValueImpl(context, JSValueMakeUndefined(context->ctx()));
}
CefRefPtr<CefV8Value> CefV8Value::CreateNull() {
  ContextImpl* context = Current();
  return new ValueImpl(context, JSValueMakeNull(context->ctx()));
}
CefRefPtr<CefV8Value> CefV8Value::CreateBool(bool value) {
  ContextImpl* context = Current();
  return new ValueImpl(context, JSValueMakeBoolean(context->ctx(), value));
}
// A double holds every 32-bit integer exactly, so nothing is lost on the way.
CefRefPtr<CefV8Value> CefV8Value::CreateInt(int value) { return CreateDouble(value); }
CefRefPtr<CefV8Value> CefV8Value::CreateUInt(unsigned value) { return CreateDouble(value); }
CefRefPtr<CefV8Value> CefV8Value::CreateDouble(double value) {
  ContextImpl* context = Current();
  return new ValueImpl(context, JSValueMakeNumber(context->ctx(), value));
}
CefRefPtr<CefV8Value> CefV8Value::CreateString(const CefString& value) {
  ContextImpl* context = Current();
  JsString text(value);
  return new ValueImpl(context, JSValueMakeString(context->ctx(), text.ref));
}
CefRefPtr<CefV8Value> CefV8Value::CreateObject(CefRefPtr<CefV8Accessor> accessor) {
  return CreateObject(accessor, nullptr);
}
CefRefPtr<CefV8Value> CefV8Value::CreateObject(CefRefPtr<CefV8Accessor> accessor,
                                               CefRefPtr<CefV8Interceptor> interceptor) {
  ContextImpl* context = Current();
  // Attached even when both parts are null, so that SetUserData works on the object. The engine
  // object owns it from here, and Finalize brings it back.
  auto* data = Hold(new PrivateData);
  data->accessor = accessor;
  data->interceptor = interceptor;
  return new ValueImpl(context, JSObjectMake(context->ctx(), ObjectClass(), data));
}
CefRefPtr<CefV8Value> CefV8Value::CreateArray(int length) {
  ContextImpl* context = Current();
  JSObjectRef array = JSObjectMakeArray(context->ctx(), 0, nullptr, nullptr);
  // Setting the length makes empty slots, not elements: CreateArray(3) has length 3 and no
  // entries. Zero or less gives an empty array.
  if (length > 0) {
    JsString name("length");
    JSObjectSetProperty(context->ctx(), array, name.ref, JSValueMakeNumber(context->ctx(), length),
                        kJSPropertyAttributeNone, nullptr);
  }
  return new ValueImpl(context, array);
}
CefRefPtr<CefV8Value> CefV8Value::CreateFunction(const CefString& name, CefRefPtr<CefV8Handler> handler) {
  if (!handler) return nullptr;
  ContextImpl* context = Current();
  auto* data = Hold(new PrivateData);
  data->handler = handler;
  data->function_name = name;
  return new ValueImpl(context, JSObjectMake(context->ctx(), FunctionClass(), data));
}

namespace {

// Memory the engine takes into an array buffer as it is. WebKit's web
// processes keep array buffer bytes inside the engine's primitive cage and
// abort on a buffer over bytes outside it; the cage's allocator is exported
// by the engine library, though under its C++ names only, so it is looked
// up at run time. Without it, blocks come from malloc and are copied.
struct PrimitiveCage {
  using TryMalloc = void* (*)(int kind, size_t bytes);
  using Free = void (*)(int kind, void* bytes);
  using Base = void* (*)(int kind);
  using Size = size_t (*)(int kind);
  static constexpr int kPrimitive = 0;
  TryMalloc try_malloc = nullptr;
  Free free = nullptr;
  Base base = nullptr;
  Size size = nullptr;

  PrimitiveCage() {
    // RTLD_NOLOAD finds the library only if the process has it already; otherwise the lookup below
    // searches the whole process.
    void* library = dlopen("libjavascriptcoregtk-4.1.so.0", RTLD_LAZY | RTLD_NOLOAD);
    void* from = library ? library : RTLD_DEFAULT;
    try_malloc = reinterpret_cast<TryMalloc>(dlsym(from, "_ZN8Gigacage9tryMallocENS_4KindEm"));
    free = reinterpret_cast<Free>(dlsym(from, "_ZN8Gigacage4freeENS_4KindEPv"));
    base = reinterpret_cast<Base>(dlsym(from, "_ZN8Gigacage9allocBaseENS_4KindE"));
    size = reinterpret_cast<Size>(dlsym(from, "_ZN8Gigacage4sizeENS_4KindE"));
    // All four or none: usable() needs to test only one pointer, and a block from try_malloc is
    // sure to have its matching free.
    if (!try_malloc || !free || !base || !size) try_malloc = nullptr, free = nullptr, base = nullptr, size = nullptr;
    // Drops only the count dlopen added; the process keeps the library, so the pointers stay good.
    if (library) dlclose(library);
  }
  bool usable() const { return try_malloc != nullptr; }
  // Whether the engine takes these bytes without a copy: inside the cage,
  // or no cage at all (it is off, or this engine has none we know).
  bool takes(const void* bytes, size_t length) const {
    // Without the looked-up functions the answer is no, and the bytes get copied. A null base
    // below means the cage is off and any address will do.
    if (!usable()) return false;
    const auto* start = static_cast<const uint8_t*>(base(kPrimitive));
    if (!start) return true;
    const auto* p = static_cast<const uint8_t*>(bytes);
    // Comparing against size minus length avoids an overflowing sum, and testing length first
    // keeps the subtraction from wrapping. In a cage of 100 bytes, offset 90 passes with length 10
    // (90 <= 90) but not with 20 (90 <= 80 fails).
    return p >= start && length <= size(kPrimitive) && static_cast<size_t>(p - start) <= size(kPrimitive) - length;
  }
};

const PrimitiveCage& Cage() {
  static const PrimitiveCage* cage = new PrimitiveCage;
  return *cage;
}

// An engine-allocated array buffer whose bytes `fill` writes; `record`
// (already live) hears of its release with `handed_back` as the bytes.
// A finalised holder riding on the buffer tells when it goes.
CefRefPtr<CefV8Value> MakeEngineArrayBuffer(ArrayBufferRecord* record, size_t length, void* handed_back,
                                            const std::function<void(void*)>& fill) {
  ContextImpl* context = Current();
  {
    std::lock_guard<std::mutex> guard(ArrayBufferLock());
    // Entered before the engine is asked for memory, so that a failure and a release settle
    // ownership in the same way, by the erase.
    LiveArrayBuffers().insert(record);
  }
  JSContextRef ctx = context->ctx();
  JSValueRef exception = nullptr;
  // The view serves only to get a buffer whose memory the engine allocates itself; one-byte
  // elements make its length the byte count.
  JSObjectRef view = JSObjectMakeTypedArray(ctx, kJSTypedArrayTypeUint8Array, length, &exception);
  JSObjectRef object = view && !exception ? JSObjectGetTypedArrayBuffer(ctx, view, &exception) : nullptr;
  void* bytes = object && !exception ? JSObjectGetArrayBufferBytesPtr(ctx, object, &exception) : nullptr;
  // An empty buffer may have no address, so a null pointer is a failure only when a length was
  // asked for. `made` is still false then, and neither callback runs.
  if (!object || exception || (length > 0 && bytes == nullptr)) {
    std::lock_guard<std::mutex> guard(ArrayBufferLock());
    if (LiveArrayBuffers().erase(record)) delete record;
    return nullptr;
  }
  // Done before the buffer is returned, so script never sees it unfilled.
  if (length > 0) fill(bytes);
  auto* holder = new ArrayBufferHolder{handed_back, record};
  JsString name("__qorArrayBufferRelease");
  // The buffer's property is what keeps the holder alive, so both go together. The attributes keep
  // script from overwriting or deleting it, which would report the release too early, and hide it
  // from enumeration.
  JSObjectSetProperty(ctx, object, name.ref, JSObjectMake(ctx, ArrayBufferHolderClass(), holder),
                      kJSPropertyAttributeReadOnly | kJSPropertyAttributeDontEnum | kJSPropertyAttributeDontDelete,
                      nullptr);
  // Set last: from here on a release reaches the callbacks.
  record->made = true;
  return new ValueImpl(context, object);
}

// An array buffer over the caller's bytes themselves, which the engine
// hands back through `record` when it lets the buffer go.
CefRefPtr<CefV8Value> WrapArrayBuffer(ArrayBufferRecord* record, void* bytes, size_t length) {
  ContextImpl* context = Current();
  {
    std::lock_guard<std::mutex> guard(ArrayBufferLock());
    LiveArrayBuffers().insert(record);
  }
  JSValueRef exception = nullptr;
  // The engine calls ReleaseArrayBuffer itself for such a buffer, so no holder object is needed.
  JSObjectRef object =
      JSObjectMakeArrayBufferWithBytesNoCopy(context->ctx(), bytes, length, ReleaseArrayBuffer, record, &exception);
  if (!object || exception) {
    // The bytes stay the caller's; the engine may already have let the
    // record go.
    std::lock_guard<std::mutex> guard(ArrayBufferLock());
    if (LiveArrayBuffers().erase(record)) delete record;
    return nullptr;
  }
  record->made = true;
  return new ValueImpl(context, object);
}

}  // namespace

CefRefPtr<CefV8Value> CefV8Value::CreateArrayBuffer(void* buffer, size_t length,
                                                    CefRefPtr<CefV8ArrayBufferReleaseCallback> release_callback) {
  Current();  // the engine and its cage are set up before the bytes are judged
  auto* record = new ArrayBufferRecord;
  record->callback = release_callback;
  if (buffer && Cage().takes(buffer, length)) return WrapArrayBuffer(record, buffer, length);
  // Bytes the engine would refuse are copied; the caller's are still handed
  // back only when the engine lets the buffer go. On failure they stay the
  // caller's.
  return MakeEngineArrayBuffer(record, length, buffer,
                               [buffer, length](void* bytes) { std::memcpy(bytes, buffer, length); });
}

// Lets `fill` write straight into the engine's memory, which saves a copy. `released` runs once
// the buffer has been collected, and not at all when creation fails and null is returned.
CefRefPtr<CefV8Value> qor::cef::CreateFilledArrayBuffer(size_t length, const std::function<void(void*)>& fill,
                                                        std::function<void()> released) {
  auto* record = new ArrayBufferRecord;
  record->released = std::move(released);
  return MakeEngineArrayBuffer(record, length, nullptr, fill);
}

namespace qor::cef {

void CollectV8Garbage() {
  // Freeing parked data first drops the references it holds, so more can be collected; the second
  // call frees what this collection's finalisers parked. Values held by that second batch wait for
  // a later collection.
  BuryParked();
  JSSynchronousGarbageCollectForDebugging(Current()->ctx());
  BuryParked();
}

size_t LiveV8ArrayBuffers() {
  std::lock_guard<std::mutex> guard(ArrayBufferLock());
  // Counts records, so a buffer still being made is included, and one whose release has begun is
  // not.
  return LiveArrayBuffers().size();
}

void* AllocateArrayBufferBytes(size_t length) {
  const PrimitiveCage& cage = Cage();
  // malloc may answer a zero size with null; asking for one byte keeps null as the sign of
  // failure.
  if (length == 0) length = 1;
  return cage.usable() ? cage.try_malloc(PrimitiveCage::kPrimitive, length) : std::malloc(length);
}

void FreeArrayBufferBytes(void* bytes) {
  if (!bytes) return;
  const PrimitiveCage& cage = Cage();
  // Cage() never changes once built, so this picks the allocator the block came from. The bytes
  // must come from AllocateArrayBufferBytes.
  if (cage.usable()) {
    cage.free(PrimitiveCage::kPrimitive, bytes);
  } else {
    std::free(bytes);
  }
}

// The test CreateArrayBuffer makes, so a caller can learn beforehand whether its bytes would be
// used in place.
bool ArrayBufferTakesBytes(const void* bytes, size_t length) { return bytes && Cage().takes(bytes, length); }

void* ArrayBufferBytes(CefRefPtr<CefV8Value> value) {
  auto* impl = dynamic_cast<ValueImpl*>(value.get());
  // The bytes belong to the buffer, so the pointer is good only while the buffer lives. A released
  // context or another kind of value gives null.
  return impl && impl->IsValid() ? impl->ArrayBufferBytes() : nullptr;
}

CefRefPtr<CefV8Context> CreateV8Context(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) {
  BuryParked();
  return new ContextImpl(browser, frame);
}

CefRefPtr<CefV8Context> WrapV8Context(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                      const void* global_context) {
  BuryParked();
  auto page = static_cast<JSGlobalContextRef>(const_cast<void*>(global_context));
  if (!page) return nullptr;
  // A page context already wrapped on this thread keeps its wrapper, and the browser and frame
  // passed in are then ignored. After a release a new wrapper is made and takes over the map
  // entry.
  if (auto it = t_contexts.find(page); it != t_contexts.end() && it->second->IsValid()) return it->second;
  return new ContextImpl(browser, frame, page);
}

void SetV8ContextGroup(const void* context_group) {
  auto group = static_cast<JSContextGroupRef>(const_cast<void*>(context_group));
  if (!group) return;
  // This layer takes its own reference. Contexts made from now on join the new group, and each
  // thread's fallback is replaced on its next use.
  JSContextGroupRetain(group);
  JSContextGroupRef old = g_group.exchange(group);
  (void)old;  // values of the old group may still live: it stays
}

void ReleaseV8Context(CefRefPtr<CefV8Context> context) {
  auto* impl = static_cast<ContextImpl*>(context.get());
  if (!impl) return;
  // Takes every entry of the context off this thread's stack, however often it was entered.
  while (impl->Exit()) {
  }
  const bool own = impl->own();
  // From here Eval and calls into this context are refused and its values report themselves
  // invalid, while the engine context lives on until the last reference to the wrapper goes.
  impl->Invalidate();
  // A page's context is collected by its engine; one of ours right away.
  if (own) JSGarbageCollect(impl->ctx());
}

}  // namespace qor::cef
