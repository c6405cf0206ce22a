#include "Utility/LogArchivePass.h"

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "QorClient/QorClient.h"
#include "Utility/SdkFiles.h"
#include "Utility/SdkLog.h"
#include "Utility/SdkStrings.h"
#include "Utility/common/TraceLog.h"

namespace quvsdk {
namespace {

namespace fs = std::filesystem;

constexpr int32_t kArchiveLogType = 1;
constexpr int32_t kDefaultMaxSizeMB = 50;

struct ArchiveState {
  LogArchiveConfig config;
  std::string startStamp;
  std::string directory;  // D, ending in a separator
  std::string traceFile;
};

std::mutex& StateLock() {
  static auto* lock = new std::mutex;
  return *lock;
}

ArchiveState& State() {
  static auto* state = new ArchiveState;
  return *state;
}

ArchiveState Snapshot() {
  std::lock_guard<std::mutex> guard(StateLock());
  return State();
}

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Regular files of D whose name contains `part` (all with an empty part and
// a wanted suffix), sorted by name.
std::vector<std::string> FindFiles(const std::string& directory, const std::string& part,
                                   const std::string& suffix = std::string()) {
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
    std::error_code statError;
    if (!fs::is_regular_file(it->symlink_status(statError))) continue;
    const std::string name = it->path().filename().string();
    if (!part.empty() && name.find(part) == std::string::npos) continue;
    if (!suffix.empty() && (name.size() < suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)) {
      continue;
    }
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

void PrintList(const std::vector<std::string>& names, bool withNames) {
  if (names.empty()) {
    std::printf("No file is found\n");
    return;
  }
  std::printf("file list:\n");
  if (withNames) {
    for (const std::string& name : names) std::printf("%s\n", name.c_str());
  }
  std::fflush(stdout);
}

// Moves D + name aside as a backup stamped `now`, compresses it and puts the
// archive into D/day/hour. False when the file could not be moved.
bool ArchiveOne(const std::string& directory, const std::string& name, const std::string& now,
                const std::string& day, const std::string& hour) {
  const std::string backup = directory + name + "_" + now + ".bak";
  if (std::rename((directory + name).c_str(), backup.c_str()) != 0) return false;
  const std::string hourDir = directory + day + "/" + hour + "/";
  CreateDirectories(hourDir);
  const std::string gz = backup + ".gz";
  if (CompressFileToGz(backup, gz)) {
    std::remove(backup.c_str());
    std::rename(gz.c_str(), (hourDir + name + "_" + now + ".bak.gz").c_str());
  }
  return true;
}

// The day directories of D (eight digits, a real date, a real directory).
bool DayOf(const std::string& name, std::tm* out) {
  if (name.size() != 8 || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  std::tm day{};
  day.tm_year = std::stoi(name.substr(0, 4)) - 1900;
  day.tm_mon = std::stoi(name.substr(4, 2)) - 1;
  day.tm_mday = std::stoi(name.substr(6, 2));
  day.tm_hour = 12;
  std::tm check = day;
  if (timegm(&check) == -1 || check.tm_mday != day.tm_mday || check.tm_mon != day.tm_mon) return false;
  *out = day;
  return true;
}

int64_t DayNumber(std::tm day) { return static_cast<int64_t>(timegm(&day)) / 86400; }

void Retain(const std::string& directory, int32_t logDays) {
  std::vector<std::string> entries;
  std::error_code error;
  for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
    entries.push_back(it->path().filename().string());
  }
  std::sort(entries.begin(), entries.end());
  PrintList(entries, true);
  std::map<int64_t, std::string> days;
  for (const std::string& name : entries) {
    std::tm day{};
    std::error_code statError;
    if (!DayOf(name, &day) || !fs::is_directory(fs::symlink_status(directory + name, statError))) continue;
    days[DayNumber(day)] = name;
  }
  if (days.empty()) return;
  const int64_t oldestKept = days.rbegin()->first - (std::max(logDays, 1) - 1);
  for (const auto& day : days) {
    if (day.first < oldestKept) RemoveDirectoryTree(directory + day.second);
  }
}

// A size limit in bytes, kept within what the writer's limit can hold.
int32_t MegabytesToBytes(int32_t megabytes) {
  const int64_t bytes = static_cast<int64_t>(megabytes) * 1048576;
  if (bytes > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return bytes < 0 ? 0 : static_cast<int32_t>(bytes);
}

// Starts a period: stamp, directories and the trace file; the caller holds
// the state lock.
void BeginPeriodLocked(ArchiveState& s, const std::string& logFileName) {
  s.startStamp = GetSdkLogLocalStamp();
  s.directory = DirectoryOf(logFileName);
  const std::string day = s.startStamp.substr(0, 8);
  const std::string hour = s.startStamp.substr(0, 10);
  CreateDirectories(s.directory + day + "/" + hour + "/");
  s.traceFile = s.directory + "QuvLog_" + s.startStamp + ".log";
  SetSdkLogHourlyMode(true, s.startStamp);
  SetSdkLogServerTrace(false);
}

}  // namespace

void ApplyLogArchiveSettings(int32_t level, const char* logFileName, int32_t logType, int32_t maxSizeMB,
                             int32_t logDays) {
  std::string traceFile = logFileName != nullptr ? logFileName : "";
  {
    std::lock_guard<std::mutex> guard(StateLock());
    ArchiveState& s = State();
    s.config.level = level;
    s.config.logType = logType;
    s.config.maxSizeMB = maxSizeMB;
    s.config.logDays = logDays < 1 ? 1 : logDays;
    SetSdkLogMaxSize(MegabytesToBytes(maxSizeMB));
    SetSdkLogDays(s.config.logDays);
    if (logType == kArchiveLogType) {
      BeginPeriodLocked(s, traceFile);
      traceFile = s.traceFile;
    } else {
      SetSdkLogHourlyMode(false, std::string());
      s.traceFile = traceFile;
    }
  }
  if (level < 0) {
    setTraceFlag(false, nullptr, level, nullptr, nullptr, 0, 0, 0, maxSizeMB);
    SetSdkLogEnabled(false);
    return;
  }
  if (level <= 4) return;
  if (level > 9) setTraceFlag(true, traceFile.c_str(), level, nullptr, nullptr, 0, 0, 0, maxSizeMB);
  if (!traceFile.empty()) {
    SetSdkLogEnabled(true);
    SetSdkLogFolder(Utf8ToAnsi(DirectoryOf(traceFile)));  // also forgets the current file
  }
}

void StopLogArchiving() {
  std::lock_guard<std::mutex> guard(StateLock());
  State().config.logType = 0;
  State().config.maxSizeMB = kDefaultMaxSizeMB;
  SetSdkLogMaxSize(kSdkLogDefaultMaxSize);
  SetSdkLogHourlyMode(false, std::string());
}

LogArchiveConfig GetLogArchiveConfig() { return Snapshot().config; }
std::string GetLogArchiveStartStamp() { return Snapshot().startStamp; }
std::string GetLogArchiveDirectory() { return Snapshot().directory; }
std::string GetLogArchiveTraceFile() { return Snapshot().traceFile; }

void RunLogArchivePass() {
  ArchiveState s = Snapshot();
  if (s.config.logType != kArchiveLogType || s.startStamp.size() < 10) return;
  const std::string now = GetSdkLogLocalStamp();
  if (now.size() < 10) return;
  const std::string nowHour = now.substr(0, 10);
  const std::string startHour = s.startStamp.substr(0, s.startStamp.size() - 4);
  const std::string startDay = s.startStamp.substr(0, 8);
  const std::string& d = s.directory;
  const std::string pattern = "QuvLog_" + startHour;

  if (!startHour.empty() && startHour != nowHour) {
    setTraceFlag(false, nullptr, s.config.level, nullptr, nullptr, 0, 0, 0, s.config.maxSizeMB);
    const std::vector<std::string> files = FindFiles(d, pattern);
    PrintList(files, true);
    for (const std::string& name : files) ArchiveOne(d, name, now, startDay, startHour);
    std::string sdkFile = AnsiToUtf8(GetSdkLogCurrentPath());
    // Nothing logged since the last start: the new period stays in D.
    if (sdkFile.empty() || DirectoryOf(sdkFile) != d) sdkFile = d + "SDKQuvLog.log";
    ApplyLogArchiveSettings(s.config.level, sdkFile.c_str(), s.config.logType, s.config.maxSizeMB, s.config.logDays);
  } else {
    for (const std::string& name : FindFiles(d, pattern)) {
      // A file a writer holds open stays; so does everything after it.
      if (IsLogFileHeld((d + name).c_str())) break;
      if (!ArchiveOne(d, name, now, startDay, startHour)) break;
    }
  }

  // Leftover backups go, compressed, into the hour now being logged, also on
  // a pass whose restart fell into a later hour than its clock reading: a
  // compressed backup left in D would never be looked at again.
  const std::string current = GetLogArchiveStartStamp();
  const std::string currentDay = current.substr(0, 8);
  const std::string currentHour = current.substr(0, 10);
  const std::vector<std::string> backups = FindFiles(d, std::string(), ".bak");
  PrintList(backups, true);
  for (const std::string& name : backups) {
    const std::string gz = d + name + ".gz";
    if (!CompressFileToGz(d + name, gz)) continue;
    std::remove((d + name).c_str());
    const std::string hourDir = d + currentDay + "/" + currentHour + "/";
    CreateDirectories(hourDir);
    std::rename(gz.c_str(), (hourDir + name + ".gz").c_str());
  }

  Retain(d, s.config.logDays);
}

bool RemoveDirectoryTree(const std::string& path) {
  std::error_code error;
  for (fs::directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
    const std::string child = path + "/" + it->path().filename().string();
    std::error_code statError;
    if (fs::is_directory(fs::symlink_status(child, statError))) {
      RemoveDirectoryTree(child);
    } else {
      std::remove(child.c_str());
    }
  }
  std::error_code removeError;
  return !fs::remove(path, removeError) || removeError;
}

bool CompressFileToGz(const std::string& in, const std::string& out) {
  FILE* source = std::fopen(in.c_str(), "rb");
  if (source == nullptr) return false;
  gzFile target = gzopen(out.c_str(), "wb");
  bool ok = target != nullptr;
  char buffer[65536];
  while (ok) {
    const size_t n = std::fread(buffer, 1, sizeof buffer, source);
    if (n > 0 && gzwrite(target, buffer, static_cast<unsigned>(n)) != static_cast<int>(n)) ok = false;
    if (n < sizeof buffer) {
      ok = ok && !std::ferror(source);
      break;
    }
  }
  std::fclose(source);
  if (target != nullptr && gzclose(target) != Z_OK) ok = false;
  if (!ok) std::remove(out.c_str());
  return ok;
}

}  // namespace quvsdk
