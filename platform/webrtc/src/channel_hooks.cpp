#include "channel_hooks.h"

#include <libyuv/convert_argb.h>

#include <cctype>
#include <cstring>
#include <new>

#include "webrtc/trace.h"

namespace vantor_rtc {
namespace {

// The decimal number at `text` (optional sign, digits), as atoi reads it.
int ReadNumber(const char* text, const char* end) {
  bool negative = false;
  if (text < end && (*text == '-' || *text == '+')) negative = *text++ == '-';
  long value = 0;
  for (; text < end && std::isdigit(static_cast<unsigned char>(*text)) != 0; ++text) {
    if (value < 1000000000L) value = value * 10 + (*text - '0');
  }
  return static_cast<int>(negative ? -value : value);
}

}  // namespace

bool IsStunPacket(const uint8_t* packet, size_t length) {
  if (length < 12 || (packet[0] >= 0x80 && packet[0] <= 0xBF)) return false;
  return length == static_cast<size_t>((packet[2] << 8) | packet[3]) + 20;
}

bool ReadResultText(const uint8_t* packet, size_t length, int* first, int* second) {
  static const char kTag[] = "[result:";
  if (length < 12 + 8) return false;
  const char* text = reinterpret_cast<const char*>(packet) + 12;
  const char* end = reinterpret_cast<const char*>(packet) + length;
  for (int i = 0; i < 8; ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != kTag[i]) return false;
  }
  const char* colon = text + 7;
  const char* comma = static_cast<const char*>(std::memchr(colon, ',', static_cast<size_t>(end - colon)));
  if (comma == nullptr) return false;
  const char* colon2 = static_cast<const char*>(std::memchr(comma, ':', static_cast<size_t>(end - comma)));
  if (colon2 == nullptr) return false;
  const char* close = static_cast<const char*>(std::memchr(colon2, ']', static_cast<size_t>(end - colon2)));
  if (close == nullptr) return false;
  *first = ReadNumber(colon + 1, comma);
  *second = ReadNumber(colon2 + 1, close);
  return true;
}

char DtmfKey(int event) {
  static const char kKeys[18] = {'0', '1', '2', '3', '4', '5', '6', '7', '8',
                                 '9', '*', '#', 'A', 'B', 'C', 'D', 'F', '\0'};
  return event >= 0 && event < 18 ? kKeys[event] : '\0';
}

bool PacketHook::Allocate() {
  if (!buffer_) buffer_.reset(new (std::nothrow) uint8_t[static_cast<size_t>(bufferBytes_)]);
  return buffer_ != nullptr;
}

const uint8_t* PacketHook::Run(MediaDataCallback hook, int channel, int direction, const uint8_t* packet,
                               size_t length, size_t* outLength, int32_t traceId, int module) {
  if (!Allocate()) return nullptr;
  int produced = 0;
  hook(channel, packet + kRtpHeaderBytes, static_cast<int>(length) - kRtpHeaderBytes, buffer_.get() + kRtpHeaderBytes,
       &produced, direction);
  // The hook's output must stay inside the buffer; anything else would
  // send or parse memory behind it.
  if (produced < 0 || produced > bufferBytes_ - kRtpHeaderBytes) {
    VANTOR_TRACE(kTraceError, static_cast<TraceModule>(module), traceId,
                 "data callback output length %d outside 0 to %d, packet dropped (channel %d, direction %d)",
                 produced, bufferBytes_ - kRtpHeaderBytes, channel, direction);
    return nullptr;
  }
  std::memcpy(buffer_.get(), packet, kRtpHeaderBytes);
  *outLength = static_cast<size_t>(produced) + kRtpHeaderBytes;
  return buffer_.get();
}

void PackI420(const I420VideoFrame& frame, std::vector<uint8_t>* out) {
  const int w = frame.width(), h = frame.height();
  const int cw = (w + 1) / 2, ch = (h + 1) / 2;
  out->resize(static_cast<size_t>(w) * h + 2 * static_cast<size_t>(cw) * ch);
  uint8_t* at = out->data();
  const int widths[3] = {w, cw, cw};
  const int heights[3] = {h, ch, ch};
  for (int plane = 0; plane < 3; ++plane) {
    const uint8_t* row = frame.buffer(plane);
    for (int y = 0; y < heights[plane]; ++y, row += frame.stride(plane), at += widths[plane]) {
      std::memcpy(at, row, static_cast<size_t>(widths[plane]));
    }
  }
}

void PackRgba(const I420VideoFrame& frame, std::vector<uint8_t>* out) {
  const int w = frame.width(), h = frame.height();
  out->resize(static_cast<size_t>(w) * h * 4);
  // libyuv's ABGR is R, G, B, A in memory order.
  libyuv::I420ToABGR(frame.buffer(kYPlane), frame.stride(kYPlane), frame.buffer(kUPlane), frame.stride(kUPlane),
                     frame.buffer(kVPlane), frame.stride(kVPlane), out->data(), w * 4, w, h);
}

void DeliverLocalPictures(int channel, const I420VideoFrame& frame, I420FrameCallback i420, RgbaFrameCallback rgba,
                          std::vector<uint8_t>* buffer) {
  if (frame.IsZeroSize()) return;
  const int w = frame.width(), h = frame.height();
  if (i420 != nullptr) {
    PackI420(frame, buffer);
    i420(channel, buffer->data(), static_cast<int>(buffer->size()), w, h, w * h, ChromaBytes(w, h));
  }
  if (rgba != nullptr) {
    PackRgba(frame, buffer);
    rgba(channel, buffer->data(), static_cast<int>(buffer->size()), w, h, w);
  }
}

void DeliverRemotePictures(int channel, const I420VideoFrame& frame, I420FrameCallback i420, RgbaFrameCallback rgba) {
  if (frame.IsZeroSize() || (i420 == nullptr && rgba == nullptr)) return;
  std::vector<uint8_t> buffer;
  DeliverLocalPictures(channel, frame, i420, rgba, &buffer);
}

}  // namespace vantor_rtc
