#pragma once
// The renderer process's one queue of course-file downloads. Callers add
// tasks from any thread; one worker thread ("download_proc") takes the most
// urgent task (highest priority, the latest added among equals), downloads
// it with an HttpDownloader into download folder + folder + file name, and
// reports the start, each progress step and the end through the task
// callable, on the worker thread. A failed task is added again after a
// back-off through the kit's timer service, until it is given up: when its
// server answered wrongly kMaxAnswerFaults times (its partial file is
// removed), or when the network failed it kMaxAttempts times in a row
// without a new byte, or once it has gone kTaskDeadlineMs without one (its
// partial file stays, and a later task for the same file resumes it). An
// attempt that brought new bytes, or that the pause aborted, counts toward
// none of these, and time spent paused counts toward no deadline. The
// back-off starts from its shortest after an attempt that brought bytes,
// and waits at least what a busy server's Retry-After asks, up to the
// longest back-off. Pausing
// aborts running downloads except ".edu" files and keeps new ones from
// starting.
//
// Neither the queue's lock nor the manager's is held while a download or
// the callable runs.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "helper/CPriorityEventBuffer.h"

namespace vantor {

struct HttpDownLoadTaskInfo {
  int64_t fileId = 0;
  int64_t courseId = 0;
  std::string fileName;
  std::string folder;
  std::string url;
  uint32_t id = 0;
  int32_t priority = 1;
  int32_t status = 0;  // 0 created, 1 downloading, 3 finished, 4 failed
  int64_t totalSize = 0;
  int64_t downloadedSize = 0;
  int64_t attempts = 0;
  // Failed attempts that the server's answer caused (HttpDownloader::
  // answerFault), not the network.
  int64_t answerFaults = 0;
  // Failed attempts since the last that brought new bytes (the pause's
  // aside), and when that one ended or the first began (the manager's clock
  // less the time spent paused, ms; -1 before the first start).
  int64_t failures = 0;
  int64_t progressMs = -1;
  // Attempts before the current back-off began: an attempt that brought
  // bytes starts it anew.
  int64_t backoffBase = 0;
  void* userData = nullptr;
};

struct HttpDownLoadPriority {
  // a ranks below b: lower priority, or the same and added earlier.
  bool operator()(const std::shared_ptr<HttpDownLoadTaskInfo>& a,
                  const std::shared_ptr<HttpDownLoadTaskInfo>& b) const {
    if (!a || !b) return !a && b;
    if (a->priority != b->priority) return a->priority < b->priority;
    return a->id < b->id;
  }
};

class HttpDownLoadManager
    : public helper::CPriorityEventBuffer<std::shared_ptr<HttpDownLoadTaskInfo>,
                                          std::vector<std::shared_ptr<HttpDownLoadTaskInfo>>, HttpDownLoadPriority> {
 public:
  using _task_info = HttpDownLoadTaskInfo;
  using priorityTask = HttpDownLoadPriority;
  using TaskCallback = std::function<void(std::shared_ptr<_task_info>)>;
  // Runs `retry` after delay_ms; the kit's timer service unless replaced.
  using RetryScheduler = std::function<void(uint64_t delay_ms, std::function<void()> retry)>;
  // Milliseconds on a monotonic clock.
  using Clock = std::function<int64_t()>;

  static constexpr uint32_t kQueueLimit = 1073741824u;
  static constexpr int64_t kQueueWaitMs = 1000;
  static constexpr int64_t kPauseWaitMs = 1000;
  static constexpr uint64_t kLongRetryDelayMs = 30000;
  static constexpr int64_t kShortRetryAttempts = 5;
  // A wrong answer (a refused length or range, a redirect loop or to
  // another scheme, an error status, an answer that is not HTTP or whose
  // headers run on) comes again when asked again; a network failure, a
  // busy server (5xx, 408, 429) included, may pass, and is retried until
  // kMaxAttempts or the deadline pass without progress.
  static constexpr int64_t kMaxAnswerFaults = 5;
  static constexpr int64_t kMaxAttempts = 20;
  static constexpr int64_t kTaskDeadlineMs = 60 * 60 * 1000;

  static HttpDownLoadManager* GetInstance();

  void setDownloadPath(const std::string& folder);
  void setSpeedLimit(int bytesPerSecond);
  void setTaskCallback(TaskCallback callback);
  // The task's queue number, from 1; 0 when refused (no url or file name, or
  // a folder or file name that would leave the download folder).
  unsigned addTask(std::shared_ptr<_task_info> task);
  void start();
  // Drops the queued tasks, lets a running download finish, joins the worker.
  void stop();
  void pause();
  void resume();

  std::string GetDownloadPath();
  int GetSpeedLimit();
  bool IsPaused() const { return paused_; }
  // The queued tasks in the order they were added.
  std::vector<std::shared_ptr<_task_info>> Tasks();
  void ClearTasks() { Clear(); }

  void SetRetrySchedulerForTesting(RetryScheduler scheduler);
  void SetWaitsForTesting(int64_t queue_wait_ms, int64_t pause_wait_ms);
  // Null restores the steady clock.
  void SetClockForTesting(Clock clock);

 private:
  HttpDownLoadManager();
  ~HttpDownLoadManager() override;

  void download_proc();
  void Download(const std::shared_ptr<_task_info>& task);
  int OnProgress(int64_t total, int64_t now, _task_info* task);
  void OnComplete(bool success, _task_info* task);
  void Notify(_task_info* task);
  void ScheduleRetry(const std::shared_ptr<_task_info>& task, int64_t retry_after_ms);
  int64_t NowMs();
  // NowMs less the time the manager spent paused.
  int64_t ActiveMs();

  std::mutex lock_;  // the pause wait, and the fields below it
  std::condition_variable pause_signal_;
  std::thread worker_;
  std::atomic<bool> paused_{false};
  std::atomic<bool> stopped_{true};
  std::string folder_;
  TaskCallback callback_;
  int speed_limit_ = 0;
  RetryScheduler retry_;
  Clock clock_;
  std::atomic<int64_t> queue_wait_ms_{kQueueWaitMs};
  std::atomic<int64_t> pause_wait_ms_{kPauseWaitMs};
  int64_t paused_since_ms_ = 0;  // NowMs at the pause, while paused
  int64_t paused_total_ms_ = 0;  // of the pauses that ended
  // Current task of the worker, so callbacks can hand out the shared task.
  std::shared_ptr<_task_info> current_;
};

}  // namespace vantor
