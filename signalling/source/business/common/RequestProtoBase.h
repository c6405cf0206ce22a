// The base of the six classroom business managers and their send path.
//
// A request runs on the caller's thread: a manager builds a businesspb
// message and EncodeAndSendData queues it on the signalling connection
// under the manager's protoType, with the class manager's current class as
// router. Replies and notifications come back on the service manager's
// response thread through ReceiveMessageResp / ReceiveMessageNtf.
//
// The managers are process-wide (GetInstance of each), built on first use
// and destroyed at exit. Their identity state is atomic (integers) or
// under a lock (texts), so setters and senders may run on any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "business/common/BusinessErrors.h"

namespace google::protobuf {
class MessageLite;
}
namespace comm {
class MsgDataInner;
}

namespace vantor {

// The identity value that means "not set".
constexpr int64_t kUnsetId = -1;

class RequestProtoBase {
 public:
  explicit RequestProtoBase(int32_t proto_type) : protoType(proto_type) {}
  virtual ~RequestProtoBase() = default;
  RequestProtoBase(const RequestProtoBase&) = delete;
  RequestProtoBase& operator=(const RequestProtoBase&) = delete;

  // status: 200 on success, -1 when the reply carries none. data is the
  // length-prefixed comm::MsgDataInner, null when the reply has none.
  virtual int32_t ReceiveMessageResp(int32_t clientno, const char* data, int32_t length, int32_t status) = 0;
  // code: the envelope's error code, -1 when absent.
  virtual int32_t ReceiveMessageNtf(const char* data, int32_t length, int32_t code) = 0;

  // Encodes msg and queues it with this manager's protoType. Once handed to
  // the route call, the number that call assigned replaces *clientNoOut
  // (which must not be null), also when the send failed; a message that does
  // not encode leaves it. 171132 when msg does not encode, 171003 without a
  // service core, or the service manager's code.
  int32_t EncodeAndSendData(int32_t* clientNoOut, int32_t msgType,
                            const std::shared_ptr<google::protobuf::MessageLite>& msg, bool checkTimeOut);
  // As EncodeAndSendData, but the request goes out under the number
  // *clientNoInOut holds; 0 takes a fresh one, written back once routed.
  int32_t EncodeAndSendDataUnder(int32_t* clientNoInOut, int32_t msgType,
                                 const std::shared_ptr<google::protobuf::MessageLite>& msg, bool checkTimeOut);

  // User ids stay 64-bit: an id above 2^31 must not wrap.
  void SetUserId(int64_t user_id) { userId_.store(user_id); }
  int64_t UserId() const { return userId_.load(); }

  const int32_t protoType;

 protected:
  std::atomic<int64_t> userId_{kUnsetId};
};

// The status when it is not 200, else `fallback`: the code of a reply that
// failed before its message could be read.
inline int32_t ReplyCode(int32_t status, int32_t fallback) {
  return status != kBusinessStatusOk ? status : fallback;
}

// Decodes the length-prefixed wrapper of a reply or notification.
bool DecodeWrapper(const char* data, int32_t length, comm::MsgDataInner* wrapper);
// Decodes the length-prefixed business message that the wrapper carries.
bool DecodeBody(const comm::MsgDataInner& wrapper, google::protobuf::MessageLite* message);

// A new random GUID, "%08X-%04X-%04x-%02X%02X-%02X%02X%02X%02X%02X%02X".
std::string createGuid();
// Each byte as "0x%2X" on its own trace line, then an empty line.
void printfHex(const char* data, unsigned length);

}  // namespace vantor
