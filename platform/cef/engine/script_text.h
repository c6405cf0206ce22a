#pragma once
// A script value as UTF-8 text, for the web process's native functions.

#include <JavaScriptCore/JavaScript.h>

#include <string>

namespace qor::cef {

inline std::string ScriptText(JSContextRef ctx, JSValueRef value) {
  JSStringRef text = JSValueToStringCopy(ctx, value, nullptr);
  if (!text) return {};
  const size_t size = JSStringGetMaximumUTF8CStringSize(text);
  std::string out(size, '\0');
  const size_t written = JSStringGetUTF8CString(text, out.data(), size);
  out.resize(written > 0 ? written - 1 : 0);
  JSStringRelease(text);
  return out;
}

}  // namespace qor::cef
