#include "AgoraObject.h"

#include <log4cplus/loggingmacros.h>

#include <mutex>
#include <string>

#include "AdapterSettings.h"
#include "SdkCalls.h"
#include "rtmp_guester.h"

namespace vantor {
namespace {

std::mutex g_instance_lock;
CAgoraObject* g_instance = nullptr;  // guarded by g_instance_lock

const char* Text(const char* text) { return text ? text : ""; }

// A CDN address without its query, which carries the stream's signature.
std::string WithoutQuery(const char* url) {
  const std::string text = Text(url);
  return text.substr(0, text.find('?'));
}

}  // namespace

#define AGORA_LINE(what) LOG4CPLUS_DEBUG(logger_, what)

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
  delete instance;
}

CAgoraObject::CAgoraObject() : logger_(log4cplus::Logger::getInstance("Agora")) {
  AGORA_LINE("GetAgoraObject()");
  // No id is built in: the deployment's setting, until SetAppId.
  app_id_ = AdapterSetting("AGORA_APP_ID");
  const uint8_t sink_ids[2] = {1, 0};
  for (int i = 0; i < 2; ++i) {
    sinks_[i] = std::make_unique<RTMPGuesterEventImpl>(sink_ids[i]);
    guests_[i] = RTMPGuester::Create(*sinks_[i]);
  }
}

CAgoraObject::~CAgoraObject() {
  AGORA_LINE("CloseAgoraObject()");
  // The guests go before the sinks they report to.
  for (RTMPGuester*& guest : guests_) {
    RTMPGuester::Destory(guest);
    guest = nullptr;
  }
}

bool CAgoraObject::SetVideoEncoderConfiguration(const VideoEncoderConfiguration& c) {
  AGORA_LINE("SetVideoEncoderConfiguration(" << c.width << ", " << c.height << ", " << c.frameRate << ")");
  return false;
}

bool CAgoraObject::JoinChannel(const char* channelName, unsigned int uid, const char* key) {
  AGORA_LINE("JoinChannel(" << Text(channelName) << ", " << uid << ", key " << (key && *key ? "given" : "none")
                                 << ")");
  return false;
}

bool CAgoraObject::LeaveChannel() {
  AGORA_LINE("LeaveChannel()");
  return false;
}

bool CAgoraObject::SetClientRole(CLIENT_ROLE_TYPE role, const char* key) {
  AGORA_LINE("SetClientRole(" << role << ", key " << (key && *key ? "given" : "none") << ")");
  return false;
}

CLIENT_ROLE_TYPE CAgoraObject::GetClientRole() {
  AGORA_LINE("GetClientRole()");
  return static_cast<CLIENT_ROLE_TYPE>(role_.load());
}

int CAgoraObject::SetupLocalVideo(const VideoCanvas& canvas) {
  AGORA_LINE("SetupLocalVideo(" << canvas.view << ", " << canvas.uid << ")");
  return -1;
}

int CAgoraObject::SetupRemoteVideo(const VideoCanvas& canvas) {
  AGORA_LINE("SetupRemoteVideo(" << canvas.view << ", " << canvas.uid << ")");
  return -1;
}

int CAgoraObject::registerVideoFrameObserver(IVideoFrameObserver* observer) {
  AGORA_LINE("registerVideoFrameObserver(" << static_cast<void*>(observer) << ")");
  // The SDK's decoded pictures follow the observer even without an engine.
  SdkCalls().EnableVideoFrameCallBack(observer != nullptr);
  return 0;
}

int CAgoraObject::StartPreview() {
  AGORA_LINE("StartPreview()");
  return -1;
}

int CAgoraObject::StopPreview() {
  AGORA_LINE("StopPreview()");
  return -1;
}

bool CAgoraObject::EnableLocalVideo(bool enable) {
  AGORA_LINE("EnableLocalVideo(" << enable << ")");
  return false;
}

bool CAgoraObject::MuteLocalAudio(bool mute) {
  AGORA_LINE("MuteLocalAudio(" << mute << ")");
  return false;
}

bool CAgoraObject::MuteLocalVideo(bool mute) {
  AGORA_LINE("MuteLocalVideo(" << mute << ")");
  return false;
}

bool CAgoraObject::MuteRemoteAudio(unsigned int uid, bool mute) {
  AGORA_LINE("MuteRemoteAudio(" << uid << ", " << mute << ")");
  return false;
}

bool CAgoraObject::MuteRemoteVideo(unsigned int uid, bool mute) {
  AGORA_LINE("MuteRemoteVideo(" << uid << ", " << mute << ")");
  return false;
}

int CAgoraObject::SetUrl(unsigned int uid, int first, int second) {
  AGORA_LINE("SetUrl(" << uid << ", " << first << ", " << second << ")");
  return -1;
}

int CAgoraObject::SetEnableSyncTimeStamp(bool enable) {
  AGORA_LINE("SetEnableSyncTimeStamp(" << enable << ")");
  return -1;
}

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
  AGORA_LINE("Initialize(" << static_cast<void*>(handler) << ")");
  handler_ = handler;
}

bool CAgoraObject::SetLogFilter(unsigned int level, const char* path) {
  AGORA_LINE("SetLogFilter(" << level << ", " << Text(path) << ")");
  return false;
}

std::string CAgoraObject::AppId() {
  std::lock_guard<std::mutex> guard(lock_);
  return app_id_;
}

void CAgoraObject::SetAppId(const char* appId) {
  AGORA_LINE("SetAppId(" << (appId ? appId : "null") << ")");
  std::lock_guard<std::mutex> guard(lock_);
  app_id_ = Text(appId);
}

}  // namespace vantor
