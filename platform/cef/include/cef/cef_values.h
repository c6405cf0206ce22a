#pragma once
// Value lists carried by process messages.

#include <variant>
#include <vector>

#include "cef/cef_base.h"

enum CefValueType {
  VTYPE_INVALID,
  VTYPE_NULL,
  VTYPE_BOOL,
  VTYPE_INT,
  VTYPE_DOUBLE,
  VTYPE_STRING,
  VTYPE_BINARY,
  VTYPE_DICTIONARY,
  VTYPE_LIST,
};

class CefDictionaryValue;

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
  // Raw bytes, a nested dictionary or list (held, not copied).
  bool SetBinary(size_t index, std::vector<unsigned char> bytes);
  bool SetDictionary(size_t index, CefRefPtr<CefDictionaryValue> value);
  bool SetList(size_t index, CefRefPtr<CefListValue> value);
  std::vector<unsigned char> GetBinary(size_t index) const;
  CefRefPtr<CefDictionaryValue> GetDictionary(size_t index) const;
  CefRefPtr<CefListValue> GetList(size_t index) const;
  // A deep copy: nested dictionaries and lists are copied too.
  CefRefPtr<CefListValue> Copy() const;

 private:
  using Value = std::variant<std::monostate, std::nullptr_t, bool, int, double, CefString,
                             std::vector<unsigned char>, CefRefPtr<CefDictionaryValue>, CefRefPtr<CefListValue>>;
  bool Set(size_t index, Value value);

  std::vector<Value> values_;
  IMPLEMENT_REFCOUNTING(CefListValue);
};

// Keyed values; keys keep the order of their first setting.
class CEF_EXPORT CefDictionaryValue : public CefBaseRefCounted {
 public:
  static CefRefPtr<CefDictionaryValue> Create();
  using KeyList = std::vector<CefString>;
  size_t GetSize() const { return keys_.size(); }
  bool GetKeys(KeyList& keys) const {
    keys = keys_;
    return true;
  }
  bool HasKey(const CefString& key) const;
  // The values, in the order of the keys.
  CefRefPtr<CefListValue> GetValues() const { return values_; }
  CefValueType GetType(const CefString& key) const { return values_->GetType(Index(key)); }
  bool GetBool(const CefString& key) const { return values_->GetBool(Index(key)); }
  int GetInt(const CefString& key) const { return values_->GetInt(Index(key)); }
  double GetDouble(const CefString& key) const { return values_->GetDouble(Index(key)); }
  CefString GetString(const CefString& key) const { return values_->GetString(Index(key)); }
  std::vector<unsigned char> GetBinary(const CefString& key) const { return values_->GetBinary(Index(key)); }
  CefRefPtr<CefDictionaryValue> GetDictionary(const CefString& key) const {
    return values_->GetDictionary(Index(key));
  }
  CefRefPtr<CefListValue> GetList(const CefString& key) const { return values_->GetList(Index(key)); }
  bool SetNull(const CefString& key) { return values_->SetNull(Slot(key)); }
  bool SetBool(const CefString& key, bool value) { return values_->SetBool(Slot(key), value); }
  bool SetInt(const CefString& key, int value) { return values_->SetInt(Slot(key), value); }
  bool SetDouble(const CefString& key, double value) { return values_->SetDouble(Slot(key), value); }
  bool SetString(const CefString& key, const CefString& value) { return values_->SetString(Slot(key), value); }
  bool SetBinary(const CefString& key, std::vector<unsigned char> bytes) {
    return values_->SetBinary(Slot(key), std::move(bytes));
  }
  bool SetDictionary(const CefString& key, CefRefPtr<CefDictionaryValue> value) {
    return value && values_->SetDictionary(Slot(key), value);
  }
  bool SetList(const CefString& key, CefRefPtr<CefListValue> value) {
    return value && values_->SetList(Slot(key), value);
  }
  // A deep copy.
  CefRefPtr<CefDictionaryValue> Copy() const;

 private:
  CefDictionaryValue() : values_(CefListValue::Create()) {}
  size_t Index(const CefString& key) const;
  size_t Slot(const CefString& key);

  KeyList keys_;
  CefRefPtr<CefListValue> values_;
  IMPLEMENT_REFCOUNTING(CefDictionaryValue);
};

// One value of any kind; a new one is null.
class CEF_EXPORT CefValue : public CefBaseRefCounted {
 public:
  static CefRefPtr<CefValue> Create();

  CefValueType GetType() const { return slot_->GetType(0); }
  bool GetBool() const { return slot_->GetBool(0); }
  int GetInt() const { return slot_->GetInt(0); }
  double GetDouble() const { return slot_->GetDouble(0); }
  CefString GetString() const { return slot_->GetString(0); }
  CefRefPtr<CefDictionaryValue> GetDictionary() const { return slot_->GetDictionary(0); }
  CefRefPtr<CefListValue> GetList() const { return slot_->GetList(0); }
  bool SetNull() { return slot_->SetNull(0); }
  bool SetBool(bool value) { return slot_->SetBool(0, value); }
  bool SetInt(int value) { return slot_->SetInt(0, value); }
  bool SetDouble(double value) { return slot_->SetDouble(0, value); }
  bool SetString(const CefString& value) { return slot_->SetString(0, value); }
  // Held, not copied.
  bool SetDictionary(CefRefPtr<CefDictionaryValue> value) { return slot_->SetDictionary(0, value); }
  bool SetList(CefRefPtr<CefListValue> value) { return slot_->SetList(0, value); }

 private:
  CefValue() : slot_(CefListValue::Create()) { slot_->SetNull(0); }
  CefRefPtr<CefListValue> slot_;
  IMPLEMENT_REFCOUNTING(CefValue);
};
