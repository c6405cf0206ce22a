#include "call/QuvCallStateMachine.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "QuvMedia.h"
#include "Utility/common/LogManager.h"
#include "Utility/common/TraceMask.h"
#include "Utility/common/Utility.h"
#include "servicecore/CoreCallbackTable.h"
#include "servicecore/ServiceCore.h"

namespace vantor {
namespace {

constexpr int kQueueWaitMs = 100;
// The media layer's answer to a request it has no handling for.
constexpr int kMediaLayerNotHandled = -171005;
constexpr int kReleaseAllGapMs = 100;
constexpr int kReleaseAllSettleMs = 1000;
constexpr int kDeviceIdLimit = 127;
constexpr int kCodecCount = 13;
constexpr const char* kCallIdPrefix = "qorcall";
constexpr const char* kCallIdDomain = "vantor";
constexpr int kMicTestRtpPort = 10000;
constexpr int kMicTestRtcpPort = 10001;
std::atomic<int> g_micTestRtpPort{kMicTestRtpPort};
std::atomic<int> g_micTestRtcpPort{kMicTestRtcpPort};
constexpr const char* kLoopback = "127.0.0.1";

using CallReleasedFn = void (*)(ServiceCore*, const char*, int, int, int, int);
using LiveStatusFn = void (*)(ServiceCore*, int, int);
constexpr int kSlotCallReleased = 89;
constexpr int kSlotPlayStatus = 107;
constexpr int kSlotPushStatus = 108;

bool Empty(const char* text) { return text == nullptr || text[0] == '\0'; }

void CopyField(char* out, size_t size, const char* text) {
  if (size == 0) return;
  const size_t n = text == nullptr ? 0 : strnlen(text, size - 1);
  if (n > 0) std::memcpy(out, text, n);
  out[n] = '\0';
}

std::string MemberKey(const std::string& conference, const std::string& member) { return conference + '\n' + member; }

// The first "conftype=0" becomes "conftype=1", or else the first
// "conftype=3" becomes "conftype=2".
std::string MapConfType(std::string text) {
  size_t at = text.find("conftype=0");
  if (at != std::string::npos) {
    text[at + 9] = '1';
  } else if ((at = text.find("conftype=3")) != std::string::npos) {
    text[at + 9] = '2';
  }
  return text;
}

}  // namespace

namespace {
// The engine's trace hook hands each line to the machine's text hook.
std::atomic<TraceLineCallback> g_mediaTraceHook{nullptr};
int MediaTraceLine(int, const char* text) {
  if (TraceLineCallback hook = g_mediaTraceHook.load()) hook(text);
  return 0;
}
}  // namespace

QuvCallStateMachine::QuvCallStateMachine(ServiceCore* core)
    : media_layer_(std::make_unique<QuvcallMediaLayer>()), core_(core) {
  for (int i = 0; i < kCodecCount; ++i) codec_enabled_[i] = true;
}

QuvCallStateMachine::~QuvCallStateMachine() { stop(); }

int QuvCallStateMachine::init() {
  if (running_.exchange(true)) return 0;
  QUV_LOG_INFO("------> Run CallStateMachine Success \n");
  if (GetStateTable(kCommonStateTable) == nullptr) InitStateTables();
  InitMsgNames();
  worker_ = std::thread(&QuvCallStateMachine::Worker, this);
  QuvMedia_init_audio();
  QuvMedia_init_video();
  {
    std::lock_guard<std::mutex> guard(lock_);
    QuvMedia_allocate_desktopShare_capture(&share_id_, 0);
  }
  SpeakerInfo* speakers = nullptr;
  getSpeakerInfo(&speakers);  // reads the device lists once
  MicroPhoneInfo* microphones = nullptr;
  getMicroPhoneInfo(&microphones);
  return 0;
}

int QuvCallStateMachine::stop() {
  if (!running_.exchange(false)) return 0;
  queue_.Push(nullptr);  // wakes the worker
  if (worker_.joinable()) worker_.join();
  queue_.Clear();
  std::lock_guard<std::mutex> lists(lists_lock_);
  std::lock_guard<std::mutex> guard(lock_);
  for (auto& camera : cameras_) delete[] camera.capability;
  cameras_.clear();
  sessions_.clear();
  member_videos_.clear();
  current_call_.clear();
  capture_id_ = preview_capture_id_ = preview_channel_ = share_id_ = mic_test_channel_ = -1;
  for (int& r : ring_channels_) r = -1;
  QuvMedia_uninit_video();
  QuvMedia_uninit_audio();
  return 0;
}

int QuvCallStateMachine::setMediaTrace(bool on, const char* path, TraceLineCallback hook, int level,
                                       int64_t max_size) {
  QUV_LOG_INFO("setMediaTrace,on=%d,path=%s,level=%d,maxSize=%lld", on ? 1 : 0, SafeCString(path), level,
               static_cast<long long>(max_size));
  QUV_CATEGORY_LOG("Conference", spdlog::level::info,
                   "Set media log, isOpen=({}), fileName=({}), level=({}), maxSizeMB=({})", on, SafeCString(path),
                   level, max_size);
  {
    std::lock_guard<std::mutex> guard(lock_);
    media_trace_on_ = on;
    media_trace_path_ = path ? path : "";
  }
  int ret = media_layer_->QuvML_un_trace();
  if (on) {
    g_mediaTraceHook = hook;
    ret = media_layer_->QuvML_set_trace(path, hook != nullptr ? &MediaTraceLine : nullptr, level,
                                        static_cast<int>(max_size));
  }
  return ret;
}

std::string QuvCallStateMachine::mediaTracePath() const {
  std::lock_guard<std::mutex> guard(lock_);
  return media_trace_path_;
}

int QuvCallStateMachine::getNatTraversal(bool* enabled) {
  if (enabled != nullptr) *enabled = nat_traversal_;
  return 0;
}

int QuvCallStateMachine::PushRemoteCandidate(const char* json) {
  QUV_LOG_INFO("PushRemoteCandidate,pJson=%s", SafeCString(json));
  return 0;
}

// ---------------------------------------------------------------- worker

void QuvCallStateMachine::Worker() {
  while (running_) {
    std::unique_ptr<CallMsg> msg;
    if (!queue_.Pop(msg, kQueueWaitMs) || msg == nullptr) continue;
    if (msg->GetId() == CallMsg_Common) {
      ProcessCommonSMEvent(*msg);
    } else {
      DispatchMessage(*msg);
    }
  }
}

void QuvCallStateMachine::PushCallMsg(std::unique_ptr<CallMsg> msg) { queue_.Push(std::move(msg)); }

void QuvCallStateMachine::PushCallMsgFront(std::unique_ptr<CallMsg> msg) { queue_.PushFront(std::move(msg)); }

void QuvCallStateMachine::InitStateTables() { AddCommonStateTable(*this); }

void QuvCallStateMachine::InitMsgNames() { msg_names_ = CallMsgNameTable(); }

std::string QuvCallStateMachine::GetMsgName(int32_t id) const {
  auto it = msg_names_.find(id);
  if (it != msg_names_.end()) return it->second.substr(0, 127);
  char text[48];
  std::snprintf(text, sizeof(text), "Msg_Undefined id(0x%x)", static_cast<unsigned>(id));
  return text;
}

Quvcallsession* QuvCallStateMachine::PrehandleMessage(CallMsg& msg) {
  QUV_LOG_DEBUG("<%s> <id=%u,-- %s>  status<%d> Recv msg at PrehandleMessage()", msg.callId.c_str(),
                static_cast<unsigned>(msg.GetId()), GetMsgName(msg.GetId()).c_str(), msg.GetSubId());
  if (msg.GetId() == CallMsg_ProtoBuf_Invite) {
    QUV_LOG_INFO("<%s> Receive Protobuf_Invete, not support", msg.callId.c_str());
    return nullptr;
  }
  if (msg.GetId() != CallMsg_User_Invite) {
    std::lock_guard<std::mutex> guard(lock_);
    return FindLocked(msg.callId.c_str());
  }
  auto session = std::make_unique<Session>(next_session_object_++, this, GetStateTable(kCommonStateTable), msg.callId);
  session->callType = msg.callType;
  session->called = msg.called;
  QuvMedia_audio_create_channel(&session->audioChannel, false);
  if (session->callType == 1) QuvMedia_audio_create_channel(&session->videoChannel, true);
  std::lock_guard<std::mutex> guard(lock_);
  if (FindLocked(msg.callId.c_str()) != nullptr) {
    // The call id is taken: the old session stays.
    if (session->audioChannel >= 0) QuvMedia_delete_channel(&session->audioChannel, false);
    if (session->videoChannel >= 0) QuvMedia_delete_channel(&session->videoChannel, true);
    return nullptr;
  }
  QUV_LOG_INFO("<%s> create session ok!!! ", msg.callId.c_str());
  session->inviteUserData = user_data_for_invite_;
  Session* raw = session.get();
  sessions_[msg.callId] = std::move(session);
  current_call_ = msg.callId;
  return raw;
}

bool Quvcallsession::OnStateEnter(CallMsg& message) {
  state = GetCurState();
  machine_->OnSessionEnter(this, message);
  return true;
}

bool Quvcallsession::OnUnexpectedEvent(CallMsg& message) {
  QUV_LOG_DEBUG("<%s> unexpected %s in state %d", callId.c_str(), machine_->GetMsgName(message.GetId()).c_str(),
                GetCurState());
  return true;
}

void QuvCallStateMachine::OnSessionEnter(Quvcallsession* s, CallMsg& msg) {
  const int id = msg.GetId();
  if (id == CallMsg_User_BYE) {
    s->releaseReason = msg.reason;
    s->releaseState = s->GetPrevState();
  }
  if (id == CallMsg_User_pause || id == CallMsg_User_resume) {
    std::lock_guard<std::mutex> guard(lock_);
    s->paused = id == CallMsg_User_pause;
  }
  switch (s->GetCurState()) {
    case stSendCancelWait200:
    case stContinueWaitBye200:
    case stSendRefuseWaitACK: {
      // No call-signalling layer answers the BYE or CANCEL here: the wait
      // for the peer ends at once.
      auto expired = std::make_unique<CallMsg>(CallSessionTimer_Expired);
      expired->callId = s->callId;
      PushCallMsgFront(std::move(expired));
      return;
    }
    case stEnd: {
      {
        std::lock_guard<std::mutex> guard(lock_);
        if (s->audioChannel >= 0) QuvMedia_delete_channel(&s->audioChannel, false);
        if (s->videoChannel >= 0) QuvMedia_delete_channel(&s->videoChannel, true);
      }
      // A release reports the state it found; any other end the state left.
      const int state = s->releaseState >= 0 ? s->releaseState : s->GetPrevState();
      if (core_ == nullptr) return;
      if (auto fn = CoreSlotAs<CallReleasedFn>(core_->callbackSlot(kSlotCallReleased))) {
        fn(core_, s->callId.c_str(), s->releaseReason, state, CallMsg_User_BYE, 0);
      }
      return;
    }
    default:
      return;
  }
}

void QuvCallStateMachine::HandleAfterEnterStateProcessed(Quvcallsession* session) {
  if (session->GetCurState() != stEnd) return;
  QUV_LOG_INFO("<%s> ======Session will be deleted and close", session->callId.c_str());
  std::lock_guard<std::mutex> guard(lock_);
  const std::string callid = session->callId;
  if (current_call_ == callid) current_call_.clear();
  sessions_.erase(callid);
}

bool QuvCallStateMachine::OnUnexpectedEvent(CallMsg& msg) {
  QUV_LOG_DEBUG("<%s>OnUnexpectedEvent,msgid=%u,msgname= %-64s", msg.callId.c_str(),
                static_cast<unsigned>(msg.GetId()), GetMsgName(msg.GetId()).c_str());
  switch (msg.GetId()) {
    case CallMsg_User_BYE:
      // A release of a call the machine does not hold is still reported.
      if (core_ == nullptr) return true;
      if (auto fn = CoreSlotAs<CallReleasedFn>(core_->callbackSlot(kSlotCallReleased))) {
        fn(core_, msg.callId.c_str(), 0, -1, -1, 0);
      }
      return true;
    case CallMsg_User_SipMessageCmdData:
      SipMessageCmdDataProcess(msg.value, msg.text.c_str());
      return true;
    case 14:
    case CallMsg_User_200OK:
      return true;
    default:
      QUV_LOG_DEBUG("<%s>[Warnning] <-- %-64s  Recv unexpected msg, psession not found!!!", msg.callId.c_str(),
                    GetMsgName(msg.GetId()).c_str());
      return true;
  }
}

void QuvCallStateMachine::ProcessCommonSMEvent(CallMsg& msg) {
  if (msg.kind == kCommonReleaseConference) {
    ReleaseConferenceVideo(msg.text);
  } else if (msg.kind == kCommonStartMemberVideo) {
    const MemberVideoStartRecord& r = msg.record;
    MemberVideo v;
    v.conference = r.conferenceId;
    v.member = r.member;
    v.window = r.window;
    v.ssrc = r.ssrc;
    v.mediaSourceType = r.mediaSourceType;
    QuvMedia_audio_create_channel(&v.channel, true);
    if (v.window != nullptr) QuvMedia_add_render(v.channel, v.window, 0);
    std::lock_guard<std::mutex> guard(lock_);
    member_videos_[MemberKey(v.conference, v.member + "#" + std::to_string(v.mediaSourceType))] = v;
  } else {
    QUV_LOG_ERR("Unknow Event type,, not Found Common Media Event\n");
  }
}

QuvCallStateMachine::Session* QuvCallStateMachine::FindLocked(const char* callid) {
  if (Empty(callid)) return nullptr;
  auto it = sessions_.find(callid);
  return it == sessions_.end() ? nullptr : it->second.get();
}

QuvCallStateMachine::Session* QuvCallStateMachine::FindOrCurrentLocked(const char* callid) {
  return FindLocked(Empty(callid) ? current_call_.c_str() : callid);
}

// ---------------------------------------------------------------- calls

std::string QuvCallStateMachine::NewCallId() {
  const uint32_t n = ++call_counter_;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[96];
  std::snprintf(text, sizeof(text), "%s%u%02d%02d%02d@%s", kCallIdPrefix, n, local.tm_hour, local.tm_min,
                local.tm_sec, kCallIdDomain);
  return text;
}

void QuvCallStateMachine::MakeCall(const char* callid, int call_type, const char* called, int, const char* to_third,
                                   const char* router, bool flag, int) {
  auto msg = std::make_unique<CallMsg>(CallMsg_User_Invite);
  msg->callId = SafeCString(callid);
  msg->callType = call_type;
  msg->called = SafeCString(called);
  msg->toThird = SafeCString(to_third);
  msg->router = SafeCString(router);
  msg->flag = flag;
  PushCallMsg(std::move(msg));
}

void QuvCallStateMachine::PostCallIdMessage(const char* callid, int message_id) {
  auto msg = std::make_unique<CallMsg>(message_id);
  msg->callId = SafeCString(callid);
  PushCallMsg(std::move(msg));
}

void QuvCallStateMachine::AcceptCall(const char* callid) { PostCallIdMessage(callid, CallMsg_User_200OK); }

void QuvCallStateMachine::AlertingCall(const char* callid) { PostCallIdMessage(callid, CallMsg_User_180Ring); }

void QuvCallStateMachine::ReleaseCall(const char* callid, int reason, int value) {
  if (reason < 0) reason = 0;
  if (reason >= 1000 && reason / 1000 != 171) reason %= 1000;
  if (Empty(callid)) {
    ReleaseAllCalls();
    return;
  }
  auto msg = std::make_unique<CallMsg>(CallMsg_User_BYE);
  msg->callId = callid;
  msg->reason = reason;
  msg->value = value;
  PushCallMsgFront(std::move(msg));
}

int QuvCallStateMachine::ReleaseAllCalls() {
  std::vector<std::string> conferences, calls;
  {
    std::lock_guard<std::mutex> guard(lock_);
    for (const auto& v : member_videos_) conferences.push_back(v.second.conference);
    for (const auto& s : sessions_) calls.push_back(s.first);
  }
  for (const auto& c : conferences) ReleaseConferenceVideo(c);
  if (calls.empty()) return 0;
  for (size_t i = 0; i < calls.size(); ++i) {
    if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(kReleaseAllGapMs));
    auto msg = std::make_unique<CallMsg>(CallMsg_User_BYE);
    msg->callId = calls[i];
    PushCallMsgFront(std::move(msg));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(kReleaseAllSettleMs));
  return 0;
}

