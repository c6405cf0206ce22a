// Media settings of the call state machine. The microphone recording,
// encoder, live-stream and conference media settings at the end are not
// taken by the media engine yet; they are kept and logged.
#include "call/QuvCallStateMachine.h"

#include <algorithm>
#include <sys/time.h>

#include <cstring>

#include <cjson/cJSON.h>

#include "MediaStatisticsData.pb.h"
#include "ProtobufCoder.h"

#include "QuvMedia.h"
#include "Utility/common/TraceLog.h"
#include "Utility/common/TraceMask.h"
#include "Utility/common/Utility.h"
#include "call/QuvCallStateMachineInternal.h"

namespace vantor {
using namespace callsm;  // NOLINT

namespace {
// The one answer of enableH264HardEncode, whatever is asked.
constexpr int kNoHardEncoder = -171005;
// Positive result of getStatsReports for a report that cannot be read. It also stands for an
// engine call that succeeds but hands back no data.
constexpr int kStatsUndecodable = 171132;
}  // namespace

// Both switches are logged and then dropped: nothing is stored and the media layer is not called,
// so a caller must read the negative answer as a refusal.
int QuvCallStateMachine::enableH264HardEncode(bool encoder, bool decoder) {
  QUV_LOG_INFO("encoder=%d,decoder=%d", encoder, decoder);
  return kNoHardEncoder;
}

int QuvCallStateMachine::selectLiveStreamShareWindow(void* handle, int type, int windowid) {
  QUV_LOG_INFO("handle=%p,type=%d,windowid=%d", handle, type, windowid);
  if (handle == nullptr) return -1;
  return media_layer_->QuvML_SelectShareWindow(handle, type, windowid);
}

int QuvCallStateMachine::setLiveStreamVideoSource(void* handle, int videoSource) {
  QUV_LOG_INFO("handle=%p,videoSource=%d", handle, videoSource);
  if (handle == nullptr) return -1;
  // The layer's own result is not looked at, so 0 here means that the handle was not null and the
  // request was passed on.
  media_layer_->QuvML_SetLiveVideoSource(handle, videoSource);
  return 0;
}

int QuvCallStateMachine::setLiveStreamBeauty(void* handle, bool enable) {
  QUV_LOG_INFO("handle=%p,enable=%d", handle, enable);
  if (handle == nullptr) return -1;
  if (enable) {
    media_layer_->QuvML_enableLiveStreamBeauty(handle);
  } else {
    media_layer_->QuvML_disableLiveStreamBeauty(handle);
  }
  // Taken after the engine call, so this lock guards the map alone and liveStreamBeauty never
  // waits for the media layer.
  std::lock_guard<std::mutex> guard(live_settings_lock_);
  // Switching off stores false rather than erasing the entry, so the map keeps one entry per
  // handle ever set here.
  live_beauty_[handle] = enable;
  return 0;
}

bool QuvCallStateMachine::liveStreamBeauty(void* handle) const {
  std::lock_guard<std::mutex> guard(live_settings_lock_);
  auto it = live_beauty_.find(handle);
  // A handle that was never set reads as false. The lookup uses find because operator[] would
  // insert an entry and cannot be used in a const method.
  return it != live_beauty_.end() && it->second;
}

int QuvCallStateMachine::setConferenceParticipantCallbackTimeInterVal(int interval_ms) {
  QUV_LOG_INFO("timeInterVal=%d", interval_ms);
  int channel = -1;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (m_pCurrentSession == nullptr) {
      QUV_LOG_ERR("Cannot find self callsession\n");
      return ERR_CALL_BAD_ARGUMENT;
    }
    // The channel is copied so that the lock can be dropped before the two engine calls below; the
    // session pointer must not be used after this block.
    channel = m_pCurrentSession->audioChannel;
  }
  participant_interval_ms_ = interval_ms;
  // The adapter goes on the call's audio channel before the interval starts
  // the engine's reports.
  media_layer_->QuvML_setQuvMedia_ConferenceParticipantCallback(channel, &QuvCallStateMachine::AdapterParticipant);
  return media_layer_->QuvML_setQuvMedia_ConferenceParticipantCallbackTimeInterVal(channel, interval_ms);
}

int QuvCallStateMachine::enableVideoFrameCallBack(bool enable) {
  video_frame_callback_ = enable;
  return 0;
}

// ---------------------------------------------------------------- media settings

