#pragma once
// One local file to the cloud file service as a multipart form POST, on the
// calling thread (perform mode 0) or on a thread of its own (mode 1).
// Progress is reported whenever more than 512000 bytes went out since the
// last report; one completion follows the transfer.
//
// A time-out is tried again on the same handle, kRetries times at most:
// the whole-transfer time-out when its caller set one, and the stall rule
// (fewer than 30 bytes a second for 60 seconds) alike.
//
// The owner holds a share of its UploadHelper and a running worker holds
// another, so the owner may be destroyed anywhere, even inside its own
// threaded completion: the helper lives until the worker is done with it.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace vantor {

class HttpUploader {
 public:
  using ProgressCallback = std::function<int(int64_t total, int64_t now, void* userData)>;
  using CompleteCallback = std::function<void(int id, bool success, void* userData)>;

  static constexpr int kRetries = 3;
  static constexpr int64_t kProgressStep = 512000;
  static constexpr long kLowSpeedBytesPerSecond = 30;
  static constexpr long kLowSpeedSeconds = 60;
  // Setter results.
  static constexpr int kOk = 0;
  static constexpr int kNoHelper = 4;

  class UploadHelper : public std::enable_shared_from_this<UploadHelper> {
   public:
    UploadHelper();
    ~UploadHelper();
    UploadHelper(const UploadHelper&) = delete;
    UploadHelper& operator=(const UploadHelper&) = delete;

    // The transfer with its retries after time-outs; libcurl's code.
    int doUpload();
    // doUpload, then the completion.
    void run();

   private:
    friend class HttpUploader;
    static int OnProgress(void* self, int64_t, int64_t, int64_t ultotal, int64_t ulnow);

    std::mutex worker_lock_;  // the worker is set while it may already run
    std::unique_ptr<std::thread> worker_;
    int retries_ = kRetries;
    int64_t id_;
    int timeout_seconds_ = 0;  // whole transfer; 0 is none
    std::string file_path_;
    std::string url_;
    std::string error_text_;
    bool failed_ = false;
    std::atomic<bool> cancel_{false};
    int user_data_ = 0;
    int http_status_ = 0;
    int max_send_speed_ = 0;
    int64_t last_reported_ = 0;
    std::map<std::string, std::string> params_;
    ProgressCallback progress_ = [](int64_t, int64_t, void*) { return 0; };
    CompleteCallback complete_ = [](int, bool, void*) {};
    long low_speed_limit_ = kLowSpeedBytesPerSecond;
    long low_speed_seconds_ = kLowSpeedSeconds;
    int attempts_ = 0;
  };

  HttpUploader();
  ~HttpUploader();
  HttpUploader(const HttpUploader&) = delete;
  HttpUploader& operator=(const HttpUploader&) = delete;

  int setUrl(const std::string& url);
  int setFilePath(const std::string& path);
  // Replaces the form values: "folderId", "classId", "userId", "schoolId",
  // "fileName", "auth".
  int setParams(const std::map<std::string, std::string>& params);
  int setUserData(int userData);
  int setMaxSendSpeed(int bytesPerSecond);
  int setProgressCallback(ProgressCallback callback);
  int setCompleteCallback(CompleteCallback callback);

  // Non-null when the upload ran (mode 0, returning after the completion)
  // or started (mode 1); null for any other mode or a second threaded start.
  UploadHelper* perform(int mode);
  void cancel();

  // Time-outs made short for tests: the whole-transfer limit and the
  // low-speed abort.
  int setTimeoutForTesting(int seconds);
  int setLowSpeedForTesting(long bytesPerSecond, long seconds);
  // What the last transfer ended with.
  int httpStatus() const { return helper_ ? helper_->http_status_ : 0; }
  bool failed() const { return helper_ && helper_->failed_; }
  const std::string& errorText() const;
  int attempts() const { return helper_ ? helper_->attempts_ : 0; }

 private:
  std::shared_ptr<UploadHelper> helper_;
};

}  // namespace vantor
