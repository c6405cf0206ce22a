// The speed test's report of one measured server.
#include "ProtobufCoder.h"
#include "Quvprotobuf/MessageFraming.h"
#include "Quvprotobuf/login/NetworkOrders.h"
#include "QuvserviceManage/QuvserviceManage.h"
#include "Utility/common/TraceLog.h"
#include "Utility/common/Utility.h"
#include "base/MsgLite.pb.h"

namespace vantor {
namespace {
constexpr int32_t kIpSpeedResultProtoType = 5;
}  // namespace

int QuvserviceManage::AsynIpSpeedResult(uint32_t* clientno, int network_type, int subnet, const char* host, int port,
                                        int lost, int average_delay, int min_delay, int max_delay) {
  QUV_LOG_INFO("networkType=%d,subnet=%d,host=%s,port=%d,lost=%d,averageDelay=%d,minDelay=%d,maxDelay=%d",
               network_type, subnet, SafeCString(host), port, lost, average_delay, min_delay, max_delay);
  proto::SpeedMeasurement m;
  m.networkType = static_cast<uint32_t>(network_type);
  m.host = host != nullptr ? host : "";
  m.port = static_cast<uint32_t>(port);
  m.lossRatio = lost / 100.0;
  m.averageDelay = average_delay;
  m.minDelay = min_delay;
  m.maxDelay = max_delay;
  const IpSpeedResultInner result = proto::MakeSpeedResult(m);
  uint32_t local = 0;
  uint32_t* serial = clientno != nullptr ? clientno : &local;
  if (*serial == 0) *serial = static_cast<uint32_t>(getTCPmsgId());
  MsgLiteInner envelope;
  envelope.set_prototype(kIpSpeedResultProtoType);
  envelope.set_protodata(proto::EncodeDelimited(result));
  envelope.set_protoclientno(*serial);
  TProtobufCoder coder;
  if (coder.EncodeMessage(&envelope) != 0) return ERR_SRVMGR_ENCODE;
  auto request = std::make_shared<ReqMessage>();
  request->frameData.assign(coder.data(), coder.size());
  request->clientNo = static_cast<int32_t>(*serial);
  request->protoType = kIpSpeedResultProtoType;
  QUV_LOG_INFO("protoclientno=%u \n", *serial);
  PutReqMessage(std::move(request));
  return 0;
}

}  // namespace vantor
