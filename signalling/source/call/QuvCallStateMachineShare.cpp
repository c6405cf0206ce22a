// Send switches and screen and window sharing. Every engine step goes
// through the media layer; session fields are read and written under the
// session lock, which is never held across a media-layer round trip.
#include "call/QuvCallStateMachine.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Utility/common/LogManager.h"
#include "Utility/common/TraceLog.h"
#include "Utility/common/Utility.h"
#include "call/QuvCallStateMachineInternal.h"
#include "pulvar/PulvarHelper.h"

namespace vantor {
using namespace callsm;  // NOLINT

namespace {

// Capture size assumed when the engine gives none or one that is not positive, so that the level
// and codec are still worked out from a usable size.
constexpr int kUnsetCaptureWidth = 640;
constexpr int kUnsetCaptureHeight = 480;
constexpr int kPulvarLocalVideoStart = 3020040;
constexpr int kPulvarLocalVideoStop = 3020041;
// Highest frame rate selectShareDevice accepts; a higher request is ignored, not cut down to this.
constexpr int kShareMaxFps = 30;
// Used when the shared window changes size. ApplyShareToCurrentCall rounds by the configurable
// share_division_ instead.
constexpr int kShareVideoAlign = 8;  // the encoder's size step
constexpr int kSlotShareWindowSizeChange = 113;

// A selection's answer: the engine says yes or no.
int SelectionResult(int engine_answer) { return engine_answer > 0 ? 0 : -1; }

// Sends one event per video switch, for failures as well as successes, with the engine's result
// inside the JSON text.
void ReportLocalVideoPush(bool start, int ret) {
  // Large enough for the longest case: with an 11-character ret the text is 57 characters plus the
  // terminator.
  char extra[96];
  std::snprintf(extra, sizeof(extra), "{\"status\": \"local video %s push\", \"ret\": %d }", start ? "start" : "stop",
                ret);
  QUV_LOG_INFO("[PULVAR]: report pulvar str=%s", extra);
  pulvarsdk::PulvarHelper::SendPulvarEvent("Native-Common-SDK", "Sdk_Media", "", 0, "",
                                           start ? kPulvarLocalVideoStart : kPulvarLocalVideoStop, 1, "", extra);
}

}  // namespace

// ---------------------------------------------------------------- send switches

namespace {
// The order matters: RunSendSwitch uses the value as an index into its table of error texts.
enum class SendSwitch { kVideoStart, kVideoStop, kAudioStart, kAudioStop };
}

// Shared body of the four send methods below. It resolves the call to a channel, calls the
// matching engine switch without the session lock, and returns the engine's result, or -1 when no
// call matches.
static int RunSendSwitch(QuvCallStateMachine* machine, QuvcallMediaLayer* layer, const char* callid,
                         SendSwitch which) {
  const char* id = SafeCString(callid);
  QUV_LOG_INFO("[VideoLive] <%s> \n", id);
  const bool video = which == SendSwitch::kVideoStart || which == SendSwitch::kVideoStop;
  int channel = -1;
  bool found = false;
  // An empty id skips the lookup and ends in the same "not found" branch as an unknown one; there
  // is no fallback to the current call.
  if (!Empty(callid)) {
    // The lookup holds the session lock only while the channel is read.
    int share = -1;
    // Only the wanted medium gets a pointer to channel; the other is passed as null and skipped by
    // sessionChannels.
    found = machine->sessionChannels(callid, video ? nullptr : &channel, video ? &channel : nullptr, &share);
    // Calls of type 3 and 4 have no camera channel: the desktop share is
    // their video.
    const int type = found && video ? machine->getCallType(callid) : -1;
    // For an audio switch the type is -1, so this never replaces an audio channel with the share
    // channel.
    if (type == 3 || type == 4) channel = share;
  }
  if (!found) {
    // One text per SendSwitch value, in the order of the enum. A new value needs a row here too.
    static const char* const kErrors[] = {
        "[VideoLive] <%s> Video Start Send Error, Not Found Call Session\n",
        "[VideoLive] <%s> Video Stop Send Error, Not Found Call Session\n",
        "[VideoLive] <%s> Audio Start Send Error, Not Found Call Session\n",
        "[VideoLive] <%s> Audio Stop Send Error, Not Found Call Session\n",
    };
    QUV_LOG_ERR(kErrors[static_cast<int>(which)], id);
    return -1;
  }
  int ret = 0;
  switch (which) {
    case SendSwitch::kVideoStart:
      ret = layer->QuvML_video_start_send(channel);
      QUV_LOG_INFO("[VideoLive] <%s> Video Start Send, ret=%d\n", id, ret);
      ReportLocalVideoPush(true, ret);
      break;
    case SendSwitch::kVideoStop:
      ret = layer->QuvML_video_stop_send(channel);
      QUV_LOG_INFO("[VideoLive] <%s> Vdieo Stop Send, ret=%d\n", id, ret);
      ReportLocalVideoPush(false, ret);
      break;
    case SendSwitch::kAudioStart:
      ret = layer->QuvML_audio_start_send(channel);
      QUV_LOG_INFO("[VideoLive] <%s> Audio Start Send, ret=%d\n", id, ret);
      break;
    case SendSwitch::kAudioStop:
      ret = layer->QuvML_audio_stop_send(channel);
      QUV_LOG_INFO("[VideoLive] <%s> Audio Stop Send, ret=%d\n", id, ret);
      break;
  }
  return ret;
}

// Copies the channel numbers in one locked step, so they belong to the same session at the same
// moment. Null outputs are skipped, and on false no output is written.
bool QuvCallStateMachine::sessionChannels(const char* callid, int* audio, int* video, int* share) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  Session* s = FindLocked(callid);
  if (s == nullptr) return false;
  if (audio != nullptr) *audio = s->audioChannel;
  if (video != nullptr) *video = s->videoChannel;
  if (share != nullptr) *share = s->m_channelidShare;
  return true;
}

