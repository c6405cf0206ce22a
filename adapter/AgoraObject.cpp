#include "AgoraObject.h"

#include <log4cplus/initializer.h>
#include <log4cplus/loggingmacros.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <new>
#include <sstream>
#include <string>

#include "AdapterSettings.h"
#include "QuvsdkCallbacks.h"
#include "SdkCalls.h"
#include "VideoSdkVantorImpl.h"
#include "rtmp_guester.h"

namespace vantor {

static_assert(sizeof(agora_engine::SessionStats) == sizeof(RtcStats_), "the engine's statistics pass as RtcStats_");
static_assert(offsetof(agora_engine::SessionStats, userCount) == offsetof(RtcStats_, userCount), "same layout");
static_assert(offsetof(agora_engine::SessionStats, cpuTotalUsage) == offsetof(RtcStats_, cpuTotalUsage),
              "same layout");

namespace {

std::mutex g_instance_lock;
CAgoraObject* g_instance = nullptr;  // guarded by g_instance_lock
std::atomic<agora_engine::IEngine*> m_lpAgoraEngine{nullptr};
std::atomic<IVideoSdkEventHandler*> g_handler{nullptr};
std::atomic<int> m_nClientRole{0};
CAGEngineEventHandler g_engine_events;

const char* Text(const char* text) { return text ? text : ""; }
const char* Bool(bool on) { return on ? "true" : "false"; }

// A CDN address without its query, which carries the stream's signature.
std::string WithoutQuery(const char* url) {
  const std::string text = Text(url);
  return text.substr(0, text.find('?'));
}

log4cplus::Logger AgoraLogger() { return log4cplus::Logger::getInstance("Agora"); }

template <typename T>
T* Query(agora_engine::InterfaceId id) {
  agora_engine::IEngine* engine = m_lpAgoraEngine.load();
  void* object = nullptr;
  if (!engine || engine->queryInterface(id, &object) != 0) return nullptr;
  return static_cast<T*>(object);
}

// BT.601 studio range. Each table word holds a sample's share of the three
// channels: blue in bits 0-10, red in 11-21, green in 22-31. The luma table
// carries a bias of 512 per field, so a channel in 0-255 has bit 8 clear and
// bit 9 set, one below 0 has bit 8 set and bit 9 clear, and one above 255
// has both set. Blue's chroma share is limited to what keeps every sum in
// that reach; it only differs beyond the studio range of chroma.
constexpr uint32_t kGuard = 0x40080100;

uint32_t Pack(int blue, int red, int green) {
  return static_cast<uint32_t>(blue) + (static_cast<uint32_t>(red) << 11) + (static_cast<uint32_t>(green) << 22);
}

struct ColourTables {
  uint32_t y[256];
  uint32_t u[256];
  uint32_t v[256];
  ColourTables() {
    for (int i = 0; i < 256; ++i) {
      const int luma = static_cast<int>(std::lround(1.164 * (i - 16)));
      y[i] = Pack(512 + luma, 512 + luma, 512 + luma);
      int blue = static_cast<int>(std::lround(2.018 * (i - 128)));
      blue = blue < -237 ? -237 : (blue > 232 ? 232 : blue);
      u[i] = Pack(blue, 0, static_cast<int>(std::lround(-0.391 * (i - 128))));
      v[i] = Pack(0, static_cast<int>(std::lround(1.596 * (i - 128))),
                  static_cast<int>(std::lround(-0.813 * (i - 128))));
    }
  }
};

const ColourTables& Tables() {
  static const ColourTables tables;
  return tables;
}

inline void Store(uint32_t word, uint8_t* out) {
  const uint32_t flagged = word & kGuard;
  if (flagged) {
    word |= flagged - (flagged >> 8);  // a flagged field's low byte to 255
    const uint32_t below = flagged & ~(word >> 1);
    word += below >> 8;  // and to 0 where it was below
  }
  out[0] = static_cast<uint8_t>(word);
  out[1] = static_cast<uint8_t>(word >> 22);
  out[2] = static_cast<uint8_t>(word >> 11);
  out[3] = 0;
}

}  // namespace

void AgoraI420ToBgr0(const agora_engine::Picture& p, uint8_t* out) {
  const ColourTables& t = Tables();
  const int w = p.width;
  const int h = p.height;
  const int ys = p.yStride > 0 ? p.yStride : w;
  const int us = p.uStride > 0 ? p.uStride : (w + 1) / 2;
  const int vs = p.vStride > 0 ? p.vStride : (w + 1) / 2;
  for (int row = 0; row < h; row += 2) {
    const uint8_t* y0 = p.yBuffer + static_cast<ptrdiff_t>(row) * ys;
    const uint8_t* y1 = row + 1 < h ? y0 + ys : nullptr;
    const uint8_t* u = p.uBuffer + static_cast<ptrdiff_t>(row / 2) * us;
    const uint8_t* v = p.vBuffer + static_cast<ptrdiff_t>(row / 2) * vs;
    uint8_t* o0 = out + static_cast<ptrdiff_t>(row) * w * 4;
    uint8_t* o1 = o0 + static_cast<ptrdiff_t>(w) * 4;
    for (int col = 0; col < w; col += 2) {
      const uint32_t uv = t.u[u[col / 2]] + t.v[v[col / 2]];
      const bool pair = col + 1 < w;
      Store(t.y[y0[col]] + uv, o0 + col * 4);
      if (pair) Store(t.y[y0[col + 1]] + uv, o0 + col * 4 + 4);
      if (y1) {
        Store(t.y[y1[col]] + uv, o1 + col * 4);
        if (pair) Store(t.y[y1[col + 1]] + uv, o1 + col * 4 + 4);
      }
    }
  }
}

void AgoraI420ToRgba(const agora_engine::Picture& picture, uint8_t* out) {
  AgoraI420ToBgr0(picture, out);
  const size_t pixels = static_cast<size_t>(picture.width) * picture.height;
  for (size_t i = 0; i < pixels; ++i) {
    uint8_t* px = out + i * 4;
    std::swap(px[0], px[2]);
    px[3] = 255;
  }
}

#define AGORA_LINE(what) LOG4CPLUS_DEBUG(logger_, what)
#define EVENT_LINE(what) LOG4CPLUS_DEBUG(AgoraLogger(), "CAGEngineEventHandler::" << what)

// Engine events ----------------------------------------------------------

void CAGEngineEventHandler::onWarning(int code, const char* text) {
  if (IVideoSdkEventHandler* handler = CAgoraObject::Handler()) handler->onWarning(code, text);
}

void CAGEngineEventHandler::onError(int code, const char* text) {
  if (IVideoSdkEventHandler* handler = CAgoraObject::Handler()) handler->onError(code, text);
}

void CAGEngineEventHandler::onJoinChannelSuccess(const char* channel, unsigned int uid, int elapsed) {
  EVENT_LINE("onJoinChannelSuccess(" << Text(channel) << ", " << uid << ", " << elapsed << ")");
  IVideoSdkEventHandler* handler = CAgoraObject::Handler();
  if (!handler) return;
  handler->onJoinChannelSuccess(channel, uid, elapsed);
  if (CAgoraObject::ClientRole() != 1) return;
  std::string app_id;
  {
    // Read under the singleton's lock: a close may run on another thread.
    std::lock_guard<std::mutex> guard(g_instance_lock);
    app_id = g_instance ? g_instance->AppId() : AdapterSetting("AGORA_APP_ID");
  }
  int serial = 0;
  const int ret = SdkCalls().AgoraStartLive(&serial, app_id.c_str(), Text(channel));
  EVENT_LINE("onJoinChannelSuccess AgoraStartLive ret=" << ret);
}

void CAGEngineEventHandler::onRejoinChannelSuccess(const char* channel, unsigned int uid, int elapsed) {
  EVENT_LINE("onRejoinChannelSuccess(" << Text(channel) << ", " << uid << ", " << elapsed << ")");
  if (IVideoSdkEventHandler* handler = CAgoraObject::Handler()) handler->onRejoinChannelSuccess(channel, uid, elapsed);
}

void CAGEngineEventHandler::onLeaveChannel(const agora_engine::SessionStats& stats) {
  EVENT_LINE("onLeaveChannel");
  RtcStats_ same;
  std::memcpy(static_cast<void*>(&same), &stats, sizeof same);
  if (IVideoSdkEventHandler* handler = CAgoraObject::Handler()) handler->onLeaveChannel(same);
}

void CAGEngineEventHandler::onUserJoined(unsigned int uid, int elapsed) {
  EVENT_LINE("onUserJoined(" << uid << ", " << elapsed << ")");
  if (IVideoSdkEventHandler* handler = CAgoraObject::Handler()) handler->onUserJoined(uid, elapsed, 1);
}

void CAGEngineEventHandler::onUserOffline(unsigned int uid, int reason) {
  EVENT_LINE("onUserOffline(" << uid << ", " << reason << ")");
  if (IVideoSdkEventHandler* handler = CAgoraObject::Handler())
    handler->onUserOffline(uid, static_cast<USER_OFFLINE_REASON_TYPE_>(reason));
}

void CAGEngineEventHandler::onUserEnableVideo(unsigned int uid, bool enabled) {
  EVENT_LINE("onUserEnableVideo(" << uid << ", " << enabled << ")");
  if (IVideoSdkEventHandler* handler = CAgoraObject::Handler()) handler->onUserEnableLocalVideo(uid, enabled);
}

void CAGEngineEventHandler::onUserMuteVideo(unsigned int uid, bool muted) {
  EVENT_LINE("onUserMuteVideo(" << uid << ", " << muted << ")");
  if (IVideoSdkEventHandler* handler = CAgoraObject::Handler()) handler->onUserMuteVideo(uid, muted);
}

void CAGEngineEventHandler::onUserMuteAudio(unsigned int uid, bool muted) {
  EVENT_LINE("onUserMuteAudio(" << uid << ", " << muted << ")");
  if (IVideoSdkEventHandler* handler = CAgoraObject::Handler()) handler->onUserMuteAudio(uid, muted);
}

void CAGEngineEventHandler::onAudioVolumeIndication(const agora_engine::SpeakerVolume* speakers,
                                                    unsigned int speakerNumber, int totalVolume) {
  std::ostringstream line;
  line << "speaker={";
  for (unsigned int i = 0; speakers && i < speakerNumber; ++i)
    line << "(uid=" << speakers[i].uid << ", valume=" << speakers[i].volume << ")";
  line << "}" << ", speakerNumber=" << speakerNumber << ", totalVolume=" << totalVolume;
  LOG4CPLUS_DEBUG(AgoraLogger(), line.str());
  static_assert(sizeof(agora_engine::SpeakerVolume) == sizeof(AudioVolumeInfo), "same layout");
  if (IVideoSdkEventHandler* handler = CAgoraObject::Handler())
    handler->onAudioInputVolumeIndication(reinterpret_cast<const AudioVolumeInfo*>(speakers), speakerNumber,
                                          totalVolume);
}

// The object ----------------------------------------------------------------

CAgoraObject* CAgoraObject::GetAgoraObject() {
  std::lock_guard<std::mutex> guard(g_instance_lock);
  if (!g_instance) g_instance = new CAgoraObject;
  return g_instance;
}

void CAgoraObject::CloseAgoraObject() {
  CAgoraObject* instance = nullptr;
  {
    std::lock_guard<std::mutex> guard(g_instance_lock);
    std::swap(instance, g_instance);
  }
  if (!instance) return;
  if (agora_engine::IEngine* engine = m_lpAgoraEngine.load()) {
    // No picture may reach the object once it goes; nothing touches the
    // engine after its release.
    if (auto* media = Query<agora_engine::IMediaEngine>(agora_engine::kMediaEngine)) {
      media->registerVideoFrameObserver(nullptr);
      media->release();
    }
    engine->release();
  }
  m_lpAgoraEngine = nullptr;
  delete instance;
  // No event reaches a page that may be gone with the object.
  g_handler = nullptr;
  LOG4CPLUS_DEBUG(AgoraLogger(), "CloseAgoraObject()");
}

agora_engine::IEngine* CAgoraObject::Engine() { return m_lpAgoraEngine.load(); }
void CAgoraObject::SetEngineForTesting(agora_engine::IEngine* engine) { m_lpAgoraEngine = engine; }
IVideoSdkEventHandler* CAgoraObject::Handler() { return g_handler.load(); }
int CAgoraObject::ClientRole() { return m_nClientRole.load(); }

CAgoraObject::CAgoraObject() : logger_(AgoraLogger()) {
  static log4cplus::Initializer initializer;
  AGORA_LINE("GetAgoraObject()");
  // No id is built in: the deployment's setting, until SetAppId.
  app_id_ = AdapterSetting("AGORA_APP_ID");
  m_nClientRole = 0;
  const uint8_t sink_ids[2] = {1, 0};
  for (int i = 0; i < 2; ++i) {
    sinks_[i] = std::make_unique<RTMPGuesterEventImpl>(sink_ids[i]);
    guests_[i] = RTMPGuester::Create(*sinks_[i]);
  }
  SetAdaptAgoraCallback([](std::vector<std::string>, int64_t userId, int32_t errorCode) {
    LOG4CPLUS_DEBUG(AgoraLogger(), "SDKCallbackFun " << userId << " " << errorCode);
  });
  if (agora_engine::IEngine* engine = m_lpAgoraEngine.load()) {
    agora_engine::EngineContext context;
    context.eventHandler = &g_engine_events;
    context.appId = app_id_.c_str();
    engine->initialize(context);
    engine->enableVideo();
    engine->setChannelProfile(1);
    engine->setClientRole(2);
  }
  // The adapter's one conference table, whose media-stream member this
  // back-end needs; a table of its own would silence the in-house one.
  CVideoSdkVantorImpl::RegisterConferenceCallback();
  AGORA_LINE("Set media video stream callback");
}

CAgoraObject::~CAgoraObject() {
  // The guests go before the sinks they report to.
  for (RTMPGuester*& guest : guests_) {
    RTMPGuester::Destory(guest);
    guest = nullptr;
  }
}

bool CAgoraObject::SetParameters(const std::string& json) {
  agora_engine::IParameterEngine* parameters = Query<agora_engine::IParameterEngine>(agora_engine::kParameterEngine);
  if (!parameters) return false;
  const int ret = parameters->setParameters(json.c_str());
  parameters->release();
  return ret == 0;
}

bool CAgoraObject::SetVideoEncoderConfiguration(const VideoEncoderConfiguration& c) {
  AGORA_LINE("SetVideoEncoderConfiguration(" << c.width << ", " << c.height << ", " << c.frameRate << ")");
  agora_engine::IEngine* engine = Engine();
  if (!engine) return false;
  agora_engine::EncoderConfiguration configuration;
  configuration.width = c.width;
  configuration.height = c.height;
  configuration.frameRate = c.frameRate;
  configuration.bitrate = c.bitrate;
  return engine->setVideoEncoderConfiguration(configuration) == 0;
}

bool CAgoraObject::JoinChannel(const char* channelName, unsigned int uid, const char* key) {
  // Whether a key was given, never the key.
  AGORA_LINE("JoinChannel " << "channelName:" << Text(channelName) << ",uid:" << uid
                            << ",lpDynamicKey:" << (key && *key ? "given" : "none"));
  if (agora_engine::IMediaEngine* media = Query<agora_engine::IMediaEngine>(agora_engine::kMediaEngine)) {
    media->registerVideoFrameObserver(this);
    media->release();
  }
  agora_engine::IEngine* engine = Engine();
  if (!engine) return false;
  const int ret = engine->joinChannel(key, channelName,
                                      "{\"owner\":true,\"width\":640,\"height\":480,\"bitrate\":500}", uid);
  if (ret == 0) {
    std::lock_guard<std::mutex> guard(lock_);
    channel_name_ = Text(channelName);
  }
  AGORA_LINE("nRet: " << ret);
  return ret == 0;
}

bool CAgoraObject::LeaveChannel() {
  agora_engine::IEngine* engine = Engine();
  if (!engine) return false;
  engine->stopPreview();
  const int ret = engine->leaveChannel();
  AGORA_LINE("nRet:" << ret);
  return ret == 0;
}

bool CAgoraObject::SetClientRole(CLIENT_ROLE_TYPE role, const char* key) {
  AGORA_LINE("SetClientRole(" << role << ", key " << (key && *key ? "given" : "none") << ")");
  agora_engine::IEngine* engine = Engine();
  const int ret = engine ? engine->setClientRole(role) : -1;
  // Stored whatever the engine answered.
  m_nClientRole = role;
  return ret == 0;
}

CLIENT_ROLE_TYPE CAgoraObject::GetClientRole() { return static_cast<CLIENT_ROLE_TYPE>(m_nClientRole.load()); }

int CAgoraObject::SetupLocalVideo(const VideoCanvas& canvas) {
  AGORA_LINE("SetupLocalVideo(" << canvas.view << ", " << canvas.uid << ")");
  agora_engine::IEngine* engine = Engine();
  if (!engine) return 0;
  agora_engine::Canvas c;
  c.view = canvas.view;
  c.renderMode = canvas.mode;
  c.uid = canvas.uid;
  return engine->setupLocalVideo(c) == 0 ? 1 : 0;
}

int CAgoraObject::SetupRemoteVideo(const VideoCanvas& canvas) {
  AGORA_LINE("SetupRemoteVideo(" << canvas.view << ", " << canvas.uid << ")");
  agora_engine::IEngine* engine = Engine();
  if (!engine) return 0;
  agora_engine::Canvas c;
  c.view = canvas.view;
  c.renderMode = canvas.mode;
  c.uid = canvas.uid;
  return engine->setupRemoteVideo(c) == 0 ? 1 : 0;
}

int CAgoraObject::registerVideoFrameObserver(IVideoFrameObserver* observer) {
  AGORA_LINE("registerVideoFrameObserver(" << static_cast<void*>(observer) << ")");
  m_pFrameObserver = observer;
  // The SDK's decoded pictures follow the observer even without an engine.
  SdkCalls().EnableVideoFrameCallBack(observer != nullptr);
  return 0;
}

int CAgoraObject::StartPreview() {
  agora_engine::IEngine* engine = Engine();
  return engine && engine->startPreview() == 0 ? 1 : 0;
}

int CAgoraObject::StopPreview() {
  agora_engine::IEngine* engine = Engine();
  return engine && engine->stopPreview() == 0 ? 1 : 0;
}

bool CAgoraObject::EnableLocalVideo(bool enable) {
  char json[256];
  const char* on = Bool(enable);
  std::snprintf(json, sizeof json,
                "{\"rtc.video.capture\":%s,\"che.video.local.capture\":%s,\"che.video.local.render\":%s,"
                "\"che.video.local.send\":%s}",
                on, on, on, on);
  if (!SetParameters(json)) return false;
  local_video_enabled_ = enable;
  return true;
}

bool CAgoraObject::MuteLocalAudio(bool mute) {
  char json[128];
  std::snprintf(json, sizeof json, "{\"rtc.audio.mute_me\":%s,\"che.audio.mute_me\":%s}", Bool(mute), Bool(mute));
  if (!SetParameters(json)) return false;
  local_audio_muted_ = mute;
  return true;
}

bool CAgoraObject::MuteLocalVideo(bool mute) {
  char json[128];
  std::snprintf(json, sizeof json, "{\"rtc.video.mute_me\":%s,\"che.video.local.send\":%s}", Bool(mute),
                Bool(!mute));
  if (!SetParameters(json)) return false;
  local_video_muted_ = mute;
  return true;
}

bool CAgoraObject::MuteRemoteAudio(unsigned int, bool) { return false; }
bool CAgoraObject::MuteRemoteVideo(unsigned int, bool) { return false; }
int CAgoraObject::SetUrl(unsigned int, int, int) { return 0; }
int CAgoraObject::SetEnableSyncTimeStamp(bool) { return 0; }
void CAgoraObject::onMorvaRtmpVideoFrame(morva_media_kit::MorvaVideoFrame&, void*) {}

int CAgoraObject::addPublishStreamUrl(const char* url, bool transcoding) {
  AGORA_LINE("addPublishStreamUrl(" << WithoutQuery(url) << ", " << transcoding << ")");
  return -1;
}

int CAgoraObject::setLiveTranscoding(unsigned int uid, bool enable, const char* backgroundImageUrl) {
  AGORA_LINE("setLiveTranscoding(" << uid << ", " << enable << ", " << WithoutQuery(backgroundImageUrl) << ")");
  return -1;
}

void CAgoraObject::Initialize(IVideoSdkEventHandler* handler) {
  AGORA_LINE("Initialize EventHandle");
  CVideoSdkVantorImpl::RegisterConferenceCallback();
  if (handler) g_handler = handler;
}

bool CAgoraObject::SetLogFile(const char* path) {
  std::string file = Text(path);
  std::error_code ec;
  if (file.empty() || !std::filesystem::exists(file, ec)) {
    char self[4096] = {0};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    file = (n > 0 ? std::filesystem::path(std::string(self, n)).parent_path() : std::filesystem::path(".")) /
           "AgoraSDK.log";
  }
  agora_engine::IParameterEngine* parameters = Query<agora_engine::IParameterEngine>(agora_engine::kParameterEngine);
  if (!parameters) return false;
  const int ret = parameters->setParameter("rtc.log_file", file.c_str());
  parameters->release();
  return ret == 0;
}

const char* CAgoraObject::GetChannelName() {
  static thread_local std::string copy;
  std::lock_guard<std::mutex> guard(lock_);
  copy = channel_name_;
  return copy.c_str();
}

const char* CAgoraObject::GetEngineText(int) { return ""; }

bool CAgoraObject::EnableVideo(bool enable) {
  agora_engine::IEngine* engine = Engine();
  if (!engine) return false;
  const int ret = enable ? engine->enableVideo() : engine->disableVideo();
  if (ret == 0) video_enabled_ = enable;
  return ret == 0;
}

bool CAgoraObject::IsVideoEnabled() { return video_enabled_; }

bool CAgoraObject::EnableScreenCapture(void* window, int frameRate, const agora_engine::Rectangle* region, bool on,
                                       int bitrate) {
  agora_engine::IEngine* engine = Engine();
  if (!engine) return false;
  int ret = 0;
  if (!on) {
    ret = engine->stopScreenCapture();
  } else {
    agora_engine::CaptureParameters p;
    p.frameRate = frameRate;
    p.bitrate = bitrate;
    agora_engine::Rectangle area;
    if (region) area = *region;
    p.width = area.right - area.left;
    p.height = area.bottom - area.top;
    ret = window ? engine->startScreenCaptureByWindow(window, area, p)
                 : engine->startScreenCaptureByScreen(agora_engine::Rectangle(), area, p);
  }
  if (ret == 0) screen_capture_ = on;
  return ret == 0;
}

bool CAgoraObject::IsScreenCaptureEnabled() { return screen_capture_; }
bool CAgoraObject::IsLocalVideoEnabled() { return local_video_enabled_; }
bool CAgoraObject::IsLocalAudioMuted() { return local_audio_muted_; }
bool CAgoraObject::IsLocalVideoMuted() { return local_video_muted_; }

bool CAgoraObject::EnableChannelProfile(bool enable) {
  agora_engine::IEngine* engine = Engine();
  if (!engine) return false;
  const int ret = engine->setChannelProfile(enable ? 1 : 0);
  channel_profile_ = enable ? 1 : 0;
  return ret == 0;
}

int CAgoraObject::GetChannelProfile() { return channel_profile_; }

bool CAgoraObject::LocalVideoPreview(void* window, bool on) {
  AGORA_LINE("LocalVideoPreview(" << window << ", " << on << ")");
  agora_engine::IEngine* engine = Engine();
  if (!engine) return false;
  if (!on) return engine->stopPreview() == 0;
  agora_engine::Canvas canvas;
  canvas.view = window;
  canvas.renderMode = 1;
  canvas.uid = 0;
  engine->setupLocalVideo(canvas);
  return engine->startPreview() == 0;
}

bool CAgoraObject::SetLogFilter(unsigned int level, const char* path) {
  AGORA_LINE("SetLogFilter(" << level << ", " << Text(path) << ")");
  bool ok = false;
  if (agora_engine::IParameterEngine* parameters =
          Query<agora_engine::IParameterEngine>(agora_engine::kParameterEngine)) {
    ok = parameters->setParameter("rtc.log_filter", std::to_string(level & 0x80f).c_str()) == 0;
    if (path && *path) ok = parameters->setParameter("rtc.log_file", path) == 0 && ok;
    parameters->release();
  }
  SdkCalls().SetTraceFlag(15, "sdk_test.log");
  return ok;
}

bool CAgoraObject::EnableSecondStream(bool enable) {
  second_stream_ = enable;
  agora_engine::IEngine* engine = Engine();
  if (!engine) return false;
  return (enable ? engine->enableSecondStream() : engine->disableSecondStream()) == 0;
}

bool CAgoraObject::IsSecondStreamEnabled() { return second_stream_; }
const char* CAgoraObject::GetSDKVersion() { return ""; }

bool CAgoraObject::Deliver(unsigned int uid, agora_engine::Picture& picture) {
  IVideoFrameObserver* observer = m_pFrameObserver.load();
  if (!observer || picture.width <= 0 || picture.height <= 0) return false;
  const size_t bytes = static_cast<size_t>(picture.width) * picture.height * 4;
  std::unique_ptr<uint8_t[]> pixels(new (std::nothrow) uint8_t[bytes]);
  if (!pixels) return false;
  AgoraI420ToRgba(picture, pixels.get());
  IVideoFrameObserver::VideoFrame frame;
  frame.frameType = 1;
  frame.width = picture.width;
  frame.height = picture.height;
  frame.rotation = picture.rotation;
  frame.timestampMs = picture.renderTimeMs;
  frame.pixels = pixels.get();
  frame.pixelBytes = static_cast<int32_t>(bytes);
  return observer->onRenderVideoFrame(uid, frame);
}

bool CAgoraObject::onCaptureVideoFrame(agora_engine::Picture& picture) { return Deliver(0, picture); }
bool CAgoraObject::onRenderVideoFrame(unsigned int uid, agora_engine::Picture& picture) {
  return Deliver(uid, picture);
}

std::string CAgoraObject::AppId() {
  std::lock_guard<std::mutex> guard(lock_);
  return app_id_;
}

void CAgoraObject::SetAppId(const char* appId) {
  AGORA_LINE("SetAppId: " << (appId ? appId : "null"));
  std::lock_guard<std::mutex> guard(lock_);
  app_id_ = Text(appId);
}

// Agora's signalling callbacks ---------------------------------------------

void CSingleCallBack::onLoginSuccess(unsigned int uid, int fd) {
  LOG4CPLUS_DEBUG(AgoraLogger(), "CSingleCallBack::onLoginSuccess " << uid << " " << fd);
}
void CSingleCallBack::onLoginFailed(int code) {
  LOG4CPLUS_DEBUG(AgoraLogger(), "CSingleCallBack::onLoginFailed " << code);
}
void CSingleCallBack::onLogout(int code) { LOG4CPLUS_DEBUG(AgoraLogger(), "CSingleCallBack::onLogout " << code); }
void CSingleCallBack::onChannelJoined(const char* channel) {
  LOG4CPLUS_DEBUG(AgoraLogger(), "CSingleCallBack::onChannelJoined " << Text(channel));
}
void CSingleCallBack::onChannelLeaved(const char* channel, int code) {
  LOG4CPLUS_DEBUG(AgoraLogger(), "CSingleCallBack::onChannelLeaved " << Text(channel) << " " << code);
}

}  // namespace vantor
