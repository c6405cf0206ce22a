// Initialisation and uninitialisation of the SDK.
#include "QorClient/QorClient.h"
#include "Utility/SdkFiles.h"
#include "client/CallBackTables.h"
#include "client/ClientQor.h"
#include "client/QuvsdkExport.h"
#include "servicecore/ServiceCore.h"

QUVSDK_API int QUVSDK_Initialize() {
  static const vantor::QorConferenceCallbacks kConference{};
  static const vantor::QorChatroomCallbacks kChatroom{};
  quvsdk::CClientQor& client = quvsdk::CClientQor::instance();
  client.m_AppPath = quvsdk::GetExeDir();
  client.m_bLoggedOut = 0;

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
  const int ret = unInitialize();
  client.WaitReceiveThreadStopped();
  return ret;
}
