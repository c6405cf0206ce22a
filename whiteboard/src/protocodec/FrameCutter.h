// Cuts the room server's byte stream into frames (see ProtoCodec.h for the
// layout). A length field of 0 with nothing behind it is a keep-alive.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tavla {

// Largest length field taken from the room server; anything larger (or
// negative as a signed value) is a framing error.
constexpr int32_t kMaxFrameLength = 10485760;
// Error code the transport reports for a framing error.
constexpr int kFramingErrorCode = 170058;

enum class FrameCut {
  kNeedMore,   // not enough bytes yet; nothing consumed
  kKeepAlive,  // 4 bytes to drop, nothing to pass up
  kFrame,      // a whole frame of *frameBytes bytes, length field included
  kTooLarge,   // length field negative or above kMaxFrameLength
};

// Looks at the bytes at the start of `data`. On kKeepAlive and kFrame,
// *frameBytes is how many bytes to consume.
FrameCut CutFrame(const uint8_t* data, size_t size, size_t* frameBytes);

}  // namespace tavla
