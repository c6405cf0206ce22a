#include "native/script/V8ValueConvert.h"

#include <vector>

#include "cef/cef_parser.h"

namespace {

constexpr size_t kMaxObjectKeys = 100;
// Deeper nesting is left out.
constexpr size_t kMaxDepth = 64;
// Objects shared without a cycle still multiply what a walk meets (each of
// 64 levels holding the next twice gives 2^64 values): one conversion
// visits at most this many values and drops the rest.
constexpr size_t kMaxVisitedValues = 100000;

// One conversion's walk: the containers on the path from the argument to
// the value at hand, and the values it still may visit.
struct Walk {
  std::vector<CefRefPtr<CefV8Value>> path;
  size_t left = kMaxVisitedValues;
};

CefRefPtr<CefListValue> ArrayToList(CefRefPtr<CefV8Value> array, Walk* walk);
CefRefPtr<CefDictionaryValue> ObjectToDictionary(CefRefPtr<CefV8Value> object, Walk* walk);

// Keeps a container on the walk's path while it is converted.
struct Level {
  Level(Walk* walk, CefRefPtr<CefV8Value> value) : walk_(walk) { walk_->path.push_back(std::move(value)); }
  ~Level() { walk_->path.pop_back(); }
  Walk* walk_;
};

// A container that holds itself, directly or further down, is cut where
// it comes back, as one nested too deep is.
bool MayEnter(const Walk& walk, const CefRefPtr<CefV8Value>& value) {
  if (walk.path.size() >= kMaxDepth) return false;
  for (const CefRefPtr<CefV8Value>& on_path : walk.path) {
    if (on_path->IsSame(value)) return false;
  }
  return true;
}

// Kinds in the order they are tested; kNone has no native form.
enum class Kind { kNone, kBool, kInt, kDouble, kNull, kString, kDate, kArray, kObject };

Kind KindOf(const CefRefPtr<CefV8Value>& value) {
  if (value->IsBool()) return Kind::kBool;
  if (value->IsInt()) return Kind::kInt;
  // Unsigned values past the int range too: as ints they would wrap, and
  // ids above 32 bits must pass whole.
  if (value->IsDouble()) return Kind::kDouble;
  if (value->IsNull()) return Kind::kNull;
  if (value->IsString()) return Kind::kString;
  if (value->IsDate()) return Kind::kDate;
  if (value->IsArray()) return Kind::kArray;
  // A function is an object like any other.
  if (value->IsObject()) return Kind::kObject;
  return Kind::kNone;
}

void StoreInList(CefRefPtr<CefListValue> list, size_t index, CefRefPtr<CefV8Value> value, Walk* walk) {
  if (!value || walk->left == 0) return;
  --walk->left;
  switch (KindOf(value)) {
    case Kind::kBool: list->SetBool(index, value->GetBoolValue()); break;
    case Kind::kInt: list->SetInt(index, value->GetIntValue()); break;
    case Kind::kDouble: list->SetDouble(index, value->GetDoubleValue()); break;
    case Kind::kNull: list->SetNull(index); break;
    case Kind::kString: list->SetString(index, value->GetStringValue()); break;
    // The engine gives a date no string of its own.
    case Kind::kDate: list->SetString(index, ""); break;
    case Kind::kArray:
      if (MayEnter(*walk, value)) {
        Level level(walk, value);
        list->SetList(index, ArrayToList(value, walk));
      }
      break;
    case Kind::kObject:
      if (MayEnter(*walk, value)) {
        Level level(walk, value);
        list->SetDictionary(index, ObjectToDictionary(value, walk));
      }
      break;
    case Kind::kNone: break;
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
    switch (KindOf(value)) {
      case Kind::kBool: dictionary->SetBool(key, value->GetBoolValue()); break;
      case Kind::kInt: dictionary->SetInt(key, value->GetIntValue()); break;
      case Kind::kDouble: dictionary->SetDouble(key, value->GetDoubleValue()); break;
      case Kind::kNull: dictionary->SetNull(key); break;
      case Kind::kString: dictionary->SetString(key, value->GetStringValue()); break;
      case Kind::kDate: dictionary->SetString(key, ""); break;
      case Kind::kArray:
        if (MayEnter(*walk, value)) {
          Level level(walk, value);
          dictionary->SetList(key, ArrayToList(value, walk));
        }
        break;
      case Kind::kObject:
        if (MayEnter(*walk, value)) {
          Level level(walk, value);
          dictionary->SetDictionary(key, ObjectToDictionary(value, walk));
        }
        break;
      case Kind::kNone: break;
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
  Level level(&walk, array);
  return ArrayToList(array, &walk);
}

CefRefPtr<CefDictionaryValue> V8ObjectToDictionaryValue(CefRefPtr<CefV8Value> object) {
  Walk walk;
  Level level(&walk, object);
  return ObjectToDictionary(object, &walk);
}

std::string V8ValuesToJson(const CefV8ValueList& arguments) {
  return CefWriteJSON(V8ValuesToCefValue(arguments), JSON_WRITER_DEFAULT);
}
