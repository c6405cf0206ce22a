/*
 * Gives a page a script object whose methods check their arguments, call the SDK's interaction
 * functions and return the SDK's code, and whose event properties store page functions. Notices
 * and responses are accepted by the object that last executed a method, posted to the renderer
 * thread and delivered there inside that object's context. Each notice is also kept in a
 * process-wide list, which a self-renewing delayed task hands as one array to every live object.
 * Posted tasks hold no reference to their object; they find it again by address and instance
 * number.
 */
#include "native/pages/V8InteractionSDK.h"

#include <json/json.h>
#include <log4cplus/loggingmacros.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>

#include "QuvsdkClassExports.h"
#include "QuvsdkClassExtraExports.h"
#include "business/Business.h"
#include "business/CBusiDataMgr.h"
#include "cef/cef_parser.h"
#include "cef/shared/renderer/qor_message.h"
#include "native/logging/ElapsedTimer.h"
#include "native/logging/ModuleLoggers.h"
#include "native/script/QorV8TaskRunner.h"
#include "native/script/V8ValueConvert.h"
#include "native/pulvar/CPulvarMgr.h"
#include "native/usercenter/UserCenter.h"
#include "native/script/v8ContextIdScope.h"

namespace client {

// Plain pointers without ownership: the constructor adds an object and the destructor removes it.
// No lock guards the set, so it belongs to the renderer thread.
std::set<V8InteractionSDK*> g_interactionObjects;
// Numbers are not reused, which lets LiveObject tell a new object from an earlier one at the same
// address.
std::uint64_t g_interactionCounter = 0;
// Atomic because the SDK's callbacks read it outside the renderer thread's tasks. It starts at 0,
// which is also the first object's number, so that object receives events even before its first
// call.
std::atomic<std::uint64_t> g_currentInteractionId{0};
// Filled by RunNotice and emptied by onBaTchInteractiveNtf, both in renderer tasks, so it has no
// lock.
std::vector<CefRefPtr<CefDictionaryValue>> g_batchInteractiveNotices;

namespace {

constexpr char kNotFunction[] = "Invalid attribute, must a function";
constexpr char kGone[] = "_ExecuteCallBack context is nullptr. maybe has released";
constexpr char kSlowDelivery[] = "V8InteractionSDK::_ExecuteCallBack";
constexpr char kBatchEvent[] = "onBaTchInteractiveNtf";
constexpr char kZudTag[] = "zud_interactive";
constexpr int kRequestRecordCode = 3020013;
// Script numbers are doubles: ids beyond this are no longer exact.
constexpr double kLargestExact = 9007199254740991.0;

// The property names a page may assign a function to. The odd capitals are part of the name and
// have to match kBatchEvent, or the batch would find no function.
constexpr const char* kEvents[] = {"onInteractiveRsp", "onInteractiveNtf", "onBaTchInteractiveNtf",
                                   "onQueryInteractiveRsp"};
// CreateV8Object installs these names and Execute compares against the same spellings; a name
// added here alone would reach Execute and be reported as not handled.
constexpr const char* kMethods[] = {"InteractiveReq", "InteractiveReqV2", "InteractiveReqV3", "QueryInteractiveReq"};

log4cplus::Logger ObjectLogger() { return log4cplus::Logger::getInstance(logger_names::kV8InteractionSDK); }

std::string Address(const void* object) {
  char text[32];
  std::snprintf(text, sizeof(text), "%p", object);
  return text;
}

// A hash of the thread id, good for telling threads apart in a report but not the number the
// system shows.
std::uint64_t ThreadNumber() {
  return static_cast<std::uint64_t>(std::hash<std::thread::id>()(std::this_thread::get_id()));
}

bool IsEvent(const CefString& name) {
  for (const char* event : kEvents) {
    if (name == event) return true;
  }
  return false;
}

// A whole number that a script number holds exactly.
bool WholeNumber(double number, std::int64_t* out) {
  // The range test must come before the cast, since converting a double outside the target's range
  // is undefined. 7.0 gives 7; 1.5, NaN, infinity and 9007199254740992 are refused, and the output
  // is then left alone.
  if (!std::isfinite(number) || std::trunc(number) != number || std::fabs(number) > kLargestExact) return false;
  *out = static_cast<std::int64_t>(number);
  return true;
}
// CEF reports IsDouble for integral script numbers too, so 5 passes as well as an id too large for
// an int.
bool WholeNumber(const CefRefPtr<CefV8Value>& value, std::int64_t* out) {
  return value && value->IsDouble() && WholeNumber(value->GetDoubleValue(), out);
}
bool UnsignedWholeNumber(const CefRefPtr<CefV8Value>& value, std::uint64_t* out) {
  std::int64_t number = 0;
  // Zero is accepted and -1 is not.
  if (!WholeNumber(value, &number) || number < 0) return false;
  *out = static_cast<std::uint64_t>(number);
  return true;
}

// Read without a type check: anything but a number in range reads as 0.
int LooseInt(const CefRefPtr<CefV8Value>& value) {
  // 3.9 reads as 3 and -3.9 as -3, while the string "5", NaN and 3000000000 read as 0. A caller
  // cannot tell such a 0 from a real one.
  if (!value || !value->IsDouble()) return 0;
  const double number = std::trunc(value->GetDoubleValue());
  if (!std::isfinite(number) || number < INT32_MIN || number > INT32_MAX) return 0;
  return static_cast<int>(number);
}

bool IsString(const CefRefPtr<CefV8Value>& value) { return value && value->IsString(); }
bool IsUInt(const CefRefPtr<CefV8Value>& value) { return value && value->IsUInt(); }
bool IsInt(const CefRefPtr<CefV8Value>& value) { return value && value->IsInt(); }
bool IsBool(const CefRefPtr<CefV8Value>& value) { return value && value->IsBool(); }
// Has no null test of its own; callers check with IsString first.
std::string Text(const CefRefPtr<CefV8Value>& value) { return value->GetStringValue(); }

CefRefPtr<CefV8Value> Key(const CefRefPtr<CefV8Value>& object, const char* key) {
  // A missing key and an argument that is no object both give null, which the type helpers refuse.
  // InteractiveReqV2(5) thus fails with the message for classId, the first key looked up.
  if (!object || !object->IsObject() || !object->HasValue(key)) return nullptr;
  return object->GetValue(key);
}

// The ids of a page array, each a whole number; false at the first that is
// not.
bool ReadIds(const CefRefPtr<CefV8Value>& array, std::vector<std::int64_t>* ids) {
  // Integers may come through the conversion as ints or as doubles, so both are accepted. An empty
  // array succeeds with no ids. Reserving can throw bad_alloc, which the callers turn into a
  // script exception.
  CefRefPtr<CefListValue> list = V8ArrayToListValue(array);
  const size_t count = list ? list->GetSize() : 0;
  ids->reserve(count);
  for (size_t i = 0; i < count; ++i) {
    std::int64_t id = 0;
    switch (list->GetType(i)) {
      case VTYPE_INT: id = list->GetInt(i); break;
      case VTYPE_DOUBLE:
        if (!WholeNumber(list->GetDouble(i), &id)) return false;
        break;
      default: return false;
    }
    ids->push_back(id);
  }
  return true;
}

// The list's first element as a value of its own; null when it holds none.
CefRefPtr<CefValue> FirstElement(const CefRefPtr<CefListValue>& list) {
  // The list must not be empty. For a dictionary or list element CefValue refers to data the list
  // still owns, so the list has to live until the value has been used, as it does in
  // OnInteractiveReqV3.
  CefRefPtr<CefValue> value = CefValue::Create();
  switch (list->GetType(0)) {
    case VTYPE_NULL: value->SetNull(); break;
    case VTYPE_BOOL: value->SetBool(list->GetBool(0)); break;
    case VTYPE_INT: value->SetInt(list->GetInt(0)); break;
    case VTYPE_DOUBLE: value->SetDouble(list->GetDouble(0)); break;
    case VTYPE_STRING: value->SetString(list->GetString(0)); break;
    case VTYPE_DICTIONARY: value->SetDictionary(list->GetDictionary(0)); break;
    case VTYPE_LIST: value->SetList(list->GetList(0)); break;
    default: return nullptr;
  }
  return value;
}

// Collects one request's checked values. Its strings own the text whose c_str() pointers go to the
// SDK, so the record must live through that call.
struct RequestRecord {
  std::uint64_t classId = 0;
  std::string schoolId;
  std::string classCode;
  // Borrowed from the caller's vector; it has to be set before StyledRecord, which follows it
  // without a test.
  const std::vector<std::int64_t>* ids = nullptr;
  unsigned category = 0;
  std::int64_t sourceClassId = 0;
  std::string sourceClassName;
  std::string sourceUserName;
  std::string sourceRealName;
};

// Produces text for the log only; the SDK gets the fields themselves. Ids are written as 64-bit
// integers so that large ones keep all their digits.
std::string StyledRecord(const RequestRecord& r) {
  Json::Value record(Json::objectValue);
  record["classId"] = Json::UInt64(r.classId);
  record["schoolId"] = r.schoolId;
  record["classCode"] = r.classCode;
  Json::Value ids(Json::arrayValue);
  for (std::int64_t id : *r.ids) ids.append(Json::Int64(id));
  record["pTargetUserIds"] = ids;
  record["targetUserNum"] = static_cast<int>(r.ids->size());
  record["type"] = r.category;
  record["sourceUserClassId"] = Json::Int64(r.sourceClassId);
  record["sourceUserClassName"] = r.sourceClassName;
  record["sourceUserUserName"] = r.sourceUserName;
  record["sourceUserRealName"] = r.sourceRealName;
  return record.toStyledString();
}

// The batch cycle is one chain of delayed tasks per process. Each queued
// link holds a ticket; a link the runner drops (no renderer any more) gives
// its ticket back, so that the next binding arms a new chain. Tickets of a
// chain that a test reset count no more.
std::atomic<int> g_pendingCycles{0};
// Raised by a reset. A queued link compares its own value with this one, both to decide whether to
// run and whether to give its ticket back.
std::atomic<unsigned> g_cycleGeneration{0};
std::mutex g_cycleLock;
struct CycleTicket {
  CycleTicket() : generation(g_cycleGeneration.load()) { ++g_pendingCycles; }
  // If a reset happened meanwhile, the count was already set to 0 and this ticket must not lower
  // it: a ticket of generation 0 dropped under generation 1 leaves 0, where a plain decrement
  // would give -1.
  ~CycleTicket() {
    // Makes comparison and decrement one step as seen by the reset, which could otherwise zero the
    // count between the two.
    std::lock_guard<std::mutex> guard(g_cycleLock);
    if (generation == g_cycleGeneration.load()) --g_pendingCycles;
  }
  // A copy would give the same ticket back twice.
  CycleTicket(const CycleTicket&) = delete;
  CycleTicket& operator=(const CycleTicket&) = delete;
  const unsigned generation;
};

void PostBatchCycle(const std::string& event_name) {
  // Shared because the task's function object may be copied; the ticket returns when the last copy
  // goes, whether the task ran or was dropped.
  auto ticket = std::make_shared<CycleTicket>();
  QorV8TaskRunner::GetInstance()->PostDelayedTask(
      QorV8TaskRunner::kCefPost,
      [event_name, ticket] {
        // During a run the old ticket is still held while the next link takes its own, so the
        // count goes from 1 to 2 and back to 1. It does not touch 0, and a page created meanwhile
        // starts no second chain. A link from before a reset does nothing, which ends its chain.
        if (ticket->generation == g_cycleGeneration.load()) onBaTchInteractiveNtf(event_name);
      },
      V8InteractionSDK::kBatchPeriodMs);
}

// The object at that address, when it is still the one the task was made
// for. Renderer thread.
V8InteractionSDK* LiveObject(V8InteractionSDK* object, std::uint64_t instance_id) {
  // The set is searched before the pointer is followed, because the object may be gone and its
  // memory released. The instance number then rules out a newer object at the same address.
  if (g_interactionObjects.count(object) == 0) return nullptr;
  return object->instance_id() == instance_id ? object : nullptr;
}

}  // namespace

// Registers with the business layer, so SDK events can find the object, and in the live set, so
// posted tasks can. The destructor undoes both.
V8InteractionSDK::V8InteractionSDK(std::uint64_t context_id)
    : logger(ObjectLogger()), m_contextId(context_id), m_instanceId(g_interactionCounter++) {
  business::SetInteractiveInstance(this);
  g_interactionObjects.insert(this);
  LOG4CPLUS_DEBUG(logger, Address(this) << " new V8InteractionSDK");
}

// Tasks already posted for this object stay queued; LiveObject finds the address missing from the
// set and they do nothing.
V8InteractionSDK::~V8InteractionSDK() {
  business::ReleaseInteractiveInstance(this);
  g_interactionObjects.erase(this);
  LOG4CPLUS_DEBUG(logger, Address(this) << " delete V8InteractionSDK");
}

CefRefPtr<CefV8Value> V8InteractionSDK::CreateV8Object() {
  // The object acts as both accessor and interceptor of its page object, which is how an
  // assignment to an event property arrives in Set.
  CefRefPtr<CefV8Value> object = CefV8Value::CreateObject(this, this);
  // The handler keeps a reference to this object, so a page that holds on to just one of the
  // functions keeps all of it alive.
  CefRefPtr<V8InteractionSDKHandler> handler = new V8InteractionSDKHandler(this);
  for (const char* method : kMethods) {
    object->SetValue(method, CefV8Value::CreateFunction(method, handler.get()), V8_PROPERTY_ATTRIBUTE_NONE);
  }
  // One chain for every page: a chain per binding would add one more
  // endless cycle at every reload.
  if (g_pendingCycles.load() == 0) PostBatchCycle(kBatchEvent);
  object->SetUserData(this);
  return object;
}

int V8InteractionSDK::PendingBatchCyclesForTesting() { return g_pendingCycles.load(); }

void V8InteractionSDK::ResetBatchCycleForTesting() {
  // Generation and count change together under the lock, so a ticket released at this moment sees
  // either both old values or both new ones.
  std::lock_guard<std::mutex> guard(g_cycleLock);
  ++g_cycleGeneration;
  g_pendingCycles = 0;
}

bool V8InteractionSDK::Get(const CefString&, CefRefPtr<CefV8Value>, CefRefPtr<CefV8Value>&, CefString&) {
  // False leaves the read to the page object itself, where the functions installed by
  // CreateV8Object are found.
  return false;
}
bool V8InteractionSDK::Get(int, CefRefPtr<CefV8Value>, CefRefPtr<CefV8Value>&, CefString&) { return false; }
bool V8InteractionSDK::Set(int, CefRefPtr<CefV8Value>, CefRefPtr<CefV8Value>, CefString&) { return false; }

bool V8InteractionSDK::Set(const CefString& name, CefRefPtr<CefV8Value>, CefRefPtr<CefV8Value> value,
                           CefString& exception) {
  // Other names are left to the object as ordinary properties. The functions installed by
  // CreateV8Object depend on this, since setting them passes through the interceptor too.
  if (!IsEvent(name)) return false;
  if (!value || !value->IsFunction()) {
    // Returning true with an exception set makes the assignment throw in the script. Assigning
    // null is refused in this way too, so a handler can be replaced but not removed, and the
    // earlier one stays.
    exception = kNotFunction;
    return true;
  }
  m_jsCallbacks[name] = value;
  return true;
}

// The stored functions belong to the script context and must not be kept beyond it. Only they are
// dropped; the objects stay in the live set until they are destroyed.
void V8InteractionSDK::ForgetContext(std::int64_t context_id) {
  for (V8InteractionSDK* object : g_interactionObjects) {
    if (static_cast<std::int64_t>(object->m_contextId) == context_id) object->m_jsCallbacks.clear();
  }
}

// Returns true because CEF takes that as handled and then throws the exception; false would mean
// the method is unknown. Handlers can therefore end with "return Fail(...)".
bool V8InteractionSDK::Fail(CefString& exception, const char* text) {
  exception = text;
  LOG4CPLUS_ERROR(logger, text);
  return true;
}

// Runs every method of the page object. It logs the arguments as JSON, picks the handler by name
// and reports slow calls; a name without a branch returns false.
bool V8InteractionSDK::Execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
                               CefRefPtr<CefV8Value>& retval, CefString& exception) {
  CefRefPtr<CefValue> wrapped = CefValue::Create();
  wrapped->SetList(V8ValuesToListValue(arguments));
  const std::string params = CefWriteJSON(wrapped, JSON_WRITER_DEFAULT);
  const std::string method = name;
  LOG4CPLUS_DEBUG(logger, "Execute " << method << ": " << params);
  // Started after the arguments were turned into JSON, so the time measured is that of the request
  // alone.
  ElapsedTimer timer(kSlowCallMs);

  bool handled = false;
  // Records which branch ran, for the slow-call report.
  int line = 0;
  if (method == "InteractiveReq") {
    handled = OnInteractiveReq(name, object, arguments, retval, exception);
    line = __LINE__;
  } else if (method == "InteractiveReqV2") {
    handled = OnInteractiveReqV2(name, object, arguments, retval, exception);
    line = __LINE__;
  } else if (method == "InteractiveReqV3") {
    handled = OnInteractiveReqV3(name, object, arguments, retval, exception);
    line = __LINE__;
  } else if (method == "QueryInteractiveReq") {
    handled = OnQueryInteractiveReq(name, object, arguments, retval, exception);
    line = __LINE__;
  }
  // Any call makes this object the receiver of later events, even one whose request failed, since
  // InterActiveNotify and InterActiveResponse compare their own number with this. A call on
  // another page's object takes the role over.
  g_currentInteractionId = m_instanceId;

  // The call has already finished; slowness is only logged and reported and does not change the
  // result.
  if (timer.IsTimeout()) {
    LOG4CPLUS_WARN(logger, "V8InteractionSDK::Execute  " << method << " H5CallCpp Elapsed " << timer.GetElapsed());
    pulvar::CPulvarMgr::GetInstance()->PulvarJsCallTimeout(method, line, params, ThreadNumber(),
                                                          static_cast<int>(timer.GetElapsed()));
  }
  return handled;
}