int QuvCallStateMachine::setAudioConfigEnabled(int type, bool enabled, int mode) {
  // The type indexes audio_config_ and audio_mode_, so this check must come before both are
  // touched. The switch below maps 0 to AGC, 1 to EC and 2 to NS.
  if (type < 0 || type > 2) return -1;
  int applied_mode = 0;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    audio_config_[type] = enabled;
    // Mode 0 means "keep the stored mode". After a call with mode 3, a call with mode 0 for the
    // same type still sends 3 to the engine, because applied_mode is read back from the array.
    if (mode != 0) audio_mode_[type] = mode;
    applied_mode = audio_mode_[type];
  }
  switch (type) {
    case 0: return media_layer_->QuvML_set_AgcStatus(enabled, applied_mode);
    case 1: return media_layer_->QuvML_set_EcStatus(enabled, applied_mode);
    default: return media_layer_->QuvML_set_NsStatus(enabled, applied_mode);
  }
}

int QuvCallStateMachine::getAudioConfigEnabled(int type, bool* enabled, int* mode) {
  if (type < 0 || type > 2) return -1;
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // Either pointer may be null when the caller wants just one of the two values; the pair is read
  // under one lock and so belongs to the same setting.
  if (enabled != nullptr) *enabled = audio_config_[type];
  if (mode != nullptr) *mode = audio_mode_[type];
  return 0;
}

int QuvCallStateMachine::setCodecEnabled(int codec, bool enabled) {
  // Indexed by codec number. Codecs 0, 5, 6 and 8 are fixed and keep the state they have; the
  // table needs one entry per codec, in the numbering of codec_enabled_.
  static const bool kSettable[kCodecCount] = {false, true, true, true, true, false, false,
                                              true,  false, true, true, true, true};
  // An unknown or fixed codec is ignored with the same 0 as a stored one. A caller who needs to
  // know whether the change took must read it back with getCodecEnabled. The range test stands
  // first because it guards the table index.
  if (codec < 0 || codec >= kCodecCount || !kSettable[codec]) return 0;
  std::lock_guard<std::recursive_mutex> guard(lock_);
  codec_enabled_[codec] = enabled;
  return 0;
}

bool QuvCallStateMachine::getCodecEnabled(int codec) {
  if (codec < 0 || codec >= kCodecCount) return false;
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return codec_enabled_[codec];
}

int QuvCallStateMachine::setCodecEnabledPolicy(int policy) {
  // A policy outside 0 to 2 is refused and the previous one stays in force.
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

// Takes an explicit level, or derives one from the pixel rate. A level from 10 to 52 wins and the
// size and frame rate are then ignored; a value outside that range, such as the 0 passed by
// GetShareScreenInfoImpl, asks for the derivation.
int QuvCallStateMachine::setLevelIdc(int width, int height, float fps, int level) {
  if (level >= 10 && level <= 52) {
    level_idc_ = level;
    return 0;
  }
  // The width is widened to double before the first multiplication, so a large width times height
  // cannot overflow int. 640x480 at 30 fps gives 9216000.
  const long long product = static_cast<long long>(static_cast<double>(width) * height * fps);
  // A zero or negative size or rate may give no usable product; the level set earlier is then kept
  // and the call still succeeds.
  if (product <= 0) return 0;
  // Rows must stay in ascending order of limit, since the first row that fits is taken. The limits
  // are inclusive: 1280x720 at 30 fps is exactly 27648000 and gets level 31, while 1920x1080 at 30
  // fps is 62208000 and gets 41.
  static const struct {
    long long limit;
    int level;
  } kLevels[] = {{380160, 10},    {768000, 11},    {1536000, 12},   {3041280, 20},    {5068800, 21},
                 {5184000, 22},   {10368000, 30},  {27648000, 31},  {55296000, 32},   {62914560, 41},
                 {125829120, 42}, {150994944, 50}, {251658240, 51}};
  // Stands when the product is above the last row: 3840x2160 at 60 fps is 497664000 and so gets
  // 52.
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
  // The two values are judged separately. With indication 99 and compatibility 0, the old
  // indication stays and the compatibility is still replaced; the answer is 0 in either case.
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
    std::lock_guard<std::recursive_mutex> guard(lock_);
    Session* s = FindLocked(callid);
    if (s == nullptr) return ERR_CALL_BAD_ARGUMENT;
    // The session is only valid under the lock, so just its channel number leaves the block and
    // the engine is asked without the lock held.
    channel = video ? s->videoChannel : s->audioChannel;
  }
  return media_layer_->QuvML_get_media_statistics(channel, video, statistics);
}

