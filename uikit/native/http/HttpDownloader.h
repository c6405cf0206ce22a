#pragma once
// One file over HTTP(S) into a local path, resumable: the size is probed
// first, the body is appended to P + ".dl" from where an earlier attempt
// stopped, P + ".meta" records the expected size, and P appears only by
// renaming the partial file once its length is exactly that size.
//
// perform() runs the whole download on the calling thread; the progress and
// completion callables run on that thread too, inside libcurl's callbacks.
// One object serves one download. Destroying it marks it cancelled, which a
// transfer still running elsewhere notices at its next progress call.

#include <log4cplus/logger.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace vantor {

class HttpDownloader {
 public:
  using ProgressCallback = std::function<int(int64_t total, int64_t now, void* userData)>;
  using CompleteCallback = std::function<void(int id, bool success, void* userData)>;

  static constexpr int kDefaultTimeoutSeconds = 10;
  static constexpr long kProbeTimeoutSeconds = 5;
  static constexpr long kMaxRedirects = 5;
  static constexpr long kLowSpeedBytesPerSecond = 30;
  static constexpr long kLowSpeedSeconds = 60;
  // Results besides libcurl's codes and HTTP statuses.
  static constexpr int kSizeUnknown = 2;
  static constexpr int kFileOpenFailed = 3;

  HttpDownloader();
  ~HttpDownloader();
  HttpDownloader(const HttpDownloader&) = delete;
  HttpDownloader& operator=(const HttpDownloader&) = delete;

  int setUrl(const std::string& url);
  // Also creates the folder that will hold the file.
  int setFilePath(const std::string& path);
  int setSpeedLimit(int bytesPerSecond);
  int setUserData(void* userData);
  int setProgressCallback(ProgressCallback callback);
  int setCompleteCallback(CompleteCallback callback);
  int setTimeout(int seconds);

  // 0 when the transfer completed (the completion says whether the size
  // matched), 2 size unknown, 3 a file could not be opened, else libcurl's
  // code or an HTTP status of 300 or more.
  int perform();
  int64_t getFileSize();
  int doDownload();

  int id() const { return id_; }
  int httpStatus() const { return http_status_; }
  const std::string& errorText() const { return error_text_; }

  // Certificates to trust instead of the system's store, for every
  // download and upload of the process (peer and host are verified either
  // way).
  static void SetCaFile(const std::string& path);

 private:
  static size_t OnWrite(char* data, size_t size, size_t count, void* self);
  static int OnProgress(void* self, int64_t, int64_t, int64_t, int64_t);
  void ApplyTls(void* curl) const;
  void Pace();

  int id_;
  int timeout_seconds_ = kDefaultTimeoutSeconds;
  std::string path_;
  std::string url_;
  std::string error_text_;
  std::atomic<bool> cancelled_{false};
  void* user_data_ = nullptr;
  int http_status_ = 0;
  int64_t total_size_ = 0;
  int64_t downloaded_ = 0;
  int speed_limit_ = 0;
  FILE* meta_file_ = nullptr;
  FILE* out_file_ = nullptr;
  int64_t last_reported_ = 0;
  int64_t resume_offset_ = 0;
  std::chrono::steady_clock::time_point transfer_start_;
  ProgressCallback progress_ = [](int64_t, int64_t, void*) { return 0; };
  CompleteCallback complete_ = [](int, bool, void*) {};
  log4cplus::Logger logger_;
};

}  // namespace vantor