// Called only when the SDK returned 0, as no response is awaited for a refused request.
void V8InteractionSDK::Accepted(int serial, unsigned category, const std::string& targets, int code) {
  pulvar::CPulvarMgr::GetInstance()->PulvarInteractive("", CBusiDataMgr::GetInstance()->GetUserId(),
                                                      static_cast<int>(category), targets);
  // A response brings the serial but not the category, so RunResponse looks it up here. Both run
  // on the renderer thread, so the entry is in place before a posted response is handled.
  m_serialCategories[serial] = category;
  LOG4CPLUS_INFO(logger, "InteractiveReq: ret: " << code << ", serialNum: " << serial);
}

// Takes its values by position. Eight are required, the ninth adds the user name, and net and
// priority count only when all eleven are given; with ten arguments the tenth is ignored and both
// stay 0.
bool V8InteractionSDK::OnInteractiveReq(const CefString&, CefRefPtr<CefV8Value>, const CefV8ValueList& args,
                                        CefRefPtr<CefV8Value>& retval, CefString& exception) {
  const size_t n = args.size();
  if (n < 8) return Fail(exception, "Invalid arguments; expecting 8 to 11 arguments");
  RequestRecord r;
  if (!UnsignedWholeNumber(args[0], &r.classId)) return Fail(exception, "Invalid arguments; first expeccting a uint");
  if (!IsString(args[1])) return Fail(exception, "Invalid arguments; second expeccting a string");
  if (!IsString(args[2])) return Fail(exception, "Invalid arguments; third expeccting a string");
  if (!args[3] || !args[3]->IsArray()) return Fail(exception, "Invalid arguments; fourth expeccting a uint Array");
  // Declared outside the try block because the record points to it until the log text has been
  // written.
  std::vector<std::int64_t> ids;
  try {
    if (!ReadIds(args[3], &ids)) return Fail(exception, "Invalid arguments; User Id expeccting a uint");
  } catch (const std::bad_alloc&) {
    return Fail(exception, "Out of Memory !");
  }
  if (!IsUInt(args[4])) return Fail(exception, "Invalid arguments; fifth expeccting a uint");
  std::uint64_t sourceClassId = 0;
  if (!UnsignedWholeNumber(args[5], &sourceClassId) || !IsString(args[6]) || !IsString(args[7])) {
    return Fail(exception, "Invalid arguments; 5, 6, 7 maybe wrong type");
  }
  r.schoolId = Text(args[1]);
  r.classCode = Text(args[2]);
  r.ids = &ids;
  r.category = args[4]->GetUIntValue();
  // Cannot overflow, as the value was read as a whole number no larger than 2^53 - 1.
  r.sourceClassId = static_cast<std::int64_t>(sourceClassId);
  r.sourceClassName = Text(args[6]);
  r.sourceRealName = Text(args[7]);
  // A ninth argument of another type is not an error; the name simply stays empty.
  if (n >= 9 && IsString(args[8])) r.sourceUserName = Text(args[8]);
  const int net = n >= 11 ? LooseInt(args[9]) : 0;
  const int priority = n >= 11 ? LooseInt(args[10]) : 0;

  int serial = 0;
  // The leading colons reach the SDK's global function. An empty target list is passed as a null
  // pointer with a count of 0, and the SDK writes the serial that its response will carry.
  const int code = ::InteractiveReq(&serial, r.classId, r.schoolId.c_str(), r.classCode.c_str(),
                                    ids.empty() ? nullptr : ids.data(), static_cast<int>(ids.size()), r.category,
                                    net, priority, r.sourceClassId, r.sourceClassName.c_str(),
                                    r.sourceUserName.c_str(), r.sourceRealName.c_str(), 0);
  // Logged whatever the SDK returned, so refused requests can be traced too.
  pulvar::CPulvarMgr::GetInstance()->PulvarLog(kZudTag, 3, "InteractiveReq", __LINE__, kRequestRecordCode,
                                               StyledRecord(r));
  // Only the first target is reported: ids 12 and 15 give "12", whereas OnInteractiveReqV3 reports
  // "12,15".
  if (code == 0) Accepted(serial, r.category, ids.empty() ? std::string() : std::to_string(ids.front()), code);
  // A refusal by the SDK is an ordinary return value for the page; script exceptions are kept for
  // malformed arguments.
  retval = CefV8Value::CreateInt(code);
  return true;
}

