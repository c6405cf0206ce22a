#pragma once
// The live pusher's exported interface: twelve plain functions over an opaque
// handle. Every call answers at once with 0 or a negative code; the outcome of
// starts and stops, and every error of a running recording, arrives through
// the one event callback (only the first error of a recording, except the
// push output's network errors).

#include <cstdint>

#define NIMBO_PUSHER_API extern "C" __attribute__((visibility("default")))

// Copied by NimboPusher_InitParam; the texts need only live during the call.
struct NimboPusherParam {
  int32_t mode;                    // 0 audio and video, 1 audio only, 2 video only
  const char16_t* microphoneName;  // NUL-terminated UTF-16, required
  const char16_t* speakerName;     // NUL-terminated UTF-16, required
  const char16_t* captureTarget;   // NUL-terminated UTF-16, required
  int32_t enableScale;
  int32_t desktopCapture;
  int32_t enableAgc;
  int32_t useMp4;
  const char* pushUrl;             // UTF-8, required and non-empty
  const char* backupFileName;      // UTF-8 or null (null keeps the stored one)
  int32_t width;
  int32_t height;
  int32_t fps;
  int32_t vbps;
  int32_t min_vbps;
  int32_t max_vbps;
};

enum ELivePusherEventType {
  LIVE_PUSHER_EVENT_ERROR = 1,
  LIVE_PUSHER_EVENT_STATE = 2,
};

enum ELivePusherModuleType {
  LIVE_PUSHER_MODULE_MICROPHONE = 1,
  LIVE_PUSHER_MODULE_SPEAKER = 2,
  LIVE_PUSHER_MODULE_VIDEO = 3,
  LIVE_PUSHER_MODULE_CONTEXT = 4,
  LIVE_PUSHER_MODULE_OUTPUT = 5,
  LIVE_PUSHER_MODULE_MIC_DECODER = 6,
  LIVE_PUSHER_MODULE_SPEAKER_DECODER = 7,
  LIVE_PUSHER_MODULE_VIDEO_DECODER = 8,
  LIVE_PUSHER_MODULE_AUDIO_FILTER_SETUP = 9,
  LIVE_PUSHER_MODULE_VIDEO_FILTER_SETUP = 10,
  LIVE_PUSHER_MODULE_AUDIO_FILTER = 11,
  LIVE_PUSHER_MODULE_AUDIO_ENCODER = 13,
  LIVE_PUSHER_MODULE_VIDEO_ENCODER = 14,
  LIVE_PUSHER_MODULE_PUSHER = 16,
  LIVE_PUSHER_MODULE_BACKUP = 17,
  LIVE_PUSHER_MODULE_NETWORK = 18,
};

// State codes (event type 2).
enum ELivePusherStateCode {
  LIVE_PUSHER_CODE_MIC_OPENED = 2,
  LIVE_PUSHER_CODE_SPEAKER_OPENED = 3,
  LIVE_PUSHER_CODE_VIDEO_OPENED = 4,
  LIVE_PUSHER_CODE_INITIALIZED = 5,
  LIVE_PUSHER_CODE_STARTED = 8,
  LIVE_PUSHER_CODE_STOPPED = 9,
  LIVE_PUSHER_CODE_AUDIO_NOT_SYNC = 100,
};

// Runs on whichever pusher thread raised the event, with the pusher's callback
// lock held: copy what is needed and return; never call back into the pusher.
// `desc` is valid during the call only.
typedef void (*NimboPusherRecordCallback)(void* userData, ELivePusherModuleType module,
                                          ELivePusherEventType type, int code, int extra,
                                          const char* desc);

NIMBO_PUSHER_API void* NimboPusher_Create();
NIMBO_PUSHER_API int NimboPusher_Destroy(void* handle);
NIMBO_PUSHER_API const char* NimboPusher_Version(void* handle);
NIMBO_PUSHER_API void NimboPusher_SetLogLevel(void* handle, int level);
NIMBO_PUSHER_API void NimboPusher_SetLogFileDir(void* handle, const char* dir);
NIMBO_PUSHER_API int NimboPusher_InitParam(void* handle, const NimboPusherParam* param);
NIMBO_PUSHER_API int NimboPusher_UnInitParam(void* handle);
NIMBO_PUSHER_API int NimboPusher_SetRecordCallback(void* handle, void* userData,
                                                   NimboPusherRecordCallback callback);
NIMBO_PUSHER_API int NimboPusher_StartRecord(void* handle);
NIMBO_PUSHER_API int NimboPusher_StopRecord(void* handle);
NIMBO_PUSHER_API int NimboPusher_muteMicrophone(void* handle, int microphone);
NIMBO_PUSHER_API int NimboPusher_GetMicrophoneMuteStatus(void* handle);
