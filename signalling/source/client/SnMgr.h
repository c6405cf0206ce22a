// quvsdk::CSnMgr: the SDK's memory of requests in flight. An export stores
// its request's parameters under the serial number the request is sent with
// (the builders below); the answer's adapter takes them back by the answer's
// client number. Beside the request records it keeps the calls in progress
// by call id, the meeting-id entries of video conferences, the member media
// records of meeting rooms and synced messages waiting for their turn.
// Created on first use; destroyed (every record freed) at process exit.
//
// Each store has a lock of its own; no operation holds two at once. An entry
// handed out without removal stays owned by the cache: its holder must not
// destroy it, and only a stamped entry can be purged.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "Utility/JsonParse.h"
#include "client/QuvsdkRecords.h"

namespace quvsdk {

// How DestroyCache frees a record. The tag decides, except for the group
// creation record, which shares its tag with the group operation records.
enum class RecordLayout { kByTag, kGroupDetail };

struct CacheEntry {
  std::string varname;  // the record's type tag
  void* record = nullptr;
  uint64_t time = 0;  // ms since 1970 when stamped; 0 never expires
  RecordLayout layout = RecordLayout::kByTag;
};

struct MeetingIdInfo {
  char conferenceId[129];
  char meetingId[129];
  char memberVideoId[129];
};

// The record tags.
extern const char kTagOpGroup[];        // "Request_opGroup_Param"
extern const char kTagGroupDetail[];    // "Request_GroupDetailInfo"
extern const char kTagOpMeeting[];      // "Request_opMeeting_Param"
extern const char kTagMessage[];        // "Request_Message"
extern const char kTagGroupMemberCard[];  // "Request_GroupMemberCard"
extern const char kTagModifyGroup[];    // "Request_ModifyGroupInfo"
extern const char kTagCallBackInfo[];   // "Request_CallBackInfo"
extern const char kTagVoIPCallMsg[];    // "Request_VoIPCallMsg"
extern const char kTagChar[];           // "Request_Char"

class CSnMgr {
 public:
  static constexpr uint64_t kCacheTimeoutMs = 10000;
  // Sent text and group messages wait here for their send answers. At most
  // this many wait unanswered: a send beyond them is refused with
  // kErrSendsWaiting and nothing is stored (a class never has a thousand
  // chat messages in flight; each record is some 56 KB).
  static constexpr size_t kMaxUnansweredSends = 1000;
  static constexpr int32_t kErrSendsWaiting = 171134;

  static CSnMgr& instance();

  CSnMgr(const CSnMgr&) = delete;
  CSnMgr& operator=(const CSnMgr&) = delete;

  // Destroys every entry of every store (run at process exit).
  void ClearAll();

  // --- request records by serial number ---
  CacheEntry* ConstructCachePtr(void* record, const char* varname, RecordLayout layout = RecordLayout::kByTag);
  // Frees the record by its tag (with its owned lists and texts), then the
  // entry. Null does nothing.
  static void DestroyCache(CacheEntry* entry);
  // Purges, then stores. An entry whose serial is already present is
  // destroyed and the present one kept.
  void InsertCache(uint32_t serial, CacheEntry* entry);
  // Purges, then finds; with remove set the caller owns the entry.
  CacheEntry* GetCache(uint32_t serial, bool remove);
  void EraseCache(uint32_t serial);
  // Stamps the entry with the current time, so that a purge more than
  // kCacheTimeoutMs later destroys it. False when absent. An entry's `time`
  // is read when it is stored and when it is stamped here: a holder that
  // writes it in between goes unnoticed by the purge.
  bool StampCache(uint32_t serial);
  // Destroys the stamped entries older than maxAgeMs.
  void ClearTimeoutCache(uint64_t maxAgeMs);
  // Purges, then counts the sends stored by SetSendTextMessage that no
  // answer has stamped yet.
  size_t GetUnansweredSendCount();
  // An unanswered send expires (a purge destroys it) once its message's
  // time-out (the service manager's acknowledgement time-out, after which
  // the time-out's own answer stamps it) and kCacheTimeoutMs have passed.
  // Only a send whose request never went out (dropped from the request
  // queue at a logout) stays unanswered that long.
  static uint64_t SendAnswerWaitMs();
  // The meeting request with the smallest serial whose meetingId is the
  // given one (never an empty one).
  CacheEntry* GetMeetingCache(const char* meetingId, bool remove);
  size_t GetCacheSize();

