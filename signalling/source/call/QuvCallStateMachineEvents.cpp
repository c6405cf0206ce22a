// Media-engine events and the delivery of call events to the application:
// asynchronous records on counted threads of their own, or direct calls of
// the service core's callback entries.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "QuvMedia.h"
#include "Utility/common/Utility.h"
#include "call/QuvCallStateMachine.h"
#include "call/QuvCallStateMachineInternal.h"
#include "servicecore/CoreCallbackTable.h"

namespace vantor {
namespace {

using namespace callsm;

// Carries media-engine events to the application through the core's callback slots. Static
// adapters find the machine through g_machine and either call its event methods on the engine's
// thread or queue a record. A queued record gets a thread of its own, which ends in
// ProcessCallEvent; that thread is counted, so StopEventDelivery can wait for it. Other events,
// such as hangup, answer and media frames, call the slot directly on the caller's thread. Sessions
// are read under lock_, conference members under member_video_lock_, and the data hooks' channel
// table under data_channels_lock_.
constexpr int kHangupReasonBase = 175000;
constexpr int kPacketTimeoutReason = 171511;
constexpr int kEnergyBlocks = 10;
constexpr int64_t kPcmLogIntervalMs = 2000;

// Core entries (slots of the callback table) the events reach.
constexpr int kSlotIncoming = 85, kSlotProceeding = 86, kSlotAlerting = 87, kSlotAnswered = 88;
constexpr int kSlotDtmf = 90, kSlotSwitchRequest = 91, kSlotSwitchResponse = 92, kSlotPaused = 93,
              kSlotResumed = 94;
constexpr int kSlotEnergy = 100, kSlotDestination = 102, kSlotFloorStatus = 103, kSlotFloorEvent = 104;
constexpr int kSlotNoCamera = 105, kSlotNoMic = 106;
constexpr int kSlotShareCaptureError = 114;
constexpr int kSlotRemoteVideoRatio = 112;
constexpr int kSlotAudioData = 95, kSlotVideoData = 96, kSlotAudioCaptureData = 97, kSlotVideoCaptureData = 98,
              kSlotVideoRemoteData = 99;
constexpr int kSlotMediaVideoStream = 166;
constexpr int64_t kFrameLogIntervalMs = 5000;
// Equal to the next constant by value only: this one is compared with a session's callType, the
// other with its TalkSubStat.
constexpr int kCallTypeDoubleStream = 6;
constexpr int kSubStateDoubleStream = 6;

using IncomingFn = void (*)(ServiceCore*, int, int, const char*, const char*);
using CallIdFn = void (*)(ServiceCore*, const char*);
using CallIdIntFn = void (*)(ServiceCore*, const char*, int);
using CallIdIntIntFn = void (*)(ServiceCore*, const char*, int, int);
using DtmfFn = void (*)(ServiceCore*, const char*, char);
using DestinationFn = void (*)(ServiceCore*, const char*, int, const char*, int, int);
using FloorEventFn = void (*)(ServiceCore*, const char*, int, int, int);
using EnergyFn = void (*)(int);
using ShareErrorFn = void (*)(ServiceCore*, const char*, const char*, int);
using AudioDataFn = void (*)(ServiceCore*, const char*, const void*, int, int, int, int);
using VideoDataFn = void (*)(ServiceCore*, const char*, const void*, int, int, int, int);
using AudioCaptureDataFn = void (*)(ServiceCore*, const char*, const int16_t*, int, int, int, int);
using VideoFrameDataFn = void (*)(ServiceCore*, const char*, const void*, int, int, int, int, int);
using MediaStreamFn = void (*)(ServiceCore*, const char*, const uint8_t*, int, int, int, int);
using RemoteVideoRatioFn = void (*)(ServiceCore*, const char*, int, int, int, const char*, const char*, int);

// True once per interval: the frame callbacks log at most that often.
bool LogDue(std::atomic<int64_t>* last, int64_t interval_ms) {
  const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count();
  // When two threads find the interval over at the same moment, the exchange lets one of them log.
  // With the last log at 1000 and an interval of 5000, a call at 5999 gets false and one at 6000
  // gets true.
  int64_t before = last->load();
  return now - before >= interval_ms && last->compare_exchange_strong(before, now);
}

// Taking the array by reference fixes its size at 128, so a field of another length does not
// compile instead of being overrun.
void CopyText(char (&field)[128], const char* text) { CopyField(field, sizeof field, text); }

// For log lines only: a null pointer must not reach a %s.
const char* OrNull(const char* text) { return text != nullptr ? text : "NULL"; }

}  // namespace

// --- delivery ---

namespace {
// The event threads' count that the thread running a handler belongs to.
thread_local QuvCallStateMachine::EventThreads* t_delivering = nullptr;

// Notifies with the lock held, so a waiter in StopEventDelivery sees the new count only after this
// thread is done with the condition variable. The caller must keep the EventThreads object alive
// through the call, since the machine may already be gone.
void CountOut(QuvCallStateMachine::EventThreads& threads) {
  std::lock_guard<std::mutex> guard(threads.lock);
  --threads.running;
  threads.done.notify_all();
}
}  // namespace

// Takes over the record and returns without waiting for the handler. As each record runs on a
// thread of its own, two events delivered one after the other may reach the application in either
// order. False means that no thread could be started and the event is lost.
bool QuvCallStateMachine::DeliverCallEvent(std::unique_ptr<CallEventRecord> record) {
  record->machine = this;
  // Shared rather than borrowed: the count has to outlive the machine if a handler destroys it.
  record->threads = event_threads_;
  {
    std::lock_guard<std::mutex> guard(event_threads_->lock);
    // Counted before the thread exists. If the thread counted itself in, StopEventDelivery could
    // see zero while one was still on its way.
    ++event_threads_->running;
  }
  // The thread function takes a plain pointer, so ownership leaves the unique_ptr here and is
  // picked up again in CallEventThread.
  CallEventRecord* raw = record.release();
  std::thread thread = CreateKubThread(raw, &QuvCallStateMachine::CallEventThread, 0);
  // Without a thread nobody else will free the record or lower the count, so both are undone here.
  if (!thread.joinable()) {
    delete raw;
    CountOut(*event_threads_);
    return false;
  }
  // Nobody joins these threads; the count in event_threads_ takes the place of a join.
  thread.detach();
  return true;
}

unsigned QuvCallStateMachine::CallEventThread(void* argument) {
  std::unique_ptr<CallEventRecord> record(static_cast<CallEventRecord*>(argument));
  // The handler may stop and destroy the machine: after it, only the count
  // (which the record shares) is touched.
  const std::shared_ptr<EventThreads> threads = record->threads;
  // Marks this thread as a delivering one, so that StopEventDelivery, when called from inside the
  // handler, does not wait for its own caller.
  t_delivering = threads.get();
  record->machine->ProcessCallEvent(*record);
  t_delivering = nullptr;
  // Freed before counting out, so no record is left once a waiter sees the count drop.
  record.reset();
  CountOut(*threads);
  return 0;
}

// Called from inside a handler, the number includes the handler's own thread.
int QuvCallStateMachine::runningEventThreads() const {
  std::lock_guard<std::mutex> guard(event_threads_->lock);
  return event_threads_->running;
}

// Clears g_machine first, so that adapters called from now on find no machine, then waits for the
// event threads. The caller must not hold lock_ or member_video_lock_: a handler may need them to
// finish, and this wait would then not end.
void QuvCallStateMachine::StopEventDelivery() {
  // Another machine may have registered itself since; its pointer is left in place.
  if (g_machine == this) g_machine = nullptr;
  // A handler that stops the machine is itself counted, so the wait accepts one running thread in
  // that case and none otherwise.
  const int own = t_delivering == event_threads_.get() ? 1 : 0;
  std::unique_lock<std::mutex> guard(event_threads_->lock);
  event_threads_->done.wait(guard, [&] { return event_threads_->running <= own; });
}

// Runs on the event thread. The meaning of value1 to value3 and of the texts depends on the code,
// so each case has to agree with the producer that fills the record.
void QuvCallStateMachine::ProcessCallEvent(const CallEventRecord& r) {
  // Engine events handled by the machine itself, with or without a core.
  if (r.code == 2) {
    // AdapterRemoteVideoSize stores the channel in value1, the width in value2 and the height in
    // value3, hence the changed order.
    CallEvt_ReturnVideoWidthHeight(r.value2, r.value3, r.value1);
    return;
  }
  if (r.code == 8) {
    CallEvt_MediaShareWindowSizeChange(r.value1, r.value2, r.value3);
    return;
  }
  if (r.code == 12) {
    CallEvt_MediaShareDesktopCaptureErrCode(r.value1, r.value2);
    return;
  }
  if (r.code == 1 || r.code == 80 || r.code == 81) return ProcessMemberVideoCallEvent(r);
  // Comes after the codes above because they are handled by the machine; from here on each case
  // needs a core entry.
  if (core_ == nullptr) return;
  auto slot = [this](int index) { return core_->callbackSlot(index); };
  switch (r.code) {
    case 3:
      if (auto fn = CoreSlotAs<DtmfFn>(slot(kSlotDtmf))) fn(core_, r.textE, static_cast<char>(r.value2 & 0xFF));
      break;
    case 10:
      if (auto fn = CoreSlotAs<LiveStatusFn>(slot(kSlotPlayStatus))) fn(core_, 0, r.value1);
      break;
    case 11:
      if (auto fn = CoreSlotAs<LiveStatusFn>(slot(kSlotPushStatus))) fn(core_, 0, r.value1);
      break;
    case 31: {
      // Held during the callback, so incoming calls are announced one at a time even though each
      // has its own thread. The lock is recursive, so the handler may take it again on this
      // thread.
      std::lock_guard<std::recursive_mutex> guard(event_record_lock_);
      if (auto fn = CoreSlotAs<IncomingFn>(slot(kSlotIncoming))) fn(core_, r.value1, r.value2, r.textE, r.textA);
      break;
    }
    case 32:
      if (auto fn = CoreSlotAs<CallIdFn>(slot(kSlotProceeding))) fn(core_, r.textE);
      break;
    case 33:
      if (auto fn = CoreSlotAs<CallIdFn>(slot(kSlotAlerting))) fn(core_, r.textE);
      break;
    case 36:
      // For codes 36 to 39 value1 holds the reason and value2 the video flag or type, while the
      // entry takes the reason last.
      if (auto fn = CoreSlotAs<CallIdIntIntFn>(slot(kSlotSwitchRequest))) fn(core_, r.textE, r.value2, r.value1);
      break;
    case 37:
      if (auto fn = CoreSlotAs<CallIdIntIntFn>(slot(kSlotSwitchResponse))) fn(core_, r.textE, r.value2, r.value1);
      break;
    case 38:
      if (auto fn = CoreSlotAs<CallIdIntIntFn>(slot(kSlotPaused))) fn(core_, r.textE, r.value2, r.value1);
      break;
    case 39:
      if (auto fn = CoreSlotAs<CallIdIntIntFn>(slot(kSlotResumed))) fn(core_, r.textE, r.value2, r.value1);
      break;
    case 40:
      if (auto fn = CoreSlotAs<DestinationFn>(slot(kSlotDestination))) {
        fn(core_, r.textE, r.value1, r.textA, r.value2, r.value3);
      }
      break;
    case 41:
      if (auto fn = CoreSlotAs<CallIdIntFn>(slot(kSlotFloorStatus))) fn(core_, r.textE, r.value1);
      break;
    case 42:
      if (auto fn = CoreSlotAs<CallIdFn>(slot(kSlotNoCamera))) fn(core_, r.textE);
      break;
    case 43:
      if (auto fn = CoreSlotAs<CallIdIntFn>(slot(kSlotNoMic))) fn(core_, r.textE, r.value1);
      break;
    case 45:
      if (auto fn = CoreSlotAs<FloorEventFn>(slot(kSlotFloorEvent))) {
        fn(core_, r.textE, r.value1, r.value2, r.value3 & 0xFF);
      }
      break;
    // An unknown code is dropped silently; CallEventThread still frees the record and counts out.
    default:
      break;
  }
}

// --- producers for the sessions ---

namespace {

// The texts are copied into the record because its thread may run after the caller's strings are
// gone.
std::unique_ptr<QuvCallStateMachine::CallEventRecord> NewRecord(int code, const char* callid) {
  auto record = std::make_unique<QuvCallStateMachine::CallEventRecord>();
  record->code = code;
  CopyText(record->textE, callid);
  return record;
}

}  // namespace

// Does not look for a core or a callback: ProcessCallEvent does so later, so a record without a
// listener still costs a thread.
void QuvCallStateMachine::CallEvt_Incoming(int call_type, int conf_type, const char* callid, const char* caller) {
  auto r = NewRecord(31, callid);
  r->value1 = call_type;
  r->value2 = conf_type;
  CopyText(r->textA, caller);
  DeliverCallEvent(std::move(r));
}

void QuvCallStateMachine::CallEvt_Proceeding(const char* callid) { DeliverCallEvent(NewRecord(32, callid)); }

void QuvCallStateMachine::CallEvt_Alerting(const char* callid) { DeliverCallEvent(NewRecord(33, callid)); }

void QuvCallStateMachine::CallEvt_SwitchMediaTypeRequest(const char* callid, int video, int reason) {
  auto r = NewRecord(36, callid);
  r->value1 = reason;
  r->value2 = video;
  DeliverCallEvent(std::move(r));
}

void QuvCallStateMachine::CallEvt_SwitchMediaTypeResponse(const char* callid, int video, int reason) {
  auto r = NewRecord(37, callid);
  r->value1 = reason;
  r->value2 = video;
  DeliverCallEvent(std::move(r));
}

void QuvCallStateMachine::CallEvt_Paused(const char* callid, int type, int reason) {
  auto r = NewRecord(38, callid);
  r->value1 = reason;
  r->value2 = type;
  DeliverCallEvent(std::move(r));
}

void QuvCallStateMachine::CallEvt_Resumed(const char* callid, int type, int reason) {
  auto r = NewRecord(39, callid);
  r->value1 = reason;
  r->value2 = type;
  DeliverCallEvent(std::move(r));
}

// value2 carries the port and value3 the type; ProcessCallEvent passes them on in that order after
// the address.
void QuvCallStateMachine::CallEvt_MediaDestinationChanged(const char* callid, int media_type, const char* ip,
                                                          int port, int type) {
  auto r = NewRecord(40, callid);
  r->value1 = media_type;
  CopyText(r->textA, ip);
  r->value2 = port;
  r->value3 = type;
  DeliverCallEvent(std::move(r));
}

void QuvCallStateMachine::CallEvt_FloorStatusNotify(const char* callid, int reason) {
  auto r = NewRecord(41, callid);
  r->value1 = reason;
  DeliverCallEvent(std::move(r));
}

void QuvCallStateMachine::CallEvt_FloorEventNotify(const char* callid, int call_type, int event, int internal_flag) {
  auto r = NewRecord(45, callid);
  r->value1 = call_type;
  r->value2 = event;
  r->value3 = internal_flag & 0xFF;
  DeliverCallEvent(std::move(r));
}

// Unlike the queued events this calls the application on the caller's thread. It returns only
// after the handler has, may overtake events still waiting on their threads, and is not counted
// for StopEventDelivery.
void QuvCallStateMachine::CallEvt_Hangup(const char* callid, int reason, int state, int call_event,
                                         int internal_flag) {
  // Moves codes 1 to 999 into the range above the base: 486 becomes 175486. Zero, negative values
  // and codes from 1000 up pass unchanged, so a reason already shifted is not shifted twice.
  if (reason >= 1 && reason <= 999) reason += kHangupReasonBase;
  QUV_LOG_INFO("callid=%s,reason=%d,state=%d,CallEvent=[%d %s],bInternalCall=%d\n", SafeCString(callid), reason,
               state, call_event, GetMsgName(call_event).c_str(), internal_flag);
  if (core_ == nullptr) return;
  if (auto fn = CoreSlotAs<CallReleasedFn>(core_->callbackSlot(kSlotCallReleased))) {
    fn(core_, callid, reason, state, call_event, internal_flag);
  }
}

// Also a direct call: locks held by the caller stay held while the application's handler runs.
void QuvCallStateMachine::CallEvt_Answered(const char* callid, int internal_flag) {
  if (core_ == nullptr) return;
  if (auto fn = CoreSlotAs<CallIdIntFn>(core_->callbackSlot(kSlotAnswered))) fn(core_, callid, internal_flag);
}

// --- engine events ---

bool QuvCallStateMachine::FindCallIdByChannel(ChannelKind kind, int channel, std::string* callid) {
  // The kind decides which number is compared: audio channel, video channel or, for capture, the
  // camera's device id. The same integer can mean different things in each, so the kind must match
  // its source.
  auto matches = [kind, channel](const Quvcallsession* s) {
    switch (kind) {
      case kChannelAudio: return s->audioChannel == channel;
      case kChannelVideo: return s->videoChannel == channel;
      default: return s->m_deviceidVideo == channel;
    }
  };
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // The current session is tried first and wins if another session has the same number; after it
  // the map's order decides. When nothing matches, callid is left untouched.
  if (m_pCurrentSession != nullptr && matches(m_pCurrentSession)) {
    *callid = m_pCurrentSession->callId;
    return true;
  }
  for (const auto& entry : sessions_) {
    if (matches(entry.second.get())) {
      *callid = entry.first;
      return true;
    }
  }
  return false;
}

void QuvCallStateMachine::CallEvt_DtmfReceived(int channel, int digit) {
  QUV_LOG_INFO("channelid=%d,dtmf=%d\n", channel, digit);
  std::string callid;
  // An event for a channel without a session has no call id to report and is dropped.
  if (!FindCallIdByChannel(kChannelAudio, channel, &callid)) return;
  auto r = NewRecord(3, callid.c_str());
  r->value1 = channel;
  r->value2 = digit & 0xFF;
  DeliverCallEvent(std::move(r));
}

void QuvCallStateMachine::CallEvt_MediaPacketTimeout(int channel) {
  QUV_LOG_ERR(" channelid=%d\n", channel);
  std::string callid;
  int inactive = 0;
  {
    // Kept across both lookups, so the session found by channel is still there when it is fetched
    // by id. FindCallIdByChannel locks again, which works because lock_ is recursive. The block
    // ends before releaseCall, so this guard is not held during the release.
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (!FindCallIdByChannel(kChannelAudio, channel, &callid)) return;
    Quvcallsession* s = FindSession(callid);
    if (s == nullptr) return;
    inactive = s->m_AudioInactive;
  }
  // A peer whose audio is inactive or one-way sends nothing on purpose.
  if (inactive <= 0) releaseCall(callid.c_str(), kPacketTimeoutReason, kCallInternalSdk);
}

void QuvCallStateMachine::CallEvt_NoCamera(int device, const char* callid, int type) {
  QUV_LOG_INFO("deviceid=%d,callid=%s,type=%d\n", device, OrNull(callid), type);
  // Looks at the slot early, which spares a thread when nobody listens.
  if (core_ == nullptr || core_->callbackSlot(kSlotNoCamera) == nullptr) return;
  std::string id = callid != nullptr ? callid : "";
  // Only a missing id is searched by device. If the search fails, id stays empty and the event is
  // still sent, as the loss of the camera does not depend on a call.
  if (callid == nullptr) FindCallIdByChannel(kChannelCapture, device, &id);
  DeliverCallEvent(NewRecord(42, id.c_str()));
}

void QuvCallStateMachine::CallEvt_NoMicRecording(int channel, const char* callid, int type, int reason) {
  QUV_LOG_INFO("channelid=%d,callid=%s,type=%d,reason=%d\n", channel, OrNull(callid), type, reason);
  if (core_ == nullptr || core_->callbackSlot(kSlotNoMic) == nullptr) return;
  std::string id = callid != nullptr ? callid : "";
  // Searches by audio channel here, not by device; a failed search again leaves an empty id and
  // the event still goes out.
  if (callid == nullptr) FindCallIdByChannel(kChannelAudio, channel, &id);
  auto r = NewRecord(43, id.c_str());
  r->value1 = reason;
  DeliverCallEvent(std::move(r));
}

// device_type 0 restarts playout and 1 restarts recording; other values are ignored.
void QuvCallStateMachine::CallEvt_SoundCardOn(int device_type) {
  QUV_LOG_INFO("deviceType=%d\n", device_type);
  if (device_type != 0 && device_type != 1) return;
  // Channels are gathered under lock_ and used after it, so the media layer is not called with the
  // lock held.
  std::vector<int> channels;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    for (const auto& entry : sessions_) {
      if (entry.second->state == stVoipTalking) channels.push_back(entry.second->audioChannel);
    }
  }
  for (int channel : channels) {
    if (device_type == 0) {
      media_layer_->QuvML_audio_start_playout(channel);
    } else {
      // Recording takes no channel, so this runs once per talking session, and not at all when
      // none is talking.
      media_layer_->QuvML_audio_start_record();
    }
  }
}

