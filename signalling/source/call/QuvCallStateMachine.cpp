/*
 * Runs calls as a state machine fed by a queue. Methods such as MakeCall and releaseCall only post
 * a CallMsg; one call-event thread pops it, finds or creates the session, walks the common state
 * table and deletes the session once it reaches its end state. Timers take the same road, posting
 * an expiry message instead of touching a session. lock_ guards the session map, the current
 * session and the codec and camera choices, and is recursive because methods holding it call
 * others that take it; login_lock_ guards the login names and local IP texts. Where lists_lock_ is
 * also needed, it is taken before lock_. Init must run before posted messages are handled.
 */
#include "call/QuvCallStateMachine.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <thread>
#include <vector>

#include <strings.h>

#include "QuvMedia.h"
#include <cjson/cJSON.h>
#include "Utility/common/LogManager.h"
#include "Utility/common/TraceMask.h"
#include "Utility/common/Utility.h"
#include "call/QuvCallStateMachineInternal.h"
#include "servicecore/CoreCallbackTable.h"
#include "servicecore/ServiceCore.h"

namespace vantor {
using namespace callsm;  // NOLINT

namespace {
// The call-event thread waits on the queue until a message or Stop wakes it.
constexpr int kCallEventWaitMs = 0x7fffffff;
constexpr int kAudioConfigAgc = 0;
constexpr int kAudioConfigEc = 1;
constexpr int kAudioConfigNs = 2;

// The first "conftype=0" becomes "conftype=1", or else the first
// "conftype=3" becomes "conftype=2".
std::string MapConfType(std::string text) {
  // The offset 9 is the length of "conftype=", so at + 9 is the digit itself. Only one digit
  // changes in a call: "conftype=0;conftype=3" becomes "conftype=1;conftype=3".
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
// The hook is loaded once into a local, so the pointer tested is the pointer called even if
// SetMediaTrace swaps it meanwhile.
int MediaTraceLine(int, const char* text) {
  if (TraceLineCallback hook = g_mediaTraceHook.load()) hook(text);
  return 0;
}
}  // namespace

QuvCallStateMachine* QuvCallStateMachine::g_machine = nullptr;

// The codec numbers switched on here are the indexes CopyCodecSwitches reads, so the two must
// change together. No thread starts here; Init does that. The core may be null, which
// OnUnexpectedEvent allows for.
QuvCallStateMachine::QuvCallStateMachine(ServiceCore* core)
    : media_layer_(std::make_unique<QuvcallMediaLayer>()),
      core_(core),
      construction_time_(static_cast<int64_t>(std::time(nullptr))) {
  // G729, PCMU, H264, VP8, OPUS16K and H264_HIGH are offered at first.
  for (int type : {1, 2, 4, 7, 10, 12}) codec_enabled_[type] = true;
  // The default STUN host is a setting of the environment, none built in.
  if (const char* host = std::getenv("QUVSDK_STUN_SERVER_HOST")) stun_server_ = host;
  g_machine = this;
}

// The order matters. Stop joins the call-event thread first, so that no message is being handled
// while sessions are freed; then the imitate threads must be gone, then the engine's audio and
// video are shut down, and only then are sessions and cameras dropped.
QuvCallStateMachine::~QuvCallStateMachine() {
  Stop();
  {
    std::unique_lock<std::mutex> lock(imitate_lock_);
    imitate_cv_.notify_all();
    // Blocks until the count is zero, since a thread still counted could otherwise use members
    // that are being destroyed.
    imitate_cv_.wait(lock, [this] { return imitate_threads_ == 0; });
  }
  if (media_initialised_) {
    int share = -1;
    {
      // The id is taken and reset under the lock, while the engine is called outside it, so lock_
      // is not held during the release.
      std::lock_guard<std::recursive_mutex> guard(lock_);
      share = share_id_;
      share_id_ = -1;
    }
    if (share >= 0) media_layer_->QuvML_release_desktop_capture(share);
    media_layer_->QuvML_uninit_audio();
    media_layer_->QuvML_uninit_video();
  }
  {
    // Same order as in InitMedia, lists_lock_ and then lock_; taking them the other way round in
    // one place could deadlock.
    std::lock_guard<std::mutex> lists(lists_lock_);
    std::lock_guard<std::recursive_mutex> guard(lock_);
    sessions_.clear();
    m_pCurrentSession = nullptr;
    // The capability arrays are raw new[] memory owned by the camera list, so they must be freed
    // before the list is cleared. A null array is harmless to delete[].
    for (auto& camera : cameras_) delete[] camera.capability;
    cameras_.clear();
  }
  queue_.Clear();
  timers_.Stop();
  QUV_LOG_INFO("\n");
  StopEventDelivery();
}

// Returns 0 at once when already running. It may follow a Stop: the thread and timers start again,
// while the state table is built and the engine set up only once.
int QuvCallStateMachine::Init() {
  if (m_IsProcessing.load() == 1) return 0;
  QUV_LOG_INFO("------> Run CallStateMachine Success \n");
  g_machine = this;
  // Tables survive Stop, so this check keeps a second Init from adding the same table again. It
  // must come before the thread starts, because the thread reads the tables without a lock.
  if (GetStateTable(kCommonStateTable) == nullptr) InitStateTables();
  InitMsgNames();
  // Must be set before the thread is created: its loop runs only while this is 1 and would
  // otherwise end at once.
  m_IsProcessing = 1;
  worker_ = std::thread(&QuvCallStateMachine::CallEventProcessTherad, this);
  timers_.Start();
  call_counter_ = 0;
  rtp_port_counter_ = kFirstRtpPort;
  InitMedia();
  SpeakerInfo* speakers = nullptr;
  getSpeakerInfo(&speakers);
  MicroPhoneInfo* microphones = nullptr;
  // Init's result is whatever the microphone query returns; the result of the speaker query is
  // dropped.
  return getMicroPhoneInfo(&microphones);
}

// May be called repeatedly: the exchange lets one caller do the join. It must not run on the
// call-event thread, which cannot join itself.
int QuvCallStateMachine::Stop() {
  if (m_IsProcessing.exchange(0) == 1) {
    // Pop waits up to 0x7fffffff ms, nearly 25 days, so without this null message the join could
    // hang. The loop tests the flag before each pop, so messages still queued stay unhandled.
    queue_.Push(nullptr);  // wakes the waiting thread
    if (worker_.joinable()) worker_.join();
  }
  timers_.Stop();
  StopEventDelivery();
  return 0;
}

// Numbers the codecs in place by name, regardless of case. 0, 8 and 18 are the static RTP payload
// types of PCMU, PCMA and G729; the others lie in the dynamic range from 96 to 127. A record that
// matches no branch, such as opus at 48000 or two-channel PCMU, keeps the engine's number.
void QuvCallStateMachine::AssignAudioPayloadTypes(QuvMediaAudioCodec* codecs, int count) {
  for (int j = 0; j < count; ++j) {
    QuvMediaAudioCodec& c = codecs[j];
    if (strcasecmp(c.plname, "PCMU") == 0 && c.channels == 1) {
      c.pltype = 0;
    } else if (strcasecmp(c.plname, "PCMA") == 0 && c.channels == 1) {
      c.pltype = 8;
    } else if (strcasecmp(c.plname, "G729") == 0) {
      c.pltype = 18;
    } else if (strcasecmp(c.plname, "opus") == 0 && c.plfreq == 8000) {
      c.pltype = 121;
    } else if (strcasecmp(c.plname, "opus") == 0 && c.plfreq == 16000) {
      c.pltype = 122;
    } else if (strcasecmp(c.plname, "red") == 0) {
      c.pltype = 116;
    } else if (strcasecmp(c.plname, "telephone-event") == 0) {
      c.pltype = 106;
    }
  }
}

// List order decides which H264 record gets 96: VP8, H264, H264 become 120, 96 and the engine's
// own number.
void QuvCallStateMachine::AssignVideoPayloadTypes(QuvMediaVideoCodec* codecs, int count) {
  bool h264_seen = false;
  for (int j = 0; j < count; ++j) {
    if (strcasecmp(codecs[j].plName, "VP8") == 0) {
      codecs[j].plType = 120;
    } else if (strcasecmp(codecs[j].plName, "H264") == 0 && !h264_seen) {
      // A later "H264" record is the high profile: it keeps the engine's
      // number (97), or the two would share 96 and the offer lose one.
      codecs[j].plType = 96;
      h264_seen = true;
    }
  }
}

// Size outranks position, and within one size the last entry wins. For 320x240, 640x480, 1280x720,
// 640x480 the result is 3. With none of the preferred sizes it is the last entry, and for an empty
// list -1.
int QuvCallStateMachine::DefaultCapabilityIndex(const CameraCapability* caps, int count) {
  if (caps == nullptr || count <= 0) return -1;
  static constexpr int kPreferred[][2] = {{640, 480}, {480, 360}, {320, 240}};
  for (const auto& size : kPreferred) {
    for (int k = count - 1; k >= 0; --k) {
      if (caps[k].width == size[0] && caps[k].height == size[1]) return k;
    }
  }
  return count - 1;
}

void QuvCallStateMachine::InitMedia() {
  // Set-up runs once in the machine's life, even across Stop and Init. The destructor reads the
  // same flag to know whether there is an engine to shut down.
  if (media_initialised_.exchange(true)) return;
  QUV_LOG_INFO("QuvML_init_audio ret=%d\n", media_layer_->QuvML_init_audio());
  QUV_LOG_INFO("QuvML_init_video ret=%d\n", media_layer_->QuvML_init_video());

  // Both codec lists are filled and numbered in locals and swapped in together below, so a reader
  // never sees a list without its payload types, and the engine is queried without lock_ held.
  std::vector<QuvMediaAudioCodec> audio;
  const int audio_count = media_layer_->QuvML_num_of_supported_codecs_audio();
  if (audio_count < 0) QUV_LOG_ERR("QuvML_num_of_supported_codecs_audio ret=%d\n", audio_count);
  if (audio_count > 0) {
    // The engine writes its records straight into this buffer, so it must be sized from the count
    // first.
    audio.assign(static_cast<size_t>(audio_count), QuvMediaAudioCodec{});
    media_layer_->QuvML_get_supported_codecs_audio(audio.data());
    AssignAudioPayloadTypes(audio.data(), audio_count);
    for (int j = 0; j < audio_count; ++j) {
      const QuvMediaAudioCodec& c = audio[j];
      QUV_LOG_INFO(
          "m_audioCodecs,m_audioCodecsNum=%d,j=%d,pName=%s,plType=%d,plfreq=%d,pacsize=%d ,channels=%d,rate=%d\n",
          audio_count, j, c.plname, c.pltype, c.plfreq, c.pacsize, c.channels, c.rate);
    }
  }
  std::vector<QuvMediaVideoCodec> video;
  const int video_count = media_layer_->QuvML_num_of_supported_codecs_video();
  if (video_count < 0) QUV_LOG_ERR("QuvML_num_of_supported_codecs_video ret=%d\n", video_count);
  if (video_count > 0) {
    video.assign(static_cast<size_t>(video_count), QuvMediaVideoCodec{});
    media_layer_->QuvML_get_supported_codecs_video(video.data());
    AssignVideoPayloadTypes(video.data(), video_count);
    for (int j = 0; j < video_count; ++j) {
      const QuvMediaVideoCodec& c = video[j];
      QUV_LOG_INFO(
          "m_videoCodecs,m_videoCodecsNum=%d,j=%d,pName=%s,plType=%d,codecType=%d,width=%d ,height=%d,maxfps=%d,"
          "startBitrate=%u,minBitrate=%u,maxBitrate=%u\n",
          video_count, j, c.plName, c.plType, c.codecType, c.width, c.height, c.maxFramerate, c.startBitrate,
          c.minBitrate, c.maxBitrate);
    }
  }
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    m_audioCodecs.swap(audio);
    m_videoCodecs.swap(video);
  }

