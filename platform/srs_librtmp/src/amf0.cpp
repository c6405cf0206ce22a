/*
 * Turns values into AMF0 bytes and AMF0 bytes back into a tree of values. The writer appends to
 * one string and tracks no nesting, so the caller must pair ObjectStart with ObjectEnd and follow
 * each Property with one value. The decoder recurses between DecodeValue and ReadProperties, which
 * share a read position and a budget of values. The first malformed or excessive part makes the
 * whole decode return false.
 */
#include "amf0.h"

#include <cstring>

namespace srs_internal {

const Amf0Value* Amf0Value::Get(const std::string& name) const {
  // Searches in wire order, so the first of several equal names wins. The returned pointer refers
  // into properties and goes stale when that vector changes.
  for (const auto& property : properties) {
    if (property.first == name) return &property.second;
  }
  return nullptr;
}

void Amf0Writer::Utf8(const std::string& value) {
  out_.push_back(static_cast<char>((value.size() >> 8) & 0xFF));
  out_.push_back(static_cast<char>(value.size() & 0xFF));
  out_ += value;
}

void Amf0Writer::Number(double value) {
  out_.push_back(static_cast<char>(Amf0Type::kNumber));
  // The double is copied to an integer so that the shifts emit big-endian bytes on any host: 1.0
  // becomes 3F F0 and six zero bytes.
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  for (int shift = 56; shift >= 0; shift -= 8) out_.push_back(static_cast<char>((bits >> shift) & 0xFF));
}

void Amf0Writer::Boolean(bool value) {
  out_.push_back(static_cast<char>(Amf0Type::kBoolean));
  out_.push_back(value ? 1 : 0);
}

void Amf0Writer::String(const std::string& value) {
  out_.push_back(static_cast<char>(Amf0Type::kString));
  Utf8(value);
}

void Amf0Writer::Null() { out_.push_back(static_cast<char>(Amf0Type::kNull)); }

void Amf0Writer::ObjectStart() { out_.push_back(static_cast<char>(Amf0Type::kObject)); }

void Amf0Writer::Property(const std::string& name) { Utf8(name); }

void Amf0Writer::ObjectEnd() {
  // An empty name, two zero length bytes, must come before the marker: ReadProperties looks for
  // the marker only after a zero length.
  out_.push_back(0);
  out_.push_back(0);
  out_.push_back(static_cast<char>(Amf0Type::kObjectEnd));
}

namespace {

bool ReadU16(const uint8_t* data, size_t size, size_t* pos, uint32_t* out) {
  // The position never exceeds size here, so the subtraction cannot wrap, whereas adding to the
  // position could overflow.
  if (size - *pos < 2) return false;
  *out = (static_cast<uint32_t>(data[*pos]) << 8) | data[*pos + 1];
  *pos += 2;
  return true;
}

bool ReadU32(const uint8_t* data, size_t size, size_t* pos, uint32_t* out) {
  if (size - *pos < 4) return false;
  *out = (static_cast<uint32_t>(data[*pos]) << 24) | (static_cast<uint32_t>(data[*pos + 1]) << 16) |
         (static_cast<uint32_t>(data[*pos + 2]) << 8) | data[*pos + 3];
  *pos += 4;
  return true;
}

bool ReadText(const uint8_t* data, size_t size, size_t* pos, size_t length, std::string* out) {
  // A long string's length comes from the peer and can be near 4 GiB; checking it first keeps
  // assign from allocating for bytes that never arrived.
  if (size - *pos < length) return false;
  out->assign(reinterpret_cast<const char*>(data + *pos), length);
  *pos += length;
  return true;
}

bool ReadDouble(const uint8_t* data, size_t size, size_t* pos, double* out) {
  if (size - *pos < 8) return false;
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits = (bits << 8) | data[*pos + i];
  std::memcpy(out, &bits, sizeof bits);
  *pos += 8;
  return true;
}

bool DecodeValue(const uint8_t* data, size_t size, size_t* pos, Amf0Value* out, int depth, size_t* budget);

// Name-value pairs up to the end marker (00 00 09).
bool ReadProperties(const uint8_t* data, size_t size, size_t* pos, Amf0Value* out, int depth, size_t* budget) {
  while (true) {
    uint32_t length = 0;
    if (!ReadU16(data, size, pos, &length)) return false;
    // A zero length ends the list only when the end marker follows; otherwise it is a property
    // with an empty name and is read like the others.
    if (length == 0) {
      if (*pos >= size) return false;
      if (data[*pos] == static_cast<uint8_t>(Amf0Type::kObjectEnd)) {
        ++*pos;
        return true;
      }
    }
    std::string name;
    if (!ReadText(data, size, pos, length, &name)) return false;
    Amf0Value value;
    if (!DecodeValue(data, size, pos, &value, depth + 1, budget)) return false;
    out->properties.emplace_back(std::move(name), std::move(value));
  }
}

bool DecodeValue(const uint8_t* data, size_t size, size_t* pos, Amf0Value* out, int depth, size_t* budget) {
  // Depth 32 still decodes and 33 fails, which bounds the stack the recursion uses. The budget is
  // shared by all nesting levels, so wide input is bounded as well as deep input.
  if (depth > kAmf0MaxDepth || *pos >= size || *budget == 0) return false;
  --*budget;
  const auto type = static_cast<Amf0Type>(data[(*pos)++]);
  out->type = type;
  uint32_t length = 0;
  switch (type) {
    case Amf0Type::kNumber:
      return ReadDouble(data, size, pos, &out->number);
    case Amf0Type::kBoolean:
      if (*pos >= size) return false;
      out->boolean = data[(*pos)++] != 0;
      return true;
    case Amf0Type::kString:
      return ReadU16(data, size, pos, &length) && ReadText(data, size, pos, length, &out->text);
    case Amf0Type::kLongString:
      return ReadU32(data, size, pos, &length) && ReadText(data, size, pos, length, &out->text);
    case Amf0Type::kNull:
    case Amf0Type::kUndefined:
      return true;
    case Amf0Type::kObject:
      return ReadProperties(data, size, pos, out, depth, budget);
    case Amf0Type::kEcmaArray:
      // The count is a hint only; the end marker ends the array.
      return ReadU32(data, size, pos, &length) && ReadProperties(data, size, pos, out, depth, budget);
    case Amf0Type::kStrictArray: {
      if (!ReadU32(data, size, pos, &length)) return false;
      // Each item takes at least one byte: a count beyond the rest is false.
      if (length > size - *pos) return false;
      for (uint32_t i = 0; i < length; ++i) {
        Amf0Value item;
        if (!DecodeValue(data, size, pos, &item, depth + 1, budget)) return false;
        out->items.push_back(std::move(item));
      }
      return true;
    }
    // A date is kept in the same field as a number; only the type tells them apart.
    case Amf0Type::kDate: {
      if (!ReadDouble(data, size, pos, &out->number)) return false;
      if (size - *pos < 2) return false;
      *pos += 2;  // time zone, unused
      return true;
    }
    // An unlisted type has no known length and so cannot be skipped. An end marker standing where
    // a value should be also fails here.
    default:
      return false;
  }
}

}  // namespace

bool Amf0Decode(const uint8_t* data, size_t size, size_t* pos, Amf0Value* out, int depth) {
  size_t budget = kAmf0MaxValues;
  return DecodeValue(data, size, pos, out, depth, &budget);
}

bool Amf0DecodeAll(const uint8_t* data, size_t size, std::vector<Amf0Value>* out) {
  size_t pos = 0;
  // One budget covers the whole message, not each top-level value.
  size_t budget = kAmf0MaxValues;
  while (pos < size) {
    Amf0Value value;
    // On failure the values decoded before the bad one stay in the output.
    if (!DecodeValue(data, size, &pos, &value, 0, &budget)) return false;
    out->push_back(std::move(value));
  }
  return true;
}

}  // namespace srs_internal
