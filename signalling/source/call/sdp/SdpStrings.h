// String and clock helpers shared by the SDP records and their readers.
// Texts are byte strings; nothing here allocates beyond its results or keeps
// state, so every function may run on any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vantor {

// Returns the part of *text before its first character that is any of
// `delimiters`, and leaves in *text what follows that character. Without such
// a character the result is empty, *text is unchanged and *noDelimiter (when
// given) becomes true; otherwise it becomes false.
std::string cutToken(std::string& text, const char* delimiters, bool* noDelimiter = nullptr);

// Tokens between delimiter characters, left to right. Empty tokens count:
// "a  b" split at " " is "a", "", "b"; "" is one empty token.
std::vector<std::string> splitTokens(std::string text, const char* delimiters);

// Every occurrence of `find`, left to right, replaced; a replacement is never
// searched again. An empty `find` leaves the text unchanged.
std::string replaceAll(const std::string& text, const std::string& find, const std::string& replacement);

// Tab, line feed, vertical tab, form feed, carriage return and blank.
bool isSdpSpace(unsigned char c);
std::string trimSpaces(const std::string& text);
// Trimmed, with every inner run of white space turned into one blank.
std::string simplifySpaces(const std::string& text);
// Occurrences of `c` up to the first zero byte; the zero character counts 0.
int countChar(const std::string& text, char c, bool caseSensitive);
std::string toLowerCopy(const std::string& text);
std::string toUpperCopy(const std::string& text);

// Seconds since 1970 (low 32 bits) and the microseconds of that second, at
// millisecond resolution: tv_usec is always a multiple of 1000.
struct SdpTimeVal {
  int32_t tv_sec = 0;
  int32_t tv_usec = 0;
};
void getTimeOfDay(SdpTimeVal* tv, void* unused = nullptr);

// Calendar seconds since 1970 as the SDP records read them. Tests may put a
// fixed clock in; nullptr restores the system clock.
using SdpCalendarClock = int64_t (*)();
void setSdpCalendarClock(SdpCalendarClock clock);
int64_t sdpCalendarSeconds();

// Seconds since 1900 (the NTP epoch), low 32 bits.
uint32_t sdpNtpSeconds(int64_t calendarSeconds);

// A number field: leading white space and one sign accepted, digits up to the
// first other character, 0 without digits; saturated to the 32-bit range.
int32_t sdpNumber(const std::string& field, bool* hadDigits = nullptr);

}  // namespace vantor
