// Presence and person adapters of the client object: each queues its
// answer or push on the callback queue, and a delivery thread of its own
// calls the general (or, for top contacts, the message) structure.
#include <cjson/cJSON.h>

#include <string>
#include <vector>

#include "Utility/JsonParse.h"
#include "Utility/SdkLog.h"
#include "Utility/SdkLogMask.h"
#include "client/CallBackTables.h"
#include "client/ClientQor.h"
#include "client/SdkAdapters.h"

namespace quvsdk {
namespace {

constexpr int kLogPointBase = 49000;
// Joins two string literals at compile time, so the argument has to be a literal. The result can
// therefore initialise the constexpr names used below.
#define PRESENCE_NAME(name) "quvsdk::CClientQor::" name

// An acquire load, so the table's contents are visible once its pointer is. The adapters load it
// when an answer arrives and the deliveries load it again, since the registration may have changed
// while the event was waiting.
const GeneralCallBackInterface* General() { return g_GeneralCallBackInterface.load(std::memory_order_acquire); }
const MessageCallBackInterface* Message() { return g_MessageCallBackInterface.load(std::memory_order_acquire); }

// Building a std::string from a null pointer is undefined, hence the fixed text for null. The
// result is a temporary whose c_str() lasts until the end of the log call it is passed to, so it
// must not be stored.
std::string JsonForLog(const char* json) { return json != nullptr ? LogJson(json) : std::string("null"); }

// Takes the event by reference but moves it away, so the caller must not use it afterwards. The
// insertion comes first, so that a delivery started here already finds the event in the queue.
void Queue(CCallBackEvent& event) {
  CClientQor& client = CClientQor::instance();
  client.InsertCallBackQueue(std::move(event));
  client.StartCallBackDelivery();
}

// For answers that consist of a result alone. The code selects the delivery, and clientNo lets the
// application match the answer to its request.
void QueueResult(uint32_t code, uint32_t clientNo, int reason) {
  CCallBackEvent event;
  event.code = code;
  event.clientNo = clientNo;
  event.reason = reason;
  Queue(event);
}

// The entries travel as raw bytes that ListOf casts back, so Entry has to be a plain type without
// owning members. The code must belong to a delivery that reads the same Entry type.
template <typename Entry>
void QueueList(uint32_t code, uint32_t clientNo, int reason, const std::vector<Entry>& list) {
  CCallBackEvent event;
  event.code = code;
  event.clientNo = clientNo;
  event.reason = reason;
  event.count = static_cast<uint32_t>(list.size());
  // An empty list is still queued, with count 0 and no array, so the application learns of an
  // empty answer as well.
  if (!list.empty()) event.SetArray(list.data(), static_cast<int32_t>(list.size() * sizeof(Entry)));
  Queue(event);
}

template <typename Entry>
const Entry* ListOf(const CCallBackEvent& event) {
  // The byte length must match the count exactly: three entries need 3 * sizeof(Entry) bytes, and
  // one byte more or less gives null. This notices an entry type of another size, but not another
  // type of the same size.
  if (event.count == 0 || event.arrayData == nullptr ||
      static_cast<size_t>(event.arrayLen) != event.count * sizeof(Entry)) {
    return nullptr;
  }
  return reinterpret_cast<const Entry*>(event.arrayData);
}

// Reports 0 whenever ListOf refused the array, so the application never gets a positive count
// together with a null list.
int CountOf(const CCallBackEvent& event, const void* list) { return list != nullptr ? static_cast<int>(event.count) : 0; }

}  // namespace

// --- adapters ---

void CClientQorPresence::onGetPersonInfo(uint32_t clientNo, int reason, const char* json) {
  // Logged before the table check, so the answer leaves a trace even if no application callback
  // takes it.
  WriteSdkLog(kLogPointBase + __LINE__, "      %s  clientNo:%d, reason:%d, jsonString:%s", PRESENCE_NAME("onGetPersonInfo"),
              static_cast<int>(clientNo), reason, JsonForLog(json).c_str());
  const GeneralCallBackInterface* table = General();
  if (!CheckCallBackInterface(table, kGroupGeneral) || table->pfonGetPersonInfo == nullptr) return;
  // Zero-initialised, so JSON that does not parse still leads to an event with an empty record.
  // The application then gets its clientNo and reason and is not left waiting.
  PersonInfoRecord info{};
  cJSON* root = CJsonParse::Parse(json);
  if (root != nullptr) CJsonParse::JsonToPersonInfo(root, &info);
  // cJSON_Delete accepts null, so the failed parse needs no branch of its own.
  cJSON_Delete(root);
  CCallBackEvent event;
  event.code = kEvtGetPersonInfo;
  event.clientNo = clientNo;
  event.reason = reason;
  event.SetData(&info, static_cast<int32_t>(sizeof info));
  Queue(event);
}

void CClientQorPresence::onSetPersonInfo(uint32_t clientNo, int reason, uint64_t version) {
  WriteSdkLog(kLogPointBase + __LINE__, "      %s  clientNo:%d, verson:%lld", PRESENCE_NAME("onSetPersonInfo"),
              static_cast<int>(clientNo), static_cast<long long>(version));
  const GeneralCallBackInterface* table = General();
  if (!CheckCallBackInterface(table, kGroupGeneral) || table->pfonSetPersonInfo == nullptr) return;
  CCallBackEvent event;
  event.code = kEvtSetPersonInfo;
  event.clientNo = clientNo;
  event.reason = reason;
  // The version travels in a field of its own in the event and is handed over unchanged by
  // onSetPersonInfoProc.
  event.version = version;
  Queue(event);
}

void CClientQorPresence::onGetUserState(uint32_t clientNo, int reason, const char* json) {
  static constexpr const char* kName = PRESENCE_NAME("onGetUserState");
  const GeneralCallBackInterface* table = General();
  // Here the check comes before the log line, so without a usable table the answer itself is not
  // logged.
  if (!CheckCallBackInterface(table, kGroupGeneral)) return;
  WriteSdkLog(kLogPointBase + __LINE__, "      %s clientNo:%d, reason:%d, jsonString:%s", kName, static_cast<int>(clientNo),
              reason, JsonForLog(json).c_str());
  if (table->pfonGetUserState == nullptr) {
    WriteSdkLog(kLogPointBase + __LINE__, "      %s pfonGetUserState = null ", kName);
    return;
  }
  std::vector<UserState> list;
  CJsonParse::JsonToUserStateList(json, &list);
  // Queued for whatever reason came in, even if the list is empty; the application judges success
  // by the reason.
  QueueList(kEvtGetUserState, clientNo, reason, list);
}

void CClientQorPresence::onPublishPresence(uint32_t clientNo, int reason) {
  const GeneralCallBackInterface* table = General();
  if (!CheckCallBackInterface(table, kGroupGeneral)) return;
  WriteSdkLog(kLogPointBase + __LINE__, "      %s clientNo:%d, reason:%d", PRESENCE_NAME("onPublishPresence"),
              static_cast<int>(clientNo), reason);
  // Tested before queueing, so an answer that no callback wants does not occupy the queue.
  if (table->pfonPublishPresence != nullptr) QueueResult(kEvtPublishPresence, clientNo, reason);
}

void CClientQorPresence::onPublishPresence_RX(uint32_t clientNo, int reason) {
  const GeneralCallBackInterface* table = General();
  if (!CheckCallBackInterface(table, kGroupGeneral)) return;
  WriteSdkLog(kLogPointBase + __LINE__, "      %s clientNo:%d, reason:%d", PRESENCE_NAME("onPublishPresence_RX"),
              static_cast<int>(clientNo), reason);
  // Differs from onPublishPresence in the callback and the event code. The two codes must stay
  // distinct, or an answer would reach the other callback.
  if (table->pfonPublishPresence_RX != nullptr) QueueResult(kEvtPublishPresenceRx, clientNo, reason);
}

void CClientQorPresence::onReceiveFriendsPublishPresence(const char* json) {
  WriteSdkLog(kLogPointBase + __LINE__, "      %s jsonString:%s", PRESENCE_NAME("onReceiveFriendsPublishPresence"),
              JsonForLog(json).c_str());
  const GeneralCallBackInterface* table = General();
  if (!CheckCallBackInterface(table, kGroupGeneral) || table->pfonReceiveFriendsPublishPresence == nullptr) return;
  std::vector<UserState> list;
  CJsonParse::JsonToFriendPresenceList(json, &list);
  // A push answers no request, so clientNo and reason are 0. The delivery does not pass them to
  // the application.
  QueueList(kEvtFriendsPresence, 0, 0, list);
}

void CClientQorPresence::onGetOnlineMultiDevice(uint32_t clientNo, int reason, const char* json) {
  static constexpr const char* kName = PRESENCE_NAME("onGetOnlineMultiDevice");
  const GeneralCallBackInterface* table = General();
  if (!CheckCallBackInterface(table, kGroupGeneral)) return;
  WriteSdkLog(kLogPointBase + __LINE__, "      %s clientNo:%d, reason:%d, jsonString:%s ", kName,
              static_cast<int>(clientNo), reason, JsonForLog(json).c_str());
  // A missing callback is logged here, which tells this case apart from an answer that was queued
  // but not yet delivered.
  if (table->pfonGetOnlineMultiDevice == nullptr) {
    WriteSdkLog(kLogPointBase + __LINE__, "      %s pfonGetOnlineMultiDevice = null", kName);
    return;
  }
  std::vector<DeviceState> list;
  CJsonParse::JsonToDeviceStateList(json, &list);
  QueueList(kEvtGetOnlineMultiDevice, clientNo, reason, list);
}

void CClientQorPresence::onReceiveMultiDeviceState(const char* json) {
  WriteSdkLog(kLogPointBase + __LINE__, "      %s jsonString:%s", PRESENCE_NAME("onReceiveMultiDeviceState"),
              JsonForLog(json).c_str());
  const GeneralCallBackInterface* table = General();
  if (!CheckCallBackInterface(table, kGroupGeneral) || table->pfonReceiveMultiDeviceState == nullptr) return;
  std::vector<DeviceState> list;
  CJsonParse::JsonToDeviceStateList(json, &list);
  // Uses the same parser and entry type as onGetOnlineMultiDevice, but its own event code, because
  // the push callback takes just a count and a list.
  QueueList(kEvtMultiDeviceState, 0, 0, list);
}

void CClientQorPresence::onReceiveFriendsPublishPresence_RX(const char* json) {
  WriteSdkLog(kLogPointBase + __LINE__, "      %s jsonString:%s", PRESENCE_NAME("onReceiveFriendsPublishPresence_RX"),
              JsonForLog(json).c_str());
  const GeneralCallBackInterface* table = General();
  if (!CheckCallBackInterface(table, kGroupGeneral) || table->pfonReceiveFriendsPublishPresence_RX == nullptr) return;
  std::vector<UserState> list;
  CJsonParse::JsonToFriendPresenceList(json, &list);
  // Parsed like the push without the suffix; the event code alone leads it to the _RX callback.
  QueueList(kEvtFriendsPresenceRx, 0, 0, list);
}

void CClientQorPresence::onSetOnlineSubState(uint32_t clientNo, int reason) {
  WriteSdkLog(kLogPointBase + __LINE__, "      %s clientNo:%d, reason:%d", PRESENCE_NAME("onSetOnlineSubState"),
              static_cast<int>(clientNo), reason);
  const GeneralCallBackInterface* table = General();
  if (!CheckCallBackInterface(table, kGroupGeneral) || table->pfonSetOnlineSubState == nullptr) return;
  // The reason is passed on as it came; a failed request is reported to the application in the
  // same way as a successful one.
  QueueResult(kEvtSetOnlineSubState, clientNo, reason);
}

void CClientQorPresence::onSetMuteNotification(uint32_t clientNo, int reason) {
  WriteSdkLog(kLogPointBase + __LINE__, "      %s clientNo:%d, reason:%d", PRESENCE_NAME("onSetMuteNotification"),
              static_cast<int>(clientNo), reason);
  const GeneralCallBackInterface* table = General();
  if (!CheckCallBackInterface(table, kGroupGeneral) || table->pfonSetMuteNotification == nullptr) return;
  QueueResult(kEvtSetMuteNotification, clientNo, reason);
}

void CClientQorPresence::onSetTopContact(uint32_t clientNo, int reason) {
  // The two top contact answers belong to the message table, so they depend on that registration
  // and not on the general one.
  const MessageCallBackInterface* table = Message();
  if (!CheckCallBackInterface(table, kGroupMessage) || table->pfonSetTopContact == nullptr) return;
  QueueResult(kEvtSetTopContact, clientNo, reason);
}

void CClientQorPresence::onGetTopContact(uint32_t clientNo, int reason, const char* json) {
  static constexpr const char* kName = PRESENCE_NAME("onGetTopContact");
  WriteSdkLog(kLogPointBase + __LINE__, "      %s clientNo:%d, reason:%d, jsonString:%s", kName, static_cast<int>(clientNo),
              reason, JsonForLog(json).c_str());
  const MessageCallBackInterface* table = Message();
  if (!CheckCallBackInterface(table, kGroupMessage)) return;
  if (table->pfonGetTopContact == nullptr) {
    WriteSdkLog(kLogPointBase + __LINE__, "      %s clientNo:%d,pfonGetTopContact = null ", kName, static_cast<int>(clientNo));
    return;
  }
  cJSON* root = CJsonParse::Parse(json);
  // Text that does not parse ends here without an event. JSON that parses but has no "contacts"
  // array goes on and is delivered with count 0.
  if (root == nullptr) {
    WriteSdkLog(kLogPointBase + __LINE__, "      %s cJSON_Parse Error", kName);
    return;
  }
  // The top level only: a "contacts" key inside another object is not
  // this list.
  std::vector<std::string> texts;
  const cJSON* contacts = CJsonParse::FindDirectItem(root, "contacts");
  if (cJSON_IsArray(contacts)) {
    for (const cJSON* item = contacts->child; item != nullptr; item = item->next) {
      // Each value is kept as a string of its own, so the JSON tree can be deleted before the
      // event is built.
      texts.push_back(CJsonParse::GetJSONItemValue(item, true));
    }
  }
  cJSON_Delete(root);
  std::vector<const char*> pointers;
  // The pointers are taken in a second pass, when texts no longer grows. A push_back may move the
  // strings, and a short string keeps its characters inside the object, so pointers taken earlier
  // could dangle.
  for (const std::string& text : texts) pointers.push_back(text.c_str());
  CCallBackEvent event;
  event.code = kEvtGetTopContact;
  event.clientNo = clientNo;
  event.reason = reason;
  event.count = static_cast<uint32_t>(pointers.size());
  // For {"contacts":["a","b"]} two pointers go in and the count is 2. The pointers aim into the
  // local strings, which end with this function. The items stored in the event are given back by
  // ReleaseItems in onGetTopContactProc.
  event.items = CCallBackEvent::MakeItems(pointers.data(), event.count);
  Queue(event);
}

// --- deliveries ---

void onGetPersonInfoProc(CClientQor*, CCallBackEvent& event) {
  const GeneralCallBackInterface* table = General();
  // The size has to match exactly, because the bytes are read as a PersonInfoRecord and changed in
  // place below.
  if (table == nullptr || event.data == nullptr || event.dataLen != static_cast<int32_t>(sizeof(PersonInfoRecord))) {
    return;
  }
  auto* record = reinterpret_cast<PersonInfoRecord*>(event.data);
  // The record was filled at another address, on the stack of onGetPersonInfo, so its internal
  // pointers have to be set again for where it lies now. This must happen before the log line and
  // the callback, which read strings through info.
  record->Repoint();
  const PersonInfo* info = &record->info;
  WriteSdkLog(kLogPointBase + __LINE__, "      %s  clientNo:%d, reason:%d, Info:%s%s", PRESENCE_NAME("onGetPersonInfoProc"),
              static_cast<int>(event.clientNo), event.reason, info->nickName, info->region);
  // The info lies inside the event's data, so the application copies what it needs before it
  // returns.
  if (table->pfonGetPersonInfo != nullptr) table->pfonGetPersonInfo(event.clientNo, event.reason, info);
}

void onSetPersonInfoProc(CClientQor*, CCallBackEvent& event) {
  const GeneralCallBackInterface* table = General();
  if (table == nullptr) return;
  WriteSdkLog(kLogPointBase + __LINE__, "      %s  clientNo:%d, reason:%d, version:%lld", PRESENCE_NAME("onSetPersonInfoProc"),
              static_cast<int>(event.clientNo), event.reason, static_cast<long long>(event.version));
  // The member is tested again although the adapter already did so, since the table loaded here
  // may be a different one.
  if (table->pfonSetPersonInfo != nullptr) table->pfonSetPersonInfo(event.clientNo, event.reason, event.version);
}

void onGetUserStateProc(CClientQor*, CCallBackEvent& event) {
  const GeneralCallBackInterface* table = General();
  if (table == nullptr) return;
  WriteSdkLog(kLogPointBase + __LINE__, "      %s  clientNo:%d, reason:%d", PRESENCE_NAME("onGetUserStateProc"),
              static_cast<int>(event.clientNo), event.reason);
  const UserState* list = ListOf<UserState>(event);
  // The list points into the event and is good only during the callback. With no usable array the
  // application gets count 0 and null.
  if (table->pfonGetUserState != nullptr) table->pfonGetUserState(event.clientNo, event.reason, CountOf(event, list), list);
}

void onPublishPresenceProc(CClientQor*, CCallBackEvent& event) {
  const GeneralCallBackInterface* table = General();
  if (table == nullptr) return;
  WriteSdkLog(kLogPointBase + __LINE__, "      %s  clientNo:%d, reason:%d", PRESENCE_NAME("onPublishPresenceProc"),
              static_cast<int>(event.clientNo), event.reason);
  if (table->pfonPublishPresence != nullptr) table->pfonPublishPresence(event.clientNo, event.reason);
}

void onPublishPresence_RXProc(CClientQor*, CCallBackEvent& event) {
  const GeneralCallBackInterface* table = General();
  if (table == nullptr) return;
  WriteSdkLog(kLogPointBase + __LINE__, "      %s  clientNo:%d, reason:%d", PRESENCE_NAME("onPublishPresence_RXProc"),
              static_cast<int>(event.clientNo), event.reason);
  if (table->pfonPublishPresence_RX != nullptr) table->pfonPublishPresence_RX(event.clientNo, event.reason);
}

void onReceiveFriendsPublishPresenceProc(CClientQor*, CCallBackEvent& event) {
  const GeneralCallBackInterface* table = General();
  const UserState* list = ListOf<UserState>(event);
  // The table is tested together with the member, because this delivery has no log line that would
  // need an earlier return.
  if (table != nullptr && table->pfonReceiveFriendsPublishPresence != nullptr) {
    table->pfonReceiveFriendsPublishPresence(CountOf(event, list), list);
  }
}

void onGetOnlineMultiDeviceProc(CClientQor*, CCallBackEvent& event) {
  const GeneralCallBackInterface* table = General();
  if (table == nullptr) return;
  WriteSdkLog(kLogPointBase + __LINE__, "      %s  clientNo:%d, reason:%d", PRESENCE_NAME("onGetOnlineMultiDeviceProc"),
              static_cast<int>(event.clientNo), event.reason);
  const DeviceState* list = ListOf<DeviceState>(event);
  if (table->pfonGetOnlineMultiDevice != nullptr) {
    // The count goes through CountOf and not straight from the event, so it always fits the list
    // passed beside it.
    table->pfonGetOnlineMultiDevice(event.clientNo, event.reason, CountOf(event, list), list);
  }
}

void onReceiveMultiDeviceStateProc(CClientQor*, CCallBackEvent& event) {
  const GeneralCallBackInterface* table = General();
  if (table == nullptr) return;
  const DeviceState* list = ListOf<DeviceState>(event);
  // Logs the count the application will see, which is 0 if the array was refused, whatever
  // event.count says.
  WriteSdkLog(kLogPointBase + __LINE__, "      %s  count:%d", PRESENCE_NAME("onReceiveMultiDeviceStateProc"),
              CountOf(event, list));
  if (table->pfonReceiveMultiDeviceState != nullptr) table->pfonReceiveMultiDeviceState(CountOf(event, list), list);
}

void onReceiveFriendsPublishPresence_RXProc(CClientQor*, CCallBackEvent& event) {
  const GeneralCallBackInterface* table = General();
  if (table == nullptr) return;
  const UserState* list = ListOf<UserState>(event);
  WriteSdkLog(kLogPointBase + __LINE__, "      %s  count:%d", PRESENCE_NAME("onReceiveFriendsPublishPresence_RXProc"),
              CountOf(event, list));
  if (table->pfonReceiveFriendsPublishPresence_RX != nullptr) {
    table->pfonReceiveFriendsPublishPresence_RX(CountOf(event, list), list);
  }
}

void onSetTopContactProc(CClientQor*, CCallBackEvent& event) {
  const MessageCallBackInterface* table = Message();
  if (table == nullptr) return;
  WriteSdkLog(kLogPointBase + __LINE__, "      %s clientNo:%d, reason:%d", PRESENCE_NAME("onSetTopContactProc"),
              static_cast<int>(event.clientNo), event.reason);
  // Loaded from the message table, the same one the adapter checked before queueing.
  if (table->pfonSetTopContact != nullptr) table->pfonSetTopContact(event.clientNo, event.reason);
}

void onGetTopContactProc(CClientQor*, CCallBackEvent& event) {
  static constexpr const char* kName = PRESENCE_NAME("onGetTopContactProc");
  const MessageCallBackInterface* table = Message();
  WriteSdkLog(kLogPointBase + __LINE__, "      %s clientNo:%d, reason:%d, count:%d", kName, static_cast<int>(event.clientNo),
              event.reason, static_cast<int>(event.count));
  // A missing table does not end this function early as it does in the neighbouring deliveries,
  // because the items still have to be released below.
  if (table != nullptr && table->pfonGetTopContact != nullptr) {
    WriteSdkLog(kLogPointBase + __LINE__, "      %s pfonGetTopContact begin", kName);
    // The begin and end lines around the call show in the log whether the application's callback
    // returned.
    table->pfonGetTopContact(event.clientNo, event.reason, static_cast<int>(event.count), event.items);
    WriteSdkLog(kLogPointBase + __LINE__, "      %s pfonGetTopContact end", kName);
  }
  // Runs on both paths and only after the callback, so the application may not keep the array or
  // its strings.
  event.ReleaseItems();
  WriteSdkLog(kLogPointBase + __LINE__, "      %s end", kName);
}

void onSetOnlineSubStateProc(CClientQor*, CCallBackEvent& event) {
  const GeneralCallBackInterface* table = General();
  if (table == nullptr) return;
  WriteSdkLog(kLogPointBase + __LINE__, "      %s, clientNo:%d, reason:%d", PRESENCE_NAME("onSetOnlineSubStateProc"),
              static_cast<int>(event.clientNo), event.reason);
  if (table->pfonSetOnlineSubState != nullptr) table->pfonSetOnlineSubState(event.clientNo, event.reason);
}

void onSetMuteNotificationProc(CClientQor*, CCallBackEvent& event) {
  const GeneralCallBackInterface* table = General();
  if (table == nullptr) return;
  WriteSdkLog(kLogPointBase + __LINE__, "      %s, clientNo:%d, reason:%d", PRESENCE_NAME("onSetMuteNotificationProc"),
              static_cast<int>(event.clientNo), event.reason);
  if (table->pfonSetMuteNotification != nullptr) table->pfonSetMuteNotification(event.clientNo, event.reason);
}

// Connects the library's handler members to the adapters above. An adapter added to the class gets
// no calls until it is set here as well.
void InstallPresenceAdapters(vantor::QorGeneralCallbacks& handlers) {
  // Each member is written with an atomic release store, so a thread that reads it at the same
  // moment sees either the old or the new pointer, never a torn one. The set as a whole is not
  // atomic: a reader may find the first members installed and the later ones not yet.
  auto set = [](auto& member, auto fn) { __atomic_store_n(&member, fn, __ATOMIC_RELEASE); };
  set(handlers.onGetPersonInfo, &CClientQorPresence::onGetPersonInfo);
  set(handlers.onSetPersonInfo, &CClientQorPresence::onSetPersonInfo);
  set(handlers.onGetUserState, &CClientQorPresence::onGetUserState);
  set(handlers.onPublishPresence, &CClientQorPresence::onPublishPresence);
  set(handlers.onPublishPresence_RX, &CClientQorPresence::onPublishPresence_RX);
  set(handlers.onReceiveFriendsPublishPresence, &CClientQorPresence::onReceiveFriendsPublishPresence);
  set(handlers.onGetOnlineMultiDevice, &CClientQorPresence::onGetOnlineMultiDevice);
  set(handlers.onReceiveMultiDeviceState, &CClientQorPresence::onReceiveMultiDeviceState);
  set(handlers.onReceiveFriendsPublishPresence_RX, &CClientQorPresence::onReceiveFriendsPublishPresence_RX);
  set(handlers.onSetOnlineSubState, &CClientQorPresence::onSetOnlineSubState);
  set(handlers.onSetMuteNotification, &CClientQorPresence::onSetMuteNotification);
  set(handlers.onSetTopContact, &CClientQorPresence::onSetTopContact);
  set(handlers.onGetTopContact, &CClientQorPresence::onGetTopContact);
}

}  // namespace quvsdk