int QuvCallStateMachine::PauseCall(const char* callid) {
  if (Empty(callid)) return ERR_CALL_BAD_ARGUMENT;
  {
    std::lock_guard<std::mutex> guard(lock_);
    Session* s = FindLocked(callid);
    if (s == nullptr || !s->confId.empty()) return ERR_CALL_NOT_SUPPORTED;
  }
  PostCallIdMessage(callid, CallMsg_User_pause);
  return 0;
}

int QuvCallStateMachine::ResumeCall(const char* callid) {
  if (Empty(callid)) return ERR_CALL_BAD_ARGUMENT;
  {
    std::lock_guard<std::mutex> guard(lock_);
    Session* s = FindLocked(callid);
    if (s == nullptr || !s->confId.empty()) return ERR_CALL_NOT_SUPPORTED;
  }
  PostCallIdMessage(callid, CallMsg_User_resume);
  return 0;
}

void QuvCallStateMachine::SipMessageCmdData(int var, const char* json) {
  auto msg = std::make_unique<CallMsg>(CallMsg_User_SipMessageCmdData);
  msg->value = var;
  msg->text = SafeCString(json);
  PushCallMsg(std::move(msg));
}

int QuvCallStateMachine::OnSendLocalCandidateResult(uint32_t, int) { return -1; }

const char* QuvCallStateMachine::getCurrentCall() {
  std::lock_guard<std::mutex> guard(lock_);
  Session* s = FindLocked(current_call_.c_str());
  // The session's own text: valid while the session exists.
  return s == nullptr ? nullptr : s->callId.c_str();
}

bool QuvCallStateMachine::GetCurrentSession(std::string* callId, uint32_t* localAudioSsrc) {
  std::lock_guard<std::mutex> guard(lock_);
  Session* s = FindLocked(current_call_.c_str());
  if (s == nullptr) return false;
  if (callId != nullptr) *callId = s->callId;
  if (localAudioSsrc != nullptr) *localAudioSsrc = s->localAudioSsrc;
  return true;
}

void QuvCallStateMachine::ClearCurrentSession() {
  std::lock_guard<std::mutex> guard(lock_);
  current_call_.clear();
}

bool QuvCallStateMachine::setLocalAudioSsrc(const char* callid, uint32_t ssrc) {
  std::lock_guard<std::mutex> guard(lock_);
  Session* s = FindLocked(callid);
  if (s == nullptr) return false;
  s->localAudioSsrc = ssrc;
  return true;
}

int QuvCallStateMachine::StartSendChannelVideo(const char* callid) {
  int channel = -1;
  {
    std::lock_guard<std::mutex> guard(lock_);
    Session* s = FindLocked(callid);
    if (s != nullptr) channel = s->videoChannel;
  }
  return channel < 0 ? -1 : QuvMedia_video_start_send(channel);
}

int QuvCallStateMachine::StartSendChannelAudio(const char* callid) {
  int channel = -1;
  {
    std::lock_guard<std::mutex> guard(lock_);
    Session* s = FindLocked(callid);
    if (s != nullptr) channel = s->audioChannel;
  }
  return channel < 0 ? -1 : QuvMedia_audio_start_send(channel);
}

