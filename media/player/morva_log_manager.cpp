/*
 * Writes the lines of two sources, the rtc log facility and Trace, to one file and moves that file
 * aside once it has grown past kMaxLogFileBytes. OpenTraceFile opens the file and then registers
 * this object with both; their callbacks meet in WriteLine, which drops lines while no file is
 * open. lock_ guards the file, its path and the running size.
 */
#include "morva_log_manager.h"

#include <cstring>
#include <ctime>

namespace morva_media_kit {

morva_rtc::LoggingSeverity MapLogSeverity(int level) {
  switch (level) {
    case kLogError: return morva_rtc::LS_ERROR;
    case kLogWarning: return morva_rtc::LS_WARNING;
    case kLogInfo: return morva_rtc::LS_INFO;
    case kLogVerbose: return morva_rtc::LS_VERBOSE;
    default: return morva_rtc::LS_NONE;
  }
}

MorvaLogManager* MorvaLogManager::Instance() {
  static MorvaLogManager* manager = new MorvaLogManager;  // lives until the library unloads
  return manager;
}

int MorvaLogManager::OpenTraceFile(const char* path, int level) {
  MORVA_LOG(LS_VERBOSE, -1) << "setting trace log file:" << path << "level: " << level;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    file_->Close();
    path_ = path;
    int error = 0;
    if (!file_->Open(path_, "ab", &error)) return error != 0 ? error : -1;
    size_t size = 0;
    file_->GetSize(&size);
    size_ = static_cast<uint32_t>(size > UINT32_MAX ? UINT32_MAX : size);
    // A file left too large by an earlier run is moved aside at once, and logging starts in an
    // empty one.
    if (size > kMaxLogFileBytes) {
      file_->Close();
      RotateFile();
      error = 0;
      if (!file_->Open(path_, "ab", &error)) return error != 0 ? error : -1;
      size_ = 0;
    }
  }
  // Registered outside the manager lock: a logging thread holds the
  // facility's lock while it waits for the manager lock.
  morva_rtc::LogMessage::AddLogToStream(this, MapLogSeverity(level));
  Trace::CreateTrace();
  Trace::SetTraceCallback(this);
  return 0;
}

void MorvaLogManager::OnLogMessage(int, const std::string& line) { WriteLine(line.data(), line.size()); }

void MorvaLogManager::Print(TraceLevel, const char* message, int length) {
  if (message != nullptr && length > 0) WriteLine(message, static_cast<size_t>(length));
}

void MorvaLogManager::WriteLine(const char* text, size_t length) {
  if (text == nullptr || length == 0) return;
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (file_->GetState() != morva_rtc::SS_OPEN) return;
  // Tested before the write, so a file may pass the limit by one line.
  if (size_ > kMaxLogFileBytes) {
    size_ = 0;
    file_->Flush();
    file_->Close();
    RotateFile();
    if (!file_->Open(path_, "ab", nullptr)) return;
  }
  char buffer[kLogLineBufferBytes];
  const size_t n = length < sizeof(buffer) ? length : sizeof(buffer);
  std::memcpy(buffer, text, n);
  // The last byte copied becomes the newline, so a line cut at the buffer size still ends
  // properly.
  buffer[n - 1] = '\n';
  size_t written = 0;
  file_->Write(buffer, n, &written, nullptr);
  file_->Flush();
  size_ += static_cast<uint32_t>(written);
}

// Callers already hold lock_, which works because it is recursive. They close the file first and
// reopen path_ afterwards.
int MorvaLogManager::RotateFile() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  const time_t now = time(nullptr);
  tm local;
  localtime_r(&now, &local);
  char suffix[32];
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 2 give 2024 and 03.
  std::snprintf(suffix, sizeof(suffix), "_%4u%02u%02u_%02u%02u", local.tm_year + 1900u, local.tm_mon + 1u,
                static_cast<unsigned>(local.tm_mday), static_cast<unsigned>(local.tm_hour),
                static_cast<unsigned>(local.tm_min));
  return morva_rtc::Filesystem::MoveFile(path_, path_ + suffix) ? 0 : -1;
}

}  // namespace morva_media_kit
