/*
 * Keeps request records and other call, meeting and message state in five separately locked
 * stores. A record is wrapped by ConstructCachePtr, filed under its serial by one of the insert
 * methods, and later taken out by serial or meeting id, or destroyed by a purge. Two ordered
 * indexes beside the request map, one by stamp and one by sending time, let a purge look at their
 * ends instead of walking the map. The map and both indexes must change together under m_csCache,
 * which is why the changes go through the methods ending in Locked. DestroyCache frees a record
 * according to its tag.
 */
#include "client/SnMgr.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "QorClient/QorClient.h"
#include "QuvserviceManage/QuvserviceManage.h"
#include "Utility/SdkLog.h"
#include "Utility/SdkTime.h"
#include "client/SnMgrRecords.h"

namespace quvsdk {

// The extern declarations in the header give these const arrays external linkage; without them
// each would be private to this file. Tags are compared by their text, not by address, and decide
// which struct a record is cast to.
const char kTagOpGroup[] = "Request_opGroup_Param";
const char kTagGroupDetail[] = "Request_GroupDetailInfo";
const char kTagOpMeeting[] = "Request_opMeeting_Param";
const char kTagMessage[] = "Request_Message";
const char kTagGroupMemberCard[] = "Request_GroupMemberCard";
const char kTagModifyGroup[] = "Request_ModifyGroupInfo";
const char kTagCallBackInfo[] = "Request_CallBackInfo";
const char kTagVoIPCallMsg[] = "Request_VoIPCallMsg";
const char kTagChar[] = "Request_Char";

namespace {

// At most 128 characters, always terminated.
void CopyId(char (&to)[129], const char* from) {
  // Clearing the whole field first leaves no bytes of an older id behind a shorter one. A
  // 200-character id is cut to its first 128, and byte 129 stays zero. A null source gives an
  // empty id.
  std::memset(to, 0, sizeof to);
  if (from != nullptr) std::memcpy(to, from, strnlen(from, sizeof to - 1));
}

// A null output is allowed, so a lookup can serve as a mere test for presence.
void CopyOut(const MeetingIdInfo& from, MeetingIdInfo* out) {
  if (out == nullptr) return;
  CopyId(out->conferenceId, from.conferenceId);
  CopyId(out->meetingId, from.meetingId);
  CopyId(out->memberVideoId, from.memberVideoId);
}

// The count must match the entries really allocated. Null entries do no harm, since free accepts
// null.
void FreeList(char** list, int32_t count) {
  if (list == nullptr) return;
  for (int32_t i = 0; i < count; ++i) std::free(list[i]);
  std::free(list);
}

// Taking the array by reference lets the compiler supply N, so a pointer cannot be passed by
// mistake. A text that fills its field loses its last character to the terminator.
template <size_t N>
void Terminate(char (&field)[N]) {
  field[N - 1] = '\0';
}

// A copy whose every text is terminated within its field.
SyncMessageInfo TerminatedCopy(const SyncMessageInfo& from) {
  // The struct copy brings the numbers and the raw texts; the lines below then close each text. A
  // text field added to SyncMessageInfo needs its own line here.
  SyncMessageInfo to = from;
  Terminate(to.msgId);
  Terminate(to.msgDateCreated);
  Terminate(to.msgSender);
  Terminate(to.msgReceiver);
  Terminate(to.msgContent);
  Terminate(to.msgFileName);
  Terminate(to.msgFileUrl);
  Terminate(to.msgDomain);
  Terminate(to.msgSenderNick);
  Terminate(to.msgData);
  Terminate(to.sessionId);
  Terminate(to.url);
  Terminate(to.title);
  Terminate(to.imagePath);
  Terminate(to.desc);
  Terminate(to.msgVersionId);
  Terminate(to.apsalert);
  return to;
}

// Tags compared by length first: most records carry none of the tags that
// own lists, and a length differs at once.
bool IsTag(const std::string& tag, std::string_view wanted) { return std::string_view(tag) == wanted; }

// Frees every record still held when the process ends; the object itself
// stays, so a late caller finds empty stores rather than a freed object.
void ClearAtExit() { CSnMgr::instance().ClearAll(); }

}  // namespace

// C++ runs the initializer of a local static once, even when threads race for the first call, so
// one object is created and the exit handler is registered once.
CSnMgr& CSnMgr::instance() {
  static CSnMgr* cache = [] {
    auto* created = new CSnMgr;
    std::atexit(&ClearAtExit);
    return created;
  }();
  return *cache;
}

// Each block releases its lock before the next store is cleared, so no two locks are held
// together. The two indexes must be emptied with the map: a leftover pair would send a purge
// looking for a serial that is gone.
void CSnMgr::ClearAll() {
  {
    std::lock_guard<std::mutex> guard(m_csCache);
    for (auto& slot : m_mapCache) DestroyCache(slot.second.entry);
    m_mapCache.clear();
    m_byStamp.clear();
    m_unanswered.clear();
  }
  {
    std::lock_guard<std::mutex> guard(m_csMediaCallInfo);
    for (auto& entry : m_mapMediaCallInfo) DestroyCache(entry.second);
    m_mapMediaCallInfo.clear();
  }
  ClearMeetingMemberMap(nullptr);
  ClearSyncMessageMap();
  ClearMeetingIdMap();
}

// The entry takes over the record. Its time starts at 0, so it does not age until it is stamped. A
// null tag becomes an empty one, and DestroyCache then frees the record without looking for lists
// inside it.
CacheEntry* CSnMgr::ConstructCachePtr(void* record, const char* varname, RecordLayout layout) {
  auto* entry = new CacheEntry{varname != nullptr ? varname : "", record, 0, layout};
  WriteSdkLog(__LINE__, "      %s varname = %s, ptr = %p", "quvsdk::CSnMgr::ConstructCachePtr", entry->varname.c_str(),
              record);
  return entry;
}

void CSnMgr::DestroyCache(CacheEntry* entry) {
  if (entry == nullptr) return;
  void* record = entry->record;
  if (record != nullptr) {
    const std::string& tag = entry->varname;
    // A group creation record has another struct under the same tag. Without the layout test its
    // bytes would be read as list and keyword pointers and freed.
    if ((IsTag(tag, kTagOpGroup) || IsTag(tag, kTagGroupDetail)) && entry->layout != RecordLayout::kGroupDetail) {
      auto* op = static_cast<GroupOpParam*>(record);
      FreeList(op->members, op->memberCount);
      std::free(op->keyword);
    } else if (IsTag(tag, kTagOpMeeting)) {
      auto* op = static_cast<MeetingOpParam*>(record);
      FreeList(op->members, op->memberCount);
      std::free(op->reservedText);
      std::free(op->state);
    } else if (IsTag(tag, kTagMessage)) {
      auto* message = static_cast<MessageInfo*>(record);
      FreeList(message->relateArry, message->relateCount);
    }
    // Records and their texts are released with free, so they must come from the malloc family;
    // the entry itself comes from new and goes with delete.
    std::free(record);
  }
  delete entry;
}

// The old pair has to go before the stamp is overwritten, as it is found by that value. Serial 7
// restamped from 5000 to 9000 loses {5000, 7} and gains {9000, 7}; were the first pair left, a
// purge would destroy the entry too early.
void CSnMgr::FileStampLocked(uint32_t serial, Slot* slot, uint64_t stamp) {
  if (slot->stamp != 0) m_byStamp.erase({slot->stamp, serial});
  slot->stamp = stamp;
  if (stamp != 0) m_byStamp.emplace(stamp, serial);
}

// On a taken serial the present entry stays and false is returned, leaving the new entry for the
// caller to destroy. An entry that arrives already stamped is filed in the index at once.
bool CSnMgr::StoreLocked(uint32_t serial, CacheEntry* entry) {
  const auto placed = m_mapCache.emplace(serial, Slot{entry, 0});
  if (!placed.second) return false;
  if (entry->time != 0) FileStampLocked(serial, &placed.first->second, entry->time);
  return true;
}

// A slot that is not waiting has sent at 0, so a second answer for the same serial changes nothing
// here.
void CSnMgr::AnsweredLocked(uint32_t serial, Slot* slot) {
  if (slot->sent == 0) return;
  m_unanswered.erase({slot->sent, serial});
  slot->sent = 0;
}

// Removes the slot from the map and both indexes and hands the entry to the caller. The index pair
// is found by the slot's stamp, not by the entry's time, which a holder may have changed. The map
// erase comes last because it invalidates the iterator.
CacheEntry* CSnMgr::TakeLocked(std::map<uint32_t, Slot>::iterator it) {
  CacheEntry* entry = it->second.entry;
  if (it->second.stamp != 0) m_byStamp.erase({it->second.stamp, it->first});
  AnsweredLocked(it->first, &it->second);
  m_mapCache.erase(it);
  return entry;
}

// With nothing stamped and nothing waiting, it returns before reading the clock. At now = 100000
// and a limit of 10000, oldestKept is 90000: a stamp of 89999 is destroyed, one of 90000 stays.
void CSnMgr::PurgeLocked(uint64_t maxAgeMs) {
  if (m_byStamp.empty() && m_unanswered.empty()) return;
  const uint64_t now = GetTimeMillis();
  // Older than the limit: now - time > maxAge, that is time < now - maxAge.
  const uint64_t oldestKept = now > maxAgeMs ? now - maxAgeMs : 0;
  while (!m_byStamp.empty() && m_byStamp.begin()->first < oldestKept) {
    const uint32_t serial = m_byStamp.begin()->second;
    // TakeLocked also removes the pair at the front of the index, which is what moves the loop on.
    DestroyCache(TakeLocked(m_mapCache.find(serial)));
  }
  // Stamped after now: the unsigned age wraps and exceeds any limit.
  while (!m_byStamp.empty() && m_byStamp.rbegin()->first > now) {
    const uint32_t serial = m_byStamp.rbegin()->second;
    DestroyCache(TakeLocked(m_mapCache.find(serial)));
  }
  if (m_unanswered.empty()) return;
  // Waiting sends are judged by their own longer limit, whatever maxAgeMs the caller gave.
  const uint64_t wait = SendAnswerWaitMs();
  const uint64_t oldestWaiting = now > wait ? now - wait : 0;
  while (!m_unanswered.empty() &&
         (m_unanswered.begin()->first < oldestWaiting || m_unanswered.rbegin()->first > now)) {
    // Repeats the first half of the loop's condition to tell which end of the index to drop: the
    // front when it is too old, otherwise the back, which lies ahead of the clock.
    const uint32_t serial = m_unanswered.begin()->first < oldestWaiting ? m_unanswered.begin()->second
                                                                         : m_unanswered.rbegin()->second;
    DestroyCache(TakeLocked(m_mapCache.find(serial)));
  }
}

uint64_t CSnMgr::SendAnswerWaitMs() {
  // With a time-out of 60 seconds this is 61 * 1000 + 10000 = 71000 ms. The cast comes first so
  // that the sum is done in 64 bits.
  return (static_cast<uint64_t>(vantor::QuvserviceManage::LastAckTimeoutSeconds()) + 1) * 1000 + kCacheTimeoutMs;
}

// Takes over the entry in either case: on false it has been destroyed and must not be used again.
bool CSnMgr::InsertSend(uint32_t serial, CacheEntry* entry) {
  if (entry == nullptr) return false;
  bool stored = false;
  {
    std::lock_guard<std::mutex> guard(m_csCache);
    PurgeLocked(kCacheTimeoutMs);
    // The purge above frees the places of expired sends before they are counted. With 999 waiting
    // a send is still stored, with 1000 it is refused, and StoreLocked is then not even tried.
    if (m_unanswered.size() < kMaxUnansweredSends && StoreLocked(serial, entry)) {
      Slot& slot = m_mapCache[serial];
      slot.sent = GetTimeMillis();
      m_unanswered.emplace(slot.sent, serial);
      stored = true;
    }
  }
  // Done after the lock is released, so other threads do not wait while a refused record is freed.
  if (!stored) DestroyCache(entry);
  return stored;
}

size_t CSnMgr::GetUnansweredSendCount() {
  std::lock_guard<std::mutex> guard(m_csCache);
  PurgeLocked(kCacheTimeoutMs);
  return m_unanswered.size();
}

// A limit of 0 destroys what was stamped before the current millisecond.
void CSnMgr::ClearTimeoutCache(uint64_t maxAgeMs) {
  std::lock_guard<std::mutex> guard(m_csCache);
  PurgeLocked(maxAgeMs);
}

void CSnMgr::InsertCache(uint32_t serial, CacheEntry* entry) {
  if (entry == nullptr) return;
  CacheEntry* refused = nullptr;
  {
    std::lock_guard<std::mutex> guard(m_csCache);
    PurgeLocked(kCacheTimeoutMs);
    // The entry may be destroyed here, so a caller must not touch it after the call.
    if (!StoreLocked(serial, entry)) refused = entry;
  }
  DestroyCache(refused);
}

// Since nothing is purged, expired entries stay until another method purges.
void CSnMgr::InsertDirect(uint32_t serial, CacheEntry* entry) {
  if (entry == nullptr) return;
  CacheEntry* refused = nullptr;
  {
    std::lock_guard<std::mutex> guard(m_csCache);
    if (!StoreLocked(serial, entry)) refused = entry;
  }
  DestroyCache(refused);
}

// As the purge comes first, an expired entry is reported as absent. Without remove, the pointer is
// good only until some thread takes or purges the entry.
CacheEntry* CSnMgr::GetCache(uint32_t serial, bool remove) {
  std::lock_guard<std::mutex> guard(m_csCache);
  PurgeLocked(kCacheTimeoutMs);
  auto found = m_mapCache.find(serial);
  if (found == m_mapCache.end()) return nullptr;
  if (remove) return TakeLocked(found);
  return found->second.entry;
}

void CSnMgr::EraseCache(uint32_t serial) {
  CacheEntry* erased = nullptr;
  {
    std::lock_guard<std::mutex> guard(m_csCache);
    auto found = m_mapCache.find(serial);
    // The entry is taken before the purge runs, because a purge might destroy it and leave the
    // iterator dangling.
    if (found != m_mapCache.end()) erased = TakeLocked(found);
    PurgeLocked(kCacheTimeoutMs);
  }
  DestroyCache(erased);
}

// No purge runs first, so an entry past its limit but still present gets a fresh period.
bool CSnMgr::StampCache(uint32_t serial) {
  std::lock_guard<std::mutex> guard(m_csCache);
  auto found = m_mapCache.find(serial);
  if (found == m_mapCache.end() || found->second.entry == nullptr) return false;
  const uint64_t now = GetTimeMillis();
  found->second.entry->time = now;
  FileStampLocked(serial, &found->second, now);
  // The answered send gives up its place among the waiting ones but stays in the map, now ageing
  // by its stamp.
  AnsweredLocked(serial, &found->second);
  return true;
}

CacheEntry* CSnMgr::GetMeetingCache(const char* meetingId, bool remove) {
  std::lock_guard<std::mutex> guard(m_csCache);
  PurgeLocked(kCacheTimeoutMs);
  if (meetingId == nullptr || meetingId[0] == '\0') return nullptr;
  // The map is ordered by serial, so the first match has the smallest one. The tag is checked
  // before the cast, since other records have no meetingId at that place.
  for (auto it = m_mapCache.begin(); it != m_mapCache.end(); ++it) {
    CacheEntry* entry = it->second.entry;
    if (entry == nullptr || entry->record == nullptr || entry->varname != kTagOpMeeting) continue;
    const auto* op = static_cast<const MeetingOpParam*>(entry->record);
    if (op->meetingId[0] == '\0' || std::strcmp(op->meetingId, meetingId) != 0) continue;
    if (remove) return TakeLocked(it);
    return entry;
  }
  return nullptr;
}

// Counts without purging, so expired entries may be included.
size_t CSnMgr::GetCacheSize() {
  std::lock_guard<std::mutex> guard(m_csCache);
  return m_mapCache.size();
}

void CSnMgr::SetMediaCallInfo(const char* callId, int32_t callType, const char* called, const char* caller) {
  if (callId == nullptr || callId[0] == '\0') return;
  DestroyCache(GetMediaCallInfo(callId, true));
  auto* record = AllocRecord<VoIPCallMsg>();
  record->callType = callType;
  CopyIfShorter(record->called, called);
  CopyIfShorter(record->caller, caller);
  WriteSdkLog(__LINE__, "      %s callid:%s calltype:%d", "quvsdk::CSnMgr::SetMediaCallInfo", callId, callType);
  CacheEntry* entry = ConstructCachePtr(record, kTagVoIPCallMsg);
  CacheEntry* replaced = nullptr;
  {
    std::lock_guard<std::mutex> guard(m_csMediaCallInfo);
    // A missing call id gets a null slot here, and DestroyCache ignores null.
    CacheEntry*& slot = m_mapMediaCallInfo[callId];
    replaced = slot;  // set by a racing caller between the removal and here
    slot = entry;
  }
  DestroyCache(replaced);
}

CacheEntry* CSnMgr::GetMediaCallInfo(const char* callId, bool remove) {
  if (callId == nullptr) return nullptr;
  std::lock_guard<std::mutex> guard(m_csMediaCallInfo);
  auto found = m_mapMediaCallInfo.find(callId);
  if (found == m_mapMediaCallInfo.end()) return nullptr;
  CacheEntry* entry = found->second;
  if (remove) m_mapMediaCallInfo.erase(found);
  return entry;
}

// On false the output is left as it was.
bool CSnMgr::CopyMediaCallInfo(const char* callId, VoIPCallMsg* out) {
  if (callId == nullptr || out == nullptr) return false;
  std::lock_guard<std::mutex> guard(m_csMediaCallInfo);
  auto found = m_mapMediaCallInfo.find(callId);
  if (found == m_mapMediaCallInfo.end() || found->second == nullptr || found->second->record == nullptr) return false;
  *out = *static_cast<const VoIPCallMsg*>(found->second->record);
  return true;
}

int CSnMgr::InsertMeetingIdMap(const char* conferenceId, const MeetingIdInfo* info) {
  // The map key is the full id, while the stored copy is cut to 128 characters. Two longer ids
  // that differ only after that point keep separate entries with the same stored text. A null id
  // is filed under the empty key, as in GetMeetingIdMap.
  const std::string key = conferenceId != nullptr ? conferenceId : "";
  MeetingIdInfo entry{};
  CopyId(entry.conferenceId, key.c_str());
  if (info != nullptr) {
    CopyId(entry.meetingId, info->meetingId);
    CopyId(entry.memberVideoId, info->memberVideoId);
  }
  {
    std::lock_guard<std::mutex> guard(m_csMeetingId);
    m_mapMeetingId[key] = entry;
  }
  WriteSdkLog(__LINE__, "      %s Ret = %d. conferenceId=%s\r\n", "quvsdk::CSnMgr::InsertMeetingIdMap", 0,
              entry.conferenceId);
  return 0;
}

int CSnMgr::GetMeetingIdMap(const char* conferenceId, MeetingIdInfo* out) {
  std::lock_guard<std::mutex> guard(m_csMeetingId);
  if (m_mapMeetingId.empty()) return -2;
  auto found = m_mapMeetingId.find(conferenceId != nullptr ? conferenceId : "");
  if (found == m_mapMeetingId.end()) return -1;
  CopyOut(found->second, out);
  return 0;
}

int CSnMgr::GetMeetingIdMapByIdMemberVideoManaged(const char* memberVideoId, MeetingIdInfo* out) {
  std::lock_guard<std::mutex> guard(m_csMeetingId);
  if (m_mapMeetingId.empty()) return -2;
  // A null or empty id matches the first entry without a member video id, such as one stored with
  // null info.
  const char* wanted = memberVideoId != nullptr ? memberVideoId : "";
  for (const auto& entry : m_mapMeetingId) {
    if (strcasecmp(entry.second.memberVideoId, wanted) == 0) {
      CopyOut(entry.second, out);
      return 0;
    }
  }
  return -1;
}

void CSnMgr::ClearMeetingIdMap() {
  std::lock_guard<std::mutex> guard(m_csMeetingId);
  m_mapMeetingId.clear();
}

MeetingMediaMap* CSnMgr::GetMeetingMemberMap(const char* roomId, bool create) {
  if (roomId == nullptr || roomId[0] == '\0') return nullptr;
  std::lock_guard<std::mutex> guard(m_csMeetingMember);
  auto found = m_mapMeetingMember.find(roomId);
  // The pointer outlives the lock. Adding other rooms does not move a std::map element, but
  // clearing this room ends it.
  if (found != m_mapMeetingMember.end()) return &found->second;
  if (!create) return nullptr;
  return &m_mapMeetingMember[roomId];
}

void CSnMgr::SetMemberMedia(const std::string& roomId, const std::string& member, const VideoMeetingMedia& media) {
  if (roomId.empty()) return;
  std::lock_guard<std::mutex> guard(m_csMeetingMember);
  m_mapMeetingMember[roomId][member] = media;
}

bool CSnMgr::GetMemberAddr(const char* conferenceId, const char* memberId, VideoMeetingMedia* out) {
  if (conferenceId == nullptr || conferenceId[0] == '\0' || memberId == nullptr) return false;
  std::lock_guard<std::mutex> guard(m_csMeetingMember);
  auto room = m_mapMeetingMember.find(conferenceId);
  if (room == m_mapMeetingMember.end()) return false;
  auto member = room->second.find(memberId);
  if (member == room->second.end()) return false;
  if (out != nullptr) *out = member->second;
  return true;
}

void CSnMgr::ClearMeetingMemberMap(const char* roomId) {
  std::lock_guard<std::mutex> guard(m_csMeetingMember);
  // An empty room id wipes every room, so a caller that means one room must check its id first.
  if (roomId == nullptr || roomId[0] == '\0') {
    m_mapMeetingMember.clear();
  } else {
    m_mapMeetingMember.erase(roomId);
  }
}

int CSnMgr::InsertSyncMessageMap(uint64_t version, const SyncMessageInfo* record) {
  if (record == nullptr) return -1;
  const SyncMessageInfo copy = TerminatedCopy(*record);
  std::lock_guard<std::mutex> guard(m_csSyncMessage);
  // A later record with the same version replaces the earlier one.
  m_mapSyncMessage[version] = copy;
  return 0;
}

int CSnMgr::GetSyncMessageMapMinMsg(uint64_t* version, SyncMessageInfo* record) {
  std::lock_guard<std::mutex> guard(m_csSyncMessage);
  if (m_mapSyncMessage.empty()) return -1;
  const SyncMessageInfo& first = m_mapSyncMessage.begin()->second;
  // The order comes from the map key, the returned number from the record's own field. Records
  // must be filed under their own version for that number to work with EraseSyncMessageMap.
  if (version != nullptr) *version = static_cast<uint64_t>(first.version);
  if (record != nullptr) *record = TerminatedCopy(first);
  return 0;
}

size_t CSnMgr::GetSyncMessageMapSize() {
  std::lock_guard<std::mutex> guard(m_csSyncMessage);
  return m_mapSyncMessage.size();
}

void CSnMgr::EraseSyncMessageMap(uint64_t version) {
  std::lock_guard<std::mutex> guard(m_csSyncMessage);
  m_mapSyncMessage.erase(version);
}

void CSnMgr::ClearSyncMessageMap() {
  std::lock_guard<std::mutex> guard(m_csSyncMessage);
  m_mapSyncMessage.clear();
}

}  // namespace quvsdk
