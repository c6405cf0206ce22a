// Initialisation and uninitialisation of the SDK.
#include "client/QuvsdkLifecycleExports.h"

#include <memory>
#include <mutex>

#include "QorClient/QorClient.h"
#include "QuvserviceManage/QuvserviceManage.h"
#include "Utility/QuvNetworkListManager.h"
#include "Utility/SdkFiles.h"
#include "Utility/SdkLog.h"
#include "Utility/SdkSystem.h"
#include "client/CallBackTables.h"
#include "client/ChatroomAdapters.h"
#include "client/ClassBusinessAdapters.h"
#include "client/ClientQor.h"
#include "client/ConferenceAdapters.h"
#include "client/QuvsdkExportShape.h"
#include "client/QuvsdkSettings.h"
#include "client/SdkAdapters.h"
#include "client/SnMgr.h"
#include "servicecore/ServiceCore.h"

namespace {

constexpr int kLogPointBase = 46000;

// Connectivity listening needs the network-list service of Vista (code 9)
// or later.
constexpr int kFirstListenerVersionCode = 9;

// Every call keeps its RTP flowing through NATs at this interval (seconds).
constexpr int32_t kRtpKeepaliveSeconds = 1;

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

// The content key must equal the servers' before anything is enciphered.
int SwitchEncryptionOn() {
  vantor::ServiceCore* core = vantor::FlatLayerCore();
  if (core != nullptr && core->serviceManager() != nullptr) {
    core->serviceManager()->setMessageContentKey(quvsdk::GetMessageContentKey());
  }
  return setEncryptEnabled(true);
}

}  // namespace

QUVSDK_API int QUVSDK_Initialize() {
  static const vantor::QorConferenceCallbacks kConference = quvsdk::ConferenceAdapterTable();
  static vantor::QorChatroomCallbacks kChatroom{};
  quvsdk::InstallChatroomAdapters(kChatroom);
  quvsdk::CClientQor& client = quvsdk::CClientQor::instance();
  client.m_bLoggedOut = 0;

  vantor::QorGeneralCallbacks& handlers = quvsdk::g_ServiceCoreCallBack;
  __atomic_store_n(&handlers.onShareDesktopCaptureErrCode, &quvsdk::CClientQor::onShareDesktopCaptureErrCode,
                   __ATOMIC_RELEASE);
  quvsdk::InstallClassBusinessAdapters();
  quvsdk::InstallConnectionAdapters(handlers);
  quvsdk::InstallMessageAdapters(handlers);
  quvsdk::InstallPresenceAdapters(handlers);
  quvsdk::InstallGroupAdapters(handlers);
  quvsdk::InstallCallAdapters(handlers);
  quvsdk::InstallMeetingAdapters(handlers);
  int ret = servicecoreInitialize(&handlers);
  if (ret != 0) return ret;

  const int encrypted = SwitchEncryptionOn();
  QUVSDK_LOG("      %s Ret3 = %d.\r\n", __FUNCTION__, encrypted);

  ret = vantor::servicecoreConferenceInterface(&kConference);
  QUVSDK_LOG("      %s Ret4 = %d.\r\n", __FUNCTION__, ret);
  if (ret != 0) return ret;

  // The chatroom's code is the result, but the rest is set up all the same.
  ret = servicecoreChatroomInterface(&kChatroom);
  QUVSDK_LOG("      %s chatRoom  Ret5 = %d.\r\n", __FUNCTION__, ret);

  client.m_AppPath = quvsdk::GetExeDir();
  QUVSDK_LOG("      %s m_AppPath:%s", __FUNCTION__, client.m_AppPath.c_str());
  setRtpKeepaliveInterval(kRtpKeepaliveSeconds, kRtpKeepaliveSeconds);
  StartConnectivityListener();
  client.StartReceiveThread();
  return ret;
}

QUVSDK_API int QUVSDK_UnInitialize() {
  quvsdk::CClientQor& client = quvsdk::CClientQor::instance();
  confirmMessageVersion(client.GetNewestVersion(client.GetVersionKey()));
  QUVSDK_LOG("      %s ", __FUNCTION__);
  client.RequestReceiveThreadStop();
  client.m_bLoggedOut = 1;
  quvsdk::g_nLoginReason.store(0);
  // The writer's lock lives on: a line may be on its way on another thread.
  if (quvsdk::IsSdkLogEnabled()) quvsdk::SetSdkLogEnabled(false);
  StopConnectivityListener();
  const int ret = unInitialize();
  // The core's last connection report may have come in while it closed.
  quvsdk::g_nLoginReason.store(0);
  client.WaitReceiveThreadStopped();
  // No answer of the closed core can come any more, and the next core's
  // serial numbers start over: its records must not meet these.
  quvsdk::CSnMgr::instance().ClearAll();
  return ret;
}
