#pragma once
// The script objects bound into every trusted context and the frame they
// share: a script object whose event properties take page functions, a
// place in the renderer's delegate set (for the delegate objects), and
// the delivery that brings a native event to the page function stored
// under its name.

#include <log4cplus/logger.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "cef/shared/renderer/client_app_renderer.h"
#include "cef/shared/renderer/qor_message.h"

namespace client {

// How an object reports the events it drops or finds slow.
struct V8ObjectTraits {
  const char* class_name;
  // Slow-call line: prefix, separator, event name (when with_name), then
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
  // Raised when the page assigns a non-function to an event property.
  const char* property_error;
  // Object gone (signalling and courses objects); null: dropped silently.
  const char* object_gone_text;
  std::vector<std::string> events;
};

class V8ScriptObject : public CefV8Accessor, public ClientAppRenderer::Delegate {
 public:
  V8ScriptObject(const V8ObjectTraits& traits, ClientAppRenderer::DelegateSet* delegates,
                 CefRefPtr<CefBrowser> browser, std::int64_t context_id);
  virtual ~V8ScriptObject();

  // The script value bound to the window, with an accessor per event.
  virtual CefRefPtr<CefV8Value> GetV8Object();
  std::int64_t context_id() const { return context_id_; }

  // Page event delivery; any thread (moves itself to the renderer main
  // thread).
  void OnProcessSDKMessage(CefRefPtr<CefProcessMessage> message);
  void OnProcessSDKMessage(const QorMessage& message);

  // Drops the page functions of the objects of a released context, which
  // would otherwise keep the context's script alive.
  static void ForgetContext(std::int64_t context_id);
  // Whether the object is alive; any thread.
  static bool IsLive(const V8ScriptObject* object);
  // The monotonic clock (nanoseconds) that times page calls; null restores
  // the steady clock.
  using Clock = std::int64_t (*)();
  static void SetClockForTesting(Clock clock);
  // That clock's reading, for the objects that time page calls themselves.
  static std::int64_t NowNs();

  bool Get(const CefString& name, CefRefPtr<CefV8Value> object, CefRefPtr<CefV8Value>& retval,
           CefString& exception) override;
  bool Set(const CefString& name, CefRefPtr<CefV8Value> object, CefRefPtr<CefV8Value> value,
           CefString& exception) override;

 protected:
  // Steps of the delivery on the renderer main thread: find the context and
  // the function, time the call. The texts name the caller in the logs.
  void CallPageFunction(const std::string& name, const std::function<CefV8ValueList()>& make_args,
                        const char* gone_text, log4cplus::LogLevel gone_level, bool gone_with_name,
                        const char* slow_prefix, const char* slow_separator, bool slow_with_name);
  bool HasFunction(const std::string& name) const;

  const V8ObjectTraits& traits_;
  CefRefPtr<CefBrowser> browser_;
  std::int64_t context_id_;
  log4cplus::Logger logger_;
  std::map<std::string, CefRefPtr<CefV8Value>> functions_;

 private:
  friend class V8MediaSDK;
  template <class Envelope>
  void Deliver(Envelope envelope, const std::string& name, std::function<CefV8ValueList()> make_args);
};

#define QOR_V8_OBJECT_REFCOUNTING(ClassName) IMPLEMENT_REFCOUNTING(ClassName)

class V8MediaSDK : public V8ScriptObject {
 public:
  explicit V8MediaSDK(std::int64_t context_id);
  // Also carries the page's device objects.
  CefRefPtr<CefV8Value> GetV8Object() override;
  // Hands the event to the media object of every context.
  static void NotifyAll(CefRefPtr<CefProcessMessage> message);

 private:
  QOR_V8_OBJECT_REFCOUNTING(V8MediaSDK);
};

class V8NativeControl : public V8ScriptObject {
 public:
  V8NativeControl(ClientAppRenderer::DelegateSet* delegates, CefRefPtr<CefBrowser> browser,
                  std::int64_t context_id);
  bool OnProcessMessageReceived(CefRefPtr<ClientAppRenderer> app, CefRefPtr<CefBrowser> browser,
                                CefProcessId source, CefRefPtr<CefProcessMessage> message) override;

 private:
  QOR_V8_OBJECT_REFCOUNTING(V8NativeControl);
};

class V8TravinSDK : public V8ScriptObject {
 public:
  V8TravinSDK(ClientAppRenderer::DelegateSet* delegates, std::int64_t context_id);

 private:
  QOR_V8_OBJECT_REFCOUNTING(V8TravinSDK);
};

class V8MorvaPlayer : public V8ScriptObject {
 public:
  explicit V8MorvaPlayer(std::int64_t context_id);

 private:
  QOR_V8_OBJECT_REFCOUNTING(V8MorvaPlayer);
};

class V8CoursesMgr : public V8ScriptObject {
 public:
  V8CoursesMgr(ClientAppRenderer::DelegateSet* delegates, std::int64_t context_id);
  bool OnProcessMessageReceived(CefRefPtr<ClientAppRenderer> app, CefRefPtr<CefBrowser> browser,
                                CefProcessId source, CefRefPtr<CefProcessMessage> message) override;

 private:
  QOR_V8_OBJECT_REFCOUNTING(V8CoursesMgr);
};

}  // namespace client
