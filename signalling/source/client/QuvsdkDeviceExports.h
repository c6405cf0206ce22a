/*
 * Microphones, speakers, cameras, audio settings, video views, encoding and
 * the delivery of raw frames. Each forwards to the call layer; 171003
 * without a service core.
 *
 * Array lifetimes: GetSpeakerInfo, GetMicroPhoneInfo and GetCameraInfo
 * return an array of the SDK's own, valid until the next call of the same
 * export (a call that finds no device leaves the last array, or null, in
 * place). GetCameraInfoEx hands a new array to the caller, valid until it is
 * given to FreeCameraInfoEx.
 */
#ifndef QUVSDK_DEVICE_EXPORTS_H
#define QUVSDK_DEVICE_EXPORTS_H

#include <stdbool.h>
#include <stdint.h>

#include "QuvsdkCallbacks.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _QuvSpeakerInfo {
  int index;
  char name[129];
  char guid[129];
} _QuvSpeakerInfo;
typedef _QuvSpeakerInfo _QuvMicroPhoneInfo;

typedef struct _QuvCameraCapability {
  int width;
  int height;
  int maxfps;
} _QuvCameraCapability;

typedef struct _QuvCameraInfo {
  int index;
  char name[257];
  char id[257];
  int capabilityCount;
  _QuvCameraCapability* capability; /* null when capabilityCount < 1 */
} _QuvCameraInfo;

typedef struct _QuvWatermark {
  char fontfile[1024];
  char fontcolor[12];
  int fontsize;
  char text[1024];
  int x;
  int y;
  char imagepath[1024];
  char startposition[100];
  int flag;
} _QuvWatermark;

/* Receives remote video frames: (call id, data, length, width, height,
 * stride, flag), on the call layer's thread; data is valid during the call. */
typedef void (*QuvRemoteDataCallBack)(const char* callId, const void* data, int length, int width, int height,
                                      int stride, int flag);

/* Devices and their tests. */
QUVSDK_EXPORT int GetSpeakerInfo(_QuvSpeakerInfo** info);
QUVSDK_EXPORT int GetMicroPhoneInfo(_QuvMicroPhoneInfo** info);
QUVSDK_EXPORT int SelectSpeaker(int speakerIndex, const char* deviceID);
QUVSDK_EXPORT int SelectMicroPhone(int microphoneIndex, const char* deviceID);
/* -1 before a speaker is selected. */
QUVSDK_EXPORT int TestSpeakerStart(const char* fileName, int interval, int ringMode, int playParam, bool playFlag);
QUVSDK_EXPORT int TestSpeakerStop(int ringMode);
QUVSDK_EXPORT int TestMicroPhone(void);
QUVSDK_EXPORT int TestMicroPhoneStop(void);

/* Volumes, switches, processing, codecs and effects. */
QUVSDK_EXPORT int EnableLoudsSpeaker(bool enable);
QUVSDK_EXPORT bool GetLoudsSpeakerStatus(void);
QUVSDK_EXPORT int GetMicVolume(int* volume);
QUVSDK_EXPORT int SetMicVolume(int volume);
/* -1 for a null pointer. */
QUVSDK_EXPORT int GetSpeakerVolume(int* volume);
QUVSDK_EXPORT int SetSpeakerVolume(unsigned int volume);
QUVSDK_EXPORT int SetMute(bool mute);
QUVSDK_EXPORT bool GetMuteStatus(void);
QUVSDK_EXPORT int SetSoftMute(const char* callId, bool mute);
QUVSDK_EXPORT int GetSoftMuteStatus(const char* callId, bool* mute);
QUVSDK_EXPORT int SetSoftSpeak(const char* callId, bool on);
/* type 0 AGC, 1 echo cancellation, 2 noise suppression (-1 otherwise); mode
 * 0 keeps the mode set before. */
QUVSDK_EXPORT int SetAudioConfigEnabled(int type, bool enabled, int mode);
QUVSDK_EXPORT int GetAudioConfigEnabled(int type, bool* enabled, int* mode);
/* 1 G729, 2 PCMU, 3 PCMA, 4 H264, 7 VP8, 9 OPUS48K, 10 OPUS16K, 11 OPUS8K,
 * 12 H264_HIGH; any other type changes nothing and gives 0. */
