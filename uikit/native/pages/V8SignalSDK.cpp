/*
 * Gives the page a script object for the signalling SDK and brings the SDK's answers back to
 * functions the page has stored. A call runs from the handler through Execute and Dispatch to
 * Lifecycle or Requests, which check the arguments and call an Sdk_ function; the page gets a
 * number at once and the real answer later as a named event. Events come in through OnResponse,
 * the browser process or V8SignalObserver, move to the renderer thread and end in Deliver. Because
 * objects can die while an event is queued, events carry an address and an id that are checked
 * against the map of live objects. That map is shared between threads under g_live_lock, while the
 * page functions are used on the renderer thread.
 */
#include "native/pages/V8SignalSDK.h"

#include <log4cplus/loggingmacros.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <initializer_list>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "KitFolders.h"
#include "QuvsdkClassExports.h"
#include "VantorSignalSdkImpl.h"
#include "business/CBusiDataMgr.h"
#include "cef/cef_parser.h"
#include "cef/cef_task.h"
#include "cef/shared/renderer/qor_message.h"
#include "native/logging/ElapsedTimer.h"
#include "native/logging/ModuleLoggers.h"
#include "native/script/V8ValueConvert.h"
#include "native/pulvar/CPulvarMgr.h"
#include "AppDoc.h"
#include "IVideoSdk.h"
#include "business/Business.h"
#include "business/BusinessClassRequests.h"
#include "business/BusinessCourse.h"
#include "business/BusinessRequests.h"
#include "native/course/CanversBridge.h"
#include "native/media/CdnPushUrl.h"
#include "native/storage/LocalStorage.h"
#include "native/script/QorV8Helper.h"
#include "native/pages/V8UserInfo.h"
#include "native/usercenter/UserCenter.h"
#include "native/userstatus/UserClassStatusMgr.h"
#include "native/script/v8ContextIdScope.h"

