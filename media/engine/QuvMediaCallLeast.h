// Exports the call layer's media operations run that no family of the
// engine has taken over yet, each in its least form: the entry and exit
// lines, the engine check and the stated result. A family that builds one
// of them for real moves it out of here.
#pragma once

#include "QuvMedia.h"

extern "C" {

// Desktop share: -998 without the video engine; a start answers 0 for an
// allocated capture id, -1 otherwise.
QUVMEDIA_API int QuvMedia_start_desktop_capture(int capture_id, int max_frame_rate);
QUVMEDIA_API int QuvMedia_connect_desktop_captureDevice(int capture_id, int video_channel);
QUVMEDIA_API int QuvMedia_disconnect_desktop_captureDevice(int video_channel);

QUVMEDIA_API int QuvMedia_SelectShareWindow(void* handle, int type, int window_id);
QUVMEDIA_API int QuvMedia_SetLiveVideoSource(void* handle, int source);
QUVMEDIA_API int QuvMedia_enableLiveStreamBeauty(void* handle);
QUVMEDIA_API int QuvMedia_disableLiveStreamBeauty(void* handle);

// The bandwidth probe: holds the calling thread for min(seconds + 1, 11)
// seconds. -998 without the video engine.
QUVMEDIA_API int QuvMedia_network_check(const char* ip, int port, int seconds, int kbps, unsigned ssrc, int value);

}  // extern "C"
