/*
 * RTMP live streams with a network-status callback per direction, and the
 * video of a meeting member or of a three-party call member. Live-stream
 * statuses arrive on the media engine's thread. The member-video exports
 * give -6 when no media address is known for the member.
 */
#ifndef QUVSDK_LIVE_EXPORTS_H
#define QUVSDK_LIVE_EXPORTS_H

#include <stdbool.h>

#include "QuvsdkCallbacks.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Receives a live stream's network status. */
typedef int (*QuvLiveStreamStatusCallBack)(int status);

QUVSDK_EXPORT int CreateLiveStream(void** handle);
/* A null callBack only logs the statuses; a later stream's callback
 * replaces an earlier one's. */
QUVSDK_EXPORT int PlayLiveStream(void* handle, const char* url, QuvLiveStreamStatusCallBack callBack);
QUVSDK_EXPORT int PushLiveStream(void* handle, const char* url, QuvLiveStreamStatusCallBack callBack);
QUVSDK_EXPORT int StopLiveStream(void* handle);
QUVSDK_EXPORT int ReleaseLiveStream(void* handle);
QUVSDK_EXPORT int SetLiveStreamConfig(void* handle, int fps, int cameraIndex, bool autoBitrate, int resolution,
                                      int frameDegree);
QUVSDK_EXPORT int SetLiveStreamViewer(void* handle, void* view);
QUVSDK_EXPORT int SetLiveVideoFrameDegree(void* handle, int degree);
QUVSDK_EXPORT int SwitchLiveStreamCamera(void* handle, int cameraIndex);
/* Asks the server for a live broadcast of the channel on the outside
 * service; the answer arrives on pfonAgoraCallBack with the serial. */
QUVSDK_EXPORT int AgoraStartLive(int* serialOut, const char* agoraAppId, const char* channelName);

QUVSDK_EXPORT int RequestConferenceMemberVideo(const char* conferenceId, const char* conferencePassword,
                                               const char* member, void* videoWindow, int type);
QUVSDK_EXPORT int CancelMemberVideo(const char* conferenceId, const char* conferencePassword, const char* member,
                                    int type);
QUVSDK_EXPORT int ResetVideoConfWindow(const char* conferenceId, const char* member, void* newWindow, int type);
QUVSDK_EXPORT int RequestThreeConfMemberVideo(void* videoWindow);
QUVSDK_EXPORT int CancelThreeConfMemberVideo(void);
QUVSDK_EXPORT int InviteJoinThreePartConf(int* serialOut, const char* callId, const char* member,
                                          const char* displayName, const char* jsonString);

#ifdef __cplusplus
}
#endif

#endif
