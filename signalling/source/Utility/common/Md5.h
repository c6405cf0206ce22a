// MD5 message digest (RFC 1321).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vantor {

class Md5 {
 public:
  Md5();
  // Ignored once finalised.
  void Update(const void* data, size_t length);
  void Finalize();
  bool finalized() const { return finalized_; }
  // Valid after Finalize.
  const uint8_t* digest() const { return digest_; }
  // 32 hex digits, or "" when not finalised.
  std::string HexDigest(bool upper_case) const;

 private:
  void Transform(const uint8_t block[64]);

  uint32_t state_[4];
  uint64_t bit_count_ = 0;
  uint8_t buffer_[64];
  uint8_t digest_[16] = {};
  bool finalized_ = false;
};

}  // namespace vantor

std::string Md5HexDigest(const std::string& text, bool upper_case);
