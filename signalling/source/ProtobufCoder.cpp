#include "ProtobufCoder.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/message_lite.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "Quvprotobuf/MessageFraming.h"
#include "Utility/common/TraceLog.h"

namespace vantor {

TProtobufCoder::~TProtobufCoder() {
  delete[] m_sEncodedData;
  m_sEncodedData = nullptr;
  m_nEncodedLength = 0;
}

int TProtobufCoder::EncodeMessage(const google::protobuf::MessageLite* msg) {
  if (msg == nullptr) return ERR_CODER_BAD_ARGUMENT;
  delete[] m_sEncodedData;
  m_sEncodedData = nullptr;
  m_nEncodedLength = 0;
  const size_t body = msg->ByteSizeLong();
  const size_t capacity = body + 8;
  m_sEncodedData = new (std::nothrow) char[capacity]();
  if (m_sEncodedData == nullptr) {
    QUV_LOG_ERR("ret=%d,m_sEncodedData new char return NULL", ERR_CODER_BAD_ARGUMENT);
    return ERR_CODER_BAD_ARGUMENT;
  }
  if (body > static_cast<size_t>(INT32_MAX) - 8) return ERR_CODER_SERIALIZE;
  auto* out = reinterpret_cast<uint8_t*>(m_sEncodedData);
  uint8_t* end = google::protobuf::io::CodedOutputStream::WriteVarint32ToArray(static_cast<uint32_t>(body), out);
  end = msg->SerializeWithCachedSizesToArray(end);
  m_nEncodedLength = static_cast<uint32_t>(end - out);
  return 0;
}

int TProtobufCoder::DecodeMessage(google::protobuf::MessageLite* msg, const char* data, int length) {
  if (msg == nullptr || data == nullptr || length <= 0) {
    QUV_LOG_ERR("ret=%d,pmLite=%p,inputData=%p,length=%d", ERR_CODER_BAD_ARGUMENT, static_cast<void*>(msg),
                static_cast<const void*>(data), length);
    return ERR_CODER_BAD_ARGUMENT;
  }
  int code = 0;
  switch (proto::DecodeDelimited(data, static_cast<size_t>(length), msg)) {
    case proto::DecodeStatus::kOk: return 0;
    case proto::DecodeStatus::kNoLength: code = ERR_CODER_NO_LENGTH; break;
    // Larger than the stream may read: the body cannot parse.
    case proto::DecodeStatus::kTooLarge: code = ERR_CODER_MALFORMED; break;
    case proto::DecodeStatus::kMalformed: code = ERR_CODER_MALFORMED; break;
    case proto::DecodeStatus::kLengthMismatch: code = ERR_CODER_LENGTH_MISMATCH; break;
  }
  QUV_LOG_ERR("ret=%d", code);
  return code;
}

bool ParseVarintLength(const uint8_t* data, int count, uint32_t* body_length, int* prefix_length) {
  uint64_t value = 0;
  for (int i = 0;; ++i) {
    if (i == static_cast<int>(kMaxVarintBytes) || i + 1 > count) return false;
    const uint64_t bits = static_cast<uint64_t>(data[i] & 0x7F);
    // Bits past 64 are lost: such a prefix is far above any limit anyway.
    if (i < 9 || bits <= 1) value |= bits << (7 * i);
    else value = UINT64_MAX;
    if ((data[i] & 0x80) == 0) {
      // A length at or above 2^32 must not wrap into a small one: it stays
      // above every frame limit.
      *body_length = value > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(value);
      *prefix_length = i + 1;
      return true;
    }
  }
}

FrameCut CutFrame(const uint8_t* head, size_t head_size, size_t buffered) {
  if (buffered == 0) return {CutStatus::kNeedMore, 0};
  uint32_t body = 0;
  int prefix = 0;
  const int count = static_cast<int>(std::min(head_size, kMaxVarintBytes));
  if (!ParseVarintLength(head, count, &body, &prefix)) {
    return {count >= static_cast<int>(kMaxVarintBytes) ? CutStatus::kBadPrefix : CutStatus::kNeedMore, 0};
  }
  if (body > kMaxFrameBodyBytes) return {CutStatus::kTooLarge, 0};
  const size_t frame = static_cast<size_t>(prefix) + body;
  if (buffered < frame) return {CutStatus::kNeedMore, 0};
  if (frame == kKeepAliveFrameSize && head_size >= kKeepAliveFrameSize &&
      std::memcmp(head, kKeepAliveFrame, kKeepAliveFrameSize) == 0) {
    return {CutStatus::kKeepAlive, frame};
  }
  return {CutStatus::kFrame, frame};
}

CutStatus CutFrames(std::string* buffer, const std::function<void(std::string&&)>& on_frame,
                    const std::function<void()>& on_keep_alive) {
  size_t offset = 0;
  CutStatus status = CutStatus::kNeedMore;
  for (;;) {
    const auto* head = reinterpret_cast<const uint8_t*>(buffer->data()) + offset;
    const size_t left = buffer->size() - offset;
    const FrameCut cut = CutFrame(head, left, left);
    if (cut.status == CutStatus::kKeepAlive) {
      offset += cut.frame_size;
      if (on_keep_alive) on_keep_alive();
    } else if (cut.status == CutStatus::kFrame) {
      std::string frame = buffer->substr(offset, cut.frame_size);
      offset += cut.frame_size;
      if (on_frame) on_frame(std::move(frame));
    } else {
      status = cut.status;
      break;
    }
  }
  buffer->erase(0, offset);
  return status;
}

}  // namespace vantor
