// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks).
#pragma once

#include <cstddef>
#include <string>

// Writes the text and a NUL into `out`, which must hold
// ((length + 2) / 3) * 4 + 1 bytes. Returns the text length + 1.
int Base64Encode(char* out, const unsigned char* data, int length);
// The Base64 text of `plain`.
std::string Base64Text(const std::string& plain);
// Buffer size Base64Decode needs for `text`.
int Base64DecodedSize(const char* text);
// Decodes the leading alphabet characters (stops at "=", any other
// character or the end; padding optional), writes a NUL after the bytes and
// returns their number.
int Base64Decode(unsigned char* out, const char* text);