int QuvCallStateMachine::StartSendChannelVideo(const char* callid) {
  return RunSendSwitch(this, media_layer_.get(), callid, SendSwitch::kVideoStart);
}

int QuvCallStateMachine::StopSendChannelVideo(const char* callid) {
  return RunSendSwitch(this, media_layer_.get(), callid, SendSwitch::kVideoStop);
}

int QuvCallStateMachine::StartSendChannelAudio(const char* callid) {
  return RunSendSwitch(this, media_layer_.get(), callid, SendSwitch::kAudioStart);
}

int QuvCallStateMachine::StopSendChannelAudio(const char* callid) {
  return RunSendSwitch(this, media_layer_.get(), callid, SendSwitch::kAudioStop);
}

// ---------------------------------------------------------------- lists

int QuvCallStateMachine::shareDeviceId() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return share_id_;
}

int QuvCallStateMachine::getShareScreenInfo(ScreenInfo** out) {
  // Serialises the list requests, each of which refills a member vector. It is taken before lock_
  // and held across the engine calls; code that already holds lock_ must not take it, or the two
  // orders could deadlock.
  std::lock_guard<std::mutex> lists(lists_lock_);
  return GetShareScreenInfoImpl(out);
}

// Refills screens_ and, if asked, also derives the H.264 level from the capture size. The answer
// is the engine's count, which may be 0 or negative.
int QuvCallStateMachine::GetShareScreenInfoImpl(ScreenInfo** out, bool derive_level) {
  const int device = shareDeviceId();
  int* list = nullptr;
  const int count = media_layer_->QuvML_get_screen_list(device, &list);
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // Emptied even when the engine returns nothing, so pointers handed out by an earlier call are
    // no longer valid once this runs.
    screens_.clear();
    if (count > 0 && list != nullptr) {
      for (int i = 0; i < count; ++i) {
        screens_.push_back({static_cast<int64_t>(list[i])});
        QUV_LOG_INFO("m_ShareDeviceId=%d,ScreenInfo[%d]=%lld,quvScreenInfo[%d]=%lld", device, i,
                     static_cast<long long>(screens_[i].id), i, static_cast<long long>(list[i]));
      }
      // Points into screens_, so the caller does not own it and may use it only until the next
      // refill. Without screens, out is left unwritten; check the count first.
      if (out != nullptr) *out = screens_.data();
    }
  }
  if (!derive_level) return count;
  int width = 0, height = 0;
  if (media_layer_->QuvML_get_desktop_capture_size(device, &width, &height) != 0 || width <= 0 || height <= 0) {
    width = kUnsetCaptureWidth;
    height = kUnsetCaptureHeight;
  }
  // Level 0 is outside the explicit range, so setLevelIdc derives it. 1920x1080 at 15 fps gives
  // 31104000 and level 32.
  setLevelIdc(width, height, static_cast<float>(share_fps_), 0);
  return count;
}