void QuvCallStateMachine::CallEvt_MediaShareDesktopCaptureErrCode(int capture_id, int error) {
  QUV_LOG_INFO("CallEvt_MediaShareDesktopCaptureErrCode,desktop_capture_id=%d,errCode=%d\n", capture_id, error);
  std::string callid, conference;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // Only the share of the current session is reported; an error for another capture id is logged
    // and dropped.
    if (m_pCurrentSession == nullptr || m_pCurrentSession->m_deviceidShare != capture_id) {
      QUV_LOG_INFO("CallEvt_MediaShareWindowSizeChange, Not Found deviceId at CurrentCallSession\n");
      return;
    }
    // Copied so the callback can run without lock_, when the session may already be gone.
    callid = m_pCurrentSession->callId;
    conference = m_pCurrentSession->confId;
  }
  // Cuts everything up to and including the last "conf": "nconf123" becomes "123". An id without
  // it passes whole.
  const size_t at = conference.rfind("conf");
  if (at != std::string::npos) conference.erase(0, at + 4);
  if (core_ == nullptr) return;
  if (auto fn = CoreSlotAs<ShareErrorFn>(core_->callbackSlot(kSlotShareCaptureError))) {
    fn(core_, callid.c_str(), conference.c_str(), error);
  }
}

void QuvCallStateMachine::CallEvt_LiveStreamPlayNetworkStatus(int status) {
  QUV_LOG_INFO("Status=%d\n", status);
  // These status events belong to no call, so the record has no call id and the entry is told only
  // the status.
  auto r = NewRecord(10, nullptr);
  r->value1 = status;
  DeliverCallEvent(std::move(r));
}

