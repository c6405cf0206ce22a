// An outgoing request queued with the room service: the encoded frame and
// what routes it. Shared between its builder and the send queue.
#pragma once

#include <cstdint>
#include <vector>

class ReqMessage {
 public:
  ReqMessage() = default;
  // Replaces the frame with a copy of `length` bytes.
  void setData(const void* frame, int32_t length);

  int32_t msgType = -1;  // the room service's request code; -1 = none
  int32_t sendFlag = 1;  // H5 route path: the route message type
  int32_t reqId = 0;
  int64_t roomId = -1;
  std::vector<uint8_t> data;
  int64_t recvTime = 0;  // monotonic milliseconds, set by the jitter buffer
};
