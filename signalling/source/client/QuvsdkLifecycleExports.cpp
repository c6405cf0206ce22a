// Initialisation and uninitialisation of the SDK.
#include <memory>
#include <mutex>

#include "QorClient/QorClient.h"
#include "Utility/QuvNetworkListManager.h"
#include "Utility/SdkFiles.h"
#include "Utility/SdkLog.h"
#include "Utility/SdkSystem.h"
#include "client/CallBackTables.h"
#include "client/ClientQor.h"
#include "client/QuvsdkExport.h"
#include "servicecore/ServiceCore.h"

namespace {

// Connectivity listening needs the network-list service of Vista (code 9)
// or later.
constexpr int kFirstListenerVersionCode = 9;

std::mutex g_listenerLock;
std::unique_ptr<quvsdk::QuvNetworkListManager> g_pNetworkListManager;  // guarded by g_listenerLock

void StartConnectivityListener() {
  char name[128];
  int code = 0;
  quvsdk::GetOsVersionName(name, sizeof name, &code);
  if (code < kFirstListenerVersionCode) return;
  std::lock_guard<std::mutex> guard(g_listenerLock);
  if (g_pNetworkListManager) return;
  g_pNetworkListManager = std::make_unique<quvsdk::QuvNetworkListManager>();
  g_pNetworkListManager->init();
}

void StopConnectivityListener() {
  std::unique_ptr<quvsdk::QuvNetworkListManager> listener;
  {
    std::lock_guard<std::mutex> guard(g_listenerLock);
    listener = std::move(g_pNetworkListManager);
  }
  if (listener) listener->uninit();
}

}  // namespace

QUVSDK_API int QUVSDK_Initialize() {
  static const vantor::QorConferenceCallbacks kConference{};
  static const vantor::QorChatroomCallbacks kChatroom{};
  quvsdk::CClientQor& client = quvsdk::CClientQor::instance();
  client.m_AppPath = quvsdk::GetExeDir();
  client.m_bLoggedOut = 0;
  StartConnectivityListener();

  vantor::QorGeneralCallbacks& handlers = quvsdk::g_ServiceCoreCallBack;
  __atomic_store_n(&handlers.onShareDesktopCaptureErrCode, &quvsdk::CClientQor::onShareDesktopCaptureErrCode,
                   __ATOMIC_RELEASE);
  int ret = servicecoreInitialize(&handlers);
  if (ret != 0) return ret;
  if (vantor::ServiceCore* core = vantor::FlatLayerCore()) core->setEncryptEnabled(true);
  ret = vantor::servicecoreConferenceInterface(&kConference);
  if (ret != 0) return ret;
  ret = servicecoreChatroomInterface(&kChatroom);
  if (ret != 0) return ret;
  client.StartReceiveThread();
  return 0;
}

QUVSDK_API int QUVSDK_UnInitialize() {
  quvsdk::CClientQor& client = quvsdk::CClientQor::instance();
  client.m_bLoggedOut = 1;
  client.RequestReceiveThreadStop();
  if (quvsdk::IsSdkLogEnabled()) quvsdk::SetSdkLogEnabled(false);
  StopConnectivityListener();
  const int ret = unInitialize();
  quvsdk::g_nLoginReason.store(0);
  client.WaitReceiveThreadStopped();
  return ret;
}
