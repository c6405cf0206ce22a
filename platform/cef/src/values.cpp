#include "cef/cef_process_message.h"
#include "cef/cef_values.h"

CefRefPtr<CefListValue> CefListValue::Create() { return new CefListValue; }

CefRefPtr<CefValue> CefValue::Create() { return new CefValue; }

bool CefListValue::SetSize(size_t size) {
  values_.resize(size, Value(nullptr));
  return true;
}

CefValueType CefListValue::GetType(size_t index) const {
  if (index >= values_.size()) return VTYPE_INVALID;
  switch (values_[index].index()) {
    case 1: return VTYPE_NULL;
    case 2: return VTYPE_BOOL;
    case 3: return VTYPE_INT;
    case 4: return VTYPE_DOUBLE;
    case 5: return VTYPE_STRING;
    case 6: return VTYPE_BINARY;
    case 7: return VTYPE_DICTIONARY;
    case 8: return VTYPE_LIST;
    default: return VTYPE_INVALID;
  }
}

bool CefListValue::GetBool(size_t index) const {
  return GetType(index) == VTYPE_BOOL && std::get<bool>(values_[index]);
}

int CefListValue::GetInt(size_t index) const {
  return GetType(index) == VTYPE_INT ? std::get<int>(values_[index]) : 0;
}

double CefListValue::GetDouble(size_t index) const {
  if (GetType(index) == VTYPE_DOUBLE) return std::get<double>(values_[index]);
  if (GetType(index) == VTYPE_INT) return std::get<int>(values_[index]);
  return 0;
}

CefString CefListValue::GetString(size_t index) const {
  return GetType(index) == VTYPE_STRING ? std::get<CefString>(values_[index]) : CefString();
}

bool CefListValue::Set(size_t index, Value value) {
  if (index >= values_.size()) values_.resize(index + 1, Value(nullptr));
  values_[index] = std::move(value);
  return true;
}

bool CefListValue::SetNull(size_t index) { return Set(index, nullptr); }
bool CefListValue::SetBool(size_t index, bool value) { return Set(index, value); }
bool CefListValue::SetInt(size_t index, int value) { return Set(index, value); }
bool CefListValue::SetDouble(size_t index, double value) { return Set(index, value); }
bool CefListValue::SetString(size_t index, const CefString& value) { return Set(index, value); }

bool CefListValue::SetBinary(size_t index, std::vector<unsigned char> bytes) { return Set(index, std::move(bytes)); }
bool CefListValue::SetDictionary(size_t index, CefRefPtr<CefDictionaryValue> value) {
  return value && Set(index, value);
}
bool CefListValue::SetList(size_t index, CefRefPtr<CefListValue> value) { return value && Set(index, value); }

std::vector<unsigned char> CefListValue::GetBinary(size_t index) const {
  return GetType(index) == VTYPE_BINARY ? std::get<std::vector<unsigned char>>(values_[index])
                                        : std::vector<unsigned char>();
}
CefRefPtr<CefDictionaryValue> CefListValue::GetDictionary(size_t index) const {
  return GetType(index) == VTYPE_DICTIONARY ? std::get<CefRefPtr<CefDictionaryValue>>(values_[index]) : nullptr;
}
CefRefPtr<CefListValue> CefListValue::GetList(size_t index) const {
  return GetType(index) == VTYPE_LIST ? std::get<CefRefPtr<CefListValue>>(values_[index]) : nullptr;
}

CefRefPtr<CefDictionaryValue> CefDictionaryValue::Create() { return new CefDictionaryValue; }

bool CefDictionaryValue::HasKey(const CefString& key) const { return Index(key) < keys_.size(); }

size_t CefDictionaryValue::Index(const CefString& key) const {
  for (size_t i = 0; i < keys_.size(); ++i) {
    if (keys_[i] == key) return i;
  }
  return keys_.size();
}

size_t CefDictionaryValue::Slot(const CefString& key) {
  size_t index = Index(key);
  if (index == keys_.size()) keys_.push_back(key);
  return index;
}

CefRefPtr<CefListValue> CefListValue::Copy() const {
  CefRefPtr<CefListValue> copy = Create();
  copy->values_ = values_;
  for (Value& value : copy->values_) {
    if (auto* dictionary = std::get_if<CefRefPtr<CefDictionaryValue>>(&value)) {
      *dictionary = (*dictionary)->Copy();
    } else if (auto* list = std::get_if<CefRefPtr<CefListValue>>(&value)) {
      *list = (*list)->Copy();
    }
  }
  return copy;
}

CefRefPtr<CefDictionaryValue> CefDictionaryValue::Copy() const {
  CefRefPtr<CefDictionaryValue> copy = Create();
  copy->keys_ = keys_;
  copy->values_ = values_->Copy();
  return copy;
}

CefRefPtr<CefProcessMessage> CefProcessMessage::Create(const CefString& name) {
  return new CefProcessMessage(name);
}

CefRefPtr<CefProcessMessage> CefProcessMessage::Copy() const {
  CefRefPtr<CefProcessMessage> copy = new CefProcessMessage(name_);
  copy->arguments_ = arguments_->Copy();
  return copy;
}
