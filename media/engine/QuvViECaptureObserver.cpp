#include "QuvViECaptureObserver.h"

void QuvViECaptureObserver::OnCameraAlarm(int captureId, int alarm) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (alarm == 0 && firstAlarm_) {
      // A camera's first report after the observer came is its start.
      firstAlarm_ = false;
      return;
    }
  }
  if (callback_ != nullptr) callback_(captureId, alarm != 0 ? 1 : 0);
}

CaptureObserverRegistry& CaptureObserverRegistry::Instance() {
  static CaptureObserverRegistry registry;
  return registry;
}

bool CaptureObserverRegistry::Add(int captureId, QuvMediaNoCameraCallback callback) {
  if (captureId <= 0 || callback == nullptr) return false;
  std::lock_guard<std::mutex> guard(lock_);
  if (entries_.count(captureId) != 0) return false;
  Entry& e = entries_[captureId];
  e.callback = callback;
  e.observer = std::make_unique<QuvViECaptureObserver>(callback);
  return true;
}

QuvViECaptureObserver* CaptureObserverRegistry::Attach(int captureId) {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = entries_.find(captureId);
  if (it == entries_.end()) return nullptr;
  ++it->second.useCount;
  return it->second.observer.get();
}

bool CaptureObserverRegistry::Release(int captureId) {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = entries_.find(captureId);
  if (it == entries_.end()) return false;
  if (--it->second.useCount > 0) return false;
  entries_.erase(it);
  return true;
}

void CaptureObserverRegistry::Clear() {
  std::lock_guard<std::mutex> guard(lock_);
  entries_.clear();
}