namespace {
// One statistics entry as JSON: only the fields the message holds.
template <typename Entry>
cJSON* StatsEntryJson(const Entry& e) {
  // The has_ checks leave out a field that was not sent, so a reader can tell a missing value from
  // a real 0. The caller owns the returned object until it is added to an array.
  cJSON* o = cJSON_CreateObject();
  if (e.has_channel_id()) cJSON_AddNumberToObject(o, "channelId", e.channel_id());
  if (e.has_codec_name()) cJSON_AddStringToObject(o, "codecName", e.codec_name().c_str());
  return o;
}
}  // namespace

int QuvCallStateMachine::getStatsReports(const char** out, std::string* copy) {
  // Held for the whole call, since stats_text_ is one buffer shared by all callers. It is a
  // separate lock from lock_, so a slow report does not hold up session work.
  std::lock_guard<std::recursive_mutex> guard(stats_lock_);
  // Cleared first, so that a failed request hands out an empty string and not the report of an
  // earlier call.
  stats_text_.clear();
  void* data = nullptr;
  int length = 0;
  int ret = media_layer_->QuvML_getStatsReports(0, &data, &length, "");
  // No report is data that does not decode: never an empty success.
  if (ret == 0 && (data == nullptr || length <= 0)) ret = kStatsUndecodable;
  if (ret == 0) {
    MediaStatisticsDataInner report;
    if (TProtobufCoder::DecodeMessage(&report, static_cast<const char*>(data), length) != 0) {
      ret = kStatsUndecodable;
    } else if (report.media_statistics_size() > 0) {
      // Only the first entry of the report is turned into JSON. A list appears in the result only
      // if it has at least one element, so the reader must accept a missing array.
      const MediaStatisticsInner& first = report.media_statistics(0);
      cJSON* root = cJSON_CreateObject();
      if (first.video_sender_size() > 0) {
        cJSON* list = cJSON_AddArrayToObject(root, "VideoSenderStatistics");
        for (const auto& e : first.video_sender()) {
          cJSON* o = StatsEntryJson(e);
          if (e.has_transmit_bitrate()) cJSON_AddNumberToObject(o, "transmitBitrate", e.transmit_bitrate());
          if (e.has_width()) cJSON_AddNumberToObject(o, "width", e.width());
          if (e.has_height()) cJSON_AddNumberToObject(o, "height", e.height());
          if (e.has_frame_rate()) cJSON_AddNumberToObject(o, "frameRate", e.frame_rate());
          if (e.has_rtt_ms()) cJSON_AddNumberToObject(o, "rttMs", e.rtt_ms());
          if (e.has_ssrc()) cJSON_AddNumberToObject(o, "ssrc", e.ssrc());
          if (e.has_loss_percent()) cJSON_AddNumberToObject(o, "lossPercent", e.loss_percent());
          cJSON_AddItemToArray(list, o);
        }
      }
      if (first.video_receiver_size() > 0) {
        cJSON* list = cJSON_AddArrayToObject(root, "VideoReceiverStatistics");
        for (const auto& e : first.video_receiver()) {
          cJSON* o = StatsEntryJson(e);
          // The received bitrate uses the same key as the sent one; the name of the enclosing
          // array tells the two directions apart.
          if (e.has_bitrate()) cJSON_AddNumberToObject(o, "transmitBitrate", e.bitrate());
          if (e.has_width()) cJSON_AddNumberToObject(o, "width", e.width());
          if (e.has_height()) cJSON_AddNumberToObject(o, "height", e.height());
          if (e.has_frame_rate()) cJSON_AddNumberToObject(o, "frameRate", e.frame_rate());
          if (e.has_loss_percent()) cJSON_AddNumberToObject(o, "lossPercent", e.loss_percent());
          if (e.has_jitter()) cJSON_AddNumberToObject(o, "jitter", e.jitter());
          if (e.has_ssrc()) cJSON_AddNumberToObject(o, "ssrc", e.ssrc());
          cJSON_AddItemToArray(list, o);
        }
      }
      if (char* text = cJSON_Print(root)) {
        stats_text_ = text;
        // cJSON_Print allocates the text, which is why it is copied into stats_text_ and then
        // released with cJSON's own function.
        cJSON_free(text);
      }
      // Deleting the root also frees the arrays and entries attached to it, so none of them may be
      // deleted separately.
      cJSON_Delete(root);
    }
  }
  // The engine's buffer goes back to the media layer after decoding, and also after a failed call
  // or decode that still left a pointer.
  if (data != nullptr) media_layer_->QuvML_deletePbData(data);
  // This pointer refers to the shared buffer and holds only until the next getStatsReports call.
  // The copy below is made under the lock and is the one to use when several threads ask for
  // reports.
  if (out != nullptr) *out = stats_text_.c_str();
  if (copy != nullptr) *copy = stats_text_;
  return ret;
}