void QuvCallStateMachine::CallEvt_LiveStreamPushNetworkStatus(int status) {
  QUV_LOG_INFO("Status=%d\n", status);
  auto r = NewRecord(11, nullptr);
  r->value1 = status;
  DeliverCallEvent(std::move(r));
}

void QuvCallStateMachine::CallEvt_ReturnVideoWidthHeight(int width, int height, int channel) {
  QUV_LOG_INFO("[VideoLive]: channelid=%d,width=%d,height=%d\n", channel, width, height);
  auto fn = core_ != nullptr ? CoreSlotAs<RemoteVideoRatioFn>(core_->callbackSlot(kSlotRemoteVideoRatio)) : nullptr;
  if (fn == nullptr) {
    QUV_LOG_INFO("[VideoLive]: not register callback");
    return;
  }
  std::string member;
  {
    // Held just for copying the member name; the callback runs without it. A channel that is not
    // in the map belongs to no member, and its size is dropped.
    std::lock_guard<std::recursive_mutex> guard(member_video_lock_);
    auto it = videoConferenceSSRC.find(channel);
    if (it == videoConferenceSSRC.end()) return;
    member = it->second->member;
  }
  QUV_LOG_INFO("[VideoLive]: mermberId=%s,channelid=%d,width=%d,height=%d", member.c_str(), channel, width, height);
  fn(core_, member.c_str(), width, height, 1, "", "", 0);
}

