// Text, number and code-page helpers of the SDK interface. Stateless and
// reentrant. Texts are 8-bit; the "ANSI" code page of the SDK's interface
// is UTF-8 here, so the ANSI conversions check and copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quvsdk {

// Zero-fills the whole buffer and copies at most size - 1 bytes of text. A
// cut that would fall inside a UTF-8 sequence backs off to the sequence's
// first byte. False for a null buffer or when nothing was copied (null or
// empty text, size below 2, or a first character that does not fit).
bool CopyStringToBuffer(char* buffer, const char* text, size_t size);

std::string IntToString(int32_t value);
std::string UIntToString(uint32_t value);
std::string UInt64ToString(uint64_t value);
// atol / strtoul base 10 / a signed 64-bit decimal parse; 0 for an empty
// text. Leading digits count ("12ab" gives 12).
long StringToLong(const std::string& text);
unsigned long StringToULong(const std::string& text);
int64_t StringToInt64(const std::string& text);

// printf into a text of any length.
std::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Replaces each occurrence from left to right; the search goes on after the
// inserted text.
std::string& ReplaceAll(std::string& text, const std::string& what, const std::string& with);
// Appends each non-empty piece between delimiters and returns the number of
// delimiters found. An empty text gives 0 and nothing; an empty delimiter
// appends the whole text.
int SplitString(const std::string& text, const std::string& delimiter, std::vector<std::string>& out);
// The part after the first "|"; the whole text when there is none.
std::string StripMessageIdPrefix(const std::string& messageId);

// Code pages: ANSI and UTF-8 are the same here; wide texts are UTF-32.
// An empty or invalid text gives an empty text.
std::wstring AnsiToWide(const std::string& text);
std::string AnsiToUtf8(const std::string& text);
std::wstring Utf8ToWide(const std::string& text);
std::string WideToUtf8(const std::wstring& text);
std::string WideToAnsi(const std::wstring& text);
std::string Utf8ToAnsi(const std::string& text);

// Appends the 16 bytes as 32 lower-case hexadecimal characters.
void BytesToHex(std::wstring& out, const uint8_t bytes[16]);

// Meeting and member identities.
// Meeting type 2 gives call type 1, 4 gives 3, 5 gives 4, 6 gives 5, else 0.
int MeetingTypeToCallType(int meetingType);
// The first 30 characters of a longer meeting number.
std::string TruncateMeetingNo(const std::string& meetingNo);
// 30 or more characters: the 16 from offset 14; 22 to 29: the 8 from
// offset 14; shorter: unchanged.
std::string ShortenConfId(const std::string& conferenceId);
// account + "@" + device when the device number is above 0.
std::string MakeMemberDeviceAccount(const std::string& account, int deviceNumber);
// The part before the first "@"; the device number becomes atol of the part
// after it. Without "@" the whole text, and the number keeps its value.
std::string SplitMemberDeviceAccount(const std::string& text, int* deviceNumber);

}  // namespace quvsdk
