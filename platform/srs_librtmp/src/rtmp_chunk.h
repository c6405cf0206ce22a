// The RTMP chunk stream: messages cut into chunks for sending, and chunks
// of every chunk stream (header types 0 to 3, extended time stamps, the
// peer's chunk size) put back together into messages on reading.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace srs_internal {

// Peer input is bounded: a larger chunk size or message fails the read,
// and so does a message begun while the messages already begun on other
// chunk streams claim more than kMaxUnfinishedBytes between them (a live
// stream interleaves one picture with a few audio frames).
constexpr uint32_t kMaxChunkSize = 16 * 1024 * 1024;
constexpr uint32_t kMaxMessageSize = 8 * 1024 * 1024;
constexpr size_t kMaxUnfinishedBytes = 12 * 1024 * 1024;
constexpr size_t kMaxChunkStreams = 64;
constexpr uint32_t kDefaultChunkSize = 128;
// Chunk size the client announces and sends with.
constexpr uint32_t kOutChunkSize = 60000;

enum MessageType : uint8_t {
  kSetChunkSize = 1,
  kAbort = 2,
  kAcknowledgement = 3,
  kUserControl = 4,
  kWindowAckSize = 5,
  kSetPeerBandwidth = 6,
  kAudio = 8,
  kVideo = 9,
  kAmf3Data = 15,
  kAmf3Command = 17,
  kAmf0Data = 18,
  kAmf0Command = 20,
};

struct RtmpMessage {
  uint8_t type = 0;
  uint32_t timestamp = 0;
  uint32_t streamId = 0;
  std::string payload;
};

// Message header plus chunks, every chunk after the first with header type 3.
std::string EncodeMessage(uint32_t csid, const RtmpMessage& message, uint32_t chunkSize);

class ChunkReader {
 public:
  // Fills exactly `size` bytes, or returns an error number.
  using ReadFn = std::function<int(uint8_t* out, size_t size)>;

  explicit ChunkReader(ReadFn read) : read_(std::move(read)) {}

  // Reads chunks until one message is complete. Set-chunk-size and abort
  // are applied here and returned too, so the caller sees every message.
  int ReadMessage(RtmpMessage* out);
  uint32_t chunkSize() const { return chunkSize_; }
  // What the messages begun and not yet complete claim.
  size_t unfinishedBytes() const { return unfinished_; }

 private:
  struct ChunkState {
    bool seen = false;
    uint8_t type = 0;
    uint32_t timestamp = 0;
    uint32_t delta = 0;
    uint32_t length = 0;
    uint32_t streamId = 0;
    bool extended = false;
    std::string partial;
  };
  int ReadChunk(RtmpMessage* out, bool* complete);

  ReadFn read_;
  uint32_t chunkSize_ = kDefaultChunkSize;
  size_t unfinished_ = 0;
  std::map<uint32_t, ChunkState> streams_;
};

}  // namespace srs_internal
