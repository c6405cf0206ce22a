// Length-delimited protobuf messages as the signalling connection carries
// them: a base-128 varint of the encoded size, then exactly that many bytes.
// The same form nests inside the envelope's protoData and the wrapper's data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace google::protobuf {
class MessageLite;
namespace io {
class CodedInputStream;
}
}  // namespace google::protobuf

namespace vantor::proto {

// Protobuf 3.21 no longer applies these by default; every decode sets them.
constexpr int kDecodeLimitBytes = 64 * 1024 * 1024;
constexpr int kDecodeWarnBytes = 32 * 1024 * 1024;

enum class DecodeStatus {
  kOk,
  kNoLength,        // no complete varint at the start
  kTooLarge,        // announced size above kDecodeLimitBytes
  kMalformed,       // body does not parse, or a required field is missing
  kLengthMismatch,  // parse ended before the announced size
};

// Appends varint(size) + body to *out. Required fields are not checked:
// several requests travel without them on purpose.
void AppendDelimited(const google::protobuf::MessageLite& msg, std::string* out);
std::string EncodeDelimited(const google::protobuf::MessageLite& msg);

// Reads one delimited message and merges it into *msg (callers pass a fresh
// one). Bytes after the announced size are ignored.
DecodeStatus DecodeDelimited(const void* data, size_t size, google::protobuf::MessageLite* msg);
DecodeStatus DecodeDelimited(const std::string& bytes, google::protobuf::MessageLite* msg);

// Parses the whole buffer (no prefix) under the decode limits; false also
// when a required field is missing.
bool DecodeBare(const void* data, size_t size, google::protobuf::MessageLite* msg);

// Sets the 64 MiB ceiling on a stream about to read `size` bytes, and warns
// once the size passes 32 MiB.
void ApplyDecodeLimits(google::protobuf::io::CodedInputStream* in, size_t size);
void WarnIfLarge(size_t size);

// Reads a base-128 varint of at most ten bytes at the start of [data, data +
// size); a value past 64 bits saturates. False when none is complete.
inline bool ReadLengthPrefix(const uint8_t* data, size_t size, uint64_t* length, size_t* prefix) {
  uint64_t value = 0;
  for (size_t i = 0; i < size && i < 10; ++i) {
    const uint64_t bits = data[i] & 0x7F;
    // Bits past 64 would wrap a huge length into a small one: saturate.
    if (i < 9 || bits <= 1) {
      value |= bits << (7 * i);
    } else {
      value = UINT64_MAX;
    }
    if ((data[i] & 0x80) == 0) {
      *length = value;
      *prefix = i + 1;
      return true;
    }
  }
  return false;
}

// Merges a whole flat buffer (no prefix) into *msg without checking required
// fields. `size` must already be within the decode limit.
bool MergeFlat(const void* data, size_t size, google::protobuf::MessageLite* msg);

// Where the decoder's lines go, each with its level: the 32 MiB warning,
// and the error of a message missing required fields. Standard error until
// the SDK's trace log takes it over; null sets standard error back. The
// pointer must stay valid for the life of the process.
enum class DecoderLevel { kWarning, kError };
using WarningSink = void (*)(DecoderLevel level, const char* text);
void SetWarningSink(WarningSink sink);

// A fresh GUID as "%08X-%04X-%04x-%02X%02X-%02X%02X%02X%02X%02X%02X".
std::string NewTraceId();

}  // namespace vantor::proto
