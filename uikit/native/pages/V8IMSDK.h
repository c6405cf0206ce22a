#pragma once
// The page's messaging object "qorIMModule": group chat and group
// management over the signalling SDK.
//
// Threads: construction, binding, property assignments and page calls run
// on the renderer main thread, and so do deliveries to the page. The SDK's
// callback threads and the kit's timer thread hand events in through
// BroadcastMessage; each object's own worker thread moves them from its
// queue to the renderer thread. m_jsCallbacks is the renderer thread's
// alone.
//
// Lifetime: reference-counted. The script object holds a reference through
// its user data and the handler one through its functions; a delivery in
// flight holds one only when it could take it while the object was alive,
// so nothing reaches an object whose destruction has begun.

#include <log4cplus/logger.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cef/cef_process_message.h"
#include "cef/cef_v8.h"
#include "cef/cef_values.h"
#include "cef/shared/renderer/client_app_renderer.h"
#include "helper/CEventBuffer.h"

namespace client {

class V8IMSDK : public CefV8Accessor, public CefV8Interceptor, public ClientAppRenderer::Delegate {
 public:
  // A real bound on each object's queue; an event beyond it is dropped for
  // that object.
  static constexpr std::uint32_t kEventBufferLimit = 100000;
  static constexpr std::int64_t kPopTimeoutMs = 0x7FFFFFFF;
  static constexpr std::int64_t kBatchIntervalMs = 1000;
  static constexpr std::int64_t kSlowCallMs = 10;

  V8IMSDK(ClientAppRenderer::DelegateSet* delegates, std::uint64_t context_id);
  ~V8IMSDK() override;
  V8IMSDK(const V8IMSDK&) = delete;
  V8IMSDK& operator=(const V8IMSDK&) = delete;

  // Joins the live-object set and returns the script object, which keeps
  // this object alive.
  CefRefPtr<CefV8Value> CreateV8Object();

  // One page call; false for a name that is not a method.
  virtual bool Execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
                       CefRefPtr<CefV8Value>& retval, CefString& exception);

  bool Get(const CefString& name, CefRefPtr<CefV8Value> object, CefRefPtr<CefV8Value>& retval,
           CefString& exception) override;
  bool Set(const CefString& name, CefRefPtr<CefV8Value> object, CefRefPtr<CefV8Value> value,
           CefString& exception) override;
  // Indexed properties are the page's own.
  bool Get(int index, CefRefPtr<CefV8Value> object, CefRefPtr<CefV8Value>& retval, CefString& exception) override;
  bool Set(int index, CefRefPtr<CefV8Value> object, CefRefPtr<CefV8Value> value, CefString& exception) override;

  // Queues the event for every live object; any thread.
  static void BroadcastMessage(CefRefPtr<CefProcessMessage> message);
  static bool AddInstance(V8IMSDK* object);
  static bool RemoveInstance(V8IMSDK* object);

  // Any thread: moves to the renderer thread, then calls the page function
  // stored under the message's name.
  void OnProcessSDKMessage(CefRefPtr<CefProcessMessage> message);

  // Groups the signed-in user joined through the page; events of other
  // groups are dropped. Any thread.
  static void ClearJoinedGroups();
  static bool AddJoinedGroup(const std::string& group_id);
  static bool IsJoinedGroup(const std::string& group_id);

  // 32 lower-case hexadecimal digits; "" when no GUID could be made.
  static std::string CreateGuidString();

  // The batched-delivery timer's callback (timer thread); it arms itself
  // again.
  static void FlushBatchMessages(const char* event_name);

  // Drops the page functions of the objects of a released context, which
  // would otherwise keep that context's script alive. Renderer thread.
  static void ForgetContext(std::int64_t context_id);

  std::uint64_t context_id() const { return m_contextId; }

  // Tests: a shorter pop wait (0 restores it), a smaller queue bound for
  // objects made afterwards (0 restores it), the registrations of the
  // SDK table, the arms of the batch timer and the live objects.
  static void SetPopTimeoutForTesting(std::int64_t ms);
  // The period of batched delivery (0 restores it); read at each arming.
  static void SetBatchIntervalForTesting(std::int64_t ms);
  static std::int64_t BatchIntervalMs();
  static void SetEventBufferLimitForTesting(std::uint32_t limit);
  static int TableRegistrationsForTesting();
  static int BatchTimerArmsForTesting();
  static size_t LiveCountForTesting();
  size_t QueuedForTesting() { return m_eventBuffer.Size(); }

