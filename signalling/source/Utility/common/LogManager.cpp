#include "Utility/common/LogManager.h"

#include <spdlog/sinks/daily_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

namespace vantor {

LogManager& LogManager::instance() {
  static LogManager manager;
  return manager;
}

std::string LogManager::pattern() const {
  std::lock_guard<std::mutex> guard(lock_);
  return pattern_;
}

void LogManager::init(int level, bool console, const std::string& daily_file_path, bool full_pattern) {
  std::lock_guard<std::mutex> guard(lock_);
  if (console) sinks_.push_back(std::make_shared<spdlog::sinks::stdout_color_sink_mt>());
  if (!daily_file_path.empty()) {
    sinks_.push_back(std::make_shared<spdlog::sinks::daily_file_sink_mt>(daily_file_path, kDailyRotationHour,
                                                                           kDailyRotationMinute));
  }
  default_logger_ = std::make_shared<spdlog::logger>("Logger", sinks_.begin(), sinks_.end());
  default_logger_->set_level(spdlog::level::err);
  pattern_ = full_pattern ? kFullPattern : kShortPattern;
  default_logger_->set_pattern(pattern_);
  default_logger_->flush_on(spdlog::level::err);
  spdlog::flush_every(std::chrono::seconds(kFlushIntervalSeconds));
  level_ = level;
  enabled_ = true;
}

std::shared_ptr<spdlog::logger> LogManager::getLogger(const std::string& category) {
  if (auto existing = spdlog::get(category)) return existing;
  std::lock_guard<std::mutex> guard(lock_);
  // Another thread may have made it while we waited.
  if (auto existing = spdlog::get(category)) return existing;
  if (sinks_.empty()) sinks_.push_back(std::make_shared<spdlog::sinks::stdout_color_sink_mt>());
  auto tap = std::make_shared<spdlog::sinks::dist_sink_mt>();
  std::vector<spdlog::sink_ptr> sinks = sinks_;
  sinks.push_back(tap);
  auto logger = std::make_shared<spdlog::logger>(category, sinks.begin(), sinks.end());
  logger->set_level(static_cast<spdlog::level::level_enum>(level_));
  logger->flush_on(spdlog::level::err);
  if (!pattern_.empty()) logger->set_pattern(pattern_);
  loggers_.push_back(logger);
  taps_[category] = tap;
  spdlog::register_logger(logger);
  return logger;
}

std::shared_ptr<spdlog::sinks::dist_sink_mt> LogManager::tap(const std::string& category) {
  getLogger(category);
  std::lock_guard<std::mutex> guard(lock_);
  auto it = taps_.find(category);
  if (it != taps_.end()) return it->second;
  // A logger made outside the manager: a tap that reaches nothing.
  return std::make_shared<spdlog::sinks::dist_sink_mt>();
}

void LogManager::shutdown() {
  std::lock_guard<std::mutex> guard(lock_);
  enabled_ = false;
  for (auto& logger : loggers_) {
    logger->flush();
    spdlog::drop(logger->name());
  }
  loggers_.clear();
  taps_.clear();
  if (default_logger_) default_logger_->flush();
}

}  // namespace vantor