  // Cameras: the least form's list; the first camera with capabilities is
  // the default while none is chosen.
  std::lock_guard<std::mutex> lists(lists_lock_);
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // Noted before the listing, which may itself set current_camera_. If none was chosen earlier,
    // the index goes back to -1 so that the loop below makes the choice.
    const bool chosen = current_camera_ >= 0;
    GetCameraInfoImpl(nullptr);
    if (!chosen) current_camera_ = -1;
    for (const CameraInfo& c : cameras_) {
      if (c.capabilityCount <= 0) {
        QUV_LOG_INFO("CameraInfo  index=%d,name=%s,id=%s,capabilityCount=%d", c.index, c.name, c.id,
                     c.capabilityCount);
        continue;
      }
      for (int k = 0; k < c.capabilityCount; ++k) {
        QUV_LOG_INFO("CameraInfo  index=%d,name=%s,id=%s,CapabilityIndex=%d,width=%d,height=%d,maxfps=%d", c.index,
                     c.name, c.id, k, c.capability[k].width, c.capability[k].height, c.capability[k].maxfps);
      }
      // True for the first camera with capabilities only; once the index is set, later cameras are
      // just logged.
      if (current_camera_ < 0) {
        current_camera_ = c.index;
        current_capability_ = DefaultCapabilityIndex(c.capability, c.capabilityCount);
        camera_fps_ = c.capability[0].maxfps;
        QUV_LOG_INFO("Default Select CameraInfo: m_cameraIndex=%d,m_capabilityIndex=%d", current_camera_,
                     current_capability_);
      }
    }
    QUV_LOG_INFO("m_cameraNum=%d,m_pCameraInfo=%s,m_cameraIndex=%d,m_capabilityIndex=%d,m_fps=%d",
                 static_cast<int>(cameras_.size()), cameras_.empty() ? "NULL" : "NOT NULL", current_camera_,
                 current_capability_, camera_fps_);
  }

