/*
 * Turns an FLV file into a list of tags and replays that list to an RTMP server through librtmp.
 * Tags pass from ReadFlvTags, optionally through AddSyncTimestamp, to Send, which rebuilds each
 * one as FLV bytes for RTMP_Write. Connect must succeed before Send. The interrupt flag and the
 * counters are atomic, so another thread can stop or watch a running Send.
 */
#include "FlvPublisher.h"

#include <librtmp/log.h>
#include <librtmp/rtmp.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

namespace qortest {
namespace {

uint32_t Be24(const uint8_t* p) { return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2]; }

void PutBe24(std::string* out, uint32_t v) {
  out->push_back(static_cast<char>((v >> 16) & 0xFF));
  out->push_back(static_cast<char>((v >> 8) & 0xFF));
  out->push_back(static_cast<char>(v & 0xFF));
}

void PutBe32(std::string* out, uint32_t v) {
  out->push_back(static_cast<char>((v >> 24) & 0xFF));
  PutBe24(out, v & 0xFFFFFF);
}

RTMP* Rtmp(void* p) { return static_cast<RTMP*>(p); }

}  // namespace

bool ReadFlvTags(const std::string& path, std::vector<FlvTag>* tags, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto* p = reinterpret_cast<const uint8_t*>(all.data());
  // The smallest file has a 9-byte header and the 4-byte size that precedes the first tag.
  if (all.size() < 13 || std::memcmp(p, "FLV", 3) != 0) {
    if (error) *error = "not an FLV file: " + path;
    return false;
  }
  const uint32_t headerSize = (uint32_t(p[5]) << 24) | Be24(p + 6);
  size_t pos = headerSize + 4;  // the first previous-tag size
  tags->clear();
  while (pos + 11 <= all.size()) {
    const uint32_t size = Be24(p + pos + 1);
    if (pos + 11 + size > all.size()) break;  // a tag cut short ends the file
    FlvTag tag;
    tag.type = p[pos] & 0x1F;
    // The low 24 bits come first and the top 8 bits follow in a fourth byte: 00 00 05 then 01
    // gives 0x01000005.
    tag.timestamp = Be24(p + pos + 4) | (uint32_t(p[pos + 7]) << 24);
    tag.data = all.substr(pos + 11, size);
    tags->push_back(std::move(tag));
    // Skips the 11-byte tag header, the data and the trailing 4-byte tag size, so 100 data bytes
    // advance 115.
    pos += 11 + size + 4;
  }
  if (tags->empty() && error) *error = "no tags in " + path;
  return !tags->empty();
}

bool AddSyncTimestamp(std::vector<FlvTag>* tags, double value) {
  // An AMF0 string: marker 2, a two-byte length of 10, then the name, 13 bytes in all. The
  // embedded zero is why the comparison passes an explicit length.
  static const char kName[] = "\x02\x00\x0AonMetaData";
  for (FlvTag& tag : *tags) {
    if (tag.type != 18 || tag.data.compare(0, 13, kName, 13) != 0 || tag.data.size() < 13 + 1 + 3) continue;
    std::string& d = tag.data;
    const char kEnd[] = {0, 0, 9};
    if (d.compare(d.size() - 3, 3, kEnd, 3) != 0) return false;
    const uint8_t kind = static_cast<uint8_t>(d[13]);
    // Players read the time from an object only: ffmpeg's ECMA array
    // (marker 8 and a count) becomes one (marker 3, same properties).
    if (kind == 8) {
      if (d.size() < 13 + 5 + 3) return false;
      // Drops the four count bytes, so the first property directly follows the marker at index 13.
      d.erase(14, 4);
      d[13] = 3;
    } else if (kind != 3) {
      return false;
    }
    std::string prop;
    const std::string name = "sync_timestamp";
    // A property name has no type marker, only a two-byte length, here 0 and 14.
    prop.push_back(0);
    prop.push_back(static_cast<char>(name.size()));
    prop += name;
    prop.push_back(0);  // number
    uint64_t bits = 0;
    std::memcpy(&bits, &value, 8);
    // AMF0 numbers are big-endian doubles, so the highest byte goes first: 1.0 becomes 3F F0 and
    // six zeros.
    for (int i = 7; i >= 0; --i) prop.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
    // The property must precede the three-byte end mark, or a reader would stop before it. Send
    // takes sizes from the data, so no stored length needs updating.
    d.insert(d.size() - 3, prop);
    return true;
  }
  return false;
}

