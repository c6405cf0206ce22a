#include "Utility/SdkStrings.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Utility/common/Utility.h"

namespace quvsdk {
namespace {

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

bool CopyStringToBuffer(char* buffer, const char* text, size_t size) {
  if (buffer == nullptr) return false;
  std::memset(buffer, 0, size);
  if (text == nullptr || size < 2) return false;
  size_t length = strnlen(text, size - 1);
  if (length == size - 1 && text[length] != '\0') {
    // Cut: never inside a UTF-8 sequence.
    while (length > 0 && IsContinuation(static_cast<unsigned char>(text[length]))) --length;
  }
  if (length == 0) return false;
  std::memcpy(buffer, text, length);
  return true;
}

std::string IntToString(int32_t value) { return FormatString("%d", value); }
std::string UIntToString(uint32_t value) { return FormatString("%u", value); }
std::string UInt64ToString(uint64_t value) { return FormatString("%" PRIu64, value); }

long StringToLong(const std::string& text) { return text.empty() ? 0 : std::atol(text.c_str()); }

unsigned long StringToULong(const std::string& text) {
  return text.empty() ? 0 : std::strtoul(text.c_str(), nullptr, 10);
}

int64_t StringToInt64(const std::string& text) {
  return text.empty() ? 0 : static_cast<int64_t>(std::strtoll(text.c_str(), nullptr, 10));
}

std::string FormatString(const char* format, ...) {
  if (format == nullptr) return std::string();
  va_list args;
  va_start(args, format);
  va_list measure;
  va_copy(measure, args);
  int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (length < 0) length = 2048;
  std::string text(static_cast<size_t>(length) + 1, '\0');
  const int written = std::vsnprintf(&text[0], text.size(), format, args);
  va_end(args);
  text.resize(written < 0 ? 0 : std::min(static_cast<size_t>(written), text.size() - 1));
  return text;
}

std::string& ReplaceAll(std::string& text, const std::string& what, const std::string& with) {
  if (what.empty()) return text;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
    text.replace(at, what.size(), with);
  }
  return text;
}

int SplitString(const std::string& text, const std::string& delimiter, std::vector<std::string>& out) {
  if (text.empty()) return 0;
  if (delimiter.empty()) {
    out.push_back(text);
    return 0;
  }
  int delimiters = 0;
  size_t start = 0;
  for (size_t at = text.find(delimiter); at != std::string::npos; at = text.find(delimiter, start)) {
    if (at > start) out.push_back(text.substr(start, at - start));
    ++delimiters;
    start = at + delimiter.size();
  }
  if (start < text.size()) out.push_back(text.substr(start));
  return delimiters;
}

std::string StripMessageIdPrefix(const std::string& messageId) {
  const size_t bar = messageId.find('|');
  return bar == std::string::npos ? messageId : messageId.substr(bar + 1);
}

std::wstring AnsiToWide(const std::string& text) { return ::AnsiToWide(text); }
std::wstring Utf8ToWide(const std::string& text) { return ::AnsiToWide(text); }
std::string WideToUtf8(const std::wstring& text) { return ::WideToAnsi(text); }
std::string WideToAnsi(const std::wstring& text) { return ::WideToAnsi(text); }
std::string AnsiToUtf8(const std::string& text) { return WideToUtf8(AnsiToWide(text)); }
std::string Utf8ToAnsi(const std::string& text) { return WideToAnsi(Utf8ToWide(text)); }

void BytesToHex(std::wstring& out, const uint8_t bytes[16]) {
  static const wchar_t kDigits[] = L"0123456789abcdef";
  for (int i = 0; i < 16; ++i) {
    out.push_back(kDigits[bytes[i] >> 4]);
    out.push_back(kDigits[bytes[i] & 0xF]);
  }
}

int MeetingTypeToCallType(int meetingType) {
  switch (meetingType) {
    case 2:
      return 1;
    case 4:
      return 3;
    case 5:
      return 4;
    case 6:
      return 5;
    default:
      return 0;
  }
}

std::string TruncateMeetingNo(const std::string& meetingNo) {
  return meetingNo.size() > 30 ? meetingNo.substr(0, 30) : meetingNo;
}

std::string ShortenConfId(const std::string& conferenceId) {
  if (conferenceId.size() >= 30) return conferenceId.substr(14, 16);
  if (conferenceId.size() >= 22) return conferenceId.substr(14, 8);
  return conferenceId;
}

std::string MakeMemberDeviceAccount(const std::string& account, int deviceNumber) {
  return deviceNumber > 0 ? account + "@" + IntToString(deviceNumber) : account;
}

std::string SplitMemberDeviceAccount(const std::string& text, int* deviceNumber) {
  const size_t at = text.find('@');
  if (at == std::string::npos) return text;
  if (deviceNumber != nullptr) *deviceNumber = static_cast<int>(std::atol(text.c_str() + at + 1));
  return text.substr(0, at);
}

}  // namespace quvsdk
