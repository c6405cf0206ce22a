/*
 * Packs a protobuf message into one room frame and unpacks such a frame back into a message.
 * Encoding measures the message first, allocates the whole frame at once and fills it front to
 * back; decoding takes the type name from the frame, finds that type in the generated pool and
 * parses the body into a new instance. The results stay in the codec's public fields, which the
 * next call of the same kind or the destructor frees. Codecs share only the atomic sequence
 * counter.
 */
#include "protocodec/ProtoCodec.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <google/protobuf/stubs/logging.h>

#include <climits>
#include <cstring>
#include <string>

#include "rpc_interface.pb.h"
#include "utility/PrintLog.h"

namespace tavla {

std::atomic<uint32_t> g_frameSequence{0};

namespace {

struct TypeCode {
  const char* name;
  int32_t code;
};

// Codes 25, 28 and 31 are unused on purpose: the numbering is the room
// service's dispatch table and peers' logs refer to it.
constexpr TypeCode kTypeCodes[] = {
    {"CreateRoomResp", 1},        {"JoinRoomResp", 2},          {"LeaveRoomResp", 3},
    {"DeleteRoomResp", 4},        {"ClearRoomResp", 5},         {"ShareDocResp", 6},
    {"RemoveShareDocResp", 7},    {"GotoPageResp", 8},          {"TavlaDrawResp", 9},
    {"TavlaDeleteDrawResp", 10},  {"SyncRoomDataResp", 11},     {"DrawUndoResp", 12},
    {"DrawScaleResp", 13},        {"DrawMoveResp", 14},         {"MemberJoinNotify", 15},
    {"MemberLeaveNotify", 16},    {"ClearRoomReq", 17},         {"ShareDocReq", 18},
    {"RemoveShareDocReq", 19},    {"GotoPageReq", 20},          {"TavlaDrawReq", 21},
    {"TavlaDeleteDrawReq", 22},   {"DocConvertNotify", 23},     {"GetRoomMemberResp", 24},
    {"AssignMemberAuthResp", 26}, {"AssignMemberAuthNotify", 27}, {"KickoutNotify", 29},
    {"DeleteRoomReq", 30},        {"DrawUndoReq", 32},          {"DrawScaleReq", 33},
    {"DrawMoveReq", 34},          {"GeneralMessage", 35},       {"DocImageMoveReq", 36},
    {"RoomSetStateResp", 37},     {"RoomSetStateNotify", 38},
    // Local codes only: the wire carries names, never these numbers.
    {"RemoveWbPageReq", 39},      {"RemoveWbPageResp", 40},
};

// Writing byte by byte works at any alignment, which the sequence field needs because the name and
// body before it can have any length.
void PutBE32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

uint32_t GetBE32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[3]);
}

}  // namespace

ProtoCodec::ProtoCodec() : frameData(nullptr), frameLength(0), message(nullptr), messageType(0) {}

// Frees both results, so a caller that wants to keep one must take the pointer and set the field
// to null first.
ProtoCodec::~ProtoCodec() {
  delete[] frameData;
  frameData = nullptr;
  frameLength = 0;
  delete message;
  message = nullptr;
}

// Compares the whole name, case included; a message declared in a protobuf package would match
// only with its package prefix.
int32_t ProtoCodec::typeCode(const char* typeName) {
  for (const TypeCode& entry : kTypeCodes)
    if (std::strcmp(entry.name, typeName) == 0) return entry.code;
  return 0;
}

void ProtoCodec::encode(const google::protobuf::Message& msg, int32_t sequence) {
  delete[] frameData;
  frameData = nullptr;
  frameLength = 0;

  const size_t body = msg.ByteSizeLong();  // caches the sizes for the write below
  const std::string& name = msg.GetDescriptor()->full_name();
  const size_t nameLen = name.size() + 1;
  // For JoinRoomResp with a 5-byte body, nameLen is 13, total is 30 and the length field holds 26.
  const size_t total = 4 + 4 + nameLen + body + 4;
  // Past this check the total fits the signed frameLength; a larger frame is fatal instead of
  // wrapping.
  GOOGLE_CHECK_LE(total, static_cast<size_t>(INT_MAX)) << "frame of " << name << " too large";

  uint8_t* frame = new uint8_t[total]();
  PutBE32(frame, static_cast<uint32_t>(total - 4));
  PutBE32(frame + 4, static_cast<uint32_t>(nameLen));
  std::memcpy(frame + 8, name.c_str(), nameLen);

  uint8_t* start = frame + 8 + nameLen;
  uint8_t* end = msg.SerializeWithCachedSizesToArray(start);
  // The sequence is placed by total, so a body of another size would leave a gap or be
  // overwritten.
  if (static_cast<size_t>(end - start) != body) {
    if (msg.ByteSizeLong() != body)
      GOOGLE_LOG(FATAL) << "Protocol message was modified concurrently during serialization.";
    GOOGLE_LOG(FATAL) << "Byte size calculation and serialization were inconsistent.";
  }

  // The incremented value is the one written, so no two frames share it.
  const uint32_t seq = sequence == 0 ? g_frameSequence.fetch_add(1) + 1 : static_cast<uint32_t>(sequence);
  PutBE32(frame + total - 4, seq);

  frameData = frame;
  frameLength = static_cast<int32_t>(total);
}

int32_t ProtoCodec::decode(const uint8_t* frame, int32_t length) {
  // A reused codec must never pair a new message with an old code.
  delete message;
  message = nullptr;
  messageType = 0;

  if (frame == nullptr || length < kMinFrameBytes) return kDecodeBadFrame;
  const int32_t nameLen = static_cast<int32_t>(GetBE32(frame + 4));
  // A name length with its top bit set has become negative and fails the first test. The 12 bytes
  // are the two length fields and the sequence: a 30-byte frame allows nameLen up to 18, which
  // leaves an empty body.
  if (nameLen < 2 || nameLen > length - 12) return kDecodeBadFrame;

  // Messages are only ever found by name; this reference keeps the schema's
  // registration linked into every binary that decodes.
  static const bool schemaLinked = ReqHeader::descriptor() != nullptr;
  (void)schemaLinked;

  const std::string name(reinterpret_cast<const char*>(frame + 8), static_cast<size_t>(nameLen - 1));
  const google::protobuf::Descriptor* type =
      google::protobuf::DescriptorPool::generated_pool()->FindMessageTypeByName(name);
  // Returns up to here leave message null and messageType 0.
  if (type == nullptr) return kDecodeUnknownType;
  const google::protobuf::Message* prototype =
      google::protobuf::MessageFactory::generated_factory()->GetPrototype(type);
  if (prototype == nullptr) return kDecodeUnknownType;
  google::protobuf::Message* msg = prototype->New();
  if (msg == nullptr) return kDecodeUnknownType;

  int32_t result = kDecodeOk;
  // With length 30 and nameLen 13 the body is 5 bytes. A failed parse only sets the result, and
  // the message is still handed over below.
  if (!msg->ParseFromArray(frame + 8 + nameLen, length - 12 - nameLen)) result = kDecodeParseError;

  TAVLA_LOG(kLogDebug, "typename=%s\n", name.c_str());
  // A known type without a table entry gives 0 here even when decoding succeeds.
  messageType = typeCode(name.c_str());
  message = msg;
  return result;
}

}  // namespace tavla
