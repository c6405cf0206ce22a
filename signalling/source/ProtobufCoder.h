// The signalling frame: a base-128 varint body length, then one serialised
// envelope. TProtobufCoder turns one message into one frame and back; the
// cutter takes whole frames off the front of a receive buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace google::protobuf {
class MessageLite;
}

namespace vantor {

enum ProtobufCoderError {
  ERR_CODER_BAD_ARGUMENT = 171100,   // null message or data, or no data
  ERR_CODER_SERIALIZE = 171101,      // serialisation into the buffer failed
  ERR_CODER_NO_LENGTH = 171102,      // no valid varint length at the start
  ERR_CODER_MALFORMED = 171103,      // body does not parse, or a required field is missing
  ERR_CODER_LENGTH_MISMATCH = 171104, // parse did not end at the announced length
};

// The client sends it; the server echoes it. Not an envelope.
constexpr char kKeepAliveFrame[3] = {0x02, 0x00, 0x00};
constexpr size_t kKeepAliveFrameSize = sizeof kKeepAliveFrame;
// A length prefix ends within this many bytes.
constexpr size_t kMaxVarintBytes = 10;
// Largest body a received frame may announce.
constexpr uint32_t kMaxFrameBodyBytes = 64u * 1024 * 1024;

// Short-lived: one encode, read the buffer, destroy. One thread at a time.
class TProtobufCoder {
 public:
  TProtobufCoder() = default;
  ~TProtobufCoder();
  TProtobufCoder(const TProtobufCoder&) = delete;
  TProtobufCoder& operator=(const TProtobufCoder&) = delete;

  // Writes msg as one frame into m_sEncodedData; 0 or an error code. Required
  // fields are not checked on this side.
  int EncodeMessage(const google::protobuf::MessageLite* msg);
  // Merges the body of the frame at the start of `data` into msg (callers
  // pass a fresh message); bytes after the frame are ignored.
  static int DecodeMessage(google::protobuf::MessageLite* msg, const char* data, int length);

  // Valid until the next EncodeMessage or destruction.
  const char* data() const { return m_sEncodedData; }
  uint32_t size() const { return m_nEncodedLength; }

  char* m_sEncodedData = nullptr;
  uint32_t m_nEncodedLength = 0;
};

// Reads the length prefix at the start of `data`. False when more bytes are
// needed or no prefix ends within 10 bytes; only the low 32 bits count.
bool ParseVarintLength(const uint8_t* data, int count, uint32_t* body_length, int* prefix_length);

enum class CutStatus {
  kNeedMore,   // no whole frame at the front yet
  kFrame,      // a frame of `frame_size` bytes, prefix included
  kKeepAlive,  // the three keep-alive bytes
  kBadPrefix,  // ten bytes without the end of a varint: no frame will ever come
  kTooLarge,   // announces more than kMaxFrameBodyBytes
};

struct FrameCut {
  CutStatus status;
  size_t frame_size;  // for kFrame and kKeepAlive
};

// Looks at the front of a receive buffer holding `buffered` bytes, of which
// `head` holds the first `head_size` (at least min(buffered, 10)). Pure: the
// caller removes frame_size bytes after a frame or keep-alive.
FrameCut CutFrame(const uint8_t* head, size_t head_size, size_t buffered);

// Cuts every whole frame off the front of *buffer, in order: frames go to
// on_frame (prefix included), keep-alives to on_keep_alive. Returns the
// status that ended the loop: kNeedMore, kBadPrefix or kTooLarge.
CutStatus CutFrames(std::string* buffer, const std::function<void(std::string&&)>& on_frame,
                    const std::function<void()>& on_keep_alive);

}  // namespace vantor