  // Audio processing: echo cancellation, the sound-card callback, noise
  // suppression, gain control.
  setAudioConfigEnabled(kAudioConfigEc, true, 2);
  media_layer_->QuvML_set_soundcard_on_cb(&QuvCallStateMachine::AdapterSoundCard);
  setAudioConfigEnabled(kAudioConfigNs, true, 6);
  setAudioConfigEnabled(kAudioConfigAgc, true, 3);

  // Screen sharing: the desktop capture and the first screen.
  int share = -1;
  // share starts at -1 and is stored whatever the result; the destructor releases only an id of
  // zero or above, so a failed allocation that leaves it at -1 needs no further care.
  const int share_ret = media_layer_->QuvML_allocate_desktopShare_capture(&share, 0);
  QUV_LOG_INFO("QuvML_allocate_desktopShare_capture ret=%d,id=%d\n", share_ret, share);
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    share_id_ = share;
  }
  // The first screen is selected without touching the H.264 level: a
  // screen's size at the share rate would lower the level every camera
  // call offers (1280x720 at 5 frames a second is level 2.1, too low for
  // the camera's 640x480 at 30).
  ScreenInfo* screens = nullptr;
  if (GetShareScreenInfoImpl(&screens, false) > 0 && screens != nullptr) {
    selectShareDevice(0, screens[0].id, 5, 1.0f);
  }

  // A null version leaves m_MediaVersion as it was.
  if (const char* version = media_layer_->QuvML_get_Version()) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    m_MediaVersion = version;
    QUV_LOG_INFO("m_MediaVersion=%s", version);
  }
}

// Returns a copy made under the lock, so the caller can walk it while the machine's own list
// changes.
std::vector<QuvMediaAudioCodec> QuvCallStateMachine::audioCodecs() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return m_audioCodecs;
}

std::vector<QuvMediaVideoCodec> QuvCallStateMachine::videoCodecs() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return m_videoCodecs;
}

// The three values are read under one lock and so belong to the same choice. A null pointer skips
// that value.
void QuvCallStateMachine::defaultCamera(int* index, int* capability, int* fps) const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (index != nullptr) *index = current_camera_;
  if (capability != nullptr) *capability = current_capability_;
  if (fps != nullptr) *fps = camera_fps_;
}

std::string QuvCallStateMachine::mediaVersion() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return m_MediaVersion;
}

// The running trace is closed first in every case. With on false, the result is that of closing;
// with on true, that of opening the new trace.
int QuvCallStateMachine::SetMediaTrace(bool on, const char* path, TraceLineCallback hook, int level,
                                       int64_t max_size) {
  QUV_LOG_INFO("setMediaTrace,on=%d,path=%s,level=%d,maxSize=%lld", on ? 1 : 0, SafeCString(path), level,
               static_cast<long long>(max_size));
  QUV_CATEGORY_LOG("Conference", spdlog::level::info,
                   "Set media log, isOpen=({}), fileName=({}), level=({}), maxSizeMB=({})", on, SafeCString(path),
                   level, max_size);
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    media_trace_on_ = on;
    media_trace_path_ = path ? path : "";
  }
  int ret = media_layer_->QuvML_un_trace();
  if (on) {
    // Stored before the trace opens, so that the first lines already find it. With a null hook the
    // engine gets no line callback at all.
    g_mediaTraceHook = hook;
    ret = media_layer_->QuvML_set_trace(path, hook != nullptr ? &MediaTraceLine : nullptr, level,
                                        static_cast<int>(max_size));
  }
  return ret;
}

std::string QuvCallStateMachine::mediaTracePath() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return media_trace_path_;
}

int QuvCallStateMachine::getNatTraversal(bool* enabled) {
  if (enabled != nullptr) *enabled = nat_traversal_;
  return 0;
}


// ---------------------------------------------------------------- call-event thread

void QuvCallStateMachine::CallEventProcessTherad() {
  while (m_IsProcessing.load() == 1) {
    std::shared_ptr<CallMsg> msg;
    // A timeout and the null message pushed by Stop both lead back to the loop test, which is
    // where the thread notices that it should end.
    if (!queue_.Pop(msg, kCallEventWaitMs) || msg == nullptr) continue;
    // Common messages belong to no call and run directly. All others go through DispatchMessage,
    // which asks PrehandleMessage for the session, lets it handle the message and then calls
    // HandleAfterEnterStateProcessed.
    if (msg->GetId() == CallMsg_Common) {
      ProcessCommonSMEvent(*msg);
    } else {
      DispatchMessage(*msg);
    }
    const size_t size = queue_.Size();
    QUV_CATEGORY_LOG("Conference", spdlog::level::trace, "Call event process thread: queue size ({})", size);
    QUV_LOG_INFO(" queue size %d", static_cast<int>(size));
  }
  QUV_CATEGORY_LOG("Conference", spdlog::level::info, "Call event process thread over, state is PROCESS_STATUS_OVER");
  QUV_LOG_INFO("m_IsProcessing=PROCESS_STATUS_OVER\n");
}

