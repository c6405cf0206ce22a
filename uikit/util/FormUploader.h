#pragma once
// Posts a multipart form with one file over libcurl and reports progress.
// One upload at a time on the uploading thread; Cancel may come from any
// thread while Perform runs.

#include <curl/curl.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

class FormUploader {
 public:
  using ProgressCallback = std::function<void(const char* event, const std::string& json, int code)>;

  // Time-outs are retried: 4 attempts in all.
  static constexpr int kTimeoutRetries = 3;
  // A transfer slower than this many bytes per second for this long ends
  // as a time-out, so a stalled server cannot hold the upload for ever.
  static constexpr long kDefaultLowSpeedLimit = 1;
  static constexpr long kDefaultLowSpeedSeconds = 30;

  FormUploader() = default;
  ~FormUploader();
  FormUploader(const FormUploader&) = delete;
  FormUploader& operator=(const FormUploader&) = delete;

  void Init();
  void SetUrl(const std::string& url);
  void AddField(const std::string& name, const std::string& value);
  // Adds the part "file" when both texts are given.
  void AddFile(const std::string& shown_name, const std::string& path);
  void SetHeader(const std::string& line);
  void SetProgressCallback(ProgressCallback callback) { callback_ = std::move(callback); }
  // Runs the upload to its end; the attached file is deleted afterwards.
  void Perform();
  // Once Cancel returns, no progress report is running or starts.
  void Cancel();

  void SetLowSpeed(long bytes_per_second, long seconds) {
    low_speed_limit_ = bytes_per_second;
    low_speed_seconds_ = seconds;
  }
  // The outcome of the last Perform: libcurl's code and the HTTP status.
  int last_result() const { return last_result_; }
  long last_status() const { return last_status_; }
  int attempts() const { return attempts_; }
  // Whether the last Perform ended with the closing report of a success.
  bool final_reported() const { return final_reported_; }

  // The progress report: {"total_size":N,"upload_size":M} and a newline.
  static std::string ProgressJson(std::int64_t total, std::int64_t sent);

 private:
  static int OnProgress(void* self, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal, curl_off_t ulnow);
  // False when the upload was cancelled and nothing was reported.
  bool Report(std::int64_t total, std::int64_t sent, bool closing = false);
  void Release();

  CURL* curl_ = nullptr;
  curl_mime* form_ = nullptr;
  curl_slist* headers_ = nullptr;
  std::string url_;
  std::string response_;
  std::string file_path_;
  ProgressCallback callback_;
  std::int64_t total_size_ = 0;
  std::atomic<bool> cancel_{false};
  // Recursive: a progress callback may cancel its own upload.
  std::recursive_mutex report_lock_;
  long low_speed_limit_ = kDefaultLowSpeedLimit;
  long low_speed_seconds_ = kDefaultLowSpeedSeconds;
  bool final_reported_ = false;
  int last_result_ = 0;
  long last_status_ = 0;
  int attempts_ = 0;
};
