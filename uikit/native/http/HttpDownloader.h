#pragma once
// One file over HTTP(S) into a local path, resumable: the size is probed
// first, the body is appended to P + ".dl" from where an earlier attempt
// stopped, P + ".meta" records the expected size and the file's validator
// (the first answer's strong ETag, else its Last-Modified), and P appears
// only by renaming the partial file once its length is exactly that size.
//
// Bytes of an earlier attempt are kept only while the server still names
// the file with the recorded size and validator: a file changed since, one
// without a validator, or a partial file without its record starts over.
// The resume asks with If-Range, so a file changed between the probe and
// the body comes whole, and a ranged answer naming another validator is
// refused.
//
// The partial file never grows past the probed size: a 206 answer goes at
// the partial file's real length (one starting earlier cuts the file back
// to its start, one starting later is refused), a 200 answer replaces the
// file from its first byte, an error answer's body is not written, and a
// body that would run past the size (or any body when no size is known) is
// refused. answerFault() tells such an answer from a network failure, so
// that its owner can stop asking.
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
  // The header lines of one answer together; more is a wrong answer.
  static constexpr size_t kMaxHeaderBytes = 64 * 1024;
  // A longer ETag or date is no validator.
  static constexpr size_t kMaxValidatorBytes = 256;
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

  // The last perform failed on the server's answer rather than on the
  // network: a status of 300 or more, a body refused (past the size, or a
  // range other than the one asked for), too many redirects, a redirect to
  // a scheme other than http or https, an answer that is not HTTP, headers
  // longer than kMaxHeaderBytes (or a header line libcurl will not hold),
  // an unknown size, a size that did not match, or a cut-off body that
  // brought nothing new. Asking again gets the same. A server busy now
  // (5xx, 408, 429, also at the size probe) and an answer cut off before
  // its body began fail on the network's side.
  bool answerFault() const;
  // The last perform left the partial file longer than it found it.
  bool broughtBytes() const { return downloaded_ > attempt_start_; }
  // Removes the partial file and its size record (a download given up).
  void discardPartial();
  // The longest wait a Retry-After of the last perform asked for, in ms;
  // -1 without one.
  int64_t retryAfterMs() const { return retry_after_ms_; }

  int id() const { return id_; }
  int httpStatus() const { return http_status_; }
  // What the last perform returned.
  int result() const { return result_; }
  const std::string& errorText() const { return error_text_; }

  // Certificates to trust instead of the system's store, for every
  // download and upload of the process (peer and host are verified either
  // way).
  static void SetCaFile(const std::string& path);

 private:
  static size_t OnWrite(char* data, size_t size, size_t count, void* self);
  static size_t OnHeader(char* data, size_t size, size_t count, void* self);
  static size_t OnProbeHeader(char* data, size_t size, size_t count, void* self);
  // The validator, Retry-After and status fields of one header line; a
  // status line starts an answer over.
  void ReadAnswerLine(const std::string& line);
  // Whether the bytes on disk are of the file the probe found.
  bool PartialIsCurrent(const std::string& meta) const;
  bool WriteRecord(const std::string& meta);
  // A body from the file's first byte: its answer's validator is recorded.
  void AdoptValidator();
  // Where the answer's body goes, decided at its first byte; false refuses it.
  bool StartBody();
  bool CutPartial(int64_t length);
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
  // The size probe failed on the network or on a busy server's answer.
  bool probe_busy_ = false;
  int64_t downloaded_ = 0;
  int speed_limit_ = 0;
  FILE* out_file_ = nullptr;
  int64_t last_reported_ = 0;
  int64_t resume_offset_ = 0;
  // The final answer of the body transfer, as its header lines come (a
  // redirect starts them over).
  int answer_status_ = 0;
  int64_t range_start_ = -1;    // -1: no Content-Range
  int64_t answer_length_ = -1;  // -1: no Content-Length
  size_t header_bytes_ = 0;     // of the answer being read
  bool body_started_ = false;
  bool discard_body_ = false;
  bool refused_ = false;
  // The body answer names another file than the probe: asked again, the
  // probe finds it.
  bool changed_ = false;
  // Of the probe's answer, and of the body answer being read.
  std::string validator_;
  std::string meta_path_;
  std::string answer_etag_;
  std::string answer_modified_;
  int64_t retry_after_ms_ = -1;
  int64_t attempt_start_ = 0;  // the partial file's length when the transfer began
  int result_ = 0;
  bool success_ = false;
  std::chrono::steady_clock::time_point transfer_start_;
  ProgressCallback progress_ = [](int64_t, int64_t, void*) { return 0; };
  CompleteCallback complete_ = [](int, bool, void*) {};
  log4cplus::Logger logger_;
};

}  // namespace vantor
