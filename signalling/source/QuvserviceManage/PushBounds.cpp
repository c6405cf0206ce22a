#include "QuvserviceManage/PushBounds.h"

#include <google/protobuf/io/coded_stream.h>

#include "ProtobufCoder.h"
#include "QuvserviceManage/PushTypes.h"
#include "Quvprotobuf/MessageFraming.h"
#include "Utility/common/TraceLog.h"
#include "base/MsgData.pb.h"
#include "base/MsgLite.pb.h"
#include "serviceConference/Quvprotobuf/ConferenceNotification.pb.h"

namespace vantor {
namespace {

enum WireType { kVarint = 0, kFixed64 = 1, kBytes = 2, kFixed32 = 5 };

// One field of a protobuf encoding, pointing into the bytes read.
struct Field {
  uint32_t number = 0;
  int wire = 0;
  uint64_t value = 0;           // a varint's value
  const uint8_t* data = nullptr;  // a length-delimited field's bytes
  size_t size = 0;
  const uint8_t* begin = nullptr;  // the whole field, tag included
  const uint8_t* end = nullptr;
};

// Walks the fields of one encoded message without copying any of them.
class WireReader {
 public:
  WireReader(const uint8_t* data, size_t size) : at_(data), end_(data + size) {}
  // False at the end, or for good once the bytes stop parsing (bad()).
  bool Next(Field* f) {
    if (at_ == end_ || bad_) return false;
    f->begin = at_;
    uint64_t tag = 0;
    if (!Varint(&tag) || (tag >> 3) == 0 || (tag >> 3) > UINT32_MAX) return Fail();
    f->number = static_cast<uint32_t>(tag >> 3);
    f->wire = static_cast<int>(tag & 7);
    switch (f->wire) {
      case kVarint:
        if (!Varint(&f->value)) return Fail();
        break;
      case kFixed64:
      case kFixed32: {
        const size_t n = f->wire == kFixed64 ? 8 : 4;
        if (static_cast<size_t>(end_ - at_) < n) return Fail();
        at_ += n;
        break;
      }
      case kBytes: {
        uint64_t n = 0;
        if (!Varint(&n) || n > static_cast<uint64_t>(end_ - at_)) return Fail();
        f->data = at_;
        f->size = static_cast<size_t>(n);
        at_ += n;
        break;
      }
      default:
        return Fail();  // groups: never in these messages
    }
    f->end = at_;
    return true;
  }
  bool bad() const { return bad_; }

