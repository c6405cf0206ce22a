#include "VantorSignalSdkImpl.h"

#include <log4cplus/loggingmacros.h>

#include <atomic>
#include <mutex>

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

IVantorSignalSdk* IVantorSignalSdk::GetIVantorSignalSdk() { return VantorSignalSdkImpl::GetInstance(); }

void IVantorSignalSdk::CloseIVantorSignalSdk() {
  LOG4CPLUS_DEBUG(Logger(), "CloseIVantorSignalSdk");
  VantorSignalSdkImpl::DestroyInstance();
}

const char* IVantorSignalSdk::GetSDKVersion() { return nullptr; }

VantorSignalSdkImpl::VantorSignalSdkImpl() : logger_(Logger()) {
  std::lock_guard<std::mutex> guard(g_defaults_lock);
  app_id_ = g_default_app_id;
  app_token_ = g_default_app_token;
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
  const int ret = QUVSDK_Initialize();
  LOG4CPLUS_DEBUG(instance->logger_, "GetSdkInstance() " << ret);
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

void VantorSignalSdkImpl::SetDefaultAppInfo(const std::string& app_id, const std::string& app_token) {
  std::lock_guard<std::mutex> guard(g_defaults_lock);
  g_default_app_id = app_id;
  g_default_app_token = app_token;
}

bool VantorSignalSdkImpl::SetAppInfo(const char* app_id, const char* app_token) {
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
  const int ret = ::Login(&info, "1.0");
  LOG4CPLUS_DEBUG(logger_, "Login(" << ssoid << ") " << ret);
  return ret == 0;
}

bool VantorSignalSdkImpl::Logout() {
  const int ret = ::Logout();
  LOG4CPLUS_DEBUG(logger_, "Logout() " << ret);
  return ret == 0;
}

bool VantorSignalSdkImpl::SetLogFilter(int level, const char* path) {
  SetTraceFlag(level, path);
  return true;
}

void VantorSignalSdkImpl::SetEventHandler(IVantorSignalEventHandler* handler) {
  if (handler) g_handler = handler;
}

}  // namespace vantor
