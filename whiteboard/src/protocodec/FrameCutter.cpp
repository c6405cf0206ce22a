/*
 * Judges the start of a byte stream by its four-byte big-endian length alone and keeps no state,
 * so a caller can ask again once more bytes arrive.
 */
#include "protocodec/FrameCutter.h"

namespace tavla {

FrameCut CutFrame(const uint8_t* data, size_t size, size_t* frameBytes) {
  if (size < 4) return FrameCut::kNeedMore;
  const int32_t length = static_cast<int32_t>(static_cast<uint32_t>(data[0]) << 24 |
                                              static_cast<uint32_t>(data[1]) << 16 |
                                              static_cast<uint32_t>(data[2]) << 8 | data[3]);
  // Tested before the size, so a bad length is refused without waiting for its bytes.
  if (length < 0 || length > kMaxFrameLength) return FrameCut::kTooLarge;
  if (length == 0) {
    *frameBytes = 4;
    return FrameCut::kKeepAlive;
  }
  // A length of 10 needs 14 bytes.
  const size_t need = static_cast<size_t>(length) + 4;
  if (size < need) return FrameCut::kNeedMore;
  *frameBytes = need;
  return FrameCut::kFrame;
}

}  // namespace tavla
