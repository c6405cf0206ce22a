#include "hardware/HardwareUtil.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <unistd.h>
#include <uuid/uuid.h>

#include <cctype>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <vector>

#include "win32/shell.h"

namespace vantor {
namespace hwutil {
namespace {

template <typename Text>
Text ReplaceAllT(Text text, const Text& from, const Text& to) {
  if (from.empty()) return text;
  for (std::size_t at = text.find(from); at != Text::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}


// The fields fill "%0Nd" conversions in order; "%%" is a plain "%".
template <typename Char>
std::basic_string<Char> FillFields(const std::basic_string<Char>& format, const std::vector<int>& fields) {
  std::basic_string<Char> out;
  std::size_t next = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == '%') {
      out += static_cast<Char>('%');
      ++i;
    } else if (format[i] == '%' && i + 3 < format.size() && format[i + 1] == '0' && format[i + 3] == 'd') {
      const int width = format[i + 2] - '0';
      char piece[32];
      std::snprintf(piece, sizeof(piece), "%0*d", width, next < fields.size() ? fields[next] : 0);
      ++next;
      for (const char* c = piece; *c; ++c) out += static_cast<Char>(*c);
      i += 3;
    } else {
      out += format[i];
    }
  }
  return out;
}

template <typename Char>
std::basic_string<Char> Widen(const char* text) {
  std::basic_string<Char> out;
  for (const char* c = text; *c; ++c) out += static_cast<Char>(*c);
  return out;
}

template <typename Char>
std::basic_string<Char> TimePattern(std::basic_string<Char> pattern, bool milliseconds) {
  for (Char& c : pattern) c = static_cast<Char>(std::towlower(static_cast<wint_t>(c)));
  // A "%" of the pattern stays a "%".
  pattern = ReplaceAllT(pattern, Widen<Char>("%"), Widen<Char>("%%"));
  pattern = ReplaceAllT(pattern, Widen<Char>("dd"), Widen<Char>("%02d"));
  pattern = ReplaceAllT(pattern, Widen<Char>("yyyy"), Widen<Char>("%04d"));
  pattern = ReplaceAllT(pattern, Widen<Char>("yy"), Widen<Char>("%02d"));
  pattern = ReplaceAllT(pattern, Widen<Char>("mm"), Widen<Char>("%02d"));
  pattern = ReplaceAllT(pattern, Widen<Char>("hh"), Widen<Char>("%02d"));
  pattern = ReplaceAllT(pattern, Widen<Char>("ss"), Widen<Char>("%02d"));
  if (milliseconds) pattern = ReplaceAllT(pattern, Widen<Char>("zzz"), Widen<Char>("%03d"));
  return pattern;
}

void Now(int& year, int& month, int& day, int& hour, int& minute, int& second, int& millisecond) {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  year = local.tm_year + 1900;
  month = local.tm_mon + 1;
  day = local.tm_mday;
  hour = local.tm_hour;
  minute = local.tm_min;
  second = local.tm_sec;
  millisecond = static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
}

}  // namespace

std::wstring Utf8ToWide(const std::string& text) {
  std::wstring out;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const int extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
    if (extra < 0 || i + static_cast<std::size_t>(extra) >= text.size()) {
      out += L'\xFFFD';
      ++i;
      continue;
    }
    uint32_t code = extra == 0 ? c : c & (0x3F >> extra);
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
      ok = ok && (next & 0xC0) == 0x80;
      code = (code << 6) | (next & 0x3F);
    }
    if (!ok) {
      out += L'\xFFFD';
      ++i;
      continue;
    }
    out += static_cast<wchar_t>(code);
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

std::string WideToUtf8(const std::wstring& text) {
  std::string out;
  for (wchar_t w : text) {
    uint32_t c = static_cast<uint32_t>(w);
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::wstring AnsiToWide(const std::string& text) { return Utf8ToWide(text); }
std::string WideToAnsi(const std::wstring& text) { return WideToUtf8(text); }
std::string AnsiToUtf8(const std::string& text) { return WideToUtf8(AnsiToWide(text)); }
std::string Utf8ToAnsi(const std::string& text) { return WideToAnsi(Utf8ToWide(text)); }

std::string IntToText(int32_t value) { return FormatText("%d", value); }
int32_t TextToInt(const std::string& text) {
  return text.empty() ? 0 : static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10));
}
std::string UIntToText(uint32_t value) { return FormatText("%lu", static_cast<unsigned long>(value)); }
uint32_t TextToUInt(const std::string& text) {
  return text.empty() ? 0 : static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
}
std::string Int64ToText(int32_t value) { return FormatText("%lld", static_cast<long long>(value)); }
int64_t TextToInt64(const std::string& text) { return text.empty() ? 0 : std::strtoll(text.c_str(), nullptr, 10); }
std::string UInt64ToText(uint64_t value) { return FormatText("%llu", static_cast<unsigned long long>(value)); }
uint64_t TextToUInt64(const std::string& text) {
  return text.empty() ? 0 : std::strtoull(text.c_str(), nullptr, 10);
}
double TextToDouble(const std::string& text) { return text.empty() ? 0 : std::strtod(text.c_str(), nullptr); }
std::string FloatToText(float value) { return FormatText("%.6f", static_cast<double>(value)); }
float TextToFloat(const std::string& text) { return text.empty() ? 0 : std::strtof(text.c_str(), nullptr); }
std::string DoubleToText(double value) { return FormatText("%lf", value); }

std::string ExePath(bool keep_extension) {
  char path[261] = {};
  const DWORD length = GetModuleFileNameA(nullptr, path, 260);
  std::string text(path, length < 260 ? length : 260);
  if (!keep_extension) {
    const std::size_t dot = text.find_last_of('.');
    const std::size_t slash = text.find_last_of('/');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) text.resize(dot);
  }
  return text;
}

