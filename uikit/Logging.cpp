/*
 * Sweeps out old files and then points the process's root logger either at a rolling file or at an
 * appender that swallows everything. CleanOldLogs feeds the kit's folders and the current time
 * into CleanOldLogsIn, which gives each folder its own rule. The folders come from the KitFolders
 * getters, so InitKitFolders has to run before the clean-up and before InitLogging. InitLogging
 * and DropLogging both work on the root logger and tell their appenders apart by name.
 */
#include "Logging.h"

#include <log4cplus/fileappender.h>
#include <log4cplus/initializer.h>
#include <log4cplus/layout.h>
#include <log4cplus/logger.h>
#include <log4cplus/nullappender.h>

#include <memory>
#include <system_error>

#include "KitFolders.h"
#include "MorvaMediaKit.h"
#include "native/speech/VantorAISound.h"
#include "native/storage/filesystem.h"

namespace client {
namespace {

constexpr char kLogFileName[] = "QorUiKit.log";
constexpr char kPlayerKitLogFileName[] = "morva_media.log";
constexpr char kAppenderName[] = "QorUiKit";
constexpr char kDropAppenderName[] = "QorUiKit.drop";

// Removes the direct entries of a folder older than the limit that pass the
// filter; sub-folders are not entered and a non-empty folder stays.
template <typename Filter>
void RemoveOld(const std::string& folder, std::chrono::hours limit, std::filesystem::file_time_type now,
               Filter filter) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // If the folder is missing or unreadable, ec is set and the loop body is never entered.
  fs::directory_iterator it(fs::u8path(folder), ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    // Each entry has its own error code, so one that vanishes or cannot be read is skipped without
    // ending the walk.
    std::error_code entry_ec;
    const fs::path& path = it->path();
    const fs::file_time_type written = fs::last_write_time(path, entry_ec);
    if (entry_ec) continue;
    // The age must exceed the limit: with 72 hours, an entry of exactly 72 hours stays and one of
    // 73 hours goes.
    if (now - written > limit && filter(path)) fs::remove(path, entry_ec);
  }
}

}  // namespace

bool IsLogFileName(const std::string& name) {
  // ".*\.log.*|.*\.txt|.*\.bak" matched against the whole name.
  auto ends_with = [&](const char* tail) {
    const std::size_t n = std::char_traits<char>::length(tail);
    // The size test comes first because the unsigned subtraction would wrap for a name shorter
    // than the tail. For "a.bak" the comparison starts at 5 - 4 = 1.
    return name.size() >= n && name.compare(name.size() - n, n, tail) == 0;
  };
  // ".log" may stand anywhere, which also catches rolled files such as "QorUiKit.log.1"; the other
  // two endings must close the name.
  return name.find(".log") != std::string::npos || ends_with(".txt") || ends_with(".bak");
}

void CleanOldLogsIn(const std::string& data_folder, const std::string& record_folder,
                    const std::string& course_folder, std::filesystem::file_time_type now) {
  // The pattern looks at the file name only: a data folder whose own path
  // holds ".log" must not lose its marker file and database.
  if (!data_folder.empty()) {
    RemoveOld(data_folder, kDataFolderLogAge, now,
              [](const std::filesystem::path& path) { return IsLogFileName(path.filename().u8string()); });
  }
  if (!record_folder.empty()) {
    RemoveOld(record_folder, kRecordFolderAge, now, [](const std::filesystem::path&) { return true; });
  }
  if (!course_folder.empty()) vantor::filesystem::remove_path(course_folder);
}

void CleanOldLogs() {
  CleanOldLogsIn(GetDataFolder(), GetRecordFolder(), GetCourseFolder(),
                 std::filesystem::file_time_type::clock::now());
}

void InitLogging() {
  log4cplus::initialize();
  const std::string data_folder = GetDataFolder();
  log4cplus::SharedAppenderPtr appender(new log4cplus::RollingFileAppender(
      data_folder + kLogFileName, kLogFileMaxSize, kLogFileBackups, true /*immediate flush*/,
      true /*create folders*/));
  appender->setName(kAppenderName);
  appender->setLayout(std::make_unique<log4cplus::PatternLayout>(kLogPattern));
  log4cplus::Logger root = log4cplus::Logger::getRoot();
  // A second initialisation replaces the first.
  if (root.getAppender(kAppenderName)) root.removeAppender(kAppenderName);
  root.addAppender(appender);
  root.setLogLevel(log4cplus::TRACE_LOG_LEVEL);

  vantor_ai_sound::IVantorAISound::IVantorAISoundInit(data_folder.c_str());
  morva_media_kit::MorvaMediaKit::SetTraceLog((data_folder + kPlayerKitLogFileName).c_str(),
                                              morva_media_kit::kLogInfo);
}

void DropLogging() {
  log4cplus::initialize();
  log4cplus::Logger root = log4cplus::Logger::getRoot();
  // A repeated call finds the appender by its name and adds no second one.
  if (root.getAppender(kDropAppenderName)) return;
  log4cplus::SharedAppenderPtr drop(new log4cplus::NullAppender);
  drop->setName(kDropAppenderName);
  root.addAppender(drop);
}

}  // namespace client
