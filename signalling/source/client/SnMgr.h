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
};

}  // namespace quvsdk
