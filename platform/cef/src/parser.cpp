/*
 * Percent-encodes text for URIs and turns value trees into JSON. The JSON writers append to one
 * shared string and recurse through WriteEntry, which picks the writer by value type. A false from
 * a nested writer passes up through its callers, and CefWriteJSON then returns an empty string.
 */
#include "cef/cef_parser.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

CefString CefURIEncode(const CefString& text, bool use_plus) {
  static const char kHex[] = "0123456789ABCDEF";
  static const char kSafe[] = "!'()*-._~";
  std::string out;
  // Worst case: each input byte becomes three, as in %20, so the string does not grow again.
  out.reserve(text.size() * 3);
  // Works on bytes, so a multi-byte UTF-8 character gives several escapes: C3 A9 becomes %C3%A9.
  // Unsigned, because a negative char would index kHex out of range.
  for (unsigned char c : text) {
    const bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    // strchr also matches the terminating zero of kSafe, so a zero byte is ruled out first and
    // comes out as %00.
    if (alnum || (c != '\0' && std::strchr(kSafe, c))) {
      out += static_cast<char>(c);
    } else if (c == ' ' && use_plus) {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

namespace {

void WriteString(const std::string& text, std::string& out) {
  static const char kHex[] = "0123456789ABCDEF";
  out += '"';
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\b': out += "\\b"; continue;
      case '\f': out += "\\f"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      // Keeps a closing script tag inside a string from ending the element when the JSON is placed
      // in an HTML page.
      case '<': out += "\\u003C"; continue;
      default: break;
    }
    if (c < 0x20) {
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
      // U+2028 and U+2029 are the bytes E2 80 A8 and E2 80 A9. Older JavaScript treats them as
      // line ends, which would break a string literal.
      out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      // Together with the loop's own step this passes the three bytes.
      i += 2;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
}

bool WriteDouble(double value, std::string& out) {
  // JSON has no form for NaN or infinity, so one such value fails the whole write.
  if (!std::isfinite(value)) return false;
  char buffer[32];
  // The shortest text that reads back as the same double.
  for (int precision = 1; precision <= 17; ++precision) {
    std::snprintf(buffer, sizeof buffer, "%.*g", precision, value);
    if (std::strtod(buffer, nullptr) == value) break;
  }
  std::string text = buffer;
  // Keeps a double distinct from an integer: 5 prints as "5" and becomes "5.0", while "1e+20"
  // already has its exponent.
  if (text.find_first_of(".eE") == std::string::npos) text += ".0";
  out += text;
  return true;
}

bool WriteList(const CefRefPtr<CefListValue>& list, std::string& out);
bool WriteDictionary(const CefRefPtr<CefDictionaryValue>& dictionary, std::string& out);

bool WriteEntry(const CefRefPtr<CefListValue>& list, size_t index, std::string& out) {
  switch (list->GetType(index)) {
    case VTYPE_NULL: out += "null"; return true;
    case VTYPE_BOOL: out += list->GetBool(index) ? "true" : "false"; return true;
    case VTYPE_INT: out += std::to_string(list->GetInt(index)); return true;
    case VTYPE_DOUBLE: return WriteDouble(list->GetDouble(index), out);
    case VTYPE_STRING: WriteString(list->GetString(index), out); return true;
    case VTYPE_DICTIONARY: return WriteDictionary(list->GetDictionary(index), out);
    case VTYPE_LIST: return WriteList(list->GetList(index), out);
    // Types without a JSON form, binary among them, end the write.
    default: return false;
  }
}

bool WriteList(const CefRefPtr<CefListValue>& list, std::string& out) {
  out += '[';
  for (size_t i = 0; i < list->GetSize(); ++i) {
    if (i) out += ',';
    if (!WriteEntry(list, i, out)) return false;
  }
  out += ']';
  return true;
}

bool WriteDictionary(const CefRefPtr<CefDictionaryValue>& dictionary, std::string& out) {
  CefDictionaryValue::KeyList keys;
  dictionary->GetKeys(keys);
  std::vector<std::pair<std::string, size_t>> order;
  // The position is kept beside the key because sorting moves the keys, while the value list stays
  // in the original order.
  for (size_t i = 0; i < keys.size(); ++i) order.emplace_back(keys[i], i);
  std::sort(order.begin(), order.end());
  CefRefPtr<CefListValue> values = dictionary->GetValues();
  out += '{';
  bool first = true;
  for (const auto& [key, index] : order) {
    if (!first) out += ',';
    first = false;
    WriteString(key, out);
    out += ':';
    if (!WriteEntry(values, index, out)) return false;
  }
  out += '}';
  return true;
}

}  // namespace

CefString CefWriteJSON(CefRefPtr<CefValue> node, cef_json_writer_options_t) {
  if (!node) return {};
  // The root goes into a one-entry list so that it takes the same WriteEntry path as a nested
  // value.
  CefRefPtr<CefListValue> holder = CefListValue::Create();
  switch (node->GetType()) {
    case VTYPE_NULL: holder->SetNull(0); break;
    case VTYPE_BOOL: holder->SetBool(0, node->GetBool()); break;
    case VTYPE_INT: holder->SetInt(0, node->GetInt()); break;
    case VTYPE_DOUBLE: holder->SetDouble(0, node->GetDouble()); break;
    case VTYPE_STRING: holder->SetString(0, node->GetString()); break;
    case VTYPE_DICTIONARY: holder->SetDictionary(0, node->GetDictionary()); break;
    case VTYPE_LIST: holder->SetList(0, node->GetList()); break;
    default: return {};
  }
  std::string out;
  // Text written before the failure is discarded, so no partial JSON gets out.
  if (!WriteEntry(holder, 0, out)) return {};
  return out;
}