QUVSDK_EXPORT int SetCodecEnabled(int type, bool enabled);
QUVSDK_EXPORT bool GetCodecEnabled(int type);
QUVSDK_EXPORT int SetCodecNack(bool audioNack, bool videoNack);
QUVSDK_EXPORT int GetCodecNack(bool* audioNack, bool* videoNack);
QUVSDK_EXPORT int SetCodecRed(bool audioRed);
QUVSDK_EXPORT int SetDtxEnabled(bool enabled);
QUVSDK_EXPORT int SetSrtpEnabled(int transportType, int cryptoType);
QUVSDK_EXPORT int SetAudiolevelStatus(bool sendStatus, bool recvStatus);
QUVSDK_EXPORT int SetAudioMicrophoneGain(const char* callId, float gain);
QUVSDK_EXPORT int SetAudioSpeakerGain(const char* callId, float gain);
QUVSDK_EXPORT int SetMagicSound(const char* callId, bool enable, int pitch, int tempo);
QUVSDK_EXPORT int SetEasyMagicSound(const char* callId, bool enable, int mode);

/* Cameras. */
QUVSDK_EXPORT int GetCameraInfo(_QuvCameraInfo** info);
QUVSDK_EXPORT int GetCameraInfoEx(_QuvCameraInfo** info);
/* Releases an array of GetCameraInfoEx and clears *info; 0. */
QUVSDK_EXPORT int FreeCameraInfoEx(_QuvCameraInfo** info);
/* deviceId is not used: the camera is chosen by its index, at scale 1. */
QUVSDK_EXPORT int SelectCamera(int cameraIndex, const char* deviceId, int capabilityIndex, int fps, int rotate,
                               bool force);
QUVSDK_EXPORT int SelectCameraScale(int cameraIndex, int capabilityIndex, int fps, int rotate, bool force,
                                    float scale);
QUVSDK_EXPORT int SetLocalCamera(const char* callId, bool enable);
QUVSDK_EXPORT int StartCameraPreview(int cameraIndex, int videoW, int videoH, int rotate, void* videoWnd);
QUVSDK_EXPORT int StopCameraPreview(void);
QUVSDK_EXPORT int SetCaptureSource(int mode, const char* fileUTF8);
/* Decoded conference pictures go to pfonMediaVideoStream while on. */
QUVSDK_EXPORT int EnableVideoFrameCallBack(bool enable);

/* Views and encoding. Window handles are the platform's window ids. */
QUVSDK_EXPORT int SetVideoView(void* view, void* localView);
QUVSDK_EXPORT int SetVideoViewEX(void* view, void* localView, void* remoteShareView, void* localShareView);
QUVSDK_EXPORT int SetVideoViewAttribute(int width, int height);
QUVSDK_EXPORT int ResetVideoView(const char* callId, void* view, void* localView);
QUVSDK_EXPORT int SetLevelIdc(int width, int height, float fps, int level);
QUVSDK_EXPORT int SetRequestKeyFrameMode(int mode);
QUVSDK_EXPORT int SetVideoBitRates(int bitrates);
QUVSDK_EXPORT int SetVideoEncoderConfiguration(int width, int height, int reserved);
QUVSDK_EXPORT int SetBeautyFilter(bool enable);
QUVSDK_EXPORT int SetVideoWatermark(_QuvWatermark watermark, int width, int height);

/* Frame delivery. */
QUVSDK_EXPORT int SetCaptureDataCallbackEnabled(bool bAudio, bool bVideo);
QUVSDK_EXPORT int SetProcessDataEnabled(bool bAudio, bool bVideo);
QUVSDK_EXPORT int SetRemoteDataCallbackEnabled(QuvRemoteDataCallBack callback);

#ifdef __cplusplus
}
#endif

#endif /* QUVSDK_DEVICE_EXPORTS_H */
