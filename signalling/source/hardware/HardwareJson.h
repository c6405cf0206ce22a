// JSON field helpers of the hardware box messages. Keys match regardless of
// case; a number may come as a JSON number or as decimal text; a missing
// text reads as "" and a missing number as 0. The setters print the tree
// back with cJSON's formatted printer and leave text that doesn't parse as
// an object unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct cJSON;

namespace vantor {
namespace hwutil {

std::string GetJsonText(const std::string& json, const std::string& key);
int32_t GetJsonInt(const std::string& json, const std::string& key);
void SetJsonText(std::string& json, const std::string& key, const std::string& value);
void SetJsonInt(std::string& json, const std::string& key, int32_t value);

// Appends a text to the array at key (made when missing).
void AppendJsonText(std::string& json, const std::string& key, const std::string& value);
// The same for the array at key2 inside the object at key1; a missing key
// is made only when it is not empty.
void AppendJsonText2(std::string& json, const std::string& key1, const std::string& key2, const std::string& value);
// The non-empty texts of the array at key, in order.
std::vector<std::string> GetJsonTextArray(const std::string& json, const std::string& key);

// A parsed item's text value; "" for none or another type.
std::string JsonItemText(const cJSON* item);
std::wstring JsonItemTextW(const cJSON* item);
// The item's text value when it is text and text_as_value is set, else its
// printed JSON (unformatted).
std::string JsonItemToText(const cJSON* item, bool text_as_value = true);
std::wstring JsonItemToTextW(const cJSON* item, bool text_as_value = true);

}  // namespace hwutil
}  // namespace vantor
