// AAC wrappers of the live engine: an encoder over the FAAC functions
// (platform/faac) that collects PCM into whole frames, and a decoder over
// FAAD2. Each handle belongs to its creator and is used by one thread at a
// time.
#pragma once

#include <cstdint>

struct AacEncoder {
  void* encoder = nullptr;            // FAAC handle
  unsigned int inputSamples = 0;      // samples per frame, all channels
  unsigned char* outputBuffer = nullptr;
  unsigned int outputCapacity = 0;
  unsigned char* inputBuffer = nullptr;
  unsigned int inputCapacity = 0;     // bytes of one frame's PCM
  unsigned int fill = 0;              // bytes collected in inputBuffer
};

// 64 kbit/s per channel.
constexpr unsigned long kAacBitRatePerChannel = 64000;

AacEncoder* aac_enc_open(unsigned char channels, int sampleRate, unsigned bitsPerSample, bool rawOutput);
// Adds `length` bytes of PCM; when a frame's worth is complete it is
// encoded and, if a frame came out, copied to `out` with *outLength set
// (only then). Returns the fill before the call when a frame was encoded,
// 0 otherwise. Input beyond one frame past the free space is dropped with
// an error line.
int aac_enc_encode(AacEncoder* encoder, const void* pcm, int length, void* out, int* outLength);
void aac_enc_close(AacEncoder* encoder);

// Null when FAAD2 cannot set itself up from the frame; channels and rate
// are written in both cases.
void* aac_dec_open(const void* firstFrame, int length, unsigned char* channels, unsigned long* sampleRate);
// *outLength holds the room in `out` on entry (bytes) and the decoded
// bytes on return. A frame whose PCM does not fit writes nothing and
// gives 0, as does a decoder error (its message printed to standard
// output). With a null handle *outLength is returned unchanged. FAAD2
// gives no samples for the first frame after its set-up (0, no error).
// `error`, when given, gets FAAD2's error code of the frame (0 for none).
int aac_dec_decode(void* decoder, const void* frame, int length, void* out, int* outLength, int* error = nullptr);
void aac_dec_close(void* decoder);