// The queue gets its own copy, so the caller's message may leave scope at once.
void QuvCallStateMachine::PushCallMsg(const CallMsg& msg) { queue_.Push(std::make_shared<CallMsg>(msg)); }

// Overtakes everything waiting. Two messages pushed this way are popped in reverse order, the
// later one first.
void QuvCallStateMachine::PushFrontCallMsg(const CallMsg& msg) { queue_.PushFront(std::make_shared<CallMsg>(msg)); }

void QuvCallStateMachine::PostCallMsg(const char* callid, int message_id) {
  CallMsg msg(message_id);
  msg.m_callid = SafeCString(callid);
  PushCallMsg(msg);
}

void QuvCallStateMachine::PostFrontCallMsg(const char* callid, int message_id) {
  CallMsg msg(message_id);
  msg.m_callid = SafeCString(callid);
  PushFrontCallMsg(msg);
}

void QuvCallStateMachine::InitStateTables() { AddCommonStateTable(*this); }

void QuvCallStateMachine::InitMsgNames() { msg_names_ = CallMsgNameTable(); }

// Table names are cut to 127 characters. An id without a name is shown in hex: 31, if missing from
// the table, gives "Msg_Undefined id(0x1f)".
std::string QuvCallStateMachine::GetMsgName(int32_t id) const {
  auto it = msg_names_.find(id);
  if (it != msg_names_.end()) return it->second.substr(0, 127);
  char text[48];
  std::snprintf(text, sizeof(text), "Msg_Undefined id(0x%x)", static_cast<unsigned>(id));
  return text;
}

// Finds the session for a message, and creates one for a user invite. Null sends the message to
// the machine's OnUnexpectedEvent, which is also where a refused invite ends up. The pointer
// returned stays owned by the session map.
Quvcallsession* QuvCallStateMachine::PrehandleMessage(CallMsg& msg) {
  QUV_LOG_DEBUG("<%s> <id=%u,-- %s>  status<%d> Recv msg at PrehandleMessage()", msg.m_callid.c_str(),
                static_cast<unsigned>(msg.GetId()), GetMsgName(msg.GetId()).c_str(), msg.GetSubId());
  if (msg.GetId() == CallMsg_ProtoBuf_Invite) {
    QUV_LOG_INFO("<%s> Receive Protobuf_Invete, not support", msg.m_callid.c_str());
    return nullptr;
  }
  if (msg.GetId() != CallMsg_User_Invite) return FindSession(msg.m_callid);
  // In single-call mode a second invite is refused while a current session exists, even when its
  // call id differs.
  if (single_call_ && GetCurrentSession() != nullptr) {
    QUV_LOG_WARN("[VideoLive] <%s> Video Live Call Is exist, Not Create New Sesssion, 直播信令呼叫存在, 过滤",
                 msg.m_callid.c_str());
    QUV_CATEGORY_LOG("Conference", spdlog::level::warn, "Video liave call ({}) is exist, ignore this request",
                     msg.m_callid);
    return nullptr;
  }
  // Needed before the session is created: AddSessionObj2Map deletes a session whose id is already
  // in the map, which would leave the pointer used below dangling.
  if (FindSession(msg.m_callid) != nullptr) return nullptr;  // the old session keeps the id
  auto* session = new Session(next_session_object_++, this, GetStateTable(kCommonStateTable), msg.m_callid);
  QUV_LOG_INFO("<%s> create session ok!!! ", msg.m_callid.c_str());
  QUV_CATEGORY_LOG("Conference", spdlog::level::info, "User invite: create session ({}) success", msg.m_callid);
  session->callType = msg.m_CallType;
  session->internalFlag = msg.m_isInternalCall;
  session->called = msg.m_Called;
  {
    std::lock_guard<std::mutex> guard(login_lock_);
    session->caller = login_user_id_;
    session->displayNumber = login_user_name_;
  }
  session->isOffer = true;
  // Types off this list get no video; type 2, for example, gives hasVideo false.
  static constexpr int kVideoCallTypes[] = {1, 3, 4, 5, 6, 7, 8};
  session->hasVideo = std::find(std::begin(kVideoCallTypes), std::end(kVideoCallTypes), msg.m_CallType) !=
                      std::end(kVideoCallTypes);
  if (proto_router_ && !msg.m_protoRouter.empty()) session->protoRouter = msg.m_protoRouter;
  // The session's set-up opens the call's channels.
  session->m_bHaveVideo = session->hasVideo;
  // The session is filled in before other threads can find it. Codec switches, invite data, map
  // entry and current session are then set under one lock, so no reader sees the new session half
  // registered.
  std::lock_guard<std::recursive_mutex> guard(lock_);
  CopyCodecSwitches(session);
  session->inviteUserData = user_data_for_invite_;
  AddSessionObj2Map(msg.m_callid, session);
  m_pCurrentSession = session;
  return session;
}

// The index is the contract with codec_enabled_: the constructor turns on 10 for OPUS16K and
// m_HasOPUS16K reads 10 here. Renumbering one side alone would switch the wrong codec.
void QuvCallStateMachine::CopyCodecSwitches(Quvcallsession* s) const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  s->m_HasAudioPT97 = codec_enabled_[0];
  s->m_HasG729 = codec_enabled_[1];
  s->m_HasPCMU = codec_enabled_[2];
  s->m_HasPCMA = codec_enabled_[3];
  s->m_HasX264 = codec_enabled_[4];
  s->m_HasAudioPT111 = codec_enabled_[5];
  s->m_HasAudioPT105 = codec_enabled_[6];
  s->m_HasVP8 = codec_enabled_[7];
  s->m_HasAudioPT113 = codec_enabled_[8];
  s->m_HasOPUS48K = codec_enabled_[9];
  s->m_HasOPUS16K = codec_enabled_[10];
  s->m_HasOPUS8K = codec_enabled_[11];
  s->m_HasX264_HIGH = codec_enabled_[12];
}

