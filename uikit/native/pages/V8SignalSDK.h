#pragma once
// The page's signalling object, bound as "qorSignalModule" in every trusted
// context: page methods through one checked and timed call frame, page
// functions stored under a fixed table of event names, and the delivery of
// signalling results and browser messages to those functions.
//
// Threads: page calls, Set/Get and every page function call run on the
// renderer main thread. OnResponse and BroadcastSDKMessage may run on any
// thread; they only build a message and post it. A posted delivery carries
// the object's address and its id, never a reference: the live-instance
// registry decides whether the object may still be touched, and ids are
// never reused, so a new object at a freed address does not get a result
// queued for the old one.

#include <log4cplus/logger.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "IVantorSignalSdk.h"
#include "business/IBusiness.h"
#include "cef/cef_v8.h"
#include "cef/shared/renderer/client_app_renderer.h"

namespace client {

class V8SignalSDK : public CefV8Accessor,
                    public CefV8Interceptor,
                    public ClientAppRenderer::Delegate,
                    public IBusiness {
 public:
  // Wall-clock seconds, for the refresh guard.
  using WallClock = std::function<std::int64_t()>;
  using Sleeper = std::function<void(int seconds)>;
  // At most one refresh starts in any window of this length, process-wide.
  static constexpr std::int64_t kRefreshGuardSeconds = 6;
  static constexpr std::int64_t kSlowCallMs = 10;

  V8SignalSDK(ClientAppRenderer::DelegateSet* delegates, CefRefPtr<CefBrowser> browser, std::int64_t renderer_id);
  ~V8SignalSDK() override;

  // Joins the live-instance registry and builds the page object with its
  // methods.
  CefRefPtr<CefV8Value> CreateScriptObject();
  std::int64_t context_id() const { return renderer_id_; }

  void OnResponse(const char* name, const char* json, int code, int serial) override;
  virtual bool Execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
                       CefRefPtr<CefV8Value>& retval, CefString& exception);
  virtual void onOSStatusChanged(CefRefPtr<CefBrowser> browser, int status, int delay_seconds);
  // Any thread: moves itself to the renderer main thread.
  virtual void refreshClient(CefRefPtr<CefBrowser> browser);

  bool OnProcessMessageReceived(CefRefPtr<ClientAppRenderer> app, CefRefPtr<CefBrowser> browser,
                                CefProcessId source, CefRefPtr<CefProcessMessage> message) override;

  bool Get(const CefString& name, CefRefPtr<CefV8Value> object, CefRefPtr<CefV8Value>& retval,
           CefString& exception) override;
  bool Set(const CefString& name, CefRefPtr<CefV8Value> object, CefRefPtr<CefV8Value> value,
           CefString& exception) override;
  bool Get(int index, CefRefPtr<CefV8Value> object, CefRefPtr<CefV8Value>& retval, CefString& exception) override;
  bool Set(int index, CefRefPtr<CefV8Value> object, CefRefPtr<CefV8Value> value, CefString& exception) override;

  // Any thread.
  static void OnProcessSDKMessage(V8SignalSDK* object, std::uint64_t id, CefRefPtr<CefProcessMessage> message);
  static bool AddLiveInstance(V8SignalSDK* object);
  static bool RemoveLiveInstance(V8SignalSDK* object);
  static bool IsLiveInstance(V8SignalSDK* object, std::uint64_t id);
  // Hands the message to every live object; no lock is held while a page
  // function runs.
  static void BroadcastSDKMessage(CefRefPtr<CefProcessMessage> message);
  // Lets go of the page functions of the objects of a released context.
  static void ForgetContext(std::int64_t renderer_id);

  // Null restores the wall clock / the real sleep; the reset forgets the
  // last refresh.
  static void SetRefreshClockForTesting(WallClock clock);
  // The signal adapter the sign-in methods use; null restores the real one.
  static void SetSignalAdapterForTesting(vantor::IVantorSignalSdk* adapter);
  static void SetSleepForTesting(Sleeper sleep);
  static void ResetRefreshForTesting();

 private:
  enum class Outcome { kUnknown, kRejected, kRejectedQuietly, kDone, kUntimed };
  // One page method: kRejected with the exception text, kUntimed when the
  // method makes no slow-call report.
  Outcome Dispatch(const std::string& name, const CefV8ValueList& args, CefRefPtr<CefV8Value>& retval,
                   std::string& rejection);
  // The group, social, red-envelope and glory requests.
  Outcome Requests(const std::string& name, const CefV8ValueList& args, CefRefPtr<CefV8Value>& retval,
                   std::string& rejection);
  // The class lifecycle and member-list requests.
  Outcome Lifecycle(const std::string& name, const CefV8ValueList& args, CefRefPtr<CefV8Value>& retval,
                    std::string& rejection);
  Outcome Login(const CefV8ValueList& args, CefRefPtr<CefV8Value>& retval, std::string& rejection);
  void Deliver(CefRefPtr<CefProcessMessage> message);

  log4cplus::Logger logger_;
  std::int64_t renderer_id_;
  std::map<std::string, CefRefPtr<CefV8Value>> page_functions_;
  bool entered_class_ = false;
  // What a method does after its slow-call report (renderer thread).
  std::function<void()> after_report_;
  const std::uint64_t id_;
  CefRefPtr<CefBrowser> browser_;
  IMPLEMENT_REFCOUNTING(V8SignalSDK);
};

// The one process-wide receiver of the signal adapter's sign-in events;
// hands them to every live page object.
class V8SignalObserver : public virtual vantor::IVantorSignalEventHandler {
 public:
  static V8SignalObserver* GetInstance();
  void onLoginConnect(int code, unsigned long long user_id) override;
  void onLogout() override;

 private:
  V8SignalObserver() = default;
};

// The one method handler of a page object; keeps its object alive as long
// as a page keeps one of the method functions.
class V8SignalSDKHandler : public CefV8Handler {
 public:
  explicit V8SignalSDKHandler(CefRefPtr<V8SignalSDK> sdk);
  ~V8SignalSDKHandler() override;
  bool Execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>& retval, CefString& exception) override;

 private:
  CefRefPtr<V8SignalSDK> sdk_;
  log4cplus::Logger logger_;
  IMPLEMENT_REFCOUNTING(V8SignalSDKHandler);
};

}  // namespace client
