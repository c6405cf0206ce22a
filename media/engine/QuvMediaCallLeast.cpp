#include "QuvMediaCallLeast.h"

#include "QuvMediaEngine.h"
#include "QuvMediaLeast.h"

using namespace quvmedia;

extern "C" {

int QuvMedia_SetLiveVideoSource(void* handle, int source) {
  QM_BEGIN("handle:%p, source:%d", handle, source);
  QM_RETURN(0);
}

int QuvMedia_enableLiveStreamBeauty(void* handle) {
  QM_BEGIN("handle:%p", handle);
  QM_RETURN(0);
}

int QuvMedia_disableLiveStreamBeauty(void* handle) {
  QM_BEGIN("handle:%p", handle);
  QM_RETURN(0);
}

}  // extern "C"
