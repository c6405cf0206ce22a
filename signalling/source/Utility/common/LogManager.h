// Category loggers over spdlog. Disabled until init(); call sites test
// isEnabled() before composing a line, so a disabled manager costs one load.
#pragma once

#include <spdlog/sinks/dist_sink.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vantor {

class LogManager {
 public:
  static constexpr const char* kFullPattern = "%D %T:%e %5t %L: [%10n] %v ; (%s:%#)";
  static constexpr const char* kShortPattern = "%t [%D %T:%e][%^%7l%$][%10n] %v (%! %s:%#)";
  // Hour and minute at which the daily file starts anew.
  static constexpr int kDailyRotationHour = 23;
  static constexpr int kDailyRotationMinute = 59;
  static constexpr int kFlushIntervalSeconds = 3;

  // Built on first use; lives until the process ends.
  static LogManager& instance();

  bool isEnabled() const { return enabled_.load(std::memory_order_relaxed); }
  // Creates the category on first use; never null.
  std::shared_ptr<spdlog::logger> getLogger(const std::string& category);
  // A sink of the category that takes further sinks while it logs (a
  // logger's own sinks must not change once other threads write to it).
  std::shared_ptr<spdlog::sinks::dist_sink_mt> tap(const std::string& category);
  void init(int level, bool console, const std::string& daily_file_path, bool full_pattern);
  void shutdown();

  std::string pattern() const;

 private:
  LogManager() = default;

  std::shared_ptr<spdlog::logger> default_logger_;
  std::vector<std::shared_ptr<spdlog::logger>> loggers_;
  std::map<std::string, std::shared_ptr<spdlog::sinks::dist_sink_mt>> taps_;
  std::vector<spdlog::sink_ptr> sinks_;
  int level_ = 2;
  std::string pattern_;
  mutable std::mutex lock_;
  std::atomic<bool> enabled_{false};
};

}  // namespace vantor

// Logs a category line when the manager is on and the category takes the level.
#define QUV_CATEGORY_LOG(category, lvl, ...)                                                         \
  do {                                                                                               \
    if (::vantor::LogManager::instance().isEnabled()) {                                              \
      auto quv_logger_ = ::vantor::LogManager::instance().getLogger(category);                       \
      if (quv_logger_->should_log(lvl))                                                              \
        quv_logger_->log(spdlog::source_loc{__FILE__, __LINE__, __FUNCTION__}, lvl, __VA_ARGS__);    \
    }                                                                                                \
  } while (0)
