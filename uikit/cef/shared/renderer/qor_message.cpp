/*
 * Converts message data into V8 values for calls into page script, from two sources: CEF's own
 * list and dictionary values, and the QorValue tree that native code builds. Each source has a
 * function for a single value, and containers recurse through it. A value with no script form
 * comes back as a null reference, and each container decides what that means for its slot. The
 * conversions create V8 objects, so they must run inside an entered context.
 */
#include "cef/shared/renderer/qor_message.h"

namespace client {

QorValue QorValue::Int(std::int32_t value) {
  QorValue out;
  out.kind = Kind::kInt;
  out.int_value = value;
  return out;
}

QorValue QorValue::Text(std::string value) {
  QorValue out;
  out.kind = Kind::kText;
  out.text = std::move(value);
  return out;
}

QorValue QorValue::Double(double value) {
  QorValue out;
  out.kind = Kind::kDouble;
  out.double_value = value;
  return out;
}

QorValue QorValue::Dictionary(QorDictionary value) {
  QorValue out;
  out.kind = Kind::kDictionary;
  // Held through a shared pointer, so copies of a QorValue share one dictionary instead of
  // duplicating the tree. Lists work the same way.
  out.dictionary = std::make_shared<QorDictionary>(std::move(value));
  return out;
}

QorValue QorValue::List(QorList value) {
  QorValue out;
  out.kind = Kind::kList;
  out.list = std::make_shared<QorList>(std::move(value));
  return out;
}

namespace {

// Declared ahead because lists and dictionaries convert each other.
CefRefPtr<CefV8Value> DictionaryToV8(CefRefPtr<CefDictionaryValue> dictionary);

CefRefPtr<CefV8Value> ListEntryToV8(const CefRefPtr<CefListValue>& list, size_t i) {
  switch (list->GetType(i)) {
    case VTYPE_NULL: return CefV8Value::CreateNull();
    case VTYPE_BOOL: return CefV8Value::CreateBool(list->GetBool(i));
    case VTYPE_INT: return CefV8Value::CreateInt(list->GetInt(i));
    case VTYPE_DOUBLE: return CefV8Value::CreateDouble(list->GetDouble(i));
    case VTYPE_STRING: return CefV8Value::CreateString(list->GetString(i));
    case VTYPE_DICTIONARY: return DictionaryToV8(list->GetDictionary(i));
    // An empty nested list also gives a null reference, so [1, []] becomes an array of length 2
    // whose second slot is unset.
    case VTYPE_LIST: return ListValueToV8Array(list->GetList(i));
    // Binary and invalid entries have no script form.
    default: return nullptr;
  }
}

CefRefPtr<CefV8Value> DictionaryToV8(CefRefPtr<CefDictionaryValue> dictionary) {
  CefRefPtr<CefV8Value> object = CefV8Value::CreateObject(nullptr);
  CefDictionaryValue::KeyList keys;
  dictionary->GetKeys(keys);
  CefRefPtr<CefListValue> values = dictionary->GetValues();
  for (size_t i = 0; i < keys.size(); ++i) {
    // Pairs key i with value i, so GetKeys and GetValues must use the same order.
    CefRefPtr<CefV8Value> value = ListEntryToV8(values, i);
    // A null reference is stored as script null so that the key stays visible: {"a": []} arrives
    // as {"a": null}.
    object->SetValue(keys[i], value ? value : CefV8Value::CreateNull(), V8_PROPERTY_ATTRIBUTE_NONE);
  }
  return object;
}

CefRefPtr<CefV8Value> AnyToV8(const QorValue& value) {
  switch (value.kind) {
    case QorValue::Kind::kInt: return CefV8Value::CreateInt(value.int_value);
    case QorValue::Kind::kText: return CefV8Value::CreateString(value.text);
    case QorValue::Kind::kDouble: return CefV8Value::CreateDouble(value.double_value);
    // The pointer is not checked. The Dictionary and List factories set it together with the kind,
    // so a value of these kinds should be made through them.
    case QorValue::Kind::kDictionary: return QorDictionaryToV8Object(*value.dictionary);
    case QorValue::Kind::kList: return QorListToV8Array(*value.list);
    default: return nullptr;
  }
}

}  // namespace

CefRefPtr<CefV8Value> QorDictionaryToV8Object(const QorDictionary& dictionary) {
  CefRefPtr<CefV8Value> object = CefV8Value::CreateObject(nullptr);
  for (const auto& [key, member] : dictionary) {
    CefRefPtr<CefV8Value> converted = AnyToV8(member);
    object->SetValue(key, converted ? converted : CefV8Value::CreateNull(), V8_PROPERTY_ATTRIBUTE_NONE);
  }
  return object;
}

CefRefPtr<CefV8Value> QorListToV8Array(const QorList& list) {
  CefRefPtr<CefV8Value> array = CefV8Value::CreateArray(static_cast<int>(list.size()));
  for (size_t i = 0; i < list.size(); ++i) {
    // A slot without a script form is left unset, so later elements keep their index. An empty
    // list gives an empty array here, unlike ListValueToV8Array.
    if (CefRefPtr<CefV8Value> converted = AnyToV8(list[i])) array->SetValue(static_cast<int>(i), converted);
  }
  return array;
}

CefRefPtr<CefV8Value> ListValueToV8Array(CefRefPtr<CefListValue> list) {
  // Null and empty lists both give a null reference, not an empty array.
  if (!list || list->GetSize() == 0) return nullptr;
  CefRefPtr<CefV8Value> array = CefV8Value::CreateArray(static_cast<int>(list->GetSize()));
  for (size_t i = 0; i < list->GetSize(); ++i) {
    // An element without a script form stays unset; the length is kept.
    if (CefRefPtr<CefV8Value> value = ListEntryToV8(list, i)) array->SetValue(static_cast<int>(i), value);
  }
  return array;
}

CefV8ValueList ListValueToV8Values(CefRefPtr<CefListValue> list) {
  CefV8ValueList values;
  if (!list) return values;
  // A null reference is pushed for an entry without a script form, so the arguments keep their
  // number and position; users of the result must expect such entries.
  for (size_t i = 0; i < list->GetSize(); ++i) values.push_back(ListEntryToV8(list, i));
  return values;
}

CefRefPtr<CefV8Value> DictionaryValueToV8Object(CefRefPtr<CefDictionaryValue> dictionary) {
  // A null dictionary becomes script null, so the result can be passed on as a value.
  return dictionary ? DictionaryToV8(dictionary) : CefV8Value::CreateNull();
}

CefV8ValueList AnyArgsToV8Values(const std::map<int, QorValue>& args) {
  CefV8ValueList values;
  // The map's integer keys set the order only and gaps are not filled: keys 0 and 2 give two
  // adjacent arguments. A value without a script form is left out, which moves the later ones
  // forward.
  for (const auto& entry : args) {
    if (CefRefPtr<CefV8Value> value = AnyToV8(entry.second)) values.push_back(value);
  }
  return values;
}

}  // namespace client
