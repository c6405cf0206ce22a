// What the media engine's trace hook receives, kept until a test takes it;
// shared by the tests of one process.
#pragma once

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "QuvMedia.h"
#include "QuvMediaTrace.h"

namespace mediatest {

class HookLines {
 public:
  static int Hook(int, const char* text) {
    std::lock_guard<std::mutex> guard(Lock());
    Lines().emplace_back(text != nullptr ? text : "");
    return 0;
  }
  static std::vector<std::string> Take() {
    std::lock_guard<std::mutex> guard(Lock());
    std::vector<std::string> out;
    out.swap(Lines());
    return out;
  }
  static size_t Count(const std::vector<std::string>& lines, const std::string& part) {
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
      return l.find(part) != std::string::npos;
    }));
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

// Ends whatever engine and trace a test left behind.
inline void ResetEngine() {
  QuvMedia_uninit_video();
  QuvMedia_uninit_audio();
  quvmedia::ResetTraceStateForTest();
  HookLines::Take();
}

}  // namespace mediatest
