/*
 * Cuts messages into chunks and joins chunks back into messages. EncodeMessage keeps no state and
 * starts each message with a full header. ChunkReader remembers, per chunk stream id, the last
 * header and the payload gathered so far, because later chunks omit what they repeat. ReadMessage
 * runs ReadChunk until one payload is full, then applies a chunk size or abort message before
 * another chunk is read. An error can leave the reader in the middle of a chunk, so reading cannot
 * resume after it.
 */
#include "rtmp_chunk.h"

#include <algorithm>

#include "srs_librtmp_error.h"

namespace srs_internal {
namespace {

// The low six bits hold the id itself, or 0 or 1 to mark one or two further bytes holding the id
// minus 64. Id 400 with type 0 gives 01 50 01, which ReadChunk turns back into 64 + 80 + 256.
void PutBasicHeader(std::string* out, uint8_t fmt, uint32_t csid) {
  if (csid < 64) {
    out->push_back(static_cast<char>((fmt << 6) | csid));
  } else if (csid < 320) {
    out->push_back(static_cast<char>(fmt << 6));
    out->push_back(static_cast<char>(csid - 64));
  } else {
    out->push_back(static_cast<char>((fmt << 6) | 1));
    out->push_back(static_cast<char>((csid - 64) & 0xFF));
    out->push_back(static_cast<char>(((csid - 64) >> 8) & 0xFF));
  }
}

void PutU24(std::string* out, uint32_t value) {
  out->push_back(static_cast<char>((value >> 16) & 0xFF));
  out->push_back(static_cast<char>((value >> 8) & 0xFF));
  out->push_back(static_cast<char>(value & 0xFF));
}

void PutU32(std::string* out, uint32_t value) {
  out->push_back(static_cast<char>((value >> 24) & 0xFF));
  PutU24(out, value & 0xFFFFFF);
}

uint32_t U24(const uint8_t* p) { return (static_cast<uint32_t>(p[0]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[2]; }
uint32_t U32(const uint8_t* p) { return (static_cast<uint32_t>(p[0]) << 24) | U24(p + 1); }

}  // namespace

std::string EncodeMessage(uint32_t csid, const RtmpMessage& message, uint32_t chunkSize) {
  // 0xFFFFFF in the 24-bit field means that a 32-bit stamp follows, so a stamp of exactly that
  // value needs the long form too.
  const bool extended = message.timestamp >= 0xFFFFFF;
  std::string out;
  out.reserve(message.payload.size() + 16 + message.payload.size() / chunkSize * 8);
  PutBasicHeader(&out, 0, csid);
  PutU24(&out, extended ? 0xFFFFFF : message.timestamp);
  PutU24(&out, static_cast<uint32_t>(message.payload.size()));
  out.push_back(static_cast<char>(message.type));
  // The message stream id is little-endian.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((message.streamId >> (8 * i)) & 0xFF));
  if (extended) PutU32(&out, message.timestamp);
  size_t pos = 0;
  // The body runs once even for an empty payload. With a chunk size of 128, 300 bytes go out as
  // 128, 128 and 44.
  do {
    if (pos > 0) {
      PutBasicHeader(&out, 3, csid);
      // The reader expects the long stamp again after each type 3 header of such a message.
      if (extended) PutU32(&out, message.timestamp);
    }
    const size_t n = std::min<size_t>(chunkSize, message.payload.size() - pos);
    out.append(message.payload, pos, n);
    pos += n;
  } while (pos < message.payload.size());
  return out;
}

int ChunkReader::ReadMessage(RtmpMessage* out) {
  bool complete = false;
  while (!complete) {
    if (const int ret = ReadChunk(out, &complete); ret != SRS_SUCCESS) return ret;
  }
  if (out->type == kSetChunkSize) {
    if (out->payload.size() < 4) return ERROR_RTMP_CHUNK_SIZE;
    const uint32_t size = U32(reinterpret_cast<const uint8_t*>(out->payload.data())) & 0x7FFFFFFF;
    if (size < 1 || size > kMaxChunkSize) return ERROR_RTMP_CHUNK_SIZE;
    // Takes effect at once, since the peer cuts its following chunks to the new size.
    chunkSize_ = size;
  } else if (out->type == kAbort && out->payload.size() >= 4) {
    const uint32_t csid = U32(reinterpret_cast<const uint8_t*>(out->payload.data()));
    // Only the partial payload and its claim are dropped; the remembered header stays, so later
    // short headers on this stream still resolve.
    if (auto it = streams_.find(csid); it != streams_.end() && !it->second.partial.empty()) {
      unfinished_ -= it->second.length;
      std::string().swap(it->second.partial);
    }
  }
  return SRS_SUCCESS;
}

int ChunkReader::ReadChunk(RtmpMessage* out, bool* complete) {
  uint8_t b[11];
  if (const int ret = read_(b, 1); ret != SRS_SUCCESS) return ret;
  const uint8_t fmt = b[0] >> 6;
  uint32_t csid = b[0] & 0x3F;
  if (csid == 0) {
    if (const int ret = read_(b, 1); ret != SRS_SUCCESS) return ret;
    csid = 64 + b[0];
  } else if (csid == 1) {
    if (const int ret = read_(b, 2); ret != SRS_SUCCESS) return ret;
    csid = 64 + b[0] + 256u * b[1];
  }
  auto it = streams_.find(csid);
  if (it == streams_.end()) {
    // Entries are never removed, so this limits the distinct ids over the reader's whole life.
    if (streams_.size() >= kMaxChunkStreams) return ERROR_RTMP_MESSAGE_SIZE;
    it = streams_.emplace(csid, ChunkState{}).first;
  }
  ChunkState& state = it->second;
  // A header that refers to an earlier one needs that earlier one.
  if (fmt != 0 && !state.seen) return ERROR_RTMP_CHUNK_SIZE;
  const bool starting = state.partial.empty();
  // Type 1 omits the message stream id, type 2 also the length and message type, and type 3
  // everything.
  static const size_t kHeaderSize[4] = {11, 7, 3, 0};
  if (kHeaderSize[fmt] > 0) {
    if (const int ret = read_(b, kHeaderSize[fmt]); ret != SRS_SUCCESS) return ret;
    const uint32_t time = U24(b);
    // Remembered because a type 3 chunk has no time field to show whether four more bytes follow.
    state.extended = time == 0xFFFFFF;
    if (fmt <= 1) {
      state.length = U24(b + 3);
      state.type = b[6];
      if (state.length > kMaxMessageSize) return ERROR_RTMP_MESSAGE_SIZE;
    }
    if (fmt == 0) state.streamId = b[7] | (b[8] << 8) | (b[9] << 16) | (static_cast<uint32_t>(b[10]) << 24);
    if (state.extended) {
      if (const int ret = read_(b, 4); ret != SRS_SUCCESS) return ret;
    }
    const uint32_t value = state.extended ? U32(b) : time;
    if (!starting) {
      // A new header in the middle of a message: the peer broke the stream.
      return ERROR_RTMP_CHUNK_SIZE;
    }
    if (fmt == 0) {
      state.timestamp = value;
      state.delta = 0;
    } else {
      state.delta = value;
      state.timestamp += value;
    }
  } else {
    if (state.extended) {
      // These bytes are consumed to reach the payload; their value is not used.
      if (const int ret = read_(b, 4); ret != SRS_SUCCESS) return ret;
    }
    // A type 3 chunk that starts a message applies the last delta again: 1000, then a delta of 40,
    // gives 1040 and next 1080. One that continues a message leaves the time alone.
    if (starting) state.timestamp += state.delta;
  }
  state.seen = true;
  const size_t had = state.partial.size();
  if (had == 0 && state.length > 0) {
    // The full announced length is claimed at the first chunk, before memory is reserved, so the
    // limit holds however slowly the payload arrives.
    if (unfinished_ + state.length > kMaxUnfinishedBytes) return ERROR_RTMP_MESSAGE_SIZE;
    unfinished_ += state.length;
    state.partial.reserve(state.length);
  }
  const size_t want = std::min<size_t>(chunkSize_, state.length - had);
  state.partial.resize(had + want);
  if (want > 0) {
    if (const int ret = read_(reinterpret_cast<uint8_t*>(&state.partial[had]), want); ret != SRS_SUCCESS) {
      return ret;
    }
  }
  *complete = state.partial.size() == state.length;
  if (*complete) {
    unfinished_ -= state.length;
    out->type = state.type;
    out->timestamp = state.timestamp;
    out->streamId = state.streamId;
    // Hands the payload over without copying and leaves the stream ready for its next message.
    out->payload.swap(state.partial);
    // Whatever the caller's message held goes, not into this stream.
    std::string().swap(state.partial);
  }
  return SRS_SUCCESS;
}

}  // namespace srs_internal
