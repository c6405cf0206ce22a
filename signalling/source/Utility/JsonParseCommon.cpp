// Lookups, field readers and the small helpers of the converters.
#include <cjson/cJSON.h>
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "Utility/JsonParse.h"
#include "Utility/JsonParseFields.h"
#include "Utility/SdkBase64.h"
#include "Utility/SdkLog.h"
#include "Utility/SdkStrings.h"

namespace quvsdk {
namespace {

// Integers of more than 15 digits may not fit a double exactly.
constexpr size_t kExactDigits = 15;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Quotes every integer literal (outside strings) that a double would round,
// into *out; false, with *out untouched, when there is none, so that a long
// text is not copied for nothing.
bool QuoteLongIntegers(const char* text, std::string* out) {
  const size_t length = std::strlen(text);
  size_t flushed = 0;  // text before this is in *out once quoting began
  bool quoted = false;
  bool inString = false;
  for (size_t i = 0; i < length;) {
    const char c = text[i];
    if (inString) {
      if (c == '\\' && i + 1 < length) {
        i += 2;
        continue;
      }
      if (c == '"') inString = false;
      ++i;
      continue;
    }
    if (c == '"') {
      inString = true;
      ++i;
      continue;
    }
    if (c == '-' || IsDigit(c)) {
      size_t end = i + (c == '-' ? 1 : 0);
      size_t digits = 0;
      while (end < length && IsDigit(text[end])) ++end, ++digits;
      const bool fraction = end < length && (text[end] == '.' || text[end] == 'e' || text[end] == 'E');
      if (!fraction && digits > kExactDigits) {
        if (!quoted) out->reserve(length + 16);
        quoted = true;
        out->append(text + flushed, i - flushed);
        out->push_back('"');
        out->append(text + i, end - i);
        out->push_back('"');
        flushed = end;
      }
      i = end;
      continue;
    }
    ++i;
  }
  if (quoted) out->append(text + flushed, length - flushed);
  return quoted;
}

const cJSON* FindNested(const cJSON* node, const char* key) {
  for (const cJSON* child = node->child; child != nullptr; child = child->next) {
    if (child->string != nullptr && strcasecmp(child->string, key) == 0) return child;
    if (child->child != nullptr) {
      if (const cJSON* found = FindNested(child, key)) return found;
    }
  }
  return nullptr;
}

}  // namespace

cJSON* CJsonParse::Parse(const char* text) {
  if (text == nullptr) return nullptr;
  std::string exact;
  if (!QuoteLongIntegers(text, &exact)) return cJSON_Parse(text);
  return cJSON_ParseWithLength(exact.c_str(), exact.size());
}

const cJSON* CJsonParse::FindItem(const cJSON* object, const char* key) {
  if (object == nullptr || key == nullptr) return nullptr;
  return FindNested(object, key);
}

const cJSON* FindJsonItem(const cJSON* object, const char* key) { return CJsonParse::FindItem(object, key); }

const cJSON* CJsonParse::FindDirectItem(const cJSON* object, const char* key) {
  if (object == nullptr || key == nullptr) return nullptr;
  for (const cJSON* child = object->child; child != nullptr; child = child->next) {
    if (child->string != nullptr && strcasecmp(child->string, key) == 0) return child;
  }
  return nullptr;
}

std::string CJsonParse::GetJSONItemValue(const cJSON* item, bool asString) {
  if (item == nullptr) return std::string();
  if (asString && cJSON_IsString(item)) return item->valuestring != nullptr ? item->valuestring : "";
  char* printed = cJSON_Print(item);
  if (printed == nullptr) return std::string();
  std::string text(printed);
  cJSON_free(printed);
  return text;
}

bool CJsonParse::IsVoipAccount(char* text) {
  if (text == nullptr || text[0] == '\0') return false;
  if (char* dollar = std::strchr(text, '$')) {
    std::memmove(text, dollar + 1, std::strlen(dollar + 1) + 1);
    return true;
  }
  const size_t length = std::strlen(text);
  return (length == 14 && text[0] == '8') || length == 16;
}

void CJsonParse::SplitIpPort(const char* text, char* ip, size_t ipSize, int32_t* port) {
  if (text == nullptr || text[0] == '\0') return;
  const char* colon = std::strchr(text, ':');
  if (colon == nullptr) return;
  if (colon > text && ip != nullptr) {
    CopyStringToBuffer(ip, std::string(text, static_cast<size_t>(colon - text)).c_str(), ipSize);
  }
  if (colon[1] != '\0' && port != nullptr) *port = static_cast<int32_t>(std::atol(colon + 1));
}

int64_t CJsonParse::GetOriginFileLen(const char* json) {
  cJSON* root = Parse(json);
  if (root == nullptr) return 0;
  const int64_t length = json_fields::Int64(root, "originFileLen");
  cJSON_Delete(root);
  return length;
}

namespace json_fields {

const cJSON* Item(const cJSON* object, const char* key, Lookup lookup) {
  return lookup == Lookup::kDirect ? CJsonParse::FindDirectItem(object, key) : CJsonParse::FindItem(object, key);
}

std::string Text(const cJSON* object, const char* key, Lookup lookup) {
  return CJsonParse::GetJSONItemValue(Item(object, key, lookup), true);
}

void CopyText(char* field, size_t size, const cJSON* object, const char* key, Lookup lookup) {
  CopyStringToBuffer(field, Text(object, key, lookup).c_str(), size);
}

void CopyBase64Text(char* field, size_t size, const cJSON* object, const char* key, Lookup lookup) {
  CopyStringToBuffer(field, Base64DecodeText(Text(object, key, lookup)).c_str(), size);
}

bool Base64TextFits(size_t size, const cJSON* object, const char* key, Lookup lookup) {
  const cJSON* item = Item(object, key, lookup);
  if (size == 0 || !cJSON_IsString(item) || item->valuestring == nullptr) return true;
  // Four characters give three bytes at most, and at least one once past
  // the padding: a text past this length cannot fit.
  const size_t longest = (size - 1 + 2) / 3 * 4 + 8;
  if (strnlen(item->valuestring, longest + 1) > longest) return false;
  return Base64DecodeText(item->valuestring).size() <= size - 1;
}

bool ChatTextFits(size_t size, const cJSON* object, const char* what) {
  if (Base64TextFits(size, object, "msgContent")) return true;
  WriteSdkLog(__LINE__, "      %s: a message content longer than %zu bytes is refused, msgId:%s", what, size - 1,
              Text(object, "msgId", Lookup::kDirect).c_str());
  return false;
}

int32_t Int(const cJSON* object, const char* key, Lookup lookup) {
  return static_cast<int32_t>(StringToLong(Text(object, key, lookup)));
}

int64_t Int64(const cJSON* object, const char* key, Lookup lookup) {
  return StringToInt64(Text(object, key, lookup));
}

uint32_t UInt(const cJSON* object, const char* key, Lookup lookup) {
  return static_cast<uint32_t>(StringToULong(Text(object, key, lookup)));
}

int32_t TrueFlag(const cJSON* object, const char* key, Lookup lookup) {
  return Text(object, key, lookup) == "true" ? 1 : 0;
}

void CopyAccount(char* field, size_t size, int32_t* device, const cJSON* object, const char* key, Lookup lookup,
                 bool dropPrefix) {
  std::string text = Text(object, key, lookup);
  if (dropPrefix) {
    const size_t dollar = text.find('$');
    if (dollar != std::string::npos) text.erase(0, dollar + 1);
  }
  int deviceNumber = 0;
  const std::string account = SplitMemberDeviceAccount(text, &deviceNumber);
  CopyStringToBuffer(field, account.c_str(), size);
  if (device != nullptr) *device = deviceNumber;
}

}  // namespace json_fields
}  // namespace quvsdk
