#pragma once
// The MD5 message digest (RFC 1321). Taking the digest does not end the
// stream: later updates continue it as if no digest had been taken.

#include <cstdint>
#include <fstream>
#include <string>

class MD5 {
 public:
  MD5();
  MD5(const void* input, std::size_t length);
  explicit MD5(const std::string& text);
  // Reads the stream to its end and closes it.
  explicit MD5(std::ifstream& in);

  void Reset();
  void Update(const void* input, std::size_t length);
  void Update(const std::string& text);
  void Update(std::ifstream& in);

  // The 16 digest bytes, valid until the next update.
  const std::uint8_t* Digest();
  // 32 lower-case hexadecimal digits.
  std::string HexDigest();

 private:
  void Transform(const std::uint8_t block[64]);
  void Final();

  std::uint32_t state_[4];
  std::uint64_t bits_;
  std::uint8_t buffer_[64];
  std::uint8_t digest_[16];
  bool finished_;
};