// Turns each block into a level, 20 times log10 of the mean absolute sample, and reports the
// average of ten blocks. An empty block updates the sample rate but does not count towards the
// ten.
void QuvCallStateMachine::CallEvt_QuvMediaAudioRecordPcmData_Callback(const int16_t* data, int samples, int,
                                                                      int, int sample_rate) {
  energy_sample_rate_ = sample_rate;
  if (data == nullptr || samples <= 0) return;
  int64_t sum = 0;
  // Widened to int before abs, since 32768, the magnitude of the lowest sample, does not fit in 16
  // bits. The sum is 64 bits wide for long blocks.
  for (int i = 0; i < samples; ++i) sum += std::abs(static_cast<int>(data[i]));
  const int64_t mean = sum / samples;
  // A mean of 1000 gives 60. A mean of 0 is caught because its logarithm is not finite; with
  // 16-bit samples the level stays between 0 and 90.
  energy_sum_ += mean > 0 ? static_cast<int>(20.0 * std::log10(static_cast<double>(mean))) : 0;
  if (++energy_blocks_ < kEnergyBlocks) return;
  // Integer division: levels adding up to 605 give 60. Sum and count are cleared together before
  // the core is looked up, so a new group starts even without a listener.
  const int average = energy_sum_ / kEnergyBlocks;
  energy_blocks_ = 0;
  energy_sum_ = 0;
  QUV_LOG_INFO("audio_record_pcm_data_callback averageEnergy %d\n", average);
  if (core_ == nullptr) return;
  if (auto fn = CoreSlotAs<EnergyFn>(core_->callbackSlot(kSlotEnergy))) {
    QUV_LOG_INFO("m_lc->vtable.audioEnergyFeedback != NULL\n");
    // This entry takes the level alone, without the core pointer that the others get first.
    fn(average);
  }
}

