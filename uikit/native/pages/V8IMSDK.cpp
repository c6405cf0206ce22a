/*
 * Gives the page a script object for group messaging and brings the SDK's results back to it. A
 * page call goes through Execute to a method that checks its arguments and calls the SDK export of
 * the same or a similar name. In the other direction BroadcastMessage queues a message for every
 * bound object; each object's worker thread pops it and posts it to the renderer thread, where
 * Deliver calls the page function that Set stored under the message's name. Requests to several
 * groups are filed under one batch id in maps shared by the process.
 */
#include "native/pages/V8IMSDK.h"

#include <log4cplus/loggingmacros.h>
#include <uuid/uuid.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <set>
#include <sstream>

#include "QuvsdkCallbacks.h"
#include "QuvsdkGroupExports.h"
#include "cef/cef_task.h"
#include "cef/shared/renderer/qor_message.h"
#include "cef/shared/renderer/v8_script_objects.h"
#include "helper/KitTimerServer.h"
#include "native/pages/V8IMSDKEvents.h"
#include "native/script/V8ValueConvert.h"
#include "native/course/V8ContextScope.h"
#include "native/course/WorkerMutex.h"
#include "native/pulvar/CPulvarMgr.h"

namespace client {

// Guards the two batch maps below. All three are allocated and not freed, so threads still running
// at process exit do not meet destroyed objects.
std::mutex& g_batchMutex = *new std::mutex;
// From the client number the SDK gave a request to the id of its batch.
std::map<std::uint32_t, std::string>& g_batchKeys = *new std::map<std::uint32_t, std::string>;
// From batch id to the number of requests filed and one result slot for each of them.
std::map<std::string, RequestBatch>& g_batches = *new std::map<std::string, RequestBatch>;

namespace {

constexpr char kGone[] = "OnProcessSDKMessage context is nullptr. maybe has released";
constexpr char kNotFunction[] = "Invalid attribute, must a function";
constexpr char kBatchEvent[] = "onReceiveBatchMessage";

// In the order in which Set compares them.
const char* const kEvents[] = {
    "onReceiveMessage",     "onSendGroupMessage",         "onSendGroupMessage2",      "onCreateGroup",
    "onDismissGroup",       "onQuitGroup",                "onJoinGroup",              "onForbidMemberSpeakGroup2",
    "onQueryGroupMember",   "onDeleteGroupMember",        "onSetGroupMemberRole",     "onReceiveGroupNoticeMessage",
    "onForbidMemberSpeakGroup", "onQueryOwnGroup",        "onQueryGroupDetail",       "onQueryGroupMemberDetail",
    "onReceiveBatchMessage"};

// Binding order.
const char* const kMethods[] = {
    "SendGroupMessage", "SendGroupMessage2", "CreateGroup",       "DismissGroup",          "QuitGroup",
    "JoinGroup",        "JoinGroup2",        "QueryOwnGroup",     "QueryGroupMember",      "DeleteGroupMember",
    "QueryGroupMemberDetail", "ForbidMemberSpeak", "ForbidGroupMemberSpeak", "SetGroupMemberRole",
    "QueryGroupDetail"};

// Guards the set of live objects. The set holds plain pointers, so one may be used only under this
// lock or after AddRefIfAlive has succeeded. The lock is not recursive, and the destructor takes
// it.
std::mutex& g_liveLock = *new std::mutex;
std::set<V8IMSDK*>& Live() {
  static auto* live = new std::set<V8IMSDK*>;
  return *live;
}

// Guards the ids of joined groups, which all V8IMSDK objects in the process share.
std::mutex& g_joinedLock = *new std::mutex;
std::set<std::string>& Joined() {
  static auto* joined = new std::set<std::string>;
  return *joined;
}

std::atomic<std::int64_t> g_popTimeoutMs{V8IMSDK::kPopTimeoutMs};
std::atomic<std::uint32_t> g_eventBufferLimit{V8IMSDK::kEventBufferLimit};
std::atomic<int> g_tableRegistrations{0};
std::atomic<int> g_batchTimerArms{0};
std::atomic<std::uint64_t> g_batchTimerId{0};
std::atomic<std::int64_t> g_batchIntervalMs{V8IMSDK::kBatchIntervalMs};

// Set when an object was destroyed on its own worker thread, which then
// ends without touching it.
thread_local bool t_workerObjectGone = false;

std::string Address(const void* object) {
  return std::to_string(static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(object)));
}

// The kit's table, registered with the SDK once per process: the SDK's
// setters do not lock and its callers register before any delivery.
void RegisterMessageCallbacks() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Static, so the address given to the SDK stays valid for the life of the process.
    static MessageCallBackInterface table{};
    table.pfonSendGroupMessage = sonSendGroupMessage;
    table.pfonReceiveMessage = sonReceiveMessage;
    table.pfonCreateGroup = sonCreateGroup;
    table.pfonDismissGroup = sonDismissGroup;
    table.pfonQuitGroup = sonQuitGroup;
    table.pfonJoinGroup = sonJoinGroup;
    table.pfonQueryOwnGroup = sonQueryOwnGroup;
    table.pfonQueryGroupDetail = sonQueryGroupDetail;
    table.pfonQueryGroupMemberDetail = sonQueryGroupMemberDetail;
    table.pfonQueryGroupMember = sonQueryGroupMember;
    table.pfonDeleteGroupMember = sonDeleteGroupMember;
    table.pfonForbidMemberSpeakGroup = sonForbidMemberSpeakGroup;
    table.pfonReceiveGroupNoticeMessage = sonReceiveGroupNoticeMessage;
    table.pfonSetGroupMemberRole = sonSetGroupMemberRole;
    SetMessageCallBackFunction(&table);
    ++g_tableRegistrations;
  });
}