int QuvCallStateMachine::getShareWindowInfo(WindowInfo** out) {
  std::lock_guard<std::mutex> lists(lists_lock_);
  return GetShareWindowInfoImpl(out);
}

int QuvCallStateMachine::GetShareWindowInfoImpl(WindowInfo** out) {
  const int device = shareDeviceId();
  QuvMediaWindowEntry* list = nullptr;
  const int count = media_layer_->QuvML_get_window_list(device, &list);
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // Cleared before the early return, so that windows from an earlier request do not survive an
  // empty or failed one.
  windows_.clear();
  if (count <= 0 || list == nullptr) return count;
  windows_.resize(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    std::memset(&windows_[i], 0, sizeof(WindowInfo));
    windows_[i].id = static_cast<int64_t>(list[i].id);
    // The number of bytes is that of the engine's title array, so WindowInfo::title must never be
    // made smaller than it. The memset above zeroes whatever lies beyond.
    std::memcpy(windows_[i].title, list[i].title, sizeof(list[i].title));
    QUV_LOG_INFO(" m_ShareDeviceId=%d,WindowInfo[%d]=%lld", device, i, static_cast<long long>(windows_[i].id));
  }
  if (out != nullptr) *out = windows_.data();
  return count;
}

int QuvCallStateMachine::getShareDeviceInfo(ShareDeviceInfo** out) {
  std::lock_guard<std::mutex> lists(lists_lock_);
  return GetShareDeviceInfoImpl(out);
}

// Merges screens and windows into one list, screens first. Both engine lists are fetched before
// the session lock is taken.
int QuvCallStateMachine::GetShareDeviceInfoImpl(ShareDeviceInfo** out) {
  const int device = shareDeviceId();
  int* screens = nullptr;
  QuvMediaWindowEntry* windows = nullptr;
  int screen_count = media_layer_->QuvML_get_screen_list(device, &screens);
  int window_count = media_layer_->QuvML_get_window_list(device, &windows);
  QUV_LOG_INFO("screennum=%d,windownum=%d", screen_count, window_count);
  // A failed or missing list counts as 0, so one failing does not hide the other. With -1 screens
  // and 2 windows the total is 2 and the windows take slots 0 and 1.
  if (screen_count < 0 || screens == nullptr) screen_count = std::max(0, screens == nullptr ? 0 : screen_count);
  if (window_count < 0 || windows == nullptr) window_count = std::max(0, windows == nullptr ? 0 : window_count);
  std::lock_guard<std::recursive_mutex> guard(lock_);
  share_devices_.clear();
  const int total = screen_count + window_count;
  if (total <= 0) return 0;
  share_devices_.resize(static_cast<size_t>(total));
  for (int i = 0; i < screen_count; ++i) {
    ShareDeviceInfo& d = share_devices_[i];
    std::memset(&d, 0, sizeof(d));
    d.id = screens[i];
    // Type 0 marks a screen and 1 a window. The same numbers go back into selectShareDevice and
    // getShareDeviceSize, where 1 picks the window call and other values the screen call.
    d.type = 0;
    std::snprintf(d.name, sizeof(d.name), "desktop %lld", static_cast<long long>(d.id));
    QUV_LOG_INFO("m_ShareDeviceId=%d,screen ShareDeviceInfo[%d]=%lld", device, i, static_cast<long long>(d.id));
  }
  for (int i = 0; i < window_count; ++i) {
    // Windows follow the screens, so their index is shifted by screen_count.
    ShareDeviceInfo& d = share_devices_[screen_count + i];
    std::memset(&d, 0, sizeof(d));
    d.id = windows[i].id;
    d.type = 1;
    std::memcpy(d.name, windows[i].title, sizeof(windows[i].title));
    QUV_LOG_INFO(" m_ShareDeviceId=%d,window ShareDeviceInfo[%d]=%lld", device, screen_count + i,
                 static_cast<long long>(d.id));
  }
  if (out != nullptr) *out = share_devices_.data();
  return total;
}

