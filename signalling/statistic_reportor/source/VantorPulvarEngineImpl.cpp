#include "VantorPulvarEngineImpl.h"

#include <string>


namespace vantor_pulvar_reportor {
namespace {

// The engine is made on first use and taken down when the library unloads,
// so that its three threads end and are joined before the code they run
// goes away.
struct EngineHolder {
  EngineHolder() : engine(new VantorPulvarEngineImpl) {}
  ~EngineHolder() { delete engine; }
  VantorPulvarEngineImpl* engine;
};

}  // namespace

VantorPulvarEngine* VantorPulvarEngine::GetInstance() { return VantorPulvarEngineImpl::Instance(); }

VantorPulvarEngineImpl* VantorPulvarEngineImpl::Instance() {
  static EngineHolder holder;
  return holder.engine;
}

VantorPulvarEngineImpl::VantorPulvarEngineImpl()
    : network_(std::make_unique<NetworkController>()),
      collectors_(std::make_unique<CollectorController>(network_.get())) {
  collectors_->SetCollectInterval(kCollectIntervalMs);
  command_worker_ = std::thread([this] { RunCommands(); });
}

VantorPulvarEngineImpl::~VantorPulvarEngineImpl() {
  PostCommand(kCommandQuit);
  if (command_worker_.joinable()) command_worker_.join();
  collectors_.reset();
  network_.reset();
}

int VantorPulvarEngineImpl::Start() {
  bool expected = false;
  if (!started_.compare_exchange_strong(expected, true)) return -1;
  PostCommand(kCommandStart);
  return 0;
}

void VantorPulvarEngineImpl::Stop() {
  bool expected = true;
  if (started_.compare_exchange_strong(expected, false)) PostCommand(kCommandStop);
}

bool VantorPulvarEngineImpl::IsStarted() { return started_.load(); }

void VantorPulvarEngineImpl::SetRole(int32_t role) { network_->SetRole(role); }

void VantorPulvarEngineImpl::SetContext1(const char* text) { network_->SetContext(0, text); }
void VantorPulvarEngineImpl::SetContext2(const char* text) { network_->SetContext(1, text); }
void VantorPulvarEngineImpl::SetContext3(const char* text) { network_->SetContext(2, text); }
void VantorPulvarEngineImpl::SetContext4(const char* text) { network_->SetContext(3, text); }
void VantorPulvarEngineImpl::SetContext5(const char* text) { network_->SetContext(4, text); }

int VantorPulvarEngineImpl::AddCollector(Collector* collector) {
  if (collector == nullptr || collector->type < 0 || collector->type > 31) return -1;
  return collectors_->AddStatisticsCollector(collector);
}

int VantorPulvarEngineImpl::RemoveCollector(Collector* collector) {
  return collectors_->RemoveStatisticsCollector(collector);
}

void VantorPulvarEngineImpl::SetReportInterval(int32_t milliseconds) { network_->SetReportInterval(milliseconds); }

int32_t VantorPulvarEngineImpl::GetCollectInterval() { return collectors_->CollectInterval(); }

void VantorPulvarEngineImpl::ReportData(const char* data, int32_t length, int32_t type) {
  if (data == nullptr || length <= 1) return;
  network_->OnCollectorData(data, length, type);
}

void VantorPulvarEngineImpl::PostCommand(int32_t command) {
  {
    std::lock_guard<std::mutex> guard(command_lock_);
    commands_.push_back(command);
  }
  command_cv_.notify_one();
}

void VantorPulvarEngineImpl::RunCommands() {
  for (;;) {
    int32_t command = 0;
    {
      std::unique_lock<std::mutex> lock(command_lock_);
      command_cv_.wait(lock, [this] { return !commands_.empty(); });
      command = commands_.front();
      commands_.pop_front();
      carrying_out_ = true;
    }
    switch (command) {
      case kCommandStart:
        collectors_->Start();
        network_->Start();
        break;
      case kCommandStop:
        collectors_->Stop();
        network_->Stop();
        break;
      case kCommandQuit:
        return;
      default:
        break;
    }
    std::lock_guard<std::mutex> guard(command_lock_);
    carrying_out_ = false;
  }
}

bool VantorPulvarEngineImpl::CommandsDone() {
  std::lock_guard<std::mutex> guard(command_lock_);
  return commands_.empty() && !carrying_out_;
}

}  // namespace vantor_pulvar_reportor
