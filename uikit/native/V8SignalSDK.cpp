#include "native/V8SignalSDK.h"

#include <log4cplus/loggingmacros.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "KitFolders.h"
#include "cef/cef_parser.h"
#include "cef/cef_task.h"
#include "cef/shared/renderer/qor_message.h"
#include "native/ElapsedTimer.h"
#include "native/ModuleLoggers.h"
#include "native/V8ValueConvert.h"
#include "native/pulvar/CPulvarMgr.h"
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
  (void)exception;
  if (name == "GetVersion") {
    retval = CefV8Value::CreateString(GetUiKitVersion());
    return true;
  }
  if (name == "GetSDKVersion") {
    LOG4CPLUS_DEBUG(logger_, "GetSDKVersion()");
    // The signal adapter gives no version text.
    const std::string text;
    LOG4CPLUS_DEBUG(logger_, "返回值 " << text);
    retval = CefV8Value::CreateString(text);
  } else {
    // The other methods come with their own families.
    return false;
  }
  if (timer.IsOverThreshold()) {
    LOG4CPLUS_WARN(logger_, "V8SignalSDK::Execute  " << name << " H5CallCpp Elapsed " << timer.GetElapsedMs());
    pulvar::CPulvarMgr::GetInstance()->PulvarJsCallTimeout(name, __LINE__, params, ThreadId(),
                                                           static_cast<int>(timer.GetElapsedMs()));
  }
  return true;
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
