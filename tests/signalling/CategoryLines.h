// What one named logger of the SDK's log manager writes while the object
// lives; the manager is started for it when it is off, and shut again, and
// the logger's level is put back.
#pragma once

#include <spdlog/sinks/base_sink.h>

#include <memory>
#include <mutex>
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
    sink_ = std::make_shared<TextSink>();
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
    return sink_->Text();
  }
  bool Has(const std::string& part) { return Text().find(part) != std::string::npos; }

 private:
  // The SDK's threads write while the test reads: the text is read under
  // the sink's own lock, or a growing buffer is read as it moves.
  class TextSink : public spdlog::sinks::base_sink<std::mutex> {
   public:
    std::string Text() {
      std::lock_guard<std::mutex> lock(mutex_);
      return text_;
    }

   protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
      spdlog::memory_buf_t formatted;
      formatter_->format(msg, formatted);
      text_.append(formatted.data(), formatted.size());
    }
    void flush_() override {}

   private:
    std::string text_;
  };


  bool started_ = false;
  spdlog::level::level_enum level_ = spdlog::level::trace;
  std::shared_ptr<spdlog::logger> logger_;
  std::shared_ptr<spdlog::sinks::dist_sink_mt> tap_;
  std::shared_ptr<TextSink> sink_;
};

}  // namespace qortest
