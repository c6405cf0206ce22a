/*
 * Implements the clock, text, path and file-tree helpers on POSIX calls, with its own UTF-8
 * decoder and encoder. The fixed-buffer converters share one checked copy, which decodes its input
 * only to validate it and count characters, then copies the original bytes. ParseKeyValueList is
 * built from SplitString and TrimInPlace, and the two path functions share a separator search and
 * a truncating copy. Most failures are told by the return value or an empty result.
 */
#include "Utility/common/Utility.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <system_error>

#include "Utility/common/TraceLog.h"

namespace {

constexpr int kWideChars = kCodePageWideLimit - 1;

// Decodes UTF-8 into code points; false on a malformed sequence.
bool DecodeUtf8(const std::string& text, std::u32string* out) {
  // After a failure this holds the characters decoded before the bad sequence, so callers must
  // test the result first.
  out->clear();
  size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    int extra = 0;
    char32_t cp = 0;
    if (c < 0x80) {
      cp = c;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3, cp = c & 0x07;
    } else {
      return false;
    }
    // Checks that the last continuation byte exists before the loop reads it. For the bytes E2 82
    // alone, i is 0, extra is 2 and the size is 2, so the text is refused.
    if (i + extra >= text.size() && extra > 0) return false;
    for (int k = 1; k <= extra; ++k) {
      const auto cc = static_cast<unsigned char>(text[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits. E2 82 AC starts with 2, becomes 0x82 and ends as
      // 0x20AC.
      cp = (cp << 6) | (cc & 0x3F);
    }
    out->push_back(cp);
    i += extra + 1;
  }
  return true;
}

// The inverse of the decoder, choosing the length by value: 0x20AC is below 0x10000 and gives the
// three bytes E2 82 AC.
void EncodeUtf8(char32_t cp, std::string* out) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Copies a valid UTF-8 text of at most kWideChars characters; the shared
// core of both fixed-buffer converters.
int CopyChecked(const char* text, char* out, int size, bool complement_when_small) {
  if (text == nullptr) return -1;
  const std::string input(text);
  std::u32string points;
  // This limit counts characters, while the size check below counts bytes; a text can pass one and
  // fail the other.
  if (!DecodeUtf8(input, &points) || points.size() > static_cast<size_t>(kWideChars)) return -1;
  const int needed = static_cast<int>(input.size()) + 1;
  // A null buffer works as a size query. "abc" needs 4 bytes, so the result is ~4 = -5, and the
  // caller gets 4 back with another ~. As needed is at least 1, the complement is at most -2 and
  // cannot be mistaken for the -1 of an invalid text.
  if (out == nullptr || size < needed) return complement_when_small ? ~needed : -1;
  std::memcpy(out, input.c_str(), needed);
  return needed - 1;
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

const char* LastSeparator(const char* path) {
  const char* last = nullptr;
  for (const char* p = path; *p; ++p) {
    if (IsSeparator(*p)) last = p;
  }
  return last;
}

void CopyBounded(char* out, const char* from, size_t count, size_t size) {
  // A size of 0 must leave here, because size - 1 below would wrap around to a huge count.
  if (out == nullptr || size == 0) return;
  const size_t n = count < size - 1 ? count : size - 1;
  std::memcpy(out, from, n);
  out[n] = '\0';
}

}  // namespace

namespace vantor {

uint64_t GetTimeMilliseconds(int32_t* seconds_and_micros) {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  const uint64_t ms = static_cast<uint64_t>(tv.tv_sec) * 1000 + tv.tv_usec / 1000;
  if (seconds_and_micros != nullptr) {
    seconds_and_micros[0] = static_cast<int32_t>(tv.tv_sec);
    // Cut to whole milliseconds so that the pair agrees with the returned value: 123456
    // microseconds are stored as 123000.
    seconds_and_micros[1] = static_cast<int32_t>((tv.tv_usec / 1000) * 1000);
  }
  return ms;
}

std::wstring Utf8ToWString(const std::string& text) { return AnsiToWide(text); }

const char* SafeCString(const char* text) { return text ? text : ""; }

int SafeIntValue(const int* value) { return value ? *value : -1; }

std::thread CreateKubThread(void* argument, KubThreadProc proc, int /*priority*/) {
  QUV_LOG_INFO(" ");
  try {
    // The thread gets the bare pointer, so what it points to must outlive proc's use of it. The
    // value proc returns is dropped.
    return std::thread([argument, proc] { proc(argument); });
  } catch (const std::system_error&) {
    QUV_LOG_ERR("_beginthreadex,NULL\n");
    return std::thread();
  }
}

}  // namespace vantor

namespace quvsdk {

void GetLocalTimeString(char* buffer) {
  const time_t now = time(nullptr);
  struct tm local;
  if (localtime_r(&now, &local) == nullptr) {
    buffer[0] = '\0';
    return;
  }
  char text[64];
  std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  // Exactly 14 characters are copied from the larger local text, so the caller's 15 bytes suffice
  // whatever the year's width.
  std::memcpy(buffer, text, 14);
  buffer[14] = '\0';
}

}  // namespace quvsdk

void FormatTimeOfDayMs(uint64_t milliseconds, char* out, size_t size) {
  const time_t seconds = static_cast<time_t>(milliseconds / 1000);
  struct tm tm_local;
  if (localtime_r(&seconds, &tm_local) == nullptr) {
    std::snprintf(out, size, "00:00:00");
    return;
  }
  std::snprintf(out, size, "%02d:%02d:%02d:%03d", tm_local.tm_hour, tm_local.tm_min, tm_local.tm_sec,
                static_cast<int>(milliseconds % 1000));
}

std::string UInt64ToString(uint64_t value) {
  // The largest value has 20 digits, which fits with the NUL.
  char text[24];
  std::snprintf(text, sizeof text, "%" PRIu64, value);
  return text;
}

std::string UInt32ToString(uint32_t value) {
  char text[12];
  std::snprintf(text, sizeof text, "%u", value);
  return text;
}

void SleepMicroseconds(unsigned microseconds) {
  // The division rounds down to whole milliseconds: 1999 sleeps for 1 ms, and values below 1000
  // ask for a sleep of zero.
  std::this_thread::sleep_for(std::chrono::milliseconds(microseconds / 1000));
}

int AnsiToUtf8(const char* text, char* out, int size) { return CopyChecked(text, out, size, true); }
int Utf8ToAnsi(const char* text, char* out, int size) { return CopyChecked(text, out, size, false); }

std::wstring AnsiToWide(const std::string& text) {
  std::u32string points;
  std::wstring out;
  // An invalid text gives an empty result, which the caller cannot tell from an empty input.
  if (!DecodeUtf8(text, &points)) return out;
  for (char32_t cp : points) out.push_back(static_cast<wchar_t>(cp));
  return out;
}

std::string WideToAnsi(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) EncodeUtf8(static_cast<char32_t>(c), &out);
  return out;
}

void TrimInPlace(char* text) {
  if (text == nullptr || *text == '\0') return;
  // Everything up to the space character counts as blank, control characters included. Comparing
  // as unsigned keeps UTF-8 bytes above 127 from looking negative and being trimmed.
  size_t len = std::strlen(text);
  while (len > 0 && static_cast<unsigned char>(text[len - 1]) <= 32) --len;
  size_t start = 0;
  while (start < len && static_cast<unsigned char>(text[start]) <= 32) ++start;
  // The source and target ranges overlap, which memmove allows and memcpy does not.
  std::memmove(text, text + start, len - start);
  text[len - start] = '\0';
}

void SplitString(const std::string& text, const std::string& delimiter, std::vector<std::string>& out) {
  // An empty delimiter is found at every position without moving forward, so the loop below would
  // never end.
  if (delimiter.empty()) {
    if (!text.empty()) out.push_back(text);
    return;
  }
  size_t start = 0;
  for (size_t pos; (pos = text.find(delimiter, start)) != std::string::npos; start = pos + delimiter.size()) {
    out.push_back(text.substr(start, pos - start));
  }
  // "a;;b;" gives "a", "" and "b": nothing is left after the last delimiter.
  if (start < text.size()) out.push_back(text.substr(start));
}

int ParseKeyValueList(const std::string& text, std::map<std::string, std::string>& out, bool check_only) {
  if (text.empty()) return -1;
  // Earlier contents are dropped even with check_only, but an empty text returns before this and
  // leaves them in place.
  out.clear();
  std::vector<std::string> pieces;
  SplitString(text, ";", pieces);
  int result = 0;
  for (std::string piece : pieces) {
    TrimInPlace(&piece[0]);
    // TrimInPlace only moves the NUL, so the string's own size has to be brought back in line with
    // it.
    piece.resize(std::strlen(piece.c_str()));
    if (piece.empty()) continue;
    const size_t eq = piece.find('=');
    // Without "=" the whole piece is the key and the value is empty. Only the first "=" splits, so
    // "a=b=c" gives the key "a" and the value "b=c".
    std::string key = piece.substr(0, eq);
    std::string value = eq == std::string::npos ? std::string() : piece.substr(eq + 1);
    TrimInPlace(&key[0]);
    key.resize(std::strlen(key.c_str()));
    TrimInPlace(&value[0]);
    value.resize(std::strlen(value.c_str()));
    if (key.empty()) {
      // Parsing goes on after a bad piece: "=5;k=v" returns -1 and still stores k.
      result = -1;
      continue;
    }
    if (!check_only) out.emplace(key, value);
  }
  return result;
}

void FileNameOfPath(char* out, const char* path, size_t size) {
  if (path == nullptr) return CopyBounded(out, "", 0, size);
  const char* sep = LastSeparator(path);
  // A path that ends in a separator gives an empty name.
  const char* name = sep ? sep + 1 : path;
  CopyBounded(out, name, std::strlen(name), size);
}

void DirectoryOfPath(char* out, const char* path, size_t size) {
  const char* sep = path ? LastSeparator(path) : nullptr;
  if (sep == nullptr) return CopyBounded(out, "./", 2, size);
  CopyBounded(out, path, static_cast<size_t>(sep - path) + 1, size);
}

void DeleteFilesInTree(const std::string& folder, const std::string& filter, const std::string& excluded) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  while (struct dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = folder + "/" + name;
    struct stat st;
    // lstat does not follow links, so a link to a folder is handled as a file: the link may be
    // removed, but the tree behind it is not entered.
    if (lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      // The filter is not applied to folder names, and the folders themselves remain. `excluded`
      // is compared as text, so it must be spelled the way the paths are built here, from
      // `folder`, "/" and the name.
      DeleteFilesInTree(path, filter, excluded);
    } else if (path != excluded && (filter.empty() || name.find(filter) != std::string::npos)) {
      std::remove(path.c_str());
    }
  }
  closedir(dir);
}
