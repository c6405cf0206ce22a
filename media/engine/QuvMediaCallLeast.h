// Live-stream exports the call layer runs beside those of QuvMedia.h: the
// video source (never read; the camera is what a live stream publishes) and
// the live stream's beauty face.
#pragma once

#include "QuvMedia.h"

extern "C" {

QUVMEDIA_API int QuvMedia_SetLiveVideoSource(void* handle, int source);
QUVMEDIA_API int QuvMedia_enableLiveStreamBeauty(void* handle);
QUVMEDIA_API int QuvMedia_disableLiveStreamBeauty(void* handle);

}  // extern "C"