  void AddRef() const override { refs_.fetch_add(1, std::memory_order_relaxed); }
  bool Release() const override {
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      delete this;
      return true;
    }
    return false;
  }
  bool HasOneRef() const override { return refs_.load(std::memory_order_acquire) == 1; }
  // A reference only while the count is above zero.
  bool AddRefIfAlive() const;

 private:
  void MessageLoop();
  void Deliver(CefRefPtr<CefProcessMessage> message);

  // Messaging and group methods, and the group member methods: each checks its arguments, calls the SDK and
  // sets the page's result; false when a check failed (nothing was sent).
  bool SendGroupMessage(const CefV8ValueList& args, CefRefPtr<CefV8Value>& retval, CefString& exception);
  bool SendGroupMessage2(const CefV8ValueList& args, CefRefPtr<CefV8Value>& retval, CefString& exception);
  bool CreateGroup(const CefV8ValueList& args, CefRefPtr<CefV8Value>& retval, CefString& exception);
  bool DismissGroup(const CefV8ValueList& args, CefRefPtr<CefV8Value>& retval, CefString& exception);
  bool QuitGroup(const CefV8ValueList& args, CefRefPtr<CefV8Value>& retval, CefString& exception);
  bool QueryGroupDetail(const CefV8ValueList& args, CefRefPtr<CefV8Value>& retval, CefString& exception);
  bool JoinGroup(const CefV8ValueList& args, CefRefPtr<CefV8Value>& retval, CefString& exception);
  bool JoinGroup2(const CefV8ValueList& args, CefRefPtr<CefV8Value>& retval, CefString& exception);
  // The checks of arguments 2 to 7 of both sends.
  bool CheckSendArguments(const CefV8ValueList& args, CefString& exception);
  bool OneGroupId(const CefV8ValueList& args, CefString& exception);
  bool QueryOwnGroup(const CefV8ValueList& args, CefRefPtr<CefV8Value>& retval, CefString& exception);
  bool QueryGroupMember(const CefV8ValueList& args, CefRefPtr<CefV8Value>& retval, CefString& exception);
  bool QueryGroupMemberDetail(const CefV8ValueList& args, CefRefPtr<CefV8Value>& retval, CefString& exception);
  bool DeleteGroupMember(const CefV8ValueList& args, CefRefPtr<CefV8Value>& retval, CefString& exception);
  bool ForbidMemberSpeak(const CefV8ValueList& args, CefRefPtr<CefV8Value>& retval, CefString& exception);
  bool ForbidGroupMemberSpeak(const CefV8ValueList& args, CefRefPtr<CefV8Value>& retval, CefString& exception);
  bool SetGroupMemberRole(const CefV8ValueList& args, CefRefPtr<CefV8Value>& retval, CefString& exception);
  bool Fail(CefString& exception, const char* text);

  mutable std::atomic<int> refs_{0};
  log4cplus::Logger logger_;
  std::uint64_t m_contextId;
  std::map<CefString, CefRefPtr<CefV8Value>> m_jsCallbacks;
  helper::CEventBuffer<CefRefPtr<CefProcessMessage>> m_eventBuffer;
  std::atomic<bool> destroying_{false};
  std::thread m_thread;
};

class V8IMSDKHandler : public CefV8Handler {
 public:
  explicit V8IMSDKHandler(V8IMSDK* sdk);
  ~V8IMSDKHandler() override;
  bool Execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>& retval, CefString& exception) override;

 private:
  log4cplus::Logger logger_;
  CefRefPtr<V8IMSDK> sdk_;
  IMPLEMENT_REFCOUNTING(V8IMSDKHandler);
};

// The requests of one multi-group call, matched to their results by the
// request's client number. Guarded by g_batchMutex.
struct RequestBatch {
  std::int32_t pending = 0;
  std::vector<std::pair<std::uint32_t, CefRefPtr<CefDictionaryValue>>> results;
};
// These live for the process, never destroyed: the SDK's threads and the
// timer thread may still use them while the process exits.
extern std::mutex& g_batchMutex;
extern std::map<std::uint32_t, std::string>& g_batchKeys;
extern std::map<std::string, RequestBatch>& g_batches;

// Received messages held for the next batched delivery, in arrival order.
extern std::mutex& g_batchMessagesMutex;
extern std::vector<CefRefPtr<CefDictionaryValue>>& g_batchMessages;

}  // namespace client
