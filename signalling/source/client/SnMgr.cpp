#include "client/SnMgr.h"

#include <strings.h>

#include <cstring>

#include "QorClient/QorClient.h"
#include "Utility/SdkLog.h"

namespace quvsdk {
namespace {

// At most 128 characters, always terminated.
void CopyId(char (&to)[129], const char* from) {
  std::memset(to, 0, sizeof to);
  if (from != nullptr) std::memcpy(to, from, strnlen(from, sizeof to - 1));
}

void CopyOut(const MeetingIdInfo& from, MeetingIdInfo* out) {
  if (out == nullptr) return;
  CopyId(out->conferenceId, from.conferenceId);
  CopyId(out->meetingId, from.meetingId);
  CopyId(out->memberVideoId, from.memberVideoId);
}

}  // namespace

CSnMgr& CSnMgr::instance() {
  static CSnMgr* cache = new CSnMgr;
  return *cache;
}

int32_t CSnMgr::NewRequestSerial(SnRequest request) {
  const int32_t serial = getSerialNunber();
  if (serial <= 0) return serial;
  if (request.groupId.size() > kSnGroupIdChars) request.groupId.resize(kSnGroupIdChars);
  if (request.member.size() > kSnMemberChars) request.member.resize(kSnMemberChars);
  std::lock_guard<std::mutex> guard(m_lock);
  m_requests[serial] = std::move(request);
  while (m_requests.size() > kSnMaxRequests) m_requests.erase(m_requests.begin());
  return serial;
}

bool CSnMgr::TakeRequest(int32_t serial, SnRequest* out) {
  std::lock_guard<std::mutex> guard(m_lock);
  const auto it = m_requests.find(serial);
  if (it == m_requests.end()) return false;
  if (out != nullptr) *out = std::move(it->second);
  m_requests.erase(it);
  return true;
}

void CSnMgr::ClearRequests() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_requests.clear();
}

size_t CSnMgr::RequestCount() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_requests.size();
}

int CSnMgr::InsertMeetingIdMap(const char* conferenceId, const MeetingIdInfo* info) {
  const std::string key = conferenceId != nullptr ? conferenceId : "";
  MeetingIdInfo entry{};
  CopyId(entry.conferenceId, key.c_str());
  if (info != nullptr) {
    CopyId(entry.meetingId, info->meetingId);
    CopyId(entry.memberVideoId, info->memberVideoId);
  }
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_mapMeetingId[key] = entry;
  }
  WriteSdkLog(__LINE__, "      %s Ret = %d. conferenceId=%s\r\n", "quvsdk::CSnMgr::InsertMeetingIdMap", 0,
              entry.conferenceId);
  return 0;
}

int CSnMgr::GetMeetingIdMap(const char* conferenceId, MeetingIdInfo* out) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_mapMeetingId.empty()) return -2;
  auto found = m_mapMeetingId.find(conferenceId != nullptr ? conferenceId : "");
  if (found == m_mapMeetingId.end()) return -1;
  CopyOut(found->second, out);
  return 0;
}

int CSnMgr::GetMeetingIdMapByIdMemberVideoManaged(const char* memberVideoId, MeetingIdInfo* out) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_mapMeetingId.empty()) return -2;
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
  std::lock_guard<std::mutex> guard(m_lock);
  m_mapMeetingId.clear();
}

MeetingMediaMap* CSnMgr::GetMeetingMemberMap(const char* roomId, bool create) {
  if (roomId == nullptr || roomId[0] == '\0') return nullptr;
  std::lock_guard<std::mutex> guard(m_lock);
  auto found = m_mapMeetingMember.find(roomId);
  if (found != m_mapMeetingMember.end()) return &found->second;
  if (!create) return nullptr;
  return &m_mapMeetingMember[roomId];
}

void CSnMgr::SetMemberMedia(const std::string& roomId, const std::string& member, const VideoMeetingMedia& media) {
  if (roomId.empty()) return;
  std::lock_guard<std::mutex> guard(m_lock);
  m_mapMeetingMember[roomId][member] = media;
}

const VideoMeetingMedia* CSnMgr::GetMemberAddr(const char* conferenceId, const char* memberId) {
  if (conferenceId == nullptr || conferenceId[0] == '\0' || memberId == nullptr) return nullptr;
  std::lock_guard<std::mutex> guard(m_lock);
  auto room = m_mapMeetingMember.find(conferenceId);
  if (room == m_mapMeetingMember.end()) return nullptr;
  auto member = room->second.find(memberId);
  return member == room->second.end() ? nullptr : &member->second;
}

void CSnMgr::ClearMeetingMemberMap(const char* roomId) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (roomId == nullptr || roomId[0] == '\0') {
    m_mapMeetingMember.clear();
  } else {
    m_mapMeetingMember.erase(roomId);
  }
}

}  // namespace quvsdk