int QuvCallStateMachine::do_QuvMedia_set_android_objects(void* vm, void* env, void* context) {
  return QuvMedia_set_android_objects(vm, env, context);
}

// The clock has to count in seconds, as its value is compared with last_keyframe_s_, and it is
// called with lock_ held. An empty function brings back the steady clock. Switching to a clock
// with lower values blocks requests until it passes the last one served.
void QuvCallStateMachine::setKeyFrameClock(std::function<int64_t()> clock) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  keyframe_clock_ = std::move(clock);
}

void QuvCallStateMachine::CallEvt_MediaRequestKeyFrame(int channel) {
  // Held throughout: the session the INFO is built from stays in the map.
  std::lock_guard<std::recursive_mutex> guard(lock_);
  const int64_t now = keyframe_clock_ ? keyframe_clock_()
                                      : std::chrono::duration_cast<std::chrono::seconds>(
                                            std::chrono::steady_clock::now().time_since_epoch())
                                            .count();
  // At most one request per second for the whole machine, whatever the channel: after one at 100,
  // others are dropped until the clock shows 101.
  if (now <= last_keyframe_s_) return;
  Quvcallsession* current = m_pCurrentSession;
  // While a double-stream call has not reached its double-stream sub-state, requests are dropped.
  // The return comes before the time is stored, so the next request is not held back by this one.
  if (current != nullptr && current->callType == kCallTypeDoubleStream &&
      current->TalkSubStat != kSubStateDoubleStream) {
    return;
  }
  QUV_LOG_INFO("channelid=%d\n", channel);
  if (current != nullptr && channel >= 0 &&
      (current->videoChannel == channel || current->m_channelidShare == channel)) {
    // The argument is true only when the channel is the share's alone; if video and share have the
    // same channel, it counts as video.
    current->BuildINFO(current->m_channelidShare == channel && current->videoChannel != channel);
  } else {
    // Other sessions are matched by video channel only, and the search stops at the first hit.
    for (const auto& entry : sessions_) {
      if (channel >= 0 && entry.second->videoChannel == channel) {
        entry.second->BuildINFO(false);
        break;
      }
    }
  }
  // Stored even when no session owned the channel, so such a request also uses up the second.
  last_keyframe_s_ = now;
}