bool QuvCallStateMachine::currentCallId(std::string* id) {
  std::lock_guard<std::mutex> guard(lock_);
  Session* s = FindLocked(current_call_.c_str());
  if (s == nullptr) return false;
  *id = s->callId;
  return true;
}

int QuvCallStateMachine::getCallType(const char* callid) {
  std::lock_guard<std::mutex> guard(lock_);
  Session* s = FindLocked(callid);
  return s == nullptr ? ERR_CALL_BAD_ARGUMENT : s->callType;
}

int QuvCallStateMachine::callState(const char* callid) {
  std::lock_guard<std::mutex> guard(lock_);
  Session* s = FindLocked(callid);
  return s == nullptr ? -1 : s->state.load();
}

int QuvCallStateMachine::setUserData(int type, const char* data, bool append) {
  if (data == nullptr) return ERR_CALL_BAD_ARGUMENT;
  if (type > 3) return ERR_CALL_USERDATA_TYPE;
  if (type != 2) return 0;
  std::lock_guard<std::mutex> guard(lock_);
  if (!append) {
    user_data_for_invite_ = data;
    return 0;
  }
  // Merge "key=value" pieces; one piece without a key changes nothing.
  std::vector<std::pair<std::string, std::string>> pairs;
  std::string text = data;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    const std::string piece = text.substr(start, end - start);
    if (!piece.empty()) {
      const size_t eq = piece.find('=');
      if (eq == std::string::npos || eq == 0) {
        QUV_LOG_ERR("setUserData(), [%s] is not correct rules\n", TracePairs(data).c_str());
        return ERR_CALL_BAD_ARGUMENT;
      }
      pairs.emplace_back(piece.substr(0, eq), piece.substr(eq + 1));
    }
    start = end + 1;
  }
  std::string& merged = user_data_for_invite_;
  for (const auto& p : pairs) {
    const std::string key = p.first + "=";
    size_t at = 0;
    bool found = false;
    while ((at = merged.find(key, at)) != std::string::npos) {
      if (at == 0 || merged[at - 1] == ';') {
        size_t end = merged.find(';', at);
        if (end == std::string::npos) end = merged.size();
        merged.replace(at, end - at, key + p.second);
        found = true;
        break;
      }
      at += key.size();
    }
    if (!found) {
      if (!merged.empty() && merged.back() != ';') merged += ';';
      merged += key + p.second;
    }
  }
  return 0;
}

int QuvCallStateMachine::getUserData(int type, char* buffer, int buflen, const char* callid, const char** out,
                                     std::string* copy) {
  std::lock_guard<std::mutex> guard(lock_);
  Session* s = FindLocked(callid);
  if (s == nullptr) return ERR_CALL_BAD_ARGUMENT;
  if (type > 3) return ERR_CALL_USERDATA_TYPE;
  if (type != 2 && type != 3) return 0;
  user_data_out_ = MapConfType(type == 2 ? s->inviteUserData : s->answerUserData);
  if (buffer != nullptr && buflen > 0) {
    std::memset(buffer, 0, static_cast<size_t>(buflen));
    const size_t n = std::min(user_data_out_.size(), static_cast<size_t>(buflen - 1));
    std::memcpy(buffer, user_data_out_.data(), n);
  }
  if (out != nullptr) *out = user_data_out_.c_str();
  if (copy != nullptr) *copy = user_data_out_;
  return 0;
}

int QuvCallStateMachine::setReceivedUserData(const char* callid, int type, const char* data) {
  std::lock_guard<std::mutex> guard(lock_);
  Session* s = FindLocked(callid);
  if (s == nullptr) return ERR_CALL_BAD_ARGUMENT;
  (type == 3 ? s->answerUserData : s->inviteUserData) = SafeCString(data);
  return 0;
}

int QuvCallStateMachine::sendDTMF(const char* callid, char dtmf) {
  int channel = -1;
  {
    std::lock_guard<std::mutex> guard(lock_);
    Session* s = FindLocked(callid);
    if (s == nullptr) return ERR_CALL_BAD_ARGUMENT;
    channel = s->audioChannel;
  }
  return QuvMedia_send_dtmf(channel, dtmf);
}

int QuvCallStateMachine::requestSwitchCallMediaType(const char* callid, int video) {
  if (Empty(callid)) return ERR_CALL_BAD_ARGUMENT;
  {
    std::lock_guard<std::mutex> guard(lock_);
    Session* s = FindLocked(callid);
    if (s == nullptr || s->videoChannel < 0 || !s->aux.empty()) return ERR_CALL_NOT_SUPPORTED;
  }
  auto msg = std::make_unique<CallMsg>(CallMsg_User_requestSwitchCallMedia);
  msg->callId = callid;
  msg->value = video;
  PushCallMsg(std::move(msg));
  return 0;
}

int QuvCallStateMachine::responseSwitchCallMediaType(const char* callid, int video) {
  if (Empty(callid)) return ERR_CALL_BAD_ARGUMENT;
  {
    std::lock_guard<std::mutex> guard(lock_);
    Session* s = FindLocked(callid);
    if (s == nullptr || s->videoChannel < 0 || !s->aux.empty()) return ERR_CALL_NOT_SUPPORTED;
  }
  auto msg = std::make_unique<CallMsg>(CallMsg_User_responseSwitchCallMedia);
  msg->callId = callid;
  msg->value = video;
  PushCallMsg(std::move(msg));
  return 0;
}

// ---------------------------------------------------------------- audio state

int QuvCallStateMachine::enableLoudsSpeaker(bool on) { return QuvMedia_set_loudspeaker_status(on); }

bool QuvCallStateMachine::getLoudsSpeakerStatus() {
  bool on = false;
  QuvMedia_get_loudpeaker_status(&on);
  return on;
}

int QuvCallStateMachine::setMute(bool on) {
  mute_ = on;
  return QuvMedia_set_mute_status(on);
}

bool QuvCallStateMachine::getMuteStatus() {
  bool mute = false;
  QuvMedia_get_mute_status(&mute);
  return mute;
}

int QuvCallStateMachine::setSoftMute(const char* callid, bool on) {
  QUV_LOG_DEBUG("setSoftMute,callid=%s,on=%d", SafeCString(callid), on ? 1 : 0);
  return setMute(on);
}

int QuvCallStateMachine::getSoftMuteStatus(const char* callid, bool* mute) {
  QUV_LOG_DEBUG("getSoftMuteStatus,callid=%s", SafeCString(callid));
  if (mute == nullptr) return ERR_CALL_BAD_ARGUMENT;
  *mute = getMuteStatus();
  return 0;
}

int QuvCallStateMachine::setMicCapture(const char* callid, bool on) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    Session* s = FindLocked(callid);
    if (s == nullptr || s->state != stVoipTalking) return ERR_CALL_BAD_ARGUMENT;
  }
  int ret = QuvMedia_audio_stop_record();
  if (on) ret = QuvMedia_audio_start_record();
  return ret;
}

int QuvCallStateMachine::setSoftSpeak(const char* callid, bool on) {
  play_default_ = on;
  int channel = -1;
  {
    std::lock_guard<std::mutex> guard(lock_);
    Session* s = FindOrCurrentLocked(callid);
    if (s == nullptr) return Empty(callid) ? 0 : ERR_CALL_BAD_ARGUMENT;
    channel = s->audioChannel;
  }
  return on ? QuvMedia_audio_start_playout(channel) : QuvMedia_audio_stop_playout(channel);
}

int QuvCallStateMachine::OpenCameraLocked(int camera, int capability, int fps, int rotate) {
  if (camera < 0 || camera >= static_cast<int>(cameras_.size())) return -1;
  const CameraInfo& info = cameras_[camera];
  if (info.capabilityCount <= 0 || capability < 0 || capability >= info.capabilityCount) return -1;
  if (capture_id_ < 0) {
    const int ret =
        QuvMedia_allocate_capture_device(info.id, static_cast<int>(std::strlen(info.id)) + 1, &capture_id_);
    if (ret != 0) {
      capture_id_ = -1;
      return ret;
    }
  }
  (void)rotate;  // the engine rotates by the device's own orientation here
  const CameraCapability& cap = info.capability[capability];
  return QuvMedia_start_capture(capture_id_, cap.width, cap.height, fps > 0 ? fps : cap.maxfps);
}

int QuvCallStateMachine::setLocalCamera(const char* callid, bool on) {
  enable_local_camera_ = on;
  bool have_list = false;
  {
    std::lock_guard<std::mutex> guard(lock_);
    have_list = !cameras_.empty();
  }
  if (on && !have_list) getCameraInfo(nullptr);  // the configured camera needs the list
  std::lock_guard<std::mutex> guard(lock_);
  Session* s = FindOrCurrentLocked(callid);
  if (s == nullptr) return Empty(callid) ? 0 : ERR_CALL_BAD_ARGUMENT;
  if (!on) return capture_id_ >= 0 ? QuvMedia_stop_capture(capture_id_) : 0;
  if (current_camera_ < 0 && !cameras_.empty()) current_camera_ = 0;
  return OpenCameraLocked(current_camera_, current_capability_, camera_fps_, camera_rotate_);
}

int QuvCallStateMachine::getLocalCamera(bool* on) {
  if (on == nullptr) return ERR_CALL_BAD_ARGUMENT;
  *on = enable_local_camera_;
  return 0;
}

// ---------------------------------------------------------------- media settings

int QuvCallStateMachine::setAudioConfigEnabled(int type, bool enabled, int mode) {
  if (type < 0 || type > 2) return -1;
  int applied_mode = 0;
  {
    std::lock_guard<std::mutex> guard(lock_);
    audio_config_[type] = enabled;
    if (mode != 0) audio_mode_[type] = mode;
    applied_mode = audio_mode_[type];
  }
  switch (type) {
    case 0: return QuvMedia_set_AgcStatus(enabled, applied_mode);
    case 1: return QuvMedia_set_EcStatus(enabled, applied_mode);
    default: return QuvMedia_set_NsStatus(enabled, applied_mode);
  }
}