// The statistics clocks run while the call talks; its end hands over what
// is due. Every state entry of every session passes here.
void QuvCallStateMachine::FollowTalkingClocks(Quvcallsession* s) {
  // Both states are needed because a transition may lead back to the same state: talking to
  // talking neither restarts the clock nor hands over statistics.
  const int entered = s->GetCurState();
  const int left = s->GetPrevState();
  if (entered == stVoipTalking && left != stVoipTalking) setMediaStatisticsStartTimestamp(true, s->callId.c_str());
  if (left == stVoipTalking && entered != stVoipTalking) processMediaStatistics(true);
}

// Acts on the state just entered; by now GetPrevState is the state the message found. It runs
// inside the session's own HandleMessage, so the session must not be deleted here.
void QuvCallStateMachine::OnSessionEnter(Quvcallsession* s, CallMsg& msg) {
  const int id = msg.GetId();
  // releaseCall put the normalised reason into the message's status. Reason and state are kept on
  // the session because the hangup may be reported only some transitions later.
  if (id == CallMsg_User_BYE) {
    s->releaseReason = static_cast<int>(msg.GetStatus());
    s->releaseState = s->GetPrevState();
  }
  if (id == CallMsg_User_pause || id == CallMsg_User_resume) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    s->paused = id == CallMsg_User_pause;
  }
  switch (s->GetCurState()) {
    // The expiry is queued, not handled in place, because the session is still inside a
    // transition. At the front of the queue it comes before any message already waiting, and it is
    // the same message a timer from StartTimer would post.
    case stSendCancelWait200:
    case stContinueWaitBye200:
    case stSendRefuseWaitACK: {
      // No call-signalling layer answers the BYE or CANCEL here: the wait
      // for the peer ends at once.
      PostFrontCallMsg(s->callId.c_str(), CallSessionTimer_Expired);
      return;
    }
    case stEnd: {
      {
        // The clean-up task of releaseAllCalls deletes channels under the same lock. A negative
        // number means the channel was never opened.
        std::lock_guard<std::recursive_mutex> exit_guard(session_exit_lock_);
        if (s->audioChannel >= 0) media_layer_->QuvML_delete_channel(&s->audioChannel, false);
        if (s->videoChannel >= 0) media_layer_->QuvML_delete_channel(&s->videoChannel, true);
      }
      // A release reports the state it found; any other end the state left.
      const int state = s->releaseState >= 0 ? s->releaseState : s->GetPrevState();
      // If a BYE finds the call talking and the session passes through a wait state before its
      // end, the state reported is talking, not the wait state that GetPrevState would give.
      CallEvt_Hangup(s->callId.c_str(), s->releaseReason, state, CallMsg_User_BYE, s->internalFlag);
      return;
    }
    default:
      return;
  }
}

// Sessions are deleted here and not on entering stEnd, because HandleMessage has returned by now
// and no longer uses the object. If releaseAllCalls has moved the session out of the map, the
// deletion finds nothing and its queued task frees the session.
void QuvCallStateMachine::HandleAfterEnterStateProcessed(Quvcallsession* session) {
  if (session->GetCurState() != stEnd) return;
  QUV_LOG_INFO("<%s> ======Session will be deleted and close", session->callId.c_str());
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (m_pCurrentSession == session) m_pCurrentSession = nullptr;
  // Copied because the text belongs to the session, which the erase destroys while the id is still
  // bound by reference.
  const std::string callid = session->callId;
  DelSessionObjFromMap(callid);
}

// Takes the messages for which PrehandleMessage gave no session; a message that a session's state
// does not accept goes to the session's own handler instead. The result is true in every case.
bool QuvCallStateMachine::OnUnexpectedEvent(CallMsg& msg) {
  QUV_LOG_DEBUG("<%s>OnUnexpectedEvent,msgid=%u,msgname= %-64s", msg.m_callid.c_str(),
                static_cast<unsigned>(msg.GetId()), GetMsgName(msg.GetId()).c_str());
  switch (msg.GetId()) {
    case CallMsg_User_BYE:
      // A release of a call the machine does not hold is still reported.
      if (core_ == nullptr) return true;
      if (auto fn = CoreSlotAs<CallReleasedFn>(core_->callbackSlot(kSlotCallReleased))) {
        fn(core_, msg.m_callid.c_str(), 0, -1, -1, msg.m_isInternalCall);
      }
      return true;
    case CallMsg_User_SipMessageCmdData:
      StoreCommandData(msg.m_QorCustomData);
      return true;
    case 14:
    case CallMsg_User_200OK:
      return true;
    default:
      QUV_LOG_WARN("<%s>[Warnning] <-- %-64s  Recv unexpected msg, psession not found!!!", msg.m_callid.c_str(),
                   GetMsgName(msg.GetId()).c_str());
      return true;
  }
}

// Attaches the whole JSON body to the first session whose conference id contains the room id: with
// "roomid":"42", a session with confId "conf-42" matches. datasource must be present and not empty
// but takes no part in the match.
void QuvCallStateMachine::StoreCommandData(const std::string& body) {
  cJSON* root = cJSON_Parse(body.c_str());
  if (root == nullptr) {
    QUV_LOG_ERR("CallMsg_User_SipMessageCmdData,cJSON_Parse(data)");
    return;
  }
  std::string roomid, datasource;
  for (cJSON* item = root->child; item != nullptr; item = item->next) {
    // Only string members of the top level count. Names match regardless of case, and the first
    // value that is not empty wins.
    if (item->string == nullptr || !cJSON_IsString(item) || item->valuestring == nullptr) continue;
    if (strcasecmp(item->string, "roomid") == 0 && roomid.empty()) roomid = item->valuestring;
    if (strcasecmp(item->string, "datasource") == 0 && datasource.empty()) datasource = item->valuestring;
  }
  // The values were copied into std::string above, so the tree can go before they are used.
  cJSON_Delete(root);
  if (roomid.empty() || datasource.empty()) {
    QUV_LOG_ERR("CallMsg_User_SipMessageCmdData,datasoure=%s,roomid=%s\n", datasource.c_str(), roomid.c_str());
    return;
  }
  std::lock_guard<std::recursive_mutex> guard(lock_);
  for (auto& entry : sessions_) {
    if (entry.second->confId.find(roomid) != std::string::npos) {
      entry.second->pendingCmdData = body;
      return;
    }
  }
  QUV_LOG_ERR("CallMsg_User_SipMessageCmdData,tmpcall id NULL,datasoure=%s,roomid=%s\n", datasource.c_str(),
              roomid.c_str());
}

