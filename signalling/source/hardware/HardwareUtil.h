// The hardware box link's own text, number, time and path helpers. Texts
// are UTF-8; the "ANSI" code page is UTF-8 here, and wide texts are
// std::wstring.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace vantor {
namespace hwutil {

std::wstring Utf8ToWide(const std::string& text);
std::string WideToUtf8(const std::wstring& text);
std::wstring AnsiToWide(const std::string& text);
std::string WideToAnsi(const std::wstring& text);
std::string AnsiToUtf8(const std::string& text);
std::string Utf8ToAnsi(const std::string& text);

std::string IntToText(int32_t value);
int32_t TextToInt(const std::string& text);
std::string UIntToText(uint32_t value);
uint32_t TextToUInt(const std::string& text);
std::string Int64ToText(int32_t value);
int64_t TextToInt64(const std::string& text);
std::string UInt64ToText(uint64_t value);
uint64_t TextToUInt64(const std::string& text);
double TextToDouble(const std::string& text);
std::string FloatToText(float value);
float TextToFloat(const std::string& text);
std::string DoubleToText(double value);

// The running executable's folder with its trailing "/", and its path
// (without its extension unless keep_extension).
std::string ExeDir();
std::string ExePath(bool keep_extension = false);

// Formats by a pattern naming, in this order, year ("yyyy" or "yy"),
// month and minute ("mm"), day ("dd"), hour ("hh"), second ("ss") and
// milliseconds ("zzz"); the pattern is lower-cased first. Each field fills
// the next token, whatever the token says.
std::string FormatTime(const std::string& pattern, int year, int month, int day, int hour, int minute, int second,
                       int millisecond);
std::wstring FormatTimeW(const std::wstring& pattern, int year, int month, int day, int hour, int minute, int second);
std::string FormatLocalTime(const std::string& pattern);
std::wstring FormatLocalTimeW(const std::wstring& pattern);
// Local calendar fields of a time; false when it can't be converted.
bool TimeToCalendar(int64_t seconds, int& year, int& month, int& day_of_week, int& day, int& hour, int& minute,
                    int& second);

std::string ChangeCase(const std::string& text, bool upper);
std::wstring ChangeCaseW(const std::wstring& text, bool upper);
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::wstring FormatTextW(const wchar_t* format, ...);

// Zeroes the buffer and copies at most size - 1 bytes, so the text is
// always terminated; false for an empty text.
bool CopyToBuffer(const std::string& text, char* buffer, std::size_t size);
bool CopyCStringToBuffer(const char* text, char* buffer, std::size_t size);

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
std::string NewGuidText();

// Replaces every occurrence, scanning on after each replacement.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to);
std::wstring ReplaceAllW(std::wstring text, const std::wstring& from, const std::wstring& to);

// The first IPv4 address of the local host name, dotted; "" on failure.
std::string LocalIpAddress();

}  // namespace hwutil
}  // namespace vantor
