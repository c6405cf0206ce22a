// The FAAC encoder functions the media engine calls, over FFmpeg's native
// AAC encoder (AAC-LC, 1,024 samples per channel and frame). The encoder's
// look-ahead is filled with one frame of silence at open, so every full
// frame of input gives one frame of output, 1,024 samples late.
//
// A handle is used by one thread at a time.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void* faacEncHandle;

#define MPEG4 0
#define MPEG2 1

#define MAIN 1
#define LOW 2
#define SSR 3
#define LTP 4

#define FAAC_INPUT_NULL 0
#define FAAC_INPUT_16BIT 1

#define RAW_STREAM 0
#define ADTS_STREAM 1

typedef struct faacEncConfiguration {
  unsigned int mpegVersion;    // MPEG4 or MPEG2, the ADTS identifier bit
  unsigned int aacObjectType;  // only LOW is encoded
  unsigned int useTns;         // temporal noise shaping; the encoder keeps it off
  unsigned long bitRate;       // bits per second and channel
  unsigned int outputFormat;   // RAW_STREAM or ADTS_STREAM
  unsigned int inputFormat;    // only FAAC_INPUT_16BIT
} faacEncConfiguration, *faacEncConfigurationPtr;

// Reports the input samples per frame (all channels) and the maximum bytes
// of one output frame. Null when the rate or channel count is not encoded.
faacEncHandle faacEncOpen(unsigned long sampleRate, unsigned int numChannels, unsigned long* inputSamples,
                          unsigned long* maxOutputBytes);
// The handle's configuration; changes take effect with faacEncSetConfiguration.
faacEncConfigurationPtr faacEncGetCurrentConfiguration(faacEncHandle hEncoder);
// 1 on success, 0 for a configuration the encoder cannot take.
int faacEncSetConfiguration(faacEncHandle hEncoder, faacEncConfigurationPtr config);
// `inputBuffer` holds 16-bit samples (interleaved) despite its type. The
// bytes written to outputBuffer, 0 when no frame is ready, -1 on error.
int faacEncEncode(faacEncHandle hEncoder, int32_t* inputBuffer, unsigned int samplesInput,
                  unsigned char* outputBuffer, unsigned int bufferSize);
int faacEncClose(faacEncHandle hEncoder);

#ifdef __cplusplus
}
#endif
