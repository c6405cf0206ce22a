/*
 * Sends question and timer requests to the SDK and passes its answers on to registered observers.
 * Requests fill in the class, school and user data from the current record, keep the uuid the SDK
 * writes, and leave telemetry for most operations. InitCallback gives the SDK the handlers at the
 * end of the file; these generally notify observers first and then write their own record. Two
 * process-wide collections tie it together, each with its own lock: the observer list, and the
 * uuids of local questions still waiting for an accepted answer.
 */
#include "native/answercard/AnswerCard.h"

#include <json/json.h>
#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "QuvsdkCallbacks.h"
#include "QuvsdkClassExports.h"
#include "Utility/common/NestingDepth.h"
#include "business/CBusiDataMgr.h"
#include "native/logging/ModuleLoggers.h"
#include "native/pulvar/CPulvarMgr.h"

namespace client {
namespace answercard {

namespace {

// Both live for the process: the SDK's threads may deliver during exit.
// Recursive: the last reference of an observer may go on the notifying
// thread (a result it could not post), and its destructor unregisters.
std::recursive_mutex& ObserverLock() {
  static auto* lock = new std::recursive_mutex;
  return *lock;
}
// Guarded by ObserverLock. The pointers are not owned, so an observer has to unregister before its
// memory goes away.
std::vector<IQorSdkCallBack*>& Observers() {
  static auto* observers = new std::vector<IQorSdkCallBack*>;
  return *observers;
}
// Held just for single operations on the set and not across a call to an observer or the SDK.
// Observers run under ObserverLock and may query the set, so taking the two locks in the opposite
// order could deadlock.
std::mutex& QuestionLock() {
  static auto* lock = new std::mutex;
  return *lock;
}
std::set<std::string>& LocalQuestions() {
  static auto* questions = new std::set<std::string>;
  return *questions;
}

log4cplus::Logger Logger() { return log4cplus::Logger::getInstance(logger_names::kV8AnswerCard); }

pulvar::CPulvarMgr* Pulvar() { return pulvar::CPulvarMgr::GetInstance(); }
CBusiDataMgr* Record() { return CBusiDataMgr::GetInstance(); }

// Building a std::string from a null pointer is undefined, so C strings from the SDK or a caller
// pass through here before they are joined, parsed or forwarded.
const char* Text(const char* text) { return text != nullptr ? text : ""; }

bool Parse(const std::string& text, Json::Value* value) {
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  // The depth check comes first and short-circuits, so a text it turns down never reaches the
  // recursive reader.
  return vantor::JsonDepthAllowed(text) && vantor::JsonReadOrRefuse([&] {
           return reader->parse(text.data(), text.data() + text.size(), value, &errors);
         });
}

// The string at `path`, or "0" when the text does not parse or the path
// does not lead to a string.
std::string UuidOf(const char* json, std::initializer_list<const char*> path) {
  Json::Value value;
  if (!Parse(Text(json), &value)) return "0";
  const Json::Value* at = &value;
  for (const char* key : path) {
    // The object test must precede the member lookup, because jsoncpp's isMember requires an
    // object or null. With the path info, uuid, the text {"info":{"uuid":"a1"}} gives "a1", while
    // {"info":5} stops at the second key and gives "0".
    if (!at->isObject() || !at->isMember(key)) return "0";
    at = &(*at)[key];
  }
  return at->isString() ? at->asString() : "0";
}

// A null text leaves the data part empty: code 500 gives "onBeginQuestionNtf. code = 500, data =
// ".
std::string Message(const char* event, const char* json, int code) {
  return std::string(event) + ". code = " + std::to_string(code) + ", data = " + Text(json);
}

// A whole number or its decimal text, as the server may send either.
bool ReadText(const Json::Value& value, std::string* out) {
  if (value.isString()) {
    *out = value.asString();
  } else if (value.isUInt64()) {
    *out = std::to_string(value.asUInt64());
  } else if (value.isInt64()) {
    *out = std::to_string(value.asInt64());
  } else {
    // `out` stays untouched here, so callers that ignore the return value keep the empty string
    // they started with.
    return false;
  }
  return true;
}

// Falls back to 0 for anything that can't be read as a number. The double 1500.7 is cut to 1500,
// and the text "1500ms" also gives 1500, because stoll stops at the first character that isn't a
// digit; "abc" makes it throw and gives 0.
int64_t ReadInt64(const Json::Value& value) {
  if (value.isInt64()) return value.asInt64();
  if (value.isUInt64()) return static_cast<int64_t>(value.asUInt64());
  if (value.isDouble()) {
    // Outside 64 bits the cast would be undefined: such a number reads as 0.
    const double number = value.asDouble();
    // This is 2 to the power 63, one above the largest int64_t. That largest value has no exact
    // double, so the upper bound is this power with a strict comparison. NaN fails both
    // comparisons and reads as 0.
    constexpr double kEnd = 9223372036854775808.0;
    return number >= -kEnd && number < kEnd ? static_cast<int64_t>(number) : 0;
  }
  if (value.isString()) {
    try {
      return std::stoll(value.asString());
    } catch (const std::exception&) {
      return 0;
    }
  }
  return 0;
}

// A timer started or ended by another member is recorded with that member's
// id; the signed-in user's own timers were recorded when requested.
void RecordForeignTimer(const char* json, int code, int action) {
  if (code != 200) return;
  Json::Value value;
  // The object test is needed because looking up a key by name in an array or a plain value is an
  // error in jsoncpp.
  if (!Parse(Text(json), &value) || !value.isObject()) return;
  const Json::Value& timer = value["timer"];
  if (!timer.isObject()) return;
  std::string user_id;
  const Json::Value& ext = timer["userIdExt"];
  if (ext.isObject()) ReadText(ext["userId"], &user_id);
  // ReadText turns a numeric id into decimal text, so 42 and "42" both match a signed-in user "42"
  // and aren't recorded twice. Without a readable id, user_id stays empty and the timer is still
  // recorded when somebody is signed in.
  if (user_id == Record()->GetUserId()) return;
  std::string uuid;
  ReadText(timer["uuid"], &uuid);
  Pulvar()->PulvarTimer(uuid, user_id, ReadInt64(timer["duration"]), action, 0);
}

std::string TakeUuid(const char* buffer) {
  // The length is bounded by the buffer, so a uuid that fills all 64 bytes without a terminator is
  // not read past its end.
  return std::string(buffer, strnlen(buffer, kUuidBufferSize));
}

// Calls each observer in registration order; one that left the list during
// the loop (destroyed meanwhile) is not called again.
template <typename Call>
void Notify(Call call) {
  // Held during the calls, so another thread that unregisters an observer waits for the whole
  // round and can then destroy it. A slow observer delays those threads as well.
  std::lock_guard<std::recursive_mutex> guard(ObserverLock());
  // Iterates over a copy because a callback may register or unregister on this thread, which would
  // invalidate iterators of the real list. With A, B and C registered, if A's call destroys B, B
  // is skipped and C is still called; an observer added meanwhile waits for the next event.
  const std::vector<IQorSdkCallBack*> observers = Observers();
  for (IQorSdkCallBack* observer : observers) {
    const auto& live = Observers();
    if (std::find(live.begin(), live.end(), observer) == live.end()) continue;
    call(observer);
  }
}

}  // namespace

void RegisterCallBack(IQorSdkCallBack* observer) {
  std::lock_guard<std::recursive_mutex> guard(ObserverLock());
  // Duplicates aren't filtered: an observer registered twice is called twice, and each unregister
  // removes one entry.
  Observers().push_back(observer);
}

void UnRegisterCallBack(IQorSdkCallBack* observer) {
  std::lock_guard<std::recursive_mutex> guard(ObserverLock());
  auto& observers = Observers();
  auto it = std::find(observers.begin(), observers.end(), observer);
  if (it != observers.end()) observers.erase(it);
}

void NotifySdkResponse(const char* function, const char* json, int code) {
  // Observers get an empty string in place of a null text. The pointers belong to the caller, so
  // an observer that needs the text after its call must copy it.
  Notify([&](IQorSdkCallBack* observer) { observer->OnSdkResponse(function, Text(json), code); });
}

void NotifySdkResponseV2(int serial, const char* json, int code) {
  Notify([&](IQorSdkCallBack* observer) { observer->OnSdkResponseV2(serial, Text(json), code); });
}

void RememberLocalQuestion(const std::string& uuid) {
  // An empty uuid means the SDK made no question. Leaving it out also keeps a later notification
  // without a uuid from matching an entry.
  if (uuid.empty()) return;
  std::lock_guard<std::mutex> guard(QuestionLock());
  LocalQuestions().insert(uuid);
}

bool IsLocalQuestion(const std::string& uuid) {
  std::lock_guard<std::mutex> guard(QuestionLock());
  return LocalQuestions().count(uuid) != 0;
}

void InitCallback() {
  log4cplus::Logger logger = Logger();
  QuestionCallBackInterface questions;
  // Zeroing first leaves every table slot that isn't assigned below null instead of holding stack
  // garbage.
  std::memset(&questions, 0, sizeof(questions));
  questions.onBeginQuestionRsp = &onBeginQuestionRsp;
  questions.onCollectQuestionRsp = &onCollectQuestionRsp;
  questions.onEndQuestionRsp = &onEndQuestionRsp;
  questions.onSubmitAnswerRsp = &onSubmitAnswerRsp;
  questions.onQuestionStatusRsp = &onQuestionStatusRsp;
  questions.onAnswerPointRsp = &onAnswerPointRsp;
  questions.onBeginQuestionNtf = &onBeginQuestionNtf;
  questions.onCollectQuestionNtf = &onCollectQuestionNtf;
  questions.onEndQuestionNtf = &onEndQuestionNtf;
  questions.onSubmitAnswerNtf = &onSubmitAnswerNtf;
  SetQuestionCallBackFunction(&questions);
  LOG4CPLUS_INFO(logger, "SetQuestionCallBackFunction");

  TimerCallBackInterface timers;
  std::memset(&timers, 0, sizeof(timers));
  timers.onBeginTimerRsp = &onBeginTimerRsp;
  timers.onEndTimerRsp = &onEndTimerRsp;
  timers.onBeginTimerNtf = &onBeginTimerNtf;
  timers.onEndTimerNtf = &onEndTimerNtf;
  SetTimerCallbackFunction(&timers);
  LOG4CPLUS_INFO(logger, "SetTimerCallbackFunction");
}

int Sdk_BeginLocalQuestionReq(int status, int category, const char* contents, const char* correctAnswer,
                              int questionCategory, char uuidOut[kUuidBufferSize]) {
  // A zeroed local buffer makes the uuid available even when the caller passes no uuidOut, and it
  // reads as empty if the SDK writes nothing.
  char uuid[kUuidBufferSize] = {};
  int serial = 0;
  const int code = BeginLocalQuestionReq(&serial, status, Record()->GetClassId(), Record()->GetClassCode().c_str(),
                                         Record()->GetSchoolId().c_str(), category, Text(contents),
                                         Text(correctAnswer), questionCategory, uuid);
  const std::string made = TakeUuid(uuid);
  if (uuidOut != nullptr) {
    // Clears the caller's whole buffer first, so nothing from an earlier use remains behind a
    // shorter uuid. TakeUuid limits the length to the buffer size, so the copy fits.
    std::memset(uuidOut, 0, kUuidBufferSize);
    std::memcpy(uuidOut, made.data(), made.size());
  }
  RememberLocalQuestion(made);
  // Only this category leaves a record here; the uuid is remembered for the others too.
  if (category == 20) {
    const std::string message = "uuid = " + made + ", contents = " + Text(contents) +
                                ", correntAnswer = " + Text(correctAnswer) + ", rc = " + std::to_string(code);
    Pulvar()->PulvarAnswerCard(code != 0 ? 3000011 : 3000001, made.c_str(), message.c_str());
  }
  return code;
}

int Sdk_SubmitAnswerReq(const char* uuid, const char* answer) {
  int serial = 0;
  const int code = SubmitAnswerReq(&serial, Text(uuid), Record()->GetClassId(), Record()->GetClassCode().c_str(),
                                   Record()->GetSchoolId().c_str(), Text(answer));
  // Start codes signal success with 0, whereas the handlers below compare with 200. The two
  // conventions must not be mixed when choosing a record number.
  Pulvar()->PulvarAnswerCard(code != 0 ? 3000012 : 3000004, Text(uuid), Text(answer));
  return code;
}

int Sdk_CollectQuestionReq(const char* uuid) {
  int serial = 0;
  const int code = CollectQuestionReq(&serial, Text(uuid));
  Pulvar()->PulvarAnswerCard(code != 0 ? 3000013 : 3000007, Text(uuid), "0");
  return code;
}

int Sdk_EndQuestionReq(const char* uuid) {
  int serial = 0;
  const int code = EndQuestionReq(&serial, Text(uuid));
  Pulvar()->PulvarAnswerCard(code != 0 ? 3000014 : 3000009, Text(uuid), "0");
  return code;
}

int Sdk_QuestionStatusReq(const char* uuid) {
  int serial = 0;
  return QuestionStatusReq(&serial, Text(uuid));
}

int Sdk_BeginTimerReq(int style, int64_t delay, int64_t duration, char uuidOut[kUuidBufferSize]) {
  char uuid[kUuidBufferSize] = {};
  int serial = 0;
  // School id comes before class code here and in the end request, the reverse of the question
  // requests. Both are plain strings, so the compiler wouldn't notice a swap.
  const int code = BeginTimerReq(&serial, Record()->GetClassId(), Record()->GetSchoolId().c_str(),
                                 Record()->GetClassCode().c_str(), style, delay, duration, uuid);
  const std::string made = TakeUuid(uuid);
  if (uuidOut != nullptr) {
    std::memset(uuidOut, 0, kUuidBufferSize);
    std::memcpy(uuidOut, made.data(), made.size());
  }
  // The user's own timer is recorded at the request; RecordForeignTimer later skips the
  // notification that carries the same user id.
  Pulvar()->PulvarTimer(made, Record()->GetUserId(), duration, 1, 0);
  return code;
}

int Sdk_EndTimerReq(const char* uuid) {
  int serial = 0;
  const int code = EndTimerReq(&serial, Text(uuid), Record()->GetClassId(), Record()->GetSchoolId().c_str(),
                               Record()->GetClassCode().c_str());
  Pulvar()->PulvarTimer(Text(uuid), Record()->GetUserId(), 0, 2, 0);
  return code;
}

void onBeginQuestionRsp(int, const char* json, int code) {
  NotifySdkResponse("onBeginQuestionRsp", json, code);
  const std::string message = Message("onBeginQuestionRsp", json, code);
  if (code != 200) LOG4CPLUS_ERROR(Logger(), message);
  // The temporary string from UuidOf lives until the full call ends, so its c_str() is valid for
  // the telemetry call but must not be kept in a variable.
  Pulvar()->PulvarAnswerCard(code == 200 ? 3000001 : 3000011, UuidOf(json, {"info", "uuid"}).c_str(),
                             message.c_str());
}

void onCollectQuestionRsp(int, const char* json, int code) {
  NotifySdkResponse("onCollectQuestionRsp", json, code);
  Pulvar()->PulvarAnswerCard(code == 200 ? 3000007 : 3000013, UuidOf(json, {"info", "uuid"}).c_str(), "0");
  LOG4CPLUS_INFO(Logger(), "onCollectQuestionRsp errorcode = " << code);
}

void onEndQuestionRsp(int, const char* json, int code) {
  NotifySdkResponse("onEndQuestionRsp", json, code);
  LOG4CPLUS_INFO(Logger(), "answer_card : onEndQuestionRsp. code = " << code);
  Pulvar()->PulvarAnswerCard(code == 200 ? 3000009 : 3000014, "0", "0");
}

void onSubmitAnswerRsp(int, const char* json, int code) {
  NotifySdkResponse("onSubmitAnswerRsp", json, code);
  if (code == 200) {
    Pulvar()->PulvarAnswerCard(3000004, "0", "0");
  } else {
    Pulvar()->PulvarAnswerCard(3000012, "0", std::to_string(code).c_str());
  }
}

void onQuestionStatusRsp(int, const char* json, int code) {
  NotifySdkResponse("onQuestionStatusRsp", json, code);
  LOG4CPLUS_INFO(Logger(), "answer_card : onQuestionStatusRsp" << Text(json));
  // The uuid sits one level deeper here than in the begin and collect responses, under "status". A
  // path that doesn't match the text would silently record "0".
  Pulvar()->PulvarAnswerCard(3000006, UuidOf(json, {"status", "info", "uuid"}).c_str(),
                             Message("onQuestionStatusRsp", json, code).c_str());
}

void onAnswerPointRsp(int serial, const char* json, int code) {
  // The one handler that passes the serial on, through the V2 fan-out, so observers receive the
  // request number instead of a function name.
  NotifySdkResponseV2(serial, json, code);
  if (code == 200) {
    Pulvar()->PulvarAnswerCard(3000004, "0", "0");
  } else {
    Pulvar()->PulvarAnswerCard(3000012, "0", std::to_string(code).c_str());
  }
}

void onBeginQuestionNtf(const char* json, int code) {
  NotifySdkResponse("onBeginQuestionNtf", json, code);
  Pulvar()->PulvarAnswerCard(3000002, UuidOf(json, {"info", "uuid"}).c_str(),
                             Message("onBeginQuestionNtf", json, code).c_str());
}

void onCollectQuestionNtf(const char* json, int code) {
  NotifySdkResponse("onCollectQuestionNtf", json, code);
  Pulvar()->PulvarAnswerCard(3000008, UuidOf(json, {"status", "info", "uuid"}).c_str(),
                             Message("onCollectQuestionNtf", json, code).c_str());
  LOG4CPLUS_INFO(Logger(), "answer_card :  onCollectQuestionNtf " << Text(json));
}

void onEndQuestionNtf(const char* json, int code) {
  NotifySdkResponse("onEndQuestionNtf", json, code);
  LOG4CPLUS_INFO(Logger(), "answer_card : onEndQuestionNtf" << Text(json));
  Pulvar()->PulvarAnswerCard(3000010, UuidOf(json, {"status", "info", "uuid"}).c_str(),
                             Message("onEndQuestionNtf", json, code).c_str());
}

void onSubmitAnswerNtf(const char* uuid, const char* json, int code) {
  // A null uuid becomes empty text, which is never in the set, so such a notification is logged
  // but not passed to observers.
  const std::string id = Text(uuid);
  Pulvar()->PulvarLog("zud_answerCard", code == 200 ? 3 : 1, "onSubmitAnswerNtf", 242, code, id);
  if (code == 200) {
    bool ours = false;
    {
      std::lock_guard<std::mutex> guard(QuestionLock());
      // Testing and removing in one locked step lets just one notification per uuid through, even
      // if two threads deliver at once. The first with code 200 erases the entry and reaches the
      // observers; later ones find nothing. Other codes don't get here, so the question keeps
      // waiting.
      ours = LocalQuestions().erase(id) != 0;
    }
    if (ours) {
      // The lock is released by now, so an observer may call IsLocalQuestion without deadlocking.
      // Observers receive the uuid in the text argument; the answer's JSON goes only into the
      // telemetry message.
      NotifySdkResponse("onSubmitAnswerNtf", id.c_str(), code);
      const std::string message = "uuid = " + id + ", data = " + Text(json);
      Pulvar()->PulvarAnswerCard(3000005, id.c_str(), message.c_str());
    }
  }
  LOG4CPLUS_ERROR(Logger(), "onSubmitAnswerNtf : code = " << code);
}

void onBeginTimerRsp(int, const char* json, int code) { NotifySdkResponse("onBeginTimerRsp", json, code); }

void onEndTimerRsp(int, const char* json, int code) { NotifySdkResponse("onEndTimerRsp", json, code); }

void onBeginTimerNtf(const char* json, int code) {
  NotifySdkResponse("onBeginTimerNtf", json, code);
  // Runs after the fan-out and parses the text again on its own, so observers are told even when
  // the text can't be parsed or the code isn't 200.
  RecordForeignTimer(json, code, 1);
}

void onEndTimerNtf(const char* json, int code) {
  NotifySdkResponse("onEndTimerNtf", json, code);
  RecordForeignTimer(json, code, 0);
}

}  // namespace answercard
}  // namespace client
