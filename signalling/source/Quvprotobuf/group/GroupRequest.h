// The protoType 14 envelope of a group operation: the request travels as
// the data of a comm::MsgDataInner whose msgType names the operation.
#pragma once

#include <cstdint>
#include <string>

#include "base/MsgLite.pb.h"

namespace google::protobuf {
class MessageLite;
}

namespace vantor::proto {

constexpr uint32_t kGroupOperationProtoType = 14;

// Each level carries its own length prefix. Required fields are not tested:
// several operations go out without them. `router` (the group id text as the
// application gave it) goes into protoRouter when not null.
MsgLiteInner MakeGroupRequest(uint32_t msgType, const google::protobuf::MessageLite& request,
                              const std::string* router);

}  // namespace vantor::proto
