/*
 * Turns each streamed log statement into one finished line and hands it to standard error and to
 * the registered sinks, the trace file among them. A message collects its text while the statement
 * runs; its destructor adds the head and calls Deliver, which checks the threshold of each output.
 * The exported statics change the outputs and then recompute minSeverity, the lowest threshold,
 * which lets the macros skip a message without taking a lock. Locks nest in one order: the manager
 * lock, the log lock, then the file's own lock.
 */
#include "rtmp_kit_log.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>
#include <vector>

namespace vantor_live_kit {
namespace {

struct LogState {
  std::mutex lock;  // the log lock: delivery, sinks, thresholds
  // Loggable reads this without the lock; UpdateMinLocked writes it with the lock held. The start
  // value LS_NONE lets nothing through.
  std::atomic<int> minSeverity{LS_NONE};
  LoggingSeverity debugSeverity = LS_NONE;
  bool toStderr = false;
  std::vector<std::pair<LogSink*, LoggingSeverity>> sinks;
};

// Never destroyed: threads may still log while the process exits.
LogState& State() {
  static LogState* state = new LogState;
  return *state;
}

// Guards creating, re-targeting and destroying the one file sink.
std::mutex& ManagerLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}
LogManager* gManager = nullptr;

std::atomic<LocalTimeSource> gTimeSource{nullptr};
std::atomic<uint32_t> gRollSize{kLogRollSize};

// Must run with s.lock held after a change to a threshold or to the sink list, or Loggable goes on
// filtering by the old value. With debugSeverity at LS_NONE (4) and one sink at LS_WARNING (2) the
// result is 2, so an LS_INFO (1) message is not even built.
void UpdateMinLocked(LogState& s) {
  int min = s.debugSeverity;
  for (auto& sink : s.sinks) min = std::min<int>(min, sink.second);
  s.minSeverity.store(min);
}

void LocalNow(struct tm* out, int* millis) {
  if (LocalTimeSource source = gTimeSource.load()) {
    source(out, millis);
    return;
  }
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  localtime_r(&ts.tv_sec, out);
  *millis = static_cast<int>(ts.tv_nsec / 1000000);
}

const char* SeverityTag(LoggingSeverity sev) {
  switch (sev) {
    case LS_VERBOSE: return "[LS_VERBOSE] ";
    case LS_INFO: return "[LS_INFO   ] ";
    case LS_WARNING: return "[LS_WARNING] ";
    default: return "[LS_ERROR  ] ";
  }
}

const char* BaseName(const char* file) {
  const char* base = file;
  for (const char* p = file; *p; ++p) {
    if (*p == '/' || *p == '\\') base = p + 1;
  }
  return base;
}

// Sinks are called with the log lock held, which keeps one line order for all outputs and keeps a
// sink from being removed in the middle of a write. A sink's WriteLine must therefore not use
// LIVE_LOG: it would come back here and lock the same non-recursive mutex.
void Deliver(LoggingSeverity sev, const std::string& line) {
  LogState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  // The debugger output has no counterpart here; standard error stands in.
  if (sev >= s.debugSeverity && s.toStderr) {
    fwrite(line.data(), 1, line.size(), stderr);
    fflush(stderr);
  }
  for (auto& sink : s.sinks) {
    if (sev >= sink.second) sink.first->WriteLine(line);
  }
}

}  // namespace

// The two scales run in opposite directions: levels grow with detail, severities with urgency, so
// kRtmpLogInfo (3) becomes LS_INFO (1). kRtmpLogNone and unknown numbers give LS_NONE, which no
// message reaches.
LoggingSeverity SeverityFromLevel(int level) {
  switch (level) {
    case kRtmpLogError: return LS_ERROR;
    case kRtmpLogWarning: return LS_WARNING;
    case kRtmpLogInfo: return LS_INFO;
    case kRtmpLogVerbose: return LS_VERBOSE;
    default: return LS_NONE;
  }
}

void SetLocalTimeSourceForTest(LocalTimeSource source) { gTimeSource.store(source); }