// The interval is read here, so a changed value takes effect at the next arming and not for a
// timer already added.
void ArmBatchTimer() {
  g_batchTimerId = static_cast<std::uint64_t>(
      KitTimerServer().AddTimer(V8IMSDK::BatchIntervalMs(), [] { V8IMSDK::FlushBatchMessages(kBatchEvent); }));
}

// Argument kinds as the methods test them.
bool IsString(const CefV8ValueList& args, size_t i) { return args[i] && args[i]->IsString(); }
// The index is not checked against the list's size, so each caller has to test args.size() first;
// a null entry is simply false.
bool IsUInt(const CefV8ValueList& args, size_t i) { return args[i] && args[i]->IsUInt(); }
std::string Text(const CefV8ValueList& args, size_t i) { return args[i]->GetStringValue(); }
unsigned UInt(const CefV8ValueList& args, size_t i) { return args[i]->GetUIntValue(); }

// The mute telemetry of one request.
void ReportMute(unsigned is_ban, unsigned scope, const std::string& group_id, const std::string& member) {
  // Category 2 stands for is_ban 1, category 1 for any other value. Scope is read according to
  // is_ban: with is_ban 1, scope 0 reports the member and scope 1 the group; with is_ban 0, scope
  // 1 reports the member and scope 0 the group.
  const int category = is_ban == 1 ? 2 : 1;
  const bool member_target = is_ban == 1 ? scope == 0 : scope == 1;
  pulvar::CPulvarMgr::GetInstance()->PulvarInstantMessage(category, member_target ? member : group_id);
}

}  // namespace

// The buffer takes its limit at construction, so a limit changed later applies to objects created
// afterwards.
V8IMSDK::V8IMSDK(ClientAppRenderer::DelegateSet* delegates, std::uint64_t context_id)
    : ClientAppRenderer::Delegate(delegates),
      logger_(log4cplus::Logger::getInstance("V8IMSDK")),
      m_contextId(context_id),
      m_eventBuffer(g_eventBufferLimit.load()) {
  RegisterMessageCallbacks();
  // Started in the body, when the member initialisers have run, because the worker waits on
  // m_eventBuffer at once. The callbacks are registered before it for the same reason.
  m_thread = std::thread(&V8IMSDK::MessageLoop, this);
  LOG4CPLUS_DEBUG(logger_, Address(this) << " new V8IMSDK");
}

V8IMSDK::~V8IMSDK() {
  // Set first, so that a worker in the middle of a message drops it and does not try to post for
  // this object.
  destroying_ = true;
  if (m_thread.joinable()) {
    // What is still queued is not posted for an object that is going.
    const size_t dropped = m_eventBuffer.Size();
    // Clearing before the stop marker is pushed keeps the worker from working through old messages
    // while this thread waits in join.
    m_eventBuffer.Clear();
    if (dropped > 0) LOG4CPLUS_DEBUG(logger_, "~V8IMSDK drops " << dropped << " queued messages");
    m_eventBuffer.Push(nullptr);
    if (m_thread.get_id() == std::this_thread::get_id()) {
      // The last reference went with a task the worker could not post.
      t_workerObjectGone = true;
      // A thread cannot join itself, and destroying a joinable std::thread ends the process, so
      // the worker is detached. MessageLoop sees the flag and returns without reading a member.
      m_thread.detach();
    } else {
      m_thread.join();
    }
  }
  // Takes the live lock, so a broadcast that is pushing into this object's buffer finishes before
  // the members are destroyed. Erasing an object that was never bound does nothing.
  RemoveInstance(this);
  LOG4CPLUS_DEBUG(logger_, Address(this) << " delete V8IMSDK");
}

// Takes a reference only while the count is above zero. At zero the destructor is due or already
// running, and a plain AddRef would hand out an object that is still going to be deleted.
bool V8IMSDK::AddRefIfAlive() const {
  int count = refs_.load(std::memory_order_acquire);
  while (count > 0) {
    // A failed exchange reloads count, so the loop tests the fresh value and stops once it has
    // reached 0.
    if (refs_.compare_exchange_weak(count, count + 1, std::memory_order_acq_rel)) return true;
  }
  return false;
}

CefRefPtr<CefV8Value> V8IMSDK::CreateV8Object() {
  // Broadcasts reach an object from here on; one that was constructed but not bound gets none. The
  // set ignores a second insertion.
  AddInstance(this);
  // The event attributes are intercepted, not properties: the page sees
  // only the methods.
  CefRefPtr<CefV8Value> object = CefV8Value::CreateObject(this, this);
  CefRefPtr<V8IMSDKHandler> handler = new V8IMSDKHandler(this);
  for (const char* method : kMethods) {
    // These assignments also pass through the named Set, which returns false because no method
    // name is an event name, so each function becomes a normal property.
    object->SetValue(method, CefV8Value::CreateFunction(method, handler.get()), V8_PROPERTY_ATTRIBUTE_NONE);
  }
  // Once per process: the timer serves the shared batches, so a second object must not arm another
  // one.
  static std::once_flag once;
  std::call_once(once, [] {
    // Batched delivery runs whichever object a page binds first.
    KitTimerServer().Start();
    ArmBatchTimer();
    ++g_batchTimerArms;
  });
  object->SetUserData(this);
  return object;
}