// Runs work that needs the call-event thread but belongs to no single session. The event field
// picks the kind: a posted function, the release of a conference whose id travels in m_Called, or
// the start of a member's video.
void QuvCallStateMachine::ProcessCommonSMEvent(CallMsg& msg) {
  QUV_LOG_DEBUG("msg.event=%d,msg.Event=%p\n", msg.event, static_cast<void*>(msg.Event.get()));
  QUV_CATEGORY_LOG("Conference", spdlog::level::debug, "Process common state machine event: event type=({})",
                   msg.event);
  if (msg.event == kCommonTask) {
    QUV_LOG_DEBUG("msg.fun() start\n");
    if (msg.fun) msg.fun();
    QUV_LOG_DEBUG("msg.fun() end\n");
  } else if (msg.event == kCommonReleaseConference) {
    ReleaseConferenceVideo(msg.m_Called);
    QUV_LOG_DEBUG("releaseVideoConference Set msg.Event1=%p\n", static_cast<void*>(msg.Event.get()));
    QUV_LOG_DEBUG("releaseVideoConference Set msg.Event2=%p\n", static_cast<void*>(msg.Event.get()));
  } else if (msg.event == kCommonStartMemberVideo) {
    // The record is passed as a bare pointer that copies of the message share, so the poster must
    // keep it alive until this has run.
    if (msg.m_pEventParam == nullptr) {
      QUV_LOG_ERR("StartMemberVideo without its record\n");
      return;
    }
    StartMemberVideoFromRecord(*static_cast<const MemberVideoStartRecord*>(msg.m_pEventParam));
    QUV_LOG_DEBUG("StartMemberVideo Set msg.Event=%p\n", static_cast<void*>(msg.Event.get()));
  } else {
    QUV_LOG_ERR("Unknow Event type,, not Found Common Media Event\n");
  }
}

// ---------------------------------------------------------------- session map

void QuvCallStateMachine::AddSessionObj2Map(const std::string& callid, Quvcallsession* session) {
  QUV_CATEGORY_LOG("Conference", spdlog::level::trace, "Insert session ({})", callid);
  QUV_LOG_INFO("<%s> ====== Insert session", callid.c_str());
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // The map takes ownership in either case: on a duplicate id the new session is deleted here, and
  // the caller must not use its pointer again.
  if (sessions_.count(callid) != 0) {
    delete session;  // the old entry stays
    return;
  }
  sessions_[callid].reset(session);
}

void QuvCallStateMachine::DelSessionObjFromMap(const std::string& callid) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  auto it = sessions_.find(callid);
  if (it == sessions_.end()) return;
  QUV_CATEGORY_LOG("Conference", spdlog::level::debug, "Delete session ({})", callid);
  QUV_LOG_INFO("<%s> ======delete session success", callid.c_str());
  // Cleared under the same lock as the erase, so that GetCurrentSession cannot return a session
  // that is already gone.
  if (m_pCurrentSession == it->second.get()) m_pCurrentSession = nullptr;
  sessions_.erase(it);
}

// The pointer outlives the lock. It can be relied on in the call-event thread, where ended
// sessions are deleted; other threads should hold lock_ for as long as they use a session, as the
// callers of FindLocked do.
Quvcallsession* QuvCallStateMachine::FindSession(const std::string& callid) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  auto it = sessions_.find(callid);
  return it == sessions_.end() ? nullptr : it->second.get();
}

Quvcallsession* QuvCallStateMachine::GetCurrentSession() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return m_pCurrentSession;
}

void QuvCallStateMachine::ClearCurrentSession() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  m_pCurrentSession = nullptr;
}

size_t QuvCallStateMachine::sessionCount() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return sessions_.size();
}

// Takes no lock itself: the caller must hold lock_ for the search and for as long as it uses the
// result. A null or empty id gives null.
QuvCallStateMachine::Session* QuvCallStateMachine::FindLocked(const char* callid) {
  if (Empty(callid)) return nullptr;
  auto it = sessions_.find(callid);
  return it == sessions_.end() ? nullptr : it->second.get();
}

// Only an empty id stands for the current session. An id that is given but unknown yields null and
// does not fall back to the current call.
QuvCallStateMachine::Session* QuvCallStateMachine::FindOrCurrentLocked(const char* callid) {
  return Empty(callid) ? m_pCurrentSession : FindLocked(callid);
}

// ---------------------------------------------------------------- timers

int QuvCallStateMachine::StartTimer(const std::string& callid, int delay_ms) {
  // The id is drawn first so that the callback can carry it in m_timerId. The callback captures
  // the call id, not the session, and only posts a message: if the call has ended by then, the
  // expiry simply finds no session.
  const int id = static_cast<int>(helper::TimerServer::NextTimerId());
  timers_.AddTimer(id, delay_ms, [this, callid, id] {
    CallMsg msg(CallSessionTimer_Expired);
    msg.m_callid = callid;
    msg.m_timerId = static_cast<uint32_t>(id);
    PushCallMsg(msg);
  });
  const auto now_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  QUV_LOG_DEBUG("<%-64s>StartTimer:timerID=%d,time=%ld,curTime=%ld\n", callid.c_str(), id,
                static_cast<long>(delay_ms), static_cast<long>(static_cast<int32_t>(now_ms)));
  return id;
}

void QuvCallStateMachine::KillTimer(int timer_id) { timers_.KillTimer(timer_id); }

// ---------------------------------------------------------------- calls

