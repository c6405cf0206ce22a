#pragma once
// The page's answer-card object "qorAnswerCard": class questions, class
// timers, scored answer points, two telemetry clicks, local exam papers and
// test-paper load reports.
//
// Threads: construction, binding, attribute assignment, page calls and
// every delivery into the page run on the renderer thread. Question and
// timer results arrive on the SDK's callback thread through the answer-card
// bridge, which holds its receiver lock meanwhile; they are copied and
// posted. m_jsCallbacks is the renderer thread's alone; m_resultCallbacks is
// guarded by the card's mutex.
//
// Lifetime: reference-counted. The script object holds a reference through
// its user data, the handler one through its functions; a posted result
// takes one only while the count is above zero.

#include <log4cplus/logger.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "cef/cef_process_message.h"
#include "cef/cef_v8.h"
#include "cef/shared/renderer/client_app_renderer.h"
#include "cef/shared/renderer/qor_message.h"
#include "native/answercard/IQorSdkCallBack.h"

namespace client {

class V8AnswerCard : public IQorSdkCallBack,
                     public CefV8Accessor,
                     public CefV8Interceptor,
                     public ClientAppRenderer::Delegate {
 public:
  static constexpr std::int64_t kSlowCallMs = 10;

  V8AnswerCard(ClientAppRenderer::DelegateSet* delegates, std::uint64_t context_id);
  ~V8AnswerCard() override;
  V8AnswerCard(const V8AnswerCard&) = delete;
  V8AnswerCard& operator=(const V8AnswerCard&) = delete;

  void OnSdkResponse(const char* function, const char* json, int code) override;
  void OnSdkResponseV2(int serial, const char* json, int code) override;

  // One page call; false for a name that is not a method.
  virtual bool Execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
                       CefRefPtr<CefV8Value>& retval, CefString& exception);

  // Binds the methods, joins the bridge's receivers and returns the script
  // object, which keeps this card alive.
  CefRefPtr<CefV8Value> CreateV8Object();

  bool Get(const CefString& name, CefRefPtr<CefV8Value> object, CefRefPtr<CefV8Value>& retval,
           CefString& exception) override;
  bool Set(const CefString& name, CefRefPtr<CefV8Value> object, CefRefPtr<CefV8Value> value,
           CefString& exception) override;
  bool Get(int index, CefRefPtr<CefV8Value> object, CefRefPtr<CefV8Value>& retval, CefString& exception) override;
  bool Set(int index, CefRefPtr<CefV8Value> object, CefRefPtr<CefV8Value> value, CefString& exception) override;

  // Any thread: moves to the renderer thread, then calls the page function
  // of the event, or the answer point's function kept under the serial.
  void OnProcessSDKMessage(const QorMessage& message);
  void OnProcessSDKMessageV2(int serial, const QorMessage& message);

  bool OnProcessMessageReceived(CefRefPtr<ClientAppRenderer> app, CefRefPtr<CefBrowser> browser,
                                CefProcessId source_process, CefRefPtr<CefProcessMessage> message) override;

  // The local path of an exam paper (10 to 13), "" when none is known.
  static std::string GetExamFilePath(int exam);

  // Drops the page functions of the cards of a released context, which
  // would otherwise keep that context's script alive. Renderer thread.
  static void ForgetContext(std::int64_t context_id);

  std::uint64_t context_id() const { return m_contextId; }
  size_t ResultCallbackCountForTesting();

  IMPLEMENT_REFCOUNTING(V8AnswerCard);

 private:
  bool Fail(CefString& exception, const char* text, bool log = false);
  void Deliver(const std::string& name, CefRefPtr<CefV8Value> function, const QorMessage& message,
               const char* slow_prefix);
  bool AnswerPointReq(const CefV8ValueList& args, CefRefPtr<CefV8Value>& retval, CefString& exception);

  log4cplus::Logger logger_;
  std::uint64_t m_contextId;
  std::map<CefString, CefRefPtr<CefV8Value>> m_jsCallbacks;
  std::mutex m_resultLock;
  std::map<int, CefRefPtr<CefV8Value>> m_resultCallbacks;
};

class V8AnswerCardHandler : public CefV8Handler {
 public:
  explicit V8AnswerCardHandler(V8AnswerCard* card);
  ~V8AnswerCardHandler() override;
  bool Execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>& retval, CefString& exception) override;

 private:
  log4cplus::Logger logger_;
  CefRefPtr<V8AnswerCard> card_;
  IMPLEMENT_REFCOUNTING(V8AnswerCardHandler);
};

// The uuid of the last test paper any page said it loads.
extern std::string g_testPaperUuid;

}  // namespace client
