// Video payloads on RTP: H.264 (RFC 6184, single NAL unit packets and
// FU-A, packetization mode 1; STAP-A is read too) and VP8 (RFC 7741).
// Depacketizers take any bytes and refuse what does not fit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vantor_rtc {

struct NalUnit {
  const uint8_t* data;
  size_t length;
};

// Payloads of one access unit, each at most `maxPayload` bytes (at least
// 3). NAL units are given without start codes.
std::vector<std::vector<uint8_t>> PacketizeH264(const std::vector<NalUnit>& nals, size_t maxPayload);
// Appends the NAL units of one payload to `annexB` with 4-byte start codes
// (an FU-A fragment continues the unit its start began). False for a
// payload that is malformed or of an unknown type.
bool DepacketizeH264(const uint8_t* payload, size_t length, std::vector<uint8_t>* annexB);
// Whether the payload holds or begins an SPS or an IDR slice.
bool H264StartsKeyFrame(const uint8_t* payload, size_t length);

// Payloads of one VP8 frame with a one-byte descriptor each; the first has
// the start bit.
std::vector<std::vector<uint8_t>> PacketizeVp8(const uint8_t* frame, size_t length, size_t maxPayload);
// Appends the frame bytes of one payload; `start` tells whether it begins
// the frame (start bit, partition 0). False for a malformed payload.
bool DepacketizeVp8(const uint8_t* payload, size_t length, std::vector<uint8_t>* frame, bool* start);
bool Vp8StartsKeyFrame(const uint8_t* payload, size_t length);

}  // namespace vantor_rtc
