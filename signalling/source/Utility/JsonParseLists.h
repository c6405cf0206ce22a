// The list shape shared by the text converters: parse, take one array,
// convert every element in order and append what converts.
#pragma once

#include <cjson/cJSON.h>

#include <algorithm>
#include <vector>

#include "Utility/JsonParse.h"
#include "Utility/JsonParseFields.h"
#include "Utility/SdkLog.h"

namespace quvsdk {

// The records one list of a peer's text fills hold at most this many
// bytes; the elements beyond are refused with a line. A list of full
// conference member records takes some 6,000 (more than a conference holds).
constexpr size_t kMaxListRecordBytes = 32u * 1024 * 1024;

// The entries a list of records of `size` bytes may hold.
inline size_t MaxListEntries(size_t size) { return std::max<size_t>(1, kMaxListRecordBytes / size); }

template <typename Record>
using ElementConverter = bool (*)(const cJSON* object, Record* record);

// Appends the converted elements of root's array `key` (a missing array
// appends nothing).
template <typename Record>
void AppendArray(const cJSON* root, std::vector<Record>* list, const char* key, json_fields::Lookup lookup,
                 ElementConverter<Record> convert) {
  const cJSON* array = json_fields::Item(root, key, lookup);
  if (!cJSON_IsArray(array)) return;
  const size_t most = MaxListEntries(sizeof(Record));
  for (const cJSON* element = array->child; element != nullptr; element = element->next) {
    if (list->size() >= most) {
      WriteSdkLog(__LINE__, "      list \"%s\": the elements beyond the first %zu are refused", key, most);
      return;
    }
    Record record;
    if (convert(element, &record)) list->push_back(record);
  }
}

template <typename Record>
bool ConvertList(const char* text, std::vector<Record>* list, const char* key, json_fields::Lookup lookup,
                 ElementConverter<Record> convert) {
  if (text == nullptr || list == nullptr) return false;
  cJSON* root = CJsonParse::Parse(text);
  if (root == nullptr) return false;
  AppendArray(root, list, key, lookup, convert);
  cJSON_Delete(root);
  return true;
}

}  // namespace quvsdk
