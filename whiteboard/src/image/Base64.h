// Base64 (RFC 4648 alphabet, "=" padding) for images carried as text.
#pragma once

// Bytes base64_encode needs for n input bytes, terminating 0 included.
int base64_encode_len(int n);
// Encodes n bytes and a terminating 0 into out; returns the encoded length + 1.
int base64_encode(char* out, const unsigned char* data, int n);

// Bytes base64_decode needs for text, terminating 0 included. Decoding stops
// at the first character outside the alphabet ("=" included).
int base64_decode_len(const char* text);
// Decodes text into out followed by a 0 byte; returns the decoded length.
int base64_decode(unsigned char* out, const char* text);
