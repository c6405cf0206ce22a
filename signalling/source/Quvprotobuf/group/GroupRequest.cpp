/*
 * Wraps a group request from the inside out: its delimited bytes become the wrapper's data, and
 * the wrapper's delimited bytes become the envelope's protoData.
 */
#include "Quvprotobuf/group/GroupRequest.h"

#include "Quvprotobuf/MessageFraming.h"
#include "base/MsgData.pb.h"

namespace vantor::proto {

MsgLiteInner MakeGroupRequest(uint32_t msgType, const google::protobuf::MessageLite& request,
                              const std::string* router) {
  comm::MsgDataInner wrapper;
  wrapper.set_msgtype(msgType);
  wrapper.set_data(EncodeDelimited(request));
  MsgLiteInner envelope;
  envelope.set_prototype(kGroupOperationProtoType);
  envelope.set_protodata(EncodeDelimited(wrapper));
  // An empty router text still sets the field.
  if (router) envelope.set_protorouter(*router);
  return envelope;
}

}  // namespace vantor::proto
