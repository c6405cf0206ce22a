// Live streams and member video.
#include "client/QuvsdkLiveExports.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>

#include "Utility/SdkStrings.h"
#include "Utility/common/TraceMask.h"
#include "client/ClientQor.h"
#include "client/QuvsdkExportShape.h"
#include "client/QuvsdkRecords.h"
#include "client/SnMgr.h"

namespace {

constexpr int kLogPointBase = 59000;

using quvsdk::exports::Flag;
using quvsdk::exports::Text;

constexpr int kNoMediaAddress = -6;
constexpr int kDataStream = 2;

// Written by the exports, read on the engine's status thread.
std::atomic<QuvLiveStreamStatusCallBack> g_playStatus{nullptr};
std::atomic<QuvLiveStreamStatusCallBack> g_pushStatus{nullptr};

// The current video-conference id changes under the call lock, as the call
// releases that clear it do.
void SetVideoConference(quvsdk::CClientQor& client, const std::string& conference) {
  std::lock_guard<std::mutex> guard(client.m_callLock);
  client.m_sVideoConferenceId = conference;
}

// The account a member video is asked for: a meeting account of this
// application (its id, then "8", 14 or 16 characters) as it stands, any
// other member under the application id.
std::string MemberAccount(const std::string& member) {
  const std::string appId = quvsdk::CClientQor::instance().m_sAppKey;
  const bool own = member.compare(0, appId.size(), appId) == 0 && !member.empty() && member[0] == '8' &&
                   (member.size() == 14 || member.size() == 16);
  return own ? member : appId + "$" + member;
}

// Stores the conference's meeting-id entry (keeping its second text) and
// gives its short number.
std::string NoteConference(const std::string& conferenceId) {
  const std::string shortNo = quvsdk::ShortenConfId(conferenceId);
  quvsdk::MeetingIdInfo info{};
  quvsdk::MeetingIdInfo old{};
  if (quvsdk::CSnMgr::instance().GetMeetingIdMap(conferenceId.c_str(), &old) == 0) {
    std::memcpy(info.meetingId, old.meetingId, sizeof info.meetingId);
  }
  std::strncpy(info.conferenceId, conferenceId.c_str(), sizeof info.conferenceId - 1);
  std::strncpy(info.memberVideoId, shortNo.c_str(), sizeof info.memberVideoId - 1);
  quvsdk::CSnMgr::instance().InsertMeetingIdMap(conferenceId.c_str(), &info);
  return shortNo;
}

struct Stream {
  std::string ip;
  int port = -1;
  std::string cryptoType;
  std::string cryptoKey;
};

bool MemberStream(const std::string& conferenceId, const char* member, int type, Stream* out) {
  VideoMeetingMedia media{};
  if (!quvsdk::CSnMgr::instance().GetMemberAddr(conferenceId.c_str(), member != nullptr ? member : "", &media)) {
    return false;
  }
  if (type == kDataStream) {
    *out = Stream{media.dataIp, media.dataPort, media.datacryptotype, media.datacryptokey};
  } else {
    *out = Stream{media.videoIp, media.videoPort, media.videocryptotype, media.videocryptokey};
  }
  return true;
}

// The three-party call's member address "ip:port" split at its first ":".
// A port beyond 32 bits is none (0), never its low bits.
void SplitAddress(const std::string& address, std::string* ip, int* port) {
  const size_t colon = address.find(':');
  *ip = address.substr(0, colon);
  *port = 0;
  if (colon == std::string::npos) return;
  errno = 0;
  const long long value = std::strtoll(address.c_str() + colon + 1, nullptr, 10);
  if (errno != ERANGE && value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max()) {
    *port = static_cast<int>(value);
  }
}

}  // namespace

void quvsdk::CClientQor::onPlayLiveStreamNetworkStatus(int status) {
  QUVSDK_LOG("      %s  %d", "quvsdk::CClientQor::onPlayLiveStreamNetworkStatus", status);
  if (QuvLiveStreamStatusCallBack callBack = g_playStatus.load()) callBack(status);
}

void quvsdk::CClientQor::onPushLiveStreamNetworkStatus(int status) {
  QUVSDK_LOG("      %s  %d", "quvsdk::CClientQor::onPushLiveStreamNetworkStatus", status);
  if (QuvLiveStreamStatusCallBack callBack = g_pushStatus.load()) callBack(status);
}

QUVSDK_API int CreateLiveStream(void** handle) {
  QUVSDK_LOG("      %s", __FUNCTION__);
  return createLiveStream(handle);
}

