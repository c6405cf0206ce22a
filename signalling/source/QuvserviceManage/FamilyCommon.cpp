#include "QuvserviceManage/FamilyCommon.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Quvprotobuf/MessageFraming.h"
#include "login/MultiDeviceNotify.pb.h"

namespace vantor {
namespace family {

cJSON* CreateWholeString(const std::string& value) {
  if (value.find('\0') == std::string::npos) return cJSON_CreateString(value.c_str());
  // cJSON's strings end at NUL: print each piece with cJSON's own escaping
  // and join the pieces with the escape, as one raw item.
  std::string literal = "\"";
  size_t begin = 0;
  for (;;) {
    const size_t nul = value.find('\0', begin);
    const std::string piece = value.substr(begin, nul == std::string::npos ? std::string::npos : nul - begin);
    cJSON* item = cJSON_CreateString(piece.c_str());
    char* printed = cJSON_PrintUnformatted(item);
    cJSON_Delete(item);
    if (printed != nullptr) {
      const size_t length = std::strlen(printed);
      if (length >= 2) literal.append(printed + 1, length - 2);
      cJSON_free(printed);
    }
    if (nul == std::string::npos) break;
    literal += "\\u0000";
    begin = nul + 1;
  }
  literal += '"';
  return cJSON_CreateRaw(literal.c_str());
}

bool ParseDecimalId(const char* text, uint64_t* value) {
  if (!IsDecimalId(text)) return false;
  errno = 0;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(text, &end, 10);
  if (errno == ERANGE || end == nullptr || *end != '\0') return false;
  *value = v;
  return true;
}

// Answers may lack fields their schema calls required (a create answer
// without its group id): those still reach the application.
bool DecodePayload(const std::string& bytes, google::protobuf::MessageLite* message) {
  return DecodePayload(bytes.data(), bytes.size(), message);
}

bool DecodePayload(const char* bytes, size_t size, google::protobuf::MessageLite* message) {
  if (bytes == nullptr) return false;
  const auto* data = reinterpret_cast<const uint8_t*>(bytes);
  uint64_t length = 0;
  size_t prefix = 0;
  if (!proto::ReadLengthPrefix(data, size, &length, &prefix)) return false;
  if (length > static_cast<uint64_t>(proto::kDecodeLimitBytes) || length > size - prefix) return false;
  return proto::MergeFlat(data + prefix, static_cast<size_t>(length), message);
}

bool DecodeCompletePayload(const std::string& bytes, google::protobuf::MessageLite* message) {
  return DecodePayload(bytes, message) && message->IsInitialized();
}

std::string EncodePayload(const google::protobuf::MessageLite& message, int* result) {
  *result = 0;
  return proto::EncodeDelimited(message);
}

bool DecodeAnswer(const MsgLiteInner& envelope, google::protobuf::MessageLite* message, int* reason) {
  *reason = static_cast<int>(envelope.protoerrorcode());
  if (*reason != kReasonOk || envelope.protodata().empty()) return false;
  if (DecodePayload(envelope.protodata(), message)) return true;
  *reason = kErrCoding;
  return false;
}

void AddBase64Text(cJSON* o, const char* key, const std::string& base64) {
  std::string literal;
  literal.reserve(base64.size() + 2);
  literal += '"';
  literal += base64;
  literal += '"';
  cJSON_AddItemToObject(o, key, cJSON_CreateRaw(literal.c_str()));
}

namespace {
// cJSON escapes every control character of a string, so this byte stands
// for nothing else in a printed text.
constexpr char kContentMark = '\x01';
}  // namespace

cJSON* ContentPlaceholder() {
  const char mark[] = {kContentMark, '\0'};
  return cJSON_CreateRaw(mark);
}

std::string PrintWithContents(const Json& root, const std::vector<JsonContent>& contents,
                              proto::InflateBudget* budget, std::vector<proto::AppendedContent>* done) {
  const std::string skeleton = root.Print();
  // Inflated bytes within the budget (what a failing content produced is
  // taken back before the next), or a content as received.
  size_t bound = skeleton.size() + 2 * contents.size();
  size_t inflated = 0, received = 0;
  for (const JsonContent& c : contents) {
    const size_t base64 = proto::ContentBase64Bound(*c.stored, c.length, proto::kMaxInflateBytes, budget);
    received += (c.stored->size() + 2) / 3 * 4;
    inflated += base64;
  }
  if (budget != nullptr) inflated = std::min(inflated, (budget->remaining + 2) / 3 * 4 + 4 * contents.size());
  bound += inflated + received;
  std::string out;
  out.reserve(bound);
  size_t next = 0, from = 0;
  for (size_t at = skeleton.find(kContentMark); at != std::string::npos; at = skeleton.find(kContentMark, from)) {
    out.append(skeleton, from, at - from);
    from = at + 1;
    out += '"';
    if (next < contents.size()) {
      const JsonContent& c = contents[next++];
      proto::AppendedContent result = proto::AppendContentBase64(*c.stored, c.length, &out, proto::kMaxInflateBytes,
                                                                 budget);
      if (done != nullptr) done->push_back(std::move(result));
    }
    out += '"';
  }
  out.append(skeleton, from, std::string::npos);
  return out;
}

std::string Json::Print() const {
  if (root_ == nullptr) return std::string();
  // Room for a typical answer at once: the printer otherwise grows its
  // buffer from 256 bytes, copying it at every step.
  char* text = cJSON_PrintBuffered(root_, 4096, 1);
  if (text == nullptr) return std::string();
  std::string out(text);
  cJSON_free(text);
  return out;
}

std::string MultiDeviceJson(const MultiDeviceNotifyInner& list) {
  if (list.devices_size() == 0) return std::string();
  Json root;
  cJSON* devices = cJSON_AddArrayToObject(root.get(), "devices");
  for (const DeviceStatusInner& d : list.devices()) {
    cJSON* o = cJSON_CreateObject();
    if (d.has_devicetype()) AddNumber(o, "deviceType", d.devicetype());
    if (d.has_state()) AddText(o, "state", d.state());
    cJSON_AddItemToArray(devices, o);
  }
  return root.Print();
}

}  // namespace family
}  // namespace vantor