// ---------------------------------------------------------------- selection and size

int QuvCallStateMachine::getShareDeviceSize(int type, int64_t id, int* width, int* height) {
  const int device = shareDeviceId();
  // The size query below takes only the device and no source id, so the source has to be selected
  // first. It stays selected on the device afterwards, while share_type_ and share_selected_id_
  // are not changed.
  if (type == 1) {
    media_layer_->QuvML_select_window(device, id);
  } else {
    media_layer_->QuvML_select_screen(device, id);
  }
  int w = 0, h = 0;
  const int ret = media_layer_->QuvML_get_desktop_capture_size(device, &w, &h);
  if (width != nullptr) *width = w;
  if (height != nullptr) *height = h;
  QUV_LOG_INFO("ret=%d,type= %d ,id=%lld,width=%d,height=%d\n", ret, type, static_cast<long long>(id), w, h);
  return ret;
}

int QuvCallStateMachine::setShareDeviceCodecDivision(int divisor) {
  // The value is later used as a divisor in a remainder, so 0 must not get in.
  if (divisor <= 0) return ERR_CALL_BAD_ARGUMENT;
  share_division_ = divisor;
  QUV_LOG_INFO("ret=%d,m_nShareDeviceSizeDivision=%d\n", 0, divisor);
  return 0;
}

// Mode 1 sends the share at a fixed size, other modes at a scaled capture size. Nothing is sent to
// the engine here; the choice counts from the next selection or window resize.
int QuvCallStateMachine::setShareScaleMode(int mode, int width, int height) {
  if (mode == 1) {
    share_fixed_size_ = true;
    // A size that is not positive still switches to fixed mode but keeps the dimensions stored
    // earlier.
    if (width > 0 && height > 0) {
      share_width_ = width;
      share_height_ = height;
    }
  } else {
    share_fixed_size_ = false;
  }
  QUV_LOG_INFO("ret=%d,mode=%d,width=%d,height=%d,m_ShareScaleMode=%d,m_ShareScaleWidth=%d,m_ShareScaleHeight=%d\n", 0,
               mode, width, height, share_fixed_size_ ? 1 : 0, share_width_.load(), share_height_.load());
  return 0;
}

int QuvCallStateMachine::setScreenShareActivity(void* activity) {
  const int ret = media_layer_->QuvML_set_screen_share_activity(shareDeviceId(), activity);
  QUV_LOG(ret != 0 ? kTraceErr : kTraceInfo, "ret=%d,activity=%p\n", ret, activity);
  return ret;
}