int QuvCallStateMachine::getAudioConfigEnabled(int type, bool* enabled, int* mode) {
  if (type < 0 || type > 2) return -1;
  std::lock_guard<std::mutex> guard(lock_);
  if (enabled != nullptr) *enabled = audio_config_[type];
  if (mode != nullptr) *mode = audio_mode_[type];
  return 0;
}

int QuvCallStateMachine::setCodecEnabled(int codec, bool enabled) {
  static const bool kSettable[kCodecCount] = {false, true, true, true, true, false, false,
                                              true,  false, true, true, true, true};
  if (codec < 0 || codec >= kCodecCount || !kSettable[codec]) return 0;
  std::lock_guard<std::mutex> guard(lock_);
  codec_enabled_[codec] = enabled;
  return 0;
}

bool QuvCallStateMachine::getCodecEnabled(int codec) {
  if (codec < 0 || codec >= kCodecCount) return false;
  std::lock_guard<std::mutex> guard(lock_);
  return codec_enabled_[codec];
}

int QuvCallStateMachine::setCodecEnabledPolicy(int policy) {
  if (policy < 0 || policy > 2) return ERR_CALL_BAD_ARGUMENT;
  codec_policy_ = policy;
  return 0;
}

int QuvCallStateMachine::setCodecNack(int audio, int video) {
  audio_nack_ = audio;
  video_nack_ = video;
  return 0;
}

int QuvCallStateMachine::getCodecNack(int* audio, int* video) {
  if (audio != nullptr) *audio = audio_nack_;
  if (video != nullptr) *video = video_nack_;
  return 0;
}

int QuvCallStateMachine::setCodecRed(int audio) {
  audio_red_ = audio;
  return 0;
}

int QuvCallStateMachine::getCodecRed(int* audio) {
  if (audio != nullptr) *audio = audio_red_;
  return 0;
}

int QuvCallStateMachine::setRequestKeyFrameMode(int mode) {
  key_frame_mode_ = mode;
  return 0;
}

int QuvCallStateMachine::setLevelIdc(int width, int height, float fps, int level) {
  if (level >= 10 && level <= 52) {
    level_idc_ = level;
    return 0;
  }
  const long long product = static_cast<long long>(static_cast<double>(width) * height * fps);
  if (product <= 0) return 0;
  static const struct {
    long long limit;
    int level;
  } kLevels[] = {{380160, 10},    {768000, 11},    {1536000, 12},   {3041280, 20},    {5068800, 21},
                 {5184000, 22},   {10368000, 30},  {27648000, 31},  {55296000, 32},   {62914560, 41},
                 {125829120, 42}, {150994944, 50}, {251658240, 51}};
  int result = 52;
  for (const auto& l : kLevels) {
    if (product <= l.limit) {
      result = l.level;
      break;
    }
  }
  level_idc_ = result;
  return 0;
}

int QuvCallStateMachine::setSDPProfile(int indication, int compatibility) {
  if (indication == 66 || indication == 77 || indication == 100 || indication == 110 || indication == 122 ||
      indication == 244) {
    profile_indication_ = indication;
  }
  if (compatibility >= 0 && compatibility <= 255) profile_compatibility_ = compatibility;
  return 0;
}

int QuvCallStateMachine::setProtoRouter(bool on) {
  proto_router_ = on;
  return 0;
}

int QuvCallStateMachine::getCallStatistics(const char* callid, bool video, CallStatistics* statistics) {
  int channel = -1;
  {
    std::lock_guard<std::mutex> guard(lock_);
    Session* s = FindLocked(callid);
    if (s == nullptr) return ERR_CALL_BAD_ARGUMENT;
    channel = video ? s->videoChannel : s->audioChannel;
  }
  return QuvMedia_get_media_statistics(channel, video, statistics);
}

void QuvCallStateMachine::setStatsReportForTest(const std::string* report, int result) {
  std::lock_guard<std::mutex> guard(stats_lock_);
  stats_seam_ = report != nullptr;
  stats_seam_text_ = report != nullptr ? *report : std::string();
  stats_seam_result_ = result;
}

int QuvCallStateMachine::getStatsReports(const char** out, std::string* copy) {
  std::lock_guard<std::mutex> guard(stats_lock_);
  stats_text_.clear();
  if (stats_seam_) {
    stats_text_ = stats_seam_text_;
    if (out != nullptr) *out = stats_text_.c_str();
    if (copy != nullptr) *copy = stats_text_;
    return stats_seam_result_;
  }
  void* data = nullptr;
  int length = 0;
  int ret = QuvMedia_getStatsReports(0, "", &data, &length);
  if (ret == 0 && (data == nullptr || length <= 0)) ret = 171132;
  // The engine of this machine has no statistics collector, so no report
  // is decoded here.
  if (data != nullptr) QuvMedia_deletePbData(data);
  if (out != nullptr) *out = stats_text_.c_str();
  if (copy != nullptr) *copy = stats_text_;
  return ret;
}

int QuvCallStateMachine::setVideoView(intptr_t remote, intptr_t local, intptr_t remote_share, intptr_t local_share) {
  std::lock_guard<std::mutex> guard(lock_);
  views_[0] = remote;
  views_[1] = local;
  views_[2] = remote_share;
  views_[3] = local_share;
  return 0;
}

int QuvCallStateMachine::setVideoViewAttribute(int width, int height) {
  if (width <= 0 || height <= 0) return ERR_CALL_BAD_ARGUMENT;
  view_width_ = width;
  view_height_ = height;
  return 0;
}

int QuvCallStateMachine::setVideoAutoMode(int width, int height, int bitrate) {
  if (width <= 0 || height <= 0) return ERR_CALL_BAD_ARGUMENT;
  auto_mode_ = true;
  auto_width_ = width;
  auto_height_ = height;
  auto_bitrate_ = bitrate;
  return 0;
}

int QuvCallStateMachine::resetVideoViews(const char* callid, intptr_t remote, intptr_t local) {
  if (Empty(callid)) return ERR_CALL_BAD_ARGUMENT;
  std::lock_guard<std::mutex> guard(lock_);
  Session* s = FindLocked(callid);
  if (s == nullptr || s->videoChannel < 0) return ERR_CALL_NOT_SUPPORTED;
  QuvMedia_stop_render(s->videoChannel, -1);
  views_[0] = remote;
  if (remote != 0) QuvMedia_add_render(s->videoChannel, reinterpret_cast<void*>(remote), 0);
  views_[1] = local;
  if (local != 0 && capture_id_ >= 0) QuvMedia_set_local_video_window(capture_id_, reinterpret_cast<void*>(local));
  return 0;
}

int QuvCallStateMachine::setStunServer(const char* server, int port) {
  if (Empty(server)) return ERR_CALL_BAD_ARGUMENT;
  std::lock_guard<std::mutex> guard(lock_);
  stun_server_ = server;
  stun_port_ = port;
  return 0;
}

int QuvCallStateMachine::saveLocalVideoSnapshot(const char* callid, const char* file) {
  std::lock_guard<std::mutex> guard(lock_);
  if (FindLocked(callid) == nullptr) return ERR_CALL_BAD_ARGUMENT;
  return QuvMedia_save_local_video_snapshot(capture_id_, file);
}

int QuvCallStateMachine::saveRemoteVideoSnapshot(const char* callid, const char* file) {
  std::lock_guard<std::mutex> guard(lock_);
  Session* s = FindLocked(callid);
  if (s == nullptr) return ERR_CALL_BAD_ARGUMENT;
  return QuvMedia_save_remote_video_snapshot(s->videoChannel, file);
}

static int CopySnapshot(int ret, unsigned char** buf, int* size, std::vector<unsigned char>* copy) {
  if (ret != 0 || copy == nullptr || buf == nullptr || *buf == nullptr || size == nullptr || *size <= 0) return ret;
  copy->assign(*buf, *buf + *size);
  *buf = copy->data();
  return ret;
}

int QuvCallStateMachine::getLocalVideoSnapshot(const char* callid, unsigned char** buf, int* size, int* width,
                                               int* height, std::vector<unsigned char>* copy) {
  std::lock_guard<std::mutex> guard(lock_);
  if (FindLocked(callid) == nullptr) return ERR_CALL_BAD_ARGUMENT;
  return CopySnapshot(QuvMedia_get_local_video_snapshot(capture_id_, buf, size, width, height), buf, size, copy);
}

int QuvCallStateMachine::getRemoteVideoSnapshot(const char* callid, unsigned char** buf, int* size, int* width,
                                                int* height, std::vector<unsigned char>* copy) {
  std::lock_guard<std::mutex> guard(lock_);
  Session* s = FindLocked(callid);
  if (s == nullptr) return ERR_CALL_BAD_ARGUMENT;
  return CopySnapshot(QuvMedia_get_remote_video_snapshot(s->videoChannel, buf, size, width, height), buf, size, copy);
}

int QuvCallStateMachine::startRecordRemoteVideo(const char* callid, const char* file) {
  if (Empty(file)) return ERR_CALL_BAD_ARGUMENT;
  std::lock_guard<std::mutex> guard(lock_);
  Session* s = FindLocked(callid);
  if (s == nullptr) return ERR_CALL_BAD_ARGUMENT;
  return QuvMedia_start_record_remote_video(s->audioChannel, s->videoChannel, file);
}

int QuvCallStateMachine::stopRecordRemoteVideo(const char* callid) {
  std::lock_guard<std::mutex> guard(lock_);
  Session* s = FindLocked(callid);
  if (s == nullptr) return ERR_CALL_BAD_ARGUMENT;
  return QuvMedia_stop_record_remote_video(s->audioChannel, s->videoChannel);
}

