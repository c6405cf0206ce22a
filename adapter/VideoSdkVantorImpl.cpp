/*
 * Puts a C++ video SDK interface on top of a C-style conference SDK and two RTMP players, as one
 * process-wide instance. JoinChannel starts a join; the conference callbacks then mark the channel
 * as joined, fill a map of remote members and report to the event handler, so Initialize with a
 * handler has to come before JoinChannel. A broadcaster gets remote video through conference
 * requests, while an audience member plays RTMP addresses, the teacher on player 0 and others on
 * player 1. Frames from each source end at the registered frame observer. Channel, role and
 * teacher id sit behind m_mtxState, the member map behind m_mtxUserMedia and the players behind
 * m_mtxPlayer; state is copied out before the conference SDK or the handler is called.
 */
#include "VideoSdkVantorImpl.h"

#include <log4cplus/initializer.h>
#include <log4cplus/loggingmacros.h>

#include <cstdio>
#include <ctime>
#include <random>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <shared_mutex>

#include "LogManager.h"
#include "QuvsdkLifecycleExports.h"
#include "SdkCalls.h"
#include "rtmp_live_kit.h"

namespace vantor {
namespace {

constexpr const char* kAdapterVersion = "1.0.0.21";
// Bits of a member's state word, of which several can be set at once. 0x100104, for example, holds
// the media online, camera and video muted bits, but not the audio muted one.
constexpr uint32_t kStateCamera = 0x4;
constexpr uint32_t kStateMediaOnline = 0x100;
constexpr uint32_t kStateVideoMuted = 0x100000;
constexpr uint32_t kStateAudioMuted = 0x200000;
constexpr int kTeacherRoleId = 2;

// Callbacks hold it shared while they use the singleton; destroying takes it
// alone, so no callback runs on a deleted object.
std::shared_mutex g_life;
// Makes creating and destroying the instance take turns. It is separate from g_life, so a callback
// that arrives while GetSdkInstance is still registering can take g_life and run.
std::mutex g_create;

// True only if all bits of the mask are set. The cast keeps the test on unsigned values, even when
// the signed state has its top bit set.
bool Has(int32_t state, uint32_t bit) { return (static_cast<uint32_t>(state) & bit) == bit; }
// Turns null into an empty string, since streaming a null char pointer or building a std::string
// from one is undefined.
const char* Text(const char* text) { return text ? text : ""; }
// Reads the leading decimal digits of a member id: "1234" gives 1234, while an empty id or one
// that starts with a letter gives 0. Ids that are not numbers therefore all share uid 0.
unsigned int Uid(const std::string& memberId) {
  return static_cast<unsigned int>(std::strtoul(memberId.c_str(), nullptr, 10));
}
// Copies a fixed-size C field that may fill its whole array without a terminator; strnlen stops at
// the first zero or at size, whichever comes first.
std::string Field(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }
template <size_t N>
std::string Field(const char (&text)[N]) {
  // The array overload takes the bound from the type, so a call such as Field(entry.memberId)
  // can't pass a wrong size. It works on real arrays only; a pointer needs the two-argument form.
  return Field(text, N);
}
// A CDN address without its query, which carries the stream's signature.
std::string WithoutQuery(const char* url) {
  const std::string text = Text(url);
  // Without a '?' find returns npos, and substr then keeps the whole text.
  return text.substr(0, text.find('?'));
}

}  // namespace

// Expects a logger_ in scope, so it serves member functions. The static conference callbacks have
// no this and use VIDEO_LIVE_OF with the instance they loaded.
#define VIDEO_LIVE(level, what) LOG4CPLUS_##level(logger_, "[VideoLive]: " << what)
#define VIDEO_LIVE_OF(self, level, what) LOG4CPLUS_##level((self)->logger_, "[VideoLive]: " << what)

// Atomic because callback threads read it without g_create. A callback takes g_life shared before
// loading it and then works with that one loaded pointer.
std::atomic<CVideoSdkVantorImpl*> CVideoSdkVantorImpl::m_pInstance{nullptr};
// Static, so it is not tied to the instance: DestroySdkInstance leaves it set, and a handler given
// to one instance also serves the next.
std::atomic<IVideoSdkEventHandler*> CVideoSdkVantorImpl::m_pEventHandler{nullptr};

// Returns the one instance and makes it on the first call. The order matters: log4cplus is set up
// before the constructor asks for its logger, and m_pInstance is stored before the callbacks are
// registered, so that a callback arriving at once finds the instance.
CVideoSdkVantorImpl* CVideoSdkVantorImpl::GetSdkInstance() {
  std::lock_guard<std::mutex> guard(g_create);
  if (CVideoSdkVantorImpl* instance = m_pInstance.load()) return instance;
  log4cplus::initialize();
  auto* instance = new CVideoSdkVantorImpl;
  m_pInstance = instance;
  RegisterConferenceCallback();
  return instance;
}

// Takes the instance out of reach first, then deletes it, and shuts the SDK down last. With no
// instance it returns early, so QUVSDK_UnInitialize runs once for each instance destroyed. It must
// not be called from inside an event handler that a conference callback runs: that thread already
// holds g_life shared and would wait for itself.
void CVideoSdkVantorImpl::DestroySdkInstance() {
  std::lock_guard<std::mutex> guard(g_create);
  CVideoSdkVantorImpl* instance = nullptr;
  {
    // Waits for the conference callbacks now running to finish. Later ones load null and return,
    // which is why the lock can be dropped before the delete.
    std::unique_lock<std::shared_mutex> alone(g_life);
    instance = m_pInstance.exchange(nullptr);
  }
  if (!instance) return;
  delete instance;
  QUVSDK_UnInitialize();
}

// Prepares the callback objects for both players but no player. The lambdas capture this, so the
// callback objects are bound to this instance and can't be handed to another.
CVideoSdkVantorImpl::CVideoSdkVantorImpl() : logger_(log4cplus::Logger::getInstance("Vantor")) {
  for (int i = 0; i < 2; ++i) {
    m_pPlayerCallback[i].reset(new morva_media_kit::MorvaPlayerCallback());
    m_pPlayerCallback[i]->videoFrameCallback = [this](morva_media_kit::MorvaVideoFrame& frame, void* user) {
      onMorvaRtmpVideoFrame(frame, user);
    };
  }
  // State and time callbacks go to player 0 alone, the teacher's. Player 1 delivers only frames,
  // so its state changes never reach onMOrvaRtmpStatus.
  m_pPlayerCallback[0]->stateCallback = [this](morva_media_kit::MorvaPlayerState state, int code, const char* message,
                                               void* user) { onMOrvaRtmpStatus(state, code, message, user); };
  m_pPlayerCallback[0]->syncTimeCallback = [this](uint64_t time) { onMorvaRtmpSyncTime(time); };
}

// Each player runs a thread of its own: it is made when it first plays, so a
// process that never plays a stream runs none. Until then stopping it has
// nothing to stop.
morva_media_kit::MorvaPlayer* CVideoSdkVantorImpl::Player(int index) {
  if (!m_pPlayer[index]) {
    m_pPlayer[index].reset(new morva_media_kit::MorvaPlayer(nullptr, false));
    if (index == 1) m_pPlayer[1]->SetVideoSize(320, 240);
  }
  return m_pPlayer[index].get();
}

CVideoSdkVantorImpl::~CVideoSdkVantorImpl() = default;

// The table is zero-initialised, so each callback that is not assigned here stays null. The
// functions are static and find the instance through m_pInstance.
void CVideoSdkVantorImpl::RegisterConferenceCallback() {
  ConfCallBackInterface table{};
  table.pfonReceivedConferenceNotification = &onReceivedConferenceNotification;
  table.pfonMemberJoinConference = &onMemberJoinConference;
  table.pfonMemberQuitConference = &onMemberQuitConference;
  table.pfonGetConferenceMemberInfoList = &onGetConferenceMemberInfoList;
  table.pfonClassLiveErrorOther = &onClassLiveErrorOther;
  table.pfonMediaVideoStream = &onMediaVideoStream;
  table.pfonClientRoleChangedCallBack = &onClientRoleChange;
  SdkCalls().SetConfCallBackFuction(&table);
}

bool CVideoSdkVantorImpl::SetVideoEncoderConfiguration(const VideoEncoderConfiguration& c) {
  const int ret = SdkCalls().SetVideoEncoderConfiguration(c.width, c.height, c.frameRate);
  VIDEO_LIVE(DEBUG, "SetVideoEncoderConfiguration(" << c.width << ", " << c.height << ", " << c.frameRate
                                                   << ") ret=" << ret);
  return ret == 0;
}

// Sends the join request and returns true once the SDK accepts it. The channel counts as joined
// only when onMemberJoinConference reports 200 and sets m_bInChannel. The member map is emptied
// first so that no member of an earlier channel remains.
bool CVideoSdkVantorImpl::JoinChannel(const char* channelName, unsigned int uid, const char* key) {
  VIDEO_LIVE(DEBUG, "JoinChannel(" << Text(channelName) << ", " << uid << ", key " << (key && *key ? "given" : "none")
                                   << ")");
  MediaUserMapClear();
  std::string conf, user;
  bool broadcaster = false;
  {
    std::lock_guard<std::mutex> guard(m_mtxState);
    // The role held at join time decides how the member joins, so SetClientRole must come before
    // JoinChannel for a broadcaster. The flag then stays set until LeaveChannel clears it.
    if (m_nClientRole == CLIENT_ROLE_BROADCASTER) {
      VIDEO_LIVE(DEBUG, "JoinChannel : set to channel manager.");
      m_bJoinAsBroadcaster = true;
    }
    m_strChannelName = Text(channelName);
    m_nUid = uid;
    char text[32];
    // Member ids are decimal text throughout. A 32-bit uid has at most ten digits, so the buffer
    // always has room.
    std::snprintf(text, sizeof text, "%u", uid);
    m_strUid = text;
    // Copies are taken so that the SDK is called without m_mtxState. The join callback locks the
    // same mutex, which is not recursive.
    conf = m_strChannelName;
    user = m_strUid;
    broadcaster = m_bJoinAsBroadcaster;
  }
  int serial = 0;
  // A broadcaster joins with 2 and everyone else with 3, the same two role values that SetUrl and
  // SwitchCdnAddress tell apart.
  const int ret = SdkCalls().MemberJoinConference(&serial, conf.c_str(), "", user.c_str(), nullptr, 2, nullptr, 1,
                                                  broadcaster ? 2 : 3, nullptr, 0, "Windows");
  if (ret != 0) VIDEO_LIVE(ERROR, "ret=" << ret << ", Maybe Params Invaild");
  return ret == 0;
}

// Stops both players for a member who joined as audience, then asks the SDK to quit. The local
// channel state is reset whatever the SDK returns; the handler hears of the result later, through
// onMemberQuitConference.
bool CVideoSdkVantorImpl::LeaveChannel() {
  VIDEO_LIVE(DEBUG, "LeaveChannel()");
  bool broadcaster = false;
  std::string conf;
  {
    std::lock_guard<std::mutex> guard(m_mtxState);
    if (!m_bInChannel) VIDEO_LIVE(DEBUG, "LeaveCahnnel Failed");
    // Reads and clears the flag under one lock, so the next join decides afresh from the role held
    // then.
    broadcaster = m_bJoinAsBroadcaster;
    m_bJoinAsBroadcaster = false;
    conf = m_strChannelName;
  }
  if (broadcaster) {
    VIDEO_LIVE(DEBUG, "Teacher LeaveChannel");
  } else {
    VIDEO_LIVE(DEBUG, "Student LeaveChannel, Stop Rtmp Url");
    StopPlayer(0);
    StopPlayer(1);
  }
  int serial = 0;
  const int ret = SdkCalls().MemberQuitConference(&serial, conf.c_str(), "");
  if (ret != 0) VIDEO_LIVE(ERROR, "ret=" << ret);
  {
    std::lock_guard<std::mutex> guard(m_mtxState);
    m_bInChannel = false;
    m_strTeacherMemberId.clear();
  }
  return ret == 0;
}

// Changes the role and, while in a channel, moves the teacher's video to the other transport. From
// audience to broadcaster, player 0 stops and the teacher is requested through the conference; the
// other way, that request is cancelled and player 0 starts on the teacher's address. Outside a
// channel there is no video to move, and only the role is stored and passed on.
bool CVideoSdkVantorImpl::SetClientRole(CLIENT_ROLE_TYPE role, const char* key) {
  VIDEO_LIVE(DEBUG, "SetClientRole(" << role << ", key " << (key && *key ? "given" : "none") << ")");
  bool in_channel = false;
  int current = 0;
  std::string conf, teacher;
  {
    std::lock_guard<std::mutex> guard(m_mtxState);
    in_channel = m_bInChannel;
    current = m_nClientRole;
    conf = m_strChannelName;
    teacher = m_strTeacherMemberId;
  }
  _UserMediaMember m;
  bool request_teacher = false;
  if (!in_channel) {
    VIDEO_LIVE(DEBUG, "SetClientRole Success.(Current is Not In Channel)");
  } else if (current == CLIENT_ROLE_AUDIENCE && role == CLIENT_ROLE_BROADCASTER) {
    {
      // The teacher must be in the member map before a switch. Returning here leaves the role, the
      // player and the timestamp sync as they were.
      if (MediaUserMapFind(teacher, m) != 0) {
        VIDEO_LIVE(ERROR, "SetClientRole Not Found Teacher Media User, 未找到老师的用户信息");
        return false;
      }
      StopPlayer(0);
      // Only notes the request. It is sent further down, after SetConferenceLiveClientRole, so the
      // SDK has been told of the broadcaster role by then.
      request_teacher = true;
      // Player 0 is the source of the sync time, so the sync is off while the teacher comes
      // through the conference.
      SetEnableSyncTimeStamp(false);
    }
  } else if (current != CLIENT_ROLE_AUDIENCE && role == CLIENT_ROLE_AUDIENCE) {
    {
      if (MediaUserMapFind(teacher, m) != 0) {
        VIDEO_LIVE(ERROR, "SetClientRole Not Found Teacher Media User, 未找到老师的用户信息");
        return false;
      }
      const int cancelled = SdkCalls().ConferenceCancelMemberVideo(conf.c_str(), "", m.memberId.c_str(), 1, 0, 0);
      VIDEO_LIVE(DEBUG, "ConferenceCancelMemberVideo(" << m.memberId << ") ret=" << cancelled);
      // urlIndex is checked against both ends before use: with five addresses 0 to 4 are valid,
      // while -1 or 5 gives an empty address.
      const std::string address = m.urlIndex >= 0 && static_cast<size_t>(m.urlIndex) < m.urls.size()
                                      ? m.urls[m.urlIndex].url
                                      : std::string();
      if (address.empty()) {
        // Nothing to play yet; the start would only fail in the player.
        VIDEO_LIVE(WARN, "SetClientRole: no play address of the teacher " << m.memberId << " yet");
      } else {
        VIDEO_LIVE(DEBUG, "Start teacher stream on player 0: " << m.memberId);
        // No stop is asked for here, because player 0 was already stopped when the audience role
        // was given up.
        StartMemberStream(0, m, address, false);
      }
      SetEnableSyncTimeStamp(true);
    }
  }
  {
    std::lock_guard<std::mutex> guard(m_mtxState);
    m_nClientRole = role;
  }
  const int ret = SdkCalls().SetConferenceLiveClientRole(role);
  if (request_teacher) {
    const int requested =
        SdkCalls().ConferenceRequestMemberVideo(conf.c_str(), "", m.memberId.c_str(), m.view, 1, 320, 240, 0, 0);
    VIDEO_LIVE(DEBUG, "ConferenceRequestMemberVideo(" << m.memberId << ", " << m.view << ", 320, 240) ret="
                                                      << requested);
  }
  return ret == 0;
}

CLIENT_ROLE_TYPE CVideoSdkVantorImpl::GetClientRole() {
  std::lock_guard<std::mutex> guard(m_mtxState);
  return static_cast<CLIENT_ROLE_TYPE>(m_nClientRole);
}

int CVideoSdkVantorImpl::SetupLocalVideo(const VideoCanvas& canvas) {
  VIDEO_LIVE(DEBUG, "SetupLocalVideo(" << canvas.view << ")");
  {
    std::lock_guard<std::mutex> guard(m_mtxState);
    // Kept for StartPreview, which takes its view from here. SetupLocalVideo therefore has to come
    // before the preview.
    m_localCanvas = canvas;
  }
  SdkCalls().SetVideoView(nullptr, canvas.view);
  return 0;
}

// Binds a remote member to a window and starts the video there. With a frame observer registered
// the frames go to the observer instead, so nothing is done; the same holds for a null view. The
// member must already be in the map.
int CVideoSdkVantorImpl::SetupRemoteVideo(const VideoCanvas& canvas) {
  VIDEO_LIVE(DEBUG, "SetupRemoteVideo(" << canvas.view << ", " << canvas.uid << ")");
  if (m_pVideoFrameObserver.load() || !canvas.view) return 0;
  char member[32];
  std::snprintf(member, sizeof member, "%u", canvas.uid);
  _UserMediaMember m;
  if (MediaUserMapFind(member, m) != 0) {
    VIDEO_LIVE(ERROR, "SetupRemoteVideo Error, Not Found Local Member");
    return 0;
  }
  _UserValue value{};
  value.pointer = canvas.view;
  // Stores the view in the map, where later requests for this member, such as those after a role
  // change or a new ssrc, find it. The local copy m was taken before this and still has the old
  // view, so the request below passes canvas.view.
  UpdateUserMediaMap(member, kUserMediaView, value);
  if (GetClientRole() == CLIENT_ROLE_BROADCASTER) {
    const std::string conf = GetChannelName();
    return SdkCalls().ConferenceRequestMemberVideo(conf.c_str(), "", member, canvas.view, 1, 320, 240, 0, 0) == 0 ? 1
                                                                                                                 : 0;
  }
  const std::string address = m.urlIndex >= 0 && static_cast<size_t>(m.urlIndex) < m.urls.size()
                                  ? m.urls[m.urlIndex].url
                                  : std::string();
  // The view is already saved at this point, so an address that comes later finds it in the
  // member's record.
  if (address.empty()) {
    VIDEO_LIVE(WARN, "Not Real SetupRemoteVideo , Because Not Found Rtmp PlayUrl, Save Member View, Wait Rtmp Url");
    return 0;
  }
  VIDEO_LIVE(WARN, "SetupRemoteVideo: the last address is stopped first");
  StartMemberStream(m.memberId == TeacherMemberId() ? 0 : 1, m, address, true);
  return 0;
}

// Holds the observer as a raw pointer, so it must stay alive for as long as it is registered.
// Passing null unregisters it and turns the SDK's frame callback off. Registering also changes how
// remote video is asked for: RequestMemberVideo and StopMemberVideo do nothing without an
// observer.
int CVideoSdkVantorImpl::registerVideoFrameObserver(vantor::IVideoFrameObserver* observer) {
  VIDEO_LIVE(DEBUG, "registerVideoFrameObserver(" << static_cast<void*>(observer) << ")");
  m_pVideoFrameObserver = observer;
  SdkCalls().EnableVideoFrameCallBack(observer != nullptr);
  return 0;
}

int CVideoSdkVantorImpl::StartPreview() {
  void* view = nullptr;
  {
    std::lock_guard<std::mutex> guard(m_mtxState);
    view = m_localCanvas.view;
  }
  const int ret = SdkCalls().StartCameraPreview(0, 640, 480, 0, view);
  VIDEO_LIVE(DEBUG, "StartPreview() ret=" << ret);
  return 0;
}

int CVideoSdkVantorImpl::StopPreview() {
  const int ret = SdkCalls().StopCameraPreview();
  VIDEO_LIVE(DEBUG, "StopPreview() ret=" << ret);
  return 0;
}

// Publishing and stopping are two SDK calls behind one flag. The result says whether the SDK took
// the request.
bool CVideoSdkVantorImpl::EnableLocalVideo(bool enable) {
  const std::string conf = GetChannelName();
  int serial = 0;
  const int ret = enable ? SdkCalls().ConferenceStartPublishVideo(&serial, conf.c_str())
                         : SdkCalls().ConferenceStopPublishVideo(&serial, conf.c_str());
  VIDEO_LIVE(DEBUG, "EnableLocalVideo(" << enable << ")");
  if (ret != 0) VIDEO_LIVE(ERROR, "ret=" << ret);
  return ret == 0;
}

bool CVideoSdkVantorImpl::MuteLocalAudio(bool mute) {
  const std::string conf = GetChannelName();
  int serial = 0;
  const int ret = SdkCalls().ConferenceMuteLocalAudio(&serial, conf.c_str(), mute);
  VIDEO_LIVE(DEBUG, "MuteLocalAudio(" << mute << ") ret=" << ret);
  // The flag follows the SDK: a refused call leaves it alone, so GetMuteLocalAudio returns the
  // last state that was accepted.
  if (ret == 0) {
    std::lock_guard<std::mutex> guard(m_mtxState);
    m_bMuteLocalAudio = mute;
  }
  return ret == 0;
}

bool CVideoSdkVantorImpl::MuteLocalVideo(bool mute) {
  const std::string conf = GetChannelName();
  int serial = 0;
  const int ret = SdkCalls().ConferenceMuteLocalVideo(&serial, conf.c_str(), mute);
  VIDEO_LIVE(DEBUG, "MuteLocalVideo(" << mute << ") ret=" << ret);
  // As with audio, only an accepted change is remembered for GetMuteLocalVideo.
  if (ret == 0) {
    std::lock_guard<std::mutex> guard(m_mtxState);
    m_bMuteLocalVideo = mute;
  }
  return ret == 0;
}

bool CVideoSdkVantorImpl::MuteRemoteAudio(unsigned int uid, bool mute) {
  VIDEO_LIVE(DEBUG, "MuteRemoteAudio(" << uid << ", " << mute << ")");
  SdkCalls().SetSoftSpeak(SdkCalls().GetCurrentCall(), !mute);
  return false;
}

bool CVideoSdkVantorImpl::MuteRemoteVideo(unsigned int uid, bool mute) {
  VIDEO_LIVE(DEBUG, "MuteRemoteVideo(" << uid << ", " << mute << ")");
  char member[32];
  std::snprintf(member, sizeof member, "%u", uid);
  std::string conf;
  void* view = nullptr;
  {
    std::lock_guard<std::mutex> guard(m_mtxState);
    conf = m_strChannelName;
    view = m_localCanvas.view;
  }
  const int ret = mute ? SdkCalls().ConferenceCancelMemberVideo(conf.c_str(), "", member, 1, 0, 0)
                       : SdkCalls().ConferenceRequestMemberVideo(conf.c_str(), "", member, view, 1, 640, 480, 0, 0);
  return ret == 0;
}

int CVideoSdkVantorImpl::SetUrl(unsigned int uid, int, int index) {
  VIDEO_LIVE(DEBUG, "SetUrl(" << uid << ", " << index << ")");
  _UserMediaMember m;
  if (MediaUserMapFind(TeacherMemberId(), m) != 0) {
    VIDEO_LIVE(ERROR, "Can not found member id.");
    return -1;
  }
  if (m.roleId != 2 && m.roleId != 3) {
    VIDEO_LIVE(ERROR, "Unknown role type");
    return -2;
  }
  const std::string address =
      index >= 0 && static_cast<size_t>(index) < m.urls.size() ? m.urls[index].url : std::string();
  // Role 2 plays on player 0 and role 3 on player 1, the same pairing as in SwitchCdnAddress. The
  // player is stopped first because it may still be on the old address.
  StartMemberStream(m.roleId == 2 ? 0 : 1, m, address, true);
  return 0;
}

int CVideoSdkVantorImpl::SetEnableSyncTimeStamp(bool enable) {
  const int ret = SdkCalls().SetEnableSyncTimestamp(enable);
  VIDEO_LIVE(DEBUG, "SetEnableSyncTimeStamp(" << enable << ") ret=" << ret);
  return ret;
}

// Hands a frame from either RTMP player to the observer. The pixels are passed by pointer and not
// copied, so an observer that needs them later should make its own copy.
void CVideoSdkVantorImpl::onMorvaRtmpVideoFrame(morva_media_kit::MorvaVideoFrame& frame, void* userData) {
  vantor::IVideoFrameObserver* observer = m_pVideoFrameObserver.load();
  if (!observer) return;
  vantor::IVideoFrameObserver::VideoFrame out;
  out.frameType = frame.type;
  out.width = frame.width;
  out.height = frame.height;
  // The kit's reserved words stand where the strides and planes are.
  out.strideY = frame.reserved[0];
  out.strideU = frame.reserved[1];
  out.strideV = frame.reserved[2];
  out.pixels = frame.data;
  out.pixelBytes = frame.size;
  out.rotation = frame.rotation;
  out.timestampMs = frame.timestamp;
  const char* user = static_cast<const char*>(userData);
  // The user data is the text buffer that StartMemberStream filled with the member's uid. At most
  // 64 characters are read, and a null pointer gives uid 0.
  observer->onRenderVideoFrame(user ? Uid(Field(user, 64)) : 0, out);
}

bool CVideoSdkVantorImpl::onCaptureVideoFrame(vantor_live_kit::IVideoFrameObserver::VideoFrame&) { return false; }

// The live kit's counterpart of onMorvaRtmpVideoFrame: it fills the same frame type, but the uid
// comes as a number and the observer's answer is returned. Without an observer the answer is
// false.
bool CVideoSdkVantorImpl::onRenderVideoFrame(vantor_live_kit::IVideoFrameObserver::VideoFrame& frame, int userData) {
  vantor::IVideoFrameObserver* observer = m_pVideoFrameObserver.load();
  if (!observer) return false;
  vantor::IVideoFrameObserver::VideoFrame out;
  out.frameType = frame.type;
  out.width = frame.width;
  out.height = frame.height;
  // The kit's reserved words stand where the strides and planes are.
  out.strideY = frame.reserved[0];
  out.strideU = frame.reserved[1];
  out.strideV = frame.reserved[2];
  out.pixels = frame.buffer;
  out.pixelBytes = frame.bufferSize;
  out.rotation = frame.rotation;
  out.timestampMs = frame.renderTimeMs;
  return observer->onRenderVideoFrame(static_cast<unsigned int>(userData), out);
}

int CVideoSdkVantorImpl::addPublishStreamUrl(const char* url, bool transcoding) {
  VIDEO_LIVE(DEBUG, "addPublishStreamUrl(" << WithoutQuery(url) << ", " << transcoding << ")");
  return -1;
}

int CVideoSdkVantorImpl::setLiveTranscoding(unsigned int uid, bool enable, const char* backgroundImageUrl) {
  VIDEO_LIVE(DEBUG, "setLiveTranscoding(" << uid << ", " << enable << ", " << WithoutQuery(backgroundImageUrl) << ")");
  return -1;
}

void CVideoSdkVantorImpl::Initialize(IVideoSdkEventHandler* handler) {
  VIDEO_LIVE(DEBUG, "Initialize(" << static_cast<void*>(handler) << ")");
  // A null handler is ignored and leaves the earlier one in place, so Initialize can replace a
  // handler but not remove it.
  if (handler) m_pEventHandler = handler;
}

std::string CVideoSdkVantorImpl::GetChannelName() {
  std::lock_guard<std::mutex> guard(m_mtxState);
  return m_strChannelName;
}
bool CVideoSdkVantorImpl::GetMuteLocalAudio() {
  std::lock_guard<std::mutex> guard(m_mtxState);
  return m_bMuteLocalAudio;
}
bool CVideoSdkVantorImpl::GetMuteLocalVideo() {
  std::lock_guard<std::mutex> guard(m_mtxState);
  return m_bMuteLocalVideo;
}
bool CVideoSdkVantorImpl::LocalVideoPreview(void*, bool) {
  VIDEO_LIVE(DEBUG, "LocalVideoPreview()");
  return false;
}
int CVideoSdkVantorImpl::OnRepeatedStall(int value) {
  VIDEO_LIVE(DEBUG, "OnRepeatedStall(" << value << ")");
  return 0;
}

void CVideoSdkVantorImpl::onAudioEnergyFeedback(int averageEnergy) {
  // Looks the logger up by name instead of using logger_, so nothing of the instance is needed
  // here. log4cplus returns the same logger for the same name.
  log4cplus::Logger logger = log4cplus::Logger::getInstance("Vantor");
  LOG4CPLUS_DEBUG(logger, "onAudioEnergyFeedback(averageEnergy:" << averageEnergy << ")");
  IVideoSdkEventHandler* handler = Handler();
  if (!handler) return;
  LOG4CPLUS_DEBUG(logger, "onAudioEnergyFeedback first");
  // The callback takes an array, so the one value is sent as a list of one speaker with uid 0 and
  // a total volume of 255.
  AudioVolumeInfo speaker;
  speaker.uid = 0;
  speaker.volume = static_cast<uint32_t>(averageEnergy);
  handler->onAudioInputVolumeIndication(&speaker, 1, 255);
}

void CVideoSdkVantorImpl::onRemoteVideoRatio(const char* uid, int width, int height, int, const char*) {
  LOG4CPLUS_DEBUG(log4cplus::Logger::getInstance("Vantor"),
                  "onRemoteVideoRatio(uid: " << Text(uid) << ", widht: " << width << ", height: " << height << ")");
}

// Maps a filter value to a trace flag for the conference SDK and a level for the live kit's log.
// Filter 14, for example, gives flag 11 and level 3; a value not listed gives 0 for both. The
// result is kept for LastLogSetting.
bool CVideoSdkVantorImpl::SetLogFilter(unsigned int filter, const char* logPath) {
  LOG4CPLUS_INFO(logger_, "Adapter version: " << kAdapterVersion);
  int flag = 0;
  int level = 0;
  switch (filter) {
    case 2063: flag = 25; level = 3; break;
    case 15: flag = 15; level = 3; break;
    case 14: flag = 11; level = 3; break;
    case 12: flag = 10; level = 2; break;
    case 8: flag = 10; level = 1; break;
    default: break;
  }
  const std::string path = Text(logPath);
  SdkCalls().SetTraceFlag(flag, logPath);
  // Beside the log path, whichever separator it uses.
  const std::string kit_file = path.empty() ? std::string() : CLogManager::DirectoryOf(path) + "rtmp_log.log";
  VIDEO_LIVE(DEBUG, "SetLogFilter(" << filter << ", " << path << ") trace flag " << flag << ", live kit log "
                                    << kit_file << " level " << level);
  vantor_live_kit::RtmpLiveKitLog::SetTraceLog(kit_file.c_str(),
                                               static_cast<vantor_live_kit::RtmpLiveKitLogLevel>(level));
  std::lock_guard<std::mutex> guard(m_mtxState);
  last_log_ = LogSetting{flag, kit_file, level};
  return true;
}

// Builds "adapter#compile date and time | SDK version" in a member buffer. The returned pointer
// belongs to the instance: the next call rewrites the text, and it is gone after
// DestroySdkInstance. A text longer than the buffer is cut off.
const char* CVideoSdkVantorImpl::GetSDKVersion() {
  const char* sdk = SdkCalls().GetSDKVersion();
  std::lock_guard<std::mutex> guard(m_mtxState);
  std::snprintf(version_, sizeof version_, "%s#%s %s | %s", kAdapterVersion, __DATE__, __TIME__,
                sdk ? sdk : "no version");
  return version_;
}

CVideoSdkVantorImpl::LogSetting CVideoSdkVantorImpl::LastLogSetting() {
  std::lock_guard<std::mutex> guard(m_mtxState);
  return last_log_;
}

std::string CVideoSdkVantorImpl::PlayerUser(int index) {
  std::lock_guard<std::mutex> guard(m_mtxState);
  // The mask keeps the index inside the two-entry array: 0 and 1 stay as they are, 2 becomes 0 and
  // 3 becomes 1.
  return Field(m_szPlayerUser[index & 1]);
}

void CVideoSdkVantorImpl::SetPlayerUserForTesting(int index, const std::string& member) {
  std::lock_guard<std::mutex> guard(m_mtxState);
  std::snprintf(m_szPlayerUser[index & 1], sizeof m_szPlayerUser[0], "%s", member.c_str());
}

bool CVideoSdkVantorImpl::InChannel() {
  std::lock_guard<std::mutex> guard(m_mtxState);
  return m_bInChannel;
}

std::string CVideoSdkVantorImpl::TeacherMemberId() {
  std::lock_guard<std::mutex> guard(m_mtxState);
  return m_strTeacherMemberId;
}

// Stops a player if it has ever been started; it reads m_pPlayer directly, because Player() would
// create one just to stop it. m_mtxPlayer keeps a stop from running in the middle of
// StartMemberStream. That function takes m_mtxState while it holds m_mtxPlayer, so never call this
// with m_mtxState held.
void CVideoSdkVantorImpl::StopPlayer(int index) {
  std::lock_guard<std::mutex> guard(m_mtxPlayer);
  VIDEO_LIVE(DEBUG, "Stop player " << index);
  if (m_pPlayer[index]) m_pPlayer[index]->Stop();
}

bool CVideoSdkVantorImpl::IsSelf(const char* memberId) {
  std::lock_guard<std::mutex> guard(m_mtxState);
  // The null test comes first because comparing a std::string with a null pointer is undefined.
  // The ids are compared as text with the decimal uid from JoinChannel.
  return memberId && m_strUid == memberId;
}

// ---- the member media map ----

int CVideoSdkVantorImpl::MediaUserMapInsert(const std::string& key, const _UserMediaMember& member) {
  if (key.empty()) return -1;
  std::lock_guard<std::mutex> guard(m_mtxUserMedia);
  // emplace keeps an existing entry, so the old record has to go first for the new one to take its
  // place.
  m_mapUserMedia.erase(key);
  if (!m_mapUserMedia.emplace(key, member).second) {
    VIDEO_LIVE(ERROR, "MediaUserMapInsert(key:" << key << ") Error");
    return -1;
  }
  return 0;
}

// Copies the record out, so the caller can use it without the lock; changes to the copy don't
// reach the map. When the key is missing it returns -1 and leaves member untouched.
int CVideoSdkVantorImpl::MediaUserMapFind(const std::string& key, _UserMediaMember& member) {
  std::lock_guard<std::mutex> guard(m_mtxUserMedia);
  auto it = m_mapUserMedia.find(key);
  if (it == m_mapUserMedia.end()) {
    VIDEO_LIVE(ERROR, "MediaUserMapFind(key:" << key << ") Not Found");
    return -1;
  }
  member = it->second;
  return 0;
}

// Changes one part of a stored record in place. The type says which part of value is read: pointer
// for the view, text for the ssrc and the address. A caller must fill in the matching one.
int CVideoSdkVantorImpl::UpdateUserMediaMap(const std::string& key, _UserMediaValueType type,
                                            const _UserValue& value) {
  std::lock_guard<std::mutex> guard(m_mtxUserMedia);
  auto it = m_mapUserMedia.find(key);
  if (it == m_mapUserMedia.end()) {
    VIDEO_LIVE(ERROR, "UpdateUserMediaMap(key:" << key << ") Not Found");
    return -1;
  }
  _UserMediaMember& member = it->second;
  switch (type) {
    case kUserMediaView:
      member.view = value.pointer;
      break;
    case kUserMediaVideoSsrc:
      member.videoSsrc = Field(value.text);
      break;
    case kUserMediaUrl:
      // A record without addresses gets five empty slots first, so there is a place to write to.
      // The address goes into the slot at urlIndex, the one that the play functions read.
      if (member.urls.empty()) member.urls.resize(5);
      if (member.urlIndex >= 0 && static_cast<size_t>(member.urlIndex) < member.urls.size())
        member.urls[member.urlIndex].url = Field(value.text);
      break;
  }
  return 0;
}

bool CVideoSdkVantorImpl::MediaUserMapExist(const std::string& key) {
  std::lock_guard<std::mutex> guard(m_mtxUserMedia);
  return m_mapUserMedia.count(key) != 0;
}

void CVideoSdkVantorImpl::MediaUserMapErase(const std::string& key) {
  std::lock_guard<std::mutex> guard(m_mtxUserMedia);
  m_mapUserMedia.erase(key);
}

void CVideoSdkVantorImpl::MediaUserMapClear() {
  std::lock_guard<std::mutex> guard(m_mtxUserMedia);
  m_mapUserMedia.clear();
}

// Gives a snapshot, so a caller can go through the members without blocking the callbacks that
// change the map.
std::map<std::string, _UserMediaMember> CVideoSdkVantorImpl::MediaUserMapCopy() {
  std::lock_guard<std::mutex> guard(m_mtxUserMedia);
  return m_mapUserMedia;
}

// Only role 2 becomes broadcaster. Any other value, such as 3 or one not known here, counts as
// audience.
int CVideoSdkVantorImpl::ConfRoleToClientRole(int roleId) {
  return roleId == kTeacherRoleId ? CLIENT_ROLE_BROADCASTER : CLIENT_ROLE_AUDIENCE;
}

namespace {
std::mutex g_random_lock;
std::function<uint32_t()> g_random_for_testing;  // guarded by g_random_lock
}  // namespace

// Sets the source of the next draws; an empty function brings the built-in generator back. The
// function is called while g_random_lock is held, so it must not call SetRandomForTesting itself.
void CVideoSdkVantorImpl::SetRandomForTesting(std::function<uint32_t()> next) {
  std::lock_guard<std::mutex> guard(g_random_lock);
  g_random_for_testing = std::move(next);
}

// Picks an index with a chance that grows with its weight. With weights 30 and 70 and a random
// value of 250, the draw is 250 % 100 = 50; that is above 30, so 30 is taken off, and the
// remaining 20 fits into 70, which gives index 1. An empty list also gives 0, so the caller has to
// check the index against its own list.
int CVideoSdkVantorImpl::GetRandomIndexByWeight(const std::vector<int>& weights) {
  if (weights.empty()) return 0;
  // Summed in 64 bits, so that many large int weights don't overflow.
  long long total = 0;
  for (int weight : weights) total += weight;
  // The draw takes a remainder by the total.
  if (total <= 0) return 0;
  uint32_t next = 0;
  {
    std::lock_guard<std::mutex> guard(g_random_lock);
    if (g_random_for_testing) {
      next = g_random_for_testing();
    } else {
      std::mt19937 generator(static_cast<uint32_t>(std::time(nullptr)));
      next = generator();
    }
  }
  long long draw = static_cast<long long>(next % static_cast<unsigned long long>(total));
  for (size_t i = 0; i < weights.size(); ++i) {
    if (draw <= weights[i]) return static_cast<int>(i);
    draw -= weights[i];
  }
  return -1;
}

// Starts a member's video for the frame observer, by the route the current role uses: a conference
// request for a broadcaster, an RTMP player for the audience. It returns 1 when the request was
// accepted or the player was told to start, and 0 otherwise. The member must already be in the
// map.
int CVideoSdkVantorImpl::RequestMemberVideo(const std::string& memberId) {
  VIDEO_LIVE(DEBUG, "RequestMemberVideo(" << memberId << ")");
  if (!m_pVideoFrameObserver.load()) {
    VIDEO_LIVE(WARN, "observer is null, not register video callback, return");
    return 0;
  }
  _UserMediaMember m;
  if (MediaUserMapFind(memberId, m) != 0) {
    VIDEO_LIVE(ERROR, "RequestMemberVideo Error, Not Found Local Media Member " << memberId);
    return 0;
  }
  if (GetClientRole() == CLIENT_ROLE_BROADCASTER) {
    const std::string conf = GetChannelName();
    // The view is null because the frames go to the observer and not into a window.
    return SdkCalls().ConferenceRequestMemberVideo(conf.c_str(), "", memberId.c_str(), nullptr, 1, 320, 240, 0, 0) == 0
               ? 1
               : 0;
  }
  const std::string address = m.urlIndex >= 0 && static_cast<size_t>(m.urlIndex) < m.urls.size()
                                  ? m.urls[m.urlIndex].url
                                  : std::string();
  // Not final: when the member's address arrives, HandleLive stores it and calls this method
  // again.
  if (address.empty()) {
    VIDEO_LIVE(WARN, "Not Real RequestMemberVideo(RTMP) , Because Not Found Rtmp PlayUrl, Wait The Member Rtmp Url, "
                     "return");
    return 0;
  }
  VIDEO_LIVE(WARN, "RequestMemberVideo: the last address is stopped first");
  // The teacher has player 0 to itself. All other members share player 1, so starting one of them
  // replaces the one played before.
  StartMemberStream(memberId == TeacherMemberId() ? 0 : 1, m, address, true);
  VIDEO_LIVE(DEBUG, "RequestMemberVideo(RTMP) Success");
  return 1;
}

// Undoes RequestMemberVideo by the same route. It looks the member up in the map, so callers have
// to stop first and erase the record afterwards.
int CVideoSdkVantorImpl::StopMemberVideo(const std::string& memberId) {
  VIDEO_LIVE(DEBUG, "StopMemberVideo(" << memberId << ")");
  if (!m_pVideoFrameObserver.load()) {
    VIDEO_LIVE(WARN, "observer is null, not register video callback, return");
    return 0;
  }
  _UserMediaMember m;
  if (MediaUserMapFind(memberId, m) != 0) {
    VIDEO_LIVE(ERROR, "StopMemberVideo Error, Not Found Local Media Member " << memberId);
    return 0;
  }
  if (GetClientRole() == CLIENT_ROLE_BROADCASTER) {
    const std::string conf = GetChannelName();
    return SdkCalls().ConferenceCancelMemberVideo(conf.c_str(), "", memberId.c_str(), 1, 0, 0) == 0 ? 1 : 0;
  }
  if (memberId == TeacherMemberId()) {
    // For the log only. The index is forced into range: -1 becomes 0, and 7 with five addresses
    // becomes 2; an empty list is caught before the division.
    VIDEO_LIVE(DEBUG, "StopMemberVideo PlayUrl="
                          << WithoutQuery(m.urls.empty() ? "" : m.urls[std::max(0, m.urlIndex) % m.urls.size()].url.c_str()));
    StopPlayer(0);
  } else {
    StopPlayer(1);
  }
  return 1;
}

// Points one player at a member's address and starts it. The lock order is m_mtxPlayer, then
// m_mtxState, and other code that needs both must keep it. Pass stopFirst when the player may
// still be running; SwitchCdnAddress passes false because it has already stopped it.
void CVideoSdkVantorImpl::StartMemberStream(int index, const _UserMediaMember& m, const std::string& address,
                                            bool stopFirst) {
  std::lock_guard<std::mutex> guard(m_mtxPlayer);
  morva_media_kit::MorvaPlayer* player = Player(index);
  if (stopFirst) player->Stop();
  {
    std::lock_guard<std::mutex> state(m_mtxState);
    std::memset(m_szPlayerUser[index], 0, sizeof m_szPlayerUser[index]);
    // The uid is written into a buffer of the instance, since the player's callbacks get its
    // address as user data and it must outlive this call. PlayerUser reads the same buffer under
    // m_mtxState.
    std::snprintf(m_szPlayerUser[index], sizeof m_szPlayerUser[index], "%u", Uid(m.memberId));
    m_pPlayerCallback[index]->userData = m_szPlayerUser[index];
  }
  // Set before Start, so the first frames and states already come with the new member's uid.
  player->SetPlayerCallback(m_pPlayerCallback[index].get());
  // The SDK is told the address of the teacher's stream only; player 1 doesn't affect it.
  if (index == 0) SdkCalls().SetPulvarCDN(address.c_str());
  VIDEO_LIVE(DEBUG, "Start player " << index << " member " << m.memberId << " " << WithoutQuery(address.c_str()));
  player->Start(static_cast<morva_pulvar::MorvaRole>(index == 0 ? 2 : 1), m.memberId.c_str(), address.c_str(), 0,
                false);
}

// Reacts to state changes of the teacher's player. While it plays, the timestamp sync is on; any
// other state turns the sync off before it is handled. State 6 then moves to another address, and
// an error stops the player.
void CVideoSdkVantorImpl::onMOrvaRtmpStatus(morva_media_kit::MorvaPlayerState state, int, const char*,
                                            void* userData) {
  const std::string user = userData ? Field(static_cast<const char*>(userData), 64) : std::string();
  const std::string first = PlayerUser(0);
  if (state == morva_media_kit::kMorvaPlayerPlaying) {
    VIDEO_LIVE(DEBUG, "Play " << user << " url success.");
    // Compared with the member now set for player 0, so a late report for an earlier member
    // doesn't switch the sync.
    if (user == first) {
      VIDEO_LIVE(DEBUG, "Start sync time stamp.");
      SdkCalls().SetEnableSyncTimestamp(true);
    }
    return;
  }
  if (user == first) {
    VIDEO_LIVE(DEBUG, "Stop sync time stamp.");
    SdkCalls().SetEnableSyncTimestamp(false);
  }
  if (state == 6) {
    SwitchCdnAddress(user);
  } else if (state == morva_media_kit::kMorvaPlayerError) {
    StopPlayer(user == first ? 0 : 1);
  }
}

// Replaces the address in use by another from the member's list. It drops the current one from a
// copy of the record, stops the player for the member's role, draws from what is left by weight
// and starts that. With weights 10, 20, 30 and urlIndex 1, the draw is between 10 and 30, and
// index 1 then means the former third address.
void CVideoSdkVantorImpl::SwitchCdnAddress(const std::string& memberId) {
  _UserMediaMember copy;
  if (MediaUserMapFind(memberId, copy) != 0) {
    VIDEO_LIVE(ERROR, "Can not found member id.");
    return;
  }
  if (copy.urlIndex >= 0 && static_cast<size_t>(copy.urlIndex) < copy.urls.size())
    copy.urls.erase(copy.urls.begin() + copy.urlIndex);
  int index = 0;
  const char* who = nullptr;
  if (copy.roleId == 2) {
    VIDEO_LIVE(DEBUG, "Change teacher CDN address.");
    StopPlayer(0);
    who = "teacher";
  } else if (copy.roleId == 3) {
    VIDEO_LIVE(DEBUG, "Change student CDN address.");
    StopPlayer(1);
    who = "student";
    index = 1;
  } else {
    // Any other role has no player assigned, so nothing is stopped or started.
    return;
  }
  std::vector<int> weights;
  for (const _UserMediaUrl& url : copy.urls) weights.push_back(url.weight);
  const int picked = GetRandomIndexByWeight(weights);
  // Catches the case where the last address was just dropped: the draw returns 0 for an empty
  // list, and 0 is not below a size of 0. The player then stays stopped.
  if (picked < 0 || static_cast<size_t>(picked) >= copy.urls.size()) {
    VIDEO_LIVE(ERROR, "Get " << who << " rtmp index error, index is " << picked << " size is " << copy.urls.size());
    return;
  }
  VIDEO_LIVE(DEBUG, "New " << who << " CDN address " << picked);
  copy.urlIndex = picked;
  StartMemberStream(index, copy, copy.urls[picked].url, false);
}

void CVideoSdkVantorImpl::onMorvaRtmpSyncTime(uint64_t timestamp) { SdkCalls().SetSyncTimestamp(timestamp); }

// ---- conference callbacks ----

void CVideoSdkVantorImpl::onMemberJoinConference(unsigned int, int reason, const _QuvConfInfo*, const char* json) {
  // Held until the function returns, so the instance can't be deleted while it or the handler is
  // still at work. The other conference callbacks do the same.
  std::shared_lock<std::shared_mutex> live(g_life);
  CVideoSdkVantorImpl* self = m_pInstance.load();
  IVideoSdkEventHandler* handler = Handler();
  if (!self || !handler) return;
  VIDEO_LIVE_OF(self, DEBUG, "onMemberJoinConference(" << reason << ")");
  // 200 is the success code in these callbacks. Any other code goes to the handler as an error,
  // with the JSON text or "null" as the message.
  if (reason != 200) {
    handler->onError(reason, json ? json : "null");
    return;
  }
  std::string conf;
  unsigned int uid = 0;
  {
    std::lock_guard<std::mutex> guard(self->m_mtxState);
    conf = self->m_strChannelName;
    uid = self->m_nUid;
  }
  int serial = 0;
  // Asks for the members already in the channel. They arrive separately, in
  // onGetConferenceMemberInfoList.
  const int ret = SdkCalls().GetConferenceMemberInfoList(&serial, conf.c_str(), -1, -1);
  VIDEO_LIVE_OF(self, DEBUG, "GetConferenceMemberInfoList(" << conf << ", -1, -1) ret=" << ret);
  {
    std::lock_guard<std::mutex> guard(self->m_mtxState);
    // Set before the handler is told, so a handler that calls SetClientRole or InChannel from
    // onJoinChannelSuccess already finds the channel joined.
    self->m_bInChannel = true;
  }
  handler->onJoinChannelSuccess(conf.c_str(), uid, 0);
}

void CVideoSdkVantorImpl::onMemberQuitConference(unsigned int, int reason, const char* json) {
  std::shared_lock<std::shared_mutex> live(g_life);
  CVideoSdkVantorImpl* self = m_pInstance.load();
  IVideoSdkEventHandler* handler = Handler();
  if (!self || !handler) return;
  VIDEO_LIVE_OF(self, DEBUG, "onMemberQuitConference(" << reason << ")");
  if (reason == 200) {
    handler->onLeaveChannel(RtcStats_());
  } else {
    handler->onError(reason, json ? json : "null");
  }
}

void CVideoSdkVantorImpl::onClassLiveErrorOther(const char* confId, int reason, const char* message) {
  std::shared_lock<std::shared_mutex> live(g_life);
  CVideoSdkVantorImpl* self = m_pInstance.load();
  IVideoSdkEventHandler* handler = Handler();
  if (!self) return;
  VIDEO_LIVE_OF(self, DEBUG, "onClassLiveErrorOther(" << Text(confId) << ", " << reason << ")");
  if (handler) handler->onError(reason, message ? message : "null");
}

void CVideoSdkVantorImpl::onMediaVideoStream(const char* memberId, const uint8_t* data, int length, int width,
                                             int height, int) {
  std::shared_lock<std::shared_mutex> live(g_life);
  CVideoSdkVantorImpl* self = m_pInstance.load();
  if (!self) return;
  vantor::IVideoFrameObserver* observer = self->m_pVideoFrameObserver.load();
  if (!observer) return;
  vantor::IVideoFrameObserver::VideoFrame frame;
  frame.width = width;
  frame.height = height;
  // The cast only fits the pointer to the frame type; the data is the SDK's own and is not copied.
  // Strides and rotation are not set here and keep the defaults of VideoFrame.
  frame.pixels = const_cast<uint8_t*>(data);
  frame.pixelBytes = length;
  observer->onRenderVideoFrame(Uid(Text(memberId)), frame);
}

// Follows a role change reported by the SDK. A member who has become broadcaster gets the
// teacher's video through the conference, unless that member is the teacher. The handler is told
// last, after the request has been sent.
void CVideoSdkVantorImpl::onClientRoleChange(int oldRole, int newRole) {
  std::shared_lock<std::shared_mutex> live(g_life);
  CVideoSdkVantorImpl* self = m_pInstance.load();
  if (!self) return;
  VIDEO_LIVE_OF(self, DEBUG, "onClientRoleChange(" << oldRole << ", " << newRole << ")");
  std::string uid, teacher, conf;
  {
    std::lock_guard<std::mutex> guard(self->m_mtxState);
    uid = self->m_strUid;
    teacher = self->m_strTeacherMemberId;
    conf = self->m_strChannelName;
  }
  if (oldRole == CLIENT_ROLE_AUDIENCE && newRole == CLIENT_ROLE_BROADCASTER && uid != teacher) {
    _UserMediaMember m;
    self->MediaUserMapFind(teacher, m);
    const int ret =
        SdkCalls().ConferenceRequestMemberVideo(conf.c_str(), "", m.memberId.c_str(), m.view, 1, 320, 240, 0, 0);
    VIDEO_LIVE_OF(self, DEBUG, "SetClientRole ConferenceRequestMemberVideo nRet=" << ret);
  }
  if (IVideoSdkEventHandler* handler = Handler()) handler->onClientRoleChange(oldRole, newRole);
}

// Rebuilds the member map from a full list: the old map goes first, so a valid but empty list
// leaves it empty. Each remote member with online media is stored, requested if an observer is
// registered, and then reported to the handler.
void CVideoSdkVantorImpl::onGetConferenceMemberInfoList(unsigned int, int reason, const char*, int count,
                                                        const _QuvConferenceMemberInfo* members, const char* json) {
  std::shared_lock<std::shared_mutex> live(g_life);
  CVideoSdkVantorImpl* self = m_pInstance.load();
  if (!self) return;
  IVideoSdkEventHandler* handler = Handler();
  if (reason != 200) {
    VIDEO_LIVE_OF(self, ERROR, "onGetConferenceMemberInfoList Error");
    if (handler) handler->onError(reason, json ? json : "null");
    return;
  }
  self->MediaUserMapClear();
  if (count <= 0 || !members) return;
  unsigned int own = 0;
  {
    std::lock_guard<std::mutex> guard(self->m_mtxState);
    own = self->m_nUid;
  }
  for (int i = 0; i < count; ++i) {
    const _QuvConferenceMemberInfo& entry = members[i];
    // Members whose media is offline are left out; HandleMemberInfoUpdate adds them once they come
    // online.
    if (!Has(entry.state, kStateMediaOnline)) continue;
    const std::string id = Field(entry.memberId);
    // Noted before the test for the own uid, so the teacher's own client knows that it is the
    // teacher. It must also come before RequestMemberVideo, which chooses player 0 by this id.
    if (entry.roleId == kTeacherRoleId) {
      std::lock_guard<std::mutex> guard(self->m_mtxState);
      self->m_strTeacherMemberId = id;
    }
    if (Uid(id) == own) {
      VIDEO_LIVE_OF(self, DEBUG, "onGetConferenceMemberInfoList member " << id << " is myself");
      continue;
    }
    // A member listed twice is stored and reported once, with the data of its first entry.
    if (self->MediaUserMapExist(id)) continue;
    _UserMediaMember record;
    record.memberId = id;
    // The count comes from the SDK and is limited to 0 to 5 before the array is read: 7 becomes 5
    // and -2 becomes 0.
    const int urls = std::max(0, std::min<int>(entry.urls1Count, 5));
    for (int u = 0; u < urls; ++u) record.urls.push_back({Field(entry.urls1[u].url), entry.urls1[u].weight});
    if (record.urls.empty()) record.urls.resize(5);
    record.roleId = entry.roleId;
    // Has to come before the request, which finds the member and its address in the map.
    self->MediaUserMapInsert(id, record);
    if (self->m_pVideoFrameObserver.load()) self->RequestMemberVideo(id);
    if (handler) {
      const unsigned int uid = Uid(id);
      // The join is reported first, so the handler knows the user when the camera and mute states
      // follow. A state of 0x100104 is reported as camera on, video muted and audio not muted.
      handler->onUserJoined(uid, -1, ConfRoleToClientRole(entry.roleId));
      handler->onUserEnableLocalVideo(uid, Has(entry.state, kStateCamera));
      handler->onUserMuteVideo(uid, Has(entry.state, kStateVideoMuted));
      handler->onUserMuteAudio(uid, Has(entry.state, kStateAudioMuted));
    }
  }
}

// Entry point for changes during a conference, sorted by type. While in a channel, a notification
// for another conference is dropped; before the join is confirmed there is no such check.
void CVideoSdkVantorImpl::onReceivedConferenceNotification(const _QuvConfNtyMsg* notification, const char*) {
  std::shared_lock<std::shared_mutex> live(g_life);
  CVideoSdkVantorImpl* self = m_pInstance.load();
  if (!self) return;
  if (notification) {
    // The lock ends with this block. The handlers below lock m_mtxState again, which would
    // deadlock if it were still held.
    std::lock_guard<std::mutex> guard(self->m_mtxState);
    const std::string conf = Field(notification->confId);
    if (self->m_bInChannel && conf != self->m_strChannelName) {
      VIDEO_LIVE_OF(self, ERROR, "onReceivedConferenceNotification, confID is " << conf << " current confID is "
                                                                               << self->m_strChannelName);
      return;
    }
  }
  if (!notification) return;
  const _QuvConfNtyMsg& n = *notification;
  // A running number that ties together the log lines of one notification.
  const int number = ++self->notification_number_;
  switch (n.type) {
    case 3: {
      VIDEO_LIVE_OF(self, DEBUG, "[" << number << "] MemberQuit " << Field(n.memberId));
      IVideoSdkEventHandler* handler = Handler();
      if (!handler) return;
      const std::string id = Field(n.memberId);
      self->MediaUserMapErase(id);
      handler->onUserOffline(Uid(id), USER_OFFLINE_BECOME_AUDIENCE);
      break;
    }
    case 4:
      VIDEO_LIVE_OF(self, DEBUG, "[" << number << "] KickMember");
      self->HandleKicked(number, n);
      break;
    case 5:
      self->HandleMemberUpdate(number, n);
      break;
    case 17:
      self->HandleLive(number, n);
      break;
    default:
      break;
  }
}

// Removes kicked members from the map and reports them offline. A member no longer in the map can
// still be on player 1, in which case that player is stopped. A null member list skips the loop.
void CVideoSdkVantorImpl::HandleKicked(int number, const _QuvConfNtyMsg& n) {
  for (int i = 0; n.kickedMembers && i < n.kickedMemberCount; ++i) {
    const std::string id = Field(n.kickedMembers[i].memberId);
    if (IsSelf(id.c_str())) {
      VIDEO_LIVE(DEBUG, "[" << number << "] Be Kicked Is Self, Now Do What?");
      return;
    }
    if (MediaUserMapExist(id)) {
      VIDEO_LIVE(DEBUG, "[" << number << "] Member " << id << " is kicked, its media goes offline");
      MediaUserMapErase(id);
      if (IVideoSdkEventHandler* handler = Handler()) handler->onUserOffline(Uid(id), USER_OFFLINE_BECOME_AUDIENCE);
    } else if (PlayerUser(1) == id) {
      StopPlayer(1);
    }
  }
}

// Splits member updates by action: -1 carries new member data, the named actions report camera and
// mute changes, and everything else goes to HandleLive, which is how start and stop live also
// arrive here.
void CVideoSdkVantorImpl::HandleMemberUpdate(int number, const _QuvConfNtyMsg& n) {
  if (n.action == -1) {
    VIDEO_LIVE(DEBUG, "[" << number << "] updateMemberInfo");
    HandleMemberInfoUpdate(number, n);
    return;
  }
  const char* name = nullptr;
  // This switch names the action for the log and also decides what stays here. A new action needs
  // a case in both switches: without one here it goes to HandleLive, and without one below it is
  // only logged.
  switch (n.action) {
    case 5: name = "KControlMuteVoice"; break;
    case 6: name = "KControlUnMuteVoice"; break;
    case 12: name = "CloseCamera"; break;
    case 13: name = "OpenCamera"; break;
    case 15: name = "KControlMuteVideo"; break;
    case 16: name = ""; break;
    case 51: name = "UpdateMemberMediaState"; break;
    default:
      HandleLive(number, n);
      return;
  }
  VIDEO_LIVE(DEBUG, "[" << number << "] " << name);
  if (IsSelf(n.memberId)) {
    VIDEO_LIVE(DEBUG, "[" << number << "] onReceivedConferenceNotification() is self notify");
    return;
  }
  IVideoSdkEventHandler* handler = Handler();
  if (!handler) return;
  for (int i = 0; n.members && i < n.memberCount; ++i) {
    const ConfNotifyMember& member = n.members[i];
    if (!Has(member.state, kStateMediaOnline)) continue;
    const unsigned int uid = Uid(Field(member.memberId));
    switch (n.action) {
      // Actions 5 and 51 report what the member's state bits say, while 6, 12, 13, 15 and 16
      // report the value that the action itself implies.
      case 5: handler->onUserMuteAudio(uid, Has(member.state, kStateAudioMuted)); break;
      case 6: handler->onUserMuteAudio(uid, false); break;
      case 12: handler->onUserEnableLocalVideo(uid, false); break;
      case 13: handler->onUserEnableLocalVideo(uid, true); break;
      case 15: handler->onUserMuteVideo(uid, true); break;
      case 16: handler->onUserMuteVideo(uid, false); break;
      case 51:
        handler->onUserEnableLocalVideo(uid, Has(member.state, kStateCamera));
        handler->onUserMuteVideo(uid, Has(member.state, kStateVideoMuted));
        handler->onUserMuteAudio(uid, Has(member.state, kStateAudioMuted));
        break;
      default: break;
    }
  }
}

// Compares each reported member with the map. A known member that went offline is stopped, removed
// and reported; a known one still online gets its ssrc brought up to date; an unknown one that is
// online is added. An unknown member that is offline needs nothing.
void CVideoSdkVantorImpl::HandleMemberInfoUpdate(int number, const _QuvConfNtyMsg& n) {
  for (int i = 0; n.members && i < n.memberCount; ++i) {
    const ConfNotifyMember& member = n.members[i];
    const std::string id = Field(member.memberId);
    if (IsSelf(id.c_str())) {
      VIDEO_LIVE(DEBUG, "[" << number << "] The member " << id << " is myself, continue");
      continue;
    }
    const bool online = Has(member.state, kStateMediaOnline);
    const std::string ssrc = Field(member.videoSsrc);
    if (MediaUserMapExist(id)) {
      if (!online) {
        // Stopping comes before erasing because StopMemberVideo needs the record to find the
        // member.
        StopMemberVideo(id);
        MediaUserMapErase(id);
        if (IVideoSdkEventHandler* handler = Handler())
          handler->onUserOffline(Uid(id), USER_OFFLINE_BECOME_AUDIENCE);
        continue;
      }
      _UserMediaMember record;
      if (MediaUserMapFind(id, record) != 0) {
        VIDEO_LIVE(ERROR, "[" << number << "] UpdateMember(Action=-1) Error, Not Found Local Member");
        return;
      }
      // A new ssrc means a new video stream, so the video is requested again with the view saved
      // in the record. An unchanged ssrc causes no request.
      if (record.videoSsrc != ssrc) {
        VIDEO_LIVE(DEBUG, "[" << number << "] member " << id << " video ssrc " << record.videoSsrc << " -> " << ssrc);
        const std::string conf = GetChannelName();
        const int ret =
            SdkCalls().ConferenceRequestMemberVideo(conf.c_str(), "", id.c_str(), record.view, 1, 320, 240, 0, 0);
        VIDEO_LIVE(DEBUG, "[" << number << "] ConferenceRequestMemberVideo(" << id << ", " << record.view
                              << ") ret=" << ret);
      }
      _UserValue value{};
      std::snprintf(value.text, sizeof value.text, "%s", ssrc.c_str());
      UpdateUserMediaMap(id, kUserMediaVideoSsrc, value);
    } else if (online) {
      _UserMediaMember record;
      record.memberId = id;
      // Five slots are made, as elsewhere, with the one known address in the first; a later
      // address from HandleLive finds its slot ready.
      record.urls.resize(5);
      record.urls[0].url = Field(member.playUrl);
      record.roleId = member.roleId;
      record.videoSsrc = ssrc;
      MediaUserMapInsert(id, record);
      if (IVideoSdkEventHandler* handler = Handler()) {
        const int role = ConfRoleToClientRole(member.roleId);
        handler->onUserJoined(Uid(id), -1, role);
        if (role == CLIENT_ROLE_BROADCASTER) {
          std::lock_guard<std::mutex> guard(m_mtxState);
          m_strTeacherMemberId = id;
        }
      }
    }
  }
}

// Handles a member starting (action 69) or stopping (action 70) a live stream; other actions pass
// without effect. The client's own notifications are ignored, as are members not in the map.
void CVideoSdkVantorImpl::HandleLive(int number, const _QuvConfNtyMsg& n) {
  if (IsSelf(n.memberId)) {
    VIDEO_LIVE(DEBUG, "[" << number << "] onReceivedConferenceNotification() is self notify");
    return;
  }
  const std::string id = Field(n.memberId);
  if (n.action == 69) {
    if (!MediaUserMapExist(id)) return;
    const std::string address = Field(n.playUrl);
    VIDEO_LIVE(DEBUG, "[" << number << "] StartLive " << id << " " << WithoutQuery(address.c_str()));
    _UserValue value{};
    std::snprintf(value.text, sizeof value.text, "%s", address.c_str());
    // Saved before the request, since RequestMemberVideo takes the address from the map and not
    // from this notification.
    UpdateUserMediaMap(id, kUserMediaUrl, value);
    if (m_pVideoFrameObserver.load()) {
      RequestMemberVideo(id);
    } else {
      _UserMediaMember record;
      if (MediaUserMapFind(id, record) != 0) {
        VIDEO_LIVE(ERROR, "[" << number << "] KControlStartLive Error, Not Found Local Member");
      } else {
        VIDEO_LIVE(ERROR, "[" << number << "] Error Render On View, Error");
      }
    }
  } else if (n.action == 70) {
    if (!MediaUserMapExist(id)) {
      VIDEO_LIVE(ERROR, "[" << number << "] StopLive Error, Not Found UserMedia Info");
      return;
    }
    VIDEO_LIVE(DEBUG, "[" << number << "] StopLive " << id);
    // With an observer StopMemberVideo picks the route by role. Without one it would return at
    // once, so a broadcaster's request is cancelled here directly.
    if (m_pVideoFrameObserver.load()) {
      StopMemberVideo(id);
    } else if (GetClientRole() == CLIENT_ROLE_BROADCASTER) {
      VIDEO_LIVE(DEBUG, "ConferenceCancelMemberVideo(memberId:" << id << ")");
      const std::string conf = GetChannelName();
      const int ret = SdkCalls().ConferenceCancelMemberVideo(conf.c_str(), nullptr, id.c_str(), 1, 0, 0);
      VIDEO_LIVE(DEBUG, "ConferenceCancelMemberVideo, ret=" << ret);
    }
    // Last step after the stop, which still needs the record. The handler hears of it only when
    // the member is gone from the map.
    MediaUserMapErase(id);
    if (IVideoSdkEventHandler* handler = Handler()) handler->onUserOffline(Uid(id), USER_OFFLINE_BECOME_AUDIENCE);
  }
}

}  // namespace vantor
