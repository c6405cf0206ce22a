/*
 * Runs queued uploads, each on a thread of its own, and reports on them through one callable. Once
 * start has made it, the worker scans the list that addTask fills and gives tasks near the front
 * an uploader. Upload threads come back through OnProgress and OnComplete, the latter taking its
 * task off the list. One mutex guards tasks, callable and counters, and running_ lets the
 * destructor outwait uploads whose tasks are already gone.
 */
#include "native/http/HttpUpLoadManager.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include "native/http/CurlGlobal.h"

namespace vantor {

namespace {

log4cplus::Logger Logger() { return log4cplus::Logger::getInstance("HttpUpLoadManager"); }

// The id travels as the pointer's value itself; there is nothing behind it to dereference.
int TaskId(void* userData) { return static_cast<int>(reinterpret_cast<intptr_t>(userData)); }

}  // namespace

HttpUpLoadManager* HttpUpLoadManager::GetInstance() {
  static HttpUpLoadManager instance;
  return &instance;
}

HttpUpLoadManager::HttpUpLoadManager() {
  // libcurl's clean-up at exit must come after this manager's end.
  http::EnsureCurlGlobal();
}

HttpUpLoadManager::~HttpUpLoadManager() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    stop_ = true;
  }
  wake_.notify_all();
  if (worker_ && worker_->joinable()) worker_->join();
  std::unique_lock<std::mutex> guard(lock_);
  // Destroying an uploader cancels it without joining its thread, so this cannot block on an
  // OnComplete that is waiting for the lock.
  for (auto& task : tasks_) task.uploader.reset();
  tasks_.clear();
  // The wait gives up the lock so that each OnComplete can lower running_; callback_ stays set
  // until then for the last reports.
  ended_.wait(guard, [this] { return running_ == 0; });
  callback_ = nullptr;
}

void HttpUpLoadManager::setMaxUploads(int count) {
  std::lock_guard<std::mutex> guard(lock_);
  max_uploads_ = count;
}

void HttpUpLoadManager::setCallback(Callback callback) {
  std::lock_guard<std::mutex> guard(lock_);
  callback_ = std::move(callback);
}

int HttpUpLoadManager::addTask(_upload_task task) {
  int id;
  {
    std::lock_guard<std::mutex> guard(lock_);
    task.uploader.reset();
    task.id = id = ++last_id_;
    tasks_.push_back(std::move(task));
    woken_ = true;
  }
  wake_.notify_all();
  return id;
}

void HttpUpLoadManager::cancelTask(int id) {
  std::lock_guard<std::mutex> guard(lock_);
  for (auto it = tasks_.begin(); it != tasks_.end(); ++it) {
    if (it->id != id) continue;
    if (it->uploader) {
      it->uploader->cancel();
      it->uploader.reset();
    }
    // running_ is left alone: a started upload still ends in OnComplete, which finds no task but
    // reports and counts down.
    tasks_.erase(it);
    return;
  }
}

void HttpUpLoadManager::start() {
  std::lock_guard<std::mutex> guard(lock_);
  if (worker_) return;
  worker_ = std::make_unique<std::thread>([this] { upload_proc(); });
}

void HttpUpLoadManager::cancelAll() {
  std::lock_guard<std::mutex> guard(lock_);
  for (auto& task : tasks_) {
    if (!task.uploader) continue;
    task.uploader->cancel();
    task.uploader.reset();
  }
  tasks_.clear();
}

void HttpUpLoadManager::upload_proc() {
  std::unique_lock<std::mutex> guard(lock_);
  while (!stop_) {
    // A finished upload does not set woken_, so its place is filled after the next addTask or when
    // this wait times out.
    wake_.wait_for(guard, kWorkerWait, [this] { return stop_ || woken_; });
    woken_ = false;
    if (stop_) break;
    int i = 0;
    for (auto& task : tasks_) {
      // Only the first max_uploads_ places may start: with 3, indexes 0 to 2 are candidates, later
      // ones are passed over, and the scan stops after seven entries. Erased tasks let later ones
      // move up.
      if (i > 2 * max_uploads_) break;
      if (i++ >= max_uploads_ || task.uploader) continue;
      LOG4CPLUS_INFO(Logger(), "will start upload " << task.url);
      auto uploader = std::make_unique<HttpUploader>();
      if (callback_) callback_(task.id, kUploading, 1, 0);
      uploader->setParams({{"folderId", task.folderId},
                           {"classId", task.classId},
                           {"userId", task.userId},
                           {"schoolId", task.schoolId},
                           {"auth", task.auth},
                           {"fileName", task.fileName}});
      uploader->setUserData(task.id);
      uploader->setUrl(task.url);
      uploader->setProgressCallback(
          [this](int64_t total, int64_t sent, void* userData) { return OnProgress(total, sent, userData); });
      uploader->setCompleteCallback(
          [this](int uploaderId, bool success, void* userData) { OnComplete(uploaderId, success, userData); });
      uploader->setFilePath(task.filePath);
      ++running_;
      uploader->perform(1);
      // The lock, held for the whole pass, keeps even an upload that ends at once out of
      // OnComplete's search until its uploader is stored.
      task.uploader = std::move(uploader);
    }
  }
}

HttpUpLoadManager::Callback HttpUpLoadManager::CurrentCallback() {
  std::lock_guard<std::mutex> guard(lock_);
  return callback_;
}

int HttpUpLoadManager::OnProgress(int64_t total, int64_t sent, void* userData) {
  if (Callback callback = CurrentCallback()) callback(TaskId(userData), kUploading, total, sent);
  return 0;
}

void HttpUpLoadManager::OnComplete(int, bool success, void* userData) {
  const int id = TaskId(userData);
  Callback callback;
  {
    std::lock_guard<std::mutex> guard(lock_);
    callback = callback_;
    for (auto it = tasks_.begin(); it != tasks_.end(); ++it) {
      if (it->id != id) continue;
      it->uploader.reset();
      tasks_.erase(it);
      break;
    }
  }
  if (callback) callback(id, success ? kFinished : kFailed, -1, -1);
  std::lock_guard<std::mutex> guard(lock_);
  // Lowered only after the callable has returned, so the destructor cannot finish while it runs;
  // notifying under the lock keeps ended_ alive through the call.
  --running_;
  ended_.notify_all();
}

}  // namespace vantor
