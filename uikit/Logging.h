#pragma once
// The kit's log in the renderer process, and the clean-up of old files that
// comes before it.

#include <chrono>
#include <filesystem>
#include <string>

namespace client {

// Age limits of the clean-up.
inline constexpr std::chrono::hours kDataFolderLogAge{72};
inline constexpr std::chrono::hours kRecordFolderAge{336};
// The kit log's rolling limits.
inline constexpr long kLogFileMaxSize = 104857600;
inline constexpr int kLogFileBackups = 5;
inline constexpr char kLogPattern[] = "%D{%y/%m/%d %H:%M:%S.%Q} [%t] %-5p %c{3} %x -  %m;line:%L %n";

// Deletes old logs in the data folder, old entries in the record folder and
// the whole course folder; every failure is ignored.
void CleanOldLogs();
// The same on explicit folders and clock reading (folders end with "/").
void CleanOldLogsIn(const std::string& data_folder, const std::string& record_folder,
                    const std::string& course_folder, std::filesystem::file_time_type now);
// Whether a data-folder entry's file name is one of the kit's logs.
bool IsLogFileName(const std::string& name);

// Root logger to the rolling file "QorUiKit.log" in the data folder; points
// the speech-evaluation wrapper at the data folder.
void InitLogging();
// Gives the root logger an appender that writes nothing, for processes
// whose log statements are dropped.
void DropLogging();

}  // namespace client
