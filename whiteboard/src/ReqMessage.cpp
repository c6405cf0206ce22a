/*
 * Copies a frame into the request; null or a non-positive length empties it.
 */
#include "ReqMessage.h"

void ReqMessage::setData(const void* frame, int32_t length) {
  if (frame == nullptr || length <= 0) {
    data.clear();
    return;
  }
  const auto* bytes = static_cast<const uint8_t*>(frame);
  data.assign(bytes, bytes + length);
}
