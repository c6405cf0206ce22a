// Exports the call layer's media operations run that no family of the
// engine has taken over yet, each in its least form: the entry and exit
// lines, the engine check and the stated result. A family that builds one
// of them for real moves it out of here.
#pragma once

#include "QuvMedia.h"

extern "C" {

QUVMEDIA_API int QuvMedia_SetLiveVideoSource(void* handle, int source);
QUVMEDIA_API int QuvMedia_enableLiveStreamBeauty(void* handle);
QUVMEDIA_API int QuvMedia_disableLiveStreamBeauty(void* handle);

}  // extern "C"