// Nothing is intercepted on reading. An event function is kept in m_jsCallbacks alone, so the page
// cannot read it back from the attribute.
bool V8IMSDK::Get(const CefString&, CefRefPtr<CefV8Value>, CefRefPtr<CefV8Value>&, CefString&) { return false; }
bool V8IMSDK::Get(int, CefRefPtr<CefV8Value>, CefRefPtr<CefV8Value>&, CefString&) { return false; }
bool V8IMSDK::Set(int, CefRefPtr<CefV8Value>, CefRefPtr<CefV8Value>, CefString&) { return false; }

// True means the assignment was taken over, also when it ends in an exception. For a name that is
// not in kEvents false lets V8 store an ordinary property.
bool V8IMSDK::Set(const CefString& name, CefRefPtr<CefV8Value>, CefRefPtr<CefV8Value> value, CefString& exception) {
  bool event = false;
  for (const char* known : kEvents) {
    if (name == known) {
      event = true;
      break;
    }
  }
  if (!event) return false;
  // A refused value leaves the earlier function in place, so assigning null does not unsubscribe
  // the page.
  if (!value || !value->IsFunction()) {
    exception = kNotFunction;
    return true;
  }
  // One function per event: a later assignment replaces the earlier one.
  m_jsCallbacks[name] = value;
  return true;
}

// False marks an argument error within this class. Execute turns it into a handled call, so that
// the page sees the exception.
bool V8IMSDK::Fail(CefString& exception, const char* text) {
  exception = text;
  LOG4CPLUS_ERROR(logger_, text);
  return false;
}

bool V8IMSDK::Execute(const CefString& name, CefRefPtr<CefV8Value>, const CefV8ValueList& arguments,
                      CefRefPtr<CefV8Value>& retval, CefString& exception) {
  const std::string params = arguments.empty() ? std::string() : V8ValuesToJson(arguments);
  LOG4CPLUS_DEBUG(logger_, "Execute " << name << "(" << params << ")");
  const std::int64_t start = V8ScriptObject::NowNs();
  using Method = bool (V8IMSDK::*)(const CefV8ValueList&, CefRefPtr<CefV8Value>&, CefString&);
  // Every name in kMethods needs an entry here, since a bound function without one would be
  // reported as not handled.
  static const std::pair<const char*, Method> kDispatch[] = {
      {"SendGroupMessage", &V8IMSDK::SendGroupMessage},
      {"SendGroupMessage2", &V8IMSDK::SendGroupMessage2},
      {"CreateGroup", &V8IMSDK::CreateGroup},
      {"DismissGroup", &V8IMSDK::DismissGroup},
      {"QuitGroup", &V8IMSDK::QuitGroup},
      {"QueryGroupDetail", &V8IMSDK::QueryGroupDetail},
      {"JoinGroup", &V8IMSDK::JoinGroup},
      {"JoinGroup2", &V8IMSDK::JoinGroup2},
      {"QueryOwnGroup", &V8IMSDK::QueryOwnGroup},
      {"QueryGroupMember", &V8IMSDK::QueryGroupMember},
      {"QueryGroupMemberDetail", &V8IMSDK::QueryGroupMemberDetail},
      {"DeleteGroupMember", &V8IMSDK::DeleteGroupMember},
      {"ForbidMemberSpeak", &V8IMSDK::ForbidMemberSpeak},
      {"ForbidGroupMemberSpeak", &V8IMSDK::ForbidGroupMemberSpeak},
      {"SetGroupMemberRole", &V8IMSDK::SetGroupMemberRole},
  };
  Method method = nullptr;
  for (const auto& [known, run] : kDispatch) {
    if (name == known) {
      method = run;
      break;
    }
  }
  if (!method) return false;
  // A method returns false for refused arguments, which skips the timing below. An SDK error
  // returns true and is still timed.
  if (!(this->*method)(arguments, retval, exception)) return true;
  // Nanoseconds to whole milliseconds, rounded down: 2,500,000 ns count as 2.
  const std::int64_t elapsed = (V8ScriptObject::NowNs() - start) / 1000000;
  if (elapsed >= kSlowCallMs) {
    LOG4CPLUS_WARN(logger_, "V8IMSDK::Execute  " << name << " H5CallCpp Elapsed " << elapsed);
    pulvar::CPulvarMgr::GetInstance()->PulvarJsCallTimeout(
        name, __LINE__, params, static_cast<std::uint64_t>(std::hash<std::thread::id>()(std::this_thread::get_id())),
        static_cast<int>(elapsed));
  }
  return true;
}

// Checks what both send methods have in common; the first argument differs and is left to them.
// Arguments 1 to 4 are read without a size test, so the caller must have made sure of five. Nick
// name and text are optional, and anything after the seventh is ignored.
bool V8IMSDK::CheckSendArguments(const CefV8ValueList& args, CefString& exception) {
  if (!IsString(args, 1)) return Fail(exception, "Invalid arguments; second expeccting a string");
  if (!IsString(args, 2)) return Fail(exception, "Invalid arguments; third expeccting a string");
  if (!IsUInt(args, 3)) return Fail(exception, "Invalid arguments; four expeccting a uint");
  if (!IsString(args, 4)) return Fail(exception, "Invalid arguments; five expeccting a string");
  if (args.size() > 5 && !IsString(args, 5)) return Fail(exception, "Invalid arguments; six expeccting a string");
  if (args.size() > 6 && !IsString(args, 6)) return Fail(exception, "Invalid arguments; seven expeccting a string");
  return true;
}

