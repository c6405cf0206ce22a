#include "native/V8ValueConvert.h"

#include "cef/cef_parser.h"

namespace {

constexpr size_t kMaxObjectKeys = 100;
// A page may hand over an object that holds itself; deeper nesting than
// this is left out rather than followed for ever.
constexpr int kMaxDepth = 64;
// The same object held many times over multiplies the values a walk meets
// (ten keys each naming the object give 10^64 values at the depth bound):
// one conversion visits at most this many values and drops the rest.
constexpr size_t kMaxVisitedValues = 100000;

// One conversion's walk: its depth and the values it still may visit.
struct Walk {
  int depth = 0;
  size_t left = kMaxVisitedValues;
};

CefRefPtr<CefListValue> ArrayToList(CefRefPtr<CefV8Value> array, Walk* walk);
CefRefPtr<CefDictionaryValue> ObjectToDictionary(CefRefPtr<CefV8Value> object, Walk* walk);

// Restores the walk's depth when a container is done.
struct Level {
  explicit Level(Walk* walk) : walk_(walk) { ++walk_->depth; }
  ~Level() { --walk_->depth; }
  Walk* walk_;
};

void StoreInList(CefRefPtr<CefListValue> list, size_t index, CefRefPtr<CefV8Value> value, Walk* walk) {
  if (!value || walk->left == 0) return;
  --walk->left;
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
  } else if (walk->depth >= kMaxDepth) {
    return;
  } else if (value->IsArray()) {
    Level level(walk);
    list->SetList(index, ArrayToList(value, walk));
  } else if (value->IsObject() && !value->IsFunction()) {
    Level level(walk);
    list->SetDictionary(index, ObjectToDictionary(value, walk));
  }
}

CefRefPtr<CefListValue> ArrayToList(CefRefPtr<CefV8Value> array, Walk* walk) {
  CefRefPtr<CefListValue> list = CefListValue::Create();
  const int length = array->GetArrayLength();
  if (length <= 0) return list;
  list->SetSize(static_cast<size_t>(length));
  for (int i = 0; i < length && walk->left > 0; ++i) {
    StoreInList(list, static_cast<size_t>(i), array->GetValue(i), walk);
  }
  return list;
}

CefRefPtr<CefDictionaryValue> ObjectToDictionary(CefRefPtr<CefV8Value> object, Walk* walk) {
  CefRefPtr<CefDictionaryValue> dictionary = CefDictionaryValue::Create();
  std::vector<CefString> keys;
  object->GetKeys(keys);
  if (keys.size() > kMaxObjectKeys) {
    dictionary->SetString("...", "[Object Object]");
    return dictionary;
  }
  for (const CefString& key : keys) {
    if (walk->left == 0) break;
    CefRefPtr<CefV8Value> value = object->GetValue(key);
    if (!value) continue;
    --walk->left;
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
    } else if (walk->depth >= kMaxDepth) {
      continue;
    } else if (value->IsArray()) {
      Level level(walk);
      dictionary->SetList(key, ArrayToList(value, walk));
    } else if (value->IsObject() && !value->IsFunction()) {
      Level level(walk);
      dictionary->SetDictionary(key, ObjectToDictionary(value, walk));
    }
  }
  return dictionary;
}

}  // namespace

CefRefPtr<CefListValue> V8ValuesToListValue(const CefV8ValueList& arguments) {
  CefRefPtr<CefListValue> list = CefListValue::Create();
  if (arguments.empty()) return list;
  list->SetSize(arguments.size());
  Walk walk;
  for (size_t i = 0; i < arguments.size(); ++i) StoreInList(list, i, arguments[i], &walk);
  return list;
}

CefRefPtr<CefValue> V8ValuesToCefValue(const CefV8ValueList& arguments) {
  CefRefPtr<CefValue> value = CefValue::Create();
  if (!arguments.empty()) value->SetList(V8ValuesToListValue(arguments));
  return value;
}

CefRefPtr<CefListValue> V8ArrayToListValue(CefRefPtr<CefV8Value> array) {
  Walk walk;
  return ArrayToList(array, &walk);
}

CefRefPtr<CefDictionaryValue> V8ObjectToDictionaryValue(CefRefPtr<CefV8Value> object) {
  Walk walk;
  return ObjectToDictionary(object, &walk);
}

std::string V8ValuesToJson(const CefV8ValueList& arguments) {
  return CefWriteJSON(V8ValuesToCefValue(arguments), JSON_WRITER_DEFAULT);
}
