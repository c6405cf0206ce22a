// One frame of the whiteboard room protocol:
//
//   u32 length      bytes that follow this field: 4 + N + B + 4
//   u32 N           length of the type name including its zero byte
//   N   typeName    the message's full name, then '\0'
//   B   body        the message in protobuf wire encoding
//   u32 sequence
//
// all integers big-endian. A codec serves one frame: callers build it on the
// stack, call encode or decode once and read the public fields directly.
#pragma once

#include <atomic>
#include <cstdint>

namespace google::protobuf {
class Message;
}

namespace tavla {

// Numbers frames encoded with sequence 0; shared by every thread that encodes.
extern std::atomic<uint32_t> g_frameSequence;

// Results of decode.
enum DecodeResult : int32_t {
  kDecodeOk = 0,
  kDecodeBadFrame = 2,     // under 14 bytes, or a name length outside 2..L-12
  kDecodeUnknownType = 4,  // no message of that name in the generated pool
  kDecodeParseError = 5,   // body malformed, short of a required field, or not consumed
};

// Smallest frame: a one-letter name with its zero byte and an empty body.
constexpr int32_t kMinFrameBytes = 14;

class ProtoCodec {
 public:
  ProtoCodec();
  ~ProtoCodec();
  ProtoCodec(const ProtoCodec&) = delete;
  ProtoCodec& operator=(const ProtoCodec&) = delete;

  // Builds the frame of `msg` into frameData/frameLength, replacing any frame
  // held. Sequence 0 takes the next value of g_frameSequence; any other value
  // is written as given. Required fields are not checked.
  void encode(const google::protobuf::Message& msg, int32_t sequence);

  // Decodes the frame at `frame` (length field included, `length` bytes) into
  // message/messageType. On kDecodeParseError the message is kept with what
  // was parsed. A message held from an earlier decode is freed first.
  int32_t decode(const uint8_t* frame, int32_t length);

  // Type code of a message name: the dispatch numbering of received frames,
  // 0 for names that have none.
  static int32_t typeCode(const char* typeName);

  uint8_t* frameData;                   // owned; the frame built by encode
  int32_t frameLength;                  // whole frame, length field included
  google::protobuf::Message* message;  // owned; the message built by decode
  int32_t messageType;                  // 0 = no code
};

}  // namespace tavla
