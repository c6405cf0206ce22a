#include "util/JsonHelper.h"

#include <iconv.h>

#include <cerrno>
#include <cwchar>
#include <vector>

namespace client {
namespace {

const Json::Value* Member(const Json::Value& object, const char* name) {
  if (!name || !object.isObject()) return nullptr;
  return object.find(name, name + std::char_traits<char>::length(name));
}

// Converts with iconv; unconvertible input becomes the replacement.
bool Convert(const char* to, const char* from, const char* input, std::size_t length, std::string& out,
             const std::string& replacement, std::size_t unit) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::vector<char> buffer(length * 4 + 16);
  char* in = const_cast<char*>(input);
  std::size_t in_left = length;
  while (in_left > 0) {
    char* out_ptr = buffer.data();
    std::size_t out_left = buffer.size();
    std::size_t rc = iconv(cd, &in, &in_left, &out_ptr, &out_left);
    out.append(buffer.data(), buffer.size() - out_left);
    if (rc == static_cast<std::size_t>(-1)) {
      if (errno == E2BIG) continue;
      out += replacement;  // EILSEQ or EINVAL: skip one input unit
      const std::size_t skip = in_left < unit ? in_left : unit;
      in += skip;
      in_left -= skip;
    }
  }
  iconv_close(cd);
  return true;
}

}  // namespace

bool JsonGetString(const Json::Value& object, const char* name, std::string& out) {
  const Json::Value* value = Member(object, name);
  if (!value || !value->isString()) return false;
  out = value->asString();
  return true;
}

bool JsonGetInt(const Json::Value& object, const char* name, int& out) {
  const Json::Value* value = Member(object, name);
  if (!value || !value->isInt()) return false;  // isInt accepts whole reals in range
  out = value->asInt();
  return true;
}

bool JsonGetInt64(const Json::Value& object, const char* name, std::int64_t& out) {
  // Integers, unsigned values below 2^63 and whole reals in [-2^63, 2^63).
  const Json::Value* value = Member(object, name);
  if (!value || !value->isInt64()) return false;
  out = value->asInt64();
  return true;
}

std::string ToAnsi(const std::wstring& text) {
  std::string out;
  // A wide C string's text: up to its first NUL.
  const size_t length = std::wcslen(text.c_str());
  Convert("UTF-8", "WCHAR_T", reinterpret_cast<const char*>(text.c_str()), length * sizeof(wchar_t), out, "?",
          sizeof(wchar_t));
  return out;
}

std::wstring ToWide(unsigned code_page, const std::string& text) {
  const std::string charset =
      code_page == CP_ACP || code_page == CP_UTF8 ? std::string("UTF-8") : "CP" + std::to_string(code_page);
  std::string raw;
  if (!Convert("WCHAR_T", charset.c_str(), text.data(), text.size(), raw,
               std::string(reinterpret_cast<const char*>(L"\uFFFD"), sizeof(wchar_t)), 1)) {
    return {};
  }
  return std::wstring(reinterpret_cast<const wchar_t*>(raw.data()), raw.size() / sizeof(wchar_t));
}

}  // namespace client
