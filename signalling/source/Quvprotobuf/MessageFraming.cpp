#include "Quvprotobuf/MessageFraming.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <google/protobuf/message_lite.h>
#include <uuid/uuid.h>

#include <atomic>
#include <cstdio>

namespace vantor::proto {
namespace {

void StderrSink(const char* text) { std::fprintf(stderr, "%s\n", text); }

std::atomic<WarningSink> g_warning_sink{&StderrSink};

}  // namespace

void SetWarningSink(WarningSink sink) { g_warning_sink.store(sink ? sink : &StderrSink); }

void ApplyDecodeLimits(google::protobuf::io::CodedInputStream* in, size_t size) {
  in->SetTotalBytesLimit(kDecodeLimitBytes);
  if (size > static_cast<size_t>(kDecodeWarnBytes)) {
    char line[96];
    std::snprintf(line, sizeof line, "protobuf decode of %zu bytes exceeds the %d-byte warning threshold",
                  size, kDecodeWarnBytes);
    g_warning_sink.load()(line);
  }
}

void AppendDelimited(const google::protobuf::MessageLite& msg, std::string* out) {
  const size_t body = msg.ByteSizeLong();
  const size_t start = out->size();
  out->resize(start + google::protobuf::io::CodedOutputStream::VarintSize64(body) + body);
  auto* p = reinterpret_cast<uint8_t*>(&(*out)[start]);
  p = google::protobuf::io::CodedOutputStream::WriteVarint64ToArray(body, p);
  msg.SerializeWithCachedSizesToArray(p);
}

std::string EncodeDelimited(const google::protobuf::MessageLite& msg) {
  std::string out;
  AppendDelimited(msg, &out);
  return out;
}

DecodeStatus DecodeDelimited(const void* data, size_t size, google::protobuf::MessageLite* msg) {
  if (data == nullptr || size == 0 || size > static_cast<size_t>(INT32_MAX)) return DecodeStatus::kNoLength;
  google::protobuf::io::CodedInputStream in(static_cast<const uint8_t*>(data), static_cast<int>(size));
  ApplyDecodeLimits(&in, size);
  uint32_t length = 0;
  if (!in.ReadVarint32(&length)) return DecodeStatus::kNoLength;
  if (length > static_cast<uint32_t>(kDecodeLimitBytes)) return DecodeStatus::kTooLarge;
  const int body_start = in.CurrentPosition();
  const auto limit = in.PushLimit(static_cast<int>(length));
  if (!msg->MergePartialFromCodedStream(&in) || !msg->IsInitialized()) return DecodeStatus::kMalformed;
  if (!in.ConsumedEntireMessage() || in.CurrentPosition() - body_start != static_cast<int>(length)) {
    return DecodeStatus::kLengthMismatch;
  }
  in.PopLimit(limit);
  return DecodeStatus::kOk;
}

DecodeStatus DecodeDelimited(const std::string& bytes, google::protobuf::MessageLite* msg) {
  return DecodeDelimited(bytes.data(), bytes.size(), msg);
}

bool DecodeBare(const void* data, size_t size, google::protobuf::MessageLite* msg) {
  if (size > static_cast<size_t>(kDecodeLimitBytes)) return false;
  google::protobuf::io::CodedInputStream in(static_cast<const uint8_t*>(data), static_cast<int>(size));
  ApplyDecodeLimits(&in, size);
  return msg->MergePartialFromCodedStream(&in) && in.ConsumedEntireMessage() && msg->IsInitialized();
}

std::string NewTraceId() {
  uuid_t u;
  // Random (version 4) ids: the time-based fallback of uuid_generate asks
  // the uuid daemon first, four system calls on every request.
  uuid_generate_random(u);
  const unsigned d1 = (unsigned(u[0]) << 24) | (unsigned(u[1]) << 16) | (unsigned(u[2]) << 8) | u[3];
  const unsigned d2 = (unsigned(u[4]) << 8) | u[5];
  const unsigned d3 = (unsigned(u[6]) << 8) | u[7];
  char text[40];
  std::snprintf(text, sizeof text, "%08X-%04X-%04x-%02X%02X-%02X%02X%02X%02X%02X%02X", d1, d2, d3, u[8], u[9],
                u[10], u[11], u[12], u[13], u[14], u[15]);
  return text;
}

}  // namespace vantor::proto
