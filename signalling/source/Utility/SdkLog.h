// The SDK interface's own log: one line per call, each appended by opening
// the current file, writing and closing it again, so that the hourly
// archive can move files aside between two lines. Every thread of the SDK
// writes here; the state below is one per process and guarded by the log
// lock (the enabled flag is atomic and read before the lock).
//
// A line reads: the caller's log-point number, " <", the local time as
// "MMDD hh:mm:ss mmm", "> ", the formatted message and CR LF.
#pragma once

#include <cstdint>
#include <string>

namespace quvsdk {

// Size limit of a log file at load and after SetTraceFlag: 50 MiB.
constexpr int32_t kSdkLogDefaultMaxSize = 52428800;

// Writes one line when the log is on; drops it when the file cannot be
// chosen, opened or written. Returns 0.
int WriteSdkLog(int logPoint, const char* format, ...) __attribute__((format(printf, 2, 3)));

bool IsSdkLogEnabled();
void SetSdkLogEnabled(bool enabled);

// Settings of the writer, made by SetTraceFlag, SetTraceFlagEX and the
// server's enable-trace notice. Setting the folder (empty, or ending in a
// separator) empties the current file path, so the next line chooses its
// file afresh.
void SetSdkLogFolder(const std::string& folder);
std::string GetSdkLogFolder();
// Hourly mode names files after hourStamp (14 digits of local time).
void SetSdkLogHourlyMode(bool hourly, const std::string& hourStamp);
bool IsSdkLogHourlyMode();
std::string GetSdkLogHourStamp();
void SetSdkLogServerTrace(bool on);
bool IsSdkLogServerTrace();
void SetSdkLogMaxSize(int32_t bytes);
int32_t GetSdkLogMaxSize();
void SetSdkLogDays(int days);  // at least 1
int GetSdkLogDays();
// The file lines go to; empty until the first line chooses one.
std::string GetSdkLogCurrentPath();
void SetSdkLogCurrentPath(const std::string& path);

// folder + prefix + "_" + stamp + extension. The stamp follows the length
// of stampKind: 9 or more characters give the 14-digit local time, 8 the
// local date "YYYY-MM-DD", 1 the hour stamp, any other length "SDK". The
// folder "log" stands for the "log/" folder beside the executable. The
// folder is created; when that fails "CreateLogDir Error" is printed and
// the path is returned all the same.
std::string MakeLogFilePath(const std::string& stampKind, const std::string& folder, const std::string& prefix,
                            const std::string& extension);

// Local wall-clock time with milliseconds, as the log sees it.
struct SdkLogTime {
  int year = 0;
  int month = 0;  // 1-12
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};
// The log clock's local time as 14 digits (YYYYMMDDhhmmss); empty when the
// clock has no time.
std::string GetSdkLogLocalStamp();

// Test seam: a clock for line stamps and file names (false drops the
// line).
void SetSdkLogClockForTest(bool (*now)(SdkLogTime* out));

}  // namespace quvsdk
