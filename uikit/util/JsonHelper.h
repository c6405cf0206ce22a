#pragma once
// Typed member readers over jsoncpp objects, and text conversions. The
// readers never throw: a null name, an absent member or a member of another
// type gives false and leaves the out value untouched.

#include <json/json.h>

#include <cstdint>
#include <string>

namespace client {

bool JsonGetString(const Json::Value& object, const char* name, std::string& out);
bool JsonGetInt(const Json::Value& object, const char* name, int& out);
bool JsonGetInt64(const Json::Value& object, const char* name, std::int64_t& out);

// The "ANSI code page" is UTF-8 here; characters it cannot hold become "?".
std::string ToAnsi(const std::wstring& text);
// Converts from a code page: CP_ACP (the ANSI code page, UTF-8 here),
// CP_UTF8, or a Windows code page number such as 936; a code page the
// system does not know gives the empty text.
std::wstring ToWide(unsigned code_page, const std::string& text);
inline constexpr unsigned CP_ACP = 0;
inline constexpr unsigned CP_UTF8 = 65001;

}  // namespace client
