// AMF0 values of RTMP commands and script data: an encoder for what the
// client sends and a bounded decoder for what the peer sends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace srs_internal {

// Peer input is bounded: deeper nesting, or more values in one decode than
// any command or metadata holds (a decoded value takes ~40 times the bytes
// of its smallest encoding), fails the decode.
constexpr int kAmf0MaxDepth = 32;
constexpr size_t kAmf0MaxValues = 4096;

enum class Amf0Type : uint8_t {
  kNumber = 0,
  kBoolean = 1,
  kString = 2,
  kObject = 3,
  kNull = 5,
  kUndefined = 6,
  kEcmaArray = 8,
  kObjectEnd = 9,
  kStrictArray = 10,
  kDate = 11,
  kLongString = 12,
};

struct Amf0Value {
  Amf0Type type = Amf0Type::kNull;
  double number = 0;
  bool boolean = false;
  std::string text;
  std::vector<std::pair<std::string, Amf0Value>> properties;  // object, ECMA array
  std::vector<Amf0Value> items;                               // strict array

  // The property `name` of an object or ECMA array, or null.
  const Amf0Value* Get(const std::string& name) const;
};

class Amf0Writer {
 public:
  void Number(double value);
  void Boolean(bool value);
  void String(const std::string& value);
  void Null();
  void ObjectStart();
  void Property(const std::string& name);  // then one value
  void ObjectEnd();
  const std::string& bytes() const { return out_; }

 private:
  void Utf8(const std::string& value);
  std::string out_;
};

// Decodes one value at `*pos`, advancing it; false on a malformed, too deep
// or too large value (then *pos is unspecified).
bool Amf0Decode(const uint8_t* data, size_t size, size_t* pos, Amf0Value* out, int depth = 0);
// All values of a command or script message, in order; false when any
// value is malformed.
bool Amf0DecodeAll(const uint8_t* data, size_t size, std::vector<Amf0Value>* out);

}  // namespace srs_internal
