// Standard Base64 (RFC 4648 alphabet, "=" padding) for the SDK interface.
#pragma once

#include <string>

namespace quvsdk {

// Writes the text and a NUL into out, which holds 4 * ceil(length / 3) + 1
// bytes. Returns the text length plus one.
int Base64Encode(char* out, const unsigned char* data, int length);

// Strict decoding: groups of four alphabet characters, "=" only to fill the
// last group, white space allowed between groups. False (out emptied) for
// an incomplete group or any other character.
bool Base64Decode(const std::string& text, std::string* out);
// The decoded bytes as a text, up to the first zero byte; empty when the
// input is empty or does not decode.
std::string Base64DecodeText(const std::string& text);

}  // namespace quvsdk