namespace {

// The values of one send, read after the checks.
struct SendValues {
  // Copies the texts out of V8 once, so that one set of values can be sent to several groups and
  // the c_str pointers stay valid during each call.
  explicit SendValues(const CefV8ValueList& args)
      : receiver(Text(args, 1)),
        message(Text(args, 2)),
        type(static_cast<int>(UInt(args, 3))),
        user_data(Text(args, 4)),
        nick_name(args.size() > 5 ? Text(args, 5) : std::string()),
        text(args.size() > 6 ? Text(args, 6) : std::string()) {}
  // Returns the SDK's code, 0 for success. client_no and msg_id are outputs; msg_id must have room
  // for kMsgIdBufferSize bytes.
  int Send(const std::string& group_id, int* client_no, char* msg_id) const {
    return ::SendGroupMessage(client_no, group_id.c_str(), receiver.c_str(), message.c_str(), type, user_data.c_str(),
                              msg_id, nick_name.c_str(), text.c_str());
  }
  std::string receiver, message;
  int type;
  std::string user_data, nick_name, text;
};

constexpr size_t kMsgIdBufferSize = 128;

// Keeps length and order of the page's array: a missing element becomes an empty string and does
// not shift the ones after it.
std::vector<std::string> ArrayTexts(CefRefPtr<CefV8Value> array) {
  std::vector<std::string> texts;
  const int length = array->GetArrayLength();
  for (int i = 0; i < length; ++i) {
    CefRefPtr<CefV8Value> element = array->GetValue(i);
    texts.push_back(element ? element->GetStringValue() : std::string());
  }
  return texts;
}

}  // namespace

bool V8IMSDK::SendGroupMessage(const CefV8ValueList& args, CefRefPtr<CefV8Value>& retval, CefString& exception) {
  if (args.size() < 5) return Fail(exception, "Invalid arguments; expecting at least five arguments");
  if (!IsString(args, 0)) return Fail(exception, "Invalid arguments; first expeccting a string");
  if (!CheckSendArguments(args, exception)) return false;
  const SendValues values(args);
  int clientNo = 0;
  // Zeroed, so the id reads as empty if the SDK writes nothing; strnlen below keeps the read
  // inside the buffer even without a terminator.
  char msg_id[kMsgIdBufferSize] = {};
  const int ret = values.Send(Text(args, 0), &clientNo, msg_id);
  if (ret == 0) {
    // The page gets an object with the client number as "matchKey" and the message id. On failure
    // there is no object, and the SDK's code becomes the exception text.
    retval = CefV8Value::CreateObject(nullptr);
    retval->SetValue("matchKey", CefV8Value::CreateInt(clientNo), V8_PROPERTY_ATTRIBUTE_NONE);
    retval->SetValue("msgId", CefV8Value::CreateString(std::string(msg_id, strnlen(msg_id, sizeof msg_id))),
                     V8_PROPERTY_ATTRIBUTE_NONE);
  } else {
    exception = std::to_string(ret);
    LOG4CPLUS_ERROR(logger_, exception);
  }
  LOG4CPLUS_DEBUG(logger_, "返回值:" << ret);
  return true;
}

bool V8IMSDK::SendGroupMessage2(const CefV8ValueList& args, CefRefPtr<CefV8Value>& retval, CefString& exception) {
  if (args.size() < 5) return Fail(exception, "Invalid arguments; expecting at least five arguments");
  if (!args[0] || !args[0]->IsArray()) return Fail(exception, "Invalid arguments; first expeccting a array");
  const std::vector<std::string> group_ids = ArrayTexts(args[0]);
  if (!CheckSendArguments(args, exception)) return false;
  const SendValues values(args);
  // One id for the whole call. It is returned even when the array is empty, in which case nothing
  // is filed under it.
  const std::string batch_id = CreateGuidString();
  int clientNo = 0;
  char msg_id[kMsgIdBufferSize] = {};
  for (const std::string& group_id : group_ids) {
    int ret = 0;
    {
      // Held from before the send until it is filed: its result waits.
      std::lock_guard<std::mutex> guard(g_batchMutex);
      // The lock is taken anew for each group, so other users of the batch maps can get in between
      // two sends.
      ret = values.Send(group_id, &clientNo, msg_id);
      // Just the accepted sends are counted. With three groups of which the second is refused,
      // pending grows by 2 and results gains two slots, each an empty dictionary under its client
      // number.
      if (ret == 0) {
        const auto key = static_cast<std::uint32_t>(clientNo);
        g_batchKeys[key] = batch_id;
        // operator[] creates the batch at the first accepted send and finds it again for the later
        // ones.
        RequestBatch& batch = g_batches[batch_id];
        ++batch.pending;
        batch.results.emplace_back(key, CefDictionaryValue::Create());
      }
    }
    if (ret != 0) {
      // A failure does not stop the loop; if several groups fail, the text holds the code of the
      // last one.
      exception = std::to_string(ret);
      LOG4CPLUS_ERROR(logger_, exception);
    }
  }
  retval = CefV8Value::CreateString(batch_id);
  LOG4CPLUS_DEBUG(logger_, "返回值:" << batch_id);
  return true;
}

