#include "NetworkController.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "QorClient/QorClient.h"
#include "vantor_pulvar_common.pb.h"

namespace vantor_pulvar_reportor {
namespace {

constexpr int32_t kHeaderMarker = 3;
constexpr auto kIdleWait = std::chrono::milliseconds(100);
// A serialized Statistics no longer than this carries nothing worth sending.
constexpr size_t kMinSendBytes = 10;

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

NetworkController::NetworkController() : worker_([this] { Run(); }) {}

NetworkController::~NetworkController() {
  {
    std::lock_guard<std::mutex> guard(worker_lock_);
    state_ = 2;
    wake_ = true;
  }
  worker_cv_.notify_all();
  if (worker_.joinable()) worker_.join();
}

void NetworkController::OnCollectorData(const char* data, int32_t length, int32_t type) {
  if (data == nullptr || length < 2) return;
  std::lock_guard<std::mutex> guard(queue_lock_);
  auto item = std::make_unique<ReportItem>();
  item->data.assign(data, static_cast<size_t>(length));
  item->length = length;
  item->type = type;
  item->timestamp = NowMs();
  item->role = role_;
  std::copy(std::begin(contexts_), std::end(contexts_), std::begin(item->contexts));
  auto& fifo = queues_[type];
  if (fifo.size() >= kMaxQueuedPerType) fifo.pop_front();
  fifo.push_back(std::move(item));
}

void NetworkController::Start() {
  {
    std::lock_guard<std::mutex> guard(worker_lock_);
    if (state_ != 0) return;
    state_ = 1;
    wake_ = true;
  }
  worker_cv_.notify_all();
}

void NetworkController::Stop() {
  std::lock_guard<std::mutex> guard(worker_lock_);
  if (state_ == 1) state_ = 0;
}

void NetworkController::SetRole(int32_t role) {
  std::lock_guard<std::mutex> guard(queue_lock_);
  role_ = role;
}

void NetworkController::SetContext(int index, const char* text) {
  if (text == nullptr || index < 0 || index >= kContextCount) return;
  std::lock_guard<std::mutex> guard(queue_lock_);
  contexts_[index] = text;
}

void NetworkController::SetReportInterval(int32_t milliseconds) {
  std::lock_guard<std::mutex> guard(queue_lock_);
  report_interval_ms_ = std::clamp(milliseconds, kMinReportIntervalMs, kMaxReportIntervalMs);
}

int32_t NetworkController::ReportInterval() {
  std::lock_guard<std::mutex> guard(queue_lock_);
  return report_interval_ms_;
}

int32_t NetworkController::Role() {
  std::lock_guard<std::mutex> guard(queue_lock_);
  return role_;
}

size_t NetworkController::QueuedCount() {
  std::lock_guard<std::mutex> guard(queue_lock_);
  size_t count = 0;
  for (const auto& entry : queues_) count += entry.second.size();
  return count;
}

bool NetworkController::Running() {
  std::lock_guard<std::mutex> guard(worker_lock_);
  return state_ == 1;
}

void NetworkController::Run() {
  for (;;) {
    size_t entries = 0;
    int32_t interval = 0;
    {
      std::lock_guard<std::mutex> guard(queue_lock_);
      entries = queues_.size();
      interval = report_interval_ms_;
    }
    std::unique_lock<std::mutex> lock(worker_lock_);
    const auto wait = (state_ != 0 && entries > 0) ? std::chrono::milliseconds(interval) : kIdleWait;
    worker_cv_.wait_for(lock, wait, [this] { return wake_; });
    wake_ = false;
    if (state_ == 2) return;
    if (state_ == 1) Upload();
  }
}

void NetworkController::Upload() {
  std::lock_guard<std::mutex> guard(queue_lock_);
  for (auto& [type, fifo] : queues_) {
    Statistics statistics;
    while (!fifo.empty()) {
      std::unique_ptr<ReportItem> item = std::move(fifo.front());
      fifo.pop_front();
      Statistics::Packet* packet = statistics.add_packets();
      Header* header = packet->mutable_header();
      header->set_marker(kHeaderMarker);
      header->set_type(item->type);
      header->set_timestamp(item->timestamp);
      header->set_role(item->role);
      header->set_context1(item->contexts[0]);
      header->set_context2(item->contexts[1]);
      header->set_context3(item->contexts[2]);
      header->set_context4(item->contexts[3]);
      header->set_context5(item->contexts[4]);
      packet->set_payload(std::move(item->data));
    }
    const std::string bytes = statistics.SerializeAsString();
    if (bytes.size() <= kMinSendBytes) continue;
    // A failed send is not retried: the batch is gone, later items go out.
    uint32_t clientno = 0;
    qorSendRouteMessage(&clientno, kProtoType, kMsgType, bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr,
                        false, -1, false);
  }
}

}  // namespace vantor_pulvar_reportor
