#include "hardware/HardwareSignalManager.h"

#include <mutex>

namespace vantor {
namespace {
std::mutex g_lock;
HardwareSignalManager* g_instance = nullptr;  // guarded by g_lock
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

}  // namespace vantor
