// Content scrambler for message contents: an 8-byte block cipher with
// chaining, keyed by a text that callers take from their settings. There is
// no default key: without one both operations fail and write nothing, so a
// missing setting never sends a message in clear.
#pragma once

// Length of output for `length` input bytes: rounded up to a multiple of 8
// (input is zero-filled up to it).
int ScramblePaddedLength(int length);

// `out` must hold ScramblePaddedLength(length) bytes. Return the number of
// bytes written, or -1 for a null or empty key, null buffers or a negative
// length. Decrypt expects a multiple of 8 and returns -1 otherwise.
int ScrambleEncrypt(const unsigned char* in, int length, unsigned char* out, const char* key);
int ScrambleDecrypt(const unsigned char* in, int length, unsigned char* out, const char* key);
