#include "rtp_video.h"

#include <algorithm>

namespace vantor_rtc {
namespace {

constexpr uint8_t kStapA = 24;
constexpr uint8_t kFuA = 28;
constexpr uint8_t kNalIdr = 5;
constexpr uint8_t kNalSps = 7;
constexpr uint8_t kStartCode[4] = {0, 0, 0, 1};

void AppendNal(std::vector<uint8_t>* out, const uint8_t* nal, size_t length) {
  out->insert(out->end(), kStartCode, kStartCode + 4);
  out->insert(out->end(), nal, nal + length);
}

bool IsKeyNal(uint8_t type) { return type == kNalIdr || type == kNalSps; }

// Where the VP8 payload starts after its descriptor, or 0 when it does not
// fit.
size_t Vp8DescriptorLength(const uint8_t* p, size_t length) {
  if (length < 1) return 0;
  size_t pos = 1;
  if ((p[0] & 0x80) != 0) {
    if (length < 2) return 0;
    const uint8_t x = p[1];
    pos = 2;
    if ((x & 0x80) != 0) {  // picture id, one or two bytes
      if (pos >= length) return 0;
      pos += (p[pos] & 0x80) != 0 ? 2 : 1;
    }
    if ((x & 0x40) != 0) ++pos;           // TL0PICIDX
    if ((x & 0x30) != 0) ++pos;           // TID/Y/KEYIDX
  }
  return pos < length ? pos : 0;
}

}  // namespace

std::vector<std::vector<uint8_t>> PacketizeH264(const std::vector<NalUnit>& nals, size_t maxPayload) {
  std::vector<std::vector<uint8_t>> out;
  if (maxPayload < 3) return out;
  for (const NalUnit& nal : nals) {
    if (nal.length == 0) continue;
    if (nal.length <= maxPayload) {
      out.emplace_back(nal.data, nal.data + nal.length);
      continue;
    }
    const uint8_t indicator = static_cast<uint8_t>((nal.data[0] & 0xE0) | kFuA);
    const uint8_t type = nal.data[0] & 0x1F;
    const size_t chunk = maxPayload - 2;
    for (size_t pos = 1; pos < nal.length; pos += chunk) {
      const size_t n = std::min(chunk, nal.length - pos);
      std::vector<uint8_t> packet;
      packet.reserve(n + 2);
      packet.push_back(indicator);
      uint8_t header = type;
      if (pos == 1) header |= 0x80;
      if (pos + n == nal.length) header |= 0x40;
      packet.push_back(header);
      packet.insert(packet.end(), nal.data + pos, nal.data + pos + n);
      out.push_back(std::move(packet));
    }
  }
  return out;
}

bool DepacketizeH264(const uint8_t* p, size_t length, std::vector<uint8_t>* annexB) {
  if (p == nullptr || length < 1 || (p[0] & 0x80) != 0) return false;
  const uint8_t type = p[0] & 0x1F;
  if (type >= 1 && type <= 23) {
    AppendNal(annexB, p, length);
    return true;
  }
  if (type == kStapA) {
    std::vector<uint8_t> units;
    size_t pos = 1;
    while (pos < length) {
      if (length - pos < 2) return false;
      const size_t size = (static_cast<size_t>(p[pos]) << 8) | p[pos + 1];
      pos += 2;
      if (size == 0 || size > length - pos) return false;
      AppendNal(&units, p + pos, size);
      pos += size;
    }
    annexB->insert(annexB->end(), units.begin(), units.end());
    return !units.empty();
  }
  if (type == kFuA) {
    if (length < 3) return false;
    const uint8_t header = p[1];
    if ((header & 0x80) != 0) {
      annexB->insert(annexB->end(), kStartCode, kStartCode + 4);
      annexB->push_back(static_cast<uint8_t>((p[0] & 0xE0) | (header & 0x1F)));
    }
    annexB->insert(annexB->end(), p + 2, p + length);
    return true;
  }
  return false;
}

bool H264StartsKeyFrame(const uint8_t* p, size_t length) {
  if (p == nullptr || length < 1) return false;
  const uint8_t type = p[0] & 0x1F;
  if (type >= 1 && type <= 23) return IsKeyNal(type);
  if (type == kFuA) return length >= 2 && (p[1] & 0x80) != 0 && IsKeyNal(p[1] & 0x1F);
  if (type == kStapA) {
    size_t pos = 1;
    while (pos + 2 < length) {
      const size_t size = (static_cast<size_t>(p[pos]) << 8) | p[pos + 1];
      pos += 2;
      if (size == 0 || size > length - pos) return false;
      if (IsKeyNal(p[pos] & 0x1F)) return true;
      pos += size;
    }
  }
  return false;
}

std::vector<std::vector<uint8_t>> PacketizeVp8(const uint8_t* frame, size_t length, size_t maxPayload) {
  std::vector<std::vector<uint8_t>> out;
  if (frame == nullptr || length == 0 || maxPayload < 2) return out;
  const size_t chunk = maxPayload - 1;
  for (size_t pos = 0; pos < length; pos += chunk) {
    const size_t n = std::min(chunk, length - pos);
    std::vector<uint8_t> packet;
    packet.reserve(n + 1);
    packet.push_back(pos == 0 ? 0x10 : 0x00);  // S bit on the first, partition 0
    packet.insert(packet.end(), frame + pos, frame + pos + n);
    out.push_back(std::move(packet));
  }
  return out;
}

bool DepacketizeVp8(const uint8_t* p, size_t length, std::vector<uint8_t>* frame, bool* start) {
  if (p == nullptr) return false;
  const size_t skip = Vp8DescriptorLength(p, length);
  if (skip == 0) return false;
  if (start != nullptr) *start = (p[0] & 0x10) != 0 && (p[0] & 0x07) == 0;
  frame->insert(frame->end(), p + skip, p + length);
  return true;
}

bool Vp8StartsKeyFrame(const uint8_t* p, size_t length) {
  if (p == nullptr) return false;
  const size_t skip = Vp8DescriptorLength(p, length);
  if (skip == 0 || (p[0] & 0x10) == 0 || (p[0] & 0x07) != 0) return false;
  return (p[skip] & 0x01) == 0;  // the inverse key frame flag
}

}  // namespace vantor_rtc
