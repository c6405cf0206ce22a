#pragma once
// The page's interaction object "qorInteractionModule": interaction
// requests between class members (three forms) and their queries, their
// results and the notices of other members, one by one and once a second
// as one array.
//
// Threads: construction, binding, attribute assignment, page calls, the
// delivery tasks and the batch cycle run on the renderer thread, where all
// maps and process-wide lists below live without a lock. Results and
// notices arrive on the SDK's response thread through the business bridge,
// under its receiver lock; there only the current id is read, and a task
// is posted.
//
// Lifetime: reference-counted. The script object holds a reference through
// its user data, the handler one through the four functions; the bridge
// and g_interactionObjects hold plain pointers, and a task finds its
// object there again or is dropped.

#include <log4cplus/logger.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "business/IInterActiveBusiness.h"
#include "cef/cef_v8.h"
#include "cef/cef_values.h"

namespace client {

class V8InteractionSDK : public CefV8Accessor, public CefV8Interceptor, public IInterActiveBusiness {
 public:
  static constexpr std::int64_t kSlowCallMs = 10;
  static constexpr std::int64_t kBatchPeriodMs = 1000;

  explicit V8InteractionSDK(std::uint64_t context_id);
  ~V8InteractionSDK() override;
  V8InteractionSDK(const V8InteractionSDK&) = delete;
  V8InteractionSDK& operator=(const V8InteractionSDK&) = delete;

  // One page call; false for a name that is not a method.
  virtual bool Execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
                       CefRefPtr<CefV8Value>& retval, CefString& exception);

  // Binds the four methods and arms the batch cycle; the returned script
  // object keeps this object alive. In the context being created.
  CefRefPtr<CefV8Value> CreateV8Object();

  bool Get(const CefString& name, CefRefPtr<CefV8Value> object, CefRefPtr<CefV8Value>& retval,
           CefString& exception) override;
  bool Set(const CefString& name, CefRefPtr<CefV8Value> object, CefRefPtr<CefV8Value> value,
           CefString& exception) override;
  bool Get(int index, CefRefPtr<CefV8Value> object, CefRefPtr<CefV8Value>& retval, CefString& exception) override;
  bool Set(int index, CefRefPtr<CefV8Value> object, CefRefPtr<CefV8Value> value, CefString& exception) override;

  // SDK response thread.
  void InterActiveNotify(const char* name, const char* json, int code) override;
  void InterActiveResponse(const char* name, int serial, const char* json, int code) override;

  // Calls the page function of the event; the caller has entered the
  // object's context. False when there is none or it threw.
  bool _ExecuteCallBack(const CefString& name, const CefV8ValueList& arguments);

  // Drops the page functions of the objects of a released context, which
  // would otherwise keep that context's script alive.
  static void ForgetContext(std::int64_t context_id);

  std::uint64_t context_id() const { return m_contextId; }
  std::uint64_t instance_id() const { return m_instanceId; }
  // Batch-cycle tasks waiting to run.
  static int PendingBatchCyclesForTesting();
  // Forgets the running chain (tests): its waiting link does nothing when
  // it falls due, and the next binding arms a new one.
  static void ResetBatchCycleForTesting();

  IMPLEMENT_REFCOUNTING(V8InteractionSDK);

 private:
  bool OnInteractiveReq(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
                        CefRefPtr<CefV8Value>& retval, CefString& exception);
  bool OnInteractiveReqV2(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
                          CefRefPtr<CefV8Value>& retval, CefString& exception);
  bool OnInteractiveReqV3(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
                          CefRefPtr<CefV8Value>& retval, CefString& exception);
  bool OnQueryInteractiveReq(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
                             CefRefPtr<CefV8Value>& retval, CefString& exception);
  bool Fail(CefString& exception, const char* text);
  // After an accepted request: telemetry, the serial's category, the line.
  void Accepted(int serial, unsigned category, const std::string& targets, int code);

  // Renderer-thread halves of the two slots.
  void RunNotice(const CefString& name, const CefString& json, int code);
  void RunResponse(const CefString& name, const CefString& json, int serial, int code);

  log4cplus::Logger logger;
  std::uint64_t m_contextId;
  std::uint64_t m_instanceId;
  std::map<CefString, CefRefPtr<CefV8Value>> m_jsCallbacks;
  std::map<int, unsigned> m_serialCategories;
};

class V8InteractionSDKHandler : public CefV8Handler {
 public:
  explicit V8InteractionSDKHandler(CefRefPtr<V8InteractionSDK> object);
  ~V8InteractionSDKHandler() override;
  bool Execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>& retval, CefString& exception) override;

 private:
  log4cplus::Logger logger;
  CefRefPtr<V8InteractionSDK> object_;
  IMPLEMENT_REFCOUNTING(V8InteractionSDKHandler);
};

// Every object constructed and not yet destroyed (plain pointers).
extern std::set<V8InteractionSDK*> g_interactionObjects;
// The instance id the next object takes.
extern std::uint64_t g_interactionCounter;
// The instance id of the object whose method ran last: it alone takes
// results and notices.
extern std::atomic<std::uint64_t> g_currentInteractionId;
// Notices since the last batch, oldest first: {"msg": text, "code": int}.
extern std::vector<CefRefPtr<CefDictionaryValue>> g_batchInteractiveNotices;

// The batch cycle: hands the gathered notices to every live object as one
// array, clears them and runs again a period later.
void onBaTchInteractiveNtf(const CefString& event_name);

}  // namespace client
