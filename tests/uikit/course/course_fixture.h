#pragma once
// Shared pieces of the course-share tests: a temporary data folder, the
// class record's identity, the sqlite3 program and a log capture.

#include <log4cplus/appender.h>
#include <log4cplus/logger.h>
#include <log4cplus/spi/loggingevent.h>

#include <array>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "business/CBusiDataMgr.h"
#include "native/course/LocalDbMgr.h"
#include "qortest_temp_dir.h"

namespace coursetest {

// Output of the sqlite3 program run on `db` with one statement.
inline std::string Sql(const std::string& db, const std::string& statement) {
  std::string command = "sqlite3 '" + db + "' \"" + statement + "\" 2>&1";
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "popen failed";
  std::array<char, 512> buffer;
  size_t n;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
  pclose(pipe);
  return out;
}

inline void SetClass(uint64_t class_id, const std::string& code, const std::string& user) {
  client::CBusiDataMgr* busi = client::CBusiDataMgr::GetInstance();
  busi->SetClassId(class_id);
  busi->SetClassCode(code);
  busi->SetUserId(user);
}

class Capture : public log4cplus::Appender {
 public:
  ~Capture() override { destructorImpl(); }
  void close() override {}
  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> guard(lock_);
    return lines_;
  }
  bool Has(const std::string& part) {
    for (const std::string& line : Lines()) {
      if (line.find(part) != std::string::npos) return true;
    }
    return false;
  }
  // The names of the loggers that wrote lines holding `part`, in order.
  std::vector<std::string> LoggersOf(const std::string& part) {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<std::string> names;
    for (size_t i = 0; i < lines_.size(); ++i) {
      if (lines_[i].find(part) != std::string::npos) names.push_back(loggers_[i]);
    }
    return names;
  }

 protected:
  void append(const log4cplus::spi::InternalLoggingEvent& event) override {
    std::lock_guard<std::mutex> guard(lock_);
    lines_.push_back(event.getMessage());
    loggers_.push_back(event.getLoggerName());
  }

 private:
  std::mutex lock_;
  std::vector<std::string> lines_;
  std::vector<std::string> loggers_;
};

// Captures one logger at debug level while alive.
class LogCapture {
 public:
  explicit LogCapture(const char* name) : logger_(log4cplus::Logger::getInstance(name)) {
    level_ = logger_.getLogLevel();
    logger_.setLogLevel(log4cplus::DEBUG_LOG_LEVEL);
    logger_.addAppender(appender_);
  }
  ~LogCapture() {
    logger_.removeAppender(appender_);
    logger_.setLogLevel(level_);
  }
  Capture* operator->() { return static_cast<Capture*>(appender_.get()); }

 private:
  log4cplus::Logger logger_;
  log4cplus::SharedAppenderPtr appender_{new Capture};
  log4cplus::LogLevel level_;
};

// A fresh database in a temporary data folder, opened for class 7 "c1" u1.
class DbFixture {
 public:
  DbFixture() {
    SetClass(7, "c1", "u1");
    Open();
  }
  ~DbFixture() { db()->Close(); }
  int Open() { return db()->Open(folder(), "dbqor.db"); }
  std::string folder() const { return dir_.path() + "/"; }
  std::string file() const { return dir_.path() + "/db/dbqor.db"; }
  static client::LocalDbMgr* db() { return client::LocalDbMgr::GetInstance(); }

 private:
  qortest::TempDir dir_;
};

}  // namespace coursetest
