// The video entry points: back-end selection, the adapter's log and the
// event handler's empty defaults.
#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <string>

#include "AgoraObject.h"
#include "IVideoSdk.h"
#include "LogManager.h"
#include "VideoSdkVantorImpl.h"

namespace vantor {
namespace {

log4cplus::Logger Logger() { return log4cplus::Logger::getInstance("Vantor"); }

std::atomic<IVideoSdk*> g_for_testing{nullptr};

}  // namespace

std::atomic<int> IVideoSdk::m_nSdkType{1};

IVideoSdk::IVideoSdk() = default;
IVideoSdk::~IVideoSdk() = default;

bool IVideoSdk::SetLogFilter(unsigned int level, const char* path) {
  const std::string file = path ? path : "";  // UTF-8 is the code page here
  if (level != 0) {
    CLogManager* log = CLogManager::GetInstance();
    log->SetLogFilePath(file);
    log->SetLevel(level);
    log->Init();
  } else {
    CLogManager::DestroyInstance();
  }
  LOG4CPLUS_DEBUG(Logger(), "SetLogFilter(" << level << ", " << file << ")");
  switch (m_nSdkType.load()) {
    case 1:
      CVideoSdkVantorImpl::GetSdkInstance()->SetLogFilter(level, path);
      break;
    case 0:
      CVideoSdkVantorImpl::GetSdkInstance()->SetLogFilter(level, path);
      CAgoraObject::GetAgoraObject()->SetLogFilter(level, path);
      break;
    default:
      break;
  }
  return true;
}

const char* IVideoSdk::GetSDKVersion() { return "1.0.0.21"; }

bool IVideoSdk::SetSdkType(int type) {
  LOG4CPLUS_DEBUG(Logger(), "SetSdkType(" << type << ")");
  m_nSdkType = type;
  GetIVideoSdk();
  return true;
}

int IVideoSdk::GetSdkType() { return m_nSdkType.load(); }

IVideoSdk* IVideoSdk::GetIVideoSdk() {
  if (IVideoSdk* sdk = g_for_testing.load()) return sdk;
  switch (m_nSdkType.load()) {
    case 0:
      return CAgoraObject::GetAgoraObject();
    case 1:
      return CVideoSdkVantorImpl::GetSdkInstance();
    default:
      return nullptr;
  }
}

void IVideoSdk::CloseIVideoSdk() {
  LOG4CPLUS_DEBUG(Logger(), "CloseIVideoSdk");
  switch (m_nSdkType.load()) {
    case 0:
      CAgoraObject::CloseAgoraObject();
      break;
    case 1:
      CVideoSdkVantorImpl::DestroySdkInstance();
      break;
    default:
      break;
  }
}

bool IVideoSdk::SetAppId(const char* appId) {
  LOG4CPLUS_DEBUG(Logger(), "SetAppId(" << (appId ? appId : "null") << ")");
  if (m_nSdkType.load() == 0) CAgoraObject::GetAgoraObject()->SetAppId(appId);
  return true;
}

void IVideoSdk::SetIVideoSdkForTesting(IVideoSdk* sdk) { g_for_testing = sdk; }

void IVideoSdkEventHandler::onWarning(int, const char*) {}
void IVideoSdkEventHandler::onError(int, const char*) {}
void IVideoSdkEventHandler::onJoinChannelSuccess(const char*, unsigned int, int) {}
void IVideoSdkEventHandler::onRejoinChannelSuccess(const char*, unsigned int, int) {}
void IVideoSdkEventHandler::onLeaveChannel(const RtcStats_&) {}
void IVideoSdkEventHandler::onClientRoleChanged(CLIENT_ROLE_TYPE, CLIENT_ROLE_TYPE) {}
void IVideoSdkEventHandler::onUserJoined(unsigned int, int, int) {}
void IVideoSdkEventHandler::onUserOffline(unsigned int, USER_OFFLINE_REASON_TYPE_) {}
void IVideoSdkEventHandler::onUserEnableLocalVideo(unsigned int, bool) {}
void IVideoSdkEventHandler::onUserMuteVideo(unsigned int, bool) {}
void IVideoSdkEventHandler::onUserMuteAudio(unsigned int, bool) {}
void IVideoSdkEventHandler::onAudioInputVolumeIndication(const AudioVolumeInfo*, unsigned int, int) {}
void IVideoSdkEventHandler::onClientRoleChange(int, int) {}
void IVideoSdkEventHandler::onNetworkQuality(int) {}
void IVideoSdkEventHandler::onLastmileProbeResult(int, int, int, int) {}
void IVideoSdkEventHandler::onUserResolution(unsigned int) {}

}  // namespace vantor
