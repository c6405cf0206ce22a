// The hourly archive of the SDK log and the service-core trace (log type 1).
//
// In archive mode both logs live in one directory D and are named after the
// time logging (re)started, the start stamp (14 digits of local time):
//   D + "QuvLog_" + stamp + ".log"      the trace (the trace switch appends
//                                        its own "_<M>_<D>.log")
//   D + "SDKQuvLog_" + stamp + ".log"   the SDK log
//   D + name + "_" + now + ".bak"       a log moved aside at time `now`
//   D + day + "/" + hour + "/" + name + "_" + now + ".bak.gz"   its archive
// One pass (run every cycle by the archive thread) moves a finished hour's
// files into that hour's directory, gzip-compressed, restarts logging under
// a new stamp, compresses leftover backups and removes day directories
// older than the configured number of days. Stamps come from the SDK log's
// clock, so a test clock moves both.
#pragma once

#include <cstdint>
#include <string>

namespace quvsdk {

struct LogArchiveConfig {
  int32_t level = 0;
  int32_t logType = 0;
  int32_t maxSizeMB = 50;
  int32_t logDays = 1;  // at least 1
};

// What SetTraceFlagEX does to the logs: stores the settings (log days of 0
// or below become 1); with log type 1 begins an archive period (new start
// stamp, D from logFileName up to its last "/" or "\", D/day/hour created,
// trace file named after the stamp, server trace off); then switches the
// logs by level: below 0 both off; above 4 the SDK log on in the trace
// file's directory with its current file forgotten, and above 9 also the
// trace.
void ApplyLogArchiveSettings(int32_t level, const char* logFileName, int32_t logType, int32_t maxSizeMB,
                             int32_t logDays);
// SetTraceFlag's part: log type 0 (archiving stops, the SDK log leaves its
// hourly naming), 50 MB.
void StopLogArchiving();

LogArchiveConfig GetLogArchiveConfig();
std::string GetLogArchiveStartStamp();
std::string GetLogArchiveDirectory();
// The trace file name of the current period (before the trace switch's
// suffix).
std::string GetLogArchiveTraceFile();

// One pass of the archive thread; nothing unless log type 1 is selected.
void RunLogArchivePass();

// Removes path with everything below it, never following a symbolic link
// (a link is removed as a file). True when path itself could not be
// removed.
bool RemoveDirectoryTree(const std::string& path);

// gzip-compresses one file into another; false on any failure (the output
// is then removed).
bool CompressFileToGz(const std::string& in, const std::string& out);

}  // namespace quvsdk
