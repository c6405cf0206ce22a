#include "native/http/HttpDownLoadManager.h"

#include <curl/curl.h>
#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "helper/KitTimerServer.h"
#include "native/storage/FileSystem.h"
#include "native/http/CurlGlobal.h"
#include "native/http/HttpDownloader.h"

namespace vantor {

namespace {

log4cplus::Logger Logger() { return log4cplus::Logger::getInstance("HttpDownLoadManager"); }

std::atomic<uint32_t> g_next_id{1};

// A folder or file name from the course list may name sub-folders, but may
// not climb out of the download folder. Course folders are written from the
// course's root ("/C_ppt"), which the joined target keeps inside; a file name
// is a name and may not start at a root.
bool StaysInside(const std::string& relative, bool leading_root_allowed) {
  if (relative.empty()) return true;
  if (!leading_root_allowed && (relative.front() == '/' || relative.front() == '\\')) return false;
  if (relative.size() > 1 && relative[1] == ':') return false;
  std::string part;
  std::string text = relative;
  for (char& c : text) {
    if (c == '\\') c = '/';
  }
  size_t begin = 0;
  while (begin <= text.size()) {
    const size_t end = text.find('/', begin);
    part = text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
    if (part == "..") return false;
    if (end == std::string::npos) break;
    begin = end + 1;
  }
  return true;
}

uint64_t RetryDelayMs(int64_t attempts) {
  if (attempts > HttpDownLoadManager::kShortRetryAttempts) return HttpDownLoadManager::kLongRetryDelayMs;
  return attempts <= 1 ? 1 : (uint64_t{1} << (attempts - 1));
}

}  // namespace

HttpDownLoadManager* HttpDownLoadManager::GetInstance() {
  // Never deleted: a retry may fire from the kit's timer thread while the
  // process exits. The worker is stopped at exit, before libcurl's own
  // clean-up, which the constructor registered first.
  static HttpDownLoadManager* manager = [] {
    auto* made = new HttpDownLoadManager;
    std::atexit([] {
      GetInstance()->stop();
      LOG4CPLUS_DEBUG(Logger(), "dtor HttpDownLoadManager");
    });
    return made;
  }();
  return manager;
}

HttpDownLoadManager::HttpDownLoadManager() : CPriorityEventBuffer(kQueueLimit) {
  // libcurl's own exit clean-up must run after this manager's worker ended.
  http::EnsureCurlGlobal();
}

HttpDownLoadManager::~HttpDownLoadManager() { stop(); }

void HttpDownLoadManager::setDownloadPath(const std::string& folder) {
  std::lock_guard<std::mutex> guard(lock_);
  folder_ = folder;
}

void HttpDownLoadManager::setSpeedLimit(int bytesPerSecond) {
  LOG4CPLUS_INFO(Logger(), "setSpeedLimity " << bytesPerSecond);
  std::lock_guard<std::mutex> guard(lock_);
  speed_limit_ = bytesPerSecond;
}

void HttpDownLoadManager::setTaskCallback(TaskCallback callback) {
  std::lock_guard<std::mutex> guard(lock_);
  callback_ = std::move(callback);
}

std::string HttpDownLoadManager::GetDownloadPath() {
  std::lock_guard<std::mutex> guard(lock_);
  return folder_;
}

int HttpDownLoadManager::GetSpeedLimit() {
  std::lock_guard<std::mutex> guard(lock_);
  return speed_limit_;
}

std::vector<std::shared_ptr<HttpDownLoadManager::_task_info>> HttpDownLoadManager::Tasks() {
  std::vector<std::shared_ptr<_task_info>> tasks = Snapshot();
  tasks.erase(std::remove(tasks.begin(), tasks.end(), nullptr), tasks.end());
  std::sort(tasks.begin(), tasks.end(), [](const auto& a, const auto& b) { return a->id < b->id; });
  return tasks;
}

void HttpDownLoadManager::SetRetrySchedulerForTesting(RetryScheduler scheduler) {
  std::lock_guard<std::mutex> guard(lock_);
  retry_ = std::move(scheduler);
}

void HttpDownLoadManager::SetClockForTesting(Clock clock) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    clock_ = std::move(clock);
  }
  // Pauses measured on the clock before mean nothing on this one.
  const int64_t now = NowMs();
  std::lock_guard<std::mutex> guard(lock_);
  paused_total_ms_ = 0;
  paused_since_ms_ = now;
}