bool V8IMSDK::CreateGroup(const CefV8ValueList& args, CefRefPtr<CefV8Value>& retval, CefString& exception) {
  if (args.size() != 10 || !IsString(args, 0)) return Fail(exception, "Invalid arguments; expecting a string");
  int clientNo = 0;
  const int ret = ::CreateGroup(&clientNo, Text(args, 0).c_str(), args[1]->GetIntValue(), Text(args, 2).c_str(),
                                Text(args, 3).c_str(), args[4]->GetIntValue(), Text(args, 5).c_str(),
                                args[6]->GetIntValue(), args[7]->GetIntValue(), Text(args, 8).c_str(),
                                args[9]->GetBoolValue());
  // The code goes back as an ordinary value, 0 or not, and raises no exception. The single-group
  // calls below do the same, unlike SendGroupMessage.
  retval = CefV8Value::CreateInt(ret);
  LOG4CPLUS_DEBUG(logger_, "返回值:" << ret);
  return true;
}

// The shared check of the methods that take a group id and nothing else. The size comes first
// because IsString does not test it.
bool V8IMSDK::OneGroupId(const CefV8ValueList& args, CefString& exception) {
  if (args.size() != 1) return Fail(exception, "Invalid arguments; expecting a string");
  if (!IsString(args, 0)) return Fail(exception, "Invalid arguments; first expeccting a string");
  return true;
}

bool V8IMSDK::DismissGroup(const CefV8ValueList& args, CefRefPtr<CefV8Value>& retval, CefString& exception) {
  if (!OneGroupId(args, exception)) return false;
  int clientNo = 0;
  // The leading :: picks the SDK's export; without it the name would resolve to this member
  // function. The same holds for the other calls into the SDK.
  const int ret = ::DismissGroup(&clientNo, Text(args, 0).c_str());
  retval = CefV8Value::CreateInt(ret);
  LOG4CPLUS_DEBUG(logger_, "返回值:" << ret);
  return true;
}

bool V8IMSDK::QuitGroup(const CefV8ValueList& args, CefRefPtr<CefV8Value>& retval, CefString& exception) {
  if (!OneGroupId(args, exception)) return false;
  int clientNo = 0;
  const int ret = ::QuitGroup(&clientNo, Text(args, 0).c_str());
  retval = CefV8Value::CreateInt(ret);
  LOG4CPLUS_DEBUG(logger_, "返回值:" << ret);
  return true;
}

bool V8IMSDK::QueryGroupDetail(const CefV8ValueList& args, CefRefPtr<CefV8Value>& retval, CefString& exception) {
  if (!OneGroupId(args, exception)) return false;
  int clientNo = 0;
  const int ret = ::QueryGroupDetail(&clientNo, Text(args, 0).c_str());
  retval = CefV8Value::CreateInt(ret);
  LOG4CPLUS_DEBUG(logger_, "返回值:" << ret);
  return true;
}

bool V8IMSDK::JoinGroup(const CefV8ValueList& args, CefRefPtr<CefV8Value>& retval, CefString& exception) {
  if (args.size() != 2) return Fail(exception, "Invalid arguments; expecting two arguments");
  if (!IsString(args, 0)) return Fail(exception, "Invalid arguments; first expeccting a string");
  if (!IsString(args, 1)) return Fail(exception, "Invalid arguments; two expeccting a string");
  // Cleared before the request and not after it, so that a group recorded while the request is
  // under way is not wiped out. The set is shared, so this forgets the groups joined through other
  // objects too.
  ClearJoinedGroups();
  int clientNo = 0;
  const int ret = ::JoinGroup(&clientNo, Text(args, 0).c_str(), Text(args, 1).c_str());
  retval = CefV8Value::CreateInt(ret);
  LOG4CPLUS_DEBUG(logger_, "返回值:" << ret);
  return true;
}

bool V8IMSDK::JoinGroup2(const CefV8ValueList& args, CefRefPtr<CefV8Value>& retval, CefString& exception) {
  if (args.size() != 2) return Fail(exception, "Invalid arguments; expecting two arguments");
  if (!args[0] || !args[0]->IsArray()) return Fail(exception, "Invalid arguments; first expeccting a array");
  const std::vector<std::string> group_ids = ArrayTexts(args[0]);
  if (!IsString(args, 1)) return Fail(exception, "Invalid arguments; two expeccting a string");
  const std::string declared = Text(args, 1);
  // Once before the loop: clearing for each group could drop one recorded for an earlier group of
  // the same call.
  ClearJoinedGroups();
  if (group_ids.empty()) LOG4CPLUS_DEBUG(logger_, "返回值:");
  for (const std::string& group_id : group_ids) {
    int clientNo = 0;
    const int ret = ::JoinGroup(&clientNo, group_id.c_str(), declared.c_str());
    // Overwritten in each round, so the page gets the last group's code: 5 then 0 returns 0. An
    // empty array leaves retval unset, which is undefined to the page.
    retval = CefV8Value::CreateInt(ret);
    LOG4CPLUS_DEBUG(logger_, "返回值:" << ret);
  }
  return true;
}

bool V8IMSDK::QueryOwnGroup(const CefV8ValueList& args, CefRefPtr<CefV8Value>& retval, CefString& exception) {
  if (args.size() != 3) return Fail(exception, "Invalid arguments; expecting three arguments");
  if (!IsString(args, 0)) return Fail(exception, "Invalid arguments; first expeccting a string");
  if (!IsUInt(args, 1)) return Fail(exception, "Invalid arguments; twe expeccting a uint");
  if (!IsUInt(args, 2)) return Fail(exception, "Invalid arguments; third expeccting a uint");
  int clientNo = 0;
  // IsUInt has already turned away negative numbers and fractions, so the casts only adapt the
  // type to the SDK's int parameters.
  const int ret = ::QueryOwnGroup(&clientNo, Text(args, 0).c_str(), static_cast<int>(UInt(args, 1)),
                                  static_cast<int>(UInt(args, 2)));
  retval = CefV8Value::CreateInt(ret);
  LOG4CPLUS_DEBUG(logger_, "返回值:" << ret);
  return true;
}

