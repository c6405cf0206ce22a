/*
 * Stores one callback with its id under a lock and relays engine errors to it through a lazily
 * made global instance.
 */
#include "VoeObserver.h"

#include <atomic>

namespace {
std::atomic<VoeObserver*> g_observer{nullptr};
}  // namespace

void VoeObserver::Set(int id, QuvMediaVoeCallback callback) {
  std::lock_guard<std::mutex> guard(lock_);
  id_ = id;
  callback_ = callback;
}

void VoeObserver::OnEngineError(int, int errorCode) {
  int id;
  QuvMediaVoeCallback callback;
  {
    // Copied under the lock but called after its release, so a callback that calls Set does not
    // deadlock.
    std::lock_guard<std::mutex> guard(lock_);
    id = id_;
    callback = callback_;
  }
  if (callback != nullptr) callback(id, errorCode);
}

VoeObserver* VoeObserver::Get(bool create) {
  VoeObserver* observer = g_observer.load();
  if (observer == nullptr && create) {
    observer = new VoeObserver;
    g_observer = observer;
  }
  return observer;
}

void VoeObserver::Delete() { delete g_observer.exchange(nullptr); }
