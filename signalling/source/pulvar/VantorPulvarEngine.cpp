/*
 * Keeps the reporter's settings in one process-wide object behind a single mutex. Start and Stop
 * flip a flag, the setters store the role, contexts and interval, and collectors are held as plain
 * pointers. Start, Stop and SetRole also write a line to the telemetry sink, after releasing the
 * lock so that the write does not hold up other callers.
 */
#include "pulvar/VantorPulvarEngine.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "pulvar/PulvarSDK.h"

namespace vantor_pulvar_reportor {
namespace {

constexpr int32_t kCollectIntervalMs = 1000;
constexpr int32_t kDefaultReportIntervalMs = 10000;
// SetReportInterval forces its argument into this range, both ends included.
constexpr int32_t kMinReportIntervalMs = 100;
constexpr int32_t kMaxReportIntervalMs = 20000;
constexpr int kContextCount = 5;

class VantorPulvarEngineImpl final : public VantorPulvarEngine {
 public:
  int Start() override {
    {
      std::lock_guard<std::mutex> guard(lock_);
      // A repeated start leaves the state alone and writes no sink line; after Stop, Start
      // succeeds again.
      if (started_) return -1;
      started_ = true;
    }
    pulvarsdk::WriteSinkLine("VantorPulvarEngine::Start", "[]");
    return 0;
  }

  void Stop() override {
    {
      std::lock_guard<std::mutex> guard(lock_);
      if (!started_) return;
      started_ = false;
    }
    pulvarsdk::WriteSinkLine("VantorPulvarEngine::Stop", "[]");
  }

  bool IsStarted() override {
    std::lock_guard<std::mutex> guard(lock_);
    return started_;
  }

  void SetRole(int32_t role) override {
    {
      std::lock_guard<std::mutex> guard(lock_);
      role_ = role;
    }
    pulvarsdk::WriteSinkLine("VantorPulvarEngine::SetRole", "[" + std::to_string(role) + "]");
  }

  // The public numbers run from 1 to 5 and the array indexes from 0 to 4.
  void SetContext1(const char* text) override { SetContext(0, text); }
  void SetContext2(const char* text) override { SetContext(1, text); }
  void SetContext3(const char* text) override { SetContext(2, text); }
  void SetContext4(const char* text) override { SetContext(3, text); }
  void SetContext5(const char* text) override { SetContext(4, text); }

  int AddCollector(Collector* collector) override {
    // Only the user range of payload types is open to outside collectors;
    // the type is not known here without the collector's definition.
    if (collector == nullptr) return -1;
    std::lock_guard<std::mutex> guard(lock_);
    // Adding a collector twice keeps one entry and still returns 0. The list does not own the
    // collectors, and nothing here deletes them.
    if (std::find(collectors_.begin(), collectors_.end(), collector) == collectors_.end()) {
      collectors_.push_back(collector);
    }
    return 0;
  }

  int RemoveCollector(Collector* collector) override {
    if (collector == nullptr) return -1;
    std::lock_guard<std::mutex> guard(lock_);
    // Removing a collector that was not added changes nothing and also returns 0.
    collectors_.erase(std::remove(collectors_.begin(), collectors_.end(), collector), collectors_.end());
    return 0;
  }

  void SetReportInterval(int32_t milliseconds) override {
    std::lock_guard<std::mutex> guard(lock_);
    // For example, 50 becomes 100 and 30000 becomes 20000.
    report_interval_ms_ = std::clamp(milliseconds, kMinReportIntervalMs, kMaxReportIntervalMs);
  }

  // Returns a constant, so no lock is needed.
  int32_t GetCollectInterval() override { return kCollectIntervalMs; }

  // No upload queue yet: reported data is dropped.
  void ReportData(const char*, int32_t, int32_t) override {}

 private:
  void SetContext(int index, const char* text) {
    // A null text keeps the former context. Other texts are copied, so the caller's buffer may go
    // afterwards.
    if (text == nullptr) return;
    std::lock_guard<std::mutex> guard(lock_);
    contexts_[index] = text;
  }

  // Guards all the fields below.
  std::mutex lock_;
  bool started_ = false;
  int32_t role_ = -1;
  int32_t report_interval_ms_ = kDefaultReportIntervalMs;
  // The initialisers must match kContextCount: a slot without one would start empty instead of
  // "unknown".
  std::string contexts_[kContextCount] = {"unknown", "unknown", "unknown", "unknown", "unknown"};
  std::vector<Collector*> collectors_;
};

}  // namespace

VantorPulvarEngine* VantorPulvarEngine::GetInstance() {
  // As the object is not destroyed at exit, code running during static destruction can still call
  // it.
  static VantorPulvarEngineImpl* engine = new VantorPulvarEngineImpl;  // lives until the process ends
  return engine;
}

}  // namespace vantor_pulvar_reportor
