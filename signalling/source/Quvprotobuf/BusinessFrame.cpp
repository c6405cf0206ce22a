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
// numbered below it; the serialiser writes fields in number order.
size_t EndOfField1(const std::string& bytes) {
  if (bytes.empty() || static_cast<uint8_t>(bytes[0]) != ((1 << 3) | 0)) return 0;
  size_t i = 1;
  while (i < bytes.size() && (static_cast<uint8_t>(bytes[i]) & 0x80) != 0) ++i;
  return i < bytes.size() ? i + 1 : bytes.size();
}

uint8_t* Put(uint8_t* p, const std::string& bytes, size_t from, size_t to) {
  std::memcpy(p, bytes.data() + from, to - from);
  return p + (to - from);
}

// Writes the three levels around `inner_size` bytes that `write_inner`
// puts in place.
template <class WriteInner>
std::string Encode(const MsgLiteInner& envelope, const comm::MsgDataInner& wrapper, size_t inner_size,
                   WriteInner write_inner) {
  comm::MsgDataInner wrapper_head(wrapper);
  wrapper_head.clear_data();
  MsgLiteInner envelope_head(envelope);
  envelope_head.clear_protodata();
  const std::string w = wrapper_head.SerializePartialAsString();
  const std::string e = envelope_head.SerializePartialAsString();
  const size_t w_split = EndOfField1(w);
  const size_t e_split = EndOfField1(e);

  const size_t wrapper_size = w.size() + 1 + CodedOutputStream::VarintSize64(inner_size) + inner_size;
  const size_t data_size = CodedOutputStream::VarintSize64(wrapper_size) + wrapper_size;
  const size_t envelope_size = e.size() + 1 + CodedOutputStream::VarintSize64(data_size) + data_size;
  std::string frame(CodedOutputStream::VarintSize64(envelope_size) + envelope_size, '\0');

  auto* p = reinterpret_cast<uint8_t*>(&frame[0]);
  p = CodedOutputStream::WriteVarint64ToArray(envelope_size, p);
  p = Put(p, e, 0, e_split);
  *p++ = kField2Tag;
  p = CodedOutputStream::WriteVarint64ToArray(data_size, p);
  p = CodedOutputStream::WriteVarint64ToArray(wrapper_size, p);
  p = Put(p, w, 0, w_split);
  *p++ = kField2Tag;
  p = CodedOutputStream::WriteVarint64ToArray(inner_size, p);
  p = write_inner(p);
  p = Put(p, w, w_split, w.size());
  Put(p, e, e_split, e.size());
  return frame;
}

// The message's own fields within [begin, end), with field 2 (one
// length-delimited field, at most once) handed back as a range instead of
// being copied into it.
bool SplitLevel(const uint8_t* begin, const uint8_t* end, google::protobuf::MessageLite* head,
                const uint8_t** inner, size_t* inner_size) {
  CodedInputStream in(begin, static_cast<int>(end - begin));
  ApplyDecodeLimits(&in, static_cast<size_t>(end - begin));
  const uint8_t* field2_begin = nullptr;
  const uint8_t* field2_end = nullptr;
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
  if (!head->ParsePartialFromArray(begin, static_cast<int>(field2_begin - begin))) return false;
  CodedInputStream rest(field2_end, static_cast<int>(end - field2_end));
  return head->MergePartialFromCodedStream(&rest) && head->IsInitialized();
}

// The body of a delimited level: [*begin, *end) after its varint size.
bool Body(const uint8_t* data, size_t size, const uint8_t** begin, const uint8_t** end) {
  CodedInputStream in(data, static_cast<int>(size));
  uint64_t length = 0;
  if (!in.ReadVarint64(&length)) return false;
  const size_t prefix = static_cast<size_t>(in.CurrentPosition());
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
  if (!SplitLevel(begin, end, envelope, &data, &data_size)) return false;
  if (!Body(data, data_size, &begin, &end)) return false;
  const uint8_t* inner = nullptr;
  size_t inner_size = 0;
  if (!SplitLevel(begin, end, wrapper, &inner, &inner_size)) return false;
  return DecodeDelimited(inner, inner_size, business) == DecodeStatus::kOk;
}

}  // namespace vantor::proto
