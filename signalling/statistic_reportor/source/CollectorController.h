#pragma once
// Owns the built-in collectors and runs them: the info collectors once at
// each start, the statistics collectors once per collection interval while
// running.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "Collector.h"

namespace vantor_pulvar_reportor {

class CollectorController {
 public:
  explicit CollectorController(CollectorDataCallback* sink);  // builds the collectors, starts the worker
  virtual ~CollectorController();  // ends and joins the worker, then frees the built-in collectors

  int AddInfoCollector(Collector* collector);
  int AddStatisticsCollector(Collector* collector);
  int RemoveStatisticsCollector(Collector* collector);
  int Start();
  void Stop();
  void SetCollectInterval(int32_t milliseconds);
  int32_t CollectInterval();
  bool Running();
  CollectorDataCallback* sink() const { return sink_; }

 private:
  void Run();
  void RunList(const std::vector<Collector*>& list);

  int32_t state_ = 0;  // 0 stopped, 1 running, 2 closing; under lock_
  bool wake_ = false;
  CollectorDataCallback* sink_;
  int32_t collect_interval_ms_ = 1000;
  std::vector<Collector*> statistics_;
  std::vector<Collector*> infos_;
  std::vector<std::unique_ptr<Collector>> owned_;
  std::mutex lock_;
  std::condition_variable cv_;
  std::thread worker_;
};

}  // namespace vantor_pulvar_reportor
