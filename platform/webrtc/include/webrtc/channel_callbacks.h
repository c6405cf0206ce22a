// The application's plain-function callbacks inside the channels, their
// encoders and the audio device. Results are ignored; a null pointer
// switches a callback off. They run on the engine's threads (packet
// callbacks on the thread that sends or receives the packet, often under
// the channel's lock, so they must return quickly and never call back into
// the engine). Buffers passed to them are valid during the call only.
#pragma once

#include <cstdint>

namespace vantor_rtc {

// Payload hook of every RTP packet sent (direction 1) or received (0): the
// hook reads `length` bytes behind the fixed 12-byte header and writes what
// goes on into `out` (at most kVoiceHookOutputMax or kVideoHookOutputMax
// bytes), setting `*outLength`, which starts at 0.
using MediaDataCallback = void (*)(int channel, const uint8_t* payload, int length, uint8_t* out, int* outLength,
                                   int direction);
// Captured microphone audio in the send format, before audio processing:
// `sampleCount` = samples per channel x channels, `bytes` = 2 x sampleCount.
using PcmAudioCallback = void (*)(int channel, const int16_t* samples, int bytes, int sampleCount, int sampleRate,
                                  int channels);
// A STUN packet on the channel's RTP (isRtcp 0) or RTCP (1) port.
using StunCallback = void (*)(int channel, const uint8_t* packet, int length, const char* address, int port,
                              int isRtcp, int isVideo);
// The media server's result text "[result:V1,label:V2]".
using VideoConfCallback = void (*)(int channel, int first, int second);
using KeyFrameRequestCallback = void (*)(int channel);
using DtmfCallback = void (*)(int channel, char key);
using MediaTimeoutCallback = void (*)(int channel);
// 0 a playout device appeared, 1 a recording device.
using SoundCardCallback = void (*)(int kind);
// I420: Y plane, then U and V of ((w + 1) / 2) x ((h + 1) / 2), rows packed.
using I420FrameCallback = void (*)(int channel, const uint8_t* picture, int bytes, int width, int height,
                                   int lumaBytes, int chromaBytes);
// RGBA: R, G, B, A per pixel, rows packed; `rowPixels` is the width.
using RgbaFrameCallback = void (*)(int channel, const uint8_t* picture, int bytes, int width, int height,
                                   int rowPixels);
// Conference participants: the list and its length.
using ConferenceParticipantCallback = void (*)(int* participants, int count);

constexpr int kRtpHeaderBytes = 12;
// The voice hook's buffer; the hook writes behind the header.
constexpr int kVoiceHookBufferBytes = 733;
constexpr int kVoiceHookOutputMax = kVoiceHookBufferBytes - kRtpHeaderBytes;
// The video sender's and receiver's hook buffers.
constexpr int kVideoHookBufferBytes = 1500;
constexpr int kVideoHookOutputMax = kVideoHookBufferBytes - kRtpHeaderBytes;

// Errors of the voice engine that an observer hears of.
constexpr int kVoeReceivePacketTimeout = 8035;

class VoiceEngineObserver {
 public:
  // On the engine thread that met the error.
  virtual void CallbackOnError(int channel, int errorCode) = 0;

 protected:
  virtual ~VoiceEngineObserver() = default;
};

}  // namespace vantor_rtc
