#include "cef/cef_process_message.h"
#include "cef/cef_values.h"

CefRefPtr<CefListValue> CefListValue::Create() { return new CefListValue; }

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

CefRefPtr<CefListValue> CefListValue::Copy() const {
  CefRefPtr<CefListValue> copy = Create();
  copy->values_ = values_;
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
