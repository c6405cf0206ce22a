// Conference member video: the views of the records that serve both roads,
// by datagram (QuvCallStateMachineMemberVideoDatagram) and by SSRC with its
// channel pool (QuvCallStateMachineMemberVideoSsrc).
//
// member_video_lock_ guards the two maps, the pool and every record. The
// session lock is never taken while it is held: what the code needs of a
// session, of the codec list or of the port counter is read first.
#include "Utility/common/Utility.h"
#include "call/QuvCallStateMachine.h"
#include "call/QuvCallStateMachineInternal.h"
#include "call/QuvCallStateMachineMemberVideoInternal.h"

namespace vantor {
using namespace callsm;               // NOLINT
using namespace callsm::membervideo;  // NOLINT

// ------------------------------------------------------------ views of the records

int QuvCallStateMachine::memberVideoCount(const char* conference) const {
  std::lock_guard<std::recursive_mutex> guard(member_video_lock_);
  int n = 0;
  for (const auto& e : videoConferenceM) n += Same(e.second->conferenceNo, SafeCString(conference)) ? 1 : 0;
  for (const auto& e : videoConferenceSSRC) n += Same(e.second->conferenceNo, SafeCString(conference)) ? 1 : 0;
  for (const auto& r : videoConfUsingRes) n += Same(r->conferenceNo, SafeCString(conference)) ? 1 : 0;
  return n;
}

bool QuvCallStateMachine::memberVideoRecord(const char* conference, const char* member, const char* ip, int port,
                                            VideoConferenceDesc* out) const {
  std::lock_guard<std::recursive_mutex> guard(member_video_lock_);
  const VideoConferenceDesc* d = FindVideoConferenceLocked(conference, member, ip, port);
  if (d == nullptr) return false;
  *out = *d;
  return true;
}

bool QuvCallStateMachine::memberVideoSsrcRecord(const char* conference, const char* member, int media_source_type,
                                                VideoConferenceDesc_ssrc* out) const {
  std::lock_guard<std::recursive_mutex> guard(member_video_lock_);
  const VideoConferenceDesc_ssrc* d = FindVideoConferenceSsrcLocked(conference, member, media_source_type);
  if (d == nullptr) d = FindPoolRecordLocked(conference, member, media_source_type);
  if (d == nullptr) return false;
  *out = *d;
  return true;
}

void QuvCallStateMachine::poolCounts(size_t* in_use, size_t* idle) const {
  std::lock_guard<std::recursive_mutex> guard(member_video_lock_);
  *in_use = videoConfUsingRes.size();
  *idle = videoConfIdleRes.size();
}

}  // namespace vantor
