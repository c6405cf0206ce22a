#include "native/http/HttpDownLoadManager.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

namespace vantor {

HttpDownLoadManager* HttpDownLoadManager::GetInstance() {
  static auto* manager = new HttpDownLoadManager;
  return manager;
}

void HttpDownLoadManager::setDownloadPath(const std::string& folder) {
  std::lock_guard<std::mutex> guard(lock_);
  folder_ = folder;
}

void HttpDownLoadManager::setSpeedLimit(int bytesPerSecond) {
  LOG4CPLUS_INFO(log4cplus::Logger::getInstance("HttpDownLoadManager"), "setSpeedLimity " << bytesPerSecond);
  std::lock_guard<std::mutex> guard(lock_);
  speed_limit_ = bytesPerSecond;
}

void HttpDownLoadManager::setTaskCallback(TaskCallback callback) {
  std::lock_guard<std::mutex> guard(lock_);
  callback_ = std::move(callback);
}

unsigned HttpDownLoadManager::addTask(std::shared_ptr<_task_info> task) {
  if (!task) return 0;
  if (task->folder.empty() || task->folder.back() != '\\') task->folder += '\\';
  if (task->url.empty() || task->fileName.empty()) return 0;
  std::lock_guard<std::mutex> guard(lock_);
  task->id = next_id_++;
  tasks_.push_back(task);
  return task->id;
}

void HttpDownLoadManager::pause() {
  std::lock_guard<std::mutex> guard(lock_);
  paused_ = true;
}

void HttpDownLoadManager::resume() {
  std::lock_guard<std::mutex> guard(lock_);
  paused_ = false;
}

std::string HttpDownLoadManager::GetDownloadPath() {
  std::lock_guard<std::mutex> guard(lock_);
  return folder_;
}
int HttpDownLoadManager::GetSpeedLimit() {
  std::lock_guard<std::mutex> guard(lock_);
  return speed_limit_;
}
bool HttpDownLoadManager::IsPaused() {
  std::lock_guard<std::mutex> guard(lock_);
  return paused_;
}
HttpDownLoadManager::TaskCallback HttpDownLoadManager::GetTaskCallback() {
  std::lock_guard<std::mutex> guard(lock_);
  return callback_;
}
std::vector<std::shared_ptr<HttpDownLoadManager::_task_info>> HttpDownLoadManager::Tasks() {
  std::lock_guard<std::mutex> guard(lock_);
  return tasks_;
}
void HttpDownLoadManager::ClearTasks() {
  std::lock_guard<std::mutex> guard(lock_);
  tasks_.clear();
}

// No transfers yet: the work state only.
void HttpDownLoadManager::StartWork() {
  std::lock_guard<std::mutex> guard(lock_);
  working_ = true;
}

void HttpDownLoadManager::StopWork() {
  std::lock_guard<std::mutex> guard(lock_);
  working_ = false;
  tasks_.clear();
}

bool HttpDownLoadManager::IsWorking() {
  std::lock_guard<std::mutex> guard(lock_);
  return working_;
}

}  // namespace vantor