  // --- calls in progress by call id ---
  void SetMediaCallInfo(const char* callId, int32_t callType, const char* called, const char* caller);
  CacheEntry* GetMediaCallInfo(const char* callId, bool remove);
  // The call record copied out under the store's lock: an entry handed out
  // without removal may be destroyed by a release on another thread. False
  // when the call has none.
  bool CopyMediaCallInfo(const char* callId, VoIPCallMsg* out);

  // --- meeting-id entries by conference id ---
  // Stores (or replaces) the conference id's entry: its own id cut to 128
  // characters, meetingId and memberVideoId from info. 0, or -1.
  int InsertMeetingIdMap(const char* conferenceId, const MeetingIdInfo* info);
  // 0 with the entry copied out, -1 not found, -2 when the map is empty.
  int GetMeetingIdMap(const char* conferenceId, MeetingIdInfo* out);
  // The first entry whose memberVideoId matches, ignoring ASCII case.
  int GetMeetingIdMapByIdMemberVideoManaged(const char* memberVideoId, MeetingIdInfo* out);
  void ClearMeetingIdMap();

  // --- member media records by room ---
  // The room's member map; created when missing and create is set; null
  // for an empty room id. Only the thread that handles meeting answers and
  // pushes changes it.
  MeetingMediaMap* GetMeetingMemberMap(const char* roomId, bool create);
  // Stores a member's media record in its room, replacing an older one.
  void SetMemberMedia(const std::string& roomId, const std::string& member, const VideoMeetingMedia& media);
  // Copies the member's record out; false when there is none.
  bool GetMemberAddr(const char* conferenceId, const char* memberId, VideoMeetingMedia* out);
  // Null or empty: every room.
  void ClearMeetingMemberMap(const char* roomId);

  // --- synced messages waiting by version ---
  int InsertSyncMessageMap(uint64_t version, const SyncMessageInfo* record);
  // Copies out the entry with the smallest version and leaves it; -1 empty.
  int GetSyncMessageMapMinMsg(uint64_t* version, SyncMessageInfo* record);
  size_t GetSyncMessageMapSize();
  void EraseSyncMessageMap(uint64_t version);
  void ClearSyncMessageMap();

  // --- request record builders: each returns the serial the request is to
  // be sent under, or the serial source's error (negative) with nothing
  // stored when there is no service core. ---
  int32_t SetCreateGroup(const char* groupName, int32_t type, const char* province, const char* city, int32_t scope,
                         const char* declared, int32_t permission, int32_t isDismiss, const char* groupDomain,
                         bool isDiscuss);
  int32_t SetModifyGroup(const ModifyGroupInfo* info);
  int32_t SetModifyMemberCard(const GroupMemberCard* card);
  int32_t SetForbidMemberSpeak(const char* groupId, const char* member, int32_t isBan);
  int32_t SetGroupMessageRuleParam(const char* groupId, bool notice);
  int32_t SetGroupMember(const char* groupId, const char* member);
  int32_t SetInviteJoinGroup(const char* groupId, const char* const* members, int32_t memberCount, int32_t confirm);
  int32_t SetReplyInviteJoinGroup(const char* groupId, const char* invitor);
  int32_t SetReplyRequestJoinGroup(const char* groupId, const char* member, int32_t confirm);
  int32_t SetSearchPublicGroups(int32_t searchType, const char* keyword, int32_t pageNo, int32_t pageSize,
                                int32_t isPaging);
  int32_t SetRequestChar(const char* text);
  int32_t SetCreateMultimediaMeeting(int32_t meetingType, const char* meetingName, const char* password,
                                     const char* keywords, int32_t square, bool autoClose, bool autoJoin);
  int32_t SetControlInterphoneMic(const char* meetingId, int32_t isControl);
  int32_t SetDeleteMemberMultiMediaMeeting(int32_t meetingType, const char* meetingId, const char* member,
                                           bool isVoIP);
  int32_t SetInviteJoinMultiMediaMeeting(const char* meetingId, const char* const* members, int32_t memberCount,
                                         bool isSpeak, bool isListen);
  int32_t SetMeetingMemberStateParam(int32_t meetingType, const char* meetingId, int32_t authority,
                                     const char* member, bool isVoIP, const char* state);
  int32_t SetMeetingSpeakListenParam(int32_t meetingType, const char* meetingId, const char* member, bool isVoIP,
                                     int32_t option);
  int32_t SetQueryMeetingMembers(int32_t meetingType, const char* meetingId);
  int32_t SetQueryMultiMediaMeetings(int32_t meetingType, const char* keywords);
  int32_t SetMakeCallBack(const char* caller, const char* called, const char* callerDisplay,
                          const char* calledDisplay);
  // -kErrSendsWaiting, with nothing stored, while kMaxUnansweredSends wait.
  int32_t SetSendTextMessage(const char* receiver, const char* msgContent, int32_t msgType, const char* userData,
                             const char* text, bool flag, const char* groupId);
  int32_t SetSendMediaMessage(const char* receiver, const char* fileUrl, const char* fileName, int32_t msgType,
                              const char* userData, uint32_t offset, const char* text, bool flag,
                              const char* offsetJson);
  int32_t SetDownloadFileMessage(const char* sender, const char* receiver, const char* fileUrl,
                                 const char* fileName, const char* msgId, uint32_t offset, int32_t msgType);
  int32_t SetHandleFileMessage(const MessageInfo* message);
  int32_t SetOperateMessage(int32_t operateType, const char* msgId);
  // Builds a message record and its entry without storing it.
  CacheEntry* ConstructMessageCache(const char* receiver, const char* msgContent, const char* fileUrl,
                                    const char* fileName, int32_t msgType, const char* userData, const char* text,
                                    bool flag, uint32_t serial, const char* groupId);

