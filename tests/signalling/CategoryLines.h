// What one named logger of the SDK's log manager writes while the object
// lives; the manager is started for it when it is off, and shut again.
#pragma once

#include <spdlog/sinks/ostream_sink.h>

#include <algorithm>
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
    sink_ = std::make_shared<spdlog::sinks::ostream_sink_mt>(text_);
    logger_->sinks().push_back(sink_);
    logger_->set_level(spdlog::level::trace);
  }
  ~CategoryLines() {
    logger_->sinks().erase(std::find(logger_->sinks().begin(), logger_->sinks().end(), sink_));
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
  std::shared_ptr<spdlog::logger> logger_;
  std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink_;
};

}  // namespace qortest