std::string QuvCallStateMachine::stunServer() const {
  // The string is returned by value under the lock, so the caller's text is not affected when
  // setStunServer replaces the member.
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return stun_server_;
}

int64_t QuvCallStateMachine::GetCurrentTimeMs() {
  timeval now{};
  gettimeofday(&now, nullptr);
  // Seconds are widened before the multiplication, which would overflow a 32-bit time_t. 1 s and
  // 234567 us give 1234. This is wall-clock time, so it can jump when the system clock is set.
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_usec / 1000;
}

int QuvCallStateMachine::setVideoView(intptr_t remote, intptr_t local, intptr_t remote_share, intptr_t local_share) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // The slot order is remote, local, remote share, local share; code that reads views_ depends on
  // it.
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
  // A bad size leaves both the mode and the earlier values untouched. The bitrate is stored
  // unchecked.
  if (width <= 0 || height <= 0) return ERR_CALL_BAD_ARGUMENT;
  auto_mode_ = true;
  auto_width_ = width;
  auto_height_ = height;
  auto_bitrate_ = bitrate;
  return 0;
}

int QuvCallStateMachine::setStunServer(const char* server, int port) {
  if (Empty(server)) return ERR_CALL_BAD_ARGUMENT;
  // The address and the port change under one lock, so a reader that holds it cannot see the new
  // server with the old port.
  std::lock_guard<std::recursive_mutex> guard(lock_);
  stun_server_ = server;
  stun_port_ = port;
  return 0;
}


int QuvCallStateMachine::getNetworkStatistic(const char* callid, int64_t* duration, int64_t* send_sim,
                                             int64_t* recv_sim, int64_t* send_wifi, int64_t* recv_wifi) {
  int audio = -1, video = -1;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    Session* s = FindLocked(callid);
    if (s == nullptr) return ERR_CALL_BAD_ARGUMENT;
    audio = s->audioChannel;
    video = s->videoChannel;
  }
  int64_t elapsed = 0;
  uint64_t totals[4] = {};
  const int ret = media_layer_->QuvML_get_network_statistic(audio, video, &elapsed, &totals[0], &totals[1], &totals[2],
                                                            &totals[3]);
  // The outputs are written only on success; after a failure the caller's variables keep what they
  // held. Each of the five pointers may be null.
  if (ret == 0) {
    if (duration != nullptr) *duration = elapsed;
    // This order must match the order in which the totals were passed to the engine above, as the
    // loop pairs them by index.
    int64_t* outs[4] = {send_sim, recv_sim, send_wifi, recv_wifi};
    for (int i = 0; i < 4; ++i) {
      if (outs[i] != nullptr) *outs[i] = static_cast<int64_t>(totals[i]);
    }
  }
  return ret;
}


// Transport 1 selects secure RTP and 0 plain RTP; other values change nothing.
void QuvCallStateMachine::setSRTP(int transport, int crypto) {
  if (transport != 0 && transport != 1) return;
  srtp_transport_ = transport;
  // A crypto value outside 1 to 4 falls back to 2, so (1, 9) stores 2. With transport 0 the
  // argument is ignored and the earlier choice is kept for the next switch to secure.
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
  // A value of 0 or less leaves that medium's interval as it was, so one of the two can be changed
  // alone.
  if (audio > 0) rtp_keepalive_audio_ = audio;
  if (video > 0) rtp_keepalive_video_ = video;
  return 0;
}

// The gain has no parameter name because it is not used. The call id is still checked, so an
// unknown call and an unhandled request give different answers. setAudioMicrophoneGain works the
// same way.
int QuvCallStateMachine::setAudioSpeakerGain(const char* callid, float) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (FindLocked(callid) == nullptr) return ERR_CALL_BAD_ARGUMENT;
  return kMediaLayerNotHandled;
}

int QuvCallStateMachine::setAudioMicrophoneGain(const char* callid, float) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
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


namespace {
// The engine's dump of a call's medium: 0 the audio channel, 1 the camera
// channel and 2 the share channel, both as video.
int DumpChannel(const Quvcallsession& s, int media_type) {
  // Each value other than 0 and 1 ends up at the share channel, so callers must check the 0 to 2
  // range first.
  return media_type == 0 ? s.m_channelid : media_type == 1 ? s.m_channelidVideo : s.m_channelidShare;
}
}  // namespace

