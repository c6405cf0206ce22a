// quvsdk::CSnMgr: the SDK's memory of requests in flight and of meetings.
// This part holds the meeting-id map (a conference's short id to the
// meeting id and the member-video id) and the media records of each room's
// members. Created on first use and kept for the process's life.
//
// Both maps are guarded by one lock for every operation here. An inner map
// handed out by GetMeetingMemberMap, and a record handed out by
// GetMemberAddr, stay owned by the cache: use them on the thread that
// handles meeting answers and pushes (the service manager's response
// thread), which is the only one that changes them.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "Utility/JsonParse.h"

namespace quvsdk {

// What the cache keeps of a request in flight, for the answer's handler to
// complete the answer with. Texts are cut to their bounds (group id 33,
// member 64 characters).
enum class SnRequestKind {
  kTextMessage,
  kMediaMessage,
  kMessageOperation,
  kDownload,
  kGroup,
  kGroupMessage,
};
struct SnRequest {
  SnRequestKind kind = SnRequestKind::kTextMessage;
  std::string groupId;
  std::string member;
  std::string texts[5];
  int32_t values[3] = {0, 0, 0};
};
constexpr size_t kSnGroupIdChars = 33;
constexpr size_t kSnMemberChars = 64;
// Requests whose answer never came are dropped oldest first past this.
constexpr size_t kSnMaxRequests = 1024;

struct MeetingIdInfo {
  char conferenceId[129];
  char meetingId[129];
  char memberVideoId[129];
};

class CSnMgr {
 public:
  static CSnMgr& instance();

  CSnMgr(const CSnMgr&) = delete;
  CSnMgr& operator=(const CSnMgr&) = delete;

  // A fresh serial number from the service core with the request recorded
  // under it; without a core the core's refusal (negative) and nothing
  // recorded.
  int32_t NewRequestSerial(SnRequest request);
  // Moves the request recorded under the serial out; false when none is.
  bool TakeRequest(int32_t serial, SnRequest* out);
  size_t RequestCount();
  // Forgets every request: their answers can no longer come.
  void ClearRequests();

  // Stores (or replaces) the conference id's entry: its own id cut to 128
  // characters, meetingId and memberVideoId from info. 0, or -1.
  int InsertMeetingIdMap(const char* conferenceId, const MeetingIdInfo* info);
  // 0 with the entry copied out, -1 not found, -2 when the map is empty.
  int GetMeetingIdMap(const char* conferenceId, MeetingIdInfo* out);
  // The first entry whose memberVideoId matches, ignoring ASCII case.
  int GetMeetingIdMapByIdMemberVideoManaged(const char* memberVideoId, MeetingIdInfo* out);
  void ClearMeetingIdMap();

  // The room's member map; created when missing and create is set; null
  // for an empty room id.
  MeetingMediaMap* GetMeetingMemberMap(const char* roomId, bool create);
  // Stores a member's media record in its room, replacing an older one.
  void SetMemberMedia(const std::string& roomId, const std::string& member, const VideoMeetingMedia& media);
  const VideoMeetingMedia* GetMemberAddr(const char* conferenceId, const char* memberId);
  // Null or empty: every room.
  void ClearMeetingMemberMap(const char* roomId);

 private:
  CSnMgr() = default;

  std::mutex m_lock;
  std::map<std::string, MeetingMediaMap> m_mapMeetingMember;
  std::map<std::string, MeetingIdInfo> m_mapMeetingId;
  std::map<int32_t, SnRequest> m_requests;  // by serial
};

}  // namespace quvsdk
