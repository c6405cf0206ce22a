// Connection, logout, REST-command and telemetry adapters of the client
// object. The service core calls them on its own threads; connection state
// and logout reach the application there, the REST answer on a delivery
// thread.
#include <cjson/cJSON.h>

#include <string>

#include "Utility/JsonParse.h"
#include "Utility/SdkFiles.h"
#include "Utility/SdkLog.h"
#include "Utility/SdkLogMask.h"
#include "client/CallBackTables.h"
#include "client/ClassBusinessAdapters.h"
#include "client/ClientQor.h"
#include "client/SdkAdapters.h"

namespace quvsdk {
namespace {

constexpr int kLogPointBase = 47000;

constexpr int kReasonConnecting = 100;
constexpr int kReasonConnected = 200;
constexpr int kReasonKickedOff = 171147;
constexpr int kReasonRefused = 171148;

constexpr int32_t kStateConnected = 0;
constexpr int32_t kStateConnecting = 1;
constexpr int32_t kStateFailed = 2;
constexpr int32_t kStateKickedOff = 3;
constexpr int32_t kStateRefused = 4;

// The second form of the trace-switch line from this SDK trace level on.
constexpr int32_t kVerboseTraceLevel = 100;

const char* OrSpace(const char* text) { return text != nullptr ? text : " "; }

const GeneralCallBackInterface* GeneralTable() {
  const GeneralCallBackInterface* table = g_GeneralCallBackInterface.load(std::memory_order_acquire);
  return CheckCallBackInterface(table, kGroupGeneral) ? table : nullptr;
}

int32_t StateOfReason(int reason) {
  switch (reason) {
    case kReasonKickedOff:
      return kStateKickedOff;
    case kReasonRefused:
      return kStateRefused;
    case kReasonConnecting:
      return kStateConnecting;
    default:
      return kStateFailed;
  }
}

}  // namespace

void CClientQor::onConnect(uint32_t clientNo, int reason, const char* json, int autoReconnect) {
  static constexpr const char* kName = "quvsdk::CClientQor::onConnect";
  g_nLoginReason.store(reason);
  const GeneralCallBackInterface* table = GeneralTable();
  if (table == nullptr) return;
  WriteSdkLog(kLogPointBase + __LINE__, "      %s clientNo:%d,reason:%d, jsonString:%s, autoReconnect:%d", kName,
              static_cast<int>(clientNo), reason, json != nullptr ? LogJson(json).c_str() : "null", autoReconnect);

  CClientQor& client = instance();
  _QuvConnectState state{kStateConnecting, kReasonConnected, 0};
  LoginResult info;
  bool filled = false;
  if (reason == kReasonConnected) {
    client.m_bSyncing = 0;
    cJSON* root = CJsonParse::Parse(json);
    filled = CJsonParse::JsonToLoginResult(root, &info);
    cJSON_Delete(root);
    state.state = filled && info.authState == 1 ? kStateKickedOff : kStateConnected;
  } else {
    state.state = StateOfReason(reason);
  }
  state.reason = reason;
  state.userId = info.userId;
  if (filled) {
    client.SetLinkId(info.linkid);
    client.m_nSyncGapVersion = static_cast<uint64_t>(info.version);
    client.m_bOfflineBacklogOpen = 1;
    if (info.authState == 1 && table->pfonLogInfo != nullptr) table->pfonLogInfo(info.kickoffText.c_str());
  }
  if (table->pfonConnectState != nullptr) table->pfonConnectState(state);
  if (filled && table->pfonSoftVersion != nullptr) {
    table->pfonSoftVersion(info.softVersion.c_str(), info.updateMode, info.updatedesc.c_str());
  }
}

void CClientQor::onLogInfo(const char* text) {
  const GeneralCallBackInterface* table = g_GeneralCallBackInterface.load(std::memory_order_acquire);
  if (table != nullptr && table->pfonLogInfo != nullptr) table->pfonLogInfo(text);
}

void CClientQor::onLogOut(uint32_t clientNo, int reason) {
  static constexpr const char* kName = "quvsdk::CClientQor::onLogOut";
  g_nLoginReason.store(0);
  WriteSdkLog(kLogPointBase + __LINE__, "      %s  clientNo:%d, reason:%d", kName, static_cast<int>(clientNo), reason);
  const GeneralCallBackInterface* table = GeneralTable();
  if (table != nullptr && table->pfonLogOut != nullptr) table->pfonLogOut(reason);
}

void CClientQor::onSendCmdToRest(uint32_t clientNo, int reason) {
  static constexpr const char* kName = "quvsdk::CClientQor::onSendCmdToRest";
  const GeneralCallBackInterface* table = GeneralTable();
  if (table == nullptr) return;
  WriteSdkLog(kLogPointBase + __LINE__, "      %s clientNo:%d, reason:%d", kName, static_cast<int>(clientNo), reason);
  if (table->pfonSendCmdToRest == nullptr) return;
  CCallBackEvent event;
  event.code = kEvtSendCmdToRest;
  event.clientNo = clientNo;
  event.reason = reason;
  CClientQor& client = instance();
  client.InsertCallBackQueue(std::move(event));
  client.StartCallBackDelivery();
}

void onSendCmdToRestProc(CClientQor*, CCallBackEvent& event) {
  static constexpr const char* kName = "quvsdk::CClientQor::onSendCmdToRestProc";
  WriteSdkLog(kLogPointBase + __LINE__, "      %s  clientNo:%d, reason:%d", kName, static_cast<int>(event.clientNo),
              event.reason);
  const GeneralCallBackInterface* table = g_GeneralCallBackInterface.load(std::memory_order_acquire);
  if (table != nullptr && table->pfonSendCmdToRest != nullptr) table->pfonSendCmdToRest(event.clientNo, event.reason);
}

void CClientQor::onReportDevice(uint32_t clientNo, int reason) {
  static constexpr const char* kName = "quvsdk::CClientQor::onReportDevice";
  WriteSdkLog(kLogPointBase + __LINE__, "      %s  clientNo:%u, reason:%d", kName, clientNo, reason);
  if (GeneralTable() == nullptr) return;
  WriteSdkLog(kLogPointBase + __LINE__, "end      %s  clientNo:%u, reason:%d", kName, clientNo, reason);
}

void CClientQor::onReceiveServerEnableTrace(int enable, int level, int policy, int64_t) {
  static constexpr const char* kName = "quvsdk::CClientQor::onReceiveServerEnableTrace";
  // Renames the writer's next file; level and the on/off switch stay the
  // application's.
  SetSdkLogServerTrace(enable != 0);
  std::string file = GetSdkLogCurrentPath();
  if (file.empty()) file = GetExePath(false) + ".log";
  const uint8_t on = static_cast<uint8_t>(enable);
  if (instance().m_nTraceLevel >= kVerboseTraceLevel) {
    WriteSdkLog(kLogPointBase + __LINE__, "      %s111111111111 enable:%d, level:%d, policy:%d, :%s", kName, on, level,
                policy, file.c_str());
  } else {
    WriteSdkLog(kLogPointBase + __LINE__, "      %s enable:%d, level:%d, policy:%d, :%s", kName, on, level, policy,
                file.c_str());
  }
}

void CClientQor::onPulvarReport(const char* tag, int level, int code, const char* msg, const char* exData) {
  static constexpr const char* kName = "quvsdk::CClientQor::onPulvarReport";
  WriteSdkLog(kLogPointBase + __LINE__, "      %s, tag:%s, level:%d,code:%d, msg:%s, exData:%s", kName, OrSpace(tag),
              level, code, OrSpace(msg), OrSpace(exData));
  const ClassCallBackInterface* table = g_ClassCallBackInterface.load(std::memory_order_acquire);
  if (table != nullptr && table->onNamedEventNtf != nullptr) table->onNamedEventNtf("onPulvarReport", msg, code);
}

void InstallConnectionAdapters(vantor::QorGeneralCallbacks& handlers) {
  auto set = [](auto& member, auto fn) { __atomic_store_n(&member, fn, __ATOMIC_RELEASE); };
  set(handlers.logLine, &CClientQor::onLogInfo);
  set(handlers.onConnect, &CClientQor::onConnect);
  set(handlers.onLogOut, &CClientQor::onLogOut);
  set(handlers.onReportDevice, &CClientQor::onReportDevice);
  set(handlers.onReceiveServerEnableTrace, &CClientQor::onReceiveServerEnableTrace);
  set(handlers.onSendCmdToRest, &CClientQor::onSendCmdToRest);
  set(handlers.onPulvarReport, &CClientQor::onPulvarReport);
  set(handlers.onRecvRawMsgFromServer, &CClientQorRawForwarders::onRecvRawMsgFromServer);
  set(handlers.onRecvRawMsg2, &CClientQorRawForwarders::onRecvRawMsg2);
}

}  // namespace quvsdk
