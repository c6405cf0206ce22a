// What the voice and video channels share of the application's callbacks:
// the STUN test, the media server's result text, the payload hooks with
// their buffers, the telephone-event keys and the picture layouts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "webrtc/channel_callbacks.h"
#include "webrtc/video_codec.h"

namespace vantor_rtc {

// At least 12 bytes, the first byte not RTP or RTCP version 2 (0x80-0xBF),
// and the length the STUN header gives (bytes 2-3 + 20).
bool IsStunPacket(const uint8_t* packet, size_t length);

// "[result:" (any case) from byte 12 on, read as "[result:V1,label:V2]".
// False when the text lacks the ",", the second ":" or the "]": such a
// packet is no result text and goes on.
bool ReadResultText(const uint8_t* packet, size_t length, int* first, int* second);

// The character of a telephone event below 18: 0-9, '*', '#', 'A'-'D',
// 'F', and the character 0 for 17.
char DtmfKey(int event);

// One direction's payload hook with its buffer (the fixed header copied to
// its front, the hook's output behind it).
class PacketHook {
 public:
  explicit PacketHook(int bufferBytes) : bufferBytes_(bufferBytes) {}
  // Allocates the buffer now (the video channels do so when the hook is
  // set); false when that failed.
  bool Allocate();
  // What the channel sends or processes instead of `packet`: the buffer
  // holding the header and the hook's output (`*outLength` bytes), or null
  // when the hook's output length does not fit (traced with `traceId`).
  const uint8_t* Run(MediaDataCallback hook, int channel, int direction, const uint8_t* packet, size_t length,
                     size_t* outLength, int32_t traceId, int module);

 private:
  const int bufferBytes_;
  std::unique_ptr<uint8_t[]> buffer_;
};

// Packed I420 (Y, U, V) and RGBA copies of a frame in `out`.
void PackI420(const I420VideoFrame& frame, std::vector<uint8_t>* out);
void PackRgba(const I420VideoFrame& frame, std::vector<uint8_t>* out);
inline int ChromaBytes(int width, int height) { return ((width + 1) / 2) * ((height + 1) / 2); }

// The local picture callbacks of an encoder: one buffer reused for both.
// Called on the capture thread.
void DeliverLocalPictures(int channel, const I420VideoFrame& frame, I420FrameCallback i420, RgbaFrameCallback rgba,
                          std::vector<uint8_t>* buffer);
// The decoded-picture callbacks: a buffer allocated for the call.
void DeliverRemotePictures(int channel, const I420VideoFrame& frame, I420FrameCallback i420, RgbaFrameCallback rgba);

}  // namespace vantor_rtc
