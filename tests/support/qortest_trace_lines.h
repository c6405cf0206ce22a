// Trace lines handed to a test's log callback, kept until the test takes
// them; shared by every test of the process.
#pragma once

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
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

// A trace line cut into the function, the level word and the message:
// "<tid> <date> <time> <ms> <file:line function,LEVEL> message". A line of
// another form is all message.
struct TraceLine {
  std::string function;
  std::string level;
  std::string message;
};
inline TraceLine SplitTraceLine(const std::string& line) {
  const size_t end = line.find("> ");
  const size_t comma = line.rfind(',', end);
  if (end == std::string::npos || comma == std::string::npos) return {"", "", line};
  const size_t space = line.rfind(' ', comma);
  return {line.substr(space + 1, comma - space - 1), line.substr(comma + 1, end - comma - 1), line.substr(end + 2)};
}
// The calling thread's lines, cut.
inline std::vector<TraceLine> TakeOwnTraceLines() {
  std::vector<TraceLine> lines;
  for (const std::string& line : TraceLines::TakeOwn()) lines.push_back(SplitTraceLine(line));
  return lines;
}

// A function pointer as the trampolines print it ("0x%p").
template <typename Fn>
std::string PointerText(Fn fn) {
  char text[64];
  std::snprintf(text, sizeof text, "0x%p", reinterpret_cast<const void*>(fn));
  return text;
}

inline bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace qortest
