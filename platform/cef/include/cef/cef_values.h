#pragma once
// Value lists carried by process messages.

#include <variant>
#include <vector>

#include "cef/cef_base.h"

enum CefValueType { VTYPE_INVALID, VTYPE_NULL, VTYPE_BOOL, VTYPE_INT, VTYPE_DOUBLE, VTYPE_STRING };

class CEF_EXPORT CefListValue : public CefBaseRefCounted {
 public:
  static CefRefPtr<CefListValue> Create();

  size_t GetSize() const { return values_.size(); }
  bool SetSize(size_t size);
  void Clear() { values_.clear(); }
  CefValueType GetType(size_t index) const;
  bool GetBool(size_t index) const;
  int GetInt(size_t index) const;
  double GetDouble(size_t index) const;
  CefString GetString(size_t index) const;
  bool SetNull(size_t index);
  bool SetBool(size_t index, bool value);
  bool SetInt(size_t index, int value);
  bool SetDouble(size_t index, double value);
  bool SetString(size_t index, const CefString& value);
  CefRefPtr<CefListValue> Copy() const;

 private:
  using Value = std::variant<std::monostate, std::nullptr_t, bool, int, double, CefString>;
  bool Set(size_t index, Value value);

  std::vector<Value> values_;
  IMPLEMENT_REFCOUNTING(CefListValue);
};