int QuvCallStateMachine::startRecordLocalVideo(const char* callid, const char* file) {
  if (Empty(file)) return ERR_CALL_BAD_ARGUMENT;
  std::lock_guard<std::mutex> guard(lock_);
  Session* s = FindLocked(callid);
  if (s == nullptr) return ERR_CALL_BAD_ARGUMENT;
  return QuvMedia_start_record_local_video(s->audioChannel, s->videoChannel, file);
}

int QuvCallStateMachine::stopRecordLocalVideo(const char* callid) {
  std::lock_guard<std::mutex> guard(lock_);
  Session* s = FindLocked(callid);
  if (s == nullptr) return ERR_CALL_BAD_ARGUMENT;
  return QuvMedia_stop_record_local_video(s->audioChannel, s->videoChannel);
}

int QuvCallStateMachine::startRecordScreen(const char* callid, const char* file, int bitrate, int fps, int screen) {
  return startRecordScreenEx(callid, file, bitrate, fps, screen, 0, 0, 0, 0);
}

int QuvCallStateMachine::startRecordScreenEx(const char* callid, const char* file, int bitrate, int fps, int screen,
                                             int left, int top, int width, int height) {
  std::lock_guard<std::mutex> guard(lock_);
  Session* s = FindLocked(callid);
  if (s == nullptr) return ERR_CALL_BAD_ARGUMENT;
  return QuvMedia_start_record_screen_ex(s->audioChannel, file, bitrate, fps, screen, left, top, width, height);
}

int QuvCallStateMachine::stopRecordScreen(const char* callid) {
  int channel = -1;  // an empty id: whatever call records
  if (!Empty(callid)) {
    std::lock_guard<std::mutex> guard(lock_);
    Session* s = FindLocked(callid);
    if (s == nullptr) return ERR_CALL_BAD_ARGUMENT;
    channel = s->audioChannel;
  }
  return QuvMedia_stop_record_screen(channel);
}

// ---------------------------------------------------------------- devices

int QuvCallStateMachine::getCameraInfo(CameraInfo** out) {
  std::lock_guard<std::mutex> lists(lists_lock_);
  return GetCameraInfoImpl(out);
}

int QuvCallStateMachine::GetCameraInfoImpl(CameraInfo** out) {
  const int count = QuvMdeia_num_of_capture_devices();
  std::lock_guard<std::mutex> guard(lock_);
  if (count <= 0) {
    for (auto& c : cameras_) delete[] c.capability;
    cameras_.clear();
    current_camera_ = -1;
    if (out != nullptr) *out = nullptr;
    return 0;
  }
  std::vector<CameraInfo> fresh(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    CameraInfo& c = fresh[i];
    std::memset(&c, 0, sizeof(c));
    c.index = i;
    QuvMedia_get_capture_device(i, c.name, 256, c.id, 256);
    const int id_length = static_cast<int>(std::strlen(c.id)) + 1;
    c.capabilityCount = QuvMedia_num_of_capabilities(c.id, id_length);
    if (c.capabilityCount > 0) {
      c.capability = new CameraCapability[c.capabilityCount];
      for (int k = 0; k < c.capabilityCount; ++k) {
        QuvMediaCaptureCapability cap{};
        QuvMedia_get_capture_capability(c.id, id_length, k, &cap);
        c.capability[k] = {cap.width, cap.height, cap.maxfps};
      }
    }
  }
  int first_difference = -1;
  for (int i = 0; i < count; ++i) {
    if (i >= static_cast<int>(cameras_.size()) || std::strcmp(fresh[i].name, cameras_[i].name) != 0 ||
        std::strcmp(fresh[i].id, cameras_[i].id) != 0) {
      first_difference = i;
      break;
    }
  }
  if (first_difference < 0 && static_cast<int>(cameras_.size()) != count) first_difference = count;
  if (first_difference >= 0) {
    for (auto& c : cameras_) delete[] c.capability;
    cameras_.swap(fresh);
    for (int i = count - 1; i >= 0 && i >= first_difference; --i) {
      if (cameras_[i].capabilityCount > 0) {
        current_camera_ = i;
        current_capability_ = 0;
        camera_fps_ = cameras_[i].capability[0].maxfps;
        break;
      }
    }
    if (current_camera_ >= count) current_camera_ = -1;
  } else {
    for (auto& c : fresh) delete[] c.capability;
  }
  if (out != nullptr) *out = cameras_.data();
  return count;
}

int QuvCallStateMachine::selectCamera(int camera, int capability, int fps, int rotate, bool force, float scale) {
  if (fps < 1) return ERR_CALL_FRAME_RATE;
  std::lock_guard<std::mutex> guard(lock_);
  if (scale > 0) camera_scale_ = scale;
  const bool changed = camera != current_camera_ || capability != current_capability_ || force;
  current_camera_ = camera;
  current_capability_ = capability;
  camera_fps_ = fps;
  camera_rotate_ = rotate;
  Session* s = FindLocked(current_call_.c_str());
  const bool live = s != nullptr && s->state != stSendCancelWait200 && s->state != stContinueWaitBye200 &&
                    s->state != stEnd && capture_source_mode_ == 0;
  if (!live || !changed) return 0;
  if (capture_id_ >= 0) {
    QuvMedia_stop_capture(capture_id_);
    QuvMedia_release_capture_device(capture_id_);
    capture_id_ = -1;
  }
  return OpenCameraLocked(camera, capability, fps, rotate) == 0 ? 0 : -1;
}

int QuvCallStateMachine::startCameraPreview(int camera, int, int, int rotate, intptr_t window) {
  std::unique_lock<std::mutex> guard(lock_);
  if (preview_channel_ >= 0) return -1002;
  if (cameras_.empty()) {
    guard.unlock();
    CameraInfo* list = nullptr;
    getCameraInfo(&list);
    guard.lock();
    if (preview_channel_ >= 0) return -1002;
  }
  if (camera < 0 || camera >= static_cast<int>(cameras_.size())) return -1003;
  const CameraInfo& info = cameras_[camera];
  if (info.capabilityCount <= 0) return -1004;
  int capture = -1;
  if (QuvMedia_allocate_capture_device(info.id, static_cast<int>(std::strlen(info.id)) + 1, &capture) != 0) {
    return -1005;
  }
  if (capture < 0) return -1007;
  int channel = -1;
  const int ret = QuvMedia_audio_create_channel(&channel, true);
  if (ret != 0) {
    QuvMedia_release_capture_device(capture);
    return ret;
  }
  (void)rotate;  // 0 and -1: the device's own orientation
  QuvMedia_start_capture(capture, info.capability[0].width, info.capability[0].height, 30);
  QuvMedia_connect_capture_device(capture, channel);
  preview_capture_id_ = capture;
  preview_channel_ = channel;
  return window != 0 ? QuvMedia_add_render(channel, reinterpret_cast<void*>(window), 0) : 0;
}

int QuvCallStateMachine::stopCameraPreview() {
  std::lock_guard<std::mutex> guard(lock_);
  if (preview_channel_ < 0) return 0;
  QuvMedia_stop_capture(preview_capture_id_);
  if (preview_capture_id_ != capture_id_) QuvMedia_release_capture_device(preview_capture_id_);
  QuvMedia_delete_channel(&preview_channel_, true);
  preview_channel_ = preview_capture_id_ = -1;
  return 0;
}

int QuvCallStateMachine::setLocalShareDevice(const char* callid, bool on) {
  local_share_ = on;
  std::lock_guard<std::mutex> guard(lock_);
  Session* s = FindOrCurrentLocked(callid);
  if (s == nullptr) return Empty(callid) ? 0 : ERR_CALL_BAD_ARGUMENT;
  if (s->videoChannel < 0) return ERR_CALL_NO_SHARE_CHANNEL;
  return on ? 0 : QuvMedia_stop_desktop_capture(share_id_);
}

int QuvCallStateMachine::getLocalShareDevice(bool* on) {
  if (on == nullptr) return ERR_CALL_BAD_ARGUMENT;
  *on = local_share_;
  return 0;
}

int QuvCallStateMachine::getShareScreenInfo(ScreenInfo** out) {
  std::lock_guard<std::mutex> lists(lists_lock_);
  return GetShareScreenInfoImpl(out);
}

int QuvCallStateMachine::GetShareScreenInfoImpl(ScreenInfo** out) {
  std::lock_guard<std::mutex> guard(lock_);
  screens_.clear();
  int* list = nullptr;
  const int count = QuvMedia_get_screen_list(share_id_, &list);
  if (count > 0) {
    for (int i = 0; i < count; ++i) screens_.push_back({static_cast<int64_t>(list[i])});
    if (out != nullptr) *out = screens_.data();
  }
  int width = 0, height = 0;
  if (QuvMedia_get_desktop_capture_size(share_id_, &width, &height) != 0) {
    width = 640;
    height = 480;
  }
  setLevelIdc(width, height, static_cast<float>(share_fps_), 0);  // atomics only
  return count;
}

int QuvCallStateMachine::getShareWindowInfo(WindowInfo** out) {
  std::lock_guard<std::mutex> lists(lists_lock_);
  return GetShareWindowInfoImpl(out);
}

int QuvCallStateMachine::GetShareWindowInfoImpl(WindowInfo** out) {
  std::lock_guard<std::mutex> guard(lock_);
  windows_.clear();
  QuvMediaWindowEntry* list = nullptr;
  const int count = QuvMedia_get_window_list(share_id_, &list);
  if (count > 0) {
    windows_.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
      std::memset(&windows_[i], 0, sizeof(WindowInfo));
      windows_[i].id = static_cast<int64_t>(list[i].id);
      std::memcpy(windows_[i].title, list[i].title, sizeof(list[i].title));
    }
    if (out != nullptr) *out = windows_.data();
  }
  return count;
}