// Makes the same SDK request as OnInteractiveReq, but from the keys of one object. Every key is
// required, and the checks stop at the first bad one, so their order decides which message the
// page sees.
bool V8InteractionSDK::OnInteractiveReqV2(const CefString&, CefRefPtr<CefV8Value>, const CefV8ValueList& args,
                                          CefRefPtr<CefV8Value>& retval, CefString& exception) {
  if (args.empty()) return Fail(exception, "Invalid arguments; expecting 1 arguments");
  const CefRefPtr<CefV8Value>& o = args[0];
  RequestRecord r;
  if (!UnsignedWholeNumber(Key(o, "classId"), &r.classId)) {
    return Fail(exception, "Invalid arguments; expeccting classId a uint");
  }
  CefRefPtr<CefV8Value> net = Key(o, "net");
  // Unlike the positional form, which reads net and priority loosely, a missing or fractional
  // value is refused here instead of becoming 0.
  if (!IsInt(net)) return Fail(exception, "Invalid arguments; expeccting net a uint");
  CefRefPtr<CefV8Value> priority = Key(o, "priority");
  if (!IsInt(priority)) return Fail(exception, "Invalid arguments; expeccting priority a uint");
  CefRefPtr<CefV8Value> category = Key(o, "category");
  if (!IsUInt(category)) return Fail(exception, "Invalid arguments; expeccting category a uint");
  CefRefPtr<CefV8Value> schoolId = Key(o, "schoolId");
  if (!IsString(schoolId)) return Fail(exception, "Invalid arguments; expeccting schoolId as a string");
  CefRefPtr<CefV8Value> classCode = Key(o, "classCode");
  if (!IsString(classCode)) return Fail(exception, "Invalid arguments; expeccting classCode as a string");
  // Read as a signed number, so a negative class id passes here, while OnInteractiveReq refuses
  // one.
  if (!WholeNumber(Key(o, "srcUserClassId"), &r.sourceClassId)) {
    return Fail(exception, "Invalid arguments; expeccting srcUserClassId as a int");
  }
  CefRefPtr<CefV8Value> className = Key(o, "srcUserClassName");
  if (!IsString(className)) return Fail(exception, "Invalid arguments; expeccting srcUserClassName as a string");
  CefRefPtr<CefV8Value> realName = Key(o, "srcRelName");
  if (!IsString(realName)) return Fail(exception, "Invalid arguments; expeccting srcRelName as a string");
  CefRefPtr<CefV8Value> userName = Key(o, "srcUserName");
  if (!IsString(userName)) return Fail(exception, "Invalid arguments; expeccting srcUserName as a string");
  CefRefPtr<CefV8Value> targets = Key(o, "targetUserArray");
  // Checked before ReadIds, so a missing key is refused here; an empty array is accepted.
  if (!targets || !targets->IsArray()) {
    return Fail(exception, "Invalid arguments; expeccting targetUserArray as a int array");
  }
  std::vector<std::int64_t> ids;
  try {
    if (!ReadIds(targets, &ids)) return Fail(exception, "Invalid arguments; User Id expeccting a uint");
  } catch (const std::bad_alloc&) {
    return Fail(exception, "Out of Memory !");
  }
  r.schoolId = Text(schoolId);
  r.classCode = Text(classCode);
  r.ids = &ids;
  r.category = category->GetUIntValue();
  r.sourceClassName = Text(className);
  r.sourceUserName = Text(userName);
  r.sourceRealName = Text(realName);

  int serial = 0;
  const int code = ::InteractiveReq(&serial, r.classId, r.schoolId.c_str(), r.classCode.c_str(),
                                    ids.empty() ? nullptr : ids.data(), static_cast<int>(ids.size()), r.category,
                                    net->GetIntValue(), priority->GetIntValue(), r.sourceClassId,
                                    r.sourceClassName.c_str(), r.sourceUserName.c_str(), r.sourceRealName.c_str(), 0);
  pulvar::CPulvarMgr::GetInstance()->PulvarLog(kZudTag, 3, "InteractiveReqV2", __LINE__, kRequestRecordCode,
                                               StyledRecord(r));
  if (code == 0) Accepted(serial, r.category, ids.empty() ? std::string() : std::to_string(ids.front()), code);
  retval = CefV8Value::CreateInt(code);
  return true;
}