int QuvCallStateMachine::MakeCall(const char* callid, int call_type, const char* called, int internal_flag,
                                  const char* to_third, const char* router, bool flag, int media_option) {
  // Only queues an invite; the session is created later by PrehandleMessage. The 0 returned means
  // posted, so a duplicate id or a refusal in single-call mode does not show here.
  QUV_LOG_INFO("<%s> called=%s,callType=%d,toTird=%s,protoRouter=%s", SafeCString(callid), SafeCString(called),
               call_type, SafeCString(to_third), SafeCString(router));
  QUV_CATEGORY_LOG("Conference", spdlog::level::info,
                   "MakeCall, callid=({}), called=({}), callType=({}), toTird=({}), protoRouter=({})",
                   SafeCString(callid), SafeCString(called), call_type, SafeCString(to_third), SafeCString(router));
  CallMsg msg(CallMsg_User_Invite);
  msg.m_callid = SafeCString(callid);
  msg.m_CallType = call_type;
  msg.m_Called = SafeCString(called);
  msg.m_isInternalCall = internal_flag;
  msg.m_toThird = SafeCString(to_third);
  msg.m_protoRouter = SafeCString(router);
  msg.m_bIPv6 = flag;
  msg.m_clientRole = media_option;
  PushCallMsg(msg);
  return 0;
}

// Returns 0 even for an unknown call, whose message OnUnexpectedEvent then drops without a
// warning.
int QuvCallStateMachine::acceptCall(const char* callid) {
  PostCallMsg(callid, CallMsg_User_200OK);
  return 0;
}

int QuvCallStateMachine::alertingCall(const char* callid) {
  PostCallMsg(callid, CallMsg_User_180Ring);
  return 0;
}

// Keeps the last three digits of a reason with a prefix, except for prefix 171. So -5 gives 0, 603
// stays 603, 2603 gives 603, and 171480 stays whole because 171480 / 1000 is 171.
int QuvCallStateMachine::NormaliseReleaseReason(int reason) {
  if (reason < 0) return 0;
  if (reason >= 1000 && reason / 1000 != 171) return reason % 1000;
  return reason;
}

int QuvCallStateMachine::releaseCall(const char* callid, int reason, int internal_flag) {
  reason = NormaliseReleaseReason(reason);
  // An empty id means every call; reason and internal flag are then not passed on.
  if (Empty(callid)) return releaseAllCalls();
  CallMsg msg(CallMsg_User_BYE, reason);
  msg.m_callid = callid;
  msg.m_isInternalCall = internal_flag;
  // Goes to the front so that a hangup does not wait behind messages already queued.
  PushFrontCallMsg(msg);
  return 0;
}

// Blocks the caller: each call costs one gap, and a settle time follows if there were any, so
// three calls take three gaps and one settle. In that time the call-event thread can end them
// normally; what is left afterwards is taken out of the map by force.
int QuvCallStateMachine::releaseAllCalls() {
  std::vector<std::string> calls;
  releaseVideoConferenceALL();
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // The ids are copied so that the sleeps below run without lock_, which the call-event thread
    // needs to end the sessions.
    for (const auto& s : sessions_) calls.push_back(s.first);
  }
  for (const auto& id : calls) {
    CallMsg msg(CallMsg_User_BYE);
    msg.m_callid = id;
    PushFrontCallMsg(msg);
    std::this_thread::sleep_for(std::chrono::milliseconds(kReleaseAllGapMs));
  }
  if (!calls.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(kReleaseAllSettleMs));
  // What the map still holds is deleted on the call-event thread, after any
  // message that may be handling it; later messages find no session.
  auto left = std::make_shared<std::vector<std::unique_ptr<Session>>>();
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // Ownership moves out under the lock, but nothing is destroyed yet, since the call-event
    // thread may be inside one of these sessions.
    for (auto& entry : sessions_) left->push_back(std::move(entry.second));
    sessions_.clear();
    m_pCurrentSession = nullptr;
  }
  if (!left->empty()) {
    CallMsg msg(CallMsg_Common);
    msg.event = kCommonTask;
    // The list sits in a shared_ptr because a std::function must be copyable and the message is
    // copied into the queue; a vector of unique_ptr captured directly could not be.
    msg.fun = [this, left] {
      for (auto& session : *left) {
        std::lock_guard<std::recursive_mutex> exit_guard(session_exit_lock_);
        if (session->audioChannel >= 0) media_layer_->QuvML_delete_channel(&session->audioChannel, false);
        if (session->videoChannel >= 0) media_layer_->QuvML_delete_channel(&session->videoChannel, true);
      }
      // Clearing here destroys the sessions on this thread. Otherwise the last copy of the message
      // would decide where they die, and that may be the caller's.
      left->clear();
    };
    PushCallMsg(msg);
  }
  return 0;
}

// Types 1 and 5 both count as wifi, so going from 1 to 5 stores the type but does not bother the
// engine. Only a change between wifi and not wifi is passed to the channels of each session.
void QuvCallStateMachine::SetNetworkType(int type) {
  network_type_ = type;
  const bool wifi = type == 1 || type == 5;
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (wifi == network_wifi_) return;
  network_wifi_ = wifi;
  for (const auto& entry : sessions_) {
    const int ret =
        media_layer_->QuvML_set_network_type(entry.second->audioChannel, entry.second->videoChannel, wifi);
    QUV_LOG_INFO("<%s> SetNetworkType,wifi=%d,ret=%d", entry.first.c_str(), wifi ? 1 : 0, ret);
  }
}

// A text without a dot or colon, such as "wifi0", cannot be an address, so m_LocalIP falls back to
// loopback. m_LocalIPCall keeps the text as given, even when empty.
void QuvCallStateMachine::SetLocalIP(const char* ip) {
  const std::string text = SafeCString(ip);
  std::lock_guard<std::mutex> guard(login_lock_);
  QUV_LOG_INFO("m_LocalIPCall=%s,m_LocalIP=%s,localIP=%s\n", m_LocalIPCall.c_str(), m_LocalIP.c_str(), text.c_str());
  m_LocalIP = text.find_first_of(".:") != std::string::npos ? text : kLoopback;
  m_LocalIPCall = text;
}

std::string QuvCallStateMachine::localIP() const {
  std::lock_guard<std::mutex> guard(login_lock_);
  return m_LocalIP;
}

std::string QuvCallStateMachine::localIPCall() const {
  std::lock_guard<std::mutex> guard(login_lock_);
  return m_LocalIPCall;
}