int QuvCallStateMachine::selectShareDevice(int type, int64_t id, int max_fps, float scale) {
  QUV_LOG_INFO("type= %d ,id=%lld,maxFps=%d,scale=%f\n", type, static_cast<long long>(id), max_fps,
               static_cast<double>(scale));
  const int device = shareDeviceId();
  // The engine answers a positive number for yes; SelectionResult turns that into 0 and everything
  // else into -1.
  const int ret = SelectionResult(type == 1 ? media_layer_->QuvML_select_window(device, id)
                                            : media_layer_->QuvML_select_screen(device, id));
  // The choice is remembered because setLocalShareDevice repeats it when sharing is switched on.
  // It must also be stored before ApplyShareToCurrentCall, which reads frame rate and scale from
  // the members.
  share_type_ = type;
  share_selected_id_ = id;
  // Out-of-range values keep the earlier setting: a request for 60 leaves the rate as it was, and
  // 0 means "no change".
  if (max_fps > 0 && max_fps <= kShareMaxFps) share_fps_ = max_fps;
  if (scale > 0) share_scale_ = scale;
  ApplyShareToCurrentCall();
  return ret;
}

// Fits the current call's share stream to the selected source. It copies the session fields under
// the lock, works out size, bitrate and SSRC without it, then hands them to the engine and
// registers for window resizes.
void QuvCallStateMachine::ApplyShareToCurrentCall() {
  std::string callid;
  int share_channel = -1, share_device = -1;
  uint32_t share_ssrc = 0;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    Session* s = m_pCurrentSession;
    // Without a call, or with a call that has no share device, there is nothing to configure; the
    // stored choice waits for a later selection.
    if (s == nullptr || s->m_deviceidShare == -1) return;
    const int state = s->state;
    if (state == stEnd || state == stSendCancelWait200 || state == stContinueWaitBye200) return;
    // These call types carry the share as a second stream, so its codec is touched only in the
    // matching talk sub-state: 6 for types 6 and 8, and 7 for type 7.
    if ((s->callType == 6 || s->callType == 8) && s->TalkSubStat != 6) {
      QUV_LOG_INFO("callid=%s,POLYCOM_DOUBLE_CURRENT_CALL, not TalkSubStat_PolycomDoubleCurrent \n",
                   s->callId.c_str());
      return;
    }
    if (s->callType == 7 && s->TalkSubStat != 7) {
      QUV_LOG_INFO("callid=%s,CISCO_DOUBLE_CURRENT_CALL, not TalkSubStat_PolycomDoubleCurrent \n", s->callId.c_str());
      return;
    }
    callid = s->callId;
    share_channel = s->m_channelidShare;
    share_device = s->m_deviceidShare;
    share_ssrc = s->m_LocalShareSSRC;
  }

  QuvMediaVideoCodec codec{};
  media_layer_->QuvML_get_send_codec_video(share_channel, &codec);
  QUV_LOG_INFO(
      "get_send_codec_video,plType=%d,codecType=%d,width=%d,height=%d,maxfps=%d,startBitrate=%u,minBitrate=%u,"
      "maxBitrate=%u\n",
      codec.plType, codec.codecType, codec.width, codec.height, codec.maxFramerate, codec.startBitrate,
      codec.minBitrate, codec.maxBitrate);
  // The result of the read above is not tested; a codec still at its zeroed start values shows
  // that the engine filled in nothing. Going on would send a codec without a payload type.
  if (codec.plType == 0 && codec.width == 0 && codec.height == 0 && codec.maxFramerate == 0) {
    QUV_LOG_ERR("callid=%s, tempVideoCodec err \n", callid.c_str());
    return;
  }

  int width = 0, height = 0;
  if (media_layer_->QuvML_get_desktop_capture_size(share_device, &width, &height) != 0 || width <= 0 ||
      height <= 0) {
    width = kUnsetCaptureWidth;
    height = kUnsetCaptureHeight;
  }
  // A fixed size replaces the capture size altogether, and the scale is then not applied.
  if (share_fixed_size_) {
    width = share_width_;
    height = share_height_;
  } else {
    const float factor = share_scale_;
    width = static_cast<int>(static_cast<float>(width) * factor);
    height = static_cast<int>(static_cast<float>(height) * factor);
  }
  // Rounds both sides down to a multiple of the divisor. With a divisor of 8, 1366x768 becomes
  // 1360x768. The lower bound of 1 keeps the remainder from dividing by zero.
  const int division = std::max(1, share_division_.load());
  width -= width % division;
  height -= height % division;
  QUV_LOG_INFO("QuvML_get_desktop_capture_size,m_deviceidShare=%d,width=%d,height=%d\n", share_device, width, height);

  const int fps = share_fps_;
  // Size and frame rate go in before the bitrate, since SetVideoCodeStartBitrate takes them from
  // the codec.
  codec.width = static_cast<uint16_t>(width);
  codec.height = static_cast<uint16_t>(height);
  codec.maxFramerate = static_cast<unsigned char>(fps);
  const int configured = video_bitrate_;
  // A configured bitrate of 1 or more wins over the computed one. The range is then half to one
  // and a half times the start value: 1000 gives 500 and 1500.
  uint32_t start = configured < 1 ? SetVideoCodeStartBitrate(codec.width, codec.height, codec.maxFramerate)
                                  : static_cast<uint32_t>(configured);
  codec.startBitrate = start;
  codec.minBitrate = start / 2;
  codec.maxBitrate = start * 3 / 2;

  // An SSRC of 0 means that none was assigned, so it is not given a type or size. Otherwise the
  // size and rate are written into the SSRC and must be redone on each codec change.
  if (share_ssrc != 0) {
    setSsrcMediaType(&share_ssrc, 2);
    setSsrcMediaAttribute(&share_ssrc, codec.width, codec.height, codec.maxFramerate);
    // The share stream is simulcast in two layers only for codec type 0.
    codec.numberOfSimulcastStreams = codec.codecType == 0 ? 2 : 0;
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // The session is looked up again by id because the lock was released in between and the call
    // may have ended; the old pointer must not be reused.
    if (Session* s = FindLocked(callid.c_str())) s->m_LocalShareSSRC = share_ssrc;
  }
  media_layer_->QuvML_video_set_local_ssrc(share_channel, share_ssrc);
  media_layer_->QuvML_set_send_codec_video(share_channel, &codec);
  media_layer_->QuvML_set_desktop_share_window_change_cb(share_device, share_channel,
                                                         &QuvCallStateMachine::OnShareWindowChange);
}