void QuvCallStateMachine::CallEvt_QuvMediaStunPacket(int channel, const char* data, int length, const char* from_ip,
                                                     int from_port, bool rtcp, bool video) {
  // The datagram is binary: its length is logged, never its bytes.
  QUV_LOG_INFO("channelid=%d,Len=%d,fromIP=%s,fromPort=%d,isRTCP=%d,isVideo=%d\n", channel, length,
               OrNull(from_ip), from_port, rtcp ? 1 : 0, video ? 1 : 0);
  // Stays locked while the packet is processed, so the session and its m_pP2P cannot be removed by
  // code that takes lock_.
  std::lock_guard<std::recursive_mutex> guard(lock_);
  Quvcallsession* s = m_pCurrentSession;
  if (s == nullptr || !s->m_pP2P || channel < 0) return;
  // The flag picks which channel must match, so a packet marked as video on the audio channel is
  // dropped.
  const bool ours = video ? s->videoChannel == channel : s->audioChannel == channel;
  if (!ours) return;
  s->m_pP2P->processReceiveStun(channel, data, length, from_ip, static_cast<uint16_t>(from_port), rtcp, video);
}

// Sends a picture to one of three places: the preview and the current session's own channel are
// delivered under the name "0", other channels under their conference member's name. The preview
// is checked first and needs no session.
void QuvCallStateMachine::CallEvt_onMediaStreamCallBack(int channel, const uint8_t* data, int length, int width,
                                                        int height, int stride) {
  if (LogDue(&frame_log_ms_, kFrameLogIntervalMs)) {
    QUV_LOG_INFO("channelid:%d, length:%d, width:%d, height:%d, w_stride:%d", channel, length, width, height, stride);
  }
  MediaStreamFn deliver = core_ != nullptr ? CoreSlotAs<MediaStreamFn>(core_->callbackSlot(kSlotMediaVideoStream))
                                           : nullptr;
  bool preview = false, own = false, session = false;
  {
    // The decisions are taken from one snapshot under lock_, which is released before a callback
    // runs.
    std::lock_guard<std::recursive_mutex> guard(lock_);
    preview = preview_channel_ >= 0 && preview_channel_ == channel;
    session = m_pCurrentSession != nullptr;
    own = session && channel >= 0 && m_pCurrentSession->videoChannel == channel;
  }
  if (preview) {
    if (deliver != nullptr) deliver(core_, "0", data, length, width, height, stride);
    return;
  }
  {
    // Held while the session's own picture is handed over, so code taking render_lock_ waits for
    // that callback. Preview and member pictures are delivered without it.
    std::lock_guard<std::recursive_mutex> render(render_lock_);
    if (!session) {
      QUV_LOG_ERR("m_pCurrentSession is Null, Not Render, InternalError");
      return;
    }
    if (own) {
      if (deliver != nullptr) deliver(core_, "0", data, length, width, height, stride);
      return;
    }
  }
  std::string member;
  {
    std::lock_guard<std::recursive_mutex> guard(member_video_lock_);
    auto it = videoConferenceSSRC.find(channel);
    if (it != videoConferenceSSRC.end()) member = it->second->member;
  }
  // Has its own timer; with the one above, the general line would use up the interval and this
  // line would hardly appear.
  if (LogDue(&member_frame_log_ms_, kFrameLogIntervalMs)) {
    QUV_LOG_INFO("channelid:%d, memberId: %s, length:%d, width:%d, height:%d, w_stride:%d", channel, member.c_str(),
                 length, width, height, stride);
  }
  // A channel with no entry in the member map leaves the name empty, and its picture is dropped.
  if (!member.empty() && deliver != nullptr) deliver(core_, member.c_str(), data, length, width, height, stride);
}

void QuvCallStateMachine::CallEvt_AudioData(int channel, const void* data, int length, int sample_rate, int channels,
                                            int flag) {
  if (core_ == nullptr) return;
  auto fn = CoreSlotAs<AudioDataFn>(core_->callbackSlot(kSlotAudioData));
  std::string callid;
  // The slot is tested first, so without a listener a block costs neither lock_ nor a search
  // through the sessions. The other data events follow the same order.
  if (fn == nullptr || !FindCallIdByChannel(kChannelAudio, channel, &callid)) return;
  fn(core_, callid.c_str(), data, length, sample_rate, channels, flag & 0xFF);
}

void QuvCallStateMachine::CallEvt_VideoData(int channel, const void* data, int length, int width, int height,
                                            int flag) {
  if (core_ == nullptr) return;
  auto fn = CoreSlotAs<VideoDataFn>(core_->callbackSlot(kSlotVideoData));
  std::string callid;
  if (fn == nullptr || !FindCallIdByChannel(kChannelVideo, channel, &callid)) return;
  fn(core_, callid.c_str(), data, length, width, height, flag & 0xFF);
}

int QuvCallStateMachine::CallEvt_AudioCaptureData(int channel, const int16_t* samples, int length, int sample_rate,
                                                  int channels, int flag) {
  if (core_ == nullptr) return 0;
  auto fn = CoreSlotAs<AudioCaptureDataFn>(core_->callbackSlot(kSlotAudioCaptureData));
  std::string callid;
  if (fn == nullptr || !FindCallIdByChannel(kChannelAudio, channel, &callid)) return 0;
  // The core entry answers nothing, so the engine always gets 0.
  fn(core_, callid.c_str(), samples, length, sample_rate, channels, flag);
  return 0;
}

void QuvCallStateMachine::CallEvt_VideoCaptureData(int channel, const void* data, int length, int width, int height,
                                                   int stride, int flag) {
  if (core_ == nullptr) return;
  auto fn = CoreSlotAs<VideoFrameDataFn>(core_->callbackSlot(kSlotVideoCaptureData));
  std::string callid;
  if (fn == nullptr || !FindCallIdByChannel(kChannelVideo, channel, &callid)) return;
  fn(core_, callid.c_str(), data, length, width, height, stride, flag);
}

void QuvCallStateMachine::CallEvt_VideoRemoteData(int channel, const void* data, int length, int width, int height,
                                                  int stride, int flag) {
  if (core_ == nullptr) return;
  auto fn = CoreSlotAs<VideoFrameDataFn>(core_->callbackSlot(kSlotVideoRemoteData));
  std::string callid;
  if (fn == nullptr || !FindCallIdByChannel(kChannelVideo, channel, &callid)) return;
  fn(core_, callid.c_str(), data, length, width, height, stride, flag);
}

