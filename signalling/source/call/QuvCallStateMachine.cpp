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

namespace {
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


const char* QuvCallStateMachine::getCurrentCall() {
  std::lock_guard<std::mutex> guard(lock_);
  Session* s = FindLocked(current_call_.c_str());
  // The session's own text: valid while the session exists.
  return s == nullptr ? nullptr : s->callId.c_str();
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


}  // namespace vantor