// Checks only the category and passes the first argument on as JSON, leaving its other keys to the
// SDK. The ids read here serve the user centre and the report, not the request itself.
bool V8InteractionSDK::OnInteractiveReqV3(const CefString&, CefRefPtr<CefV8Value>, const CefV8ValueList& args,
                                          CefRefPtr<CefV8Value>& retval, CefString& exception) {
  if (args.empty()) return Fail(exception, "Invalid arguments; expecting 1 arguments");
  CefRefPtr<CefV8Value> category = Key(args[0], "category");
  if (!IsUInt(category)) return Fail(exception, "Invalid arguments; expecting category a uint");
  const unsigned kind = category->GetUIntValue();
  std::vector<std::int64_t> ids;
  CefRefPtr<CefV8Value> targets = Key(args[0], "targetUserId");
  // A missing or non-array value means no ids, and elements that are not whole numbers are skipped
  // rather than refused: [12, "x", 15] gives 12 and 15. The JSON still carries the array as the
  // page wrote it.
  if (targets && targets->IsArray()) {
    const int length = targets->GetArrayLength();
    for (int i = 0; i < length; ++i) {
      std::int64_t id = 0;
      if (WholeNumber(targets->GetValue(i), &id)) ids.push_back(id);
    }
  }
  std::string joined;
  // The comma goes in front of every id but the first, so 12 and 15 become "12,15".
  for (std::int64_t id : ids) joined += (joined.empty() ? "" : ",") + std::to_string(id);

  // The member lists take the change before the request goes, whatever
  // becomes of it.
  try {
    UserCenter::GetInstance()->OnInteractiveReq(ids, static_cast<int>(kind));
  } catch (const std::exception& e) {
    LOG4CPLUS_WARN(logger, "InteractiveReqV3 user centre: " << e.what());
  }

  CefRefPtr<CefValue> value = V8ValuesToCefValue(args);
  // Stays alive until the JSON is written, which FirstElement needs for nested data.
  CefRefPtr<CefListValue> list = value ? value->GetList() : nullptr;
  if (!list || list->GetSize() == 0) return Fail(exception, "Invalid arguments; arguments error");
  CefRefPtr<CefValue> first = FirstElement(list);
  // An element of a type that FirstElement does not handle becomes an empty text, which is passed
  // to the SDK as it is.
  const std::string json = first ? std::string(CefWriteJSON(first, JSON_WRITER_DEFAULT)) : std::string();

  int serial = 0;
  const int code = ::InteractiveReqV2(&serial, json.c_str(), 0);
  if (code == 0) Accepted(serial, kind, joined, code);
  retval = CefV8Value::CreateInt(code);
  return true;
}