const char* QuvCallStateMachine::getCurrentCallId() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  Session* s = m_pCurrentSession;
  // The session's own text: valid while the session exists.
  return s == nullptr ? nullptr : s->callId.c_str();
}

// Copies the values out under the lock, so they stay valid after the session has gone, unlike the
// pointer getCurrentCallId returns. Without a current session the outputs are left untouched.
bool QuvCallStateMachine::GetCurrentSession(std::string* callId, uint32_t* localAudioSsrc) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  Session* s = m_pCurrentSession;
  if (s == nullptr) return false;
  if (callId != nullptr) *callId = s->callId;
  if (localAudioSsrc != nullptr) *localAudioSsrc = s->localAudioSsrc;
  return true;
}

bool QuvCallStateMachine::setLocalAudioSsrc(const char* callid, uint32_t ssrc) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  Session* s = FindLocked(callid);
  if (s == nullptr) return false;
  s->localAudioSsrc = ssrc;
  return true;
}

bool QuvCallStateMachine::currentCallId(std::string* id) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  Session* s = m_pCurrentSession;
  if (s == nullptr) return false;
  *id = s->callId;
  return true;
}

int QuvCallStateMachine::getCallType(const char* callid) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  Session* s = FindLocked(callid);
  return s == nullptr ? ERR_CALL_BAD_ARGUMENT : s->callType;
}

int QuvCallStateMachine::callState(const char* callid) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  Session* s = FindLocked(callid);
  return s == nullptr ? -1 : s->state.load();
}

// Only type 2 is stored; other types up to 3 are accepted and ignored. The text is copied into a
// session when its invite is handled, so it must be set before that.
int QuvCallStateMachine::setUserData(int type, const char* data, bool append) {
  if (data == nullptr) return ERR_CALL_BAD_ARGUMENT;
  if (type > 3) return ERR_CALL_USERDATA_TYPE;
  if (type != 2) return 0;
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (!append) {
    user_data_for_invite_ = data;
    return 0;
  }
  // The parse serves only as a check and its pairs are thrown away; the raw text is what gets
  // appended. Text that replaces the old one is not checked.
  std::map<std::string, std::string> unused;
  if (ParseKeyValueList(data, unused, true) != 0) {
    QUV_LOG_ERR("setUserData(), [%s] is not correct rules\n", TracePairs(data).c_str());
    return ERR_CALL_BAD_ARGUMENT;
  }
  appendUserData(data);
  return 0;
}

// Joins with exactly one separator: both "a=1" and "a=1;" followed by "b=2" give "a=1;b=2".
// setUserData calls this with lock_ already held.
void QuvCallStateMachine::appendUserData(const std::string& data) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  std::string& text = user_data_for_invite_;
  if (text.empty()) {
    text = data;
    return;
  }
  if (text.back() != ';') text += ';';
  text += data;
}

// Type 2 reads the invite's data and type 3 the answer's. Other types up to 3 only blank the
// buffer and tell whether the call exists.
int QuvCallStateMachine::getUserData(int type, char* buffer, int buflen, const char* callid, const char** out,
                                     std::string* copy) {
  if (type > 3) return ERR_CALL_USERDATA_TYPE;
  std::lock_guard<std::recursive_mutex> guard(lock_);
  Session* s = FindLocked(callid);
  if (type != 2 && type != 3) {
    if (buffer != nullptr && buflen > 0) std::memset(buffer, 0, static_cast<size_t>(buflen));
    return s == nullptr ? ERR_CALL_BAD_ARGUMENT : 0;
  }
  if (s == nullptr) return ERR_CALL_BAD_ARGUMENT;
  // Kept in a member so that *out stays valid after the return, until the next such call
  // overwrites it. A caller that needs the text for longer should ask for copy.
  user_data_out_ = MapConfType(type == 2 ? s->inviteUserData : s->answerUserData);
  if (buffer != nullptr && buflen > 0) {
    std::memset(buffer, 0, static_cast<size_t>(buflen));
    // One byte stays for the zero set by memset: with buflen 5, "abcdef" arrives as "abcd". The
    // cut is not reported; out and copy give the full text.
    const size_t n = std::min(user_data_out_.size(), static_cast<size_t>(buflen - 1));
    std::memcpy(buffer, user_data_out_.data(), n);
  }
  if (out != nullptr) *out = user_data_out_.c_str();
  if (copy != nullptr) *copy = user_data_out_;
  return 0;
}

// Type 3 replaces the answer's text; any other type replaces the invite's.
int QuvCallStateMachine::setReceivedUserData(const char* callid, int type, const char* data) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  Session* s = FindLocked(callid);
  if (s == nullptr) return ERR_CALL_BAD_ARGUMENT;
  (type == 3 ? s->answerUserData : s->inviteUserData) = SafeCString(data);
  return 0;
}

int QuvCallStateMachine::sendDTMF(const char* callid, char dtmf) {
  int channel = -1;
  {
    // Only the channel number is read under the lock; the engine is called after it is released,
    // so a slow send does not hold up the other users of lock_.
    std::lock_guard<std::recursive_mutex> guard(lock_);
    Session* s = FindLocked(callid);
    if (s == nullptr) return ERR_CALL_BAD_ARGUMENT;
    channel = s->audioChannel;
  }
  return media_layer_->QuvML_send_dtmf(channel, dtmf);
}

// --- what the login road hands over ---

void QuvCallStateMachine::SetSelfUserId(const std::string& id) {
  // PrehandleMessage copies the login id and name into a session when it creates it, so a change
  // here reaches only calls invited afterwards.
  std::lock_guard<std::mutex> guard(login_lock_);
  login_user_id_ = id;
}

void QuvCallStateMachine::SetSelfUserName(const std::string& name) {
  std::lock_guard<std::mutex> guard(login_lock_);
  login_user_name_ = name;
}

// Returns a copy, so the caller's text does not change when another login sets a new id.
std::string QuvCallStateMachine::loginUserId() const {
  std::lock_guard<std::mutex> guard(login_lock_);
  return login_user_id_;
}

std::string QuvCallStateMachine::loginUserName() const {
  std::lock_guard<std::mutex> guard(login_lock_);
  return login_user_name_;
}

// --- end of the login road ---


}  // namespace vantor
