// Field readers shared by the converters: each looks a key up (nested or
// direct) and fills one field of a record by the converters' rules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct cJSON;

namespace quvsdk {
namespace json_fields {

enum class Lookup { kNested, kDirect };
constexpr Lookup kNested = Lookup::kNested;
constexpr Lookup kDirect = Lookup::kDirect;

const cJSON* Item(const cJSON* object, const char* key, Lookup lookup = kNested);
std::string Text(const cJSON* object, const char* key, Lookup lookup = kNested);
// Text fields, cut to size - 1 bytes at a character boundary.
void CopyText(char* field, size_t size, const cJSON* object, const char* key, Lookup lookup = kNested);
// The key's text decoded as Base64 first (empty when it does not decode).
void CopyBase64Text(char* field, size_t size, const cJSON* object, const char* key, Lookup lookup = kNested);
// Whether the Base64 text under `key` (none counts as empty) decodes into a
// field of `size` bytes whole, its terminating zero included; a text too
// long for that is judged by its length, without decoding it.
bool Base64TextFits(size_t size, const cJSON* object, const char* key, Lookup lookup = kNested);
// Whether the message's "msgContent" fits a content field of `size` bytes;
// a text that does not is refused whole, never cut, with a line naming
// `what`.
bool ChatTextFits(size_t size, const cJSON* object, const char* what);
int32_t Int(const cJSON* object, const char* key, Lookup lookup = kNested);
int64_t Int64(const cJSON* object, const char* key, Lookup lookup = kNested);
uint32_t UInt(const cJSON* object, const char* key, Lookup lookup = kNested);
// 1 when the text is exactly "true".
int32_t TrueFlag(const cJSON* object, const char* key, Lookup lookup = kNested);
// "account@device": the account into the field, the device number (0
// without "@") into device. dropPrefix first drops everything up to and
// including the first "$".
void CopyAccount(char* field, size_t size, int32_t* device, const cJSON* object, const char* key,
                 Lookup lookup = kNested, bool dropPrefix = false);

}  // namespace json_fields
}  // namespace quvsdk

// Fills record->field from the key of the same name.
#define QUV_TEXT(record, object, field, ...) \
  ::quvsdk::json_fields::CopyText((record)->field, sizeof((record)->field), object, #field, ##__VA_ARGS__)
#define QUV_BASE64(record, object, field, ...) \
  ::quvsdk::json_fields::CopyBase64Text((record)->field, sizeof((record)->field), object, #field, ##__VA_ARGS__)
#define QUV_INT(record, object, field, ...) (record)->field = ::quvsdk::json_fields::Int(object, #field, ##__VA_ARGS__)
#define QUV_INT64(record, object, field, ...) \
  (record)->field = ::quvsdk::json_fields::Int64(object, #field, ##__VA_ARGS__)
