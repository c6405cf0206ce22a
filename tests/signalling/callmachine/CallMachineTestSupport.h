// Helpers of the call state machine's device, sharing and recording tests.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "call/QuvCallStateMachine.h"

namespace callmachinetest {

using namespace std::chrono_literals;
using vantor::QuvCallStateMachine;
using vantor::Quvcallsession;

// Waits for the condition; only the test's own time-out bounds it.
inline bool WaitFor(const std::function<bool()>& condition) {
  const auto end = std::chrono::steady_clock::now() + 120s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

// The engine's own trace lines, from any engine thread.
class EngineLines {
 public:
  static void Hook(const char* line) {
    std::lock_guard<std::mutex> guard(Lock());
    Lines().emplace_back(line != nullptr ? line : "");
  }
  static std::vector<std::string> Take() {
    std::lock_guard<std::mutex> guard(Lock());
    std::vector<std::string> out;
    out.swap(Lines());
    return out;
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

inline bool HasLine(const std::vector<std::string>& lines, const std::string& text) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

// The machine with the messages its call-event thread took, by call id.
class ShareMachine : public QuvCallStateMachine {
 public:
  ShareMachine() : QuvCallStateMachine(nullptr) {}
  ~ShareMachine() override { Stop(); }
  Quvcallsession* PrehandleMessage(vantor::CallMsg& msg) override {
    {
      std::lock_guard<std::mutex> guard(lock_);
      taken_.emplace_back(msg.m_callid, msg.GetId());
    }
    return QuvCallStateMachine::PrehandleMessage(msg);
  }
  // The ids taken for the call among `wanted`, in order, once `count` are in.
  std::vector<int> Taken(const std::string& callid, std::vector<int> wanted, size_t count) {
    std::vector<int> ids;
    WaitFor([&] {
      ids.clear();
      std::lock_guard<std::mutex> guard(lock_);
      for (const auto& t : taken_) {
        if (t.first == callid && std::find(wanted.begin(), wanted.end(), t.second) != wanted.end()) {
          ids.push_back(t.second);
        }
      }
      return ids.size() >= count;
    });
    return ids;
  }

 private:
  std::mutex lock_;
  std::vector<std::pair<std::string, int>> taken_;
};

}  // namespace callmachinetest