namespace client {

std::string SignalSdkMacText();  // V8SignalSDKMac.cpp

namespace {

// Set stores page functions for these names only. An event whose name isn't here can never have a
// stored function, so Deliver drops it without a word. The count in the assertion below has to
// change along with the table.
const char* const kEvents[] = {
    "onLoginConnect", "onLogout", "onEnterClassRsp", "onPrepareClassRsp", "onQuerySubClassMemberRsp",
    "onChangePlatformNtf", "onBeginClassRsp", "onChangeClassNtf", "onBeginClassNtf", "onEnterClassNtf",
    "onDeleteClassNtf", "onEnterSubClassNtf", "onLeaveSubClassNtf", "onNetworkTimeOutNtf", "onLeaveClassNtf",
    "onEndClassNtf", "onSendMsgNtf", "onUpdateVersion", "onRecordState", "onWindowClose", "onGroupInitInfoRsp",
    "onGroupIconMetaRsp", "onSetHeadIconRsp", "onGetUserHeadIconInfoRsp", "onGetCurrentUserGroupRsp",
    "onMatchUserGroupingRsp", "onConfirmGroupRsp", "onGroupAggrInfoRsp", "onGroupListInfoRsp",
    "onUserStatusNotification", "onUserDataNotification", "onGroupDataNotification", "onGetClassmateRsp",
    "onGetSwitchRsp", "onGetThumbUpRsp", "onGetPokeRsp", "onGiveLoveRsp", "onGetVideoInfoRsp",
    "onSendRedEnvelopeResp", "onGrabRedEnvelopeNotify", "onGrabRedEnvelopeResp", "onRedEnvelopeInfoResp",
    "onEOLAwardOpenResp", "onEOLPersonalGloryOpenResp", "onGetEOLGloryStatisticsResp", "onGetScoreRankResp",
    "onEOLAwardAndCallDramaNtf", "onEOLPersonalGloryOpenNtf", "onGetEOLPersonalGloryResp",
    "onGetEOLGroupGloryResp", "onGetEOLAwardResp", "onLivePlatformAuthResp", "onLivePlatformMuteResp",
    "onConnectionError", "onSignInNotify", "onSignInResp", "onSendMsgRsp", "onGroupListNtf", "onH5PointRsp",
    "onSetClassConfigNotify"};
static_assert(sizeof(kEvents) / sizeof(kEvents[0]) == 60, "the page's event table");

// CreateScriptObject makes one page function for each name. The spelling, "PreparLesson" included,
// must match the comparisons in Dispatch, Lifecycle and Requests; a name without a branch ends as
// kUnknown and Execute returns false for it.
const char* const kMethods[] = {
    "SetAppId", "Login", "Logout", "SetLogFilter", "GetSDKVersion", "updateVersion", "GetVersion",
    "EnterClassReq", "PreparLesson", "BeginClass", "EndClass", "SendMsgReq", "QuerySubClassMemberReq",
    "SearchMember", "GetMemberDetail", "GetSubClassInfo", "LeaveBusinessServe", "RefreshClient",
    "GroupInitInfoReq", "GroupIconMetaReq", "SetHeadIconReq", "GetUserHeadIconInfoReq", "GetCurrentUserGroupReq",
    "MatchUserGroupingReq", "ConfirmGroupReq", "GiveLoveReq", "GroupAggrInfoReq", "GroupListInfoReq",
    "GetClassmateReq", "GetSwitchReq", "GetThumbUpReq", "GetPokeReq", "GetVideoInfoReq", "SendRedEnvelopeReq",
    "GrabRedEnvelopeReq", "RedEnvelopeInfoReq", "EOLAwardOpenReq", "EOLPersonalGloryOpenReq",
    "GetEOLGloryStatisticsReq", "GetScoreRankReq", "GetEOLPersonalGloryReq", "GetEOLGroupGloryReq",
    "GetEOLAwardReq", "LivePlatformAuthReq", "LivePlatformMuteReq", "SignInReq", "H5PointReq",
    "SetClassConfigReq"};
static_assert(sizeof(kMethods) / sizeof(kMethods[0]) == 48, "the page's method table");

bool IsEvent(const std::string& name) {
  for (const char* event : kEvents) {
    if (name == event) return true;
  }
  return false;
}

// Writes the address as a decimal number, so the log lines for creating, missing and deleting an
// object can be matched.
std::string Address(const void* object) {
  return std::to_string(static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(object)));
}

// std::thread::id can't be converted to a number, so its hash stands in. It tells threads apart in
// the telemetry but isn't the operating system's thread id.
std::uint64_t ThreadId() { return std::hash<std::thread::id>()(std::this_thread::get_id()); }

// Live objects by address, with the id each was made with.
std::mutex g_live_lock;
// The map holds plain pointers and keeps no object alive, so the destructor has to remove its
// entry. The function-local static also makes the map exist before its first use, whatever the
// initialisation order.
std::map<V8SignalSDK*, std::uint64_t>& Live() {
  static std::map<V8SignalSDK*, std::uint64_t> live;  // guarded by g_live_lock
  return live;
}
// Incremented before use, so the first object gets id 1. Ids aren't reused, unlike addresses.
std::atomic<std::uint64_t> g_last_id{0};

std::mutex g_refresh_lock;
V8SignalSDK::WallClock g_wall_clock;  // guarded by g_refresh_lock
V8SignalSDK::Sleeper g_sleep;         // guarded by g_refresh_lock
// One value for the whole process: a refresh from one page also holds back a refresh from another.
// It has no lock because refreshClient moves to the renderer thread before touching it.
std::int64_t g_last_refresh = 0;      // renderer main thread

std::atomic<vantor::IVantorSignalSdk*> g_adapter_for_testing{nullptr};

// The code with which the SDK reports that a server message ended the
// sign-in (the user signed in elsewhere).
constexpr int kSignedInElsewhere = 171147;

// Every fetch installs the one observer, so it is in place before any
// sign-in can answer.
vantor::IVantorSignalSdk* SignalAdapter() {
  // A test adapter takes precedence over the real SDK and gets the observer in the same way.
  vantor::IVantorSignalSdk* adapter = g_adapter_for_testing.load();
  if (!adapter) adapter = vantor::IVantorSignalSdk::GetIVantorSignalSdk();
  adapter->SetEventHandler(V8SignalObserver::GetInstance());
  return adapter;
}

std::int64_t WallSeconds() {
  {
    // The clock is called with the lock held, so a test clock must not call
    // SetRefreshClockForTesting or SetSleepForTesting: the mutex isn't recursive.
    std::lock_guard<std::mutex> guard(g_refresh_lock);
    if (g_wall_clock) return g_wall_clock();
  }
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void SleepSeconds(int seconds) {
  V8SignalSDK::Sleeper sleep;
  {
    // The function is copied out so that the lock isn't held during the wait; otherwise
    // WallSeconds and the test setters would block for just as long.
    std::lock_guard<std::mutex> guard(g_refresh_lock);
    sleep = g_sleep;
  }
  if (sleep) return sleep(seconds);
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
}

// Page argument kinds of the group, social and glory requests.
enum class Kind { kDigits, kText, kUint, kSignedDigits, kInt, kLeadingNumber };

// A rule's place in the list is the index of the argument it tests. The rejection is the text the
// page gets as its exception.
struct ArgRule {
  Kind kind;
  const char* rejection;
};

// The rule's kind decides which field is filled: text for kText, number for the others, both for
// kLeadingNumber. Signed values are kept in number as their 64-bit pattern, to be cast back by
// whoever needs the sign.
struct ArgValue {
  std::uint64_t number = 0;
  std::string text;
};

// A digit text as an unsigned 64-bit number; false beyond 2^64 - 1.
bool ParseDigits(const std::string& text, std::uint64_t& value) {
  // The subtraction of '0' below depends on this test having let through digits only.
  if (!QorV8Helper::GetInstance()->IsNumber(text)) return false;
  value = 0;
  for (char c : text) {
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, since unsigned overflow would wrap silently. With value
    // 1844674407370955161 the digit 5 still fits and gives 2^64 - 1; for the digit 6 the limit
    // drops to 1844674407370955160 and the text is refused.
    if (value > (UINT64_MAX - digit) / 10) return false;
    value = value * 10 + digit;
  }
  return true;
}

// Tests the arguments in order; the first failing one names the rejection.
const char* ReadArgs(const CefV8ValueList& args, std::initializer_list<ArgRule> rules, std::vector<ArgValue>& values) {
  // Values are appended in rule order, so v[2] is the third argument. Extra arguments aren't
  // looked at. A missing one becomes a null reference and fails its own rule, so callers without a
  // count check still reject short calls.
  size_t i = 0;
  for (const ArgRule& rule : rules) {
    CefRefPtr<CefV8Value> arg = i < args.size() ? args[i] : nullptr;
    ArgValue value;
    switch (rule.kind) {
      // Ids come as text because a JavaScript number is exact only up to 2^53, while digits can
      // carry all 64 bits.
      case Kind::kDigits:
        if (!arg || !arg->IsString() || !ParseDigits(arg->GetStringValue(), value.number)) return rule.rejection;
        break;
      case Kind::kSignedDigits:
        if (!arg || !arg->IsString() || !QorV8Helper::GetInstance()->IsNumber(arg->GetStringValue())) {
          return rule.rejection;
        }
        // Beyond the signed range the largest signed value is sent.
        value.number = static_cast<std::uint64_t>(std::strtoll(arg->GetStringValue().c_str(), nullptr, 10));
        break;
      case Kind::kText:
        if (!arg || !arg->IsString()) return rule.rejection;
        value.text = arg->GetStringValue();
        break;
      case Kind::kUint:
        if (!arg || !arg->IsUInt()) return rule.rejection;
        value.number = arg->GetUIntValue();
        break;
      case Kind::kInt:
        if (!arg || !arg->IsInt()) return rule.rejection;
        // Widened through the signed type first, so a negative number keeps its value when it is
        // cast back.
        value.number = static_cast<std::uint64_t>(static_cast<std::int64_t>(arg->GetIntValue()));
        break;
      // kLeadingNumber ends here: it is understood only by ReadMembers.
      default:
        return rule.rejection;
    }
    values.push_back(std::move(value));
    ++i;
  }
  return nullptr;
}

// The same over the members of one page object.
struct MemberRule {
  const char* key;
  Kind kind;
  const char* rejection;
};

// Reads the first argument alone and appends the members in the order of the rules, not in the
// order of the page's object. A missing member comes back as undefined and fails its type test.
const char* ReadMembers(const CefV8ValueList& args, std::initializer_list<MemberRule> rules,
                        std::vector<ArgValue>& values) {
  if (args.empty() || !args[0]->IsObject()) return "Invalid arguments; first expecting a obj";
  for (const MemberRule& rule : rules) {
    CefRefPtr<CefV8Value> member = args[0]->GetValue(rule.key);
    ArgValue value;
    if (rule.kind == Kind::kUint) {
      if (!member || !member->IsUInt()) return rule.rejection;
      value.number = member->GetUIntValue();
    } else if (rule.kind == Kind::kInt) {
      if (!member || !member->IsInt()) return rule.rejection;
      value.number = static_cast<std::uint64_t>(static_cast<std::int64_t>(member->GetIntValue()));
    } else {
      // Any kind other than kUint and kInt is taken as text here. A kDigits or kSignedDigits rule
      // would therefore pass without a digit test and leave number at 0.
      if (!member || !member->IsString()) return rule.rejection;
      value.text = member->GetStringValue();
      // Read the strtoll way: leading digits, 0 without any.
      if (rule.kind == Kind::kLeadingNumber) {
        value.number = static_cast<std::uint64_t>(std::strtoll(value.text.c_str(), nullptr, 10));
      }
    }
    values.push_back(std::move(value));
  }
  return nullptr;
}

// These texts reach the page as exceptions. Requests uses "forth", while Lifecycle has its own
// "fourth" text, so merging the two would change what a page sees.
const char* const kFirstText = "Invalid arguments; first expecting a string";
const char* const kSecondText = "Invalid arguments; second expecting a string";
const char* const kThirdText = "Invalid arguments; third expecting a string";
const char* const kForthText = "Invalid arguments; forth expecting a string";
const char* const kFifthText = "Invalid arguments; fifth expecting a string";

}  // namespace

V8SignalSDK::V8SignalSDK(ClientAppRenderer::DelegateSet* delegates, CefRefPtr<CefBrowser> browser,
                         std::int64_t renderer_id)
    : ClientAppRenderer::Delegate(delegates),
      logger_(log4cplus::Logger::getInstance(logger_names::kV8SignalSDK)),
      renderer_id_(renderer_id),
      id_(++g_last_id),
      browser_(browser) {
  // The observer is installed at once only if a test adapter is set or the SDK already exists, so
  // opening a page doesn't create the SDK. Otherwise the first SignalAdapter call installs it.
  if (vantor::IVantorSignalSdk* adapter = g_adapter_for_testing.load()) {
    adapter->SetEventHandler(V8SignalObserver::GetInstance());
  } else if (vantor::VantorSignalSdkImpl::Exists()) {
    SignalAdapter();
  }
  LOG4CPLUS_DEBUG(logger_, Address(this) << " new V8SignalSDK");
}

V8SignalSDK::~V8SignalSDK() {
  // Both registrations go first, so no answer or queued event can find the object during the rest
  // of its destruction.
  business::ReleaseResponseInstance(this);
  RemoveLiveInstance(this);
  // A page that entered a begun class leaves it with its object.
  if (entered_class_ && CBusiDataMgr::GetInstance()->GetClassStatus() == kClassBegun) {
    CBusiDataMgr::GetInstance()->LeaveBusiness(true);
  }
  LOG4CPLUS_DEBUG(logger_, Address(this) << " delete V8SignalSDK. contextid = " << renderer_id_);
}

// The object serves as accessor and interceptor of its own script object, which is how a page's
// assignment such as object.onLogout = f arrives in Set.
CefRefPtr<CefV8Value> V8SignalSDK::CreateScriptObject() {
  // Needed before any event can be delivered: OnProcessSDKMessage drops messages for objects that
  // aren't in the map.
  AddLiveInstance(this);
  CefRefPtr<CefV8Value> object = CefV8Value::CreateObject(this, this);
  // One handler serves all the functions and tells them apart by name. It holds a reference to
  // this object, so a page that keeps a single method keeps the whole object alive.
  CefRefPtr<V8SignalSDKHandler> handler = new V8SignalSDKHandler(this);
  for (const char* method : kMethods) {
    object->SetValue(method, CefV8Value::CreateFunction(method, handler.get()), V8_PROPERTY_ATTRIBUTE_NONE);
  }
  // Names this object to the business layer as receiver of its answers; the destructor takes that
  // back with ReleaseResponseInstance.
  business::SetResponseInstance(this);
  return object;
}

// A second call for the same object returns false and leaves the entry as it is.
bool V8SignalSDK::AddLiveInstance(V8SignalSDK* object) {
  std::lock_guard<std::mutex> guard(g_live_lock);
  return Live().emplace(object, object->id_).second;
}

bool V8SignalSDK::RemoveLiveInstance(V8SignalSDK* object) {
  std::lock_guard<std::mutex> guard(g_live_lock);
  return Live().erase(object) > 0;
}

// The address alone isn't enough, because a new object can be placed where an old one was freed.
// If the object with id 3 dies and one with id 4 takes its address, an event queued for id 3 finds
// the address but fails on the id. Nothing is read through the pointer, so it may already be
// dangling.
bool V8SignalSDK::IsLiveInstance(V8SignalSDK* object, std::uint64_t id) {
  std::lock_guard<std::mutex> guard(g_live_lock);
  auto it = Live().find(object);
  return it != Live().end() && it->second == id;
}

void V8SignalSDK::BroadcastSDKMessage(CefRefPtr<CefProcessMessage> message) {
  std::vector<std::pair<V8SignalSDK*, std::uint64_t>> members;
  {
    // Copies the entries and releases the lock before delivering. Delivery can run page code and
    // destroy an object, whose destructor takes the same lock and would deadlock. An object that
    // dies during the loop is caught by the id check.
    std::lock_guard<std::mutex> guard(g_live_lock);
    members.assign(Live().begin(), Live().end());
  }
  for (const auto& [object, id] : members) OnProcessSDKMessage(object, id, message);
}

// Called for a context that is going away. The stored functions belong to that context and would
// hold on to it, so they are dropped even though the objects may live on.
void V8SignalSDK::ForgetContext(std::int64_t renderer_id) {
  // Renderer main thread, where the objects are also let go.
  std::vector<V8SignalSDK*> objects;
  {
    std::lock_guard<std::mutex> guard(g_live_lock);
    for (const auto& [object, id] : Live()) {
      if (object->renderer_id_ == renderer_id) objects.push_back(object);
    }
  }
  // Done outside the lock, because releasing a page function can set off further releases,
  // including a destructor that needs g_live_lock. Later events for these objects find no function
  // and end quietly in Deliver.
  for (V8SignalSDK* object : objects) object->page_functions_.clear();
}

// Turns an answer into a message named after the event. The page function gets the JSON text and
// the code, plus the serial as a third argument unless it is -1.
void V8SignalSDK::OnResponse(const char* name, const char* json, int code, int serial) {
  if (!name || !*name) return;
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(name);
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  args->SetString(0, json ? json : "");
  args->SetInt(1, code);
  if (serial != -1) args->SetInt(2, serial);
  // Passes the address and id, not a reference, so an answer doesn't prolong the object's life.
  OnProcessSDKMessage(this, id_, message);
}

// Can be called from any thread, and is static because the object may already be gone. Off the
// renderer thread it posts itself with the same address and id, and only the second run looks at
// the object.
void V8SignalSDK::OnProcessSDKMessage(V8SignalSDK* object, std::uint64_t id, CefRefPtr<CefProcessMessage> message) {
  if (!message) return;
  if (!CefCurrentlyOn(TID_RENDERER)) {
    CefPostTask(TID_RENDERER, qor::cef::MakeTask([object, id, message] { OnProcessSDKMessage(object, id, message); }));
    return;
  }
  // Checking here and taking the reference below belong together on the renderer thread. Objects
  // are released on this thread too, so none can vanish between the two steps.
  if (!IsLiveInstance(object, id)) {
    LOG4CPLUS_ERROR(log4cplus::Logger::getInstance(logger_names::kV8SignalSDK),
                    "V8SignalSDK " << Address(object) << ". maybe has released " << message->GetName());
    return;
  }
  // A page function may let this object go: hold it for the call.
  CefRefPtr<V8SignalSDK> self(object);
  self->Deliver(message);
}

void V8SignalSDK::Deliver(CefRefPtr<CefProcessMessage> message) {
  const std::string name = message->GetName();
  // Looks up the page's context by id and enters it for the length of this method. The values for
  // the page can only be created while it is entered.
  v8ContextIdScope scope(renderer_id_);
  if (!scope.IsValid()) {
    LOG4CPLUS_WARN(logger_, "OnProcessSDKMessage context is nullptr. maybe has released " << name);
    return;
  }
  auto it = page_functions_.find(name);
  // A page that has set no function for the event isn't an error, so nothing is logged.
  if (it == page_functions_.end() || !it->second || !it->second->IsFunction()) return;
  // Keeps its own reference: the page function may replace its handler or cause page_functions_ to
  // be cleared, and the iterator would then be invalid in the middle of the call.
  CefRefPtr<CefV8Value> function = it->second;
  ElapsedTimer timer(kSlowCallMs);
  function->ExecuteFunctionWithContext(scope.context(), nullptr, ListValueToV8Values(message->GetArgumentList()));
  // Measures the page's function alone. A slow one is only logged; the event has been delivered by
  // then.
  if (timer.IsOverThreshold()) {
    LOG4CPLUS_WARN(logger_, "V8SignalSDK::OnProcessSDKMessage " << name << " CefThread Elapsed "
                                                                << timer.GetElapsedMs());
  }
}

bool V8SignalSDK::OnProcessMessageReceived(CefRefPtr<ClientAppRenderer>, CefRefPtr<CefBrowser> browser, CefProcessId,
                                           CefRefPtr<CefProcessMessage> message) {
  const std::string name = message->GetName();
  LOG4CPLUS_DEBUG(logger_, "OnProcessMessageReceived: " << name);
  // The system status message is used up here, even with too few arguments. Any other message is
  // offered to the page function of its name, and the false result lets further delegates see it
  // as well.
  if (name == "onOSStatusChanged") {
    CefRefPtr<CefListValue> args = message->GetArgumentList();
    if (args->GetSize() >= 2) onOSStatusChanged(browser, args->GetInt(0), args->GetInt(1));
    LOG4CPLUS_DEBUG(logger_, "onOSStatusChanged");
    return true;
  }
  OnProcessSDKMessage(this, id_, message);
  return false;
}

void V8SignalSDK::onOSStatusChanged(CefRefPtr<CefBrowser> browser, int status, int delay_seconds) {
  // Only status 1 leads to a refresh.
  if (status != 1) {
    LOG4CPLUS_DEBUG(logger_, "onOSStatusChanged: Nothing to do");
    return;
  }
  LOG4CPLUS_DEBUG(logger_, "onOSStatusChanged: Waiting ..., Sleep " << delay_seconds << "s !");
  // The wait takes place on the calling thread, before the refresh. A delay of zero or less skips
  // it.
  if (delay_seconds > 0) SleepSeconds(delay_seconds);
  LOG4CPLUS_DEBUG(logger_, "onOSStatusChanged: refreshClient");
  refreshClient(browser);
}

// Can be called from any thread. The posted task holds a reference to the object, unlike an
// event's task, so a requested refresh still runs when the page lets the object go in the
// meantime.
void V8SignalSDK::refreshClient(CefRefPtr<CefBrowser> browser) {
  if (!CefCurrentlyOn(TID_RENDERER)) {
    CefRefPtr<V8SignalSDK> self(this);
    CefPostTask(TID_RENDERER, qor::cef::MakeTask([self, browser] { self->refreshClient(browser); }));
    return;
  }
  // Comes before the time guard, so refused attempts show up in the telemetry as well.
  pulvar::CPulvarMgr::GetInstance()->PulvarLog("zud_refresh", 1, "refreshClient", __LINE__, 0, "");
  LOG4CPLUS_DEBUG(logger_, "call refresh: brower " << (browser ? browser->GetIdentifier() : 0));
  const std::int64_t now = WallSeconds();
  // The first refresh always has the whole time since 1970 as its difference and so passes. After
  // one at second 1000, a call at 1000 + kRefreshGuardSeconds - 1 is refused and one at 1000 +
  // kRefreshGuardSeconds goes ahead.
  const std::int64_t difference = now - g_last_refresh;
  LOG4CPLUS_DEBUG(logger_, "Execute RefreshClient: " << difference << ", " << now << ", " << g_last_refresh);
  if (difference < kRefreshGuardSeconds) {
    LOG4CPLUS_DEBUG(logger_, "Execute RefreshClient too quick.");
    return;
  }
  // Only an accepted refresh moves the time. Refused calls leave it alone, so repeated clicking
  // doesn't lengthen the wait.
  g_last_refresh = now;
  CBusiDataMgr::GetInstance()->SetWindowFlag(true);
  LOG4CPLUS_DEBUG(logger_, "onRefreshClient: do something before");
  // The business layer finishes its preparations before the browser process is told to refresh;
  // the reverse order could reload the page under it.
  CBusiDataMgr::GetInstance()->BusinessBeforeRefresh();
  if (browser) browser->SendProcessMessage(PID_BROWSER, CefProcessMessage::Create("onRefreshClient"));
}

void V8SignalSDK::SetRefreshClockForTesting(WallClock clock) {
  std::lock_guard<std::mutex> guard(g_refresh_lock);
  g_wall_clock = std::move(clock);
}

void V8SignalSDK::SetSleepForTesting(Sleeper sleep) {
  std::lock_guard<std::mutex> guard(g_refresh_lock);
  g_sleep = std::move(sleep);
}

void V8SignalSDK::SetSignalAdapterForTesting(vantor::IVantorSignalSdk* adapter) { g_adapter_for_testing = adapter; }

// Writes the value without a lock, so it belongs on the renderer thread like the other uses.
void V8SignalSDK::ResetRefreshForTesting() { g_last_refresh = 0; }

// False means not handled. Functions stored by Set are kept in page_functions_ and aren't handed
// back to a page that reads the property.
bool V8SignalSDK::Get(const CefString&, CefRefPtr<CefV8Value>, CefRefPtr<CefV8Value>&, CefString&) { return false; }

// A name outside the event table returns false, which leaves the assignment to V8 as an ordinary
// property. An event name returns true even when the value is refused: the page gets the exception
// and a function stored earlier stays in place.
bool V8SignalSDK::Set(const CefString& name, CefRefPtr<CefV8Value>, CefRefPtr<CefV8Value> value,
                      CefString& exception) {
  LOG4CPLUS_DEBUG(logger_, "Set " << name);
  if (!IsEvent(name)) return false;
  if (value && value->IsFunction()) {
    // Replaces the earlier function, so an event has one receiver for each object.
    page_functions_[name] = value;
  } else {
    exception = "Invalid attribute, must a function";
  }
  return true;
}

// The interceptor interface also asks for access by index. The object has no indexed members, so
// both forms decline.
bool V8SignalSDK::Get(int, CefRefPtr<CefV8Value>, CefRefPtr<CefV8Value>&, CefString&) { return false; }
bool V8SignalSDK::Set(int, CefRefPtr<CefV8Value>, CefRefPtr<CefV8Value>, CefString&) { return false; }

bool V8SignalSDK::Execute(const CefString& name, CefRefPtr<CefV8Value>, const CefV8ValueList& arguments,
                          CefRefPtr<CefV8Value>& retval, CefString& exception) {
  // Converted once, before the timer starts, since the same text serves the log line and the
  // timeout report.
  const std::string params = V8ValuesToJson(arguments);
  LOG4CPLUS_DEBUG(logger_, "Execute " << name << "(" << params << ")");
  ElapsedTimer timer(kSlowCallMs);
  const std::string method = name;
  std::string rejection;
  const Outcome outcome = Dispatch(method, arguments, retval, rejection);
  // Only kDone goes on to the timing check and the follow-up step; the other outcomes return from
  // inside the switch. The two rejections give the page the same exception and differ in whether
  // an error line is logged.
  switch (outcome) {
    case Outcome::kUnknown:
      return false;
    case Outcome::kRejected:
      exception = rejection;
      LOG4CPLUS_ERROR(logger_, rejection);
      return true;
    case Outcome::kRejectedQuietly:
      exception = rejection;
      return true;
    case Outcome::kUntimed:
      return true;
    case Outcome::kDone:
      break;
  }
  if (timer.IsOverThreshold()) {
    LOG4CPLUS_WARN(logger_, "V8SignalSDK::Execute  " << method << " H5CallCpp Elapsed " << timer.GetElapsedMs());
    pulvar::CPulvarMgr::GetInstance()->PulvarJsCallTimeout(method, __LINE__, params, ThreadId(),
                                                           static_cast<int>(timer.GetElapsedMs()));
  }
  // Runs a step left by the method only after the elapsed time has been read, so its cost isn't
  // charged to the call. The member is emptied before the step runs, so a step that leads to
  // another call can't be started twice.
  if (after_report_) {
    std::function<void()> after = std::move(after_report_);
    after_report_ = nullptr;
    after();
  }
  return true;
}

// Tries its own names first, then Lifecycle, then Requests. kUnknown means that the name isn't
// theirs, so a branch that has recognised its name must return something else, or the search would
// go on.
V8SignalSDK::Outcome V8SignalSDK::Dispatch(const std::string& name, const CefV8ValueList& args,
                                           CefRefPtr<CefV8Value>& retval, std::string& rejection) {
  auto reject = [&rejection](const char* text) {
    rejection = text;
    return Outcome::kRejected;
  };
  if (name == "SetAppId") {
    if (args.size() != 2) return reject("Invalid arguments; expecting two arguments");
    if (!args[0]->IsString()) return reject("Invalid arguments; first expecting a string");
    if (!args[1]->IsString()) return reject("Invalid arguments; second expecting a string");
    const bool ok = SignalAdapter()->SetAppInfo(args[0]->GetStringValue().c_str(),
                                                args[1]->GetStringValue().c_str());
    LOG4CPLUS_DEBUG(logger_, "返回值 " << ok);
    retval = CefV8Value::CreateBool(ok);
    return Outcome::kDone;
  }
  if (name == "Login") return Login(args, retval, rejection);
  if (name == "Logout") {
    LOG4CPLUS_DEBUG(logger_, "Logout()");
    // The result only says whether the SDK took the call. The end of the sign-in is announced
    // separately by V8SignalObserver::onLogout.
    const bool ok = SignalAdapter()->Logout();
    pulvar::CPulvarMgr::GetInstance()->PulvarLog("zud_logout", 3, "GetIVantorSignalSdk()->Logout", __LINE__, 6000100,
                                                 ok ? "call sdk success." : "call sdk faild.");
    LOG4CPLUS_DEBUG(logger_, "返回值 " << ok);
    retval = CefV8Value::CreateBool(ok);
    return Outcome::kDone;
  }
  if (name == "SetLogFilter") {
    if (args.size() != 2) return reject("Invalid arguments; expecting two arguments");
    if (!args[0]->IsUInt()) return reject("Invalid arguments; first expecting a uint");
    if (!args[1]->IsString()) return reject("Invalid arguments; second expecting a string");
    const unsigned level = args[0]->GetUIntValue();
    const std::string path = args[1]->GetStringValue();
    LOG4CPLUS_DEBUG(logger_, "SetLogFilter(" << level << ", " << path << ")");
    // Only a file name: the SDK's logs stay in its own log folder whatever
    // the page passes.
    const std::size_t slash = path.find_last_of("/\\");
    // Both kinds of slash count, so "..\logs\sig.log" and "a/b/sig.log" both give "sig.log". A
    // name without a slash is used unchanged.
    const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    const bool ok = SignalAdapter()->SetLogFilter(static_cast<int>(level), file.c_str());
    LOG4CPLUS_DEBUG(logger_, "返回值 " << ok);
    retval = CefV8Value::CreateBool(ok);
    return Outcome::kDone;
  }
  if (name == "GetSDKVersion") {
    LOG4CPLUS_DEBUG(logger_, "GetSDKVersion()");
    const char* version = vantor::IVantorSignalSdk::GetSDKVersion();
    // A std::string must not be built from a null pointer, so a missing version becomes empty
    // text.
    const std::string text = version ? version : "";
    LOG4CPLUS_DEBUG(logger_, "返回值 " << text);
    retval = CefV8Value::CreateString(text);
    return Outcome::kDone;
  }
  if (name == "GetVersion") {
    retval = CefV8Value::CreateString(GetUiKitVersion());
    return Outcome::kUntimed;
  }
  if (name == "RefreshClient") {
    pulvar::CPulvarMgr::GetInstance()->PulvarLog("zud_refresh", 3, "RefreshClient", __LINE__, 6030000, "");
    // Set before refreshClient, which may start the business layer's preparations within the same
    // call.
    UserClassStatusMgr::GetInstance()->SetClassReason(QOR_CLASS_REASON_REFRESH);
    CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
    // Prefers the browser whose page is calling; the one given to the constructor serves only when
    // no context is entered.
    refreshClient(context ? context->GetBrowser() : browser_);
    return Outcome::kDone;
  }
  if (name == "SearchMember") {
    LOG4CPLUS_DEBUG(logger_, "SearchMember()");
    if (args.size() != 1 || !args[0]->IsUInt()) return reject("Invalid arguments; argument expecting a uint");
    char member[512] = {0};
    ::SearchMember(args[0]->GetUIntValue(), member);
    // Forces an end within the buffer, so at most 511 bytes are read as text whatever was written
    // into it.
    member[sizeof(member) - 1] = 0;
    retval = CefV8Value::CreateString(member);
    return Outcome::kDone;
  }
  if (name == "GetMemberDetail" || name == "GetSubClassInfo") {
    const bool member = name == "GetMemberDetail";
    LOG4CPLUS_DEBUG(logger_, name << "()");
    if (args.size() != 2) {
      return reject(member ? "Invalid arguments; expecting 2 arguments" : "Invalid arguments; expecting two arguments");
    }
    if (!args[0]->IsString()) {
      return reject(member ? "Invalid arguments; first expeccting a string as userId"
                           : "Invalid arguments; first expeccting a string as classid");
    }
    if (!args[1]->IsFunction()) return reject("Invalid arguments; second expeccting a function as callback");
    const std::string text = args[0]->GetStringValue();
    // Text without leading digits becomes 0 and is still looked up; only the type of the argument
    // is checked, not its form.
    const std::int64_t id = std::strtoll(text.c_str(), nullptr, 10);
    const std::int64_t context_id = renderer_id_;
    CefRefPtr<CefV8Value> function = args[1];
    // Captures the context id and the page function but not this object, so the answer can arrive
    // after the object is gone. InvokeCallback receives the id to find the page's context.
    UserCenterCallback callback = [context_id, function](int code, const std::string& json) {
      V8UserInfo::InvokeCallback(context_id, code, json, function);
    };
    if (member) {
      UserCenter::GetInstance()->GetUserInfo(id, std::move(callback));
    } else {
      UserCenter::GetInstance()->GetSubClassInfo(id, std::move(callback));
    }
    return Outcome::kDone;
  }
  if (Outcome outcome = Lifecycle(name, args, retval, rejection); outcome != Outcome::kUnknown) return outcome;
  if (Outcome outcome = Requests(name, args, retval, rejection); outcome != Outcome::kUnknown) return outcome;
  // The other methods come with their own families.
  return Outcome::kUnknown;
}

// Handles preparing, entering, beginning, ending and leaving a class, messages and the version
// check. Arguments are checked completely before anything is stored or sent.
V8SignalSDK::Outcome V8SignalSDK::Lifecycle(const std::string& name, const CefV8ValueList& args,
                                            CefRefPtr<CefV8Value>& retval, std::string& rejection) {
  using namespace business;
  constexpr Kind T = Kind::kText, U = Kind::kUint, I = Kind::kInt;
  const char* const kFirstUint = "Invalid arguments; first expecting a uint";
  const char* const kFourthText = "Invalid arguments; fourth expecting a string";
  std::vector<ArgValue> v;
  auto n = [&v](size_t i) { return v[i].number; };
  // Returns a pointer into v, valid only while v lives and isn't changed. It is used after
  // ReadArgs has filled v.
  auto t = [&v](size_t i) { return v[i].text.c_str(); };
  auto reject = [&rejection](const char* text) {
    rejection = text;
    return Outcome::kRejected;
  };
  // Common ending of the requests here: the Sdk_ function's number becomes the page's return
  // value, whether it means success or not.
  auto done = [&](int result) {
    LOG4CPLUS_DEBUG(logger_, "返回值 : " << result);
    retval = CefV8Value::CreateInt(result);
    return Outcome::kDone;
  };
  CBusiDataMgr* data = CBusiDataMgr::GetInstance();

  if (name == "PreparLesson" || name == "EnterClassReq") {
    LOG4CPLUS_DEBUG(logger_, name << "()");
    if (args.size() != 5) return reject("Invalid arguments; expecting five arguments");
    if (const char* failed =
            ReadArgs(args, {{U, kFirstUint}, {T, kSecondText}, {T, kThirdText}, {T, kFourthText}, {T, kFifthText}}, v)) {
      return reject(failed);
    }
    const bool enter = name == "EnterClassReq";
    // Read before the request and passed along with it, so the entry carries why the class was
    // last entered or left. Preparing a lesson sends no reason.
    const _QOR_USER_CLASS_REASON reason = UserClassStatusMgr::GetInstance()->GetClassReason();
    if (enter) LOG4CPLUS_WARN(logger_, name << " enter_exit_class_reason: " << static_cast<int>(reason));
    // Stored before the request goes out and kept whatever it returns. SetClassConfigReq later
    // sends these values without asking the page for them.
    data->SetClassId(n(0));
    data->SetSchoolId(v[1].text);
    data->SetClassCode(v[2].text);
    if (enter) SetCanversInfo("lessonContent", renderer_id_);
    const int result = enter ? Sdk_EnterClassReq(n(0), t(1), t(2), t(3), t(4), reason)
                             : Sdk_PrepareLesson(n(0), t(1), t(2), t(3), t(4));
    // Set for preparing as well as entering, and regardless of the result. The destructor looks at
    // the class status too, so a lesson that was only prepared isn't left by it.
    entered_class_ = true;
    // Rebuilt at every entry, whatever the answer and the role.
    if (enter) after_report_ = [] { CBusiDataMgr::GetInstance()->SetPushUrl(GetCdnPushUrl()); };
    return done(result);
  }
  if (name == "BeginClass" || name == "QuerySubClassMemberReq") {
    LOG4CPLUS_DEBUG(logger_, name << "()");
    if (args.size() != 3) return reject("Invalid arguments; expecting three arguments");
    if (const char* failed = ReadArgs(args, {{U, kFirstUint}, {T, kSecondText}, {T, kThirdText}}, v)) {
      return reject(failed);
    }
    // Shares the checks with BeginClass because both take a number and two texts; it leaves no
    // follow-up step.
    if (name == "QuerySubClassMemberReq") return done(Sdk_QueryClassAllMemberNum(n(0), t(1), t(2)));
    const int result = Sdk_BeginClassReq(n(0), t(1), t(2));
    // Left for Execute to run once the call has been timed, whatever number the request returned.
    // It adds a publishing address only if AppDoc has CDN pushing switched on and the role is
    // teacher or assistant. The address is the one that EnterClassReq's own follow-up step stored.
    after_report_ = [this] {
      AppDoc* doc = AppDoc::GetInstance();
      const int role = CBusiDataMgr::GetInstance()->GetRole();
      if (!doc || !doc->GetCdnPushUse() || (role != kRoleTeacher && role != kRoleAssistant)) return;
      const std::string url = CBusiDataMgr::GetInstance()->GetPushUrl();
      if (vantor::IVideoSdk* video = vantor::IVideoSdk::GetIVideoSdk()) video->addPublishStreamUrl(url.c_str(), true);
      // The address carries the CDN signature: the log leaves it out.
      LOG4CPLUS_DEBUG(logger_, "addPublishStreamUrl " << HidePushSecret(url));
    };
    return done(result);
  }
  if (name == "EndClass") {
    if (args.size() != 4) return reject("Invalid arguments; expecting 4 arguments");
    if (const char* failed = ReadArgs(
            args, {{U, kFirstUint}, {T, kSecondText}, {T, kThirdText}, {I, "Invalid arguments; 4th expecting a int"}},
            v)) {
      return reject(failed);
    }
    // ReadArgs stored the int as a 64-bit pattern. The two casts bring it back, so -1 from the
    // page reaches the request as -1.
    return done(Sdk_EndClassReq(n(0), t(1), t(2), static_cast<int>(static_cast<std::int64_t>(n(3)))));
  }
  if (name == "SendMsgReq") {
    if (args.size() != 6) return reject("Invalid arguments; expecting six arguments");
    if (const char* failed = ReadArgs(args,
                                      {{U, kFirstUint},
                                       {T, kSecondText},
                                       {T, kThirdText},
                                       {T, "Invalid arguments; 4th expecting a string"},
                                       {T, "Invalid arguments; 5th expecting a string"},
                                       {U, "Invalid arguments; 6th expecting a uint"}},
                                      v)) {
      return reject(failed);
    }
    return done(Sdk_SendMsgReq(n(0), t(1), t(2), t(3), t(4), static_cast<unsigned int>(n(5))));
  }
  if (name == "LeaveBusinessServe") {
    // Leaves without a result: retval stays unset here and for updateVersion.
    data->LeaveBusiness(true);
    return Outcome::kDone;
  }
  if (name == "updateVersion") {
    ScheduleAppUpdateCheck();
    return Outcome::kDone;
  }
  return Outcome::kUnknown;
}

// Holds the requests that share one ending. A branch puts either a rejection into failed or the
// request's number into result, and the code after the chain turns that into the outcome. The
// request is sent only when failed is null.
V8SignalSDK::Outcome V8SignalSDK::Requests(const std::string& name, const CefV8ValueList& args,
                                           CefRefPtr<CefV8Value>& retval, std::string& rejection) {
  using namespace business;
  constexpr Kind D = Kind::kDigits, T = Kind::kText, U = Kind::kUint, S = Kind::kSignedDigits;
  std::vector<ArgValue> v;
  const char* failed = nullptr;
  int result = 0;
  auto n = [&v](size_t i) { return v[i].number; };
  auto t = [&v](size_t i) { return v[i].text.c_str(); };
  // Count checks come before any argument; ConfirmGroupReq's writes no line.
  auto count = [&](size_t wanted, const char* text, bool quiet = false) {
    if (args.size() == wanted) return Outcome::kDone;
    rejection = text;
    return quiet ? Outcome::kRejectedQuietly : Outcome::kRejected;
  };
  auto entry = [&] { LOG4CPLUS_DEBUG(logger_, name << "()"); };

  if (name == "GroupInitInfoReq") {
    entry();
    // The assignment inside the condition is intended: null means that all arguments passed.
    // Without a count check extra arguments are ignored, while a missing one is refused with its
    // own text.
    if (!(failed = ReadArgs(args, {{D, kFirstText}, {T, kSecondText}, {T, kThirdText}, {D, kForthText}}, v))) {
      result = Sdk_GroupInitInfoReq(n(0), t(1), t(2), n(3));
    }
  } else if (name == "GroupIconMetaReq") {
    entry();
    if (!(failed = ReadArgs(args, {{D, kFirstText}, {T, kSecondText}}, v))) result = Sdk_GroupIconMetaReq(n(0), t(1));
  } else if (name == "SetHeadIconReq") {
    entry();
    if (!(failed = ReadArgs(args, {{D, kFirstText}, {T, kSecondText}, {D, kThirdText}, {T, kForthText}}, v))) {
      result = Sdk_SetHeadIconReq(n(0), t(1), n(2), t(3));
    }
  } else if (name == "GetUserHeadIconInfoReq") {
    entry();
    if (!(failed = ReadArgs(args, {{D, "Invalid arguments; first expecting a uint"}, {T, kSecondText}}, v))) {
      result = Sdk_GetUserHeadIconInfoReq(n(0), t(1));
    }
  } else if (name == "GetCurrentUserGroupReq") {
    entry();
    if (!(failed = ReadArgs(args, {{D, kFirstText}, {T, kSecondText}}, v))) {
      result = Sdk_GetCurrentUserGroupReq(n(0), t(1));
    }
  } else if (name == "MatchUserGroupingReq") {
    entry();
    if (!(failed = ReadArgs(args, {{D, kFirstText}, {T, kSecondText}, {T, kThirdText}}, v))) {
      result = Sdk_MatchUserGroupingReq(n(0), t(1), t(2));
    }
  } else if (name == "ConfirmGroupReq") {
    entry();
    // The quiet form gives the page the exception but leaves the error line out of the log.
    if (Outcome o = count(6, "Invalid arguments; need 6 params", true); o != Outcome::kDone) return o;
    if (!(failed = ReadArgs(args,
                            {{D, kFirstText}, {T, kSecondText}, {D, kThirdText}, {T, kForthText},
                             {U, "Invalid arguments; fifth expecting a uint"},
                             {D, "Invalid arguments; sixth expecting a string int"}},
                            v))) {
      result = Sdk_ConfirmGroupReq(n(0), t(1), n(2), t(3), n(4), n(5));
    }
  } else if (name == "GiveLoveReq") {
    entry();
    if (!(failed = ReadArgs(args,
                            {{D, kFirstText}, {T, kSecondText}, {D, kThirdText},
                             {U, "Invalid arguments; forth expecting a uint"},
                             {D, "Invalid arguments; fifth expecting a uint"}},
                            v))) {
      result = Sdk_GiveLoveReq(n(0), t(1), n(2), n(3), n(4));
    }
  } else if (name == "GroupAggrInfoReq" || name == "GroupListInfoReq") {
    entry();
    // The two requests take the same arguments with the same rejections and differ only in the
    // function called.
    if (!(failed = ReadArgs(args, {{D, kFirstText}, {T, kSecondText}, {D, kThirdText}, {T, kForthText}}, v))) {
      result = name == "GroupAggrInfoReq" ? Sdk_GroupAggrInfoReq(n(0), t(1), n(2), t(3))
                                          : Sdk_GroupListReq(n(0), t(1), n(2), t(3));
    }
  } else if (name == "GetClassmateReq" || name == "GetSwitchReq") {
    const char* const text =
        "expecting 3 arguments, string number userId, string number groupId, string number productId";
    if (Outcome o = count(3, text); o != Outcome::kDone) return o;
    const bool classmate = name == "GetClassmateReq";
    // Both take three digit texts and share the count message, but their argument rejections are
    // worded differently, so the rule lists stay separate.
    failed = classmate ? ReadArgs(args,
                                  {{D, "Invalid arguments; first expecting a string number"},
                                   {D, "Invalid arguments; second expecting a string number"},
                                   {D, "Invalid arguments; third expecting a string number"}},
                                  v)
                       : ReadArgs(args, {{D, kFirstText}, {D, kSecondText}, {D, kThirdText}}, v);
    if (!failed) result = classmate ? Sdk_GetClassmateReq(n(0), n(1), n(2)) : Sdk_GetSwitchReq(n(0), n(1), n(2));
  } else if (name == "GetThumbUpReq") {
    entry();
    if (Outcome o = count(5, "Invalid arguments; expecting 5 args"); o != Outcome::kDone) return o;
    if (!(failed = ReadArgs(args, {{D, kFirstText}, {D, kSecondText}, {D, kThirdText}, {D, kForthText}, {T, kFifthText}},
                            v))) {
      result = Sdk_GetThumbUpReq(n(0), n(1), n(2), n(3), t(4));
    }
  } else if (name == "GetPokeReq") {
    entry();
    if (!(failed = ReadArgs(args,
                            {{D, kFirstText}, {T, kSecondText}, {D, kThirdText},
                             {T, "Invalid arguments; 4th expecting a string"}},
                            v))) {
      result = Sdk_GetPokeReq(n(0), t(1), n(2), t(3));
    }
  } else if (name == "GetVideoInfoReq") {
    const char* const text = "Invalid arguments; classid expecting a string number > 0";
    failed = ReadArgs(args, {{D, text}}, v);
    // The digit test accepts zero, so "0" and "000" are caught here and get the same text as a
    // wrong type.
    if (!failed && n(0) == 0) failed = text;
    if (!failed) result = Sdk_GetVideoInfoReq(n(0));
  } else if (name == "SendRedEnvelopeReq") {
    entry();
    // The rule order fixes the indexes used below: totalAmount is n(3) because it is the fourth
    // rule. Moving a rule without renumbering the call would send the wrong values, and nothing
    // would fail to compile.
    if (!(failed = ReadMembers(args,
                               {{"userId", U, "Invalid arguments; expeccting userId a uint"},
                                {"role", T, "Invalid arguments; expeccting role a string"},
                                {"count", U, "Invalid arguments; expeccting count a uint"},
                                {"totalAmount", U, "Invalid arguments; expeccting totalAmount a uint"},
                                {"envelopeId", U, "Invalid arguments; expeccting envelopeId a uint"},
                                {"pathId", U, "Invalid arguments; expeccting pathId a uint"},
                                {"actionId", U, "Invalid arguments; expeccting actionId a uint"}},
                               v))) {
      result = Sdk_SendRedEnvelopeReq(n(0), t(1), n(2), n(3), n(4), n(5), n(6));
    }
  } else if (name == "GrabRedEnvelopeReq") {
    entry();
    if (!(failed = ReadMembers(args,
                               {{"envelopeId", U, "Invalid arguments; expeccting envelopeId a uint"},
                                {"userId", U, "Invalid arguments; expeccting userId a uint"},
                                {"userName", T, "Invalid arguments; expeccting userName a string"},
                                {"groupId", U, "Invalid arguments; expeccting groupId a uint"}},
                               v))) {
      result = Sdk_GrabRedEnvelopeReq(n(0), n(1), t(2), n(3));
    }
  } else if (name == "RedEnvelopeInfoReq") {
    entry();
    if (!(failed = ReadMembers(args,
                               {{"userId", U, "Invalid arguments; expeccting userId a uint"},
                                {"role", T, "Invalid arguments; expeccting role a string"},
                                {"envelopeId", U, "Invalid arguments; expeccting envelopeId a uint"}},
                               v))) {
      result = Sdk_RedEnvelopeInfoReq(n(0), t(1), n(2));
    }
  } else if (name == "EOLAwardOpenReq") {
    entry();
    // Takes nothing from the page; any arguments are ignored.
    result = Sdk_EOLAwardOpenReq();
  } else if (name == "EOLPersonalGloryOpenReq") {
    entry();
    result = Sdk_EOLPersonalGloryOpenReq();
  } else if (name == "GetEOLGloryStatisticsReq" || name == "GetEOLPersonalGloryReq") {
    entry();
    if (Outcome o = count(1, "Invalid arguments; expecting 1 args"); o != Outcome::kDone) return o;
    const bool statistics = name == "GetEOLGloryStatisticsReq";
    // These ids are read as signed numbers. "18446744073709551615", which a kDigits rule accepts
    // as it is, is sent here as 9223372036854775807.
    if (!(failed = ReadArgs(args,
                            {{S, statistics ? "Invalid arguments; first expecting a String number"
                                            : "Invalid arguments; first expecting a String"}},
                            v))) {
      result = statistics ? Sdk_GetEOLGloryStatisticsReq(n(0)) : Sdk_GetEOLPersonalGloryReq(n(0));
    }
  } else if (name == "GetEOLGroupGloryReq") {
    entry();
    if (Outcome o = count(2, "Invalid arguments; expecting 2 args"); o != Outcome::kDone) return o;
    if (!(failed = ReadArgs(args,
                            {{S, "Invalid arguments; first expecting a IsString"},
                             {S, "Invalid arguments; 2nd expecting a String"}},
                            v))) {
      result = Sdk_GetEOLGroupGloryReq(n(0), n(1));
    }
  } else if (name == "GetEOLAwardReq") {
    entry();
    if (Outcome o = count(3, "Invalid arguments; expecting 3 args"); o != Outcome::kDone) return o;
    if (!(failed = ReadArgs(args,
                            {{S, "Invalid arguments; first expecting a String"},
                             {S, "Invalid arguments; 2nd expecting a String"},
                             {T, "Invalid arguments; 3rd expecting a String"}},
                            v))) {
      result = Sdk_GetEOLAwardReq(n(0), n(1), v[2].text);
    }
  } else if (name == "GetScoreRankReq") {
    entry();
    if (Outcome o = count(2, "Invalid arguments; expecting 2 args"); o != Outcome::kDone) return o;
    if (!(failed = ReadArgs(args,
                            {{S, "Invalid arguments; first expecting a String"},
                             {U, "Invalid arguments; 2nd expecting a UInt"}},
                            v))) {
      result = Sdk_GetScoreRankReq(n(0), n(1));
    }
  } else if (name == "LivePlatformAuthReq") {
    // Three is a minimum: further arguments are ignored. Setting failed first keeps ReadArgs from
    // running, so a short call gets this text instead of the one for the missing argument.
    if (args.size() < 3) failed = "Invalid arguments; expecting 3 params";
    if (!failed && !(failed = ReadArgs(args,
                                       {{U, "Invalid arguments; 1st param is uint"},
                                        {U, "Invalid arguments; 2nd param is uint"},
                                        {T, "Invalid arguments; 3rd param is string"}},
                                       v))) {
      // The page supplies only the two numbers and the text. The application version, the kit
      // version and the text from SignalSdkMacText are added here, so a page can't set them.
      const std::string app = CBusiDataMgr::GetInstance()->GetAppVersion();
      const std::string kit = GetUiKitVersion();
      const std::string mac = SignalSdkMacText();
      result = Sdk_LivePlatformAuthReq(n(0), n(1), t(2), "windows", "", app.c_str(), kit.c_str(), mac.c_str(), "",
                                       "", "");
    }
  } else if (name == "LivePlatformMuteReq") {
    if (args.size() < 3) failed = "Invalid arguments; expecting 3 params";
    if (!failed && !(failed = ReadArgs(args,
                                       {{U, "Invalid arguments; 1st param is uint"},
                                        {U, "Invalid arguments; 2nd param is uint"},
                                        {U, "Invalid arguments; 3rd param is uint"}},
                                       v))) {
      result = Sdk_LivePlatformMuteReq(n(0), n(1), n(2));
    }
  } else if (name == "SignInReq") {
    // These ids arrive as text but aren't tested for digits: "42abc" is sent as 42 and "abc" as 0.
    // Only a member that isn't a string is refused.
    constexpr Kind L = Kind::kLeadingNumber;
    if (!(failed = ReadMembers(args,
                               {{"userId", L, "Invalid arguments; expeccting userId a string"},
                                {"productId", L, "Invalid arguments; expeccting productId a string"},
                                {"liveId", L, "Invalid arguments; expeccting liveId a string"},
                                {"groupId", L, "Invalid arguments; expeccting groupId a string"}},
                               v))) {
      result = Sdk_SignInReq(n(0), n(1), n(2), n(3));
    }
  } else if (name == "H5PointReq") {
    constexpr Kind I = Kind::kInt;
    if (!(failed = ReadMembers(args,
                               {{"userId", I, "Invalid arguments; expeccting userId a int"},
                                {"classId", I, "Invalid arguments; expeccting classId a int"},
                                {"groupId", I, "Invalid arguments; expeccting groupId a int"},
                                {"schoolId", T, "Invalid arguments; expeccting schoolId a string"},
                                {"classCode", T, "Invalid arguments; expeccting classCode a string"},
                                {"data", T, "Invalid arguments; expeccting data a string"}},
                               v))) {
      // The launcher's entry text, as the kit stored it at entry.
      const std::string enter = ReadLocalStorageFile("crashCache");
      // The group id is the third member read but the last value passed, hence n(2) at the end.
      result = Sdk_SendPointReq(n(0), n(1), t(3), t(4), t(5), enter.c_str(), n(2));
    }
  } else if (name == "SetClassConfigReq") {
    if (args.empty()) failed = "Invalid arguments; expecting 1 params";
    if (!failed && !(failed = ReadArgs(args, {{T, "Invalid arguments; 1st param is string"}}, v))) {
      // The page sends only the configuration text. User, class, code and school are the ones
      // remembered from Login and from preparing or entering the class, so the request depends on
      // those calls having been made before.
      CBusiDataMgr* data = CBusiDataMgr::GetInstance();
      const std::string user = data->GetUserId();
      const std::string code = data->GetClassCode();
      const std::string school = data->GetSchoolId();
      result = Sdk_SetClassConfigReq(static_cast<std::uint64_t>(std::strtoll(user.c_str(), nullptr, 10)),
                                     data->GetClassId(), code.c_str(), school.c_str(), t(0));
    }
  } else {
    // Leaves before the shared ending, so an unrecognised name sets neither a result nor a
    // rejection.
    return Outcome::kUnknown;
  }
  // A rejected call never shows its result: the 0 from the start isn't returned, and the page gets
  // the exception in its place.
  if (failed) {
    rejection = failed;
    return Outcome::kRejected;
  }
  LOG4CPLUS_DEBUG(logger_, "返回值 : " << result);
  retval = CefV8Value::CreateInt(result);
  return Outcome::kDone;
}

// Starts a sign-in and resets the remembered class. The returned bool says only whether the SDK
// took the call; whether the user is signed in comes later through onLoginConnect.
V8SignalSDK::Outcome V8SignalSDK::Login(const CefV8ValueList& args, CefRefPtr<CefV8Value>& retval,
                                        std::string& rejection) {
  // Comes before the sign-in so the listeners are in place when the first answers arrive. It also
  // runs for a call whose arguments are then refused.
  business::RegisterClassListeners();
  // The chain keeps the first failure. The size test has to lead, because the later tests index
  // the list.
  const char* text = nullptr;
  if (args.size() < 2) {
    text = "Invalid arguments; expecting two arguments";
  } else if (!args[0]->IsUInt()) {
    text = "Invalid arguments; first expecting int";
  } else if (!args[1]->IsString()) {
    text = "Invalid arguments; second expecting string";
  } else if (args.size() > 2 && !args[2]->IsString()) {
    text = "Invalid arguments; third expecting string";
  }
  if (text) {
    rejection = text;
    return Outcome::kRejected;
  }
  const std::uint64_t user_id = args[0]->GetUIntValue();
  const std::string login_text = args[1]->GetStringValue();
  const std::string third = args.size() > 2 ? args[2]->GetStringValue() : std::string();
  CBusiDataMgr* data = CBusiDataMgr::GetInstance();
  // Clears the class of an earlier sign-in before the new one begins. A refused call has returned
  // by now and leaves these values untouched.
  data->SetClassId(0);
  data->SetUserClassId(0);
  data->SetMainClassId(0);
  const bool ok = SignalAdapter()->Login(user_id, login_text.c_str(), third.c_str());
  if (ok) {
    pulvar::CPulvarMgr::GetInstance()->PulvarLog("zud_login", 3, "GetIVantorSignalSdk()->Login", __LINE__, 6000000,
                                                 "Call sdk success!");
  } else {
    pulvar::CPulvarMgr::GetInstance()->PulvarLog("zud_login", 1, "GetIVantorSignalSdk()->Login", __LINE__, 6000001,
                                                 "Call sdk faild!!!");
  }
  LOG4CPLUS_DEBUG(logger_, "返回值 " << ok);
  retval = CefV8Value::CreateBool(ok);
  // Stored as number and as text even if the SDK didn't take the call. onLoginConnect writes the
  // text form again from the id the SDK reports.
  data->SetUserIdValue(user_id);
  data->SetUserId(std::to_string(user_id));
  data->SetLoginText(login_text);
  return Outcome::kDone;
}

V8SignalObserver* V8SignalObserver::GetInstance() {
  static V8SignalObserver* observer = new V8SignalObserver;  // lives as long as the process
  return observer;
}

// Receives the result of a sign-in, and also its later end. The code 200 is success and stores the
// user id as the SDK reports it; any other code leaves the stored id as it was and goes to the
// telemetry.
void V8SignalObserver::onLoginConnect(int code, unsigned long long user_id) {
  log4cplus::Logger logger = log4cplus::Logger::getInstance(logger_names::kV8SignalObserver);
  if (code == 200) {
    CBusiDataMgr::GetInstance()->SetUserId(std::to_string(user_id));
    pulvar::CPulvarMgr::GetInstance()->PulvarLog("zud_login", 3, "onLoginConnect", __LINE__, 6000000, "");
  } else {
    pulvar::CPulvarMgr::GetInstance()->PulvarLog("zud_login", 1, "onLoginConnect", __LINE__, 6000001,
                                                 "ErrorCode = " + std::to_string(code));
  }
  LOG4CPLUS_DEBUG(logger, "onLoginConnect(" << code << "," << user_id << ")");
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("onLoginConnect");
  message->GetArgumentList()->SetInt(0, code);
  message->GetArgumentList()->SetInt(1, static_cast<int>(static_cast<std::uint32_t>(user_id)));
  // The reason has to be set before LeaveBusiness so that it is in place when the class is left.
  // Leaving also comes before the broadcast, so the business layer has been told by the time pages
  // hear of it.
  if (code == kSignedInElsewhere) {
    UserClassStatusMgr::GetInstance()->SetClassReason(QOR_CLASS_REASON_LOGIN_ELSEWHERE);
    CBusiDataMgr::GetInstance()->LeaveBusiness(true);
  }
  // The observer belongs to the process and not to a page, so each live object gets the event and
  // passes it to its own page function, if it has one.
  V8SignalSDK::BroadcastSDKMessage(message);
}

// Broadcasts to the pages first and only then tells the business layer that this step of leaving
// is over. Off the renderer thread the broadcast merely queues the event, so NotifyLeaveStep may
// run before a page has seen it.
void V8SignalObserver::onLogout() {
  LOG4CPLUS_DEBUG(log4cplus::Logger::getInstance(logger_names::kV8SignalObserver), "onLogout()");
  V8SignalSDK::BroadcastSDKMessage(CefProcessMessage::Create("onLogout"));
  pulvar::CPulvarMgr::GetInstance()->PulvarLog("zud_Logout", 3, "onLogout", __LINE__, 0, "");
  CBusiDataMgr::GetInstance()->NotifyLeaveStep();
}

// Holds a counted reference, so the SDK object lives at least as long as a page function made with
// this handler.
V8SignalSDKHandler::V8SignalSDKHandler(CefRefPtr<V8SignalSDK> sdk)
    : sdk_(sdk), logger_(log4cplus::Logger::getInstance(logger_names::kV8SignalSDKHandler)) {
  LOG4CPLUS_DEBUG(logger_, Address(this) << " new V8SignalSDKHandler");
}

V8SignalSDKHandler::~V8SignalSDKHandler() { LOG4CPLUS_DEBUG(logger_, Address(this) << " delete V8SignalSDKHandler"); }

// Only passes the call on: checks, timing and logging are in the SDK object's Execute, and its
// false result for an unknown name goes back to CEF unchanged.
bool V8SignalSDKHandler::Execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
                                 CefRefPtr<CefV8Value>& retval, CefString& exception) {
  return sdk_->Execute(name, object, arguments, retval, exception);
}

}  // namespace client
