// Call and media adapters of the client object: the service core calls
// them on the thread that reports the event.
#include "Utility/SdkLog.h"
#include "client/CallBackTables.h"
#include "client/ClientQor.h"

namespace quvsdk {

void CClientQor::onShareDesktopCaptureErrCode(const char* callId, const char* conferenceId, int errCode) {
  static constexpr const char* kName = "quvsdk::CClientQor::onShareDesktopCaptureErrCode";
  WriteSdkLog(__LINE__, "      %s onShareDesktopCaptureErrCode ", kName);
  const VoIPCallBackInterface* table = g_VoipCallBackInterface.load(std::memory_order_acquire);
  if (!CheckCallBackInterface(table, kGroupVoip)) return;
  if (table->pfonShareDesktopCaptureErrCode == nullptr) {
    WriteSdkLog(__LINE__, "      %s, pfonShareDesktopCaptureErrCode == NULL", kName);
    return;
  }
  WriteSdkLog(__LINE__, "      pfonShareDesktopCaptureErrCode%s, ", kName);
  table->pfonShareDesktopCaptureErrCode(callId, conferenceId, errCode);
}

}  // namespace quvsdk
