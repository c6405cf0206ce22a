// Initialisation and uninitialisation of the SDK. The client object with
// its own callback tables and delivery threads builds on these; until then
// the application tables stay empty and every report is only logged.
#include "QorClient/QorClient.h"
#include "client/QuvsdkExport.h"
#include "servicecore/ServiceCore.h"

QUVSDK_API int QUVSDK_Initialize() {
  static const vantor::QorGeneralCallbacks kGeneral{};
  static const vantor::QorConferenceCallbacks kConference{};
  static const vantor::QorChatroomCallbacks kChatroom{};
  int ret = servicecoreInitialize(&kGeneral);
  if (ret != 0) return ret;
  if (vantor::ServiceCore* core = vantor::FlatLayerCore()) core->setEncryptEnabled(true);
  ret = vantor::servicecoreConferenceInterface(&kConference);
  if (ret != 0) return ret;
  return servicecoreChatroomInterface(&kChatroom);
}

QUVSDK_API int QUVSDK_UnInitialize() { return unInitialize(); }
