/*
 * Frees a share record's data according to its type and maps image type codes to file suffixes.
 */
#include "HandleEvent.h"

#include "utility/PrintLog.h"

namespace tavla {

HandleEvent::~HandleEvent() {
  if (type == kHandleEventShare) {
    // Deleting through a void pointer is undefined.
    delete static_cast<int32_t*>(data);
  } else {
    TAVLA_LOG(kLogInfo, "ERROR: evnet_type Unknow");
  }
}

const char* imageTypeSuffix(int imageType) {
  switch (imageType) {
    case 1: return "jpg";
    case 2: return "bmp";
    default: return "png";
  }
}

}  // namespace tavla
