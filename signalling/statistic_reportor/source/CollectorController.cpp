/*
 * Runs two lists of collectors and passes their payloads to one sink: the info list on the thread
 * that calls Start from idle, the statistics list repeatedly on a worker thread. state_ steers the
 * worker: 0 idle, 1 collecting, 2 ending. The worker holds lock_ through a whole statistics pass,
 * so a collector must not call a method that takes it from there.
 */
#include "CollectorController.h"

#include <algorithm>
#include <chrono>

#include "Collectors.h"

namespace vantor_pulvar_reportor {
namespace {

constexpr auto kIdleWait = std::chrono::milliseconds(100);

int AddOnce(std::vector<Collector*>* list, Collector* collector) {
  if (collector == nullptr) return -1;
  if (std::find(list->begin(), list->end(), collector) == list->end()) list->push_back(collector);
  return 0;
}

}  // namespace

CollectorController::CollectorController(CollectorDataCallback* sink) : sink_(sink) {
  owned_.push_back(std::make_unique<CollectorDeviceWindows>());
  owned_.push_back(std::make_unique<RtmpSDKInfoCollector>());
  owned_.push_back(std::make_unique<RtcSDKInfoCollector>());
  owned_.push_back(std::make_unique<RtcConfigCollector>());
  owned_.push_back(std::make_unique<RtcStatisticsCollector>());
  owned_.push_back(std::make_unique<RtmpStatisticsCollector>());
  for (auto& collector : owned_) collector->controller = this;
  // The push order above picks the list: indexes 0 to 3 are info, 4 and 5 statistics.
  for (size_t i = 0; i < owned_.size(); ++i) {
    if (i < 4) {
      AddInfoCollector(owned_[i].get());
    } else {
      AddStatisticsCollector(owned_[i].get());
    }
  }
  worker_ = std::thread([this] { Run(); });
}

CollectorController::~CollectorController() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    state_ = 2;
    wake_ = true;
  }
  cv_.notify_all();
  // The worker must end before the collectors it uses are freed.
  if (worker_.joinable()) worker_.join();
  owned_.clear();
}

int CollectorController::AddInfoCollector(Collector* collector) {
  std::lock_guard<std::mutex> guard(lock_);
  return AddOnce(&infos_, collector);
}

int CollectorController::AddStatisticsCollector(Collector* collector) {
  std::lock_guard<std::mutex> guard(lock_);
  return AddOnce(&statistics_, collector);
}

int CollectorController::RemoveStatisticsCollector(Collector* collector) {
  if (collector == nullptr) return -1;
  std::lock_guard<std::mutex> guard(lock_);
  // A pass holds the lock, so once this returns the worker no longer uses the collector.
  statistics_.erase(std::remove(statistics_.begin(), statistics_.end(), collector), statistics_.end());
  return 0;
}

int CollectorController::Start() {
  std::vector<Collector*> infos;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (state_ != 0) return 0;
    infos = infos_;
  }
  // Runs on a copy without the lock, so the state is checked again afterwards.
  RunList(infos);
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (state_ == 0) {
      state_ = 1;
      wake_ = true;
    }
  }
  cv_.notify_all();
  return 0;
}

void CollectorController::Stop() {
  std::lock_guard<std::mutex> guard(lock_);
  if (state_ == 1) state_ = 0;
}

void CollectorController::SetCollectInterval(int32_t milliseconds) {
  std::lock_guard<std::mutex> guard(lock_);
  collect_interval_ms_ = milliseconds;
}

int32_t CollectorController::CollectInterval() {
  std::lock_guard<std::mutex> guard(lock_);
  return collect_interval_ms_;
}

bool CollectorController::Running() {
  std::lock_guard<std::mutex> guard(lock_);
  return state_ == 1;
}

void CollectorController::Run() {
  std::unique_lock<std::mutex> lock(lock_);
  for (;;) {
    const auto wait = state_ != 0 ? std::chrono::milliseconds(collect_interval_ms_) : kIdleWait;
    // wake_ cuts the wait short, so the first pass follows Start at once; a changed interval
    // counts from the next wait.
    cv_.wait_for(lock, wait, [this] { return wake_; });
    wake_ = false;
    if (state_ == 2) return;
    if (state_ == 1) RunList(statistics_);
  }
}

void CollectorController::RunList(const std::vector<Collector*>& list) {
  for (Collector* collector : list) {
    char* buffer = nullptr;
    int32_t length = 0;
    collector->Collect(&buffer, &length);
    // Payloads of one byte or less are dropped. The sink must copy what it keeps, as the array is
    // freed next.
    if (buffer != nullptr && length > 1 && sink_ != nullptr) sink_->OnCollectorData(buffer, length, collector->type);
    delete[] buffer;
  }
}

}  // namespace vantor_pulvar_reportor
