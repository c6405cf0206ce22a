// The list shape shared by the text converters: parse, take one array,
// convert every element in order and append what converts.
#pragma once

#include <cjson/cJSON.h>

#include <vector>

#include "Utility/JsonParse.h"
#include "Utility/JsonParseFields.h"

namespace quvsdk {

template <typename Record>
using ElementConverter = bool (*)(const cJSON* object, Record* record);

// Appends the converted elements of root's array `key` (a missing array
// appends nothing).
template <typename Record>
void AppendArray(const cJSON* root, std::vector<Record>* list, const char* key, json_fields::Lookup lookup,
                 ElementConverter<Record> convert) {
  const cJSON* array = json_fields::Item(root, key, lookup);
  if (!cJSON_IsArray(array)) return;
  for (const cJSON* element = array->child; element != nullptr; element = element->next) {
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
