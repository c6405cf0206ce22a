// Member video views: a member's camera or shared screen shown in a window,
// by its SSRC inside the conference media when the record knows one, else
// by the member's own media address.
#include <strings.h>

#include <cstdio>
#include <string>

#include "Utility/common/LogManager.h"
#include "Utility/common/TraceLog.h"
#include "Utility/common/TraceMask.h"
#include "call/QuvCallStateMachine.h"
#include "serviceConference/ConferenceLines.h"
#include "serviceConference/serviceConfJsonParse.h"
#include "serviceConference/serviceConference.h"
#include "servicecore/ServiceCore.h"

namespace vantor {

namespace {

using conf_text::IsEmpty;
using conf_text::OrNull;

#define CONF_LOG(lvl, ...) QUV_CATEGORY_LOG("Conference", spdlog::level::lvl, __VA_ARGS__)

constexpr int kMemberVideoFailed = 171555;
constexpr int kMemberVideoCancelling = 171556;
constexpr int kMemberVideoNotStopped = 171557;
constexpr int kMemberVideoNotHeld = 171558;
constexpr int kMemberControlAction = 85;

bool IsShare(int mediaSourceType) { return mediaSourceType == 2; }

// One source of a member: where its stream is reached.
struct Source {
  uint32_t ssrc;
  const char* address;
  int port;
  const char* codec;
  int ssrcType;  // 1 camera, 2 share, as the SSRC forms take it
};

Source SourceOf(const ConfMemberInfo& member, int mediaSourceType) {
  if (IsShare(mediaSourceType)) return {member.shareSSRC, member.shareAddress, member.sharePort, member.shareCodec, 2};
  return {member.videoSSRC, member.videoAddress, member.videoPort, member.videoCodec, 1};
}

std::string Status(const char* format, const char* member, const char* confId) {
  char text[512];
  std::snprintf(text, sizeof text, format, member, confId);
  return text;
}

}  // namespace

int QorserviceConference::MemberVideoResult(MemberVideoOp op, int ret) {
  switch (op) {
    case MemberVideoOp::kRequest:
      if (ret >= -6 && ret <= -1) return kConferenceBadParameter;
      if (ret == -9) return kMemberVideoFailed;
      if (ret == -8) return kMemberVideoCancelling;
      if (ret == -10) return kMemberVideoNotStopped;
      return ret;
    case MemberVideoOp::kStop:
      if (ret >= -6 && ret <= -1) return kConferenceBadParameter;
      return ret == -7 ? kMemberVideoNotHeld : ret;
    case MemberVideoOp::kReset:
      if (ret >= -3 && ret <= -1) return kConferenceBadParameter;
      return ret == -4 ? kMemberVideoNotHeld : ret;
  }
  return ret;
}

int QorserviceConference::FindMember(const char* confId, const char* memberId, ConfMemberInfo* out) {
  return ConfMemberInfoMapFind(std::string(confId) + "_" + memberId, out);
}

int QorserviceConference::conferenceRequestMemberVideo(const char* confId, const char* confPasswd,
                                                       const char* member, int mediaSourceType, void* window,
                                                       int width, int height) {
  QUV_LOG_INFO("confId=%s, member=%s, mediaSourceType=%d, window=%p, width=%d, height=%d", OrNull(confId),
               OrNull(member), mediaSourceType, window, width, height);
  CONF_LOG(info, "conferenceRequestMemberVideo, confId=({}), member=({}), mediaSourceType=({}), width=({}), height=({})",
           OrNull(confId), OrNull(member), mediaSourceType, width, height);
  ReportStatus(8, Status(R"({"status": "request %s remote video start", "roomId": "%s" })", OrNull(member),
                         OrNull(confId)));
  if (IsEmpty(confId) || IsEmpty(member)) return kConferenceBadParameter;
  ConfMemberInfo info;
  const int found = FindMember(confId, member, &info);
  if (found != 0) {
    ReportStatus(108, Status(R"({"status": "request %s remote video failed, not in room", "roomId": "%s" })", member,
                             confId));
    QUV_LOG_ERR("<%s> Not In Conference", confId);
    return found;
  }
  if (core_ == nullptr) return kConferenceNotSupported;
  const std::string key = MakeRtpDumpMemberKey(info.memberId, info.voipPrefix);
  const Source source = SourceOf(info, mediaSourceType);
  int ret;
  if (source.ssrc != 0) {
    ret = core_->parlix_startMemberVideo_ssrc(confId, member, source.ssrcType, window, source.ssrc, width, height,
                                              nullptr, nullptr, source.codec);
  } else {
    ret = core_->parlix_requestMemberVideo(confId, confPasswd, key.c_str(), window, source.address, source.port,
                                           nullptr, nullptr, 1, mediaSourceType, confId, member);
  }
  QUV_LOG_INFO("<%s> ret=%d", confId, ret);
  ret = MemberVideoResult(MemberVideoOp::kRequest, ret);
  if (ret == 0 && (info.videoSSRC != 0 || info.shareSSRC != 0) && (info.version == 7 || info.version == 9)) {
    QUV_LOG_INFO("third part duijie version=%d", info.version);
    char members[512];
    std::snprintf(members, sizeof members, R"({ "members" : [ { "memberId" : "%s", "idType" : %d } ] })",
                  info.memberId, info.memberIdType);
    QUV_LOG_INFO("members=%s", members);
    std::string body;
    if (serviceConfJsonParse::AsynConferenceMediaControl(&body, confId, members, nullptr, -1, kMemberControlAction,
                                                         -1)) {
      QUV_LOG_INFO("sMediaControlJsonContent=%s", body.c_str());
      uint32_t serial = 0;
      SendConferenceRequest(&serial, "/REST/Conference/Ext/MemberControl?source=SDK", body.c_str(), 60, confId, 1,
                            false, ConfRequest::kNone);
    }
  }
  return ret;
}

int QorserviceConference::conferenceStopMemberVideo(const char* confId, const char* confPasswd, const char* member,
                                                    int mediaSourceType) {
  QUV_LOG_INFO("confId=%s, member=%s, mediaSourceType=%d", OrNull(confId), OrNull(member), mediaSourceType);
  if (IsEmpty(confId) || IsEmpty(member)) return kConferenceBadParameter;
  ConfMemberInfo info;
  const int found = FindMember(confId, member, &info);
  if (found != 0) return found;
  if (core_ == nullptr) return kConferenceNotSupported;
  const Source source = SourceOf(info, mediaSourceType);
  int ret;
  if (source.ssrc != 0) {
    ret = core_->parlix_stopMemberVideo_ssrc(confId, member, source.ssrcType);
  } else {
    const std::string key = MakeRtpDumpMemberKey(info.memberId, info.voipPrefix);
    ret = core_->parlix_stopMemberVideo(confId, confPasswd, key.c_str(), source.address, source.port);
  }
  QUV_LOG_INFO("ret=%d", ret);
  return MemberVideoResult(MemberVideoOp::kStop, ret);
}

int QorserviceConference::conferenceResetMemberView(const char* confId, const char* member, int mediaSourceType,
                                                    void* window, int width, int height) {
  QUV_LOG_INFO("confId=%s, member=%s, mediaSourceType=%d, window=%p, width=%d, height=%d", OrNull(confId),
               OrNull(member), mediaSourceType, window, width, height);
  if (IsEmpty(confId) || IsEmpty(member)) return kConferenceBadParameter;
  ConfMemberInfo info;
  const int found = FindMember(confId, member, &info);
  if (found != 0) return found;
  if (core_ == nullptr) return kConferenceNotSupported;
  const Source source = SourceOf(info, mediaSourceType);
  int ret;
  if (source.ssrc != 0) {
    ret = core_->parlix_resetVideoConfWindow_ssrc(confId, member, source.ssrcType, width, height, window);
  } else {
    const std::string key = MakeRtpDumpMemberKey(info.memberId, info.voipPrefix);
    ret = core_->parlix_resetVideoConfWindow(confId, key.c_str(), window, source.address, source.port);
  }
  QUV_LOG_INFO("ret=%d", ret);
  return MemberVideoResult(MemberVideoOp::kReset, ret);
}

int QorserviceConference::conferenceSetVideoConfShow(const char* confId, int mediaSourceType, bool show) {
  QUV_LOG_INFO("confId=%s, mediaSourceType=%d, show=%d", OrNull(confId), mediaSourceType, show);
  if (IsEmpty(confId)) return kConferenceBadParameter;
  if (core_ == nullptr) return kConferenceNotSupported;
  // The lock is held across the media calls so the walk sees one map.
  std::lock_guard<std::recursive_mutex> guard(m_ConfMemberInfoMapLock);
  if (m_ConfMemberInfoMap.empty()) {
    QUV_LOG_ERR("ConfMemberInfoMap.size()<=0");
    return kConfMapEmpty;
  }
  int ret = 0;
  for (const auto& entry : m_ConfMemberInfoMap) {
    const ConfMemberInfo& info = entry.second;
    if (strcasecmp(info.confId, confId) != 0) continue;
    const Source source = SourceOf(info, mediaSourceType);
    if (source.ssrc != 0) {
      ret = core_->parlix_setVideoConfShow_ssrc(confId, info.memberId, source.ssrcType, show);
    } else {
      const std::string key = MakeRtpDumpMemberKey(info.memberId, info.voipPrefix);
      ret = core_->parlix_setVideoConfShow(confId, key.c_str(), source.address, source.port, show);
    }
    QUV_LOG_INFO("ret=%d", ret);
  }
  return ret;
}

int QorserviceConference::MemberRtpDump(const char* confId, const char* member, int mediaSourceType, bool start,
                                        const char* fileName) {
  ConfMemberInfo info;
  const int found = FindMember(confId, member, &info);
  if (found != 0) return found;
  if (core_ == nullptr) return kConferenceNotSupported;
  const Source source = SourceOf(info, mediaSourceType);
  // Only an SSRC positive as a signed number takes the SSRC form here.
  if (static_cast<int32_t>(source.ssrc) > 0) {
    return core_->parlix_setVideoConfRtpDump_ssrc(confId, member, source.ssrcType, start, fileName);
  }
  const std::string key = MakeRtpDumpMemberKey(info.memberId, info.voipPrefix);
  return core_->parlix_setVideoConfRtpDump(confId, key.c_str(), source.address, source.port, start, fileName);
}

int QorserviceConference::conferenceStartMemberRtpDump(const char* confId, const char* member, int mediaSourceType,
                                                       const char* fileName) {
  QUV_LOG_INFO("confId=%s, member=%s, mediaSourceType=%d, fileName=%s", OrNull(confId), OrNull(member),
               mediaSourceType, OrNull(fileName));
  if (IsEmpty(confId) || IsEmpty(member) || IsEmpty(fileName)) return kConferenceBadParameter;
  return MemberRtpDump(confId, member, mediaSourceType, true, fileName);
}

int QorserviceConference::conferenceStopMemberRtpDump(const char* confId, const char* member, int mediaSourceType) {
  QUV_LOG_INFO("confId=%s, member=%s, mediaSourceType=%d", OrNull(confId), OrNull(member), mediaSourceType);
  if (IsEmpty(confId) || IsEmpty(member)) return kConferenceBadParameter;
  return MemberRtpDump(confId, member, mediaSourceType, false, "");
}

int QorserviceConference::conferenceResetVideoView(const char* confId, void* remoteWindow, void* localWindow) {
  QUV_LOG_INFO("confId=%s, romoteView=%p, localView=%p", OrNull(confId), remoteWindow, localWindow);
  if (IsEmpty(confId)) return kConferenceBadParameter;
  ConfIdInfo info;
  const int found = ConfIdInfoMapFind(confId, &info);
  if (found != 0) return found;
  QuvCallStateMachine* machine = core_ != nullptr ? core_->callStateMachine() : nullptr;
  if (machine == nullptr) return kConferenceNotSupported;
  return machine->resetVideoViews(info.callId, reinterpret_cast<intptr_t>(remoteWindow),
                                  reinterpret_cast<intptr_t>(localWindow));
}

int QorserviceConference::conferenceSendDTMF(const char* confId, char dtmf) {
  QUV_LOG_INFO("confId=%s, dtmf=%d", OrNull(confId), dtmf);
  if (IsEmpty(confId)) return kConferenceBadParameter;
  ConfIdInfo info;
  const int found = ConfIdInfoMapFind(confId, &info);
  if (found != 0) return found;
  QuvCallStateMachine* machine = core_ != nullptr ? core_->callStateMachine() : nullptr;
  if (machine == nullptr) return kConferenceNotSupported;
  return machine->sendDTMF(info.callId, dtmf);
}

}  // namespace vantor
