#include "native/tavla/TavlaMgr.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <chrono>
#include <mutex>

#include "native/ModuleLoggers.h"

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

namespace H5Course {

int ShareH5TavlaDoc(const char* doc, int pageTotal, int page) {
  client::tavla::Note("ShareH5TavlaDoc " + std::string(doc ? doc : "") + " " + std::to_string(pageTotal) + " " +
                      std::to_string(page));
  return 0;
}

// The whiteboard library is not in the kit yet: the request is recorded.
void H5CourseRequestSync(int userId, int classId) {
  client::tavla::Note("H5CourseRequestSync " + std::to_string(userId) + " " + std::to_string(classId));
}

CTransferMgr* CTransferMgr::GetInstance() {
  static auto* manager = new CTransferMgr;
  return manager;
}

void CTransferMgr::TransferMsg(int64_t, bool whiteboard, const char* json, bool queued) {
  client::tavla::Note(std::string("TransferMsg ") + (whiteboard ? "1 " : "0 ") + (queued ? "1 " : "0 ") +
                      (json ? json : ""));
}

namespace {
log4cplus::Logger TransferLogger() { return log4cplus::Logger::getInstance(client::logger_names::kTransferManager); }
}  // namespace

void CTransferMgr::Initialize(int interval_ms) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    interval_ms_ = interval_ms;
    stop_ = false;
  }
  std::lock_guard<std::mutex> guard(thread_lock_);
  if (thread_.joinable()) {
    LOG4CPLUS_DEBUG(TransferLogger(), "TransferManager is workking");
    return;
  }
  LOG4CPLUS_DEBUG(TransferLogger(), "TransferManager start work");
  thread_ = std::thread(&CTransferMgr::NativeToJsOnTime, this);
}

void CTransferMgr::StopThread() {
  std::lock_guard<std::mutex> guard(lock_);
  stop_ = true;
  wake_.notify_all();
}

void CTransferMgr::WaitThreadExit() {
  {
    std::lock_guard<std::mutex> guard(thread_lock_);
    if (thread_.joinable()) thread_.join();
  }
  LOG4CPLUS_DEBUG(TransferLogger(), "Stop transferMsg");
}

bool CTransferMgr::IsWorking() {
  std::lock_guard<std::mutex> guard(thread_lock_);
  return thread_.joinable();
}

// Page delivery of the queued messages comes with the H5 courseware bridge;
// the thread keeps its cycle and its stop.
void CTransferMgr::NativeToJsOnTime() {
  std::unique_lock<std::mutex> guard(lock_);
  while (!stop_) wake_.wait_for(guard, std::chrono::milliseconds(interval_ms_), [this] { return stop_; });
}

}  // namespace H5Course
