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

// Where the 32 MiB warning goes; standard error until the SDK's trace log
// takes it over. The pointer must stay valid for the life of the process.
using WarningSink = void (*)(const char* text);
void SetWarningSink(WarningSink sink);

// A fresh GUID as "%08X-%04X-%04x-%02X%02X-%02X%02X%02X%02X%02X%02X".
std::string NewTraceId();

}  // namespace vantor::proto
