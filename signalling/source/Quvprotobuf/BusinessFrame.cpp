#include "Quvprotobuf/BusinessFrame.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/message_lite.h>
#include <google/protobuf/wire_format_lite.h>

#include <cstring>

#include "Quvprotobuf/MessageFraming.h"

namespace vantor::proto {
namespace {

using google::protobuf::io::CodedInputStream;
using google::protobuf::io::CodedOutputStream;
using google::protobuf::internal::WireFormatLite;

// protoData and data are both field 2, length-delimited.
constexpr uint8_t kField2Tag = (2 << 3) | 2;

// Field 2 of both messages sits after field 1 (a varint), the only field
// numbered below it; the serialiser writes fields in number order. Returns
// the length of field 1's bytes at the start of [p, p + size).
size_t EndOfField1(const uint8_t* p, size_t size) {
  if (size == 0 || p[0] != ((1 << 3) | 0)) return 0;
  size_t i = 1;
  while (i < size && (p[i] & 0x80) != 0) ++i;
  return i < size ? i + 1 : size;
}

// Serialises `head` (field 2 unset) at `at`, then moves everything after its
// field 1 to end at `tail_end`. Returns the length of field 1; *tail_size
// receives the length of the rest.
size_t PlaceHead(const google::protobuf::MessageLite& head, size_t head_size, uint8_t* at, uint8_t* tail_end,
                 size_t* tail_size) {
  head.SerializeWithCachedSizesToArray(at);
  const size_t split = EndOfField1(at, head_size);
  *tail_size = head_size - split;
  std::memmove(tail_end - *tail_size, at + split, *tail_size);
  return split;
}

// Writes the three levels around `inner_size` bytes that `write_inner`
// puts in place. Each head is serialised straight into the frame and its
// fields after field 1 moved to where they end up, so no level is copied
// through a string of its own.
template <class WriteInner>
std::string Encode(const MsgLiteInner& envelope, const comm::MsgDataInner& wrapper, size_t inner_size,
                   WriteInner write_inner) {
  if (envelope.has_protodata() || wrapper.has_data()) {
    MsgLiteInner envelope_head(envelope);
    envelope_head.clear_protodata();
    comm::MsgDataInner wrapper_head(wrapper);
    wrapper_head.clear_data();
    return Encode(envelope_head, wrapper_head, inner_size, write_inner);
  }
  const size_t w_head = wrapper.ByteSizeLong();
  const size_t e_head = envelope.ByteSizeLong();
  const size_t wrapper_size = w_head + 1 + CodedOutputStream::VarintSize64(inner_size) + inner_size;
  const size_t data_size = CodedOutputStream::VarintSize64(wrapper_size) + wrapper_size;
  const size_t envelope_size = e_head + 1 + CodedOutputStream::VarintSize64(data_size) + data_size;
  std::string frame;
  frame.resize(CodedOutputStream::VarintSize64(envelope_size) + envelope_size);

  auto* begin = reinterpret_cast<uint8_t*>(&frame[0]);
  uint8_t* end = begin + frame.size();
  uint8_t* p = CodedOutputStream::WriteVarint64ToArray(envelope_size, begin);
  size_t e_tail = 0;
  p += PlaceHead(envelope, e_head, p, end, &e_tail);
  *p++ = kField2Tag;
  p = CodedOutputStream::WriteVarint64ToArray(data_size, p);
  p = CodedOutputStream::WriteVarint64ToArray(wrapper_size, p);
  size_t w_tail = 0;
  p += PlaceHead(wrapper, w_head, p, end - e_tail, &w_tail);
  *p++ = kField2Tag;
  p = CodedOutputStream::WriteVarint64ToArray(inner_size, p);
  write_inner(p);
  return frame;
}

// Where field 2 starts when it directly follows field 1, as the encoders of
// both ends write it; null otherwise. When found, *field1 receives field 1's
// value (a uint32 in both messages) and *has_field1 whether it was there.
const uint8_t* Field2AfterField1(const uint8_t* begin, const uint8_t* end, uint32_t* field1, bool* has_field1) {
  const uint8_t* p = begin;
  uint64_t value = 0;
  bool has = false;
  if (p < end && *p == ((1 << 3) | 0)) {
    ++p;
    // A uint32 takes at most five bytes; anything longer goes the slow way,
    // where the parser judges it.
    for (int shift = 0;; shift += 7) {
      if (p == end || shift > 28) return nullptr;
      const uint8_t byte = *p++;
      value |= static_cast<uint64_t>(byte & 0x7F) << shift;
      if ((byte & 0x80) == 0) break;
    }
    has = true;
  }
  if (p == end || *p != kField2Tag) return nullptr;
  *field1 = static_cast<uint32_t>(value);
  *has_field1 = has;
  return p;
}

// One level within [begin, end): its own fields into *head, and field 2
// (one length-delimited field, at most once) handed back as a range instead
// of being copied into it. Field 1 before field 2 is set directly through
// `set_field1`: the parser's set-up would cost more than the field.
template <class Head, class SetField1>
bool SplitLevel(const uint8_t* begin, const uint8_t* end, Head* head, SetField1 set_field1, const uint8_t** inner,
                size_t* inner_size) {
  uint32_t field1 = 0;
  bool has_field1 = false;
  const uint8_t* field2_begin = Field2AfterField1(begin, end, &field1, &has_field1);
  const uint8_t* field2_end = nullptr;
  if (field2_begin != nullptr) {
    uint64_t length = 0;
    size_t prefix = 0;
    if (!ReadLengthPrefix(field2_begin + 1, static_cast<size_t>(end - field2_begin - 1), &length, &prefix)) {
      return false;
    }
    const uint8_t* body = field2_begin + 1 + prefix;
    if (length > static_cast<size_t>(end - body)) return false;
    field2_end = body + length;
    *inner = body;
    *inner_size = length;
  } else {
    // Any other order: find the first field 2 by walking the level.
    CodedInputStream in(begin, static_cast<int>(end - begin));
    ApplyDecodeLimits(&in, static_cast<size_t>(end - begin));
    for (;;) {
      const uint8_t* at = begin + in.CurrentPosition();
      const uint32_t tag = in.ReadTag();
      if (tag == 0) break;
      if (tag == kField2Tag && field2_begin == nullptr) {
        uint32_t length = 0;
        if (!in.ReadVarint32(&length)) return false;
        const uint8_t* body = begin + in.CurrentPosition();
        if (length > static_cast<size_t>(end - body) || !in.Skip(static_cast<int>(length))) return false;
        field2_begin = at;
        field2_end = body + length;
        *inner = body;
        *inner_size = length;
        continue;
      }
      if (!WireFormatLite::SkipField(&in, tag)) return false;
    }
    if (!in.ConsumedEntireMessage() || begin + in.CurrentPosition() != end || field2_begin == nullptr) return false;
  }
  head->Clear();
  if (has_field1) {
    set_field1(head, field1);
  } else if (field2_begin != begin && !MergeFlat(begin, static_cast<size_t>(field2_begin - begin), head)) {
    return false;
  }
  if (field2_end != end && !MergeFlat(field2_end, static_cast<size_t>(end - field2_end), head)) return false;
  return head->IsInitialized();
}

// The body of a delimited level: [*begin, *end) after its varint size.
bool Body(const uint8_t* data, size_t size, const uint8_t** begin, const uint8_t** end) {
  uint64_t length = 0;
  size_t prefix = 0;
  if (!ReadLengthPrefix(data, size, &length, &prefix)) return false;
  if (length > size - prefix || length > static_cast<uint64_t>(kDecodeLimitBytes)) return false;
  *begin = data + prefix;
  *end = *begin + length;
  return true;
}

}  // namespace

std::string EncodeBusinessFrame(const MsgLiteInner& envelope, const comm::MsgDataInner& wrapper,
                                const google::protobuf::MessageLite& business) {
  const size_t body = business.ByteSizeLong();
  const size_t inner = CodedOutputStream::VarintSize64(body) + body;
  return Encode(envelope, wrapper, inner, [&](uint8_t* p) {
    p = CodedOutputStream::WriteVarint64ToArray(body, p);
    return business.SerializeWithCachedSizesToArray(p);
  });
}

std::string EncodeBusinessFrame(const MsgLiteInner& envelope, const comm::MsgDataInner& wrapper, const char* data,
                                size_t length) {
  return Encode(envelope, wrapper, length, [&](uint8_t* p) {
    if (length > 0) std::memcpy(p, data, length);
    return p + length;
  });
}

bool DecodeBusinessFrame(const char* frame, size_t size, MsgLiteInner* envelope, comm::MsgDataInner* wrapper,
                         google::protobuf::MessageLite* business) {
  const uint8_t* begin = nullptr;
  const uint8_t* end = nullptr;
  if (frame == nullptr || !Body(reinterpret_cast<const uint8_t*>(frame), size, &begin, &end)) return false;
  const uint8_t* data = nullptr;
  size_t data_size = 0;
  if (!SplitLevel(
          begin, end, envelope, [](MsgLiteInner* m, uint32_t v) { m->set_prototype(v); }, &data, &data_size)) {
    return false;
  }
  if (!Body(data, data_size, &begin, &end)) return false;
  const uint8_t* inner = nullptr;
  size_t inner_size = 0;
  if (!SplitLevel(
          begin, end, wrapper, [](comm::MsgDataInner* m, uint32_t v) { m->set_msgtype(v); }, &inner, &inner_size)) {
    return false;
  }
  return DecodeDelimited(inner, inner_size, business) == DecodeStatus::kOk;
}

}  // namespace vantor::proto