std::string ExeDir() {
  const std::string path = ExePath(true);
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string FormatTime(const std::string& pattern, int year, int month, int day, int hour, int minute, int second,
                       int millisecond) {
  return FillFields(TimePattern(pattern, true), {year, month, day, hour, minute, second, millisecond});
}

std::wstring FormatTimeW(const std::wstring& pattern, int year, int month, int day, int hour, int minute,
                         int second) {
  return FillFields(TimePattern(pattern, false), {year, month, day, hour, minute, second});
}

std::string FormatLocalTime(const std::string& pattern) {
  int y, mo, d, h, mi, s, ms;
  Now(y, mo, d, h, mi, s, ms);
  return FormatTime(pattern, y, mo, d, h, mi, s, ms);
}

std::wstring FormatLocalTimeW(const std::wstring& pattern) {
  int y, mo, d, h, mi, s, ms;
  Now(y, mo, d, h, mi, s, ms);
  return FormatTimeW(pattern, y, mo, d, h, mi, s);
}

bool TimeToCalendar(int64_t seconds, int& year, int& month, int& day_of_week, int& day, int& hour, int& minute,
                    int& second) {
  const std::time_t when = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (localtime_r(&when, &local) == nullptr) return false;
  year = local.tm_year + 1900;
  month = local.tm_mon + 1;
  day_of_week = local.tm_wday;
  day = local.tm_mday;
  hour = local.tm_hour;
  minute = local.tm_min;
  second = local.tm_sec;
  return true;
}

std::string ChangeCase(const std::string& text, bool upper) {
  std::string out = text;
  for (char& c : out) {
    c = static_cast<char>(upper ? std::toupper(static_cast<unsigned char>(c)) : std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

std::wstring ChangeCaseW(const std::wstring& text, bool upper) {
  std::wstring out = text;
  for (wchar_t& c : out) c = static_cast<wchar_t>(upper ? std::towupper(c) : std::towlower(c));
  return out;
}

std::string FormatText(const char* format, ...) {
  if (format == nullptr) return {};
  va_list args;
  va_start(args, format);
  va_list measure;
  va_copy(measure, args);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  std::string out;
  if (length > 0) {
    out.resize(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(out.data(), out.size(), format, args);
    out.resize(static_cast<std::size_t>(length));
  }
  va_end(args);
  return out;
}

std::wstring FormatTextW(const wchar_t* format, ...) {
  if (format == nullptr) return {};
  std::vector<wchar_t> buffer(256);
  for (;;) {
    va_list args;
    va_start(args, format);
    const int length = std::vswprintf(buffer.data(), buffer.size(), format, args);
    va_end(args);
    if (length >= 0) return std::wstring(buffer.data(), static_cast<std::size_t>(length));
    // vswprintf can't measure: grow until it fits, within reason.
    if (buffer.size() >= (1u << 20)) return {};
    buffer.resize(buffer.size() * 2);
  }
}

bool CopyToBuffer(const std::string& text, char* buffer, std::size_t size) {
  if (buffer == nullptr || size == 0) return false;
  std::memset(buffer, 0, size);
  if (text.empty()) return false;
  std::memcpy(buffer, text.data(), std::min(text.size(), size - 1));
  return true;
}

bool CopyCStringToBuffer(const char* text, char* buffer, std::size_t size) {
  if (text == nullptr || *text == '\0') {
    if (buffer != nullptr && size > 0) std::memset(buffer, 0, size);
    return false;
  }
  return CopyToBuffer(text, buffer, size);
}

std::string NewGuidText() {
  uuid_t id;
  uuid_generate(id);
  // Data1..Data3 read as little-endian numbers, as a GUID's fields are.
  const uint32_t d1 = static_cast<uint32_t>(id[0]) << 24 | static_cast<uint32_t>(id[1]) << 16 |
                      static_cast<uint32_t>(id[2]) << 8 | id[3];
  const unsigned d2 = static_cast<unsigned>(id[4]) << 8 | id[5];
  const unsigned d3 = static_cast<unsigned>(id[6]) << 8 | id[7];
  return FormatText("{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", d1, d2, d3, id[8], id[9], id[10], id[11],
                    id[12], id[13], id[14], id[15]);
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  return ReplaceAllT(std::move(text), from, to);
}

std::wstring ReplaceAllW(std::wstring text, const std::wstring& from, const std::wstring& to) {
  return ReplaceAllT(std::move(text), from, to);
}

std::string LocalIpAddress() {
  char name[256] = {};
  if (gethostname(name, sizeof(name) - 1) != 0) return {};
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* result = nullptr;
  if (getaddrinfo(name, nullptr, &hints, &result) != 0 || result == nullptr) return {};
  char text[INET_ADDRSTRLEN] = {};
  const auto* in = reinterpret_cast<const sockaddr_in*>(result->ai_addr);
  const bool ok = inet_ntop(AF_INET, &in->sin_addr, text, sizeof(text)) != nullptr;
  freeaddrinfo(result);
  return ok ? text : std::string();
}

}  // namespace hwutil
}  // namespace vantor
