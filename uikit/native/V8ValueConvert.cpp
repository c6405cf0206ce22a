#include "native/V8ValueConvert.h"

#include "cef/cef_parser.h"

namespace {

constexpr size_t kMaxObjectKeys = 100;
// A page may hand over an object that holds itself; deeper nesting than
// this is left out rather than followed for ever.
constexpr int kMaxDepth = 64;

CefRefPtr<CefListValue> ArrayToList(CefRefPtr<CefV8Value> array, int depth);
CefRefPtr<CefDictionaryValue> ObjectToDictionary(CefRefPtr<CefV8Value> object, int depth);

void StoreInList(CefRefPtr<CefListValue> list, size_t index, CefRefPtr<CefV8Value> value, int depth) {
  if (!value) return;
  if (value->IsBool()) {
    list->SetBool(index, value->GetBoolValue());
  } else if (value->IsInt()) {
    list->SetInt(index, value->GetIntValue());
  } else if (value->IsDouble()) {
    // Unsigned values past the int range too: they would wrap as ints.
    list->SetDouble(index, value->GetDoubleValue());
  } else if (value->IsNull()) {
    list->SetNull(index);
  } else if (value->IsString()) {
    list->SetString(index, value->GetStringValue());
  } else if (depth >= kMaxDepth) {
    return;
  } else if (value->IsArray()) {
    list->SetList(index, ArrayToList(value, depth + 1));
  } else if (value->IsObject() && !value->IsFunction()) {
    list->SetDictionary(index, ObjectToDictionary(value, depth + 1));
  }
}

CefRefPtr<CefListValue> ArrayToList(CefRefPtr<CefV8Value> array, int depth) {
  CefRefPtr<CefListValue> list = CefListValue::Create();
  const int length = array->GetArrayLength();
  if (length <= 0) return list;
  list->SetSize(static_cast<size_t>(length));
  for (int i = 0; i < length; ++i) StoreInList(list, static_cast<size_t>(i), array->GetValue(i), depth);
  return list;
}

CefRefPtr<CefDictionaryValue> ObjectToDictionary(CefRefPtr<CefV8Value> object, int depth) {
  CefRefPtr<CefDictionaryValue> dictionary = CefDictionaryValue::Create();
  std::vector<CefString> keys;
  object->GetKeys(keys);
  if (keys.size() > kMaxObjectKeys) {
    dictionary->SetString("...", "[Object Object]");
    return dictionary;
  }
  for (const CefString& key : keys) {
    CefRefPtr<CefV8Value> value = object->GetValue(key);
    if (!value) continue;
    if (value->IsBool()) {
      dictionary->SetBool(key, value->GetBoolValue());
    } else if (value->IsInt()) {
      dictionary->SetInt(key, value->GetIntValue());
    } else if (value->IsDouble()) {
      // Unsigned values past the int range too: they would wrap as ints.
      dictionary->SetDouble(key, value->GetDoubleValue());
    } else if (value->IsNull()) {
      dictionary->SetNull(key);
    } else if (value->IsString()) {
      dictionary->SetString(key, value->GetStringValue());
    } else if (depth >= kMaxDepth) {
      continue;
    } else if (value->IsArray()) {
      dictionary->SetList(key, ArrayToList(value, depth + 1));
    } else if (value->IsObject() && !value->IsFunction()) {
      dictionary->SetDictionary(key, ObjectToDictionary(value, depth + 1));
    }
  }
  return dictionary;
}

}  // namespace

CefRefPtr<CefListValue> V8ValuesToListValue(const CefV8ValueList& arguments) {
  CefRefPtr<CefListValue> list = CefListValue::Create();
  if (arguments.empty()) return list;
  list->SetSize(arguments.size());
  for (size_t i = 0; i < arguments.size(); ++i) StoreInList(list, i, arguments[i], 0);
  return list;
}

CefRefPtr<CefValue> V8ValuesToCefValue(const CefV8ValueList& arguments) {
  CefRefPtr<CefValue> value = CefValue::Create();
  if (!arguments.empty()) value->SetList(V8ValuesToListValue(arguments));
  return value;
}

CefRefPtr<CefListValue> V8ArrayToListValue(CefRefPtr<CefV8Value> array) { return ArrayToList(array, 0); }

CefRefPtr<CefDictionaryValue> V8ObjectToDictionaryValue(CefRefPtr<CefV8Value> object) {
  return ObjectToDictionary(object, 0);
}

std::string V8ValuesToJson(const CefV8ValueList& arguments) {
  return CefWriteJSON(V8ValuesToCefValue(arguments), JSON_WRITER_DEFAULT);
}