int64_t HttpDownLoadManager::NowMs() {
  Clock clock;
  {
    std::lock_guard<std::mutex> guard(lock_);
    clock = clock_;
  }
  if (clock) return clock();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int64_t HttpDownLoadManager::ActiveMs() {
  const int64_t now = NowMs();
  std::lock_guard<std::mutex> guard(lock_);
  return now - paused_total_ms_ - (paused_ ? now - paused_since_ms_ : 0);
}

void HttpDownLoadManager::SetWaitsForTesting(int64_t queue_wait_ms, int64_t pause_wait_ms) {
  queue_wait_ms_ = queue_wait_ms;
  pause_wait_ms_ = pause_wait_ms;
}

unsigned HttpDownLoadManager::addTask(std::shared_ptr<_task_info> task) {
  if (!task) return 0;
  if (task->folder.empty() || task->folder.back() != '\\') task->folder += '\\';
  if (task->url.empty() || task->fileName.empty()) return 0;
  if (!StaysInside(task->folder.substr(0, task->folder.size() - 1), true) || !StaysInside(task->fileName, false)) {
    LOG4CPLUS_ERROR(Logger(), "addTask refused, target outside the download folder: folder = "
                                  << task->folder << ", fileName = " << task->fileName);
    return 0;
  }
  task->id = g_next_id.fetch_add(1);
  Push(task);
  return task->id;
}

void HttpDownLoadManager::start() {
  client::KitTimerServer().Start();  // retries wait on it
  std::lock_guard<std::mutex> guard(lock_);
  stopped_ = false;
  if (worker_.joinable()) return;
  worker_ = std::thread([this] { download_proc(); });
}

void HttpDownLoadManager::stop() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    stopped_ = true;
  }
  pause_signal_.notify_all();
  std::shared_ptr<_task_info> dropped;
  while (Size() > 0) Pop(dropped, 10);
  Push(nullptr);  // wakes a worker waiting for a task
  std::thread worker;
  {
    std::lock_guard<std::mutex> guard(lock_);
    worker.swap(worker_);
  }
  if (worker.joinable()) {
    if (worker.get_id() == std::this_thread::get_id()) {
      worker.detach();  // stopped from its own callable: it ends after this download
    } else {
      worker.join();
    }
  }
  // The wake-up entry stays when no worker took it.
  EraseIf([](const std::shared_ptr<_task_info>& task) { return !task; });
}

void HttpDownLoadManager::pause() {
  const int64_t now = NowMs();
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (!paused_) paused_since_ms_ = now;
    paused_ = true;
  }
  pause_signal_.notify_all();
}

void HttpDownLoadManager::resume() {
  const int64_t now = NowMs();
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (paused_) paused_total_ms_ += now - paused_since_ms_;
    paused_ = false;
  }
  pause_signal_.notify_all();
}

void HttpDownLoadManager::download_proc() {
  while (!stopped_) {
    {
      std::unique_lock<std::mutex> guard(lock_);
      pause_signal_.wait_for(guard, std::chrono::milliseconds(pause_wait_ms_.load()),
                             [this] { return !paused_ || stopped_; });
      if (paused_) continue;
    }
    std::shared_ptr<_task_info> task;
    if (!Pop(task, queue_wait_ms_.load()) || !task) continue;
    Download(task);
  }
}

