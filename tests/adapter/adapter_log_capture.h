// The log4cplus lines of the process while the object lives, as
// "<logger> <message>".
#pragma once

#include <log4cplus/appender.h>
#include <log4cplus/logger.h>
#include <log4cplus/spi/loggingevent.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace adaptertest {

// Hooks an appender onto the root logger for its own lifetime and keeps what arrives in a vector.
// Logging threads append under lock_ and signal changed_; readers take copies or sleep in WaitFor
// until a match turns up. Destruction detaches the sink and restores the root level.
class LogCapture {
 public:
  LogCapture() : appender_(new Sink(this)) {
    log4cplus::Logger root = log4cplus::Logger::getRoot();
    level_ = root.getLogLevel();
    // Loggers that inherit the root's level now pass trace events too; one with its own level
    // keeps it.
    root.setLogLevel(log4cplus::TRACE_LOG_LEVEL);
    root.addAppender(appender_);
  }
  ~LogCapture() {
    log4cplus::Logger root = log4cplus::Logger::getRoot();
    root.removeAppender(appender_);
    root.setLogLevel(level_);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> hold(lock_);
    // A copy, so callers can walk it while other threads go on logging.
    return lines_;
  }
  bool Has(const std::string& piece) {
    for (const std::string& line : Lines())
      if (line.find(piece) != std::string::npos) return true;
    return false;
  }
  // Waits for a line holding `piece`; its index, or -1.
  template <class Duration>
  int WaitFor(const std::string& piece, Duration wait) {
    std::unique_lock<std::mutex> hold(lock_);
    int found = -1;
    // The predicate runs before the first sleep, so lines already captured count; each wake
    // rescans from index 0.
    changed_.wait_for(hold, wait, [&] {
      for (size_t i = 0; i < lines_.size() && found < 0; ++i)
        if (lines_[i].find(piece) != std::string::npos) found = static_cast<int>(i);
      return found >= 0;
    });
    return found;
  }

 private:
  class Sink : public log4cplus::Appender {
   public:
    explicit Sink(LogCapture* owner) : owner_(owner) {}
    // destructorImpl calls the virtual close(), so it must run while this class is still intact.
    ~Sink() override { destructorImpl(); }
    void close() override {}

   protected:
    void append(const log4cplus::spi::InternalLoggingEvent& event) override {
      std::lock_guard<std::mutex> hold(owner_->lock_);
      owner_->lines_.push_back(event.getLoggerName() + " " + event.getMessage());
      owner_->changed_.notify_all();
    }

   private:
    LogCapture* owner_;
  };

  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;  // guarded by lock_
  log4cplus::LogLevel level_;
  log4cplus::SharedAppenderPtr appender_;
};

}  // namespace adaptertest