// --- adapters ---

void QuvCallStateMachine::AdapterDtmf(int channel, char digit) {
  // g_machine is read once into a local: StopEventDelivery may clear it between the test and the
  // call. The cast keeps a char above 127 from turning negative.
  if (QuvCallStateMachine* m = g_machine) m->CallEvt_DtmfReceived(channel, static_cast<unsigned char>(digit));
}

void QuvCallStateMachine::AdapterPacketTimeout(int channel) {
  if (QuvCallStateMachine* m = g_machine) m->CallEvt_MediaPacketTimeout(channel);
}

void QuvCallStateMachine::AdapterNoCamera(int device, int state) {
  // 0: the engine's alarm is raised, the camera gives no picture; 1: it is
  // cleared, as at each start's first picture. Only the loss is an error,
  // and told.
  if ((state & 0xFF) != 0) {
    QUV_LOG_INFO("camera picture back,device=%d,alarm=%d", device, state);
    return;
  }
  QUV_LOG_ERR("no camera capture,device=%d,alarm=%d", device, state);
  // No call id is known here, so CallEvt_NoCamera looks one up by the capture device.
  if (QuvCallStateMachine* m = g_machine) m->CallEvt_NoCamera(device, nullptr, 1);
}

void QuvCallStateMachine::AdapterMicError(int channel, int reason) {
  if (QuvCallStateMachine* m = g_machine) m->CallEvt_NoMicRecording(channel, nullptr, 1, reason);
}

void QuvCallStateMachine::AdapterSoundCard(int device_type) {
  if (QuvCallStateMachine* m = g_machine) m->CallEvt_SoundCardOn(device_type);
}

void QuvCallStateMachine::AdapterShareError(int capture_id, int error) {
  if (QuvCallStateMachine* m = g_machine) {
    // Queued, so the engine's thread returns at once and the application hears of the error on an
    // event thread. The two values have to match code 12 in ProcessCallEvent.
    auto r = NewRecord(12, nullptr);
    r->value1 = capture_id;
    r->value2 = error;
    m->DeliverCallEvent(std::move(r));
  }
}

void QuvCallStateMachine::AdapterPcm(int, const int16_t* samples, int bytes, int sample_count, int sample_rate,
                                     int channels) {
  QuvCallStateMachine* m = g_machine;
  if (m == nullptr) return;
  const int64_t now = GetCurrentTimeMs();
  if (now - m->pcm_log_ms_.load() >= kPcmLogIntervalMs) {
    m->pcm_log_ms_ = now;
    QUV_LOG_INFO("audio_record_pcm_data_callback length %d, samples %d, sampleRate %d, numChannels %d\n", bytes,
                 sample_count, sample_rate, channels);
  }
  // Only the samples, their count and the sample rate are used; the receiving method leaves its
  // third and fourth parameters unnamed.
  m->CallEvt_QuvMediaAudioRecordPcmData_Callback(samples, sample_count, bytes, sample_count, sample_rate);
}

namespace {
// Room behind the RTP header for a data hook's output (the engine's buffers).
constexpr int kAudioDataOutBytes = 721;
constexpr int kVideoDataOutBytes = 1488;

// The hook hands the payload back unchanged; one that does not fit is
// reported as too long, and the engine drops it.
void PassPayload(const unsigned char* payload, int length, unsigned char* out, int* out_length, int room) {
  if (out_length == nullptr) return;
  const int n = payload != nullptr && length > 0 ? length : 0;
  // A payload of 800 bytes with room for 721 is not copied, yet 800 is reported. A null or empty
  // payload reports 0.
  if (n <= room && out != nullptr) std::memcpy(out, payload, static_cast<size_t>(n));
  *out_length = n;
}
}  // namespace

void QuvCallStateMachine::RegisterDataChannels(const std::string& callid, int audio_channel, int video_channel,
                                               int audio_rate, int audio_channels) {
  std::lock_guard<std::mutex> guard(data_channels_lock_);
  // Creates the entry at first use and otherwise updates it. A negative channel leaves its side as
  // it was, so audio and video may be registered in separate calls.
  DataChannels& c = data_channels_[callid];
  if (audio_channel >= 0) {
    c.audio = audio_channel;
    c.rate = audio_rate;
    c.channels = audio_channels;
  }
  if (video_channel >= 0) c.video = video_channel;
}

// From here on the data hooks find no call for these channels and only pass payloads through. A
// hook that has already looked the call up works on its own copy of the id and may still deliver
// once.
void QuvCallStateMachine::ForgetDataChannels(const std::string& callid) {
  std::lock_guard<std::mutex> guard(data_channels_lock_);
  data_channels_.erase(callid);
}

// Copies the answer out under the lock, so the callbacks run without it. rate and channels may be
// null, callid may not; when nothing matches, the outputs keep their values.
bool QuvCallStateMachine::DataCallOf(bool video, int channel, std::string* callid, int* rate, int* channels) {
  std::lock_guard<std::mutex> guard(data_channels_lock_);
  for (const auto& entry : data_channels_) {
    if ((video ? entry.second.video : entry.second.audio) != channel) continue;
    *callid = entry.first;
    if (rate != nullptr) *rate = entry.second.rate;
    if (channels != nullptr) *channels = entry.second.channels;
    return true;
  }
  return false;
}