  // Test seam: where builders take their serial numbers (null: the
  // service core's getSerialNunber).
  static void SetSerialSourceForTest(int32_t (*source)());

 private:
  CSnMgr() = default;

  // Callers hold m_csCache. The purge looks only at the ends of the stamp
  // index: the entries too old, and those stamped ahead of a clock that went
  // back (their age wraps past every limit).
  void PurgeLocked(uint64_t maxAgeMs);
  // Store and take out under m_csCache, keeping the stamp index in step.
  struct Slot {
    CacheEntry* entry = nullptr;
    uint64_t stamp = 0;  // the stamp the entry is filed under in m_byStamp; 0 none
    uint64_t sent = 0;   // an unanswered send: when it was stored (m_unanswered); 0 none
  };
  bool StoreLocked(uint32_t serial, CacheEntry* entry);
  CacheEntry* TakeLocked(std::map<uint32_t, Slot>::iterator it);
  void FileStampLocked(uint32_t serial, Slot* slot, uint64_t stamp);
  void AnsweredLocked(uint32_t serial, Slot* slot);
  int32_t TakeSerial();
  // InsertCache without a purge (the meeting and call-back builders).
  void InsertDirect(uint32_t serial, CacheEntry* entry);
  // Purges, then stores an unanswered send; false (nothing stored) when
  // kMaxUnansweredSends wait already or the serial is taken.
  bool InsertSend(uint32_t serial, CacheEntry* entry);

  std::map<uint32_t, Slot> m_mapCache;
  // (stamp, serial) of every stamped entry of m_mapCache, guarded by
  // m_csCache.
  std::set<std::pair<uint64_t, uint32_t>> m_byStamp;
  // (sent, serial) of every unanswered send of m_mapCache, guarded by
  // m_csCache.
  std::set<std::pair<uint64_t, uint32_t>> m_unanswered;
  std::mutex m_csCache;
  std::mutex m_csMediaCallInfo;
  std::map<std::string, CacheEntry*> m_mapMediaCallInfo;
  std::mutex m_csMeetingMember;
  std::map<std::string, MeetingMediaMap> m_mapMeetingMember;
  std::mutex m_csSyncMessage;
  std::map<uint64_t, SyncMessageInfo> m_mapSyncMessage;
  std::mutex m_csMeetingId;
  std::map<std::string, MeetingIdInfo> m_mapMeetingId;
};

// The request record of an answer's serial, freed when the adapter of the
// final answer leaves without having taken it (no callback table, no member,
// nothing to deliver): nothing asks for that serial again. Keep() leaves it
// for a later answer or a delivery thread that takes it.
class FinalAnswerRecord {
 public:
  explicit FinalAnswerRecord(uint32_t serial) : serial_(serial) {}
  ~FinalAnswerRecord() {
    if (armed_) CSnMgr::instance().EraseCache(serial_);
  }
  FinalAnswerRecord(const FinalAnswerRecord&) = delete;
  FinalAnswerRecord& operator=(const FinalAnswerRecord&) = delete;
  void Keep() { armed_ = false; }

 private:
  const uint32_t serial_;
  bool armed_ = true;
};

}  // namespace quvsdk