void HttpDownLoadManager::Download(const std::shared_ptr<_task_info>& task) {
  std::string target;
  int speed_limit = 0;
  {
    std::lock_guard<std::mutex> guard(lock_);
    target = folder_ + task->folder + task->fileName;
    speed_limit = speed_limit_;
  }
  for (char& c : target) {
    if (c == '\\') c = '/';
  }
  if (filesystem::exists(filesystem::FromUtf8(target))) {
    LOG4CPLUS_WARN(Logger(), "此任务已经下载完成" << task->url << ">>>>>>>>>>>:" << target);
    return;
  }
  LOG4CPLUS_INFO(Logger(), "开始下载 " << task->url << ">>>>>>>>>>>:" << target);
  ++task->attempts;
  if (task->progressMs < 0) task->progressMs = ActiveMs();
  task->status = 1;
  {
    std::lock_guard<std::mutex> guard(lock_);
    current_ = task;
  }
  const char* given_up = nullptr;
  int64_t given_up_after = 0;
  int64_t retry_after_ms = -1;
  {
    HttpDownloader downloader;
    Notify(task.get());
    downloader.setSpeedLimit(speed_limit);
    downloader.setUserData(task.get());
    downloader.setUrl(task->url);
    downloader.setProgressCallback(
        [this](int64_t total, int64_t now, void* user) { return OnProgress(total, now, static_cast<_task_info*>(user)); });
    downloader.setCompleteCallback(
        [this](int, bool success, void* user) { OnComplete(success, static_cast<_task_info*>(user)); });
    downloader.setFilePath(target);
    if (downloader.perform() != 0) task->status = 4;
    // An attempt the pause cut short is the kit's own doing.
    const bool paused = downloader.result() == CURLE_ABORTED_BY_CALLBACK && paused_;
    if (task->status == 4 && downloader.answerFault()) {
      if (++task->answerFaults >= kMaxAnswerFaults) {
        given_up = "wrong answers";
        given_up_after = task->answerFaults;
        // What such a server sent is not worth resuming.
        downloader.discardPartial();
      }
    } else if (task->status == 4 && downloader.broughtBytes()) {
      // A slow or flaky link that still moves the file on.
      task->failures = 0;
      task->progressMs = ActiveMs();
      task->backoffBase = task->attempts - 1;
    } else if (task->status == 4 && !paused) {
      ++task->failures;
      const int64_t stalled = ActiveMs() - task->progressMs;
      if (task->failures >= kMaxAttempts) {
        given_up = "failed attempts";
        given_up_after = task->failures;
      } else if (stalled >= kTaskDeadlineMs) {
        given_up = "ms without progress, past the task's deadline";
        given_up_after = stalled;
      }
    }
    retry_after_ms = downloader.retryAfterMs();
  }
  if (given_up != nullptr) {
    LOG4CPLUS_ERROR(Logger(), "下载失败 " << task->url << ">>>>>>>>>>>:" << target << " , given up after "
                                          << given_up_after << " " << given_up);
  } else if (task->status == 4) {
    LOG4CPLUS_ERROR(Logger(), "下载失败 " << task->url << ">>>>>>>>>>>:" << target);
    ScheduleRetry(task, retry_after_ms);
  } else {
    LOG4CPLUS_INFO(Logger(), "下载完成 " << task->url << ">>>>>>>>>>>:" << target);
  }
  std::lock_guard<std::mutex> guard(lock_);
  current_.reset();
}

void HttpDownLoadManager::Notify(_task_info* task) {
  TaskCallback callback;
  std::shared_ptr<_task_info> shared;
  {
    std::lock_guard<std::mutex> guard(lock_);
    callback = callback_;
    shared = current_;
  }
  if (callback && shared.get() == task) callback(shared);
}

int HttpDownLoadManager::OnProgress(int64_t total, int64_t now, _task_info* task) {
  task->totalSize = total;
  task->downloadedSize = now;
  Notify(task);
  if (task->fileName.find(".edu") != std::string::npos) return 0;
  return paused_ ? -2 : 0;
}

void HttpDownLoadManager::OnComplete(bool success, _task_info* task) {
  task->status = success ? 3 : 4;
  Notify(task);
}

void HttpDownLoadManager::ScheduleRetry(const std::shared_ptr<_task_info>& task, int64_t retry_after_ms) {
  uint64_t delay = RetryDelayMs(task->attempts - task->backoffBase);
  if (retry_after_ms > 0) delay = std::max(delay, std::min(static_cast<uint64_t>(retry_after_ms), kLongRetryDelayMs));
  RetryScheduler scheduler;
  {
    std::lock_guard<std::mutex> guard(lock_);
    scheduler = retry_;
  }
  std::function<void()> retry = [task] { HttpDownLoadManager::GetInstance()->addTask(task); };
  if (scheduler) {
    scheduler(delay, std::move(retry));
  } else {
    client::KitTimerServer().AddTimer(static_cast<int64_t>(delay), std::move(retry));
  }
}

}  // namespace vantor