// Runs on the capturer's thread with its callback lock held: the resize is
// handed to an event thread (code 8), where the media-layer round trips
// cannot meet a re-registration waiting for that lock.
void QuvCallStateMachine::OnShareWindowChange(int video_channel, int width, int height) {
  // The engine's callback is a plain function without a context argument, so the machine is
  // reached through the global pointer. A resize that arrives without a machine is dropped.
  QuvCallStateMachine* m = g_machine;
  if (m == nullptr) return;
  auto r = std::make_unique<CallEventRecord>();
  r->code = 8;
  // The three values are channel, width and height, the same order as the arguments of
  // CallEvt_MediaShareWindowSizeChange.
  r->value1 = video_channel;
  r->value2 = width;
  r->value3 = height;
  m->DeliverCallEvent(std::move(r));
}

// Event-thread side of OnShareWindowChange: asks the application for a scale, then recomputes the
// codec much as ApplyShareToCurrentCall does, but from the reported window size.
void QuvCallStateMachine::CallEvt_MediaShareWindowSizeChange(int channel, int width, int height) {
  std::string callid, conference;
  uint32_t share_ssrc = 0;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    Session* s = m_pCurrentSession;
    // The event was queued, so the call may have ended or changed since. Only an event for the
    // current call's share channel is handled.
    if (s == nullptr || channel < 0 || s->m_channelidShare != channel) return;
    callid = s->callId;
    conference = s->confId;
    share_ssrc = s->m_LocalShareSSRC;
  }
  QUV_LOG_INFO("CallEvt_MediaShareWindowSizeChange,channelid=%d,width=%d,height=%d\n", channel, width, height);

  // Stays 1, which keeps the window's size, when no callback is registered or the callback does
  // not write it.
  float scale = 1.0f;
  using ShareSizeFn = void (*)(ServiceCore*, const char*, const char*, int, int, float*);
  if (core_ != nullptr) {
    if (auto fn = CoreSlotAs<ShareSizeFn>(core_->callbackSlot(kSlotShareWindowSizeChange))) {
      // Called without the session lock, so the application may call back into the machine. The
      // two ids are local copies and stay valid even if the call ends meanwhile.
      fn(core_, callid.c_str(), conference.c_str(), width, height, &scale);
    }
  }
  QUV_LOG_INFO("ShareScale=%f\n", scale);
  if (share_fixed_size_) {
    width = share_width_;
    height = share_height_;
  } else {
    width = static_cast<int>(static_cast<float>(width) * scale);
    height = static_cast<int>(static_cast<float>(height) * scale);
  }
  // Rounds down to the encoder's step. A 1000x700 window at scale 0.75 becomes 750x525 and then
  // 744x520.
  width -= width % kShareVideoAlign;
  height -= height % kShareVideoAlign;

  QuvMediaVideoCodec codec{};
  media_layer_->QuvML_get_send_codec_video(channel, &codec);
  QUV_LOG_INFO(
      "%s,get_send_codec_video,plType=%d,codecType=%d,width=%d,height=%d,maxfps=%d,startBitrate=%u,minBitrate=%u,"
      "maxBitrate=%u\n",
      callid.c_str(), codec.plType, codec.codecType, codec.width, codec.height, codec.maxFramerate,
      codec.startBitrate, codec.minBitrate, codec.maxBitrate);
  // A negative size, possible with a negative scale, would wrap in the 16-bit field: -8 would turn
  // into 65528.
  codec.width = static_cast<uint16_t>(std::max(0, width));
  codec.height = static_cast<uint16_t>(std::max(0, height));
  codec.maxFramerate = static_cast<unsigned char>(share_fps_.load());
  const int configured = video_bitrate_;
  const uint32_t start = configured > 0 ? static_cast<uint32_t>(configured)
                                        : SetVideoCodeStartBitrate(codec.width, codec.height, codec.maxFramerate);
  codec.startBitrate = start;
  codec.minBitrate = start / 2;
  codec.maxBitrate = start * 3 / 2;
  QUV_LOG_INFO("%s,set_send_codec_video,width=%d,height=%d,maxfps=%d,startBitrate=%u,minBitrate=%u,maxBitrate=%u\n",
               callid.c_str(), codec.width, codec.height, codec.maxFramerate, codec.startBitrate, codec.minBitrate,
               codec.maxBitrate);
  if (share_ssrc != 0) {
    setSsrcMediaType(&share_ssrc, 2);
    setSsrcMediaAttribute(&share_ssrc, codec.width, codec.height, codec.maxFramerate);
    codec.numberOfSimulcastStreams = codec.codecType == 0 ? 2 : 0;
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (Session* s = FindLocked(callid.c_str())) s->m_LocalShareSSRC = share_ssrc;
  }
  media_layer_->QuvML_video_set_local_ssrc(channel, share_ssrc);
  media_layer_->QuvML_set_send_codec_video(channel, &codec);
}