// Takes three arguments or at least seven. With four to six the extra ones are neither checked nor
// used, and the request goes out with three false flags and a last value of 1.
bool V8InteractionSDK::OnQueryInteractiveReq(const CefString&, CefRefPtr<CefV8Value>, const CefV8ValueList& args,
                                             CefRefPtr<CefV8Value>& retval, CefString& exception) {
  const size_t n = args.size();
  if (n < 3) return Fail(exception, "Invalid arguments; expecting 3 arguments");
  if (!IsString(args[0])) return Fail(exception, "Invalid arguments; first expeccting a string");
  if (!IsUInt(args[1])) return Fail(exception, "Invalid arguments; second expeccting a uint");
  if (!IsUInt(args[2])) return Fail(exception, "Invalid arguments; third expeccting a uint");
  bool flag1 = false, flag2 = false, flag3 = false;
  unsigned last = 1;
  if (n >= 7) {
    if (!IsBool(args[3])) return Fail(exception, "Invalid arguments; forth expeccting a bool");
    if (!IsBool(args[4])) return Fail(exception, "Invalid arguments; fifth expeccting a bool");
    if (!IsBool(args[5])) return Fail(exception, "Invalid arguments; sixth expeccting a bool");
    if (!IsUInt(args[6])) return Fail(exception, "Invalid arguments; seventh expeccting a uint");
    flag1 = args[3]->GetBoolValue();
    flag2 = args[4]->GetBoolValue();
    flag3 = args[5]->GetBoolValue();
    last = args[6]->GetUIntValue();
  }
  int serial = 0;
  // The temporary string behind c_str() lives until the whole call expression ends, so the pointer
  // holds for the call. The serial is not stored, because RunResponse recognises this reply by its
  // event name.
  const int code = ::QueryInteractiveReq(&serial, Text(args[0]).c_str(), args[1]->GetUIntValue(),
                                         args[2]->GetUIntValue(), flag1, flag2, flag3, last);
  retval = CefV8Value::CreateInt(code);
  return true;
}

