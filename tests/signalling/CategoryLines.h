// What one named logger of the SDK's log manager writes while the object
// lives; the manager is started for it when it is off, and shut again, and
// the logger's level is put back.
#pragma once

#include <spdlog/sinks/ostream_sink.h>

#include <memory>
#include <sstream>
#include <string>

#include "Utility/common/LogManager.h"

namespace qortest {

class CategoryLines {
 public:
  explicit CategoryLines(const std::string& category) {
    auto& manager = vantor::LogManager::instance();
    started_ = !manager.isEnabled();
    if (started_) manager.init(0, false, "", true);
    logger_ = manager.getLogger(category);
    tap_ = manager.tap(category);
    sink_ = std::make_shared<spdlog::sinks::ostream_sink_mt>(text_);
    // Through the category's tap: the SDK's threads may be writing to it.
    tap_->add_sink(sink_);
    level_ = logger_->level();
    logger_->set_level(spdlog::level::trace);
  }
  ~CategoryLines() {
    tap_->remove_sink(sink_);
    logger_->set_level(level_);
    if (started_) vantor::LogManager::instance().shutdown();
  }
  CategoryLines(const CategoryLines&) = delete;
  CategoryLines& operator=(const CategoryLines&) = delete;

  std::string Text() {
    logger_->flush();
    return text_.str();
  }
  bool Has(const std::string& part) { return Text().find(part) != std::string::npos; }

 private:
  std::ostringstream text_;
  bool started_ = false;
  spdlog::level::level_enum level_ = spdlog::level::trace;
  std::shared_ptr<spdlog::logger> logger_;
  std::shared_ptr<spdlog::sinks::dist_sink_mt> tap_;
  std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink_;
};

}  // namespace qortest