bool V8IMSDK::QueryGroupMember(const CefV8ValueList& args, CefRefPtr<CefV8Value>& retval, CefString& exception) {
  if (args.size() != 4) return Fail(exception, "Invalid arguments; expecting four arguments");
  if (!IsString(args, 0)) return Fail(exception, "Invalid arguments; first expeccting a string");
  if (!IsString(args, 1)) return Fail(exception, "Invalid arguments; second expeccting a string");
  if (!IsUInt(args, 2)) return Fail(exception, "Invalid arguments; third expeccting a uint");
  if (!IsUInt(args, 3)) return Fail(exception, "Invalid arguments; fourth expeccting a uint");
  int clientNo = 0;
  const int ret = ::QueryGroupMember(&clientNo, Text(args, 0).c_str(), Text(args, 1).c_str(),
                                     static_cast<int>(UInt(args, 2)), static_cast<int>(UInt(args, 3)));
  retval = CefV8Value::CreateInt(ret);
  LOG4CPLUS_DEBUG(logger_, "返回值:" << ret);
  return true;
}

bool V8IMSDK::QueryGroupMemberDetail(const CefV8ValueList& args, CefRefPtr<CefV8Value>& retval,
                                     CefString& exception) {
  if (args.size() != 1) return Fail(exception, "Invalid arguments; expecting 1 arguments");
  if (!IsString(args, 0)) return Fail(exception, "Invalid arguments; first expeccting a string");
  int clientNo = 0;
  const int ret = ::QueryGroupMemberDetail(&clientNo, Text(args, 0).c_str());
  retval = CefV8Value::CreateInt(ret);
  LOG4CPLUS_DEBUG(logger_, "返回值:" << ret);
  return true;
}

bool V8IMSDK::DeleteGroupMember(const CefV8ValueList& args, CefRefPtr<CefV8Value>& retval, CefString& exception) {
  if (args.size() != 2) return Fail(exception, "Invalid arguments; expecting two arguments");
  if (!IsString(args, 0)) return Fail(exception, "Invalid arguments; first expeccting a string");
  if (!IsString(args, 1)) return Fail(exception, "Invalid arguments; second expeccting a string");
  int clientNo = 0;
  const int ret = ::DeleteGroupMember(&clientNo, Text(args, 0).c_str(), Text(args, 1).c_str());
  retval = CefV8Value::CreateInt(ret);
  LOG4CPLUS_DEBUG(logger_, "返回值:" << ret);
  return true;
}

bool V8IMSDK::ForbidMemberSpeak(const CefV8ValueList& args, CefRefPtr<CefV8Value>& retval, CefString& exception) {
  if (args.size() != 4) return Fail(exception, "Invalid arguments; expecting four arguments");
  if (!IsString(args, 0)) return Fail(exception, "Invalid arguments; first expeccting a string");
  if (!IsString(args, 1)) return Fail(exception, "Invalid arguments; second expeccting a string");
  if (!IsUInt(args, 2)) return Fail(exception, "Invalid arguments; third expeccting a uint");
  if (!IsUInt(args, 3)) return Fail(exception, "Invalid arguments; fourth expeccting a uint");
  const std::string group_id = Text(args, 0), member = Text(args, 1);
  const unsigned is_ban = UInt(args, 2), scope = UInt(args, 3);
  int clientNo = 0;
  // The page names no forbid type or duration: both go as zero.
  const int ret = ::ForbidMemberSpeak(&clientNo, group_id.c_str(), member.c_str(), static_cast<int>(is_ban),
                                      static_cast<int>(scope), 0, 0);
  retval = CefV8Value::CreateInt(ret);
  LOG4CPLUS_DEBUG(logger_, "返回值:" << ret);
  // Reported after the call whatever code it returned, so the telemetry counts requests and not
  // successes.
  ReportMute(is_ban, scope, group_id, member);
  return true;
}

bool V8IMSDK::ForbidGroupMemberSpeak(const CefV8ValueList& args, CefRefPtr<CefV8Value>& retval,
                                     CefString& exception) {
  if (args.size() != 4) return Fail(exception, "Invalid arguments; expecting four arguments");
  if (!args[0] || !args[0]->IsArray()) return Fail(exception, "Invalid arguments; first expeccting a array");
  std::vector<std::string> group_ids;
  const int length = args[0]->GetArrayLength();
  for (int i = 0; i < length; ++i) {
    CefRefPtr<CefV8Value> element = args[0]->GetValue(i);
    group_ids.push_back(element ? element->GetStringValue() : std::string());
  }
  if (!IsString(args, 1)) return Fail(exception, "Invalid arguments; second expeccting a string");
  if (!IsUInt(args, 2)) return Fail(exception, "Invalid arguments; third expeccting a uint");
  if (!IsUInt(args, 3)) return Fail(exception, "Invalid arguments; fourth expeccting a uint");
  const std::string member = Text(args, 1);
  const unsigned is_ban = UInt(args, 2), scope = UInt(args, 3);
  const std::string batch_id = CreateGuidString();
  // An id that appears twice in the array is requested and filed twice, each time under its own
  // client number.
  for (const std::string& group_id : group_ids) {
    int ret = 0;
    {
      // Held from before the request until it is filed, so that no result
      // can be matched before it is known.
      std::lock_guard<std::mutex> guard(g_batchMutex);
      int clientNo = 0;
      ret = ::ForbidMemberSpeak(&clientNo, group_id.c_str(), member.c_str(), static_cast<int>(is_ban),
                                static_cast<int>(scope), 0, 0);
      if (ret == 0) {
        const auto key = static_cast<std::uint32_t>(clientNo);
        g_batchKeys[key] = batch_id;
        RequestBatch& batch = g_batches[batch_id];
        ++batch.pending;
        batch.results.emplace_back(key, CefDictionaryValue::Create());
      }
    }
    // As in SendGroupMessage2, the last failing code remains and the other groups are still
    // requested.
    if (ret != 0) exception = std::to_string(ret);
    // Outside the locked block, so the telemetry does not hold up other users of the batch maps.
    // It runs once for each group, also when the target reported is the member.
    ReportMute(is_ban, scope, group_id, member);
  }
  retval = CefV8Value::CreateString(batch_id);
  LOG4CPLUS_DEBUG(logger_, "返回值:" << batch_id);
  return true;
}