void V8InteractionSDK::InterActiveNotify(const char* name, const char* json, int code) {
  // Events for an object that was not the last one called are dropped here, before anything is
  // posted.
  if (g_currentInteractionId.load() != m_instanceId) return;
  V8InteractionSDK* self = this;
  const std::uint64_t instance = m_instanceId;
  // Copied because the task runs later, when the caller's buffers may be gone. Null becomes an
  // empty string, which std::string cannot be built from directly.
  std::string event = name ? name : "", text = json ? json : "";
  QorV8TaskRunner::GetInstance()->PostTask(QorV8TaskRunner::kCefPost, [self, instance, event, text, code] {
    // The task holds only the address, so a queued event does not prolong the object's life;
    // LiveObject decides at run time whether there is still someone to tell.
    if (V8InteractionSDK* object = LiveObject(self, instance)) object->RunNotice(event, text, code);
  });
}

// Works like InterActiveNotify and also carries the serial, with which RunResponse finds the
// category of the request.
void V8InteractionSDK::InterActiveResponse(const char* name, int serial, const char* json, int code) {
  if (g_currentInteractionId.load() != m_instanceId) return;
  V8InteractionSDK* self = this;
  const std::uint64_t instance = m_instanceId;
  std::string event = name ? name : "", text = json ? json : "";
  QorV8TaskRunner::GetInstance()->PostTask(QorV8TaskRunner::kCefPost, [self, instance, event, text, serial, code] {
    if (V8InteractionSDK* object = LiveObject(self, instance)) object->RunResponse(event, text, serial, code);
  });
}

