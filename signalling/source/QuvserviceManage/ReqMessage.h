// One request, received frame or synthetic answer on the service manager's
// queues. Always held by shared pointer; the queue that holds it owns it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "base/MsgLite.pb.h"

namespace vantor {

class PendingFrame;

// A pushed group message's content, inflated and in Base64 ahead of the
// response thread. Used only when it was made from the very content the
// handler meets, under the same inflate budget.
struct PreparedContent {
  bool ready = false;
  std::string source;  // the compressed content it was made from
  uint32_t length = 0;
  size_t budget = 0;
  int inflated = 0;
  size_t plainSize = 0;
  std::string base64;
  std::shared_ptr<void> ticket;  // counts it among the prepared ahead
};

// The prepared content of the frame that this thread is handling, if any.
inline const PreparedContent*& CurrentPreparedContent() {
  thread_local const PreparedContent* current = nullptr;
  return current;
}

class PreparedGroupScope {
 public:
  explicit PreparedGroupScope(const PreparedContent* prepared) { CurrentPreparedContent() = prepared; }
  ~PreparedGroupScope() { CurrentPreparedContent() = nullptr; }
  PreparedGroupScope(const PreparedGroupScope&) = delete;
  PreparedGroupScope& operator=(const PreparedGroupScope&) = delete;
};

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
  // Set on a received group message whose content a helper inflates; the
  // response thread waits for `preparing` (or runs it) before the handling.
  std::shared_ptr<PendingFrame> preparing;
  std::shared_ptr<PreparedContent> prepared;
  uint64_t syncTimestamp = 0;
  int32_t frameNo = 0;
  bool awaitAck = true;

  void setExtraData(const char* data, size_t length) { extraData.assign(data ? data : "", data ? length : 0); }
  void setFrameData(const char* data, size_t length) { frameData.assign(data ? data : "", data ? length : 0); }
};

}  // namespace vantor
