// Small shared routines of the signalling SDK: time, text, path and thread
// helpers. Stateless and reentrant. Texts are UTF-8; the "ANSI" code page of
// the SDK's interface is UTF-8 here, so the ANSI conversions only check and
// copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace vantor {

// Milliseconds since 1970. When `seconds_and_micros` is given it receives
// the seconds and the milliseconds x 1000.
uint64_t GetTimeMilliseconds(int32_t* seconds_and_micros = nullptr);
std::wstring Utf8ToWString(const std::string& text);
const char* SafeCString(const char* text);
int SafeIntValue(const int* value);

using KubThreadProc = unsigned (*)(void* argument);
// Starts `proc(argument)` on a new thread. Returns a thread that is not
// joinable when it could not be started. The caller joins it. Priorities are
// not changed on this platform.
std::thread CreateKubThread(void* argument, KubThreadProc proc, int priority);

}  // namespace vantor

namespace quvsdk {
// Local time as "%04d%02d%02d%02d%02d%02d"; `buffer` holds at least 15 bytes.
void GetLocalTimeString(char* buffer);
}  // namespace quvsdk

// Converters work in a wide buffer of this many characters (one for the NUL).
constexpr int kCodePageWideLimit = 5120;

// "%02d:%02d:%02d:%03d" of the local time of day; "00:00:00" on failure.
void FormatTimeOfDayMs(uint64_t milliseconds, char* out, size_t size = 64);
std::string UInt64ToString(uint64_t value);
std::string UInt32ToString(uint32_t value);
void SleepMicroseconds(unsigned microseconds);

// Both return the length written (without NUL), -1 for a text of more than
// 5119 characters or an invalid one. AnsiToUtf8 returns ~needed (needed
// includes the NUL) when `out` is too small; Utf8ToAnsi returns -1 then.
// Nothing is written on failure.
int AnsiToUtf8(const char* text, char* out, int size);
int Utf8ToAnsi(const char* text, char* out, int size);
std::wstring AnsiToWide(const std::string& text);
std::string WideToAnsi(const std::wstring& text);

void TrimInPlace(char* text);
// Appends every piece, empty ones included, except an empty last piece.
void SplitString(const std::string& text, const std::string& delimiter, std::vector<std::string>& out);
// "k1=v1;k2=v2": -1 for an empty text or a non-empty piece without a key.
// A repeated key keeps its first value. check_only stores nothing.
int ParseKeyValueList(const std::string& text, std::map<std::string, std::string>& out, bool check_only);

// Paths take "/" and "\" as separators.
void FileNameOfPath(char* out, const char* path, size_t size);
// Up to and including the last separator; "./" when there is none.
void DirectoryOfPath(char* out, const char* path, size_t size);
// Deletes, below `folder`, every file other than `excluded` whose name
// contains `filter` (every file when the filter is empty).
void DeleteFilesInTree(const std::string& folder, const std::string& filter, const std::string& excluded);
