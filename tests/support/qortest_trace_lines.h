// Trace lines handed to a test's log callback, kept until the test takes
// them; shared by every test of the process.
#pragma once

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace qortest {

class TraceLines {
 public:
  static void Capture(const char* line) {
    std::lock_guard<std::mutex> guard(Lock());
    Lines().emplace_back(line != nullptr ? line : "");
  }
  static std::vector<std::string> Take() {
    std::lock_guard<std::mutex> guard(Lock());
    std::vector<std::string> lines;
    lines.swap(Lines());
    return lines;
  }
  // Only the calling thread's lines: a started core's own threads log at
  // any moment. Each line begins with the id of the thread that wrote it.
  static std::vector<std::string> TakeOwn() {
    const long self = syscall(SYS_gettid);
    std::vector<std::string> own;
    for (std::string& line : Take()) {
      if (std::strtol(line.c_str(), nullptr, 10) == self) own.push_back(std::move(line));
    }
    return own;
  }

 private:
  static std::mutex& Lock() {
    static std::mutex lock;
    return lock;
  }
  static std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
  }
};

inline bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace qortest