QUVSDK_API int PlayLiveStream(void* handle, const char* url, QuvLiveStreamStatusCallBack callBack) {
  QUVSDK_LOG("      %s handle:%p, url:%s", __FUNCTION__, handle, vantor::TraceUrl(url).c_str());
  g_playStatus.store(callBack);
  return playLiveStream(handle, url, &quvsdk::CClientQor::onPlayLiveStreamNetworkStatus);
}

QUVSDK_API int PushLiveStream(void* handle, const char* url, QuvLiveStreamStatusCallBack callBack) {
  QUVSDK_LOG("      %s handle:%p, url:%s", __FUNCTION__, handle, vantor::TraceUrl(url).c_str());
  g_pushStatus.store(callBack);
  return pushLiveStream(handle, url, &quvsdk::CClientQor::onPushLiveStreamNetworkStatus);
}

QUVSDK_API int StopLiveStream(void* handle) {
  QUVSDK_LOG("      %s handle:%p", __FUNCTION__, handle);
  return stopLiveStream(handle);
}

QUVSDK_API int ReleaseLiveStream(void* handle) {
  QUVSDK_LOG("      %s handle:%p", __FUNCTION__, handle);
  return releaseLiveStream(handle);
}

QUVSDK_API int SetLiveStreamConfig(void* handle, int fps, int cameraIndex, bool autoBitrate, int resolution,
                                   int frameDegree) {
  QUVSDK_LOG("      %s handle:%p, fps:%d, cameraIndex:%d, autoBitrate:%d, resolution:%d, frameDegree:%d",
             __FUNCTION__, handle, fps, cameraIndex, Flag(autoBitrate), resolution, frameDegree);
  return setLiveStreamConfig(handle, fps, cameraIndex, autoBitrate, resolution, frameDegree);
}

QUVSDK_API int SetLiveStreamViewer(void* handle, void* view) {
  QUVSDK_LOG("      %s handle:%p, view:%p", __FUNCTION__, handle, view);
  return setLiveStreamViewer(handle, view);
}

QUVSDK_API int SetLiveVideoFrameDegree(void* handle, int degree) {
  QUVSDK_LOG("      %s handle:%p, degree:%d", __FUNCTION__, handle, degree);
  return setLiveVideoFrameDegree(handle, degree);
}

QUVSDK_API int SwitchLiveStreamCamera(void* handle, int cameraIndex) {
  QUVSDK_LOG("      %s handle:%p, cameraIndex:%d", __FUNCTION__, handle, cameraIndex);
  return switchLiveStreamCamera(handle, cameraIndex);
}

QUVSDK_API int AgoraStartLive(int* serialOut, const char* agoraAppId, const char* channelName) {
  quvsdk::exports::TakeSerial(serialOut);
  const int ret = agoraStartLive(quvsdk::exports::AsClientNo(serialOut), agoraAppId, channelName);
  QUVSDK_LOG("      %s nRet:%d,clientNo:%d,agoraAppId:%s,channelName:%s", __FUNCTION__, ret,
             quvsdk::exports::Shown(serialOut), Text(agoraAppId), Text(channelName));
  return ret;
}

QUVSDK_API int RequestConferenceMemberVideo(const char* conferenceId, const char* conferencePassword,
                                            const char* member, void* videoWindow, int type) {
  QUVSDK_LOG("      %s, type:%d", __FUNCTION__, type);
  const std::string conference = conferenceId != nullptr ? conferenceId : "";
  const std::string shortNo = NoteConference(conference);
  Stream stream;
  const bool known = MemberStream(conference, member, type, &stream);
  const std::string account = MemberAccount(member != nullptr ? member : "");
  int ret = kNoMediaAddress;
  if (known) {
    ret = requestMemberVideo(shortNo.c_str(), conferencePassword, account.c_str(), videoWindow, stream.ip.c_str(),
                             stream.port, stream.cryptoType.c_str(), stream.cryptoKey.c_str());
  }
  QUVSDK_LOG("      %s nRet:%d, conferenceId:%s, member:%s, ip:%s, port:%d", __FUNCTION__, ret, conference.c_str(),
             Text(member), known ? stream.ip.c_str() : "null", stream.port);
  return ret;
}

