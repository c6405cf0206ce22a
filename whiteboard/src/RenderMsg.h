// A unit of work for the render thread, and the signal a synchronous sender
// waits on.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace tavla {

enum RenderMsgType : uint8_t {
  TAVLA_RENDER_BIND = 0,
  TAVLA_RENDER_DRAW = 1,
  TAVLA_RENDER_RESIZE = 2,
  TAVLA_RENDER_UNINIT = 3,
  TAVLA_MSG_QUIT = 4,
  TAVLA_RENDER_RELEASE = 5,  // deletes GL objects of the render thread's context
};

// Waits of the synchronous calls.
constexpr std::chrono::milliseconds kOffScreenBindWait{10000};
constexpr std::chrono::milliseconds kResizeWait{5000};

// Auto-reset event with a timed wait. Each synchronous call waits on an event
// of its own, so a call that finishes after its sender gave up signals an
// event nobody waits on any more.
class SyncEvent {
 public:
  void set() {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      signalled_ = true;
    }
    cond_.notify_all();
  }
  void reset() {
    std::lock_guard<std::mutex> hold(mutex_);
    signalled_ = false;
  }
  // True when signalled within `timeout`; consumes the signal.
  bool wait(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> hold(mutex_);
    if (!cond_.wait_for(hold, timeout, [this] { return signalled_; })) return false;
    signalled_ = false;
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cond_;
  bool signalled_ = false;
};

struct RenderMsg {
  uint8_t msgType = TAVLA_RENDER_BIND;
  uint8_t isSyncCall = 0;
  uint8_t reserved = 0;
  std::function<void()> func;              // empty only for TAVLA_MSG_QUIT
  std::shared_ptr<SyncEvent> syncEvent;    // signalled after func when isSyncCall
};

}  // namespace tavla