bool V8IMSDK::SetGroupMemberRole(const CefV8ValueList& args, CefRefPtr<CefV8Value>& retval, CefString& exception) {
  if (args.size() != 3) return Fail(exception, "Invalid arguments; expecting three arguments");
  if (!IsString(args, 0)) return Fail(exception, "Invalid arguments; first expeccting a string");
  if (!IsString(args, 1)) return Fail(exception, "Invalid arguments; second expeccting a string");
  if (!IsUInt(args, 2)) return Fail(exception, "Invalid arguments; third expeccting a uint");
  int clientNo = 0;
  const int ret = ::SetGroupMemberRole(&clientNo, Text(args, 0).c_str(), Text(args, 1).c_str(),
                                       static_cast<int>(UInt(args, 2)));
  retval = CefV8Value::CreateInt(ret);
  LOG4CPLUS_DEBUG(logger_, "返回值:" << ret);
  return true;
}

// Queues one message for every bound object, from any thread. The buffers share the same message
// object, so it must not be changed after this call.
void V8IMSDK::BroadcastMessage(CefRefPtr<CefProcessMessage> message) {
  // Null is the stop marker of MessageLoop, so passing one on would end every worker.
  if (!message) return;
  std::lock_guard<std::mutex> guard(g_liveLock);
  for (V8IMSDK* object : Live()) {
    // Caught for each object, so a buffer that cannot take the message does not keep it from the
    // objects after it.
    try {
      object->m_eventBuffer.Push(message);
    } catch (const std::exception& error) {
      LOG4CPLUS_ERROR(object->logger_, "BroadcastMessage drops " << message->GetName() << " for V8IMSDK "
                                                                 << Address(object) << ": " << error.what());
    }
  }
}

// False when the object was already in the set.
bool V8IMSDK::AddInstance(V8IMSDK* object) {
  std::lock_guard<std::mutex> guard(g_liveLock);
  return Live().insert(object).second;
}

bool V8IMSDK::RemoveInstance(V8IMSDK* object) {
  std::lock_guard<std::mutex> guard(g_liveLock);
  return Live().erase(object) > 0;
}

// Body of the worker thread. It uses this without a reference, which holds because the destructor
// joins the thread or, on the worker itself, sets the flag tested below.
void V8IMSDK::MessageLoop() {
  for (;;) {
    CefRefPtr<CefProcessMessage> message;
    // A wait that ends without an event waits again: only the stop marker
    // ends the worker.
    if (!m_eventBuffer.Pop(message, g_popTimeoutMs.load())) continue;
    // Pop succeeded with a null message: the destructor's marker.
    if (!message) break;
    // Shared by all workers, so the objects hand over their messages one at a time.
    std::lock_guard<std::mutex> guard(g_workerMutex);
    OnProcessSDKMessage(message);
    // OnProcessSDKMessage may have released the last reference and destroyed the object on this
    // thread. The guard refers to a global mutex, so leaving here touches no member.
    if (t_workerObjectGone) return;
  }
}

// Called on the renderer thread it delivers at once; from any other thread it posts a task that
// does so later.
void V8IMSDK::OnProcessSDKMessage(CefRefPtr<CefProcessMessage> message) {
  if (!message) return;
  if (!CefCurrentlyOn(TID_RENDERER)) {
    if (destroying_ || !AddRefIfAlive()) {
      LOG4CPLUS_DEBUG(logger_, "OnProcessSDKMessage drops " << message->GetName() << ", V8IMSDK is going");
      return;
    }
    // The count goes, for example, from 1 to 2 with AddRefIfAlive, to 3 with self and back to 2
    // with Release, so it does not touch zero in between.
    CefRefPtr<V8IMSDK> self(this);
    Release();  // the reference taken above; self holds one now
    // The task holds its own reference and keeps the object alive until Deliver has run. If the
    // post fails, self may be the last reference, and its end then runs the destructor on this
    // thread.
    CefPostTask(TID_RENDERER, qor::cef::MakeTask([self, message] { self->Deliver(message); }));
    return;
  }
  Deliver(message);
}