int QuvCallStateMachine::getShareDeviceInfo(ShareDeviceInfo** out) {
  std::lock_guard<std::mutex> lists(lists_lock_);
  return GetShareDeviceInfoImpl(out);
}

int QuvCallStateMachine::GetShareDeviceInfoImpl(ShareDeviceInfo** out) {
  std::lock_guard<std::mutex> guard(lock_);
  share_devices_.clear();
  int* screens = nullptr;
  QuvMediaWindowEntry* windows = nullptr;
  int screen_count = QuvMedia_get_screen_list(share_id_, &screens);
  int window_count = QuvMedia_get_window_list(share_id_, &windows);
  if (screen_count < 0) screen_count = 0;
  if (window_count < 0) window_count = 0;
  const int total = screen_count + window_count;
  if (total <= 0) return 0;
  share_devices_.resize(static_cast<size_t>(total));
  for (int i = 0; i < screen_count; ++i) {
    ShareDeviceInfo& d = share_devices_[i];
    std::memset(&d, 0, sizeof(d));
    d.id = screens[i];
    d.type = 0;
    std::snprintf(d.name, sizeof(d.name), "desktop %lld", static_cast<long long>(d.id));
  }
  for (int i = 0; i < window_count; ++i) {
    ShareDeviceInfo& d = share_devices_[screen_count + i];
    std::memset(&d, 0, sizeof(d));
    d.id = windows[i].id;
    d.type = 1;
    std::memcpy(d.name, windows[i].title, sizeof(windows[i].title));
  }
  if (out != nullptr) *out = share_devices_.data();
  return total;
}

int QuvCallStateMachine::getShareDeviceSize(int type, int64_t id, int* width, int* height) {
  std::lock_guard<std::mutex> guard(lock_);
  if (type == 1) {
    QuvMedia_select_window(share_id_, static_cast<int>(id));
  } else {
    QuvMedia_select_screen(share_id_, static_cast<int>(id));
  }
  return QuvMedia_get_desktop_capture_size(share_id_, width, height);
}

int QuvCallStateMachine::setShareDeviceCodecDivision(int divisor) {
  if (divisor <= 0) return ERR_CALL_BAD_ARGUMENT;
  share_division_ = divisor;
  return 0;
}

int QuvCallStateMachine::setShareScaleMode(int mode, int width, int height) {
  if (mode == 1) {
    share_fixed_size_ = true;
    if (width > 0 && height > 0) {
      share_width_ = width;
      share_height_ = height;
    }
  } else {
    share_fixed_size_ = false;
  }
  return 0;
}

int QuvCallStateMachine::selectShareDevice(int type, int64_t id, int max_fps, float scale) {
  std::lock_guard<std::mutex> guard(lock_);
  const bool selected = type == 1 ? QuvMedia_select_window(share_id_, static_cast<int>(id))
                                  : QuvMedia_select_screen(share_id_, static_cast<int>(id));
  const int ret = selected ? 0 : -1;
  share_type_ = type;
  if (max_fps >= 1 && max_fps <= 30) share_fps_ = max_fps;
  if (scale > 0) share_scale_ = scale;
  return ret;
}

int QuvCallStateMachine::setCaptureSource(int mode, const char* file) {
  std::lock_guard<std::mutex> guard(lock_);
  capture_source_file_ = SafeCString(file);
  capture_source_mode_ = mode;
  return 0;
}

// Reads an audio device list; the held list is replaced only when the
// count, a name or a GUID differs.
template <typename CountFn, typename InfoFn>
static int ReadAudioDevices(std::vector<SpeakerInfo>* held, CountFn count_fn, InfoFn info_fn) {
  int count = 0;
  const int ret = count_fn(&count);
  if (ret != 0 || count <= 0) {
    held->clear();
    return ret != 0 ? ret : 0;
  }
  std::vector<SpeakerInfo> fresh(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    std::memset(&fresh[i], 0, sizeof(SpeakerInfo));
    fresh[i].index = i;
    info_fn(i, fresh[i].name, fresh[i].guid);
  }
  bool same = static_cast<int>(held->size()) == count;
  for (int i = 0; same && i < count; ++i) {
    same = std::strcmp(fresh[i].name, (*held)[i].name) == 0 && std::strcmp(fresh[i].guid, (*held)[i].guid) == 0;
  }
  if (!same) held->swap(fresh);
  return count;
}

int QuvCallStateMachine::getSpeakerInfo(SpeakerInfo** out) {
  std::lock_guard<std::mutex> lists(lists_lock_);
  return GetSpeakerInfoImpl(out);
}

int QuvCallStateMachine::GetSpeakerInfoImpl(SpeakerInfo** out) {
  std::lock_guard<std::mutex> guard(lock_);
  const int ret = ReadAudioDevices(&speakers_, QuvMedia_get_playout_device_num,
                                   QuvMedia_get_specified_playout_device_info);
  if (out != nullptr) *out = speakers_.empty() ? nullptr : speakers_.data();
  return ret;
}

int QuvCallStateMachine::getMicroPhoneInfo(MicroPhoneInfo** out) {
  std::lock_guard<std::mutex> lists(lists_lock_);
  return GetMicroPhoneInfoImpl(out);
}

int QuvCallStateMachine::GetMicroPhoneInfoImpl(MicroPhoneInfo** out) {
  std::lock_guard<std::mutex> guard(lock_);
  const int ret = ReadAudioDevices(&microphones_, QuvMedia_get_record_device_num,
                                   QuvMedia_get_specified_record_device_info);
  if (out != nullptr) *out = microphones_.empty() ? nullptr : microphones_.data();
  return ret;
}

int QuvCallStateMachine::selectSpeaker(int index, const char* device_id) {
  const int ret = QuvMedia_select_playout_device(index, device_id);
  std::lock_guard<std::mutex> guard(lock_);
  selected_speaker_ = index;
  if (!speakers_.empty()) {
    speakers_[0].index = index;
    speaker_device_id_ = std::string(SafeCString(device_id)).substr(0, kDeviceIdLimit);
  }
  return ret;
}

int QuvCallStateMachine::selectSpeakerDeviceID(const char* device_id) {
  if (device_id == nullptr) return -1;
  {
    std::lock_guard<std::mutex> guard(lock_);
    speaker_device_id_ = std::string(device_id).substr(0, kDeviceIdLimit);
  }
  return QuvMedia_select_playout_device(0, device_id);
}

int QuvCallStateMachine::selectMicroPhone(int index, const char* device_id) {
  const int ret = QuvMedia_select_record_device(index, device_id);
  if (ret != 0) return ret;
  std::lock_guard<std::mutex> guard(lock_);
  selected_microphone_ = index;
  if (!microphones_.empty()) {
    microphones_[0].index = index;
    microphone_device_id_ = std::string(SafeCString(device_id)).substr(0, kDeviceIdLimit);
  }
  return ret;
}

static int RingSlot(int ring_mode) { return ring_mode == 0 ? 0 : ring_mode == 1 ? 1 : 2; }

int QuvCallStateMachine::testSpeakerStart(const char* file, int interval, int ring_mode, int, bool loop) {
  std::lock_guard<std::mutex> guard(lock_);
  if (selected_speaker_ < 0) return -1;
  QUV_LOG_DEBUG("testSpeakerStart,interval=%d", interval);
  QuvMedia_select_playout_device(selected_speaker_, speaker_device_id_.c_str());
  int& channel = ring_channels_[RingSlot(ring_mode)];
  if (channel >= 0) QuvMedia_ring_stop(&channel);
  return QuvMedia_ring_start(&channel, file, loop);
}

int QuvCallStateMachine::testSpeakerStop(int ring_mode) {
  std::lock_guard<std::mutex> guard(lock_);
  if (selected_speaker_ < 0) return -1;
  int& channel = ring_channels_[RingSlot(ring_mode)];
  if (channel < 0) return 0;
  const int ret = QuvMedia_ring_stop(&channel);
  channel = -1;
  return ret;
}

// ---------------------------------------------------------------- audio test, volumes, recording

void QuvCallStateMachine::SetMicTestPortsForTest(int rtp, int rtcp) {
  g_micTestRtpPort = rtp > 0 ? rtp : kMicTestRtpPort;
  g_micTestRtcpPort = rtcp > 0 ? rtcp : kMicTestRtcpPort;
}

int QuvCallStateMachine::testMicroPhone() {
  std::lock_guard<std::mutex> guard(lock_);
  if (selected_microphone_ >= 0) QuvMedia_select_record_device(selected_microphone_, microphone_device_id_.c_str());
  if (mic_test_channel_ >= 0) {
    QUV_LOG_INFO("already in micphone test\n");
    return -1;
  }
  int channel = -1;
  const int ret = QuvMedia_audio_create_channel(&channel, false);
  if (ret != 0) return ret;
  const int rtp = g_micTestRtpPort.load();
  const int rtcp = g_micTestRtcpPort.load();
  const int steps[] = {
      QuvMedia_set_local_receiver(channel, rtp, rtcp, false),
      QuvMedia_audio_set_send_destination(channel, rtp, kLoopback, 0, rtcp, kLoopback),
      QuvMedia_audio_start_receive(channel), QuvMedia_audio_start_playout(channel),
      QuvMedia_audio_start_send(channel), QuvMedia_audio_start_record()};
  for (int step : steps) {
    if (step != 0) {
      QuvMedia_delete_channel(&channel, false);
      return step;
    }
  }
  mic_test_channel_ = channel;
  return 0;
}

int QuvCallStateMachine::testMicroPhoneStop() {
  std::lock_guard<std::mutex> guard(lock_);
  if (mic_test_channel_ < 0) {
    QUV_LOG_INFO("already stop  micphone test\n");
    return 0;
  }
  QuvMedia_audio_stop_record();
  QuvMedia_audio_stop_send(mic_test_channel_);
  QuvMedia_audio_stop_receive(mic_test_channel_);
  QuvMedia_delete_channel(&mic_test_channel_, false);
  mic_test_channel_ = -1;
  return 0;
}

