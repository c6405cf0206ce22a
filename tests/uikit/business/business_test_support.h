/*
 * Records what callbacks and loggers deliver, so that a test can assert on it afterwards.
 * Deliveries may come from any thread: each recorder appends under its own mutex, and readers get
 * a copy of the list, which stays valid while more entries arrive. The business receiver and the
 * log capture also signal a condition variable, so a test can block until something has arrived
 * instead of sleeping. The log capture is attached to its logger for exactly its own lifetime.
 */
#pragma once
// Receivers and a log capture for the business bridge's tests.

#include <log4cplus/appender.h>
#include <log4cplus/logger.h>
#include <log4cplus/spi/loggingevent.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "business/IBusiness.h"
#include "business/IInterActiveBusiness.h"

namespace businesstest {

struct Event {
  std::string name, json;
  int code = 0, serial = 0;
};

class Receiver : public IBusiness {
 public:
  void OnResponse(const char* name, const char* json, int code, int serial) override {
    std::lock_guard<std::mutex> guard(lock_);
    // A null pointer is stored as the text "(null)", because building a std::string from null is
    // undefined; a test can thus tell null from an empty string.
    events_.push_back({name ? name : "(null)", json ? json : "(null)", code, serial});
    changed_.notify_all();
  }
  // Waits until n events arrived (a failing test gives up after a minute).
  bool WaitForEvents(size_t n) {
    std::unique_lock<std::mutex> guard(lock_);
    // The predicate is tested before the first sleep, so events that came earlier count too: with
    // one event held, n = 2 waits for one more. The result is false when the minute runs out.
    return changed_.wait_for(guard, std::chrono::seconds(60), [&] { return events_.size() >= n; });
  }
  std::vector<Event> Events() {
    std::lock_guard<std::mutex> guard(lock_);
    return events_;
  }
  void Clear() {
    std::lock_guard<std::mutex> guard(lock_);
    events_.clear();
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<Event> events_;
};

class InteractionReceiver : public IInterActiveBusiness {
 public:
  void InterActiveNotify(const char* name, const char* json, int code) override {
    std::lock_guard<std::mutex> guard(lock_);
    // A notification carries no serial, so -2 marks it in the list it shares with responses. Both
    // strings must be non-null here.
    events_.push_back({name, json, code, -2});
  }
  void InterActiveResponse(const char* name, int serial, const char* json, int code) override {
    std::lock_guard<std::mutex> guard(lock_);
    events_.push_back({name, json, code, serial});
  }
  std::vector<Event> Events() {
    std::lock_guard<std::mutex> guard(lock_);
    return events_;
  }

 private:
  std::mutex lock_;
  std::vector<Event> events_;
};

// Lines of one logger, each with the thread that wrote it.
class LogCapture {
 public:
  explicit LogCapture(const char* logger) : logger_(log4cplus::Logger::getInstance(logger)) {
    // Loggers are shared by name, so the old level is kept for the destructor to restore before
    // DEBUG is forced on.
    level_ = logger_.getLogLevel();
    logger_.setLogLevel(log4cplus::DEBUG_LOG_LEVEL);
    logger_.addAppender(appender_);
  }
  ~LogCapture() {
    logger_.removeAppender(appender_);
    logger_.setLogLevel(level_);
  }
  // Lines written by the calling thread.
  std::vector<std::string> Mine() { return Appender()->Lines(std::this_thread::get_id(), true); }
  std::vector<std::string> All() { return Appender()->Lines({}, false); }
  bool MineHas(const std::string& text) {
    for (const std::string& line : Mine()) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }
  bool AnyHas(const std::string& text) {
    for (const std::string& line : All()) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }
  // Waits for a line holding `text` from any thread.
  bool WaitFor(const std::string& text) { return Appender()->WaitFor(text); }

 private:
  class Capture : public log4cplus::Appender {
   public:
    // log4cplus needs this call in the most derived destructor, since it calls the virtual
    // close().
    ~Capture() override { destructorImpl(); }
    void close() override {}
    std::vector<std::string> Lines(std::thread::id thread, bool only) {
      std::lock_guard<std::mutex> guard(lock_);
      std::vector<std::string> out;
      for (const auto& [id, line] : lines_) {
        if (!only || id == thread) out.push_back(line);
      }
      return out;
    }
    bool WaitFor(const std::string& text) {
      std::unique_lock<std::mutex> guard(lock_);
      return changed_.wait_for(guard, std::chrono::seconds(60), [&] {
        for (const auto& entry : lines_) {
          if (entry.second.find(text) != std::string::npos) return true;
        }
        return false;
      });
    }

   protected:
    void append(const log4cplus::spi::InternalLoggingEvent& event) override {
      std::lock_guard<std::mutex> guard(lock_);
      // Appending happens on the thread that logs, so this id is the writer's; Lines compares it
      // to pick one thread's output.
      lines_.emplace_back(std::this_thread::get_id(), event.getMessage());
      changed_.notify_all();
    }

   private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::pair<std::thread::id, std::string>> lines_;
  };
  Capture* Appender() { return static_cast<Capture*>(appender_.get()); }

  log4cplus::Logger logger_;
  log4cplus::SharedAppenderPtr appender_{new Capture};
  log4cplus::LogLevel level_ = log4cplus::NOT_SET_LOG_LEVEL;
};

}  // namespace businesstest
