// Message version sync: synced messages reach the application in version
// order; a gap is fetched ten versions at a time. Runs on the service
// manager's response thread.
#include <cjson/cJSON.h>

#include <string>

#include "QorClient/QorClient.h"
#include "Utility/JsonParse.h"
#include "Utility/JsonParseFields.h"
#include "Utility/SdkLog.h"
#include "client/CallBackTables.h"
#include "client/ClientQor.h"
#include "client/MessageHandlers.h"
#include "client/SnMgr.h"

namespace quvsdk {
namespace {

constexpr uint64_t kVersionsPerRequest = 10;

const MessageCallBackInterface* MessageTable() { return g_MessageCallBackInterface.load(std::memory_order_acquire); }

void QueueMessage(CClientQor* client, uint32_t code, const MessageInfo& message) {
  CCallBackEvent event;
  event.code = code;
  event.SetData(&message, static_cast<int32_t>(sizeof message));
  client->InsertReceiveMsgCallbackQueue(std::move(event));
}

void QueueOfflineComplete(CClientQor* client) {
  CCallBackEvent event;
  event.code = kEvtOfflineMessageComplete;
  client->InsertReceiveMsgCallbackQueue(std::move(event));
}

}  // namespace

// A conference invitation: false when no conference member takes it, which
// ends the drain (the rest waits for the next one).
bool DeliverConferenceInvitation(CClientQor* client, const MessageInfo& message, const char* name, int banners,
                                 bool noteTypeLine) {
  for (int i = 0; i < banners; ++i) WriteSdkLog(__LINE__, "      %s, Msg_Type_InviteConfNty==============50", name);
  cJSON* root = CJsonParse::Parse(message.msgContent);
  int32_t noteType = 0;
  if (root != nullptr) noteType = json_fields::Int(root, "noteType");
  if (noteTypeLine) WriteSdkLog(__LINE__, "      %s, Msg_Type_InviteConfNty==============noteType:%d", name, noteType);
  const ConfCallBackInterface* conf = g_ConfCallBackInterface.load(std::memory_order_acquire);
  if (conf == nullptr || conf->pfonReceivedConferenceNotification == nullptr) {
    WriteSdkLog(__LINE__, "      %s, pfonReceivedConferenceNotification == NULL", name);
    cJSON_Delete(root);
    return false;
  }
  ConfNotification notice{};
  if (root != nullptr) CJsonParse::JsonToConfNotification(root, &notice);
  cJSON_Delete(root);
  notice.type = noteType;
  CCallBackEvent event;
  event.code = kEvtConferenceNotification;
  event.SetData(&notice, static_cast<int32_t>(sizeof notice));  // the procedure frees its lists
  client->InsertCallBackQueue(std::move(event));
  client->StartCallBackDelivery();
  return true;
}

void CClientQor::EndOfflineBacklogAt(uint64_t version) {
  if (m_bOfflineBacklogOpen == 0 || version != m_nSyncGapVersion) return;
  const MessageCallBackInterface* table = MessageTable();
  if (table == nullptr || table->pfonOfflineMessageComplete == nullptr) return;
  m_nSyncGapVersion = 0;
  m_bOfflineBacklogOpen = 0;
  QueueOfflineComplete(this);
}

void CClientQor::SaveLastFetchedVersion(uint64_t version) {
  if (version > GetLocalVersion("")) SetLocalVersion("", version);
  WriteSdkLog(__LINE__, "      %s  nLastFetchedVer:%lld", "quvsdk::CClientQor::SaveLastFetchedVersion",
              static_cast<long long>(version));
}

int CClientQor::SyncFetchMessage(uint64_t beginVersion, uint64_t endVersion) {
  if (m_bSyncing != 0) return 1;
  m_bSyncing = 1;
  if (endVersion == 0) endVersion = beginVersion;
  if (beginVersion > endVersion) {
    // Nothing to ask for, so no answer would ever clear the flag.
    m_bSyncing = 0;
    return 0;
  }
  std::string list = std::to_string(beginVersion);
  uint64_t last = beginVersion;
  for (uint64_t i = 1; beginVersion + i <= endVersion && i < kVersionsPerRequest; ++i) {
    last = beginVersion + i;
    list += "," + std::to_string(last);
  }
  uint32_t clientNo = 0;
  if (syncMessage(&clientNo, list.c_str()) != 0) {
    // Not sent: no answer will come to clear the flag.
    m_bSyncing = 0;
  }
  m_nLastFetchedVersion = last;
  WriteSdkLog(__LINE__, "      %s ,[%s],nBeginVer:%llu,nEndVer:%llu,  myEndVer:%llu, uEndVer:%llu ",
              "quvsdk::CClientQor::SyncFetchMessage", list.c_str(), static_cast<unsigned long long>(beginVersion),
              static_cast<unsigned long long>(last), static_cast<unsigned long long>(last),
              static_cast<unsigned long long>(endVersion));
  return 0;
}

void CClientQor::HandleVersion(uint64_t version) {
  static constexpr const char* kName = "quvsdk::CClientQor::HandleVersion";
  const MessageCallBackInterface* table = MessageTable();
  if (!CheckCallBackInterface(table, kGroupMessage)) return;
  WriteSdkLog(__LINE__, "      %s nVersion : %llu", kName, static_cast<unsigned long long>(version));
  CSnMgr& cache = CSnMgr::instance();
  uint64_t local = GetLocalVersion("");
  uint64_t end = version;
  const size_t n = cache.GetSyncMessageMapSize();
  SyncMessageInfo* synced = new SyncMessageInfo;
  MessageInfo* message = new MessageInfo;
  for (size_t i = 0; i < n; ++i) {
    uint64_t min = 0;
    const int ret = cache.GetSyncMessageMapMinMsg(&min, synced);
    WriteSdkLog(__LINE__,
                "      %s ,GetSyncMessageMapMinMsg, ret=%d,nSyncMessageMapMinVersion : %llu,syncMessageTmp.version: "
                "%llu,nLocalVersio:%llu,mapsize=%d,i=%d ",
                kName, ret, static_cast<unsigned long long>(min), static_cast<unsigned long long>(synced->version),
                static_cast<unsigned long long>(local), static_cast<int>(cache.GetSyncMessageMapSize()),
                static_cast<int>(i));
    if (ret != 0) break;
    if (min == local + 1) {
      cache.EraseSyncMessageMap(min);
      CJsonParse::SyncMessageToMessage(message, synced);
      SaveLastFetchedVersion(min);
      local = min;
      if (!DeliverSyncedMessage(message, min, synced->mcmEvent, SyncedFrom::kDrain)) {
        delete synced;
        delete message;
        return;
      }
      EndOfflineBacklogAt(min);
    } else if (min <= local) {
      cache.EraseSyncMessageMap(min);
    } else {
      end = min - 1;
      break;
    }
  }
  delete synced;
  delete message;
  // A login with no backlog (a gap version of 0 or the local one) ends it
  // here, once.
  if (n == 0) EndOfflineBacklogAt(local);
  local = AdvancePastPushedAhead();
  end = FetchEndBeforePushedAhead(local, end);
  if (local < end) SyncFetchMessage(local + 1, end);
}

bool CClientQor::DeliverSyncedMessage(MessageInfo* message, uint64_t version, int32_t mcmEvent, SyncedFrom from) {
  const bool batch = from == SyncedFrom::kBatch;
  const char* const name = batch ? "quvsdk::CClientQor::onSyncMessage" : "quvsdk::CClientQor::HandleVersion";
  const MessageCallBackInterface* table = MessageTable();
  if (table == nullptr) return true;
  if (mcmEvent == 53 || mcmEvent == 3) {
    if (table->pfonReceiveMcmMessage != nullptr) {
      QueueMessage(this, kEvtReceiveMcmMessage, *message);
      if (batch) {
        WriteSdkLog(__LINE__, "      %s insert the callbackFunc!   msgId:%s   msgContent:%s  msgType:%d", name,
                    message->msgId, message->msgContent, message->msgType);
      } else {
        WriteSdkLog(__LINE__, "      %s insert the callbackFunc!   %s   %s  msgType:%d", name, message->sender,
                    message->msgId, message->msgType);
      }
    }
    return true;
  }
  const bool offline = version <= m_nSyncGapVersion;
  switch (message->msgType) {
    case 50:
      return batch ? DeliverConferenceInvitation(this, *message, name, 2, true)
                   : DeliverConferenceInvitation(this, *message, name, 1, false);
    case 2:
    case 3:
    case 4:
    case 6:
    case 7:
    case 8:
      if (offline) message->isReceiveOfflineMsg = 1;
      HandleFileMessage(message);
      return true;
    case 9:
      HandleGroupNtyMsg(message);
      return true;
    case 21:
    case 24:
    case 25:
      HandleOperateMsg(message);
      return true;
    case 30:
    case 31:
      HandleServerUndefineNsg(message);
      return true;
    case 100:
      HandleFriendsMsg(message);
      return true;
    case 1:
    case 5:
    case 11:
    case 26:
    case 29:
      // A batch delivers them as they came, its sender untouched.
      if (!batch) HandleUserLoginStateChange(message);
      break;
    default:
      break;
  }
  if (offline) {
    WriteSdkLog(__LINE__,
                batch ? "      %s pfonReceiveOfflineMessage not insert the callbackFunc!"
                      : "      %s pfonReceiveOfflineMessage not insert the callbackFunc! ",
                name);
    if (table->pfonReceiveOfflineMessage != nullptr) {
      message->isReceiveOfflineMsg = 1;
      QueueMessage(this, kEvtReceiveOfflineMessage, *message);
      WriteSdkLog(__LINE__,
                  batch ? "      %s pfonReceiveOfflineMessage insert the callbackFunc!    %s   %s msg.isAt = %d"
                        : "      %s pfonReceiveOfflineMessage insert the callbackFunc!   %s  %s   msg.isAt = %d",
                  name, message->sender, message->msgId, message->isat);
    }
  } else {
    WriteSdkLog(__LINE__, "      %s pfonReceiveMessage not insert the callbackFunc!", name);
    if (table->pfonReceiveMessage != nullptr) {
      QueueMessage(this, kEvtReceiveMessage, *message);
      WriteSdkLog(__LINE__, "      %s pfonReceiveMessage insert the callbackFunc!   %s   %s ", name, message->sender,
                  message->msgId);
    }
  }
  return true;
}

}  // namespace quvsdk
