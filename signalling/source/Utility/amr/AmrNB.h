// The process-wide AMR-NB encoder and decoder of the SDK (8000 Hz mono,
// 160 16-bit samples per 20 ms frame). Each state is absent or created;
// the operations answer -1 when the state they need is absent.
#pragma once

#include <cstdint>

// 0 when created or already present. The encoder must be set up with
// AmrNBEncoderInit before it encodes.
int16_t AmrNBCreateEnc();
int16_t AmrNBEncoderInit(int16_t dtx);
// One frame of 160 samples in `mode` (0 to 7) into `out` (at least 32
// bytes): the frame's header byte and its speech bits, as in an ".amr"
// file. Returns the bytes written, 0 on a codec error.
int16_t AmrNBEncode(const int16_t* speech, int16_t unused_length, uint8_t* out, int16_t mode);
int16_t AmrNBFreeEnc();
int16_t AmrNBCreateDec();
// A payload of one header byte, a table of contents (entries go on while
// their top bit is set) and one frame per entry; `out` receives 160
// samples per frame. Returns the samples written, -1 for a malformed
// payload.
int16_t AmrNBDecode(const uint8_t* data, int16_t length, int16_t* out);
int16_t AmrNBFreeDec();
// "1.0.0\n" and a zero when `length` is above 6.
int16_t AmrNBVersion(char* buffer, int16_t length);
