#pragma once
// The kit's own event record: a name and arguments by index, each one of a
// few kinds, turned into a page call's arguments by AnyArgsToV8Values.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cef/cef_v8.h"

namespace client {

struct QorValue;
using QorDictionary = std::map<std::string, QorValue>;
using QorList = std::vector<QorValue>;

struct QorValue {
  // kOther stands for any kind a page call cannot take (left out).
  enum class Kind { kOther, kInt, kText, kDouble, kDictionary, kList };
  Kind kind = Kind::kOther;
  std::int32_t int_value = 0;
  double double_value = 0;
  std::string text;
  std::shared_ptr<QorDictionary> dictionary;
  std::shared_ptr<QorList> list;

  static QorValue Int(std::int32_t value);
  static QorValue Text(std::string value);
  static QorValue Double(double value);
  static QorValue Dictionary(QorDictionary value);
  static QorValue List(QorList value);
};

class QorMessage {
 public:
  explicit QorMessage(std::string name) : name_(std::move(name)) {}
  const std::string& GetName() const { return name_; }
  void SetInt(int index, std::int32_t value) { args_[index] = QorValue::Int(value); }
  // A null text sets nothing.
  void SetString(int index, const char* value) {
    if (value) args_[index] = QorValue::Text(value);
  }
  void SetDouble(int index, double value) { args_[index] = QorValue::Double(value); }
  void SetDictionary(int index, QorDictionary value) { args_[index] = QorValue::Dictionary(std::move(value)); }
  void SetList(int index, QorList value) { args_[index] = QorValue::List(std::move(value)); }
  void SetValue(int index, QorValue value) { args_[index] = std::move(value); }
  const std::map<int, QorValue>& GetArgs() const { return args_; }

 private:
  std::string name_;
  std::map<int, QorValue> args_;
};

// A process message's arguments as a page call's, position by position;
// raw bytes give an empty entry in their place. In the entered context.
CefV8ValueList ListValueToV8Values(CefRefPtr<CefListValue> list);
// A nested list as a script array; an empty list gives no array (null), an
// element without a script form stays unset. In the entered context.
CefRefPtr<CefV8Value> ListValueToV8Array(CefRefPtr<CefListValue> list);
// A dictionary value as a script object, nested values converted alike; a
// key whose value has no script form (or an empty list) holds null. In the
// entered context.
CefRefPtr<CefV8Value> DictionaryValueToV8Object(CefRefPtr<CefDictionaryValue> dictionary);
// A QorMessage's arguments in index order; kinds a page cannot take are
// left out, so the ones behind move up.
CefV8ValueList AnyArgsToV8Values(const std::map<int, QorValue>& args);
// Nested values: a member of another kind becomes a null property; a list
// keeps its length and leaves such an element empty.
CefRefPtr<CefV8Value> QorDictionaryToV8Object(const QorDictionary& dictionary);
CefRefPtr<CefV8Value> QorListToV8Array(const QorList& list);

}  // namespace client
