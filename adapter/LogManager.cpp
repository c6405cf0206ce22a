/*
 * Keeps one appender with a daily file pattern on the log4cplus root logger, owned by a
 * process-wide singleton. A path and a non-zero level must both be stored before Init, which reads
 * them once to build the appender. Values stored after a successful Init change nothing until
 * DestroyInstance has run and a new singleton is set up.
 */
#include "LogManager.h"

#include <log4cplus/fileappender.h>
#include <log4cplus/initializer.h>
#include <log4cplus/layout.h>
#include <log4cplus/logger.h>

#include <algorithm>
#include <atomic>
#include <memory>

namespace vantor {
namespace {

constexpr const char* kFileName = "AdapterInterface.log";
constexpr const char* kPattern = "%D{%y/%m/%d %H:%M:%S.%Q} [%t] %-5p %c{3} %x -  %m %n";

std::mutex g_instance_lock;
CLogManager* g_instance = nullptr;  // guarded by g_instance_lock

}  // namespace

CLogManager* CLogManager::GetInstance() {
  std::lock_guard<std::mutex> guard(g_instance_lock);
  if (!g_instance) g_instance = new CLogManager;
  return g_instance;
}

void CLogManager::DestroyInstance() {
  CLogManager* instance = nullptr;
  {
    std::lock_guard<std::mutex> guard(g_instance_lock);
    std::swap(instance, g_instance);
  }
  // Deleted outside the lock, so closing the file doesn't hold up GetInstance, which may already
  // be making a new singleton.
  delete instance;
}

// Only the adapter's own appender goes: the kit's loggers share the library.
CLogManager::~CLogManager() {
  if (!initialised_ || !appender_) return;
  // Detached before it is closed, so the root logger stops handing it events first.
  log4cplus::Logger::getRoot().removeAppender(appender_);
  appender_->close();
}

std::string CLogManager::DirectoryOf(const std::string& path) {
  size_t cut = path.rfind('/');
  // A backslash counts only when there is no "/": "a\b/c.log" gives "a/b/", "a\b.log" gives "a/".
  if (cut == std::string::npos) cut = path.rfind('\\');
  if (cut == std::string::npos) return "./";
  std::string dir = path.substr(0, cut + 1);
  std::replace(dir.begin(), dir.end(), '\\', '/');
  return dir;
}

void CLogManager::SetLogFilePath(const std::string& path) {
  if (path.empty()) return;
  std::lock_guard<std::mutex> guard(lock_);
  file_ = DirectoryOf(path) + kFileName;
}

void CLogManager::SetLevel(unsigned int level) {
  std::lock_guard<std::mutex> guard(lock_);
  level_ = level;
}

std::string CLogManager::LogFilePath() {
  std::lock_guard<std::mutex> guard(lock_);
  return file_;
}

void CLogManager::Init() {
  std::lock_guard<std::mutex> guard(lock_);
  if (initialised_) return;
  log4cplus::initialize();
  // This return leaves initialised_ false, so a later Init can still succeed once both values are
  // there.
  if (level_ == 0 || file_.empty()) return;
  // Kept under its name on closing: the daily pattern names only later files.
  appender_ = log4cplus::SharedAppenderPtr(new log4cplus::TimeBasedRollingFileAppender(
      file_, "%y-%m-%d.log", 30, false, true, false, false));
  appender_->setName("Vantor");
  appender_->setLayout(std::unique_ptr<log4cplus::Layout>(new log4cplus::PatternLayout(kPattern)));
  log4cplus::Logger root = log4cplus::Logger::getRoot();
  root.addAppender(appender_);
  // The stored level only switches the log on; the root logger passes everything from TRACE up,
  // whether the level is 1 or 50.
  root.setLogLevel(log4cplus::TRACE_LOG_LEVEL);
  initialised_ = true;
}

}  // namespace vantor
