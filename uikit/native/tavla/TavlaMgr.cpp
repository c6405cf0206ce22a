#include "native/tavla/TavlaMgr.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <mutex>

namespace client {
namespace tavla {
namespace {
std::mutex& Lock() {
  static auto* lock = new std::mutex;
  return *lock;
}
std::vector<std::string>& Lines() {
  static auto* lines = new std::vector<std::string>;
  return *lines;
}
}  // namespace

void Note(const std::string& line) {
  std::lock_guard<std::mutex> guard(Lock());
  Lines().push_back(line);
}

std::vector<std::string> Calls() {
  std::lock_guard<std::mutex> guard(Lock());
  return Lines();
}

void ClearCalls() {
  std::lock_guard<std::mutex> guard(Lock());
  Lines().clear();
}

void SetBoardBackground(int id, const char* name, int page, float style) {
  Note("SetBoardBackground " + std::to_string(id) + " " + (name ? name : "") + " " + std::to_string(page) + " " +
       std::to_string(static_cast<int>(style)));
}

void NotifyLocalDocImageStatusCanvas(const char* path, int page) {
  Note("NotifyLocalDocImageStatusCanvas " + std::string(path ? path : "") + " " + std::to_string(page));
}

void NotifyLocalDocImageStatus(const char* path, int page, int status) {
  Note("notifyLocalDocImageStatus " + std::string(path ? path : "") + " " + std::to_string(page) + " " +
       std::to_string(status));
}

}  // namespace tavla

TavlaMgr* TavlaMgr::GetInstance() {
  static auto* manager = new TavlaMgr;
  return manager;
}

void TavlaMgr::ShowDoc(const char* doc, int pageCount, int kind, int page) {
  tavla::Note("ShowDoc " + std::string(doc ? doc : "") + " " + std::to_string(pageCount) + " " +
              std::to_string(kind) + " " + std::to_string(page));
}

// No whiteboard room is joined through this manager yet: nothing to leave.
bool TavlaMgr::LeaveRoom() {
  tavla::Note("LeaveRoom");
  return false;
}

int TavlaMgr::PrepareClass(bool on) {
  tavla::Note(std::string("PrepareClass ") + (on ? "1" : "0"));
  return 0;
}

void TavlaMgr::GotoPage(int page) { tavla::Note("GotoPage " + std::to_string(page)); }

}  // namespace client