int QuvCallStateMachine::startRtpDump(const char* callid, int media_type, const char* file, int direction) {
  if (Empty(file) || media_type < 0 || media_type > 2) return ERR_CALL_BAD_ARGUMENT;
  int channel = -1;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    Session* s = FindLocked(callid);
    if (s == nullptr) return ERR_CALL_BAD_ARGUMENT;
    channel = DumpChannel(*s, media_type);
  }
  return media_layer_->QuvML_start_rtp_dump(channel, media_type != 0, file, direction);
}

int QuvCallStateMachine::stopRtpDump(const char* callid, int media_type, int direction) {
  // The channel is looked up again, not remembered from startRtpDump. The stop therefore reaches
  // the same dump only while the call exists and still has the same channel.
  if (media_type < 0 || media_type > 2) return ERR_CALL_BAD_ARGUMENT;
  int channel = -1;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    Session* s = FindLocked(callid);
    if (s == nullptr) return ERR_CALL_BAD_ARGUMENT;
    channel = DumpChannel(*s, media_type);
  }
  return media_layer_->QuvML_stop_rtp_dump(channel, media_type != 0, direction);
}

// The voice changer: the layer sets the parameters (or the preset), then
// switches it, and answers the switch's result.
int QuvCallStateMachine::setMagicSound(const char* callid, bool enable, int pitch, int tempo, int rate) {
  int channel = -1;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    Session* s = FindLocked(callid);
    if (s == nullptr) return ERR_CALL_BAD_ARGUMENT;
    channel = s->audioChannel;
  }
  return media_layer_->QuvML_audio_set_magic_sound(channel, enable, pitch, tempo, rate);
}

int QuvCallStateMachine::setEasyMagicSound(const char* callid, bool enable, int mode) {
  int channel = -1;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    Session* s = FindLocked(callid);
    if (s == nullptr) return ERR_CALL_BAD_ARGUMENT;
    channel = s->audioChannel;
  }
  // The preset counterpart of setMagicSound: one mode number takes the place of pitch, tempo and
  // rate.
  return media_layer_->QuvML_select_magic_sound_mode(channel, enable, mode);
}

int QuvCallStateMachine::setVideoFilter(int value) {
  // Stored before the camera check, so the value is kept even when there is no camera to apply it
  // to yet.
  video_filter_ = value;
  int capture = -1;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (current_camera_ < 0) return 0;
    capture = capture_id_;
  }
  media_layer_->QuvML_enable_EnableBeautyFilter(capture, value);
  return 0;
}

int QuvCallStateMachine::set_Video_Watermark(VideoWatermarkInfo info, int width, int height) {
  // The caller's info is converted into the engine's own struct, zeroed first so that no field is
  // left undefined. Each text copy is given the size of its destination.
  WaterMarkInfo wm{};
  CopyField(wm.fontfile, sizeof(wm.fontfile), info.fontfile);
  CopyField(wm.fontcolor, sizeof(wm.fontcolor), info.fontcolor);
  wm.fontsize = info.fontsize;
  // The engine keeps 99 bytes of the text; a longer one is cut before the
  // character that would not fit whole.
  CopyUtf8Field(wm.text, sizeof(wm.text), info.text, sizeof(info.text));
  wm.x = info.x;
  wm.y = info.y;
  CopyField(wm.imagepath, sizeof(wm.imagepath), info.imagepath);
  CopyField(wm.startposition, sizeof(wm.startposition), info.startposition);
  wm.flag = info.flag;
  int capture = -1;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (current_camera_ < 0) return 0;
    capture = capture_id_;
  }
  media_layer_->QuvML_set_watermark(capture, wm, width, height);
  return 0;
}

int QuvCallStateMachine::setVideoEncoderConfiguration(int width, int height, int) {
  // The size is remembered before a call is looked for, because it also serves calls without a
  // session. The unnamed third argument is ignored.
  encoder_width_ = width;
  encoder_height_ = height;
  int channel = -1;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (m_pCurrentSession == nullptr) return 0;  // the next camera selection takes the size
    channel = m_pCurrentSession->videoChannel;
  }
  // A call without a video channel cannot take the size now and answers -1, but the stored width
  // and height remain.
  if (channel < 0) return -1;
  QuvMediaVideoCodec codec{};
  // The current codec is read first and written back with a new size, so bitrate, frame rate and
  // payload type stay as negotiated. Writing a zeroed codec would wipe them.
  if (media_layer_->QuvML_get_send_codec_video(channel, &codec) != 0) return -1;
  codec.width = static_cast<uint16_t>(width);
  codec.height = static_cast<uint16_t>(height);
  return media_layer_->QuvML_set_send_codec_video(channel, &codec) != 0 ? -1 : 0;
}


}  // namespace vantor
