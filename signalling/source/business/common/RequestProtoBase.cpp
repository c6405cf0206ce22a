#include "business/common/RequestProtoBase.h"

#include "ProtobufCoder.h"
#include "QorClient/QorClient.h"
#include "Quvprotobuf/MessageFraming.h"
#include "Utility/common/TraceLog.h"
#include "base/MsgData.pb.h"
#include "business/classManager.h"

namespace vantor {

namespace {

// Encodes and routes one request under *clientno (0: a fresh number); false
// in *routed when encoding failed and nothing was handed on.
int32_t EncodeAndRoute(int32_t protoType, uint32_t* clientno, int32_t msgType,
                       const std::shared_ptr<google::protobuf::MessageLite>& msg, bool checkTimeOut, bool* routed) {
  *routed = false;
  TProtobufCoder coder;
  if (!msg || coder.EncodeMessage(msg.get()) != 0) {
    QUV_LOG_ERR("Business: >>>>>>> encode msg lite error.\n");
    return ERR_BIZ_CODEC;
  }
  std::string router;
  ClassManager::GetInstance()->GetRouter(&router);
  const int ret = qorSendRouteMessage(clientno, protoType, msgType, coder.data(), coder.size(), router.c_str(),
                                      checkTimeOut, -1, false);
  *routed = true;
  QUV_LOG_DEBUG("Send business msg, protoType=%d, msgType=%d, checkTimeOut=%d, clientno=%d, router=%s.\n", protoType,
                msgType, checkTimeOut ? 1 : 0, static_cast<int32_t>(*clientno), router.c_str());
  return ret;
}

}  // namespace

int32_t RequestProtoBase::EncodeAndSendData(int32_t* clientNoOut, int32_t msgType,
                                            const std::shared_ptr<google::protobuf::MessageLite>& msg,
                                            bool checkTimeOut) {
  // 0 asks the service manager for a fresh client number.
  uint32_t fresh = 0;
  bool routed = false;
  const int ret = EncodeAndRoute(protoType, &fresh, msgType, msg, checkTimeOut, &routed);
  // Once routed, the caller's number is replaced whatever the outcome: the
  // export's serial belongs to no request that went out.
  if (routed && clientNoOut != nullptr) *clientNoOut = static_cast<int32_t>(fresh);
  return ret;
}

int32_t RequestProtoBase::EncodeAndSendDataUnder(int32_t* clientNoInOut, int32_t msgType,
                                                 const std::shared_ptr<google::protobuf::MessageLite>& msg,
                                                 bool checkTimeOut) {
  uint32_t clientno = clientNoInOut != nullptr ? static_cast<uint32_t>(*clientNoInOut) : 0;
  bool routed = false;
  const int ret = EncodeAndRoute(protoType, &clientno, msgType, msg, checkTimeOut, &routed);
  if (routed && clientNoInOut != nullptr) *clientNoInOut = static_cast<int32_t>(clientno);
  return ret;
}

bool DecodeWrapper(const char* data, int32_t length, comm::MsgDataInner* wrapper) {
  return data != nullptr && length > 0 && TProtobufCoder::DecodeMessage(wrapper, data, length) == 0;
}

bool DecodeBody(const comm::MsgDataInner& wrapper, google::protobuf::MessageLite* message) {
  const std::string& data = wrapper.data();
  return TProtobufCoder::DecodeMessage(message, data.data(), static_cast<int>(data.size())) == 0;
}

std::string createGuid() { return proto::NewTraceId(); }

void printfHex(const char* data, unsigned length) {
  if (data == nullptr) return;
  for (unsigned i = 0; i < length; ++i) QUV_LOG_DEBUG("0x%2X\n", static_cast<unsigned char>(data[i]));
  QUV_LOG_DEBUG("\n");
}

}  // namespace vantor
