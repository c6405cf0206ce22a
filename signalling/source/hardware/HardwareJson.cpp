#include "hardware/HardwareJson.h"

#include <cjson/cJSON.h>

#include <memory>

#include "hardware/HardwareUtil.h"

namespace vantor {
namespace hwutil {
namespace {

using Tree = std::unique_ptr<cJSON, decltype(&cJSON_Delete)>;

Tree Parse(const std::string& json) { return Tree(cJSON_ParseWithLength(json.data(), json.size()), &cJSON_Delete); }

// The object to change: the parsed text, or a new object for "". Null when
// the text is not an object.
Tree ParseForChange(const std::string& json) {
  if (json.empty()) return Tree(cJSON_CreateObject(), &cJSON_Delete);
  Tree root = Parse(json);
  if (!cJSON_IsObject(root.get())) return Tree(nullptr, &cJSON_Delete);
  return root;
}

void Print(const Tree& root, std::string& json) {
  char* printed = cJSON_Print(root.get());
  if (printed == nullptr) return;
  json = printed;
  cJSON_free(printed);
}

void Put(cJSON* object, const std::string& key, cJSON* item) {
  if (cJSON_GetObjectItem(object, key.c_str()) != nullptr) {
    cJSON_ReplaceItemInObject(object, key.c_str(), item);
  } else {
    cJSON_AddItemToObject(object, key.c_str(), item);
  }
}

// The array at key inside object, made when missing; null when the key
// holds something else.
cJSON* ArrayAt(cJSON* object, const std::string& key) {
  cJSON* array = cJSON_GetObjectItem(object, key.c_str());
  if (array == nullptr) {
    array = cJSON_CreateArray();
    cJSON_AddItemToObject(object, key.c_str(), array);
  }
  return cJSON_IsArray(array) ? array : nullptr;
}

}  // namespace

std::string JsonItemText(const cJSON* item) {
  return cJSON_IsString(item) && item->valuestring != nullptr ? item->valuestring : std::string();
}

std::wstring JsonItemTextW(const cJSON* item) { return Utf8ToWide(JsonItemText(item)); }

std::string JsonItemToText(const cJSON* item, bool text_as_value) {
  if (item == nullptr) return {};
  if (text_as_value && cJSON_IsString(item)) return JsonItemText(item);
  char* printed = cJSON_PrintUnformatted(item);
  if (printed == nullptr) return {};
  std::string text = printed;
  cJSON_free(printed);
  return text;
}

std::wstring JsonItemToTextW(const cJSON* item, bool text_as_value) {
  return Utf8ToWide(JsonItemToText(item, text_as_value));
}

std::string GetJsonText(const std::string& json, const std::string& key) {
  Tree root = Parse(json);
  if (!cJSON_IsObject(root.get())) return {};
  return JsonItemToText(cJSON_GetObjectItem(root.get(), key.c_str()));
}

int32_t GetJsonInt(const std::string& json, const std::string& key) {
  Tree root = Parse(json);
  if (!cJSON_IsObject(root.get())) return 0;
  const cJSON* item = cJSON_GetObjectItem(root.get(), key.c_str());
  if (item == nullptr) return 0;
  if (cJSON_IsNumber(item)) return item->valueint;
  return TextToInt(JsonItemToText(item));
}

void SetJsonText(std::string& json, const std::string& key, const std::string& value) {
  Tree root = ParseForChange(json);
  if (!root) return;
  Put(root.get(), key, cJSON_CreateString(value.c_str()));
  Print(root, json);
}

void SetJsonInt(std::string& json, const std::string& key, int32_t value) {
  Tree root = ParseForChange(json);
  if (!root) return;
  Put(root.get(), key, cJSON_CreateNumber(value));
  Print(root, json);
}

void AppendJsonText(std::string& json, const std::string& key, const std::string& value) {
  Tree root = ParseForChange(json);
  if (!root) return;
  cJSON* array = ArrayAt(root.get(), key);
  if (array == nullptr) return;
  cJSON_AddItemToArray(array, cJSON_CreateString(value.c_str()));
  Print(root, json);
}

void AppendJsonText2(std::string& json, const std::string& key1, const std::string& key2, const std::string& value) {
  Tree root = ParseForChange(json);
  if (!root) return;
  cJSON* inner = cJSON_GetObjectItem(root.get(), key1.c_str());
  if (inner == nullptr) {
    if (key1.empty()) return;
    inner = cJSON_CreateObject();
    cJSON_AddItemToObject(root.get(), key1.c_str(), inner);
  }
  if (!cJSON_IsObject(inner)) return;
  cJSON* array = cJSON_GetObjectItem(inner, key2.c_str());
  if (array == nullptr) {
    if (key2.empty()) return;
    array = cJSON_CreateArray();
    cJSON_AddItemToObject(inner, key2.c_str(), array);
  }
  if (!cJSON_IsArray(array)) return;
  cJSON_AddItemToArray(array, cJSON_CreateString(value.c_str()));
  Print(root, json);
}

std::vector<std::string> GetJsonTextArray(const std::string& json, const std::string& key) {
  std::vector<std::string> texts;
  Tree root = Parse(json);
  if (!cJSON_IsObject(root.get())) return texts;
  const cJSON* array = cJSON_GetObjectItem(root.get(), key.c_str());
  const cJSON* item = nullptr;
  if (!cJSON_IsArray(array)) return texts;
  cJSON_ArrayForEach(item, array) {
    const std::string text = JsonItemText(item);
    if (!text.empty()) texts.push_back(text);
  }
  return texts;
}

}  // namespace hwutil
}  // namespace vantor