void SetLogRollSizeForTest(uint32_t bytes) { gRollSize.store(bytes == 0 ? kLogRollSize : bytes); }

// ---- the line ----

LiveLogMessage::LiveLogMessage(const char* file, int line, LoggingSeverity sev, int err)
    : file_(file), line_(line), sev_(sev), err_(err) {}

bool LiveLogMessage::Loggable(LoggingSeverity sev) { return sev < LS_NONE && sev >= State().minSeverity.load(); }

LiveLogMessage::~LiveLogMessage() {
  struct tm tm {};
  int millis = 0;
  LocalNow(&tm, &millis);
  char head[160];
  int n = snprintf(head, sizeof(head), "[%4u-%02u-%02u %02u:%02u:%02u:%03u] [rtmp_live_kit] %s[%ld] (%s:%d): ",
                   static_cast<unsigned>(tm.tm_year + 1900), static_cast<unsigned>(tm.tm_mon + 1),
                   static_cast<unsigned>(tm.tm_mday), static_cast<unsigned>(tm.tm_hour),
                   static_cast<unsigned>(tm.tm_min), static_cast<unsigned>(tm.tm_sec), static_cast<unsigned>(millis),
                   SeverityTag(sev_), static_cast<long>(syscall(SYS_gettid)), BaseName(file_), line_);
  // snprintf returns the length it wanted, not the length that fit, so a long file name can give
  // more than the 159 characters head can hold. A negative result leaves the head empty.
  std::string line(head, n < 0 ? 0 : std::min<size_t>(n, sizeof(head) - 1));
  line += stream_.str();
  if (err_ != 0) {
    line += " : ";
    line += std::error_code(err_, std::system_category()).message();
  }
  // Leaves room for the LF and one more byte: a line of 1,500 bytes is cut to 1,022 and ends up as
  // 1,023.
  if (line.size() > kLogLineBufferSize - 2) line.resize(kLogLineBufferSize - 2);
  line += '\n';
  Deliver(sev_, line);
}

// ---- the file sink ----

LogManager::~LogManager() { CloseFile(); }

int LogManager::Open(const char* path) {
  std::lock_guard<std::mutex> guard(lock_);
  if (file_ != nullptr) fclose(file_);
  path_ = path;
  file_ = fopen(path_.c_str(), "ab");
  if (file_ == nullptr) return errno;
  fseek(file_, 0, SEEK_END);
  long size = ftell(file_);
  if (size > static_cast<long>(gRollSize.load())) {
    fclose(file_);
    RollLocked();
    file_ = fopen(path_.c_str(), "ab");
    if (file_ == nullptr) return errno;
    bytesWritten_ = 0;
  } else {
    // Counting goes on from the size already on disk, so reopening a file does not put off its
    // roll.
    bytesWritten_ = size < 0 ? 0 : static_cast<uint32_t>(size);
  }
  return 0;
}

void LogManager::RollLocked() {
  struct tm tm {};
  int millis = 0;
  LocalNow(&tm, &millis);
  char suffix[32];
  snprintf(suffix, sizeof(suffix), "_%4u%02u%02u_%02u%02u", static_cast<unsigned>(tm.tm_year + 1900),
           static_cast<unsigned>(tm.tm_mon + 1), static_cast<unsigned>(tm.tm_mday),
           static_cast<unsigned>(tm.tm_hour), static_cast<unsigned>(tm.tm_min));
  const std::string dated = path_ + suffix;
  // A dated file from an earlier roll in the same minute stays as it is;
  // appending then goes on in the current file.
  if (renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, dated.c_str(), RENAME_NOREPLACE) != 0 &&
      (errno == EINVAL || errno == ENOSYS) && access(dated.c_str(), F_OK) != 0) {
    // Reached when the kernel or the file system does not know the no-replace flag. The access
    // check stands in for it, because a plain rename replaces an existing target.
    rename(path_.c_str(), dated.c_str());
  }
}

