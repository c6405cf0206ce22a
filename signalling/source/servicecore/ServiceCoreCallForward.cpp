// The service core's forwarders to the call state machine (calls, member
// video, cameras), the three-party invitation and the meeting requests.
#include <cstring>
#include <memory>

#include "QuvserviceManage/QuvserviceManage.h"
#include "Utility/common/LogManager.h"
#include "Utility/common/TraceLog.h"
#include "Utility/common/TraceMask.h"
#include "Utility/common/Utility.h"
#include "call/QuvCallStateMachine.h"
#include "serviceConference/serviceConference.h"
#include "servicecore/ServiceCore.h"

namespace vantor {
namespace {

constexpr const char* kServerCallIdKey = "servercallid=";
constexpr int kInterphoneMeeting = 3;

int32_t* Serial(uint32_t* clientno) { return reinterpret_cast<int32_t*>(clientno); }
constexpr int kUserDataAnswer = 3;

// One buffer per calling thread: a makeCall on another thread never
// rewrites the text a caller still reads.
thread_local char t_callIdBuffer[ServiceCore::kCallIdBufferChars + 1] = "";

void CopyField(char* out, size_t size, const char* text) {
  const size_t n = text == nullptr ? 0 : strnlen(text, size - 1);
  if (n > 0) std::memcpy(out, text, n);
  out[n] = '\0';
}

}  // namespace

int ServiceCore::parlix_makeCall(const char** out_callid, int call_type, const char* called, int unused_int,
                                 const char* to_third, const char* router, bool flag, int unused_int2) {
  QUV_CATEGORY_LOG("Conference", spdlog::level::info, "Make call, sdk support video and audio");
  const std::string id = m_callStateMachine->CreateCallId();
  CopyField(t_callIdBuffer, sizeof(t_callIdBuffer), id.c_str());
  m_callStateMachine->MakeCall(t_callIdBuffer, call_type, called, unused_int, to_third, router, flag, unused_int2);
  if (out_callid != nullptr) *out_callid = t_callIdBuffer;
  return 0;
}

int ServiceCore::parlix_acceptCall(const char* callid, int) {
  m_callStateMachine->acceptCall(callid);
  return 0;
}

int ServiceCore::parlix_alertingCall(const char* callid) {
  m_callStateMachine->alertingCall(callid);
  return 0;
}

int ServiceCore::parlix_releaseCall(const char* callid, int reason, int value) {
  QUV_CATEGORY_LOG("Conference", spdlog::level::info, "Callid ({}) release", SafeCString(callid));
  m_callStateMachine->releaseCall(callid, reason, value);
  return 0;
}

bool ServiceCore::ServerCallIdOf(const std::string& user_data, std::string* server_call_id) {
  const size_t at = user_data.find(kServerCallIdKey);
  if (at == std::string::npos) return false;
  const size_t start = at + std::strlen(kServerCallIdKey);
  const size_t end = user_data.find(';', start);
  *server_call_id = user_data.substr(start, end == std::string::npos ? std::string::npos : end - start);
  return true;
}

int ServiceCore::parlix_inviteJoinThreePartConf(uint32_t* clientno, const char* callid, const char* member,
                                                const char* dis_name) {
  const char* user_data = nullptr;
  m_callStateMachine->getUserData(kUserDataAnswer, nullptr, 0, callid, &user_data);
  const std::string text = SafeCString(user_data);
  std::string server_call_id;
  if (!ServerCallIdOf(text, &server_call_id)) {
    QUV_LOG_ERR("ret=%d,servercallid not find,userData=%s", ERR_CORE_BAD_ARGUMENT, TracePairs(text.c_str()).c_str());
    return ERR_CORE_BAD_ARGUMENT;
  }
  return m_serviceManage->AsynInviteJoinThreePartConf(Serial(clientno), server_call_id.c_str(), member, dis_name);
}

int ServiceCore::parlix_makeCallBack(uint32_t* clientno, const char* caller, const char* called,
                                     const char* caller_display, const char* called_display, const char* userdata,
                                     int max_call_time) {
  return m_serviceManage->AsynMakeCallBack(Serial(clientno), caller, called, caller_display, called_display, userdata,
                                           max_call_time);
}

// --- meetings ---

int ServiceCore::parlix_createMultimediaMeeting(uint32_t* clientno, int voice_or_video, const char* meeting_name,
                                                const char* password, const char* keywords, int voice_mode,
                                                int square, bool auto_close, bool auto_delete, const char* domain,
                                                int callback_mode, const char* user_data, bool is_private) {
  return m_serviceManage->AsynCreateMultimediaMeeting(Serial(clientno), voice_or_video, meeting_name, password,
                                                      keywords, voice_mode, square, auto_close, auto_delete, domain,
                                                      callback_mode, user_data, is_private);
}

int ServiceCore::parlix_setConfMemberState(uint32_t* clientno, int meeting_type, const char* meeting_id,
                                           int authority, const char* useracc, bool is_voip, const char* state,
                                           const char* user_data) {
  return m_serviceManage->AsynSetConfUserState(Serial(clientno), meeting_type, meeting_id, authority, useracc, is_voip,
                                               state, user_data);
}

int ServiceCore::parlix_setSpeakListen(uint32_t* clientno, int meeting_type, const char* meeting_id,
                                       const char* useracc, bool is_voip, int option) {
  return m_serviceManage->AsynSetSpeakListen(Serial(clientno), meeting_type, meeting_id, useracc, is_voip, option);
}

int ServiceCore::parlix_shareData(uint32_t* clientno, int meeting_type, const char* meeting_id, const char* useracc,
                                  int proto_type) {
  return m_serviceManage->AsynShareData(Serial(clientno), meeting_type, meeting_id, useracc, proto_type);
}

int ServiceCore::parlix_queryMeetingMembers(uint32_t* clientno, int meeting_type, const char* meeting_id) {
  if (meeting_type == kInterphoneMeeting) {
    return m_serviceManage->AsynQueryInterphoneMembers(Serial(clientno), meeting_id);
  }
  return m_serviceManage->AsynQueryMultiMeetingMembers(Serial(clientno), meeting_type, meeting_id);
}

int ServiceCore::parlix_dismissMultiMediaMeeting(uint32_t* clientno, int voice_or_video, const char* meeting_id) {
  return m_serviceManage->AsynDismissMultiMediaMeeting(Serial(clientno), voice_or_video, meeting_id);
}

int ServiceCore::parlix_queryMultiMediaMeetings(uint32_t* clientno, int voice_or_video, const char* keywords, int page,
                                                int page_size, bool is_asc) {
  return m_serviceManage->AsynQueryMultiMediaMeetings(Serial(clientno), voice_or_video, keywords, page, page_size,
                                                      is_asc);
}

int ServiceCore::parlix_inviteJoinMultiMediaMeeting(uint32_t* clientno, const char* meeting_id, const char* members,
                                                    bool is_speak, bool is_listen, const char* dis_number,
                                                    const char* sdk_user_data, const char* server_user_data,
                                                    const char* server_json_data) {
  return m_serviceManage->AsynInviteJoinMultiMediaMeeting(Serial(clientno), meeting_id, members, is_speak, is_listen,
                                                          dis_number, sdk_user_data, server_user_data,
                                                          server_json_data);
}

int ServiceCore::parlix_deleteMemberMultiMediaMeeting(uint32_t* clientno, int voice_or_video, const char* meeting_id,
                                                      const char* member, bool is_voip) {
  return m_serviceManage->AsynDeleteMemberMultiMediaMeeting(Serial(clientno), voice_or_video, meeting_id, member,
                                                            is_voip);
}

int ServiceCore::parlix_createInterphoneMeeting(uint32_t* clientno, const char* const* members, int member_count,
                                                int voice_mode, bool auto_delete) {
  return m_serviceManage->AsynCreateInterphoneMeeting(Serial(clientno), members, member_count, voice_mode,
                                                      auto_delete);
}

int ServiceCore::parlix_controlInterphoneMic(uint32_t* clientno, bool is_control, const char* meeting_id) {
  return m_serviceManage->AsynControlInterphoneMic(Serial(clientno), is_control, meeting_id);
}

int ServiceCore::parlix_publishVideo(uint32_t* clientno, const char* meeting_id, int proto_type) {
  return m_serviceManage->AsynPublishVideo(Serial(clientno), meeting_id, proto_type);
}

int ServiceCore::parlix_onSendMessageResult(uint32_t clientno, int reason) {
  return m_callStateMachine->OnSendLocalCandidateResult(clientno, reason) == 0 ? -1 : 0;
}

int ServiceCore::parlix_setMute(bool on) { return m_callStateMachine->setMute(on); }

int ServiceCore::parlix_setLocalCamera(const char* callid, bool on) {
  return m_callStateMachine->setLocalCamera(callid, on);
}

int ServiceCore::parlix_setLocalShareDevice(const char* callid, bool on) {
  return m_callStateMachine->setLocalShareDevice(callid, on);
}

int ServiceCore::parlix_setSoftSpeak(const char* callid, bool on) { return m_callStateMachine->setSoftSpeak(callid, on); }

int ServiceCore::parlix_setVideoConferenceLocalNamePrefix(const char* prefix) {
  return m_callStateMachine->setVideoConferenceLocalNamePrefix(prefix);
}

int ServiceCore::parlix_requestMemberVideo(const char* conference, const char* password, const char* member,
                                           void* window, const char* ip, int port, const char* crypto_suite,
                                           const char* crypto_key, int internal_use, int media_source_type,
                                           const char* original_conference, const char* original_member) {
  return m_callStateMachine->requestMemberVideo(conference, password, member, window, ip, port, crypto_suite,
                                                crypto_key, internal_use, media_source_type, original_conference,
                                                original_member);
}

int ServiceCore::parlix_stopMemberVideo(const char* conference, const char* password, const char* member,
                                        const char* ip, int port) {
  return m_callStateMachine->stopMemberVideo(conference, password, member, ip, port, true);
}

int ServiceCore::parlix_resetVideoConfWindow(const char* conference, const char* member, void* window, const char* ip,
                                             int port) {
  return m_callStateMachine->resetVideoConfWindow(conference, member, window, ip, port);
}

int ServiceCore::parlix_releaseVideoConference(const char* conference) {
  QUV_LOG_INFO("conferenceNo=%s", SafeCString(conference));
  QUV_CATEGORY_LOG("Conference", spdlog::level::info, "Release conference ({}) video", SafeCString(conference));
  CallMsg msg(CallMsg_Common);
  msg.event = kCommonReleaseConference;
  msg.m_Called = SafeCString(conference);
  m_callStateMachine->PushCallMsg(msg);
  return 0;
}

int ServiceCore::parlix_releaseCallVideoConference(const char* conference, const char* number) {
  QUV_LOG_INFO("conferenceNo=%s,number=%s", SafeCString(conference), SafeCString(number));
  QUV_CATEGORY_LOG("Conference", spdlog::level::info, "Release conference ({}) video", SafeCString(conference));
  CallMsg msg(CallMsg_Common);
  msg.event = kCommonTask;
  QuvCallStateMachine* machine = m_callStateMachine;
  msg.fun = [machine, conference = std::string(SafeCString(conference)), number = std::string(SafeCString(number))] {
    machine->releaseCallVideoConference(conference.c_str(), number.c_str());
  };
  m_callStateMachine->PushCallMsg(msg);
  return 0;
}

int ServiceCore::parlix_startMemberVideo_ssrc(const char* conference, const char* member, int media_source_type,
                                              void* window, uint32_t ssrc, int width, int height,
                                              const char* original_conference, const char* original_member,
                                              const char* media_text) {
  // The record lives as long as any copy of the message: `fun`, which kind 2
  // never runs, holds it.
  auto record = std::make_shared<MemberVideoStartRecord>();
  CallMsg msg(CallMsg_Common);
  msg.event = kCommonStartMemberVideo;
  msg.m_pEventParam = record.get();
  msg.fun = [record] {};
  MemberVideoStartRecord& r = *record;
  std::memset(&r, 0, sizeof(r));
  CopyField(r.conferenceId, sizeof(r.conferenceId), conference);
  CopyField(r.member, sizeof(r.member), member);
  r.mediaSourceType = media_source_type;
  r.window = window;
  r.ssrc = ssrc;
  r.width = width;
  r.height = height;
  if (original_conference != nullptr) {
    CopyField(r.originalConferenceId, sizeof(r.originalConferenceId), original_conference);
    CopyField(r.originalMember, sizeof(r.originalMember), original_member);
  }
  CopyField(r.mediaText, sizeof(r.mediaText), media_text);
  m_callStateMachine->PushCallMsg(msg);
  return 0;
}

int ServiceCore::parlix_getCameraInfo(CameraInfo** info) { return m_callStateMachine->getCameraInfo(info); }

int ServiceCore::parlix_selectCamera(int camera, int capability, int fps, int rotate, bool force, float scale) {
  return m_callStateMachine->selectCamera(camera, capability, fps, rotate, force, scale);
}

int ServiceCore::parlix_startCameraPreview(int camera, int width, int height, int rotate, intptr_t window) {
  return m_callStateMachine->startCameraPreview(camera, width, height, rotate, window);
}

int ServiceCore::parlix_stopCameraPreview() { return m_callStateMachine->stopCameraPreview(); }

// --- conference video by member or SSRC, remote show and pushed commands ---

int ServiceCore::parlix_stopMemberVideo_ssrc(const char* conference_id, const char* member, int media_source_type) {
  return m_callStateMachine->stopMemberVideo_ssrc(conference_id, member, media_source_type, true, true);
}

int ServiceCore::parlix_resetVideoConfWindow_ssrc(const char* conference_id, const char* member,
                                                  int media_source_type, int width, int height, void* window) {
  return m_callStateMachine->resetVideoConfWindow_ssrc(conference_id, member, media_source_type, width, height,
                                                       window);
}

int ServiceCore::parlix_setVideoConfShow(const char* conference_no, const char* member, const char* ip, int port,
                                         bool show) {
  return m_callStateMachine->setVideoConfShow(conference_no, member, ip, port, show);
}

int ServiceCore::parlix_setVideoConfShow_ssrc(const char* conference_id, const char* member, int media_source_type,
                                              bool show) {
  return m_callStateMachine->setVideoConfShow_ssrc(conference_id, member, media_source_type, show);
}

int ServiceCore::parlix_setVideoConfRtpDump(const char* conference_no, const char* member, const char* ip, int port,
                                            bool start, const char* file_name) {
  return m_callStateMachine->setVideoConfRtpDump(conference_no, member, ip, port, start, file_name);
}

int ServiceCore::parlix_setVideoConfRtpDump_ssrc(const char* conference_id, const char* member,
                                                 int media_source_type, bool start, const char* file_name) {
  return m_callStateMachine->setVideoConfRtpDump_ssrc(conference_id, member, media_source_type, start, file_name);
}

int ServiceCore::parlix_setRemoteShow(const char* callid, bool camera, bool share) {
  return m_callStateMachine->setRemoteShow(callid, camera, share);
}

int ServiceCore::parlix_setReportMediaStatisticsPolicy(int summary_rule, int summary_time, int detail_rule,
                                                       int detail_time) {
  return m_callStateMachine->setReportMediaStatisticsPolicy(summary_rule, summary_time, detail_rule, detail_time);
}

void ServiceCore::parlix_sipMessageCmdData(int var, const char* text) {
  m_callStateMachine->SipMessageCmdData(var, text);
}

void ServiceCore::parlix_sipMessageCmdDataProcess(int var, const char* text) {
  m_callStateMachine->SipMessageCmdDataProcess(var, text);
}

void ServiceCore::SipMessageCmdData(int var, const std::string& json) { parlix_sipMessageCmdData(var, json.c_str()); }

int ServiceCore::parlix_getConfMemberListFromCSRCS(const char* conference_data, const uint32_t* csrcs, int count) {
  return m_conference->GetConfMemberListFromCSRCS(conference_data, csrcs, count);
}

int ServiceCore::parlix_manageConference(uint32_t* clientno, const char* proto_router, int msg_type, const char* path,
                                         const char* content) {
  return m_serviceManage->AsynManageConference(Serial(clientno), proto_router, msg_type, path, content);
}

int ServiceCore::parlix_reportMediaStatistics(uint32_t* clientno, const char* data, int datalen) {
  return m_serviceManage->AsynReportMediaStatistics(Serial(clientno), data, datalen);
}

int ServiceCore::parlix_sendMessageLite(uint32_t* clientno, int proto_type,
                                        const google::protobuf::MessageLite* message) {
  return m_serviceManage->AsynSendMessageLite(Serial(clientno), proto_type, message);
}

// --- end of conference video ---

void ServiceCore::PostCallIdMessage(const std::string& call_id, int message_id) {
  m_callStateMachine->PostCallMsg(call_id.c_str(), message_id);
}

}  // namespace vantor
