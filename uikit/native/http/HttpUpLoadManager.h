#pragma once
// The process's queue of file uploads to the cloud file service. A worker
// thread starts the tasks in the order added, at most three at a time, each
// on an HttpUploader of its own thread; one callable reports each task's
// start and progress (status 1), end (3) or failure (4).
//
// The callable runs on the upload threads without the lock (progress and
// end) and on the worker with the lock held (start).

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "native/http/HttpUploader.h"

namespace vantor {

class HttpUpLoadManager {
 public:
  struct _upload_task {
    std::string folderId;
    std::string classId;
    std::string userId;
    std::string schoolId;
    std::string auth;
    std::string url;
    std::string filePath;
    std::string fileName;
    int id = 0;
    std::unique_ptr<HttpUploader> uploader;
  };
  using Callback = std::function<void(int id, int status, int64_t total, int64_t now)>;

  static constexpr int kUploading = 1;
  static constexpr int kFinished = 3;
  static constexpr int kFailed = 4;
  static constexpr int kDefaultMaxUploads = 3;
  static constexpr std::chrono::milliseconds kWorkerWait{1000};

  static HttpUpLoadManager* GetInstance();

  HttpUpLoadManager();
  // Stops the worker, cancels what runs and returns once every running
  // upload has reported its end.
  ~HttpUpLoadManager();
  HttpUpLoadManager(const HttpUpLoadManager&) = delete;
  HttpUpLoadManager& operator=(const HttpUpLoadManager&) = delete;

  void setMaxUploads(int count);
  void setCallback(Callback callback);
  // The task's id, from 1.
  int addTask(_upload_task task);
  void cancelTask(int id);
  void start();
  void cancelAll();

 private:
  void upload_proc();
  Callback CurrentCallback();
  int OnProgress(int64_t total, int64_t sent, void* userData);
  void OnComplete(int uploaderId, bool success, void* userData);

  std::list<_upload_task> tasks_;
  std::unique_ptr<std::thread> worker_;
  std::mutex lock_;
  std::condition_variable wake_;
  bool stop_ = false;
  int max_uploads_ = kDefaultMaxUploads;
  int last_id_ = 0;
  Callback callback_;
  bool woken_ = false;
  // Uploads started whose end has not been reported yet.
  int running_ = 0;
  std::condition_variable ended_;
};

}  // namespace vantor
