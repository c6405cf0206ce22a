#pragma once
// The adapter's own daily log, AdapterInterface.log, on the root logger.

#include <log4cplus/appender.h>

#include <mutex>
#include <string>

namespace vantor {

class CLogManager {
 public:
  // Made on first use.
  static CLogManager* GetInstance();
  // Closes the log when it was set up; nothing without a singleton.
  static void DestroyInstance();

  // The file goes into the path's directory (up to its last "/", else its
  // last "\"; "./" without either). An empty path changes nothing.
  void SetLogFilePath(const std::string& path);
  void SetLevel(unsigned int level);
  // Sets the log up once while the singleton lives; later calls do nothing.
  void Init();

  std::string LogFilePath();
  // The directory part of `path` with "/" separators, ending in "/".
  static std::string DirectoryOf(const std::string& path);

 private:
  CLogManager() = default;
  ~CLogManager();

  std::mutex lock_;
  std::string file_;         // guarded by lock_
  unsigned int level_ = 0;   // guarded by lock_
  bool initialised_ = false; // guarded by lock_
  log4cplus::SharedAppenderPtr appender_;
};

}  // namespace vantor
