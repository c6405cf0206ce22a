#include "VantorSignalSdkImpl.h"

#include <log4cplus/loggingmacros.h>

#include <atomic>
#include <mutex>

#include "AdapterSettings.h"
#include "QuvsdkCallbacks.h"
#include "QuvsdkLifecycleExports.h"
#include "QuvsdkLoginExports.h"

namespace vantor {
namespace {

std::atomic<VantorSignalSdkImpl*> g_instance{nullptr};
std::atomic<IVantorSignalEventHandler*> g_handler{nullptr};
std::mutex g_defaults_lock;
std::string g_default_app_id;     // guarded by g_defaults_lock
std::string g_default_app_token;  // guarded by g_defaults_lock
bool g_defaults_given = false;    // guarded by g_defaults_lock

log4cplus::Logger Logger() { return log4cplus::Logger::getInstance("VantorSignal"); }

void OnConnectState(_QuvConnectState state) {
  LOG4CPLUS_DEBUG(Logger(), "onConnectState(" << state.reason << ")");
  IVantorSignalEventHandler* handler = g_handler.load();
  if (!g_instance.load() || !handler) {
    LOG4CPLUS_DEBUG(Logger(), "onConnectState: no handler, dropped");
    return;
  }
  handler->onLoginConnect(state.reason, static_cast<unsigned long long>(state.userId));
}

void OnLogOut(int reason) {
  LOG4CPLUS_DEBUG(Logger(), "onLogOut(" << reason << ")");
  IVantorSignalEventHandler* handler = g_handler.load();
  if (!g_instance.load() || !handler) {
    LOG4CPLUS_DEBUG(Logger(), "onLogOut: no handler, dropped");
    return;
  }
  handler->onLogout();
}

}  // namespace

IVantorSignalSdk* IVantorSignalSdk::m_pIVantorSignalSdk = nullptr;

IVantorSignalSdk::IVantorSignalSdk() = default;
IVantorSignalSdk::~IVantorSignalSdk() = default;

IVantorSignalSdk* IVantorSignalSdk::GetIVantorSignalSdk() { return VantorSignalSdkImpl::GetInstance(); }

void IVantorSignalSdk::CloseIVantorSignalSdk() {
  LOG4CPLUS_DEBUG(Logger(), "CloseIVantorSignalSdk");
  VantorSignalSdkImpl::DestroyInstance();
  m_pIVantorSignalSdk = nullptr;
}

const char* IVantorSignalSdk::GetSDKVersion() { return nullptr; }

VantorSignalSdkImpl::VantorSignalSdkImpl() : logger_(Logger()) {
  std::lock_guard<std::mutex> guard(g_defaults_lock);
  // Without SetDefaultAppInfo the settings of the moment give them.
  app_id_ = g_defaults_given ? g_default_app_id : AdapterSetting("APP_ID");
  app_token_ = g_defaults_given ? g_default_app_token : AdapterSetting("APP_TOKEN");
}

VantorSignalSdkImpl* VantorSignalSdkImpl::GetInstance() {
  // Made and destroyed on the kit's renderer thread only.
  if (VantorSignalSdkImpl* instance = g_instance.load()) return instance;
  auto* instance = new VantorSignalSdkImpl;
  g_instance = instance;
  GeneralCallBackInterface general{};
  general.pfonLogOut = &OnLogOut;
  general.pfonConnectState = &OnConnectState;
  SetGeneralCallBackFuction(&general);
  QUVSDK_Initialize();
  LOG4CPLUS_DEBUG(instance->logger_, "GetSdkInstance()");
  return instance;
}

void VantorSignalSdkImpl::DestroyInstance() {
  LOG4CPLUS_DEBUG(Logger(), "DestroySdkInstance()");
  VantorSignalSdkImpl* instance = g_instance.exchange(nullptr);
  if (!instance) return;
  delete instance;
  QUVSDK_UnInitialize();
}

bool VantorSignalSdkImpl::Exists() { return g_instance.load() != nullptr; }

void VantorSignalSdkImpl::ResetForTesting() {
  g_handler = nullptr;
  std::lock_guard<std::mutex> guard(g_defaults_lock);
  g_default_app_id.clear();
  g_default_app_token.clear();
  g_defaults_given = false;
}

void VantorSignalSdkImpl::SetDefaultAppInfo(const std::string& app_id, const std::string& app_token) {
  std::lock_guard<std::mutex> guard(g_defaults_lock);
  g_default_app_id = app_id;
  g_default_app_token = app_token;
  g_defaults_given = true;
}

bool VantorSignalSdkImpl::SetAppInfo(const char* app_id, const char* app_token) {
  // The token stays out of the log.
  LOG4CPLUS_DEBUG(logger_, "SetAppInfo(" << (app_id ? app_id : "") << ", ***)");
  app_id_ = app_id ? app_id : "";
  app_token_ = app_token ? app_token : "";
  return true;
}

bool VantorSignalSdkImpl::Login(unsigned long long ssoid, const char* user_name, const char* second_text) {
  LoginInfo info{};
  info.authType = 1;
  info.ssoid = ssoid;
  info.userName = user_name;
  info.realName = second_text;
  info.appId = app_id_.c_str();
  info.token = app_token_.c_str();
  info.timestamp = "";
  LOG4CPLUS_DEBUG(logger_, "Login(" << ssoid << ", " << (user_name ? user_name : "") << ", "
                                     << (second_text ? second_text : "") << ")");
  const int ret = ::Login(&info, "1.0");
  if (ret != 0) LOG4CPLUS_DEBUG(logger_, "Login refused: " << ret);
  return ret == 0;
}

bool VantorSignalSdkImpl::Logout() {
  LOG4CPLUS_DEBUG(logger_, "Logout()");
  const int ret = ::Logout();
  return ret == 0;
}

bool VantorSignalSdkImpl::SetLogFilter(int level, const char* path) {
  LOG4CPLUS_DEBUG(logger_, "SetLogFilter(" << level << ", " << (path ? path : "") << ")");
  SetTraceFlag(level, path);
  return true;
}

void VantorSignalSdkImpl::SetEventHandler(IVantorSignalEventHandler* handler) {
  LOG4CPLUS_DEBUG(logger_, "SetEventHandler(" << static_cast<void*>(handler) << ")");
  if (handler) g_handler = handler;
}

}  // namespace vantor