void V8InteractionSDK::RunNotice(const CefString& name, const CefString& json, int code) {
  CefRefPtr<V8InteractionSDK> keep(this);  // the page function may let the page object go
  CefRefPtr<CefDictionaryValue> notice = CefDictionaryValue::Create();
  notice->SetString("msg", json);
  notice->SetInt("code", code);
  // Stored before the context is tested, so the notice still reaches other pages through the batch
  // when this page is gone.
  g_batchInteractiveNotices.push_back(notice);

  ElapsedTimer timer(kSlowCallMs);
  // Script values can only be created inside an entered context, so the scope comes before the
  // arguments and stays until the page function has returned.
  v8ContextIdScope scope(static_cast<std::int64_t>(m_contextId));
  if (!scope.IsValid()) {
    LOG4CPLUS_DEBUG(logger, kGone);
    return;
  }
  // The page function gets the code first and the JSON text second, though they arrive here the
  // other way round.
  _ExecuteCallBack(name, {CefV8Value::CreateInt(code), CefV8Value::CreateString(json)});
  if (timer.IsTimeout()) {
    LOG4CPLUS_WARN(logger, kSlowDelivery << "  " << std::string(name) << " CefThread Elapsed " << timer.GetElapsed());
  }
}

void V8InteractionSDK::RunResponse(const CefString& name, const CefString& json, int serial, int code) {
  // Needed for the same reason as in RunNotice: members are still used after the page function has
  // run.
  CefRefPtr<V8InteractionSDK> keep(this);
  ElapsedTimer timer(kSlowCallMs);
  v8ContextIdScope scope(static_cast<std::int64_t>(m_contextId));
  if (!scope.IsValid()) {
    LOG4CPLUS_DEBUG(logger, kGone);
    return;
  }
  CefV8ValueList arguments;
  // Query replies hand over their JSON. Every other response gives the page the code and the
  // category of the request it answers.
  if (name == "onQueryInteractiveRsp") {
    arguments = {CefV8Value::CreateInt(code), CefV8Value::CreateString(json)};
  } else {
    unsigned category = 0;
    // Each serial is answered once. With serial 7 stored as category 3 the page gets 3 and the
    // entry goes; a second response for 7 is logged as an error and delivered with category 0.
    // Serial 0 also yields category 0, but without the error.
    auto it = m_serialCategories.find(serial);
    if (it != m_serialCategories.end()) {
      category = it->second;
      m_serialCategories.erase(it);
    } else if (serial != 0) {
      LOG4CPLUS_ERROR(logger, "serialNum:" << serial << " no exist");
    }
    arguments = {CefV8Value::CreateInt(code), CefV8Value::CreateUInt(category)};
  }
  _ExecuteCallBack(name, arguments);
  if (timer.IsTimeout()) {
    LOG4CPLUS_WARN(logger, kSlowDelivery << "  " << std::string(name) << " CefThread Elapsed " << timer.GetElapsed());
  }
}

