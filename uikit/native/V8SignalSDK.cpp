#include "native/V8SignalSDK.h"

#include <log4cplus/loggingmacros.h>

#include <atomic>
#include <chrono>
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
#include "native/ElapsedTimer.h"
#include "native/ModuleLoggers.h"
#include "native/V8ValueConvert.h"
#include "native/pulvar/CPulvarMgr.h"
#include "native/V8UserInfo.h"
#include "native/usercenter/UserCenter.h"
#include "native/userstatus/UserClassStatusMgr.h"
#include "native/v8ContextIdScope.h"

namespace client {
namespace {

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

std::string Address(const void* object) {
  return std::to_string(static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(object)));
}

std::uint64_t ThreadId() { return std::hash<std::thread::id>()(std::this_thread::get_id()); }

// Live objects by address, with the id each was made with.
std::mutex g_live_lock;
std::map<V8SignalSDK*, std::uint64_t>& Live() {
  static std::map<V8SignalSDK*, std::uint64_t> live;  // guarded by g_live_lock
  return live;
}
std::atomic<std::uint64_t> g_last_id{0};

std::mutex g_refresh_lock;
V8SignalSDK::WallClock g_wall_clock;  // guarded by g_refresh_lock
V8SignalSDK::Sleeper g_sleep;         // guarded by g_refresh_lock
std::int64_t g_last_refresh = 0;      // renderer main thread

std::atomic<vantor::IVantorSignalSdk*> g_adapter_for_testing{nullptr};

// The code with which the SDK reports that a server message ended the
// sign-in (the user signed in elsewhere).
constexpr int kSignedInElsewhere = 171147;

// Every fetch installs the one observer, so it is in place before any
// sign-in can answer.
vantor::IVantorSignalSdk* SignalAdapter() {
  vantor::IVantorSignalSdk* adapter = g_adapter_for_testing.load();
  if (!adapter) adapter = vantor::IVantorSignalSdk::GetIVantorSignalSdk();
  adapter->SetEventHandler(V8SignalObserver::GetInstance());
  return adapter;
}

std::int64_t WallSeconds() {
  {
    std::lock_guard<std::mutex> guard(g_refresh_lock);
    if (g_wall_clock) return g_wall_clock();
  }
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void SleepSeconds(int seconds) {
  V8SignalSDK::Sleeper sleep;
  {
    std::lock_guard<std::mutex> guard(g_refresh_lock);
    sleep = g_sleep;
  }
  if (sleep) return sleep(seconds);
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
}

}  // namespace

V8SignalSDK::V8SignalSDK(ClientAppRenderer::DelegateSet* delegates, CefRefPtr<CefBrowser> browser,
                         std::int64_t renderer_id)
    : ClientAppRenderer::Delegate(delegates),
      logger_(log4cplus::Logger::getInstance(logger_names::kV8SignalSDK)),
      renderer_id_(renderer_id),
      id_(++g_last_id),
      browser_(browser) {
  if (vantor::IVantorSignalSdk* adapter = g_adapter_for_testing.load()) {
    adapter->SetEventHandler(V8SignalObserver::GetInstance());
  } else if (vantor::VantorSignalSdkImpl::Exists()) {
    SignalAdapter();
  }
  LOG4CPLUS_DEBUG(logger_, Address(this) << " new V8SignalSDK");
}

V8SignalSDK::~V8SignalSDK() {
  RemoveLiveInstance(this);
  LOG4CPLUS_DEBUG(logger_, Address(this) << " delete V8SignalSDK. contextid = " << renderer_id_);
}

CefRefPtr<CefV8Value> V8SignalSDK::CreateScriptObject() {
  AddLiveInstance(this);
  CefRefPtr<CefV8Value> object = CefV8Value::CreateObject(this, this);
  CefRefPtr<V8SignalSDKHandler> handler = new V8SignalSDKHandler(this);
  for (const char* method : kMethods) {
    object->SetValue(method, CefV8Value::CreateFunction(method, handler.get()), V8_PROPERTY_ATTRIBUTE_NONE);
  }
  return object;
}

bool V8SignalSDK::AddLiveInstance(V8SignalSDK* object) {
  std::lock_guard<std::mutex> guard(g_live_lock);
  return Live().emplace(object, object->id_).second;
}

bool V8SignalSDK::RemoveLiveInstance(V8SignalSDK* object) {
  std::lock_guard<std::mutex> guard(g_live_lock);
  return Live().erase(object) > 0;
}

bool V8SignalSDK::IsLiveInstance(V8SignalSDK* object, std::uint64_t id) {
  std::lock_guard<std::mutex> guard(g_live_lock);
  auto it = Live().find(object);
  return it != Live().end() && it->second == id;
}

void V8SignalSDK::BroadcastSDKMessage(CefRefPtr<CefProcessMessage> message) {
  std::vector<std::pair<V8SignalSDK*, std::uint64_t>> members;
  {
    std::lock_guard<std::mutex> guard(g_live_lock);
    members.assign(Live().begin(), Live().end());
  }
  for (const auto& [object, id] : members) OnProcessSDKMessage(object, id, message);
}

void V8SignalSDK::ForgetContext(std::int64_t renderer_id) {
  // Renderer main thread, where the objects are also let go.
  std::vector<V8SignalSDK*> objects;
  {
    std::lock_guard<std::mutex> guard(g_live_lock);
    for (const auto& [object, id] : Live()) {
      if (object->renderer_id_ == renderer_id) objects.push_back(object);
    }
  }
  for (V8SignalSDK* object : objects) object->page_functions_.clear();
}

void V8SignalSDK::OnResponse(const char* name, const char* json, int code, int serial) {
  if (!name || !*name) return;
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(name);
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  args->SetString(0, json ? json : "");
  args->SetInt(1, code);
  if (serial != -1) args->SetInt(2, serial);
  OnProcessSDKMessage(this, id_, message);
}

void V8SignalSDK::OnProcessSDKMessage(V8SignalSDK* object, std::uint64_t id, CefRefPtr<CefProcessMessage> message) {
  if (!message) return;
  if (!CefCurrentlyOn(TID_RENDERER)) {
    CefPostTask(TID_RENDERER, qor::cef::MakeTask([object, id, message] { OnProcessSDKMessage(object, id, message); }));
    return;
  }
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
  v8ContextIdScope scope(renderer_id_);
  if (!scope.IsValid()) {
    LOG4CPLUS_WARN(logger_, "OnProcessSDKMessage context is nullptr. maybe has released " << name);
    return;
  }
  auto it = page_functions_.find(name);
  if (it == page_functions_.end() || !it->second || !it->second->IsFunction()) return;
  CefRefPtr<CefV8Value> function = it->second;
  ElapsedTimer timer(kSlowCallMs);
  function->ExecuteFunctionWithContext(scope.context(), nullptr, ListValueToV8Values(message->GetArgumentList()));
  if (timer.IsOverThreshold()) {
    LOG4CPLUS_WARN(logger_, "V8SignalSDK::OnProcessSDKMessage " << name << " CefThread Elapsed "
                                                                << timer.GetElapsedMs());
  }
}

bool V8SignalSDK::OnProcessMessageReceived(CefRefPtr<ClientAppRenderer>, CefRefPtr<CefBrowser> browser, CefProcessId,
                                           CefRefPtr<CefProcessMessage> message) {
  const std::string name = message->GetName();
  LOG4CPLUS_DEBUG(logger_, "OnProcessMessageReceived: " << name);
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
  if (status != 1) {
    LOG4CPLUS_DEBUG(logger_, "onOSStatusChanged: Nothing to do");
    return;
  }
  LOG4CPLUS_DEBUG(logger_, "onOSStatusChanged: Waiting ..., Sleep " << delay_seconds << "s !");
  if (delay_seconds > 0) SleepSeconds(delay_seconds);
  LOG4CPLUS_DEBUG(logger_, "onOSStatusChanged: refreshClient");
  refreshClient(browser);
}

void V8SignalSDK::refreshClient(CefRefPtr<CefBrowser> browser) {
  if (!CefCurrentlyOn(TID_RENDERER)) {
    CefRefPtr<V8SignalSDK> self(this);
    CefPostTask(TID_RENDERER, qor::cef::MakeTask([self, browser] { self->refreshClient(browser); }));
    return;
  }
  pulvar::CPulvarMgr::GetInstance()->PulvarLog("zud_refresh", 1, "refreshClient", __LINE__, 0, "");
  LOG4CPLUS_DEBUG(logger_, "call refresh: brower " << (browser ? browser->GetIdentifier() : 0));
  const std::int64_t now = WallSeconds();
  const std::int64_t difference = now - g_last_refresh;
  LOG4CPLUS_DEBUG(logger_, "Execute RefreshClient: " << difference << ", " << now << ", " << g_last_refresh);
  if (difference < kRefreshGuardSeconds) {
    LOG4CPLUS_DEBUG(logger_, "Execute RefreshClient too quick.");
    return;
  }
  g_last_refresh = now;
  LOG4CPLUS_DEBUG(logger_, "onRefreshClient: do something before");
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

void V8SignalSDK::ResetRefreshForTesting() { g_last_refresh = 0; }

bool V8SignalSDK::Get(const CefString&, CefRefPtr<CefV8Value>, CefRefPtr<CefV8Value>&, CefString&) { return false; }

bool V8SignalSDK::Set(const CefString& name, CefRefPtr<CefV8Value>, CefRefPtr<CefV8Value> value,
                      CefString& exception) {
  LOG4CPLUS_DEBUG(logger_, "Set " << name);
  if (!IsEvent(name)) return false;
  if (value && value->IsFunction()) {
    page_functions_[name] = value;
  } else {
    exception = "Invalid attribute, must a function";
  }
  return true;
}

bool V8SignalSDK::Get(int, CefRefPtr<CefV8Value>, CefRefPtr<CefV8Value>&, CefString&) { return false; }
bool V8SignalSDK::Set(int, CefRefPtr<CefV8Value>, CefRefPtr<CefV8Value>, CefString&) { return false; }

bool V8SignalSDK::Execute(const CefString& name, CefRefPtr<CefV8Value>, const CefV8ValueList& arguments,
                          CefRefPtr<CefV8Value>& retval, CefString& exception) {
  const std::string params = V8ValuesToJson(arguments);
  LOG4CPLUS_DEBUG(logger_, "Execute " << name << "(" << params << ")");
  ElapsedTimer timer(kSlowCallMs);
  const std::string method = name;
  std::string rejection;
  const Outcome outcome = Dispatch(method, arguments, retval, rejection);
  switch (outcome) {
    case Outcome::kUnknown:
      return false;
    case Outcome::kRejected:
      exception = rejection;
      LOG4CPLUS_ERROR(logger_, rejection);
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
  return true;
}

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
    const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    const bool ok = SignalAdapter()->SetLogFilter(static_cast<int>(level), file.c_str());
    LOG4CPLUS_DEBUG(logger_, "返回值 " << ok);
    retval = CefV8Value::CreateBool(ok);
    return Outcome::kDone;
  }
  if (name == "GetSDKVersion") {
    LOG4CPLUS_DEBUG(logger_, "GetSDKVersion()");
    const char* version = vantor::IVantorSignalSdk::GetSDKVersion();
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
    UserClassStatusMgr::GetInstance()->SetClassReason(QOR_CLASS_REASON_REFRESH);
    CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
    refreshClient(context ? context->GetBrowser() : browser_);
    return Outcome::kDone;
  }
  if (name == "SearchMember") {
    LOG4CPLUS_DEBUG(logger_, "SearchMember()");
    if (args.size() != 1 || !args[0]->IsUInt()) return reject("Invalid arguments; argument expecting a uint");
    char member[512] = {0};
    ::SearchMember(args[0]->GetUIntValue(), member);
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
    const std::int64_t id = std::strtoll(text.c_str(), nullptr, 10);
    const std::int64_t context_id = renderer_id_;
    CefRefPtr<CefV8Value> function = args[1];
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
  // The other methods come with their own families.
  return Outcome::kUnknown;
}

V8SignalSDK::Outcome V8SignalSDK::Login(const CefV8ValueList& args, CefRefPtr<CefV8Value>& retval,
                                        std::string& rejection) {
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
  data->SetUserIdValue(user_id);
  data->SetUserId(std::to_string(user_id));
  data->SetLoginText(login_text);
  return Outcome::kDone;
}

V8SignalObserver* V8SignalObserver::GetInstance() {
  static V8SignalObserver* observer = new V8SignalObserver;  // lives as long as the process
  return observer;
}

void V8SignalObserver::onLoginConnect(int code, unsigned long long user_id) {
  log4cplus::Logger logger = log4cplus::Logger::getInstance(logger_names::kV8SignalSDK);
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
  if (code == kSignedInElsewhere) {
    UserClassStatusMgr::GetInstance()->SetClassReason(QOR_CLASS_REASON_LOGIN_ELSEWHERE);
  }
  V8SignalSDK::BroadcastSDKMessage(message);
}

void V8SignalObserver::onLogout() {
  LOG4CPLUS_DEBUG(log4cplus::Logger::getInstance(logger_names::kV8SignalSDK), "onLogout()");
  V8SignalSDK::BroadcastSDKMessage(CefProcessMessage::Create("onLogout"));
  pulvar::CPulvarMgr::GetInstance()->PulvarLog("zud_Logout", 3, "onLogout", __LINE__, 0, "");
  CBusiDataMgr::GetInstance()->NotifyLeaveStep();
}

V8SignalSDKHandler::V8SignalSDKHandler(CefRefPtr<V8SignalSDK> sdk)
    : sdk_(sdk), logger_(log4cplus::Logger::getInstance(logger_names::kV8SignalSDKHandler)) {
  LOG4CPLUS_DEBUG(logger_, Address(this) << " new V8SignalSDKHandler");
}

V8SignalSDKHandler::~V8SignalSDKHandler() { LOG4CPLUS_DEBUG(logger_, Address(this) << " delete V8SignalSDKHandler"); }

bool V8SignalSDKHandler::Execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
                                 CefRefPtr<CefV8Value>& retval, CefString& exception) {
  return sdk_->Execute(name, object, arguments, retval, exception);
}

}  // namespace client
