#include "hardware/HardwareSignalManager.h"

#include <cjson/cJSON.h>

#include <memory>

#include "Utility/common/TraceLog.h"

namespace vantor {
namespace {
std::mutex g_lock;
HardwareSignalManager* g_instance = nullptr;  // guarded by g_lock

// The "cmd" of a JSON command, or -1.
int CommandOf(const std::string& json) {
  cJSON* root = cJSON_Parse(json.c_str());
  if (root == nullptr) return -1;
  const cJSON* cmd = cJSON_GetObjectItemCaseSensitive(root, "cmd");
  const int value = cJSON_IsNumber(cmd) ? cmd->valueint : -1;
  cJSON_Delete(root);
  return value;
}

}  // namespace

HardwareSignalManager* HardwareSignalManager::GetInstance() {
  std::lock_guard<std::mutex> guard(g_lock);
  if (g_instance == nullptr) g_instance = new HardwareSignalManager();
  return g_instance;
}

void HardwareSignalManager::DestroyInstance() {
  std::lock_guard<std::mutex> guard(g_lock);
  delete g_instance;
  g_instance = nullptr;
}

bool HardwareSignalManager::HasInstance() {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_instance != nullptr;
}

HardwareSignalManager::HardwareSignalManager() : worker_([this] { Run(); }) {}

HardwareSignalManager::~HardwareSignalManager() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    stop_ = true;
  }
  wake_.notify_all();
  if (worker_.joinable()) worker_.join();
}

void HardwareSignalManager::SetBoxTransport(BoxTransport transport) {
  std::lock_guard<std::mutex> guard(lock_);
  transport_ = std::move(transport);
}

int HardwareSignalManager::HandleAppCommand(const char* command) {
  const std::string text = command != nullptr ? command : "";
  const int cmd = CommandOf(text);
  std::lock_guard<std::mutex> guard(lock_);
  if (cmd == kPairingCommand && !started_) {
    if (!transport_) {
      QUV_LOG_ERR("ret=-1,no box transport");
      return -1;
    }
    started_ = true;
    QUV_LOG_INFO("pairing started");
    return 0;
  }
  if (!started_) return -1;
  queue_.push_back({false, cmd, text});
  wake_.notify_one();
  return 0;
}

int HardwareSignalManager::SetAnswerCallback(AnswerCallback callback) {
  std::lock_guard<std::mutex> guard(callback_lock_);
  answer_ = callback;
  return 0;
}

int HardwareSignalManager::SetMessageCallback(MessageCallback callback) {
  std::lock_guard<std::mutex> guard(callback_lock_);
  message_ = callback;
  return 0;
}

int HardwareSignalManager::SetDataCallback(DataCallback callback) {
  std::lock_guard<std::mutex> guard(callback_lock_);
  data_ = callback;
  return 0;
}

void HardwareSignalManager::DeliverMessage(int32_t command, const std::string& json) {
  std::lock_guard<std::mutex> guard(lock_);
  queue_.push_back({true, command, json});
  wake_.notify_one();
}

void HardwareSignalManager::DeliverData(const void* record) {
  std::lock_guard<std::mutex> guard(callback_lock_);
  if (data_ != nullptr) data_(record);
}

std::vector<std::string> HardwareSignalManager::PendingCommands() const {
  std::lock_guard<std::mutex> guard(lock_);
  std::vector<std::string> out;
  for (const auto& item : queue_) {
    if (!item.fromBox) out.push_back(item.json);
  }
  return out;
}

void HardwareSignalManager::Run() {
  for (;;) {
    Item item;
    BoxTransport transport;
    {
      std::unique_lock<std::mutex> guard(lock_);
      wake_.wait(guard, [this] { return stop_ || !queue_.empty(); });
      if (stop_) return;
      item = std::move(queue_.front());
      queue_.pop_front();
      transport = transport_;
    }
    if (item.fromBox) {
      std::lock_guard<std::mutex> guard(callback_lock_);
      if (message_ != nullptr) message_(item.command, item.json.c_str());
      continue;
    }
    const int result = transport ? transport(item.json) : -1;
    std::unique_ptr<cJSON, decltype(&cJSON_Delete)> root(cJSON_Parse(item.json.c_str()), &cJSON_Delete);
    const cJSON* key = root ? cJSON_GetObjectItemCaseSensitive(root.get(), "matchKey") : nullptr;
    if (!cJSON_IsNumber(key)) continue;
    const int32_t match_key = key->valueint;
    if (cJSON_GetObjectItemCaseSensitive(root.get(), "result") != nullptr) {
      cJSON_ReplaceItemInObjectCaseSensitive(root.get(), "result", cJSON_CreateNumber(result));
    } else {
      cJSON_AddNumberToObject(root.get(), "result", result);
    }
    char* answer = cJSON_Print(root.get());
    {
      std::lock_guard<std::mutex> guard(callback_lock_);
      if (answer_ != nullptr) answer_(match_key, answer != nullptr ? answer : "");
    }
    cJSON_free(answer);
  }
}

}  // namespace vantor
