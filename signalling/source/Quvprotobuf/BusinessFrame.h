// A class-business frame: three nested length-delimited levels,
//   varint(E) | envelope{..., protoData = varint(W) | wrapper{..., data = business bytes}, ...}
// where the business bytes are the caller's (normally varint(B) | business).
// Encoding takes every size first and then writes each level once into one
// buffer, so the business bytes are written exactly once; decoding walks the
// levels in place and parses the business message where it lies.
#pragma once

#include <cstddef>
#include <string>

#include "base/MsgData.pb.h"
#include "base/MsgLite.pb.h"

namespace google::protobuf {
class MessageLite;
}

namespace vantor::proto {

// `envelope` and `wrapper` carry every field but protoData and data, which
// are ignored. The business message goes in delimited (varint of its size,
// then its bytes).
std::string EncodeBusinessFrame(const MsgLiteInner& envelope, const comm::MsgDataInner& wrapper,
                                const google::protobuf::MessageLite& business);
// The same with the wrapper's data given as bytes, copied once.
std::string EncodeBusinessFrame(const MsgLiteInner& envelope, const comm::MsgDataInner& wrapper, const char* data,
                                size_t length);

// Reads one frame: *envelope and *wrapper receive every field but protoData
// and data (left empty), *business the delimited message inside data. False
// when a level is cut short, malformed, or missing.
bool DecodeBusinessFrame(const char* frame, size_t size, MsgLiteInner* envelope, comm::MsgDataInner* wrapper,
                         google::protobuf::MessageLite* business);

}  // namespace vantor::proto
