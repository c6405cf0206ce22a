/*
 * Supplies the text and time helpers that the SDP records and the session are built on.
 * splitTokens runs cutToken until no delimiter is left, and sdpNumber turns such fields into
 * bounded integers. Calendar time comes from sdpCalendarSeconds, whose source can be replaced
 * through setSdpCalendarClock, and sdpNtpSeconds shifts it to the NTP epoch. The clock pointer is
 * the only state kept between calls.
 */
#include "call/sdp/SdpStrings.h"

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstring>
#include <limits>

namespace vantor {
namespace {

std::atomic<SdpCalendarClock> g_clock{nullptr};

constexpr int64_t kNtpEpochOffsetSeconds = 2208988800;

}  // namespace

std::string cutToken(std::string& text, const char* delimiters, bool* noDelimiter) {
  // Any one character of `delimiters` ends the token. Without one, `text` stays as it was and the
  // result is empty.
  const size_t at = text.find_first_of(delimiters);
  if (at == std::string::npos) {
    if (noDelimiter != nullptr) *noDelimiter = true;
    return std::string();
  }
  if (noDelimiter != nullptr) *noDelimiter = false;
  std::string token = text.substr(0, at);
  text.erase(0, at + 1);
  return token;
}

std::vector<std::string> splitTokens(std::string text, const char* delimiters) {
  std::vector<std::string> tokens;
  for (;;) {
    // An empty token alone is ambiguous, since two blanks in a row also produce one. The flag
    // tells that case from the end of the text, so "a  b" split at blanks gives "a", "" and "b".
    bool none = false;
    std::string token = cutToken(text, delimiters, &none);
    if (none) break;
    tokens.push_back(std::move(token));
  }
  tokens.push_back(std::move(text));
  return tokens;
}

std::string replaceAll(const std::string& text, const std::string& find, const std::string& replacement) {
  // An empty search string would match without advancing, and the loop below would never end.
  if (find.empty()) return text;
  std::string out;
  out.reserve(text.size());
  size_t from = 0;
  for (size_t at; (at = text.find(find, from)) != std::string::npos; from = at + find.size()) {
    out.append(text, from, at - from);
    out += replacement;
  }
  out.append(text, from, std::string::npos);
  return out;
}

bool isSdpSpace(unsigned char c) { return c == ' ' || (c >= 9 && c <= 13); }

std::string trimSpaces(const std::string& text) {
  size_t first = 0;
  while (first < text.size() && isSdpSpace(static_cast<unsigned char>(text[first]))) ++first;
  if (first == text.size()) return std::string();
  // Needs no lower bound: text[first] is known not to be a space, so the loop stops there at the
  // latest.
  size_t last = text.size() - 1;
  while (isSdpSpace(static_cast<unsigned char>(text[last]))) --last;
  return text.substr(first, last - first + 1);
}

std::string simplifySpaces(const std::string& text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && isSdpSpace(static_cast<unsigned char>(text[i]))) ++i;
    if (i == text.size()) break;
    // The blank is written only ahead of a further word, so none leads or trails: "  a   b "
    // becomes "a b".
    if (!out.empty()) out += ' ';
    while (i < text.size() && !isSdpSpace(static_cast<unsigned char>(text[i]))) out += text[i++];
  }
  return out;
}

int countChar(const std::string& text, char c, bool caseSensitive) {
  if (c == '\0') return 0;
  // Counting stops at the first NUL, which may come before text.size().
  const size_t end = std::strlen(text.c_str());
  // tolower is undefined for negative values other than EOF, so a char must pass through unsigned
  // char first.
  const int wanted = caseSensitive ? static_cast<unsigned char>(c) : std::tolower(static_cast<unsigned char>(c));
  int count = 0;
  for (size_t i = 0; i < end; ++i) {
    const int here = caseSensitive ? static_cast<unsigned char>(text[i])
                                   : std::tolower(static_cast<unsigned char>(text[i]));
    if (here == wanted) ++count;
  }
  return count;
}

std::string toLowerCopy(const std::string& text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string toUpperCopy(const std::string& text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

void getTimeOfDay(SdpTimeVal* tv, void*) {
  if (tv == nullptr) return;
  const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
  tv->tv_sec = static_cast<int32_t>(static_cast<uint32_t>(ms / 1000));
  // Precision is milliseconds: 1500 ms gives 1 second and 500000 microseconds.
  tv->tv_usec = static_cast<int32_t>(ms % 1000) * 1000;
}

void setSdpCalendarClock(SdpCalendarClock clock) { g_clock.store(clock); }

int64_t sdpCalendarSeconds() {
  // Loaded once into a local, so a clock change on another thread cannot slip in between the null
  // test and the call.
  const SdpCalendarClock clock = g_clock.load();
  if (clock != nullptr) return clock();
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

uint32_t sdpNtpSeconds(int64_t calendarSeconds) {
  // Kept modulo 2^32: calendar second 0 gives 2208988800, and 2085978496 wraps to 0.
  return static_cast<uint32_t>(static_cast<uint64_t>(calendarSeconds + kNtpEpochOffsetSeconds));
}

int32_t sdpNumber(const std::string& field, bool* hadDigits) {
  size_t i = 0;
  while (i < field.size() && isSdpSpace(static_cast<unsigned char>(field[i]))) ++i;
  bool negative = false;
  if (i < field.size() && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';
  int64_t value = 0;
  bool digits = false;
  for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i) {
    digits = true;
    // Once the value passes the int32 maximum, further digits are skipped, so 64 bits cannot
    // overflow and the final tests clamp the result: "99999999999" gives 2147483647, while "-5x"
    // gives -5.
    if (value <= std::numeric_limits<int32_t>::max()) value = value * 10 + (field[i] - '0');
  }
  // Tells a real "0" from a field without digits, as both return 0.
  if (hadDigits != nullptr) *hadDigits = digits;
  if (negative) value = -value;
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

}  // namespace vantor
