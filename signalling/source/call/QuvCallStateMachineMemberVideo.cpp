// Conference member video, by address and by SSRC.
#include "call/QuvCallStateMachine.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <thread>
#include <vector>

#include "QuvMedia.h"
#include "Utility/common/LogManager.h"
#include "Utility/common/TraceMask.h"
#include "Utility/common/Utility.h"
#include "call/QuvCallStateMachineInternal.h"
#include "servicecore/CoreCallbackTable.h"
#include "servicecore/ServiceCore.h"

namespace vantor {
using namespace callsm;  // NOLINT

// ---------------------------------------------------------------- member video

int QuvCallStateMachine::setVideoConferenceLocalNamePrefix(const char* prefix) {
  if (prefix == nullptr) return ERR_CALL_BAD_ARGUMENT;
  std::lock_guard<std::recursive_mutex> guard(member_video_lock_);
  name_prefix_ = prefix;
  return 0;
}

std::string QuvCallStateMachine::videoConferenceLocalNamePrefix() const {
  std::lock_guard<std::recursive_mutex> guard(member_video_lock_);
  return name_prefix_;
}

int QuvCallStateMachine::requestMemberVideo(const char* conference, const char*, const char* member, void* window,
                                            const char* ip, int port, const char* crypto_suite, const char*, int,
                                            int media_source_type, const char*, const char*) {
  if (Empty(member)) return -1;
  if (window == nullptr) return -2;
  if (Empty(conference)) return -3;
  if (Empty(ip) || port <= 0 || port > 65535) return -5;
  if (!Empty(crypto_suite) && std::strcmp(crypto_suite, "AES_CM_128_HMAC_SHA1_80") != 0 &&
      std::strcmp(crypto_suite, "AES_CM_128_HMAC_SHA1_32") != 0) {
    return -6;
  }
  MemberVideo v;
  v.conference = conference;
  v.member = member;
  v.ip = ip;
  v.port = port;
  v.window = window;
  v.mediaSourceType = media_source_type;
  const int ret = QuvMedia_audio_create_channel(&v.channel, true);
  if (ret != 0) return ret < 0 ? ret : -ret;
  QuvMedia_add_render(v.channel, window, 0);
  std::lock_guard<std::recursive_mutex> guard(member_video_lock_);
  auto& slot = member_videos_[MemberKey(conference, member)];
  if (slot.channel >= 0) QuvMedia_delete_channel(&slot.channel, true);
  slot = v;
  return 0;
}

int QuvCallStateMachine::stopMemberVideo(const char* conference, const char*, const char* member, const char*, int,
                                         bool erase) {
  if (Empty(conference) || Empty(member)) return -1;
  std::lock_guard<std::recursive_mutex> guard(member_video_lock_);
  auto it = member_videos_.find(MemberKey(conference, member));
  if (it == member_videos_.end()) return -4;
  if (it->second.channel >= 0) QuvMedia_delete_channel(&it->second.channel, true);
  it->second.channel = -1;
  if (erase) member_videos_.erase(it);
  return 0;
}

int QuvCallStateMachine::resetVideoConfWindow(const char* conference, const char* member, void* window, const char*,
                                              int) {
  std::lock_guard<std::recursive_mutex> guard(member_video_lock_);
  auto it = member_videos_.find(MemberKey(SafeCString(conference), SafeCString(member)));
  if (it == member_videos_.end()) {
    QUV_LOG_ERR("[ERROR] %s,Cannot find specified video conference description \n", SafeCString(conference));
    return -1;
  }
  QuvMedia_stop_render(it->second.channel, -1);
  it->second.window = window;
  return window != nullptr ? QuvMedia_add_render(it->second.channel, window, 0) : 0;
}

void QuvCallStateMachine::ReleaseConferenceVideo(const std::string& conference) {
  releaseVideoConference(conference.c_str());
}

int QuvCallStateMachine::releaseVideoConference(const char* conference) {
  std::lock_guard<std::recursive_mutex> guard(member_video_lock_);
  bool found = false;
  for (auto it = member_videos_.begin(); it != member_videos_.end();) {
    if (it->second.conference == SafeCString(conference)) {
      if (it->second.channel >= 0) QuvMedia_delete_channel(&it->second.channel, true);
      it = member_videos_.erase(it);
      found = true;
    } else {
      ++it;
    }
  }
  if (!found) {
    QUV_LOG_INFO("Can not found %s\n", SafeCString(conference));
    return ERR_CALL_NO_CONFERENCE;
  }
  return 0;
}

int QuvCallStateMachine::memberVideoCount(const char* conference) const {
  std::lock_guard<std::recursive_mutex> guard(member_video_lock_);
  int n = 0;
  for (const auto& v : member_videos_) n += v.second.conference == SafeCString(conference) ? 1 : 0;
  return n;
}


// --- conference video by member and by SSRC ---

namespace {
std::string SsrcMember(const char* member, int media_source_type) {
  return std::string(member) + "#" + std::to_string(media_source_type);
}
}  // namespace

int QuvCallStateMachine::stopMemberVideo_ssrc(const char* conference, const char* member, int media_source_type,
                                              bool stop_render, bool erase) {
  if (Empty(conference) || Empty(member)) return -1;
  std::lock_guard<std::recursive_mutex> guard(member_video_lock_);
  auto it = member_videos_.find(MemberKey(conference, SsrcMember(member, media_source_type)));
  if (it == member_videos_.end()) return -4;
  if (stop_render && it->second.channel >= 0) QuvMedia_stop_render(it->second.channel, -1);
  if (it->second.channel >= 0) QuvMedia_delete_channel(&it->second.channel, true);
  it->second.channel = -1;
  if (erase) member_videos_.erase(it);
  return 0;
}

int QuvCallStateMachine::resetVideoConfWindow_ssrc(const char* conference, const char* member,
                                                   int media_source_type, int, int, void* window) {
  if (Empty(conference) || Empty(member)) return -1;
  std::lock_guard<std::recursive_mutex> guard(member_video_lock_);
  auto it = member_videos_.find(MemberKey(conference, SsrcMember(member, media_source_type)));
  if (it == member_videos_.end()) {
    QUV_LOG_ERR("[ERROR] %s,Cannot find specified video conference description \n", conference);
    return -1;
  }
  QuvMedia_stop_render(it->second.channel, -1);
  it->second.window = window;
  return window != nullptr && it->second.shown ? QuvMedia_add_render(it->second.channel, window, 0) : 0;
}

int QuvCallStateMachine::SetMemberShownLocked(MemberVideo* video, bool show) {
  if (video->shown == show) return 0;
  video->shown = show;
  if (video->channel < 0) return 0;
  if (!show) return QuvMedia_stop_render(video->channel, -1);
  return video->window != nullptr ? QuvMedia_add_render(video->channel, video->window, 0) : 0;
}

int QuvCallStateMachine::setVideoConfShow(const char* conference, const char* member, const char*, int, bool show) {
  if (Empty(conference) || Empty(member)) return -1;
  std::lock_guard<std::recursive_mutex> guard(member_video_lock_);
  auto it = member_videos_.find(MemberKey(conference, member));
  return it == member_videos_.end() ? -1 : SetMemberShownLocked(&it->second, show);
}

int QuvCallStateMachine::setVideoConfShow_ssrc(const char* conference, const char* member, int media_source_type,
                                               bool show) {
  if (Empty(conference) || Empty(member)) return -1;
  std::lock_guard<std::recursive_mutex> guard(member_video_lock_);
  auto it = member_videos_.find(MemberKey(conference, SsrcMember(member, media_source_type)));
  return it == member_videos_.end() ? -1 : SetMemberShownLocked(&it->second, show);
}

int QuvCallStateMachine::SetMemberDumpLocked(MemberVideo* video, bool start, const char* file_name) {
  if (start) {
    if (Empty(file_name)) return -1;
    const int ret = QuvMedia_start_rtp_dump(video->channel, true, file_name, 0);
    if (ret == 0) video->dumping = true;
    return ret;
  }
  if (!video->dumping) return 0;
  video->dumping = false;
  return QuvMedia_stop_rtp_dump(video->channel, true, 0);
}

int QuvCallStateMachine::setVideoConfRtpDump(const char* conference, const char* member, const char*, int,
                                             bool start, const char* file_name) {
  if (Empty(conference) || Empty(member)) return -1;
  std::lock_guard<std::recursive_mutex> guard(member_video_lock_);
  auto it = member_videos_.find(MemberKey(conference, member));
  return it == member_videos_.end() ? -1 : SetMemberDumpLocked(&it->second, start, file_name);
}

int QuvCallStateMachine::setVideoConfRtpDump_ssrc(const char* conference, const char* member,
                                                  int media_source_type, bool start, const char* file_name) {
  if (Empty(conference) || Empty(member)) return -1;
  std::lock_guard<std::recursive_mutex> guard(member_video_lock_);
  auto it = member_videos_.find(MemberKey(conference, SsrcMember(member, media_source_type)));
  return it == member_videos_.end() ? -1 : SetMemberDumpLocked(&it->second, start, file_name);
}



// --- end of conference video ---

}  // namespace vantor
