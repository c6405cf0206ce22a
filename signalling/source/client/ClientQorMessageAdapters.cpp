// Instant-message adapters of the client object: answers to sent messages,
// pushed and synced messages, versions, operations and file transfers.
// Received messages and send answers go through the receive-message queue
// (one thread, arrival order); operation and MCM answers through the
// callback queue; transfers and versions reach the application at once.
#include <cjson/cJSON.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Utility/JsonParse.h"
#include "Utility/JsonParseFields.h"
#include "Utility/SdkLog.h"
#include "Utility/SdkLogMask.h"
#include "client/CallBackTables.h"
#include "client/ClientQor.h"
#include "client/MessageHandlers.h"
#include "client/SdkAdapters.h"
#include "client/SnMgr.h"

namespace quvsdk {
namespace {

constexpr int kLogPointBase = 48000;

constexpr int kReasonOk = 200;
constexpr int kReasonSyncRetry = 171137;
constexpr int kReasonSyncRetryBusy = 171144;
constexpr int kReasonSyncStillRunning = 171141;
constexpr int kReasonSyncMissing = 580005;

constexpr int kDefaultSyncRetryWaitMs = 1000;
std::atomic<int> g_syncRetryWaitMs{kDefaultSyncRetryWaitMs};

constexpr int kMcmEventMessage = 53;
constexpr int kMcmEventMessageOld = 3;
constexpr int32_t kTypeConferenceInvitation = 50;

const char* OrNull(const char* text) { return text != nullptr ? text : "null"; }
const char* OrEmpty(const char* text) { return text != nullptr ? text : ""; }

const MessageCallBackInterface* MessageTable() { return g_MessageCallBackInterface.load(std::memory_order_acquire); }

const MessageCallBackInterface* CheckedMessageTable() {
  const MessageCallBackInterface* table = MessageTable();
  return CheckCallBackInterface(table, kGroupMessage) ? table : nullptr;
}

template <typename Record>
Record* EventRecordOf(const CCallBackEvent& event) {
  if (event.data == nullptr || event.dataLen != static_cast<int32_t>(sizeof(Record))) return nullptr;
  return reinterpret_cast<Record*>(event.data);
}

void QueueReceive(uint32_t code, const MessageInfo& message) {
  CCallBackEvent event;
  event.code = code;
  event.SetData(&message, static_cast<int32_t>(sizeof message));
  CClientQor::instance().InsertReceiveMsgCallbackQueue(std::move(event));
}

void QueueCallBack(CCallBackEvent& event) {
  CClientQor& client = CClientQor::instance();
  client.InsertCallBackQueue(std::move(event));
  client.StartCallBackDelivery();
}

bool IsMcm(int32_t mcmEvent) { return mcmEvent == kMcmEventMessage || mcmEvent == kMcmEventMessageOld; }

// The send answers of text and group messages.
// Every answer, a failed or timed-out one too and whether or not anyone
// listens, stamps the message's record: it goes at a purge kCacheTimeoutMs
// later instead of waiting for good.
void SendAnswer(const char* name, uint32_t code, bool group, uint32_t clientNo, int reason, const char* json) {
  CSnMgr& cache = CSnMgr::instance();
  const MessageCallBackInterface* table = CheckedMessageTable();
  if (table == nullptr) {
    cache.StampCache(clientNo);
    return;
  }
  WriteSdkLog(kLogPointBase + __LINE__, "      %s clientNo:%d, reason:%d,jsonString=%s", name,
              static_cast<int>(clientNo), reason, LogJson(json).c_str());
  CacheEntry* entry = cache.GetCache(clientNo, false);
  if (entry == nullptr) return;
  const auto member = group ? table->pfonSendGroupMessage : table->pfonSendTextMessage;
  if (member != nullptr && entry->record != nullptr) {
    CCallBackEvent event;
    event.code = code;
    event.clientNo = clientNo;
    event.reason = reason;
    event.SetData(entry->record, static_cast<int32_t>(sizeof(MessageInfo)));
    CClientQor::instance().InsertReceiveMsgCallbackQueue(std::move(event));
  }
  cache.StampCache(clientNo);
  if (reason == kReasonOk) {
    CClientQor& client = CClientQor::instance();
    client.HandleVersion(client.GetNewestVersion(""));
  }
}

// Delivers one in-order message of a sync batch; the offline batch ends
// with its last version.
void DeliverInOrder(CClientQor& client, MessageInfo* message, uint64_t version, int32_t mcmEvent) {
  const bool delivered =
      client.DeliverSyncedMessage(message, version, mcmEvent, CClientQor::SyncedFrom::kBatch);
  if (!delivered) {
    // A conference invitation nobody takes is dropped; the batch goes on.
    WriteSdkLog(kLogPointBase + __LINE__, "      %s, invitation dropped, version:%llu", "quvsdk::CClientQor::onSyncMessage",
                static_cast<unsigned long long>(version));
  }
  if (!IsMcm(mcmEvent)) client.EndOfflineBacklogAt(version);
}

}  // namespace

// --- pushed-ahead versions ---

void CClientQor::NotePushedAhead(uint64_t version) {
  std::lock_guard<std::mutex> guard(m_pushedAheadLock);
  m_pushedAhead.insert(version);
}

bool CClientQor::IsPushedAhead(uint64_t version) {
  std::lock_guard<std::mutex> guard(m_pushedAheadLock);
  return m_pushedAhead.count(version) != 0;
}

uint64_t CClientQor::AdvancePastPushedAhead() {
  uint64_t local = GetLocalVersion("");
  for (;;) {
    {
      std::lock_guard<std::mutex> guard(m_pushedAheadLock);
      // Versions at or below local need no more waiting.
      while (!m_pushedAhead.empty() && *m_pushedAhead.begin() <= local) m_pushedAhead.erase(m_pushedAhead.begin());
      if (m_pushedAhead.empty() || *m_pushedAhead.begin() != local + 1) return local;
      m_pushedAhead.erase(m_pushedAhead.begin());
    }
    ++local;
    SaveLastFetchedVersion(local);
    CSnMgr::instance().EraseSyncMessageMap(local);
  }
}

uint64_t CClientQor::FetchEndBeforePushedAhead(uint64_t local, uint64_t end) {
  std::lock_guard<std::mutex> guard(m_pushedAheadLock);
  auto next = m_pushedAhead.upper_bound(local);
  if (next != m_pushedAhead.end() && *next <= end) return *next - 1;
  return end;
}

void CClientQor::ClearPushedAheadForTest() {
  std::lock_guard<std::mutex> guard(m_pushedAheadLock);
  m_pushedAhead.clear();
}

void CClientQor::SetSyncRetryWaitForTest(int milliseconds) {
  g_syncRetryWaitMs.store(milliseconds < 0 ? kDefaultSyncRetryWaitMs : milliseconds);
}

// --- answers to sends ---

void CClientQor::onSendTextMessage(uint32_t clientNo, int reason, const char* json) {
  SendAnswer("quvsdk::CClientQor::onSendTextMessage", kEvtSendTextMessage, false, clientNo, reason, json);
}

void CClientQor::onSendGroupMessage(uint32_t clientNo, int reason, const char* json) {
  SendAnswer("quvsdk::CClientQor::onSendGroupMessage", kEvtSendGroupMessage, true, clientNo, reason, json);
}

void CClientQor::onSendMcmMessage(uint32_t clientNo, int reason, const char* text) {
  static constexpr const char* kName = "quvsdk::CClientQor::onSendMcmMessage";
  const MessageCallBackInterface* table = CheckedMessageTable();
  if (table == nullptr) return;
  WriteSdkLog(kLogPointBase + __LINE__, "      %s clientNo:%d, reason:%d", kName, static_cast<int>(clientNo), reason);
  if (table->pfonSendMcmMessage == nullptr) return;
  CCallBackEvent event;
  event.code = kEvtSendMcmMessage;
  event.clientNo = clientNo;
  event.reason = reason;
  if (text != nullptr) event.SetData(text, static_cast<int32_t>(std::strlen(text) + 1));
  QueueCallBack(event);
}

// --- received messages ---

void CClientQor::onReceiveMessage(uint64_t version, const char* json) {
  static constexpr const char* kName = "quvsdk::CClientQor::onReceiveMessage";
  const MessageCallBackInterface* table = CheckedMessageTable();
  if (table == nullptr) return;
  WriteSdkLog(kLogPointBase + __LINE__, "      %s, jsonString:%s", kName, json != nullptr ? LogJson(json).c_str() : "null");
  CClientQor& client = instance();
  uint64_t newest = client.GetNewestVersion("");
  if (version > newest) {
    client.SetNewestVersion("", version);
    newest = version;
  }
  MessageInfo* message = new MessageInfo();
  int32_t mcmEvent = 0;
  if (!CJsonParse::JsonTextToMessage(json, message, &mcmEvent)) {
    delete message;
    return;
  }
  WriteSdkLog(kLogPointBase + __LINE__,
              "      %s msgId:%s, version:%llu,sender:%s,receiver:%s,msgContent:%s,fileName:%s,userData=%s, isAt:%d",
              kName, message->msgId, static_cast<unsigned long long>(version), message->sender, message->receiver,
              message->msgContent, message->fileName, message->userData, message->isat);

  const uint64_t local = client.GetLocalVersion("");
  if (version != 0 && (version <= local || client.IsPushedAhead(version))) {
    // Already delivered, by a sync or an earlier push.
    WriteSdkLog(kLogPointBase + __LINE__, "      %s, version:%llu already delivered, nLocalVersion:%llu", kName,
                static_cast<unsigned long long>(version), static_cast<unsigned long long>(local));
    delete message;
    client.HandleVersion(newest);
    return;
  }

  if (message->msgType == kTypeConferenceInvitation && !DeliverConferenceInvitation(&client, *message, kName, 2, false)) {
    delete message;
    return;
  }

  WriteSdkLog(kLogPointBase + __LINE__, "      %s, msg.state:%d", kName, message->state);
  WriteSdkLog(kLogPointBase + __LINE__,
              "      %s version:%llu,sender:%s,receiver:%s,msgContent:%s,fileName:%s,userData=%s   "
              "1==(version-nLocalVersion), isAt:%d ",
              kName, static_cast<unsigned long long>(version), message->sender, message->receiver, message->msgContent,
              message->fileName, message->userData, message->isat);
  // The local version follows only without a gap: the missing versions
  // are fetched first, and this one is not delivered again then.
  if (version == local + 1) {
    client.SaveLastFetchedVersion(version);
  } else if (version > local + 1) {
    client.NotePushedAhead(version);
  }

  if (IsMcm(mcmEvent)) {
    WriteSdkLog(kLogPointBase + __LINE__, "      %s, jsonString:%s, mcmEvent:%d", kName, LogJson(json).c_str(), mcmEvent);
    if (table->pfonReceiveMcmMessage != nullptr) {
      QueueReceive(kEvtReceiveMcmMessage, *message);
      WriteSdkLog(kLogPointBase + __LINE__, "      %s insert the callbackFunc!   %s   %s  msgType:%d", kName,
                  message->msgId, message->msgContent, message->msgType);
    }
  } else {
    WriteSdkLog(kLogPointBase + __LINE__, "      %s, msg.msgType:%d", kName, message->msgType);
    bool ordinary = false;
    switch (message->msgType) {
      case 2:
      case 3:
      case 4:
      case 6:
      case 7:
      case 8:
        client.HandleFileMessage(message);
        break;
      case 9:
        client.HandleGroupNtyMsg(message);
        break;
      case 21:
      case 24:
      case 25:
        client.HandleOperateMsg(message);
        break;
      case 29:
        // The login state is read into the record, which is then delivered.
        client.HandleUserLoginStateChange(message);
        ordinary = true;
        break;
      case 30:
      case 31:
        client.HandleServerUndefineNsg(message);
        break;
      case 100:
        client.HandleFriendsMsg(message);
        break;
      default:
        ordinary = true;
        break;
    }
    if (ordinary) {
      WriteSdkLog(kLogPointBase + __LINE__, "      %s pfonReceiveMessage not insert the callbackFunc!", kName);
      if (table->pfonReceiveMessage != nullptr) {
        QueueReceive(kEvtReceiveMessage, *message);
        WriteSdkLog(kLogPointBase + __LINE__, "      %s pfonReceiveMessage insert the callbackFunc!   %s   %s ", kName,
                    message->sender, message->msgId);
      }
    }
  }
  delete message;
  client.HandleVersion(newest);
}

void CClientQor::onSyncMessage(uint32_t clientNo, int reason, const char* json) {
  static constexpr const char* kName = "quvsdk::CClientQor::onSyncMessage";
  CClientQor& client = instance();
  if (reason != kReasonSyncStillRunning) client.m_bSyncing = 0;
  const MessageCallBackInterface* table = CheckedMessageTable();
  if (table == nullptr) return;
  WriteSdkLog(kLogPointBase + __LINE__, "      %s clientNo:%d, reason:%d, jsonString:%s", kName,
              static_cast<int>(clientNo), reason, json != nullptr ? LogJson(json).c_str() : "null");
  switch (reason) {
    case kReasonOk: {
      std::vector<SyncMessageInfo> list;
      std::vector<uint64_t> refused;
      CJsonParse::JsonToSyncMessageList(json, &list, &refused);
      uint64_t local = client.AdvancePastPushedAhead();
      // A message refused for its length is passed over in its turn: its
      // version counts as handled, and it is not fetched again.
      auto passRefused = [&] {
        while (std::find(refused.begin(), refused.end(), local + 1) != refused.end()) {
          WriteSdkLog(kLogPointBase + __LINE__, "      %s version:%llu refused, its content is too long", kName,
                      static_cast<unsigned long long>(local + 1));
          client.SaveLastFetchedVersion(local + 1);
          local = client.AdvancePastPushedAhead();
        }
      };
      MessageInfo* message = new MessageInfo();
      for (const SyncMessageInfo& synced : list) {
        passRefused();
        const uint64_t version = static_cast<uint64_t>(synced.version);
        if (version <= local) continue;
        if (client.IsPushedAhead(version)) {
          // Delivered when it was pushed; it only moves the local version.
          local = client.AdvancePastPushedAhead();
          continue;
        }
        if (version == local + 1) {
          *message = MessageInfo();
          CJsonParse::SyncMessageToMessage(message, &synced);
          WriteSdkLog(kLogPointBase + __LINE__,
                      "      %s CurVer : %llu,sender:%s,receiver:%s,msgContent:%s,fileName:%s,msgTyp=%d   "
                      "1==(version-nLocalVersion) ",
                      kName, static_cast<unsigned long long>(version), message->sender, message->receiver,
                      message->msgContent, message->fileName, message->msgType);
          client.SaveLastFetchedVersion(version);
          local = version;
          DeliverInOrder(client, message, version, synced.mcmEvent);
          local = client.AdvancePastPushedAhead();
        } else {
          CSnMgr::instance().InsertSyncMessageMap(version, &synced);
        }
      }
      passRefused();
      delete message;
      client.HandleVersion(client.GetNewestVersion(""));
      break;
    }
    case kReasonSyncRetry:
    case kReasonSyncRetryBusy: {
      std::this_thread::sleep_for(std::chrono::milliseconds(g_syncRetryWaitMs.load()));
      const uint64_t newest = client.GetNewestVersion("");
      WriteSdkLog(kLogPointBase + __LINE__, "      %s, CurNewVer : %llu ", kName, static_cast<unsigned long long>(newest));
      client.HandleVersion(newest);
      break;
    }
    case kReasonSyncMissing: {
      const uint64_t newest = client.GetNewestVersion("");
      uint64_t local = client.GetLocalVersion("");
      if (client.m_nSyncGapVersion != 0) {
        client.m_nSyncMessageMaxTimes += static_cast<int32_t>(client.m_nLastFetchedVersion - local);
        WriteSdkLog(kLogPointBase + __LINE__, "      %s, nLocalVersion:%llu, CurNewVer : %llu , m_nSyncMessageMaxTimes1111: %d",
                    kName, static_cast<unsigned long long>(local), static_cast<unsigned long long>(newest),
                    client.m_nSyncMessageMaxTimes);
        if (client.m_nSyncMessageMaxTimes > 1 && newest > local) {
          client.SaveLastFetchedVersion(client.m_nLastFetchedVersion);
          WriteSdkLog(kLogPointBase + __LINE__,
                      "      %s,skip version[%llu]!!! nLocalVersion:%llu, CurNewVer : %llu,m_nSyncMessageMaxTimes:%d,",
                      kName, static_cast<unsigned long long>(client.m_nLastFetchedVersion),
                      static_cast<unsigned long long>(client.GetLocalVersion("")),
                      static_cast<unsigned long long>(newest), client.m_nSyncMessageMaxTimes);
          client.m_nSyncMessageMaxTimes = 0;
        }
      } else {
        client.m_nSyncMessageMaxTimes += 1;
        if (client.m_nSyncMessageMaxTimes > 1 && newest > local) {
          client.SaveLastFetchedVersion(local + 1);
          WriteSdkLog(kLogPointBase + __LINE__,
                      "      %s,skip version[%llu]!!! nLocalVersion:%llu, CurNewVer : %llu,m_nSyncMessageMaxTimes:%d,",
                      kName, static_cast<unsigned long long>(local + 1), static_cast<unsigned long long>(local + 1),
                      static_cast<unsigned long long>(newest), client.m_nSyncMessageMaxTimes);
          client.m_nSyncMessageMaxTimes = 0;
        }
      }
      client.HandleVersion(newest);
      break;
    }
    default:
      break;
  }
}

void CClientQor::onReceiveNoVersionMessage(const char* json) {
  static constexpr const char* kName = "quvsdk::CClientQor::onReceiveNoVersionMessage";
  MessageInfo* message = new MessageInfo();
  if (!CJsonParse::JsonTextToMessage(json, message, nullptr) || (message->msgType != 12 && message->msgType != 26)) {
    delete message;
    return;
  }
  WriteSdkLog(kLogPointBase + __LINE__, "      %s onReceiveNoVersionMessage not insert the callbackFunc!", kName);
  const MessageCallBackInterface* table = MessageTable();
  if (table != nullptr && table->pfononReceiveNoVersionMessage != nullptr) {
    QueueReceive(kEvtReceiveNoVersionMessage, *message);
    WriteSdkLog(kLogPointBase + __LINE__, "      %s onReceiveNoVersionMessage insert the callbackFunc!   %s   %s  msgType:%d",
                kName, message->msgId, message->msgContent, message->msgType);
  }
  delete message;
}

void CClientQor::onReceiveMcmMessage(uint64_t version, const char* json) {
  static constexpr const char* kName = "quvsdk::CClientQor::onReceiveMcmMessage";
  const MessageCallBackInterface* table = CheckedMessageTable();
  if (table == nullptr) return;
  WriteSdkLog(kLogPointBase + __LINE__, "      %s version:%llu", kName, static_cast<unsigned long long>(version));
  if (table->pfonReceiveMcmMessage == nullptr) return;
  MessageInfo* message = new MessageInfo();
  if (CJsonParse::JsonTextToMessage(json, message, nullptr)) {
    QueueReceive(kEvtReceiveMcmMessage, *message);
    WriteSdkLog(kLogPointBase + __LINE__, "      %s insert the callbackFunc!   %s   %s  msgType:%d", kName, message->msgId,
                message->msgContent, message->msgType);
  }
  delete message;
}

void CClientQor::onReceiveMcmCmdMessage(uint64_t eventNumber, const char* json) {
  static constexpr const char* kName = "quvsdk::CClientQor::onReceiveMcmCmdMessage";
  const MessageCallBackInterface* table = CheckedMessageTable();
  if (table == nullptr) return;
  // The event as the application gets it: its low 32 bits.
  WriteSdkLog(kLogPointBase + __LINE__, "      %s event:%d, jsonString:%s", kName,
              static_cast<int32_t>(static_cast<uint32_t>(eventNumber)), LogJson(json).c_str());
  QueueInfo command{};
  if (!CJsonParse::JsonToQueueInfo(json, &command)) return;
  command.event = static_cast<int32_t>(static_cast<uint32_t>(eventNumber));
  if (table->pfonReceiveMcmCmdMessage == nullptr) return;
  CCallBackEvent event;
  event.code = kEvtReceiveMcmCmdMessage;
  event.SetData(&command, static_cast<int32_t>(sizeof command));
  QueueCallBack(event);
}

void CClientQor::onReceiveMsgVersion(uint64_t version) {
  static constexpr const char* kName = "quvsdk::CClientQor::onReceiveMsgVersion";
  WriteSdkLog(kLogPointBase + __LINE__, "      %s version:%llu", kName, static_cast<unsigned long long>(version));
  CClientQor& client = instance();
  if (version > client.GetNewestVersion("")) client.SetNewestVersion("", version);
  client.HandleVersion(client.GetNewestVersion(""));
}

void CClientQor::onGetMsgVersion(uint64_t* version) {
  static constexpr const char* kName = "quvsdk::CClientQor::onGetMsgVersion";
  CClientQor& client = instance();
  const uint64_t local = client.GetLocalVersion("");
  WriteSdkLog(kLogPointBase + __LINE__, "      %s version:%llu", kName, static_cast<unsigned long long>(local));
  if (local != 0 && version != nullptr) *version = local;
  WriteSdkLog(kLogPointBase + __LINE__, "      %s nLastFetchedVersion:%llu", kName,
              static_cast<unsigned long long>(client.m_nLastFetchedVersion));
}

// --- operations ---

void CClientQor::onOperateMessage(uint32_t clientNo, int reason) {
  static constexpr const char* kName = "quvsdk::CClientQor::onOperateMessage";
  const FinalAnswerRecord stored(clientNo);
  const MessageCallBackInterface* table = CheckedMessageTable();
  if (table == nullptr) return;
  WriteSdkLog(kLogPointBase + __LINE__, "      %s clientNo:%d, reason:%d", kName, static_cast<int>(clientNo), reason);
  CSnMgr& cache = CSnMgr::instance();
  CacheEntry* entry = cache.GetCache(clientNo, false);
  if (entry == nullptr || entry->record == nullptr) return;
  WriteSdkLog(kLogPointBase + __LINE__, "      pCache");
  const auto* record = static_cast<const MessageInfo*>(entry->record);
  CCallBackEvent event;
  event.clientNo = clientNo;
  event.reason = reason;
  if (record->operateType == 0 && table->pfonDeleteMessage != nullptr) {
    WriteSdkLog(kLogPointBase + __LINE__, "      %s onDeleteMessage", kName);
    event.code = kEvtDeleteMessage;
    event.SetData(record, static_cast<int32_t>(sizeof *record));
  } else if (record->operateType == 1 && table->pfonWithDrawMessage != nullptr) {
    WriteSdkLog(kLogPointBase + __LINE__, "      %s onWithDrawMessage", kName);
    event.code = kEvtWithDrawMessage;
  } else if (record->operateType == 3 && table->pfonReadMessage != nullptr) {
    WriteSdkLog(kLogPointBase + __LINE__, "      %s onReadMessage", kName);
    event.code = kEvtReadMessage;
  } else {
    return;
  }
  QueueCallBack(event);
}

// --- files ---

void CClientQor::onUploadFile(uint32_t clientNo, int reason, uint64_t offset, const char* fileUrl,
                              const char* extension, const char* further) {
  static constexpr const char* kName = "quvsdk::CClientQor::onUploadFile";
  const FinalAnswerRecord stored(clientNo);
  const MessageCallBackInterface* table = CheckedMessageTable();
  if (table != nullptr) {
    CSnMgr& cache = CSnMgr::instance();
    if (CacheEntry* entry = cache.GetCache(clientNo, true)) {
      auto* record = static_cast<MessageInfo*>(entry->record);
      if (record != nullptr) {
        record->offset = offset;
        if (fileUrl != nullptr && std::strlen(fileUrl) < sizeof record->fileUrl) {
          std::snprintf(record->fileUrl, sizeof record->fileUrl, "%s", fileUrl);
        }
        if (table->pfonSendMediaFile != nullptr) {
          if (reason == 0) reason = kReasonOk;
          std::string text;
          if (extension != nullptr && extension[0] != '\0') {
            text = extension;
          } else {
            char offsetText[65];
            std::snprintf(offsetText, sizeof offsetText, "\"offset\":\"%llu\"", static_cast<unsigned long long>(offset));
            text = offsetText;
          }
          const char* previous = record->offsetJson;
          record->offsetJson = text.c_str();
          table->pfonSendMediaFile(clientNo, reason, record, further);
          WriteSdkLog(kLogPointBase + __LINE__, "      %s g_MessageCallBackInterface->pfonSendMediaFile clientno:%d reason:%d",
                      kName, static_cast<int>(clientNo), reason);
          record->offsetJson = previous;
        }
      }
      CSnMgr::DestroyCache(entry);
    }
  }
  WriteSdkLog(kLogPointBase + __LINE__, "      %s clientno:%d reason:%d,offset:%llu , fileUrl:%s", kName,
              static_cast<int>(clientNo), reason, static_cast<unsigned long long>(offset), OrNull(fileUrl));
}

void CClientQor::onDownloadFile(uint32_t clientNo, int reason, uint64_t offset) {
  static constexpr const char* kName = "quvsdk::CClientQor::onDownloadFile";
  const FinalAnswerRecord stored(clientNo);
  const MessageCallBackInterface* table = CheckedMessageTable();
  if (table == nullptr) return;
  CacheEntry* entry = CSnMgr::instance().GetCache(clientNo, true);
  if (entry == nullptr) return;
  auto* record = static_cast<MessageInfo*>(entry->record);
  if (record != nullptr) record->offset = offset;
  if (table->pfonDownloadFileComplete != nullptr) {
    table->pfonDownloadFileComplete(clientNo, reason, record);
    WriteSdkLog(kLogPointBase + __LINE__, "      %s clientno:%d,reason:%d,offset:%llu, msg.fileName:%s, msg.fileUrl:%s, msg.id:%s",
                kName, static_cast<int>(clientNo), reason, static_cast<unsigned long long>(offset),
                record ? record->fileName : "null", record ? record->fileUrl : "null", record ? record->msgId : "null");
  }
  CSnMgr::DestroyCache(entry);
}

void CClientQor::onRateOfProgressAttach(uint32_t clientNo, uint64_t doneSize, uint64_t fileSize) {
  static constexpr const char* kName = "quvsdk::CClientQor::onRateOfProgressAttach";
  const MessageCallBackInterface* table = CheckedMessageTable();
  if (table == nullptr) return;
  if (CacheEntry* entry = CSnMgr::instance().GetCache(clientNo, false)) {
    auto* record = static_cast<MessageInfo*>(entry->record);
    if (record != nullptr) {
      record->fileSize = fileSize;
      if (table->pfonRateOfProgressAttach != nullptr) table->pfonRateOfProgressAttach(clientNo, doneSize, fileSize, record);
    }
  }
  WriteSdkLog(kLogPointBase + __LINE__, "      %s clientno:%d,rateSize:%llu,fileSize:%llu ", kName,
              static_cast<int>(clientNo), static_cast<unsigned long long>(doneSize),
              static_cast<unsigned long long>(fileSize));
}

void CClientQor::onUploadVTMFileOrBuf(uint32_t clientNo, int reason, const char* fileUrl) {
  static constexpr const char* kName = "quvsdk::CClientQor::onUploadVTMFileOrBuf";
  const MessageCallBackInterface* table = CheckedMessageTable();
  if (table == nullptr) return;
  WriteSdkLog(kLogPointBase + __LINE__, "      %s  fileIdOut:%d, reason:%d, fileUrl:%s", kName, static_cast<int>(clientNo),
              reason, OrNull(fileUrl));
  if (table->pfonUploadVTMFileOrBuf == nullptr) {
    WriteSdkLog(kLogPointBase + __LINE__, "      %s fileIdOut:%d,pfonUploadVTMFileOrBuf=null", kName,
                static_cast<int>(clientNo));
    return;
  }
  table->pfonUploadVTMFileOrBuf(clientNo, reason, fileUrl);
}

// --- deliveries ---

namespace {

void SendProc(const char* name, const char* member, bool group, CCallBackEvent& event) {
  const MessageCallBackInterface* table = MessageTable();
  auto* record = EventRecordOf<MessageInfo>(event);
  if (!CheckCallBackInterface(table, kGroupMessage) || record == nullptr) return;
  record->relateArry = nullptr;
  record->relateCount = 0;
  record->offsetJson = nullptr;
  WriteSdkLog(kLogPointBase + __LINE__, "      %s  clientNo:%d, reason:%d msg:%s", name, static_cast<int>(event.clientNo),
              event.reason, record->msgContent);
  const auto fn = group ? table->pfonSendGroupMessage : table->pfonSendTextMessage;
  if (fn == nullptr) return;
  WriteSdkLog(kLogPointBase + __LINE__, "begin g_MessageCallBackInterface->%s ====== 0x%p", member,
              reinterpret_cast<const void*>(fn));
  fn(event.clientNo, event.reason, record);
  WriteSdkLog(kLogPointBase + __LINE__, "end g_MessageCallBackInterface->%s ====== 0x%p", member,
              reinterpret_cast<const void*>(fn));
}

void ClientReasonLine(const char* name, const CCallBackEvent& event) {
  WriteSdkLog(kLogPointBase + __LINE__, "      %s  clientNo:%d, reason:%d", name, static_cast<int>(event.clientNo),
              event.reason);
}

}  // namespace

void onSendTextMessageProc(CClientQor*, CCallBackEvent& event) {
  SendProc("quvsdk::CClientQor::onSendTextMessageProc", "pfonSendTextMessage", false, event);
}

void onSendGroupMessageProc(CClientQor*, CCallBackEvent& event) {
  SendProc("quvsdk::CClientQor::onSendGroupMessageProc", "pfonSendGroupMessage", true, event);
}

void onSendMcmMessageProc(CClientQor*, CCallBackEvent& event) {
  const MessageCallBackInterface* table = MessageTable();
  if (!CheckCallBackInterface(table, kGroupMessage)) return;
  WriteSdkLog(kLogPointBase + __LINE__, "      %s  clientNo:%d, reason:%d msg:%s", "quvsdk::CClientQor::onSendMcmMessageProc",
              static_cast<int>(event.clientNo), event.reason, OrEmpty(event.data));
  if (table->pfonSendMcmMessage != nullptr) table->pfonSendMcmMessage(event.clientNo, event.reason, event.data);
}

void onReceiveNoVersionMessageProc(CClientQor*, CCallBackEvent& event) {
  const MessageCallBackInterface* table = MessageTable();
  auto* record = EventRecordOf<MessageInfo>(event);
  if (!CheckCallBackInterface(table, kGroupMessage) || record == nullptr) return;
  record->relateArry = nullptr;
  record->relateCount = 0;
  record->offsetJson = nullptr;
  WriteSdkLog(kLogPointBase + __LINE__, "      %s  msg:%s, type:%d", "quvsdk::CClientQor::onReceiveNoVersionMessageProc",
              record->msgContent, record->msgType);
  if (table->pfononReceiveNoVersionMessage != nullptr) table->pfononReceiveNoVersionMessage(record);
}

void onDeleteMessageProc(CClientQor*, CCallBackEvent& event) {
  const MessageCallBackInterface* table = MessageTable();
  auto* record = EventRecordOf<MessageInfo>(event);
  if (!CheckCallBackInterface(table, kGroupMessage) || record == nullptr) return;
  ClientReasonLine("quvsdk::CClientQor::onDeleteMessageProc", event);
  if (table->pfonDeleteMessage != nullptr) {
    table->pfonDeleteMessage(event.clientNo, event.reason, record->operateType, record->msgId);
  }
}

void onWithDrawMessageProc(CClientQor*, CCallBackEvent& event) {
  const MessageCallBackInterface* table = MessageTable();
  if (!CheckCallBackInterface(table, kGroupMessage)) return;
  ClientReasonLine("quvsdk::CClientQor::onWithDrawMessageProc", event);
  if (table->pfonWithDrawMessage != nullptr) table->pfonWithDrawMessage(event.clientNo, event.reason);
}

void onReadMessageProc(CClientQor*, CCallBackEvent& event) {
  const MessageCallBackInterface* table = MessageTable();
  if (!CheckCallBackInterface(table, kGroupMessage)) return;
  ClientReasonLine("quvsdk::CClientQor::onReadMessageProc", event);
  if (table->pfonReadMessage != nullptr) table->pfonReadMessage(event.clientNo, event.reason);
}

void onReceiveMcmCmdMessageProc(CClientQor*, CCallBackEvent& event) {
  const MessageCallBackInterface* table = MessageTable();
  auto* command = EventRecordOf<QueueInfo>(event);
  if (!CheckCallBackInterface(table, kGroupMessage) || command == nullptr) return;
  if (table->pfonReceiveMcmCmdMessage != nullptr) table->pfonReceiveMcmCmdMessage(command);
}

void InstallMessageAdapters(vantor::QorGeneralCallbacks& handlers) {
  auto set = [](auto& member, auto fn) { __atomic_store_n(&member, fn, __ATOMIC_RELEASE); };
  set(handlers.onSendMessage, &CClientQor::onSendTextMessage);
  set(handlers.onSendGroupMessage, &CClientQor::onSendGroupMessage);
  set(handlers.onSendMcmMessage, &CClientQor::onSendMcmMessage);
  set(handlers.onReceiveMessage, &CClientQor::onReceiveMessage);
  set(handlers.onSyncMessage, &CClientQor::onSyncMessage);
  set(handlers.onReceiveNoVersionMessage, &CClientQor::onReceiveNoVersionMessage);
  set(handlers.onReceiveMcmMessage, &CClientQor::onReceiveMcmMessage);
  set(handlers.onReceiveMcmCmdMessage, &CClientQor::onReceiveMcmCmdMessage);
  set(handlers.onReceiveMsgVersion, &CClientQor::onReceiveMsgVersion);
  set(handlers.onGetMsgVersion, &CClientQor::onGetMsgVersion);
  set(handlers.onOperateMessage, &CClientQor::onOperateMessage);
  set(handlers.onUploadFile, &CClientQor::onUploadFile);
  set(handlers.onDownloadFile, &CClientQor::onDownloadFile);
  set(handlers.onRateOfProgressAttach, &CClientQor::onRateOfProgressAttach);
  set(handlers.onUploadVTMFileOrBuf, &CClientQor::onUploadVTMFileOrBuf);
}

}  // namespace quvsdk
