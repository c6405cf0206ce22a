// One request, received frame or synthetic answer on the service manager's
// queues. Always held by shared pointer; the queue that holds it owns it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/MsgLite.pb.h"

namespace vantor {

class PendingFrame;

struct ReqMessage {
  int32_t clientNo = -1;
  int32_t protoType = 0;
  int32_t msgType = 0;
  // On a call request (protoType 127 or 142) the call id; on an answer the
  // text of the request's acknowledgement entry.
  std::string extraData;
  // One whole frame, length prefix included.
  std::string frameData;
  // Set on a request whose frame is still being built: the request thread
  // takes frameData from it (an empty one is not sent).
  std::shared_ptr<PendingFrame> pending;
  // A received frame's envelope as the frame sink already decoded it, so the
  // response thread need not decode the frame a second time; null otherwise.
  std::shared_ptr<const MsgLiteInner> envelope;
  uint64_t syncTimestamp = 0;
  int32_t frameNo = 0;
  bool awaitAck = true;

  void setExtraData(const char* data, size_t length) { extraData.assign(data ? data : "", data ? length : 0); }
  void setFrameData(const char* data, size_t length) { frameData.assign(data ? data : "", data ? length : 0); }
};

}  // namespace vantor