QUVSDK_API int CancelMemberVideo(const char* conferenceId, const char* conferencePassword, const char* member,
                                 int type) {
  const std::string conference = conferenceId != nullptr ? conferenceId : "";
  const std::string shortNo = NoteConference(conference);
  Stream stream;
  const bool known = MemberStream(conference, member, type, &stream);
  const std::string account = MemberAccount(member != nullptr ? member : "");
  int ret = kNoMediaAddress;
  if (known) ret = stopMemberVideo(shortNo.c_str(), conferencePassword, account.c_str(), stream.ip.c_str(), stream.port);
  QUVSDK_LOG("      %s nRet:%d, conferenceId:%s, member:%s, ip:%s, port:%d", __FUNCTION__, ret, conference.c_str(),
             Text(member), known ? stream.ip.c_str() : "null", stream.port);
  return ret;
}

QUVSDK_API int ResetVideoConfWindow(const char* conferenceId, const char* member, void* newWindow, int type) {
  const std::string conference = conferenceId != nullptr ? conferenceId : "";
  Stream stream;
  const bool known = MemberStream(conference, member, type, &stream);
  const std::string shortNo = NoteConference(conference);
  const std::string account = MemberAccount(member != nullptr ? member : "");
  int ret = kNoMediaAddress;
  if (known) ret = resetVideoConfWindow(shortNo.c_str(), account.c_str(), newWindow, stream.ip.c_str(), stream.port);
  QUVSDK_LOG("      %s nRet:%d, conferenceId:%s, member:%s, ip:%s, port:%d", __FUNCTION__, ret, conference.c_str(),
             Text(member), known ? stream.ip.c_str() : "null", stream.port);
  return ret;
}

QUVSDK_API int RequestThreeConfMemberVideo(void* videoWindow) {
  quvsdk::CClientQor& client = quvsdk::CClientQor::instance();
  std::string address, cryptoType, cryptoKey, member, conference, nameBase;
  {
    std::lock_guard<std::mutex> guard(client.m_threePartyLock);
    address = client.m_sThreePartVideoSource;
    cryptoType = client.m_sThreePartCrypto;
    cryptoKey = client.m_sThreePartCryptoKey;
    member = client.m_sThreePartWho;
    conference = client.m_sThreePartRoomId;
    nameBase = client.m_sThreePartReceiverPrefix;
    client.m_sThreePartCrypto.clear();
    client.m_sThreePartCryptoKey.clear();
  }
  SetVideoConference(client, conference);
  const std::string shortNo = quvsdk::ShortenConfId(conference);
  std::string ip;
  int port = -1;
  int ret = kNoMediaAddress;
  if (!address.empty()) {
    client.m_bThreePartRequestPending = 1;
    SplitAddress(address, &ip, &port);
    setVideoConferenceLocalNamePrefix((nameBase + "$").c_str());
    ret = requestMemberVideo(shortNo.c_str(), nullptr, member.c_str(), videoWindow, ip.c_str(), port,
                             cryptoType.c_str(), cryptoKey.c_str());
  }
  QUVSDK_LOG("      %s nRet:%d, conferenceId:%s, member:%s, ip:%s, port:%d, cryptoType:%s", __FUNCTION__, ret,
             conference.c_str(), member.c_str(), ip.c_str(), port, cryptoType.c_str());
  return ret;
}

QUVSDK_API int CancelThreeConfMemberVideo() {
  quvsdk::CClientQor& client = quvsdk::CClientQor::instance();
  std::string address, member, conference;
  {
    std::lock_guard<std::mutex> guard(client.m_threePartyLock);
    address = client.m_sThreePartVideoSource;
    member = client.m_sThreePartWho;
    conference = client.m_sThreePartRoomId;
  }
  SetVideoConference(client, conference);
  const std::string shortNo = quvsdk::ShortenConfId(conference);
  std::string ip;
  int port = -1;
  int ret = kNoMediaAddress;
  if (!address.empty()) {
    client.m_bThreePartCancelPending = 1;
    SplitAddress(address, &ip, &port);
    ret = stopMemberVideo(shortNo.c_str(), nullptr, member.c_str(), ip.c_str(), port);
  }
  QUVSDK_LOG("      %s nRet:%d, conferenceId:%s, member:%s, ip:%s, port:%d", __FUNCTION__, ret, conference.c_str(),
             member.c_str(), ip.c_str(), port);
  return ret;
}

QUVSDK_API int InviteJoinThreePartConf(int* serialOut, const char* callId, const char* member,
                                       const char* displayName, const char* jsonString) {
  int32_t serial = quvsdk::exports::TakeSerial(serialOut);
  const int ret = inviteJoinThreePartConf(quvsdk::exports::AsClientNo(&serial), callId, member, displayName);
  QUVSDK_LOG("      %s nRet:%d, clientNo:%d, callId:%s, member:%s, jsonString:%s", __FUNCTION__, ret, serial,
             Text(callId), Text(member), Text(jsonString));
  return ret;
}