bool IsAacFrame(const FlvTag& tag, size_t* rawBytes) {
  if (tag.type != 8 || tag.data.size() < 2) return false;
  const auto* d = reinterpret_cast<const uint8_t*>(tag.data.data());
  // The high four bits name the codec, 10 for AAC; the second byte is 1 for a raw frame and 0 for
  // the sequence header.
  if ((d[0] >> 4) != 10 || d[1] != 1) return false;
  if (rawBytes) *rawBytes = tag.data.size() - 2;
  return true;
}

FlvPublisher::FlvPublisher() = default;

FlvPublisher::~FlvPublisher() { Close(); }

bool FlvPublisher::Connect(const std::string& url) {
  // A server that goes away must fail the write, not end the test program.
  std::signal(SIGPIPE, SIG_IGN);
  RTMP_LogSetLevel(RTMP_LOGERROR);
  Close();
  RTMP* r = RTMP_Alloc();
  if (r == nullptr) {
    error_ = "RTMP_Alloc failed";
    return false;
  }
  RTMP_Init(r);
  // Stored before the steps that can fail, so that Close frees the handle after an early return
  // too.
  rtmp_ = r;
  url_ = url;
  if (!RTMP_SetupURL(r, &url_[0])) {
    error_ = "bad RTMP URL: " + url;
    return false;
  }
  r->Link.timeout = 10;
  // Must come before connecting, since it makes librtmp publish the stream rather than play it.
  RTMP_EnableWrite(r);
  if (!RTMP_Connect(r, nullptr) || !RTMP_ConnectStream(r, 0)) {
    error_ = "cannot publish " + url;
    return false;
  }
  interrupted_ = false;
  return true;
}

bool FlvPublisher::Send(const std::vector<FlvTag>& tags, bool paced) {
  if (rtmp_ == nullptr) return false;
  const auto start = std::chrono::steady_clock::now();
  const uint32_t first = tags.empty() ? 0 : tags.front().timestamp;
  std::string packet;
  for (const FlvTag& tag : tags) {
    if (paced) {
      const auto due = start + std::chrono::milliseconds(tag.timestamp - first);
      while (!interrupted_ && std::chrono::steady_clock::now() < due) {
        // Sleeps at most 20 ms at a time, so that Interrupt is noticed even when the next tag is
        // far off.
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            due - std::chrono::steady_clock::now(), std::chrono::milliseconds(20)));
      }
    }
    if (interrupted_) return false;
    packet.clear();
    packet.push_back(static_cast<char>(tag.type));
    PutBe24(&packet, static_cast<uint32_t>(tag.data.size()));
    PutBe24(&packet, tag.timestamp & 0xFFFFFF);
    packet.push_back(static_cast<char>(tag.timestamp >> 24));
    PutBe24(&packet, 0);
    packet += tag.data;
    // The trailer counts header and data but not itself: 100 data bytes give 111.
    PutBe32(&packet, static_cast<uint32_t>(11 + tag.data.size()));
    if (RTMP_Write(Rtmp(rtmp_), packet.data(), static_cast<int>(packet.size())) <= 0) {
      error_ = "RTMP_Write failed";
      return false;
    }
    size_t raw = 0;
    if (IsAacFrame(tag, &raw)) aacAdtsBytes_ += raw + 7;
    ++tagsSent_;
  }
  return true;
}

void FlvPublisher::Close() {
  if (rtmp_ == nullptr) return;
  RTMP_Close(Rtmp(rtmp_));
  RTMP_Free(Rtmp(rtmp_));
  rtmp_ = nullptr;
}

}  // namespace qortest
