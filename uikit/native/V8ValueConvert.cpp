#include "native/V8ValueConvert.h"

#include <json/json.h>

#include <cmath>

namespace {

// Cycles in page objects end here instead of recursing for ever.
constexpr int kMaxDepth = 32;

CefRefPtr<CefListValue> ArrayToList(CefRefPtr<CefV8Value> array, int depth);
CefRefPtr<CefDictionaryValue> ObjectToDictionary(CefRefPtr<CefV8Value> object, int depth);

template <class Setter>
void SetValue(CefRefPtr<CefV8Value> value, int depth, Setter&& set) {
  if (!value || value->IsNull() || value->IsUndefined() || value->IsFunction() || depth > kMaxDepth) {
    set.Null();
  } else if (value->IsBool()) {
    set.Bool(value->GetBoolValue());
  } else if (value->IsInt()) {
    set.Int(value->GetIntValue());
  } else if (value->IsDouble()) {
    set.Double(value->GetDoubleValue());
  } else if (value->IsString()) {
    set.String(value->GetStringValue());
  } else if (value->IsArray()) {
    set.List(ArrayToList(value, depth + 1));
  } else if (value->IsObject()) {
    set.Dictionary(ObjectToDictionary(value, depth + 1));
  } else {
    set.Null();
  }
}

struct ListSlot {
  CefListValue* list;
  size_t index;
  void Null() { list->SetNull(index); }
  void Bool(bool v) { list->SetBool(index, v); }
  void Int(int v) { list->SetInt(index, v); }
  void Double(double v) { list->SetDouble(index, v); }
  void String(const std::string& v) { list->SetString(index, v); }
  void List(CefRefPtr<CefListValue> v) { list->SetList(index, v); }
  void Dictionary(CefRefPtr<CefDictionaryValue> v) { list->SetDictionary(index, v); }
};

struct DictionarySlot {
  CefDictionaryValue* dictionary;
  std::string key;
  void Null() { dictionary->SetNull(key); }
  void Bool(bool v) { dictionary->SetBool(key, v); }
  void Int(int v) { dictionary->SetInt(key, v); }
  void Double(double v) { dictionary->SetDouble(key, v); }
  void String(const std::string& v) { dictionary->SetString(key, v); }
  void List(CefRefPtr<CefListValue> v) { dictionary->SetList(key, v); }
  void Dictionary(CefRefPtr<CefDictionaryValue> v) { dictionary->SetDictionary(key, v); }
};

CefRefPtr<CefListValue> ArrayToList(CefRefPtr<CefV8Value> array, int depth) {
  CefRefPtr<CefListValue> list = CefListValue::Create();
  const int length = array->GetArrayLength();
  for (int i = 0; i < length; ++i) {
    ListSlot slot{list.get(), static_cast<size_t>(i)};
    SetValue(array->GetValue(i), depth, slot);
  }
  return list;
}

CefRefPtr<CefDictionaryValue> ObjectToDictionary(CefRefPtr<CefV8Value> object, int depth) {
  CefRefPtr<CefDictionaryValue> dictionary = CefDictionaryValue::Create();
  std::vector<CefString> keys;
  object->GetKeys(keys);
  for (const CefString& key : keys) {
    DictionarySlot slot{dictionary.get(), key};
    SetValue(object->GetValue(key), depth, slot);
  }
  return dictionary;
}

Json::Value ListToJson(CefRefPtr<CefListValue> list);

Json::Value DictionaryToJson(CefRefPtr<CefDictionaryValue> dictionary) {
  Json::Value out(Json::objectValue);
  CefDictionaryValue::KeyList keys;
  dictionary->GetKeys(keys);
  const Json::Value values = ListToJson(dictionary->GetValues());
  for (size_t i = 0; i < keys.size(); ++i) out[keys[i]] = values[static_cast<Json::ArrayIndex>(i)];
  return out;
}

Json::Value ListToJson(CefRefPtr<CefListValue> list) {
  Json::Value out(Json::arrayValue);
  for (size_t i = 0; i < list->GetSize(); ++i) {
    switch (list->GetType(i)) {
      case VTYPE_BOOL:
        out.append(list->GetBool(i));
        break;
      case VTYPE_INT:
        out.append(list->GetInt(i));
        break;
      case VTYPE_DOUBLE: {
        // Whole numbers beyond the integer range are written without a
        // fraction, as a browser's writer would.
        const double number = list->GetDouble(i);
        if (std::trunc(number) == number && std::fabs(number) < 9007199254740992.0) {
          out.append(static_cast<Json::Int64>(number));
        } else {
          out.append(number);
        }
        break;
      }
      case VTYPE_STRING:
        out.append(list->GetString(i));
        break;
      case VTYPE_DICTIONARY:
        out.append(DictionaryToJson(list->GetDictionary(i)));
        break;
      case VTYPE_LIST:
        out.append(ListToJson(list->GetList(i)));
        break;
      default:
        out.append(Json::Value());
        break;
    }
  }
  return out;
}

}  // namespace

CefRefPtr<CefListValue> V8ValuesToListValue(const CefV8ValueList& values) {
  CefRefPtr<CefListValue> list = CefListValue::Create();
  for (size_t i = 0; i < values.size(); ++i) {
    ListSlot slot{list.get(), i};
    SetValue(values[i], 0, slot);
  }
  return list;
}

CefRefPtr<CefListValue> V8ValuesToCefValue(const CefV8ValueList& values) {
  if (values.empty()) return nullptr;
  return V8ValuesToListValue(values);
}

std::string CefListToJson(CefRefPtr<CefListValue> list) {
  if (!list) return {};
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  return Json::writeString(builder, ListToJson(list));
}
