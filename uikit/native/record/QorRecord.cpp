#include "native/record/QorRecord.h"

#include <mutex>

namespace record {
namespace {

std::mutex& Lock() {
  static std::mutex lock;
  return lock;
}
std::vector<std::string>& Made() {
  static auto* calls = new std::vector<std::string>;
  return *calls;
}
void Note(std::string call) {
  std::lock_guard<std::mutex> guard(Lock());
  Made().push_back(std::move(call));
}

}  // namespace

void initRecord() { Note("initRecord"); }
void startRecord(uint64_t classId) { Note("startRecord " + std::to_string(classId)); }
void stopRecord(bool flag) { Note(std::string("stopRecord ") + (flag ? "1" : "0")); }
void unitRecord() { Note("unitRecord"); }

std::vector<std::string> Calls() {
  std::lock_guard<std::mutex> guard(Lock());
  return Made();
}

void ClearCalls() {
  std::lock_guard<std::mutex> guard(Lock());
  Made().clear();
}

}  // namespace record
