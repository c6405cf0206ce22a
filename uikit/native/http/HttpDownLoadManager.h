#pragma once
// The renderer process's queue of course-file downloads, in its least form:
// it keeps the folder, the speed limit, the state callable and the tasks
// added (with their ids) and whether it is paused. Nothing is fetched yet;
// the download manager's own work replaces this.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vantor {

class HttpDownLoadManager {
 public:
  struct _task_info {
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
    void* userData = nullptr;
  };
  using TaskCallback = std::function<void(std::shared_ptr<_task_info>)>;

  static HttpDownLoadManager* GetInstance();

  void setDownloadPath(const std::string& folder);
  void setSpeedLimit(int bytesPerSecond);
  void setTaskCallback(TaskCallback callback);
  // The queue number; 0 also for a task without url or file name.
  unsigned addTask(std::shared_ptr<_task_info> task);
  void pause();
  void resume();
  // The download thread: started once, until StopWork.
  void StartWork();
  void StopWork();
  bool IsWorking();

  std::string GetDownloadPath();
  int GetSpeedLimit();
  bool IsPaused();
  TaskCallback GetTaskCallback();
  std::vector<std::shared_ptr<_task_info>> Tasks();
  void ClearTasks();

 private:
  HttpDownLoadManager() = default;
  std::mutex lock_;
  std::string folder_;
  int speed_limit_ = 0;
  bool paused_ = false;
  bool working_ = false;
  uint32_t next_id_ = 0;
  TaskCallback callback_;
  std::vector<std::shared_ptr<_task_info>> tasks_;
};

}  // namespace vantor