// Runs on the renderer thread, where the page functions are stored and may be called.
void V8IMSDK::Deliver(CefRefPtr<CefProcessMessage> message) {
  // Looked up by id at each delivery, because the page may have gone while the message was queued;
  // the message is then dropped.
  CefRefPtr<CefV8Context> context = ClientAppRenderer::FindInstance(static_cast<std::int64_t>(m_contextId));
  if (!context) {
    LOG4CPLUS_DEBUG(logger_, kGone);
    return;
  }
  // The context must be entered before the arguments are turned into V8 values and the function is
  // called.
  v8ContextScope scope(context);
  const std::string name = message->GetName();
  auto it = m_jsCallbacks.find(name);
  // An event the page has not subscribed to is dropped here without a log entry.
  if (it == m_jsCallbacks.end() || !it->second || !it->second->IsFunction()) return;
  // A reference of its own: the page function may assign a new handler for the same event while it
  // runs, which replaces the entry in the map.
  CefRefPtr<CefV8Value> function = it->second;
  LOG4CPLUS_DEBUG(logger_, "OnProcessSDKMessage callJs---" << name);
  const std::int64_t start = V8ScriptObject::NowNs();
  // Synchronous, so the time measured around it is the time the page's function held the renderer
  // thread.
  function->ExecuteFunctionWithContext(context, nullptr, ListValueToV8Values(message->GetArgumentList()));
  const std::int64_t elapsed = (V8ScriptObject::NowNs() - start) / 1000000;
  if (elapsed >= kSlowCallMs) {
    LOG4CPLUS_WARN(logger_, "V8IMSDK::OnProcessSDKMessage  " << name << " CefThread Elapsed " << elapsed);
  }
}

void V8IMSDK::ClearJoinedGroups() {
  std::lock_guard<std::mutex> guard(g_joinedLock);
  Joined().clear();
}

// True when the id is new; a repeated id returns false and changes nothing.
bool V8IMSDK::AddJoinedGroup(const std::string& group_id) {
  std::lock_guard<std::mutex> guard(g_joinedLock);
  return Joined().insert(group_id).second;
}

bool V8IMSDK::IsJoinedGroup(const std::string& group_id) {
  std::lock_guard<std::mutex> guard(g_joinedLock);
  return Joined().count(group_id) > 0;
}

// Returns 32 lowercase hex digits without dashes, two for each of the 16 bytes, or an empty string
// if the generated id is null.
std::string V8IMSDK::CreateGuidString() {
  uuid_t guid;
  uuid_generate(guid);
  if (uuid_is_null(guid)) {
    std::cerr << "create guid error" << std::endl;
    return {};
  }
  char text[64];
  // The leading zero in %02x keeps the length fixed: bytes 10 and 255 print as "0aff". 32 digits
  // and the terminator fit well into 64 bytes.
  std::snprintf(text, sizeof text, "%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x", guid[0],
                guid[1], guid[2], guid[3], guid[4], guid[5], guid[6], guid[7], guid[8], guid[9], guid[10], guid[11],
                guid[12], guid[13], guid[14], guid[15]);
  return text;
}

// Drops the page functions of every object bound to the context; later messages then find no
// function in Deliver. The objects themselves stay in the live set.
void V8IMSDK::ForgetContext(std::int64_t context_id) {
  // Declared outside the locked block, so these references end after the unlock. A last release
  // under the lock would run the destructor, whose RemoveInstance would wait for the same lock.
  std::vector<CefRefPtr<V8IMSDK>> objects;
  {
    std::lock_guard<std::mutex> guard(g_liveLock);
    for (V8IMSDK* object : Live()) {
      if (static_cast<std::int64_t>(object->m_contextId) != context_id || !object->AddRefIfAlive()) continue;
      objects.emplace_back(object);
      // Gives back the reference from AddRefIfAlive. The vector already holds another, so this one
      // cannot be the last.
      object->Release();
    }
  }
  // Renderer thread, where the callbacks are kept; a release here may end
  // an object, outside the set's lock.
  for (auto& object : objects) object->m_jsCallbacks.clear();
}

// The worker reads the value before each wait, so running objects pick it up from their next wait
// on.
void V8IMSDK::SetPopTimeoutForTesting(std::int64_t ms) { g_popTimeoutMs = ms > 0 ? ms : kPopTimeoutMs; }
void V8IMSDK::SetEventBufferLimitForTesting(std::uint32_t limit) {
  g_eventBufferLimit = limit > 0 ? limit : kEventBufferLimit;
}
std::int64_t V8IMSDK::BatchIntervalMs() { return g_batchIntervalMs.load(); }
void V8IMSDK::SetBatchIntervalForTesting(std::int64_t ms) { g_batchIntervalMs = ms > 0 ? ms : kBatchIntervalMs; }
int V8IMSDK::TableRegistrationsForTesting() { return g_tableRegistrations.load(); }
int V8IMSDK::BatchTimerArmsForTesting() { return g_batchTimerArms.load(); }
size_t V8IMSDK::LiveCountForTesting() {
  std::lock_guard<std::mutex> guard(g_liveLock);
  return Live().size();
}

V8IMSDKHandler::V8IMSDKHandler(V8IMSDK* sdk) : logger_(log4cplus::Logger::getInstance("V8IMSDK.Handler")), sdk_(sdk) {
  LOG4CPLUS_DEBUG(logger_, Address(this) << " new V8IMSDKHandler");
}

V8IMSDKHandler::~V8IMSDKHandler() { LOG4CPLUS_DEBUG(logger_, Address(this) << " delete V8IMSDKHandler"); }

// One handler serves all the bound functions, since the name tells the SDK object which method to
// run.
bool V8IMSDKHandler::Execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
                             CefRefPtr<CefV8Value>& retval, CefString& exception) {
  return sdk_->Execute(name, object, arguments, retval, exception);
}

}  // namespace client