 private:
  bool Varint(uint64_t* value) {
    size_t prefix = 0;
    if (!proto::ReadLengthPrefix(at_, static_cast<size_t>(end_ - at_), value, &prefix)) return false;
    at_ += prefix;
    return true;
  }
  bool Fail() {
    bad_ = true;
    return false;
  }
  const uint8_t* at_;
  const uint8_t* end_;
  bool bad_ = false;
};

// The message inside a length-prefixed payload (protoData, a wrapper's
// data); false without a whole prefix and body.
bool Delimited(const uint8_t* data, size_t size, const uint8_t** body, size_t* body_size) {
  uint64_t length = 0;
  size_t prefix = 0;
  if (!proto::ReadLengthPrefix(data, size, &length, &prefix) || length > size - prefix) return false;
  *body = data + prefix;
  *body_size = static_cast<size_t>(length);
  return true;
}

// A chatroom message too long for its records, or a plain text longer
// than a record's text.
bool ChatroomPushTooLong(const Field& payload, uint32_t type) {
  static FrameLines lines;
  if (payload.size > kMaxChatroomPushBytes) {
    if (lines.Next()) {
      QUV_LOG_ERR("prototype=%u, chatroom push of %zu bytes is over %zu: refused", type, payload.size,
                  kMaxChatroomPushBytes);
    }
    return true;
  }
  const uint8_t* body = nullptr;
  size_t size = 0;
  if (!Delimited(payload.data, payload.size, &body, &size)) return false;
  size_t content = 0;
  uint64_t plain_length = 0;
  WireReader reader(body, size);
  for (Field f; reader.Next(&f);) {
    if (f.number == 4 && f.wire == kBytes) content = f.size;  // the last one counts, as when decoded
    if (f.number == 11 && f.wire == kVarint) plain_length = static_cast<uint32_t>(f.value);
  }
  // A compressed text is measured once inflated: it ends at its first zero.
  if (reader.bad() || plain_length != 0 || content <= kMaxPushedTextBytes) return false;
  if (lines.Next()) {
    QUV_LOG_ERR("prototype=%u, chatroom text of %zu bytes is over %zu: refused", type, content, kMaxPushedTextBytes);
  }
  return true;
}

// The conference notification with its text and whatever else it carried
// left out: its var, and the wrapper's type.
std::string ConferencePayloadWithoutText(const Field& payload) {
  comm::MsgDataInner wrapper;
  ConferenceNotificationInner notification;
  const uint8_t* body = nullptr;
  size_t size = 0;
  size_t text = 0;
  if (Delimited(payload.data, payload.size, &body, &size)) {
    WireReader outer(body, size);
    for (Field f; outer.Next(&f);) {
      if (f.number == 1 && f.wire == kVarint) wrapper.set_msgtype(static_cast<uint32_t>(f.value));
      if (f.number != 2 || f.wire != kBytes) continue;
      const uint8_t* inner_body = nullptr;
      size_t inner_size = 0;
      notification.Clear();
      if (!Delimited(f.data, f.size, &inner_body, &inner_size)) continue;
      WireReader inner(inner_body, inner_size);
      for (Field g; inner.Next(&g);) {
        if (g.number == 1 && g.wire == kVarint) notification.set_var(static_cast<uint32_t>(g.value));
        if (g.number == 2 && g.wire == kBytes) text = g.size;
      }
    }
  }
  QUV_LOG_ERR("Conference: var=%u, notification of %zu bytes (jsonstr of %zu) is over %zu: refused",
              notification.var(), payload.size, text, kMaxConferencePushBytes);
  // Without its var the notification stays one that does not decode.
  wrapper.set_data(proto::EncodeDelimited(notification));
  return proto::EncodeDelimited(wrapper);
}

}  // namespace

PushMeasure MeasurePush(const char* frame, size_t length) {
  PushMeasure measure;
  uint32_t body_length = 0;
  int prefix = 0;
  const auto* bytes = reinterpret_cast<const uint8_t*>(frame);
  if (frame == nullptr || length > INT32_MAX ||
      !ParseVarintLength(bytes, static_cast<int>(length), &body_length, &prefix) ||
      body_length > length - static_cast<size_t>(prefix)) {
    return measure;
  }
  const uint8_t* body = bytes + prefix;
  uint64_t type = 0;
  bool answer = false;
  Field payload;
  bool has_payload = false;
  WireReader reader(body, body_length);
  for (Field f; reader.Next(&f);) {
    if (f.number == 1 && f.wire == kVarint) type = f.value;
    if (f.number == 2 && f.wire == kBytes) {
      payload = f;
      has_payload = true;
    }
    if (f.number == 3 && f.wire == kVarint) answer = true;
  }
  if (reader.bad() || answer || !has_payload) return measure;
  const auto proto_type = static_cast<uint32_t>(type);
  measure.protoType = proto_type;
  if (proto_type >= static_cast<uint32_t>(push::kChatroomFirst) &&
      proto_type <= static_cast<uint32_t>(push::kChatroomLast)) {
    if (ChatroomPushTooLong(payload, proto_type)) measure.verdict = PushMeasure::kRefuse;
    return measure;
  }
  if (proto_type != static_cast<uint32_t>(push::kConferenceNotification) || payload.size <= kMaxConferencePushBytes) {
    return measure;
  }
  // The envelope as received but for its payload, then the payload's
  // stand-in: what decides where it goes (its time stamp among others)
  // stays as it was.
  std::string rest;
  WireReader again(body, body_length);
  for (Field f; again.Next(&f);) {
    if (f.number != 2) rest.append(reinterpret_cast<const char*>(f.begin), static_cast<size_t>(f.end - f.begin));
  }
  const std::string stand_in = ConferencePayloadWithoutText(payload);
  MsgLiteInner field;
  field.set_protodata(stand_in);
  field.set_prototype(proto_type);
  // protoType and protoData alone, then the fields kept: a later
  // protoType (there is none) would win, as on the wire.
  std::string rebuilt;
  field.AppendToString(&rebuilt);
  rebuilt += rest;
  std::string out;
  uint8_t head[kMaxVarintBytes];
  uint8_t* end = google::protobuf::io::CodedOutputStream::WriteVarint32ToArray(
      static_cast<uint32_t>(rebuilt.size()), head);
  out.reserve(static_cast<size_t>(end - head) + rebuilt.size());
  out.append(reinterpret_cast<const char*>(head), static_cast<size_t>(end - head));
  out += rebuilt;
  measure.verdict = PushMeasure::kReplace;
  measure.frame = std::move(out);
  return measure;
}

}  // namespace vantor
