#include <pthread.h>

#include <algorithm>
#include <vector>

#include "webrtc/morva_thread.h"

namespace morva_rtc {

Thread::Thread() = default;

Thread::~Thread() {
  Stop();
  for (Queued& q : queue_) delete q.msg.pdata;
}

bool Thread::Start() {
  std::lock_guard<std::mutex> guard(lock_);
  if (thread_.joinable()) return false;
  quitting_ = false;
  thread_ = std::thread([this] {
    if (!name_.empty()) pthread_setname_np(pthread_self(), name_.substr(0, 15).c_str());
    Run();
  });
  threadId_ = thread_.get_id();
  return true;
}

void Thread::Stop() {
  std::thread thread;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (!thread_.joinable()) return;
    quitting_ = true;
    thread = std::move(thread_);
  }
  wake_.notify_all();
  thread.join();
  std::vector<MessageData*> dropped;
  {
    std::lock_guard<std::mutex> guard(lock_);
    for (Queued& q : queue_) dropped.push_back(q.msg.pdata);
    queue_.clear();
    threadId_ = std::thread::id();
  }
  for (MessageData* d : dropped) delete d;
}

void Thread::Run() { ProcessMessages(kForever); }

namespace {
// How often a thread on an injected clock looks at it again.
constexpr auto kInjectedClockSlice = std::chrono::milliseconds(2);
}  // namespace

void Thread::SetClock(Clock clock) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    clock_ = clock;
  }
  wake_.notify_all();
}

std::chrono::steady_clock::time_point Thread::Now() const {
  return clock_ != nullptr ? clock_() : std::chrono::steady_clock::now();
}

bool Thread::ProcessMessages(int cms) {
  std::unique_lock<std::mutex> guard(lock_);
  const auto end = Now() + std::chrono::milliseconds(cms < 0 ? 0 : cms);
  for (;;) {
    const auto now = Now();
    if (!queue_.empty() && queue_.front().due <= now) {
      Message msg = queue_.front().msg;
      queue_.pop_front();
      guard.unlock();
      if (msg.phandler != nullptr) msg.phandler->OnMessage(&msg);
      delete msg.pdata;
      guard.lock();
      continue;
    }
    if (quitting_) return false;
    if (cms >= 0 && now >= end) return true;
    auto until = queue_.empty() ? std::chrono::steady_clock::time_point::max() : queue_.front().due;
    if (cms >= 0) until = std::min(until, end);
    if (clock_ != nullptr) {
      wake_.wait_for(guard, kInjectedClockSlice);
    } else if (until == std::chrono::steady_clock::time_point::max()) {
      wake_.wait(guard);
    } else {
      wake_.wait_until(guard, until);
    }
  }
}

bool Thread::IsCurrent() const { return std::this_thread::get_id() == threadId_; }

bool Thread::IsQuitting() const {
  std::lock_guard<std::mutex> guard(lock_);
  return quitting_;
}

void Thread::Post(MessageHandler* handler, uint32_t id, MessageData* data) { Enqueue(handler, id, data, 0); }

void Thread::PostDelayed(int delayMs, MessageHandler* handler, uint32_t id, MessageData* data) {
  Enqueue(handler, id, data, delayMs < 0 ? 0 : delayMs);
}

void Thread::Enqueue(MessageHandler* handler, uint32_t id, MessageData* data, int delayMs) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    Queued q{Message{handler, id, data}, Now() + std::chrono::milliseconds(delayMs), seq_++};
    auto at = std::upper_bound(queue_.begin(), queue_.end(), q, [](const Queued& a, const Queued& b) {
      return a.due < b.due || (a.due == b.due && a.seq < b.seq);
    });
    queue_.insert(at, q);
  }
  wake_.notify_all();
}

void Thread::Clear(MessageHandler* handler, uint32_t id) {
  std::vector<MessageData*> dropped;
  {
    std::lock_guard<std::mutex> guard(lock_);
    for (auto it = queue_.begin(); it != queue_.end();) {
      if (it->msg.phandler == handler && (id == MQID_ANY || it->msg.message_id == id)) {
        dropped.push_back(it->msg.pdata);
        it = queue_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (MessageData* d : dropped) delete d;
}

size_t Thread::Pending() const {
  std::lock_guard<std::mutex> guard(lock_);
  return queue_.size();
}

}  // namespace morva_rtc
