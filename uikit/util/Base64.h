#pragma once
// Base64 of RFC 4648 (standard alphabet, "=" padding).

#include <string>

namespace client {
std::string Base64Encode(const std::string& bytes);
}  // namespace client
