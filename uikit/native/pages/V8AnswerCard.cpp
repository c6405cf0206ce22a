#include "native/pages/V8AnswerCard.h"

#include <json/json.h>
#include <log4cplus/loggingmacros.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <thread>

#include "QuvsdkClassExports.h"
#include "business/CBusiDataMgr.h"
#include "cef/cef_parser.h"
#include "cef/cef_task.h"
#include "cef/shared/renderer/v8_script_objects.h"
#include "native/storage/LocalStorage.h"
#include "native/logging/ModuleLoggers.h"
#include "native/script/V8ValueConvert.h"
#include "native/answercard/AnswerCard.h"
#include "native/course/CourseListMgr.h"
#include "native/course/V8ContextScope.h"
#include "native/pulvar/CPulvarMgr.h"

namespace client {

std::string g_testPaperUuid;

namespace {

constexpr char kNotFunction[] = "Invalid attribute, must a function";
constexpr char kGone[] = "OnProcessSDKMessage context is nullptr. maybe has released";
constexpr char kNoFunction[] = "OnProcessSDKMessage V8AnswerCard: Can Not Find function:";

constexpr const char* kEvents[] = {
    "onBeginQuestionRsp", "onCollectQuestionRsp", "onSubmitAnswerRsp", "onEndQuestionRsp",  "onQuestionStatusRsp",
    "onSubmitAnswerNtf",  "onBeginQuestionNtf",   "onCollectQuestionNtf", "onEndQuestionNtf", "onBeginTimerRsp",
    "onBeginTimerNtf",    "onEndTimerRsp",        "onEndTimerNtf",
};

constexpr const char* kMethods[] = {
    "BeginCloudQuestion", "BeginLocalQuestion", "CollectQuestion", "SubmitAnswer",    "EndQuestion",
    "QuestionStatus",     "EndTimer",           "BeginTimer",      "getExamInfo",     "GetExamInfo",
    "GetExamStatus",      "AnswerPointReq",     "ClickInterActive", "ClickAnswer",    "LoadTestPaper",
};

struct Exam {
  int number;
  const char* file;
};
constexpr Exam kExams[] = {
    {10, "进门测.edu"},
    {11, "出门测.edu"},
    {12, "期中考试.edu"},
    {13, "期末考试.edu"},
};

std::string Address(const void* object) {
  char text[32];
  std::snprintf(text, sizeof(text), "%p", object);
  return text;
}

// Cards alive on the renderer thread, for ForgetContext.
std::mutex& LiveLock() {
  static auto* lock = new std::mutex;
  return *lock;
}
std::set<V8AnswerCard*>& Live() {
  static auto* live = new std::set<V8AnswerCard*>;
  return *live;
}

bool IsEvent(const CefString& name) {
  for (const char* event : kEvents) {
    if (name == event) return true;
  }
  return false;
}

bool IsString(const CefV8ValueList& args, size_t i) { return i < args.size() && args[i] && args[i]->IsString(); }
bool IsInt(const CefV8ValueList& args, size_t i) { return i < args.size() && args[i] && args[i]->IsInt(); }
bool IsUInt(const CefV8ValueList& args, size_t i) { return i < args.size() && args[i] && args[i]->IsUInt(); }
std::string Text(const CefV8ValueList& args, size_t i) { return args[i]->GetStringValue(); }

std::uint64_t ThreadNumber() {
  return static_cast<std::uint64_t>(std::hash<std::thread::id>()(std::this_thread::get_id()));
}

std::string ReadWhole(const std::string& path) {
  if (path.empty()) return {};
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

V8AnswerCard::V8AnswerCard(ClientAppRenderer::DelegateSet* delegates, std::uint64_t context_id)
    : ClientAppRenderer::Delegate(delegates),
      logger_(log4cplus::Logger::getInstance(logger_names::kV8AnswerCard)),
      m_contextId(context_id) {
  {
    std::lock_guard<std::mutex> guard(LiveLock());
    Live().insert(this);
  }
  LOG4CPLUS_DEBUG(logger_, Address(this) << " New V8AnswerCard");
}

V8AnswerCard::~V8AnswerCard() {
  answercard::UnRegisterCallBack(this);
  {
    std::lock_guard<std::mutex> guard(LiveLock());
    Live().erase(this);
  }
  LOG4CPLUS_DEBUG(logger_, Address(this) << " delete V8AnswerCard");
}

CefRefPtr<CefV8Value> V8AnswerCard::CreateV8Object() {
  CefRefPtr<CefV8Value> object = CefV8Value::CreateObject(this, this);
  CefRefPtr<V8AnswerCardHandler> handler = new V8AnswerCardHandler(this);
  for (const char* method : kMethods) {
    object->SetValue(method, CefV8Value::CreateFunction(method, handler.get()), V8_PROPERTY_ATTRIBUTE_NONE);
  }
  object->SetUserData(this);
  answercard::RegisterCallBack(this);
  // The SDK keeps one copy of the tables: registered before the first
  // delivery, once.
  static std::once_flag once;
  std::call_once(once, [] { answercard::InitCallback(); });
  return object;
}

bool V8AnswerCard::Get(const CefString&, CefRefPtr<CefV8Value>, CefRefPtr<CefV8Value>&, CefString&) { return false; }
bool V8AnswerCard::Get(int, CefRefPtr<CefV8Value>, CefRefPtr<CefV8Value>&, CefString&) { return false; }
bool V8AnswerCard::Set(int, CefRefPtr<CefV8Value>, CefRefPtr<CefV8Value>, CefString&) { return false; }

bool V8AnswerCard::Set(const CefString& name, CefRefPtr<CefV8Value>, CefRefPtr<CefV8Value> value,
                       CefString& exception) {
  if (!IsEvent(name)) return false;
  if (!value || !value->IsFunction()) {
    exception = kNotFunction;
    return true;
  }
  m_jsCallbacks[name] = value;
  return true;
}

bool V8AnswerCard::Fail(CefString& exception, const char* text, bool log) {
  exception = text;
  if (log) LOG4CPLUS_ERROR(logger_, text);
  return true;
}

bool V8AnswerCard::Execute(const CefString& name, CefRefPtr<CefV8Value>, const CefV8ValueList& args,
                           CefRefPtr<CefV8Value>& retval, CefString& exception) {
  const std::string params = args.empty() ? std::string() : V8ValuesToJson(args);
  LOG4CPLUS_DEBUG(logger_, "Execute " << std::string(name) << "(" << params << ")");
  const std::int64_t start = V8ScriptObject::NowNs();
  const std::string method = name;
  int line = 0;

  if (method == "BeginLocalQuestion") {
    if (args.size() != 5) return Fail(exception, "Invalid arguments; expecting five arguments");
    if (!IsInt(args, 0)) return Fail(exception, "Invalid arguments; first expeccting a int");
    if (!IsInt(args, 1)) return Fail(exception, "Invalid arguments; second expeccting a int");
    if (!IsString(args, 2)) return Fail(exception, "Invalid arguments; third expeccting a string");
    if (!IsString(args, 3)) return Fail(exception, "Invalid arguments; forth expeccting a string");
    if (!IsInt(args, 4)) return Fail(exception, "Invalid arguments; fifth expeccting a int");
    char uuid[answercard::kUuidBufferSize] = {};
    const int code = answercard::Sdk_BeginLocalQuestionReq(args[0]->GetIntValue(), args[1]->GetIntValue(),
                                                           Text(args, 2).c_str(), Text(args, 3).c_str(),
                                                           args[4]->GetIntValue(), uuid);
    LOG4CPLUS_DEBUG(logger_, "BeginLocalQuestion result = " << code);
    retval = CefV8Value::CreateString(uuid);
    line = __LINE__;
  } else if (method == "CollectQuestion" || method == "EndQuestion" || method == "QuestionStatus" ||
             method == "EndTimer" || method == "ClickAnswer") {
    if (args.size() != 1) return Fail(exception, "Invalid arguments; expecting one arguments");
    if (!IsString(args, 0)) return Fail(exception, "Invalid arguments; first expeccting a string");
    const std::string uuid = Text(args, 0);
    if (method == "ClickAnswer") {
      pulvar::CPulvarMgr::GetInstance()->PulvarAnswerCard(3000003, uuid.c_str(), "0");
      line = __LINE__;
    } else {
      int code = 0;
      if (method == "CollectQuestion") {
        code = answercard::Sdk_CollectQuestionReq(uuid.c_str());
        line = __LINE__;
      } else if (method == "EndQuestion") {
        code = answercard::Sdk_EndQuestionReq(uuid.c_str());
        line = __LINE__;
      } else if (method == "QuestionStatus") {
        code = answercard::Sdk_QuestionStatusReq(uuid.c_str());
        line = __LINE__;
      } else {
        code = answercard::Sdk_EndTimerReq(uuid.c_str());
        line = __LINE__;
      }
      LOG4CPLUS_DEBUG(logger_, method << " result = " << code);
      retval = CefV8Value::CreateInt(code);
    }
  } else if (method == "SubmitAnswer") {
    if (args.size() != 2) return Fail(exception, "Invalid arguments; expecting two arguments");
    if (!IsString(args, 0)) return Fail(exception, "Invalid arguments; first expeccting a string");
    if (!IsString(args, 1)) return Fail(exception, "Invalid arguments; second expeccting a string");
    const int code = answercard::Sdk_SubmitAnswerReq(Text(args, 0).c_str(), Text(args, 1).c_str());
    LOG4CPLUS_DEBUG(logger_, "SubmitAnswer result = " << code);
    retval = CefV8Value::CreateInt(code);
    line = __LINE__;
  } else if (method == "BeginTimer") {
    if (args.size() != 3) return Fail(exception, "Invalid arguments; expecting three arguments");
    if (!IsInt(args, 0)) return Fail(exception, "Invalid arguments; first expeccting a int");
    if (!IsInt(args, 1)) return Fail(exception, "Invalid arguments; second expeccting a int");
    if (!IsInt(args, 2)) return Fail(exception, "Invalid arguments; third expeccting a int");
    char uuid[answercard::kUuidBufferSize] = {};
    const int code = answercard::Sdk_BeginTimerReq(args[0]->GetIntValue(),
                                                   static_cast<std::int64_t>(args[1]->GetIntValue()),
                                                   static_cast<std::int64_t>(args[2]->GetIntValue()), uuid);
    LOG4CPLUS_DEBUG(logger_, "BeginTimer result = " << code << "uuid = " << uuid);
    retval = CefV8Value::CreateString(uuid);
    line = __LINE__;
  } else if (method == "getExamInfo" || method == "GetExamInfo" || method == "GetExamStatus") {
    if (args.size() != 1) return Fail(exception, "Invalid arguments; expecting one arguments");
    if (!IsUInt(args, 0)) return Fail(exception, "Invalid arguments; first expeccting a uint");
    const unsigned exam = args[0]->GetUIntValue();
    const std::string path = exam <= 13 ? GetExamFilePath(static_cast<int>(exam)) : std::string();
    if (method == "GetExamStatus") {
      retval = CefV8Value::CreateBool(!path.empty());
    } else {
      retval = CefV8Value::CreateString(ReadWhole(path));
    }
    line = __LINE__;
  } else if (method == "AnswerPointReq") {
    return AnswerPointReq(args, retval, exception);
  } else if (method == "ClickInterActive") {
    pulvar::CPulvarMgr::GetInstance()->PulvarAnswerCard(3000000, "0", "0");
    line = __LINE__;
  } else if (method == "LoadTestPaper") {
    if (args.size() < 2) return Fail(exception, "Invalid arguments; expecting two arguments");
    if (!IsString(args, 0) || !IsString(args, 1)) {
      return Fail(exception, "Invalid arguments; first or second expeccting a string");
    }
    const std::string url = Text(args, 1);
    CBusiDataMgr::GetInstance()->SetTestPaperUrl(url);
    g_testPaperUuid = Text(args, 0);
    LOG4CPLUS_DEBUG(logger_, "Save testpaper. url = " << url);
    line = __LINE__;
  } else {
    // BeginCloudQuestion is bound, but how its arguments map onto a request
    // is not settled: not handled, like any unknown name.
    return false;
  }

  const std::int64_t elapsed = (V8ScriptObject::NowNs() - start) / 1000000;
  if (elapsed >= kSlowCallMs) {
    LOG4CPLUS_WARN(logger_, "client::V8AnswerCard::Execute  " << method << " H5CallCpp Elapsed " << elapsed);
    pulvar::CPulvarMgr::GetInstance()->PulvarJsCallTimeout(method, line, params, ThreadNumber(),
                                                          static_cast<int>(elapsed));
  }
  return true;
}

bool V8AnswerCard::AnswerPointReq(const CefV8ValueList& args, CefRefPtr<CefV8Value>& retval,
                                  CefString& exception) {
  if (args.size() < 2) return Fail(exception, "Invalid arguments; expecting two arguments", true);
  if (!args[0] || !args[0]->IsObject() || args[0]->IsFunction() || args[0]->IsArray()) {
    return Fail(exception, "Invalid arguments; first expecting a obj", true);
  }
  if (!args[1] || !args[1]->IsFunction()) return Fail(exception, "Invalid arguments; second expecting a function", true);
  CefRefPtr<CefV8Value> request = args[0];
  request->SetValue("pointUserData", CefV8Value::CreateString(ReadLocalStorageFile("crashCache")),
                    V8_PROPERTY_ATTRIBUTE_NONE);
  auto key = [&](const char* name) { return request->HasValue(name) ? request->GetValue(name) : nullptr; };
  CefRefPtr<CefV8Value> ext = key("userIdExt");
  if (!ext || !ext->IsObject() || ext->IsFunction() || ext->IsArray()) {
    return Fail(exception, "Invalid arguments; expecting userIdExt a obj", true);
  }
  CefRefPtr<CefV8Value> uuid = key("uuid");
  if (!uuid || !uuid->IsString()) return Fail(exception, "Invalid arguments; expecting uuid a string", true);
  CefRefPtr<CefV8Value> right = key("rightCount");
  if (!right || !right->IsUInt()) return Fail(exception, "Invalid arguments; expecting rightCount a uint", true);
  CefRefPtr<CefV8Value> subject = key("subjectType");
  if (!subject || !subject->IsString()) {
    return Fail(exception, "Invalid arguments; expecting subjectType a string", true);
  }
  CefRefPtr<CefValue> value = V8ValuesToCefValue(args);
  CefRefPtr<CefListValue> list = value ? value->GetList() : nullptr;
  CefRefPtr<CefDictionaryValue> fields = list && list->GetSize() > 0 ? list->GetDictionary(0) : nullptr;
  if (!fields) return Fail(exception, "Invalid arguments; arguments error", true);
  CefRefPtr<CefValue> first = CefValue::Create();
  first->SetDictionary(fields);
  const std::string json = CefWriteJSON(first, JSON_WRITER_DEFAULT);

  int serial = 0;
  const int code = ::AnswerPointReq(&serial, json.c_str());
  if (code < 0) {
    retval = CefV8Value::CreateInt(-1);
    return true;
  }
  {
    std::lock_guard<std::mutex> guard(m_resultLock);
    m_resultCallbacks[serial] = args[1];
  }
  retval = CefV8Value::CreateInt(serial);
  return true;
}

size_t V8AnswerCard::ResultCallbackCountForTesting() {
  std::lock_guard<std::mutex> guard(m_resultLock);
  return m_resultCallbacks.size();
}

void V8AnswerCard::OnSdkResponse(const char* function, const char* json, int code) {
  LOG4CPLUS_DEBUG(logger_, "OnSdkResponse. func = " << (function ? function : "") << " code = " << code);
  if (function == nullptr) return;
  QorMessage message(function);
  message.SetString(0, json ? json : "");
  message.SetInt(1, code);
  OnProcessSDKMessage(message);
}

void V8AnswerCard::OnSdkResponseV2(int serial, const char* json, int code) {
  {
    std::lock_guard<std::mutex> guard(m_resultLock);
    if (m_resultCallbacks.count(serial) == 0) return;
  }
  LOG4CPLUS_DEBUG(logger_, "OnSdkResponseV2.code = " << code << "data" << (json ? json : ""));
  QorMessage message("onExecuteFunction");
  message.SetInt(0, serial);
  message.SetInt(1, code);
  message.SetString(2, json ? json : "");
  OnProcessSDKMessageV2(serial, message);
}

void V8AnswerCard::OnProcessSDKMessage(const QorMessage& message) {
  if (!CefCurrentlyOn(TID_RENDERER)) {
    // A card whose last reference went is being destroyed: drop the result.
    if (!ref_count_.AddRefIfAlive()) return;
    CefRefPtr<V8AnswerCard> self(this);
    Release();
    CefPostTask(TID_RENDERER, qor::cef::MakeTask([self, message] { self->OnProcessSDKMessage(message); }));
    return;
  }
  const std::string& name = message.GetName();
  auto it = m_jsCallbacks.find(name);
  CefRefPtr<CefV8Value> function = it != m_jsCallbacks.end() ? it->second : nullptr;
  Deliver(name, function, message, "client::V8AnswerCard::OnProcessSDKMessage");
}

void V8AnswerCard::OnProcessSDKMessageV2(int serial, const QorMessage& message) {
  if (!CefCurrentlyOn(TID_RENDERER)) {
    if (!ref_count_.AddRefIfAlive()) return;
    CefRefPtr<V8AnswerCard> self(this);
    Release();
    CefPostTask(TID_RENDERER,
                qor::cef::MakeTask([self, serial, message] { self->OnProcessSDKMessageV2(serial, message); }));
    return;
  }
  CefRefPtr<CefV8Value> function;
  {
    std::lock_guard<std::mutex> guard(m_resultLock);
    auto it = m_resultCallbacks.find(serial);
    if (it != m_resultCallbacks.end()) function = it->second;
  }
  Deliver(message.GetName(), function, message, "client::V8AnswerCard::OnProcessSDKMessageV2");
}

void V8AnswerCard::Deliver(const std::string& name, CefRefPtr<CefV8Value> function, const QorMessage& message,
                           const char* slow_prefix) {
  CefRefPtr<CefV8Context> context = ClientAppRenderer::FindInstance(static_cast<std::int64_t>(m_contextId));
  if (!context) {
    LOG4CPLUS_ERROR(logger_, kGone);
    return;
  }
  v8ContextScope scope(context);
  if (!function || !function->IsFunction()) {
    LOG4CPLUS_WARN(logger_, kNoFunction << name);
    return;
  }
  const std::int64_t start = V8ScriptObject::NowNs();
  function->ExecuteFunctionWithContext(context, nullptr, AnyArgsToV8Values(message.GetArgs()));
  const std::int64_t elapsed = (V8ScriptObject::NowNs() - start) / 1000000;
  if (elapsed >= kSlowCallMs) LOG4CPLUS_WARN(logger_, slow_prefix << "  " << name << " CefThread Elapsed " << elapsed);
}

bool V8AnswerCard::OnProcessMessageReceived(CefRefPtr<ClientAppRenderer>, CefRefPtr<CefBrowser>, CefProcessId,
                                            CefRefPtr<CefProcessMessage> message) {
  if (!message) return false;
  const std::string name = message->GetName();
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  if (name == "iframeloadstatu") {
    const size_t size = args ? args->GetSize() : 0;
    const std::string frame = size > 0 ? std::string(args->GetString(0)) : std::string();
    const std::string url = size > 1 ? std::string(args->GetString(1)) : std::string();
    const int status = size > 2 ? args->GetInt(2) : 0;
    const bool loaded = status < 400;
    Json::Value record;
    record["httpcode"] = status;
    record["path"] = url;
    if (frame == "testpaper") {
      record["uuid"] = g_testPaperUuid;
      pulvar::CPulvarMgr::GetInstance()->PulvarLog("zud_coursewareerror", loaded ? 3 : 1, "LoadUrl", __LINE__,
                                                   loaded ? 3010000 : 3010001, record.toStyledString());
    } else if (frame == "interactive_courseware") {
      pulvar::CPulvarMgr::GetInstance()->PulvarLog("zud_coursewareerror", loaded ? 3 : 1, "LoadUrl", __LINE__,
                                                   loaded ? 4010200 : 4010000, record.toStyledString());
    }
    return true;
  }
  auto it = m_jsCallbacks.find(name);
  CefRefPtr<CefV8Context> context = ClientAppRenderer::FindInstance(static_cast<std::int64_t>(m_contextId));
  if (!context) {
    LOG4CPLUS_DEBUG(logger_, "OnProcessMessageReceived context is nullptr. maybe has released");
    return false;
  }
  v8ContextScope scope(context);
  if (it == m_jsCallbacks.end() || !it->second || !it->second->IsFunction()) return false;
  CefRefPtr<CefV8Value> function = it->second;
  const std::int64_t start = V8ScriptObject::NowNs();
  function->ExecuteFunctionWithContext(context, nullptr, ListValueToV8Values(args));
  const std::int64_t elapsed = (V8ScriptObject::NowNs() - start) / 1000000;
  if (elapsed >= kSlowCallMs) {
    LOG4CPLUS_WARN(logger_, "client::V8AnswerCard::OnProcessMessageReceived  " << name << " CefThread Elapsed "
                                                                               << elapsed);
  }
  return true;
}

std::string V8AnswerCard::GetExamFilePath(int exam) {
  for (const Exam& known : kExams) {
    if (known.number == exam) return CourseListMgr::GetInstance()->GetExamFilePath(known.file);
  }
  return {};
}

void V8AnswerCard::ForgetContext(std::int64_t context_id) {
  std::vector<CefRefPtr<V8AnswerCard>> cards;
  {
    std::lock_guard<std::mutex> guard(LiveLock());
    for (V8AnswerCard* card : Live()) {
      if (static_cast<std::int64_t>(card->m_contextId) == context_id && card->ref_count_.AddRefIfAlive()) {
        cards.push_back(card);
        card->Release();
      }
    }
  }
  for (auto& card : cards) {
    card->m_jsCallbacks.clear();
    std::map<int, CefRefPtr<CefV8Value>> results;
    {
      std::lock_guard<std::mutex> guard(card->m_resultLock);
      results.swap(card->m_resultCallbacks);
    }
  }
}

V8AnswerCardHandler::V8AnswerCardHandler(V8AnswerCard* card)
    : logger_(log4cplus::Logger::getInstance(logger_names::kV8AnswerCardHandler)), card_(card) {
  LOG4CPLUS_DEBUG(logger_, Address(this) << " new V8AnswerCardHandler");
}

V8AnswerCardHandler::~V8AnswerCardHandler() { LOG4CPLUS_DEBUG(logger_, Address(this) << " delete V8AnswerCardHandler"); }

bool V8AnswerCardHandler::Execute(const CefString& name, CefRefPtr<CefV8Value> object,
                                  const CefV8ValueList& arguments, CefRefPtr<CefV8Value>& retval,
                                  CefString& exception) {
  return card_->Execute(name, object, arguments, retval, exception);
}

}  // namespace client
