#pragma once
// Queues payloads by type and uploads each type's queue as one Statistics
// route message per report interval while running.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "Collector.h"

namespace vantor_pulvar_reportor {

constexpr int kContextCount = 5;

// One queued payload with the reporter's role and context texts as they
// were when it was queued.
struct ReportItem {
  std::string data;
  int32_t length = 0;
  int32_t type = 0;
  int64_t timestamp = 0;  // ms since 1970-01-01 UTC
  int32_t role = -1;
  std::string contexts[kContextCount];
};

class NetworkController : public CollectorDataCallback {
 public:
  static constexpr int32_t kDefaultReportIntervalMs = 10000;
  static constexpr int32_t kMinReportIntervalMs = 100;
  static constexpr int32_t kMaxReportIntervalMs = 20000;
  // Items kept per payload type; the oldest go first. Collectors that report
  // on their own threads keep queueing while the reporter is stopped.
  static constexpr size_t kMaxQueuedPerType = 1000;
  // Route message kind of an upload.
  static constexpr int32_t kProtoType = 39;
  static constexpr int32_t kMsgType = 1;

  NetworkController();  // starts the upload worker
  ~NetworkController() override;  // ends and joins it

  void OnCollectorData(const char* data, int32_t length, int32_t type) override;

  void Start();
  void Stop();
  void SetRole(int32_t role);
  void SetContext(int index, const char* text);  // index 0..4; null ignored
  void SetReportInterval(int32_t milliseconds);
  int32_t ReportInterval();
  int32_t Role();
  size_t QueuedCount();
  bool Running();

 private:
  void Run();
  void Upload();

  int32_t state_ = 0;  // 0 stopped, 1 running, 2 closing; under worker_lock_
  bool wake_ = false;
  std::mutex worker_lock_;
  std::condition_variable worker_cv_;

  std::mutex queue_lock_;
  std::map<int32_t, std::deque<std::unique_ptr<ReportItem>>> queues_;
  int32_t report_interval_ms_ = kDefaultReportIntervalMs;
  int32_t role_ = -1;
  std::string contexts_[kContextCount] = {"unknown", "unknown", "unknown", "unknown", "unknown"};

  std::thread worker_;
};

}  // namespace vantor_pulvar_reportor