int QuvCallStateMachine::startPlayWaveFile(const char* file, bool loop) {
  if (Empty(file)) return ERR_CALL_BAD_ARGUMENT;
  std::lock_guard<std::mutex> guard(ring_lock_);
  if (wave_channel_ >= 0) QuvMedia_ring_stop(&wave_channel_);
  wave_channel_ = -1;
  return QuvMedia_ring_start(&wave_channel_, file, loop);
}

int QuvCallStateMachine::stopPlayWaveFile() {
  std::lock_guard<std::mutex> guard(ring_lock_);
  const int ret = QuvMedia_ring_stop(&wave_channel_);
  wave_channel_ = -1;
  return ret;
}

int QuvCallStateMachine::waveChannel() {
  std::lock_guard<std::mutex> guard(ring_lock_);
  return wave_channel_;
}

int QuvCallStateMachine::getNetworkStatistic(const char* callid, int64_t* duration, int64_t* send_sim,
                                             int64_t* recv_sim, int64_t* send_wifi, int64_t* recv_wifi) {
  int audio = -1, video = -1;
  {
    std::lock_guard<std::mutex> guard(lock_);
    Session* s = FindLocked(callid);
    if (s == nullptr) return ERR_CALL_BAD_ARGUMENT;
    audio = s->audioChannel;
    video = s->videoChannel;
  }
  int64_t elapsed = 0;
  uint64_t totals[4] = {};
  const int ret = QuvMedia_get_network_statistic(audio, video, &elapsed, &totals[0], &totals[1], &totals[2], &totals[3]);
  if (ret == 0) {
    if (duration != nullptr) *duration = elapsed;
    int64_t* outs[4] = {send_sim, recv_sim, send_wifi, recv_wifi};
    for (int i = 0; i < 4; ++i) {
      if (outs[i] != nullptr) *outs[i] = static_cast<int64_t>(totals[i]);
    }
  }
  return ret;
}

int QuvCallStateMachine::getSpeakerVolume(uint32_t* volume) { return QuvMedia_get_speaker_volume(volume); }
int QuvCallStateMachine::setSpeakerVolume(uint32_t volume) { return QuvMedia_set_speaker_volume(volume); }
int QuvCallStateMachine::getMicVolume(uint32_t* volume) { return QuvMedia_get_mic_volume(volume); }
int QuvCallStateMachine::setMicVolume(uint32_t volume) { return QuvMedia_set_mic_volume(volume); }

void QuvCallStateMachine::setSRTP(int transport, int crypto) {
  srtp_transport_ = transport;
  if (transport == 1) srtp_crypto_ = crypto >= 1 && crypto <= 4 ? crypto : 2;
}

std::string QuvCallStateMachine::srtpProfile() const { return srtp_transport_ == 1 ? "RTP/SAVP" : "RTP/AVP"; }

int QuvCallStateMachine::setProcessDataEnabled(bool audio, bool video) {
  process_audio_ = audio;
  process_video_ = video;
  return 0;
}

int QuvCallStateMachine::setCaptureDataCallbackEnabled(bool audio, bool video) {
  capture_audio_ = audio;
  capture_video_ = video;
  return 0;
}

int QuvCallStateMachine::setRemoteDataCallbackEnabled(bool on) {
  remote_data_ = on;
  return 0;
}

int QuvCallStateMachine::setRtpKeepaliveInterval(int audio, int video) {
  if (audio > 0) rtp_keepalive_audio_ = audio;
  if (video > 0) rtp_keepalive_video_ = video;
  return 0;
}

int QuvCallStateMachine::setAudioSpeakerGain(const char* callid, float) {
  std::lock_guard<std::mutex> guard(lock_);
  if (FindLocked(callid) == nullptr) return ERR_CALL_BAD_ARGUMENT;
  return kMediaLayerNotHandled;
}

int QuvCallStateMachine::setAudioMicrophoneGain(const char* callid, float) {
  std::lock_guard<std::mutex> guard(lock_);
  if (FindLocked(callid) == nullptr) return ERR_CALL_BAD_ARGUMENT;
  return kMediaLayerNotHandled;
}

int QuvCallStateMachine::setMTU(int bytes) {
  mtu_ = bytes;
  return 0;
}

int QuvCallStateMachine::setAudiolevelStatus(bool send, bool receive) {
  audio_level_send_ = send;
  audio_level_recv_ = receive;
  return 0;
}

int QuvCallStateMachine::startRecordPlayout(const char* callid, const char* file) {
  std::lock_guard<std::mutex> guard(lock_);
  Session* s = FindLocked(callid);
  if (s == nullptr) return ERR_CALL_BAD_ARGUMENT;
  return QuvMedia_start_record_playout(s->audioChannel, file);
}

int QuvCallStateMachine::stopRecordPlayout(const char* callid) {
  std::lock_guard<std::mutex> guard(lock_);
  Session* s = FindLocked(callid);
  if (s == nullptr) return ERR_CALL_BAD_ARGUMENT;
  return QuvMedia_stop_record_playout(s->audioChannel);
}

int QuvCallStateMachine::startRecordMicrophone(const char* file) {
  if (Empty(file)) return ERR_CALL_BAD_ARGUMENT;
  return QuvMedia_start_record_microphone(file);
}
int QuvCallStateMachine::stopRecordMicrophone() { return QuvMedia_stop_record_microphone(); }
int QuvCallStateMachine::startRecordSendVoice(const char* file) {
  if (Empty(file)) return ERR_CALL_BAD_ARGUMENT;
  return QuvMedia_start_record_send_voice(file);
}
int QuvCallStateMachine::stopRecordSendVoice() { return QuvMedia_stop_record_send_voice(); }

int QuvCallStateMachine::startRtpDump(const char* callid, int media_type, const char* file, int direction) {
  if (Empty(file) || media_type < 0 || media_type > 2) return ERR_CALL_BAD_ARGUMENT;
  std::lock_guard<std::mutex> guard(lock_);
  Session* s = FindLocked(callid);
  if (s == nullptr) return ERR_CALL_BAD_ARGUMENT;
  const bool video = media_type == 1;
  return QuvMedia_start_rtp_dump(video ? s->videoChannel : s->audioChannel, video, file, direction);
}

int QuvCallStateMachine::stopRtpDump(const char* callid, int media_type, int direction) {
  if (media_type < 0 || media_type > 2) return ERR_CALL_BAD_ARGUMENT;
  std::lock_guard<std::mutex> guard(lock_);
  Session* s = FindLocked(callid);
  if (s == nullptr) return ERR_CALL_BAD_ARGUMENT;
  const bool video = media_type == 1;
  return QuvMedia_stop_rtp_dump(video ? s->videoChannel : s->audioChannel, video, direction);
}

int QuvCallStateMachine::setMagicSound(const char* callid, bool enable, int pitch, int tempo, int rate) {
  std::lock_guard<std::mutex> guard(lock_);
  Session* s = FindLocked(callid);
  if (s == nullptr) return ERR_CALL_BAD_ARGUMENT;
  const int ret = QuvMedia_audio_enable_magic_sound(s->audioChannel, enable);
  return ret != 0 || !enable ? ret : QuvMedia_audio_set_magic_sound(s->audioChannel, pitch, tempo, rate);
}

int QuvCallStateMachine::setEasyMagicSound(const char* callid, bool enable, int mode) {
  std::lock_guard<std::mutex> guard(lock_);
  Session* s = FindLocked(callid);
  if (s == nullptr) return ERR_CALL_BAD_ARGUMENT;
  const int ret = QuvMedia_audio_enable_magic_sound(s->audioChannel, enable);
  return ret != 0 || !enable ? ret : QuvMedia_select_magic_sound_mode(s->audioChannel, mode);
}

int QuvCallStateMachine::captureDeviceId() const {
  std::lock_guard<std::mutex> guard(lock_);
  return capture_id_;
}

int QuvCallStateMachine::setVideoFilter(int value) {
  video_filter_ = value;
  std::lock_guard<std::mutex> guard(lock_);
  if (current_camera_ < 0) return 0;
  return QuvMedia_iOS_SetVideoFilter(capture_id_, value);
}

int QuvCallStateMachine::set_Video_Watermark(VideoWatermarkInfo info, int width, int height) {
  std::lock_guard<std::mutex> guard(lock_);
  if (current_camera_ < 0) return 0;
  WaterMarkInfo wm{};
  CopyField(wm.fontfile, sizeof(wm.fontfile), info.fontfile);
  CopyField(wm.fontcolor, sizeof(wm.fontcolor), info.fontcolor);
  wm.fontsize = info.fontsize;
  // The engine keeps 99 characters of the text.
  CopyField(wm.text, sizeof(wm.text), info.text);
  wm.x = info.x;
  wm.y = info.y;
  CopyField(wm.imagepath, sizeof(wm.imagepath), info.imagepath);
  CopyField(wm.startposition, sizeof(wm.startposition), info.startposition);
  wm.flag = info.flag;
  return QuvMedia_set_watermark(capture_id_, wm, width, height);
}

int QuvCallStateMachine::setVideoEncoderConfiguration(int width, int height, int) {
  encoder_width_ = width;
  encoder_height_ = height;
  return 0;
}

int QuvCallStateMachine::getCameraInfoCopy(CameraListCopy* copy) {
  std::lock_guard<std::mutex> lists(lists_lock_);
  CameraInfo* list = nullptr;
  const int count = GetCameraInfoImpl(&list);
  copy->items.clear();
  copy->capabilities.clear();
  for (int i = 0; list != nullptr && i < count; ++i) {
    copy->items.push_back(list[i]);
    const int n = list[i].capabilityCount > 0 ? list[i].capabilityCount : 0;
    copy->capabilities.emplace_back(list[i].capability, list[i].capability + n);
  }
  for (size_t i = 0; i < copy->items.size(); ++i) {
    copy->items[i].capability = copy->capabilities[i].empty() ? nullptr : copy->capabilities[i].data();
  }
  return count;
}