void LogManager::WriteLine(const std::string& line) {
  std::lock_guard<std::mutex> guard(lock_);
  if (file_ == nullptr) return;
  // Tested before the write, so a file can pass the roll size by the line that crosses it. The
  // count restarts at 0 even when the dated name was taken and the file kept its content; the next
  // attempt then comes a full roll size later.
  if (bytesWritten_ > gRollSize.load()) {
    bytesWritten_ = 0;
    fflush(file_);
    fclose(file_);
    RollLocked();
    file_ = fopen(path_.c_str(), "ab");
    if (file_ == nullptr) return;
  }
  size_t written = fwrite(line.data(), 1, line.size(), file_);
  fflush(file_);
  bytesWritten_ += static_cast<uint32_t>(written);
}

void LogManager::FlushFile() {
  std::lock_guard<std::mutex> guard(lock_);
  if (file_ != nullptr) fflush(file_);
}

void LogManager::CloseFile() {
  std::lock_guard<std::mutex> guard(lock_);
  if (file_ != nullptr) {
    fflush(file_);
    fclose(file_);
    file_ = nullptr;
  }
}

// ---- the exported statics ----

int RtmpLiveKitLog::SetTraceLog(const char* path, RtmpLiveKitLogLevel level) {
  std::lock_guard<std::mutex> guard(ManagerLock());
  if (gManager == nullptr) gManager = new LogManager;
  if (path == nullptr) {
    LIVE_LOG(LS_WARNING) << "setting trace log file is null";
    return -1;
  }
  LIVE_LOG(LS_INFO) << "setting trace log file:" << path << "level: " << static_cast<int>(level);
  // Logged before the file's own lock is taken: delivery takes the log lock
  // and then that lock, so the opposite order could deadlock.
  LIVE_LOG(LS_VERBOSE) << "setting trace log file:" << path << "level: " << static_cast<int>(level);
  // A failed open returns before the sink list is touched. A manager listed by an earlier call
  // stays there, but WriteLine drops its lines while file_ is null.
  int rc = gManager->Open(path);
  if (rc != 0) return rc;
  LogState& s = State();
  std::lock_guard<std::mutex> logGuard(s.lock);
  const LoggingSeverity threshold = SeverityFromLevel(level);
  bool found = false;
  // The manager is listed once at most: a repeated call only changes its threshold, so no line is
  // written twice.
  for (auto& sink : s.sinks) {
    if (sink.first == gManager) {
      sink.second = threshold;
      found = true;
    }
  }
  if (!found) s.sinks.emplace_back(gManager, threshold);
  UpdateMinLocked(s);
  return 0;
}

void RtmpLiveKitLog::SetLogToDebug(RtmpLiveKitLogLevel level) {
  // Has to come before s.lock is taken, since Deliver locks it too. The line is thus still judged
  // by the old thresholds.
  LIVE_LOG(LS_INFO) << "Set log to stderr, log level: " << static_cast<int>(level);
  std::lock_guard<std::mutex> guard(ManagerLock());
  if (gManager == nullptr) gManager = new LogManager;
  LogState& s = State();
  std::lock_guard<std::mutex> logGuard(s.lock);
  s.debugSeverity = SeverityFromLevel(level);
  s.toStderr = true;
  UpdateMinLocked(s);
}

void RtmpLiveKitLog::Flush() {
  std::lock_guard<std::mutex> guard(ManagerLock());
  LIVE_LOG(LS_INFO) << "flush trace log";
  if (gManager != nullptr) gManager->FlushFile();
}

void RtmpLiveKitLog::Close() {
  std::lock_guard<std::mutex> guard(ManagerLock());
  LIVE_LOG(LS_INFO) << "disable trace log";
  if (gManager == nullptr) return;
  {
    LogState& s = State();
    std::lock_guard<std::mutex> logGuard(s.lock);
    // The manager leaves the list before it is deleted. Deliver holds the log lock while it
    // writes, so no thread is still inside the sink when the delete runs.
    for (auto it = s.sinks.begin(); it != s.sinks.end();) {
      it = it->first == gManager ? s.sinks.erase(it) : it + 1;
    }
    UpdateMinLocked(s);
  }
  delete gManager;
  gManager = nullptr;
}

}  // namespace vantor_live_kit