// ---------------------------------------------------------------- local share switch

int QuvCallStateMachine::setLocalShareDevice(const char* callid, bool on) {
  QUV_LOG_INFO("callid= %s ,on=%d\n", callid == nullptr ? "null" : callid, on ? 1 : 0);
  const bool no_id = Empty(callid);
  // Recorded before the call is looked up, so getLocalShareDevice reports the last request even
  // when there was no call to act on.
  local_share_ = on;

  std::string id;
  int call_type = 0, sub_state = 0, device = -1;
  bool bfcp = false, has_conference = false;
  std::string pending;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    Session* s = no_id ? m_pCurrentSession : FindLocked(callid);
    if (s == nullptr) {
      // Without an id and without a current call there is nothing to switch, which counts as
      // success. An id that matches no call is an error.
      const int ret = no_id ? 0 : ERR_CALL_BAD_ARGUMENT;
      QUV_LOG_INFO("ret=%d", ret);
      return ret;
    }
    id = s->callId;
    call_type = s->callType;
    sub_state = s->TalkSubStat;
    device = s->m_deviceidShare;
    bfcp = s->m_isBfcp != 0;
    has_conference = !s->confId.empty();
    // Types 6, 7 and 8 never read the pending command below, so it is left in their session. For
    // the rest, the swap empties the session's copy under the lock, so two requests cannot both
    // run it.
    if (call_type != 6 && call_type != 7 && call_type != 8 && on) {
      pending.swap(s->pendingCmdData);  // run once, then cleared
    }
  }

  // Repeats the stored selection. Through selectShareDevice this also reapplies size, frame rate
  // and bitrate to the current call.
  const auto reselect = [this] {
    return selectShareDevice(share_type_, share_selected_id_, share_fps_, share_scale_);
  };
  const auto stop_capture = [&] {
    const int r = media_layer_->QuvML_stop_desktop_capture(device);
    QUV_LOG_INFO("QuvML_stop_desktop_share_capture ret=%d", r);
    return r;
  };

  int ret = 0;
  if (call_type == 6 || call_type == 8) {
    // These call types share only through BFCP floor control, so without it there is no channel to
    // share on.
    if (!bfcp) {
      ret = ERR_CALL_NO_SHARE_CHANNEL;
    } else if (!on) {
      // Capture stops before the floor is given back, so no new frames are captured for a floor
      // the call no longer holds.
      ret = stop_capture();
      PostCallMsg(id.c_str(), CallMsg_User_FloorRelease);
    } else {
      ret = reselect();
      // Switching on selects the source and asks for the floor; capture is not started in this
      // method.
      PostCallMsg(id.c_str(), CallMsg_User_FloorRequest);
    }
  } else if (call_type == 7) {
    if (has_conference) {
      if (!on) {
        ret = stop_capture();
      } else if (sub_state == 7) {
        ret = media_layer_->QuvML_start_desktop_capture(device, share_fps_.load());
        QUV_LOG_INFO("QuvML_start_desktop_share_capture ret=%d,m_deviceidShare=%d", ret, device);
        // The method answers with the result of the selection; the result of the capture start
        // goes to the log.
        ret = reselect();
      }
    } else if (bfcp) {
      if (!on) {
        PostCallMsg(id.c_str(), CallMsg_User_FloorRelease);
      } else {
        ret = reselect();
        PostCallMsg(id.c_str(), CallMsg_User_FloorRequest);
      }
    }
  } else if (!on) {
    ret = media_layer_->QuvML_stop_desktop_capture(device);
    QUV_LOG_INFO("QuvML_stop_desktop_share_capture callid= %s ,on=%d\n", id.c_str(), 0);
  } else if (!pending.empty()) {
    SipMessageCmdDataProcess(-1, pending.c_str());
  } else {
    ret = media_layer_->QuvML_start_desktop_capture(device, share_fps_.load());
    QUV_LOG_ERR("QuvML_start_desktop_share_capture ret=%d,tmpcall->m_deviceidShare=%d", ret, device);
    ret = reselect();
  }
  QUV_LOG_INFO("ret=%d", ret);
  return ret;
}

int QuvCallStateMachine::getLocalShareDevice(bool* on) {
  QUV_LOG_INFO("on=%p\n", static_cast<void*>(on));
  if (on == nullptr) return ERR_CALL_BAD_ARGUMENT;
  *on = local_share_;
  QUV_LOG_INFO("m_bEnableLocalShare=%d\n", *on ? 1 : 0);
  return 0;
}

int QuvCallStateMachine::setCaptureSource(int mode, const char* file) {
  // File and mode are replaced under one lock, so a reader that holds it never sees the mode of
  // one request with the file of another.
  std::lock_guard<std::recursive_mutex> guard(lock_);
  capture_source_file_ = SafeCString(file);
  capture_source_mode_ = mode;
  return 0;
}

}  // namespace vantor
