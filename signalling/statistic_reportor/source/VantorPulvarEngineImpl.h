#pragma once
// The reporter engine behind VantorPulvarEngine: a command worker that
// starts and stops the two controllers in the order callers asked.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "CollectorController.h"
#include "NetworkController.h"
#include "VantorPulvarEngine.h"

namespace vantor_pulvar_reportor {

class VantorPulvarEngineImpl final : public VantorPulvarEngine {
 public:
  static constexpr int32_t kCommandStart = 1000;
  static constexpr int32_t kCommandStop = 1001;
  static constexpr int32_t kCommandQuit = 1002;
  static constexpr int32_t kCollectIntervalMs = 1000;

  // The process's engine as its implementation.
  static VantorPulvarEngineImpl* Instance();

  VantorPulvarEngineImpl();
  // Quits the command worker, then closes the controllers (joining their
  // workers).
  ~VantorPulvarEngineImpl();

  int Start() override;
  void Stop() override;
  bool IsStarted() override;
  void SetRole(int32_t role) override;
  void SetContext1(const char* text) override;
  void SetContext2(const char* text) override;
  void SetContext3(const char* text) override;
  void SetContext4(const char* text) override;
  void SetContext5(const char* text) override;
  int AddCollector(Collector* collector) override;
  int RemoveCollector(Collector* collector) override;
  void SetReportInterval(int32_t milliseconds) override;
  int32_t GetCollectInterval() override;
  void ReportData(const char* data, int32_t length, int32_t type) override;

  CollectorController* collectors() { return collectors_.get(); }
  NetworkController* network() { return network_.get(); }
  // Whether every command posted so far has been carried out: a stopped
  // engine may still have a start and its stop ahead of it.
  bool CommandsDone();

 private:
  void PostCommand(int32_t command);
  void RunCommands();

  std::mutex command_lock_;
  std::condition_variable command_cv_;
  std::deque<int32_t> commands_;
  bool carrying_out_ = false;  // a command taken from commands_ is under way
  std::atomic<bool> started_{false};
  std::unique_ptr<NetworkController> network_;
  std::unique_ptr<CollectorController> collectors_;
  std::thread command_worker_;
};

}  // namespace vantor_pulvar_reportor
