/*
 * Snapshots, screen capture, the screens and windows to share, remote
 * control of a shared screen, local recordings and RTP dumps. Each forwards
 * to the call layer; 171003 without a service core, 171500 for a call id
 * that names no call.
 *
 * Arrays: GetShareDeviceInfo and GetShareScreenInfo hand out the call
 * layer's arrays, valid until their next call; GetShareWindowInfo an array
 * of the SDK's own, valid until its next call.
 */
#ifndef QUVSDK_SHARE_EXPORTS_H
#define QUVSDK_SHARE_EXPORTS_H

#include <stdbool.h>
#include <stdint.h>

#include "QuvsdkCallbacks.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _QuvShareDeviceInfo {
  long long id;
  char name[512];
  int type; /* 0 screen, 1 window */
} _QuvShareDeviceInfo;

QUVSDK_EXPORT int GetLocalVideoSnapshot(const char* callId, const char* fileName);
QUVSDK_EXPORT int GetRemoteVideoSnapshot(const char* callId, const char* fileName);
/* The image stays in the media engine's buffer until its next snapshot. */
QUVSDK_EXPORT int GetLocalVideoSnapshotEx(const char* callId, unsigned char** buf, int* size, int* width, int* height);
QUVSDK_EXPORT int GetRemoteVideoSnapshotEx(const char* callId, unsigned char** buf, int* size, int* width,
                                           int* height);

/* Captures the screen rectangle whose top-left corner is (x, y); 1 on
 * success. SaveAsPic saves the last capture: type 1 (and an empty path) PNG,
 * 2 BMP, 3 JPEG, any other PNG; an empty path saves into "jt" under the
 * application folder. */
QUVSDK_EXPORT int PrintScreen(int x, int y, int width, int height);
QUVSDK_EXPORT void SaveAsPic(const char* fileName, const char* filePath, int type);

QUVSDK_EXPORT int GetShareDeviceInfo(_QuvShareDeviceInfo** info);
QUVSDK_EXPORT int GetShareScreenInfo(long long** screenIds);
QUVSDK_EXPORT int GetShareWindowInfo(_QuvShareDeviceInfo** info);
QUVSDK_EXPORT int GetShareDeviceSize(int type, long long id, int* width, int* height);
QUVSDK_EXPORT int SelectShareDevice(int type, long long id, int maxFps, float scale);
QUVSDK_EXPORT int SetLocalShareDevice(const char* callId, bool enable);
QUVSDK_EXPORT int GetLocalShareDevice(bool* enabled);
QUVSDK_EXPORT int SetShareScaleMode(int mode, int width, int height);
/* The rectangle remote-control positions are measured against. */
QUVSDK_EXPORT int SetScreenViewInfo(int x, int y, int width, int height);
/* Called from the shared view's window procedure: sends mouse moves (at
 * most one per 50 ms) to the member controlling the shared screen. 1 when
 * the message was taken. */
QUVSDK_EXPORT int HandleCaptureRcMessageProc(struct HWND__* hwnd, unsigned int message, uintptr_t wParam,
                                             intptr_t lParam);

QUVSDK_EXPORT int StartRecordLocalVideo(const char* callId, const char* fileName);
QUVSDK_EXPORT int StopRecordLocalVideo(const char* callId);
QUVSDK_EXPORT int StartRecordRemoteVideo(const char* callId, const char* fileName);
QUVSDK_EXPORT int StopRecordRemoteVideo(const char* callId);
QUVSDK_EXPORT int StartRecordPlayout(const char* callId, const char* fileName);
QUVSDK_EXPORT int StopRecordPlayout(const char* callId);
QUVSDK_EXPORT int StartRecordScreen(const char* callId, const char* fileName, int bitrate, int fps, int type);
QUVSDK_EXPORT int StartRecordScreenEx(const char* callId, const char* fileName, int bitrate, int fps, int type,
                                      int left, int top, int width, int height);
QUVSDK_EXPORT int StopRecordScreen(const char* callId);
QUVSDK_EXPORT int StartRecordMicrophone(const char* fileName);
QUVSDK_EXPORT int StopRecordMicrophone(void);
QUVSDK_EXPORT int StartRecordSendVoice(const char* fileName);
QUVSDK_EXPORT int StopRecordSendVoice(void);
QUVSDK_EXPORT int StartRtpDump(const char* callId, int mediaType, const char* fileName, int direction);
QUVSDK_EXPORT int StopRtpDump(const char* callId, int mediaType, int direction);

#ifdef __cplusplus
}
#endif

#endif
