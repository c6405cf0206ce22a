// Shared by the request families' sources: argument checks, the answer
// shape and the JSON texts handed to the callback slots.
#pragma once

#include <cjson/cJSON.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ProtobufCoder.h"
#include "Quvprotobuf/ContentCodec.h"
#include "QuvserviceManage/ServiceManagerPeers.h"
#include "base/MsgLite.pb.h"

class MultiDeviceNotifyInner;

namespace vantor {
namespace family {

constexpr int kReasonOk = 200;
constexpr int kErrMissing = 171130;
constexpr int kErrCoding = 171132;
constexpr int kErrNotSupported = 171005;
constexpr int kErrUserStateTooSoon = 171146;

inline bool NonEmpty(const char* text) { return text != nullptr && text[0] != '\0'; }
inline const char* OrNull(const char* text) { return text ? text : "NULL"; }
// Personal data and contents stay out of the log: only their presence.
inline const char* Masked(const char* text) { return text ? "***" : "NULL"; }

// Whole text of decimal digits (ids the server reads as numbers).
inline bool IsDecimalId(const char* text) {
  if (!NonEmpty(text)) return false;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
  }
  return true;
}
bool ParseDecimalId(const char* text, uint64_t* value);

// reason and clientNo of an answer; true when a 200 answer carries a
// payload that decoded into `message`. A payload that fails to decode
// turns the reason into 171132.
bool DecodeAnswer(const MsgLiteInner& envelope, google::protobuf::MessageLite* message, int* reason);
// Decodes a length-prefixed payload (protoData or a wrapper's data).
// Fields the schema calls required may be missing.
bool DecodePayload(const std::string& bytes, google::protobuf::MessageLite* message);
bool DecodePayload(const char* data, size_t size, google::protobuf::MessageLite* message);
// As DecodePayload, and false when a required field is missing.
bool DecodeCompletePayload(const std::string& bytes, google::protobuf::MessageLite* message);
std::string EncodePayload(const google::protobuf::MessageLite& message, int* result);

// Owns a cJSON tree and prints it with the formatted printer.
class Json {
 public:
  Json() : root_(cJSON_CreateObject()) {}
  explicit Json(cJSON* root) : root_(root) {}
  ~Json() { cJSON_Delete(root_); }
  Json(const Json&) = delete;
  Json& operator=(const Json&) = delete;
  cJSON* get() const { return root_; }
  std::string Print() const;

 private:
  cJSON* root_;
};

// A received content that goes into a printed JSON text as Base64, in the
// place of its placeholder item.
struct JsonContent {
  const std::string* stored = nullptr;
  uint32_t length = 0;  // msgContentLen: 0 for plain bytes
};
// The item that stands for the next content until the text is printed.
cJSON* ContentPlaceholder();
// Prints `root`, each placeholder replaced by its content of `contents` in
// order, inflated straight into the text (proto::AppendContentBase64,
// counted against `budget`): the text is reserved once for all of them,
// so no content is held twice. What each content gave goes to `done`.
std::string PrintWithContents(const Json& root, const std::vector<JsonContent>& contents,
                              proto::InflateBudget* budget, std::vector<proto::AppendedContent>* done);

// A text item that keeps every byte: a peer's text with NUL bytes carries
// them as "\u0000" escapes instead of ending at the first.
cJSON* CreateWholeString(const std::string& value);
inline void AddText(cJSON* o, const char* key, const std::string& value) {
  cJSON_AddItemToObject(o, key, CreateWholeString(value));
}
// Base64 text needs no escaping: it goes into the JSON as it is, quoted, as
// cJSON would print it.
void AddBase64Text(cJSON* o, const char* key, const std::string& base64);
inline void AddNumber(cJSON* o, const char* key, double value) { cJSON_AddNumberToObject(o, key, value); }
inline void AddU64Text(cJSON* o, const char* key, uint64_t value) { AddText(o, key, std::to_string(value)); }

// Calls slot `index` when set; false when it is not.
template <typename Fn, typename... Args>
bool CallSlot(ServiceManagerPeers* peers, int index, Args... args) {
  CoreCallbackSlot slot = peers->callbackSlot(index);
  if (slot == nullptr) return false;
  CoreSlotAs<Fn>(slot)(peers->callbackCore(), args...);
  return true;
}

using SimpleSlotFn = void (*)(ServiceCore*, uint32_t, int);
using JsonSlotFn = void (*)(ServiceCore*, uint32_t, int, const char*);
using U64SlotFn = void (*)(ServiceCore*, uint32_t, int, uint64_t);
using TextIdSlotFn = void (*)(ServiceCore*, uint32_t, int, const char*);

// The "devices" JSON of a multi-device answer or push; empty without devices.
std::string MultiDeviceJson(const MultiDeviceNotifyInner& list);

}  // namespace family
}  // namespace vantor
