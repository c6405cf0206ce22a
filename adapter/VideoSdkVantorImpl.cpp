#include "VideoSdkVantorImpl.h"

#include <log4cplus/loggingmacros.h>

#include <mutex>
#include <string>

namespace vantor {
namespace {

std::mutex g_instance_lock;
CVideoSdkVantorImpl* g_instance = nullptr;  // guarded by g_instance_lock

const char* Text(const char* text) { return text ? text : ""; }

// A CDN address without its query, which carries the stream's signature.
std::string WithoutQuery(const char* url) {
  const std::string text = Text(url);
  return text.substr(0, text.find('?'));
}

}  // namespace

#define VIDEO_LIVE_LINE(what) LOG4CPLUS_DEBUG(logger_, "[VideoLive]: " << what)

CVideoSdkVantorImpl* CVideoSdkVantorImpl::GetSdkInstance() {
  std::lock_guard<std::mutex> guard(g_instance_lock);
  if (!g_instance) g_instance = new CVideoSdkVantorImpl;
  return g_instance;
}

void CVideoSdkVantorImpl::DestroySdkInstance() {
  CVideoSdkVantorImpl* instance = nullptr;
  {
    std::lock_guard<std::mutex> guard(g_instance_lock);
    std::swap(instance, g_instance);
  }
  delete instance;
}

CVideoSdkVantorImpl::CVideoSdkVantorImpl() : logger_(log4cplus::Logger::getInstance("Vantor")) {
  VIDEO_LIVE_LINE("GetSdkInstance()");
}

CVideoSdkVantorImpl::~CVideoSdkVantorImpl() { VIDEO_LIVE_LINE("DestroySdkInstance()"); }

bool CVideoSdkVantorImpl::SetVideoEncoderConfiguration(const VideoEncoderConfiguration& c) {
  VIDEO_LIVE_LINE("SetVideoEncoderConfiguration(" << c.width << ", " << c.height << ", " << c.frameRate << ")");
  return false;
}

bool CVideoSdkVantorImpl::JoinChannel(const char* channelName, unsigned int uid, const char* key) {
  VIDEO_LIVE_LINE("JoinChannel(" << Text(channelName) << ", " << uid << ", key " << (key && *key ? "given" : "none")
                                 << ")");
  return false;
}

bool CVideoSdkVantorImpl::LeaveChannel() {
  VIDEO_LIVE_LINE("LeaveChannel()");
  LOG4CPLUS_DEBUG(logger_, "LeaveCahnnel Failed");
  return false;
}

bool CVideoSdkVantorImpl::SetClientRole(CLIENT_ROLE_TYPE role, const char* key) {
  VIDEO_LIVE_LINE("SetClientRole(" << role << ", key " << (key && *key ? "given" : "none") << ")");
  return false;
}

CLIENT_ROLE_TYPE CVideoSdkVantorImpl::GetClientRole() {
  VIDEO_LIVE_LINE("GetClientRole()");
  return static_cast<CLIENT_ROLE_TYPE>(role_.load());
}

int CVideoSdkVantorImpl::SetupLocalVideo(const VideoCanvas& canvas) {
  VIDEO_LIVE_LINE("SetupLocalVideo(" << canvas.view << ", " << canvas.uid << ")");
  return -1;
}

int CVideoSdkVantorImpl::SetupRemoteVideo(const VideoCanvas& canvas) {
  VIDEO_LIVE_LINE("SetupRemoteVideo(" << canvas.view << ", " << canvas.uid << ")");
  return -1;
}

int CVideoSdkVantorImpl::registerVideoFrameObserver(IVideoFrameObserver* observer) {
  VIDEO_LIVE_LINE("registerVideoFrameObserver(" << static_cast<void*>(observer) << ")");
  return -1;
}

int CVideoSdkVantorImpl::StartPreview() {
  VIDEO_LIVE_LINE("StartPreview()");
  return -1;
}

int CVideoSdkVantorImpl::StopPreview() {
  VIDEO_LIVE_LINE("StopPreview()");
  return -1;
}

bool CVideoSdkVantorImpl::EnableLocalVideo(bool enable) {
  VIDEO_LIVE_LINE("EnableLocalVideo(" << enable << ")");
  return false;
}

bool CVideoSdkVantorImpl::MuteLocalAudio(bool mute) {
  VIDEO_LIVE_LINE("MuteLocalAudio(" << mute << ")");
  return false;
}

bool CVideoSdkVantorImpl::MuteLocalVideo(bool mute) {
  VIDEO_LIVE_LINE("MuteLocalVideo(" << mute << ")");
  return false;
}

bool CVideoSdkVantorImpl::MuteRemoteAudio(unsigned int uid, bool mute) {
  VIDEO_LIVE_LINE("MuteRemoteAudio(" << uid << ", " << mute << ")");
  return false;
}

bool CVideoSdkVantorImpl::MuteRemoteVideo(unsigned int uid, bool mute) {
  VIDEO_LIVE_LINE("MuteRemoteVideo(" << uid << ", " << mute << ")");
  return false;
}

int CVideoSdkVantorImpl::SetUrl(unsigned int uid, int first, int second) {
  VIDEO_LIVE_LINE("SetUrl(" << uid << ", " << first << ", " << second << ")");
  return -1;
}

int CVideoSdkVantorImpl::SetEnableSyncTimeStamp(bool enable) {
  VIDEO_LIVE_LINE("SetEnableSyncTimeStamp(" << enable << ")");
  return -1;
}

void CVideoSdkVantorImpl::onMorvaRtmpVideoFrame(morva_media_kit::MorvaVideoFrame&, void*) {}

int CVideoSdkVantorImpl::addPublishStreamUrl(const char* url, bool transcoding) {
  VIDEO_LIVE_LINE("addPublishStreamUrl(" << WithoutQuery(url) << ", " << transcoding << ")");
  return -1;
}

int CVideoSdkVantorImpl::setLiveTranscoding(unsigned int uid, bool enable, const char* backgroundImageUrl) {
  VIDEO_LIVE_LINE("setLiveTranscoding(" << uid << ", " << enable << ", " << WithoutQuery(backgroundImageUrl) << ")");
  return -1;
}

void CVideoSdkVantorImpl::Initialize(IVideoSdkEventHandler* handler) {
  VIDEO_LIVE_LINE("Initialize(" << static_cast<void*>(handler) << ")");
  handler_ = handler;
}

bool CVideoSdkVantorImpl::SetLogFilter(unsigned int level, const char* path) {
  VIDEO_LIVE_LINE("SetLogFilter(" << level << ", " << Text(path) << ")");
  return true;
}

}  // namespace vantor
