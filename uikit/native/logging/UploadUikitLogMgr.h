#pragma once
// The kit's log upload for the page: the data folder's ".log" and ".json"
// files packed into one archive named after user, class, version and time,
// posted as a form to the cloud log service with progress reports, on a
// thread of its own. One upload at a time; a cancel holds from the moment
// it is asked, whether the files are still being packed or already sent.

#include <log4cplus/logger.h>

#include <atomic>
#include <condition_variable>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "util/FormUploader.h"

namespace client {

class UploadUikitLogMgr {
 public:
  using ProgressCallback = FormUploader::ProgressCallback;

  static UploadUikitLogMgr* GetInstance();

  UploadUikitLogMgr();
  // Cancels a running upload and waits for its thread.
  ~UploadUikitLogMgr();
  UploadUikitLogMgr(const UploadUikitLogMgr&) = delete;
  UploadUikitLogMgr& operator=(const UploadUikitLogMgr&) = delete;

  // Starts an upload on a new thread and returns; nothing while one runs.
  void Start(ProgressCallback progress);
  int Cancel();
  // The whole upload on the calling thread; 0 whatever the outcome.
  int UploadLogProc(ProgressCallback progress);

  // Waits until no upload runs.
  void WaitUntilIdle();
  // Tests fix the moment the address is signed for and the version named.
  void SetClockForTesting(std::function<std::time_t()> clock);
  void SetVersionForTesting(const std::string& version);
  // Runs on the upload's thread once the archive is written.
  void SetPackedHookForTesting(std::function<void()> hook) { packed_hook_ = std::move(hook); }
  FormUploader& uploader() { return uploader_; }

 private:
  bool Cancelled(const std::string& archive_path, const char* step);

  log4cplus::Logger logger_;
  FormUploader uploader_;
  std::mutex lock_;
  std::condition_variable idle_;
  std::thread worker_;
  bool running_ = false;
  std::atomic<bool> cancelled_{false};
  std::function<std::time_t()> clock_;
  std::string version_;
  std::function<void()> packed_hook_;
};

}  // namespace client
