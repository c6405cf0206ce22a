#pragma once
// The signalling SDK's functions the in-house back-end calls, in one table
// so that tests can stand in for the conference service where the real one
// answers nothing yet. Defaults are the SDK's exports.

#include <cstdint>

#include "QuvsdkCallbacks.h"

namespace vantor {

struct VantorSdkCalls {
  int (*SetVideoEncoderConfiguration)(int width, int height, int reserved);
  int (*MemberJoinConference)(int* serialOut, const char* confId, const char* password, const char* userName,
                              const char* inviter, int inviterIdType, const char* appData, int mediaType,
                              int roleId, const char* phoneNumber, int joinState, const char* terminalUA);
  int (*MemberQuitConference)(int* serialOut, const char* confId, const char* appData);
  int (*GetConferenceMemberInfoList)(int* serialOut, const char* confId, int pageNo, int pageSize);
  int (*SetConferenceLiveClientRole)(int role);
  int (*SetVideoView)(void* view, void* localView);
  int (*EnableVideoFrameCallBack)(bool enable);
  int (*StartCameraPreview)(int cameraIndex, int width, int height, int rotate, void* window);
  int (*StopCameraPreview)();
  int (*ConferenceStartPublishVideo)(int* serialOut, const char* confId);
  int (*ConferenceStopPublishVideo)(int* serialOut, const char* confId);
  int (*ConferenceMuteLocalAudio)(int* serialOut, const char* confId, bool mute);
  int (*ConferenceMuteLocalVideo)(int* serialOut, const char* confId, bool mute);
  const char* (*GetCurrentCall)();
  int (*SetSoftSpeak)(const char* callId, bool on);
  int (*ConferenceRequestMemberVideo)(const char* confId, const char* password, const char* member, void* view,
                                      int mediaSourceType, int width, int height, int reserved, int memberDevice);
  int (*ConferenceCancelMemberVideo)(const char* confId, const char* password, const char* member,
                                     int mediaSourceType, int reserved, int memberDevice);
  int (*SetEnableSyncTimestamp)(bool on);
  // The media play time in milliseconds.
  int (*SetSyncTimestamp)(uint64_t time);
  void (*SetConfCallBackFuction)(const ConfCallBackInterface* table);
  int (*SetTraceFlag)(int level, const char* path);
  void (*SetPulvarCDN)(const char* address);
  const char* (*GetSDKVersion)();
  int (*AgoraStartLive)(int* serialOut, const char* agoraAppId, const char* channelName);
};

// The table in use.
const VantorSdkCalls& SdkCalls();
// Tests: replaces the table (null restores the SDK's).
void SetSdkCallsForTesting(const VantorSdkCalls* calls);
// The SDK's own exports.
VantorSdkCalls RealSdkCalls();

}  // namespace vantor