// Returns true only if a function was found and ran without throwing. An event the page never
// assigned is no error and leaves no log line. The caller must have entered the object's context.
bool V8InteractionSDK::_ExecuteCallBack(const CefString& name, const CefV8ValueList& arguments) {
  auto it = m_jsCallbacks.find(name);
  if (it == m_jsCallbacks.end() || !it->second || !it->second->IsFunction()) return false;
  // Holds its own reference, because the function may assign a new handler to the same event while
  // it runs, which replaces the map entry. The iterator is not used again after this.
  CefRefPtr<CefV8Value> function = it->second;
  // With a null object the function runs with the context's global object as its this.
  function->ExecuteFunction(nullptr, arguments);
  if (function->HasException()) {
    CefRefPtr<CefV8Exception> thrown = function->GetException();
    LOG4CPLUS_DEBUG(logger, "_ExecuteCallBack has execute exception. "
                                << (thrown ? std::string(thrown->GetMessage()) : std::string()));
    // The exception would otherwise stay on the function value and be seen again after a later
    // call.
    function->ClearException();
    return false;
  }
  return true;
}

void onBaTchInteractiveNtf(const CefString& event_name) {
  if (!g_batchInteractiveNotices.empty()) {
    // Taken before the page calls, so that nothing a call brings about is
    // lost when the list is cleared.
    std::vector<CefRefPtr<CefDictionaryValue>> notices;
    notices.swap(g_batchInteractiveNotices);
    // A copy, since page calls can create or release objects and so change the set during the
    // loop. The references keep each object alive until the batch is done.
    std::vector<CefRefPtr<V8InteractionSDK>> objects(g_interactionObjects.begin(), g_interactionObjects.end());
    log4cplus::Logger logger = ObjectLogger();
    for (const CefRefPtr<V8InteractionSDK>& object : objects) {
      // A page call before may have let it go.
      if (!LiveObject(object.get(), object->instance_id())) continue;
      ElapsedTimer timer(V8InteractionSDK::kSlowCallMs);
      v8ContextIdScope scope(static_cast<std::int64_t>(object->context_id()));
      if (!scope.IsValid()) {
        // Nothing reaches this one; the others still get the batch.
        LOG4CPLUS_DEBUG(logger, kGone);
        continue;
      }
      // Built afresh for each object, because script values belong to the context they are made
      // in; the notices themselves are shared.
      CefRefPtr<CefV8Value> array = CefV8Value::CreateArray(static_cast<int>(notices.size()));
      for (size_t i = 0; i < notices.size(); ++i) {
        array->SetValue(static_cast<int>(i), DictionaryValueToV8Object(notices[i]));
      }
      // Goes to every object with a live context, not just the last one called. A page that also
      // handles onInteractiveNtf can therefore see the same notice twice, singly and in the batch.
      object->_ExecuteCallBack(event_name, {array});
      if (timer.IsTimeout()) {
        LOG4CPLUS_WARN(logger, kBatchEvent << "  " << std::string(event_name) << " CefThread Elapsed "
                                           << timer.GetElapsed());
      }
    }
  }
  // Outside the test for notices, so an empty period does not end the chain.
  PostBatchCycle(event_name);
}

// Holds a counted reference, so the interaction object lives at least as long as the script
// functions that use this handler.
V8InteractionSDKHandler::V8InteractionSDKHandler(CefRefPtr<V8InteractionSDK> object)
    : logger(log4cplus::Logger::getInstance(logger_names::kV8InteractionSDKHandler)), object_(object) {
  LOG4CPLUS_DEBUG(logger, Address(this) << " new V8InteractionSDKHandler");
}

V8InteractionSDKHandler::~V8InteractionSDKHandler() {
  LOG4CPLUS_DEBUG(logger, Address(this) << " delete V8InteractionSDKHandler");
}

bool V8InteractionSDKHandler::Execute(const CefString& name, CefRefPtr<CefV8Value> object,
                                      const CefV8ValueList& arguments, CefRefPtr<CefV8Value>& retval,
                                      CefString& exception) {
  // Every installed function shares this handler; the name passed along is what tells them apart.
  return object_->Execute(name, object, arguments, retval, exception);
}

}  // namespace client