void QuvCallStateMachine::AdapterAudioData(int channel, const unsigned char* payload, int length, unsigned char* out,
                                           int* out_length, int direction) {
  // Comes before the checks: the engine needs its output even when no machine, core or call is
  // there. An early return ahead of it would leave out_length unset.
  PassPayload(payload, length, out, out_length, kAudioDataOutBytes);
  QuvCallStateMachine* m = g_machine;
  std::string callid;
  int rate = 0, channels = 0;
  if (m == nullptr || m->core_ == nullptr || payload == nullptr || length <= 0 ||
      !m->DataCallOf(false, channel, &callid, &rate, &channels)) {
    return;
  }
  if (auto fn = CoreSlotAs<AudioDataFn>(m->core_->callbackSlot(kSlotAudioData))) {
    // The core only sees the payload; what goes back to the engine was settled above.
    fn(m->core_, callid.c_str(), payload, length, rate, channels, direction & 0xFF);
  }
}

void QuvCallStateMachine::AdapterVideoData(int channel, const unsigned char* payload, int length, unsigned char* out,
                                           int* out_length, int direction) {
  PassPayload(payload, length, out, out_length, kVideoDataOutBytes);
  QuvCallStateMachine* m = g_machine;
  std::string callid;
  if (m == nullptr || m->core_ == nullptr || payload == nullptr || length <= 0 ||
      !m->DataCallOf(true, channel, &callid, nullptr, nullptr)) {
    return;
  }
  // An encoded payload has no picture size of its own.
  if (auto fn = CoreSlotAs<VideoDataFn>(m->core_->callbackSlot(kSlotVideoData))) {
    fn(m->core_, callid.c_str(), payload, length, 0, 0, direction & 0xFF);
  }
}

void QuvCallStateMachine::AdapterCapturePcm(int channel, const int16_t* samples, int bytes, int, int sample_rate,
                                            int channels) {
  QuvCallStateMachine* m = g_machine;
  std::string callid;
  if (m == nullptr || m->core_ == nullptr || !m->DataCallOf(false, channel, &callid, nullptr, nullptr)) return;
  // The length passed on is in bytes; the engine's sample count is ignored.
  if (auto fn = CoreSlotAs<AudioCaptureDataFn>(m->core_->callbackSlot(kSlotAudioCaptureData))) {
    fn(m->core_, callid.c_str(), samples, bytes, sample_rate, channels, 0);
  }
}

namespace {
// Packed I420: the luma rows are the picture's width.
void DeliverI420(ServiceCore* core, int slot, const std::string& callid, const unsigned char* picture, int bytes,
                 int width, int height) {
  if (auto fn = CoreSlotAs<VideoFrameDataFn>(core->callbackSlot(slot))) {
    fn(core, callid.c_str(), picture, bytes, width, height, width, 0);
  }
}
}  // namespace

void QuvCallStateMachine::AdapterLocalI420(int channel, const unsigned char* picture, int bytes, int width, int height,
                                           int, int) {
  QuvCallStateMachine* m = g_machine;
  std::string callid;
  if (m == nullptr || m->core_ == nullptr || !m->DataCallOf(true, channel, &callid, nullptr, nullptr)) return;
  // Local and remote pictures are found by the same video channel number, so the slot alone tells
  // the application which side it sees.
  DeliverI420(m->core_, kSlotVideoCaptureData, callid, picture, bytes, width, height);
}

void QuvCallStateMachine::AdapterRemoteI420(int channel, const unsigned char* picture, int bytes, int width,
                                            int height, int, int) {
  QuvCallStateMachine* m = g_machine;
  std::string callid;
  if (m == nullptr || m->core_ == nullptr || !m->DataCallOf(true, channel, &callid, nullptr, nullptr)) return;
  DeliverI420(m->core_, kSlotVideoRemoteData, callid, picture, bytes, width, height);
}

void QuvCallStateMachine::AdapterPlayStatus(int status) {
  if (QuvCallStateMachine* m = g_machine) m->CallEvt_LiveStreamPlayNetworkStatus(status);
}

void QuvCallStateMachine::AdapterPushStatus(int status) {
  if (QuvCallStateMachine* m = g_machine) m->CallEvt_LiveStreamPushNetworkStatus(status);
}

void QuvCallStateMachine::AdapterRemoteVideoSize(int width, int height, int channel) {
  if (QuvCallStateMachine* m = g_machine) {
    // Queued like the share error: a 640x360 picture on channel 5 is stored as 5, 640, 360, the
    // order that code 2 expects.
    auto r = NewRecord(2, nullptr);
    r->value1 = channel;
    r->value2 = width;
    r->value3 = height;
    m->DeliverCallEvent(std::move(r));
  }
}

void QuvCallStateMachine::AdapterKeyFrame(int channel) {
  // Runs on the engine's thread, which therefore waits whenever another thread holds lock_.
  if (QuvCallStateMachine* m = g_machine) m->CallEvt_MediaRequestKeyFrame(channel);
}

void QuvCallStateMachine::AdapterStun(int channel, const unsigned char* packet, int length, const char* address,
                                      int port, int is_rtcp, int is_video) {
  if (QuvCallStateMachine* m = g_machine) {
    m->CallEvt_QuvMediaStunPacket(channel, reinterpret_cast<const char*>(packet), length, address, port,
                                  is_rtcp != 0, is_video != 0);
  }
}

void QuvCallStateMachine::AdapterFrame(int channel, const unsigned char* picture, int bytes, int width, int height,
                                       int row_pixels) {
  QuvCallStateMachine* m = g_machine;
  if (m == nullptr) return;
  // With the camera off, only pictures on the current session's own video channel are held back;
  // those of conference members have other channels and go on. The lock is released before the
  // picture is delivered.
  if (!m->m_bEnableLocalCamera.load()) {
    // The local camera is off: its own frames are not shown.
    std::lock_guard<std::recursive_mutex> guard(m->lock_);
    if (m->m_pCurrentSession != nullptr && m->m_pCurrentSession->videoChannel == channel) return;
  }
  m->CallEvt_onMediaStreamCallBack(channel, picture, bytes, width, height, row_pixels);
}

}  // namespace vantor
