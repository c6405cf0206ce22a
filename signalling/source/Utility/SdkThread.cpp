#include "Utility/SdkThread.h"

#include <chrono>

#include "Utility/common/Utility.h"

namespace quvsdk {
std::thread StartThreadWithPriority(void* param, SdkThreadProc proc, int priority) {
  return vantor::CreateKubThread(param, proc, priority);
}

bool CSyncEvent::Create(bool manualReset, bool initiallySignalled) {
  std::lock_guard<std::mutex> guard(lock_);
  created_ = true;
  manual_ = manualReset;
  signalled_ = initiallySignalled;
  return true;
}

void CSyncEvent::Close() {
  std::lock_guard<std::mutex> guard(lock_);
  created_ = false;
  signalled_ = false;
}

void CSyncEvent::Set() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (!created_) return;
    signalled_ = true;
  }
  if (manual_) {
    cond_.notify_all();
  } else {
    cond_.notify_one();
  }
}

void CSyncEvent::Reset() {
  std::lock_guard<std::mutex> guard(lock_);
  signalled_ = false;
}

bool CSyncEvent::Wait(uint32_t milliseconds) {
  std::unique_lock<std::mutex> guard(lock_);
  if (!created_) return false;
  auto ready = [this] { return signalled_; };
  if (milliseconds == kInfinite) {
    cond_.wait(guard, ready);
  } else if (!cond_.wait_for(guard, std::chrono::milliseconds(milliseconds), ready)) {
    return false;
  }
  if (!manual_) signalled_ = false;
  return true;
}

}  // namespace quvsdk
