#include "webrtc/live_thread.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace vantor_live_rtc {
namespace {

std::mutex& RegistryLock() {
  static std::mutex lock;
  return lock;
}

std::vector<Thread*>& Registry() {
  static std::vector<Thread*> threads;
  return threads;
}

}  // namespace

MessageHandler::~MessageHandler() {
  std::lock_guard<std::mutex> guard(RegistryLock());
  for (Thread* thread : Registry()) thread->Clear(this);
}

Thread::Thread() {
  std::lock_guard<std::mutex> guard(RegistryLock());
  Registry().push_back(this);
}

Thread::~Thread() {
  Stop();
  std::lock_guard<std::mutex> guard(RegistryLock());
  auto& threads = Registry();
  threads.erase(std::remove(threads.begin(), threads.end(), this), threads.end());
}

}  // namespace vantor_live_rtc