template <typename T>
static int CopyList(int count, T* list, std::vector<T>* copy) {
  copy->clear();
  if (list != nullptr && count > 0) copy->assign(list, list + count);
  return count;
}

int QuvCallStateMachine::getShareScreenInfoCopy(std::vector<ScreenInfo>* copy) {
  std::lock_guard<std::mutex> lists(lists_lock_);
  ScreenInfo* list = nullptr;
  const int count = GetShareScreenInfoImpl(&list);
  return CopyList(count, list, copy);
}

int QuvCallStateMachine::getShareWindowInfoCopy(std::vector<WindowInfo>* copy) {
  std::lock_guard<std::mutex> lists(lists_lock_);
  WindowInfo* list = nullptr;
  const int count = GetShareWindowInfoImpl(&list);
  return CopyList(count, list, copy);
}

int QuvCallStateMachine::getShareDeviceInfoCopy(std::vector<ShareDeviceInfo>* copy) {
  std::lock_guard<std::mutex> lists(lists_lock_);
  ShareDeviceInfo* list = nullptr;
  const int count = GetShareDeviceInfoImpl(&list);
  return CopyList(count, list, copy);
}

int QuvCallStateMachine::getSpeakerInfoCopy(std::vector<SpeakerInfo>* copy) {
  std::lock_guard<std::mutex> lists(lists_lock_);
  SpeakerInfo* list = nullptr;
  const int count = GetSpeakerInfoImpl(&list);
  return CopyList(count, list, copy);
}

int QuvCallStateMachine::getMicroPhoneInfoCopy(std::vector<MicroPhoneInfo>* copy) {
  std::lock_guard<std::mutex> lists(lists_lock_);
  MicroPhoneInfo* list = nullptr;
  const int count = GetMicroPhoneInfoImpl(&list);
  return CopyList(count, list, copy);
}

// ---------------------------------------------------------------- member video

int QuvCallStateMachine::setVideoConferenceLocalNamePrefix(const char* prefix) {
  if (prefix == nullptr) return ERR_CALL_BAD_ARGUMENT;
  std::lock_guard<std::mutex> guard(lock_);
  name_prefix_ = prefix;
  return 0;
}

std::string QuvCallStateMachine::videoConferenceLocalNamePrefix() const {
  std::lock_guard<std::mutex> guard(lock_);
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
  std::lock_guard<std::mutex> guard(lock_);
  auto& slot = member_videos_[MemberKey(conference, member)];
  if (slot.channel >= 0) QuvMedia_delete_channel(&slot.channel, true);
  slot = v;
  return 0;
}

int QuvCallStateMachine::stopMemberVideo(const char* conference, const char*, const char* member, const char*, int,
                                         bool erase) {
  if (Empty(conference) || Empty(member)) return -1;
  std::lock_guard<std::mutex> guard(lock_);
  auto it = member_videos_.find(MemberKey(conference, member));
  if (it == member_videos_.end()) return -4;
  if (it->second.channel >= 0) QuvMedia_delete_channel(&it->second.channel, true);
  it->second.channel = -1;
  if (erase) member_videos_.erase(it);
  return 0;
}

int QuvCallStateMachine::resetVideoConfWindow(const char* conference, const char* member, void* window, const char*,
                                              int) {
  std::lock_guard<std::mutex> guard(lock_);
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
  std::lock_guard<std::mutex> guard(lock_);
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
  std::lock_guard<std::mutex> guard(lock_);
  int n = 0;
  for (const auto& v : member_videos_) n += v.second.conference == SafeCString(conference) ? 1 : 0;
  return n;
}

// ---------------------------------------------------------------- live streams

void QuvCallStateMachine::OnPlayStatus(int status) {
  QUV_LOG_INFO("Status=%d\n", status);
  ServiceCore* core = GetServiceCore();
  if (core == nullptr) return;
  if (auto fn = CoreSlotAs<LiveStatusFn>(core->callbackSlot(kSlotPlayStatus))) fn(core, 0, status);
}

void QuvCallStateMachine::OnPushStatus(int status) {
  QUV_LOG_INFO("Status=%d\n", status);
  ServiceCore* core = GetServiceCore();
  if (core == nullptr) return;
  if (auto fn = CoreSlotAs<LiveStatusFn>(core->callbackSlot(kSlotPushStatus))) fn(core, 0, status);
}

int QuvCallStateMachine::createLiveStream(void** handle) {
  if (handle == nullptr) return ERR_CALL_BAD_ARGUMENT;
  *handle = QuvMedia_createLiveStream();
  // The engine's failure is no success: no handle, an error.
  return *handle != nullptr ? 0 : -1;
}

int QuvCallStateMachine::playLiveStream(void* handle, const char* url) {
  return QuvMedia_playLiveStream(handle, url, &QuvCallStateMachine::OnPlayStatus);
}

int QuvCallStateMachine::pushLiveStream(void* handle, const char* url) {
  return QuvMedia_pushLiveStream(handle, url, &QuvCallStateMachine::OnPushStatus);
}

int QuvCallStateMachine::stopLiveStream(void* handle) {
  if (handle == nullptr) return -1;
  QuvMedia_stopLiveStream(handle);
  return 0;
}

int QuvCallStateMachine::releaseLiveStream(void* handle) {
  if (handle == nullptr) return -1;
  QuvMedia_releaseLiveStream(handle);
  return 0;
}

int QuvCallStateMachine::setLiveStreamViewer(void* handle, void* view) {
  return QuvMedia_setVideoPreviewViewer(handle, view);
}

int QuvCallStateMachine::switchLiveStreamCamera(void* handle, int camera) {
  return QuvMedia_SwitchLiveCamera(handle, camera);
}

int QuvCallStateMachine::setVideoProfileLiveStream(void* handle, int fps, int camera, bool auto_bitrate,
                                                   int resolution, int rotation) {
  return QuvMedia_ConfigLiveVideoStream(handle, fps, camera, auto_bitrate, rotation, resolution);
}

int QuvCallStateMachine::setLiveVideoFrameDegree(void* handle, int degree) {
  return QuvMedia_setLiveVideoFrameDegree(handle, degree);
}

// --- what the login road hands over ---

void QuvCallStateMachine::setLoginUserId(const std::string& id) {
  std::lock_guard<std::mutex> guard(login_lock_);
  login_user_id_ = id;
}

void QuvCallStateMachine::setLoginUserName(const std::string& name) {
  std::lock_guard<std::mutex> guard(login_lock_);
  login_user_name_ = name;
}

std::string QuvCallStateMachine::loginUserId() const {
  std::lock_guard<std::mutex> guard(login_lock_);
  return login_user_id_;
}

std::string QuvCallStateMachine::loginUserName() const {
  std::lock_guard<std::mutex> guard(login_lock_);
  return login_user_name_;
}

int QuvCallStateMachine::setReportMediaStatisticsPolicy(int summary_rule, int summary_time, int detail_rule,
                                                        int detail_time) {
  std::lock_guard<std::mutex> guard(login_lock_);
  media_statistics_policy_ = {summary_rule, summary_time, detail_rule, detail_time};
  return 0;
}

QuvCallStateMachine::MediaStatisticsPolicy QuvCallStateMachine::reportMediaStatisticsPolicy() const {
  std::lock_guard<std::mutex> guard(login_lock_);
  return media_statistics_policy_;
}

// --- end of the login road ---

// --- conference video by member and by SSRC ---

namespace {
std::string SsrcMember(const char* member, int media_source_type) {
  return std::string(member) + "#" + std::to_string(media_source_type);
}
}  // namespace

int QuvCallStateMachine::stopMemberVideo_ssrc(const char* conference, const char* member, int media_source_type,
                                              bool stop_render, bool erase) {
  if (Empty(conference) || Empty(member)) return -1;
  std::lock_guard<std::mutex> guard(lock_);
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
  std::lock_guard<std::mutex> guard(lock_);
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
  std::lock_guard<std::mutex> guard(lock_);
  auto it = member_videos_.find(MemberKey(conference, member));
  return it == member_videos_.end() ? -1 : SetMemberShownLocked(&it->second, show);
}

int QuvCallStateMachine::setVideoConfShow_ssrc(const char* conference, const char* member, int media_source_type,
                                               bool show) {
  if (Empty(conference) || Empty(member)) return -1;
  std::lock_guard<std::mutex> guard(lock_);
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
  std::lock_guard<std::mutex> guard(lock_);
  auto it = member_videos_.find(MemberKey(conference, member));
  return it == member_videos_.end() ? -1 : SetMemberDumpLocked(&it->second, start, file_name);
}

int QuvCallStateMachine::setVideoConfRtpDump_ssrc(const char* conference, const char* member,
                                                  int media_source_type, bool start, const char* file_name) {
  if (Empty(conference) || Empty(member)) return -1;
  std::lock_guard<std::mutex> guard(lock_);
  auto it = member_videos_.find(MemberKey(conference, SsrcMember(member, media_source_type)));
  return it == member_videos_.end() ? -1 : SetMemberDumpLocked(&it->second, start, file_name);
}

int QuvCallStateMachine::setRemoteShow(const char* callid, bool camera, bool share) {
  std::lock_guard<std::mutex> guard(lock_);
  Session* s = FindOrCurrentLocked(callid);
  if (s == nullptr) return -1;
  s->showRemoteCamera = camera;
  s->showRemoteShare = share;
  return 0;
}

void QuvCallStateMachine::SipMessageCmdDataProcess(int var, const char* json) {
  // Without call signalling there is no session to hand the command to.
  QUV_LOG_INFO("SipMessageCmdDataProcess,var=%d,length=%zu", var, json == nullptr ? size_t{0} : std::strlen(json));
}

// --- end of conference video ---

}  // namespace vantor
