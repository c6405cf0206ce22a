// The client object's two queues and the threads that deliver them.
#include <chrono>
#include <map>
#include <set>
#include <memory>
#include <thread>
#include <utility>

#include "Utility/SdkLog.h"
#include "client/CallBackDispatch.h"
#include "client/ClientQor.h"

namespace quvsdk {
namespace {

std::atomic<int> g_recvStopPolls{kRecvThreadStopPolls};

// The receive threads end with the library: a thread that is still inside an
// application member when it unloads is waited for, since its code goes.
struct ReceiveThreadsAtUnload {
  ~ReceiveThreadsAtUnload() { CClientQor::instance().JoinReceiveThreadsAtUnload(); }
} g_receiveThreadsAtUnload;

// Calls the procedure of the record's code, which then owns its items; a
// record without one is dropped with its items.
void Deliver(CClientQor* client, CCallBackEvent& event, EventProc proc) {
  if (proc == nullptr) {
    event.ReleaseItems();
    return;
  }
  proc(client, event);
}

}  // namespace

int CClientQor::InsertCallBackQueue(const CCallBackEvent& event) { return InsertCallBackQueue(CCallBackEvent(event)); }

int CClientQor::InsertCallBackQueue(CCallBackEvent&& event) {
  {
    std::lock_guard<std::mutex> guard(m_callBackQueueLock);
    m_callBackQueue.push_back(std::move(event));
  }
  WriteSdkLog(__LINE__, "      %s Ret = %d.\r\n", "quvsdk::CClientQor::InsertCallBackQueue", 0);
  return 0;
}

int CClientQor::InsertReceiveMsgCallbackQueue(const CCallBackEvent& event) {
  return InsertReceiveMsgCallbackQueue(CCallBackEvent(event));
}

int CClientQor::InsertReceiveMsgCallbackQueue(CCallBackEvent&& event) {
  {
    std::lock_guard<std::mutex> guard(m_receiveMsgQueueLock);
    QueueReceiveLocked(std::move(event));
  }
  WriteSdkLog(__LINE__, "      %s Ret = %d.\r\n", "quvsdk::CClientQor::InsertReceiveMsgCallbackQueue", 0);
  return 0;
}

void CClientQor::QueueReceiveLocked(CCallBackEvent&& event) {
  // The thread drains the whole queue once woken: only the first record
  // after a drain needs the event.
  const bool wake = m_receiveMsgQueue.empty();
  m_receiveMsgQueue.push_back(std::move(event));
  if (wake) m_hRecvEvent.Set();
}

int CClientQor::GetCallBackQueue(CCallBackEvent& out) {
  std::lock_guard<std::mutex> guard(m_callBackQueueLock);
  if (m_callBackQueue.empty()) {
    WriteSdkLog(__LINE__, "GetCallBackQueue empty\n");
    return kErrQueueEmpty;
  }
  out = std::move(m_callBackQueue.front());
  m_callBackQueue.pop_front();
  WriteSdkLog(__LINE__, "GetCallBackQueue not empty\n");
  return 0;
}

int CClientQor::GetReceiveMsgCallbackQueue(CCallBackEvent& out) {
  std::lock_guard<std::mutex> guard(m_receiveMsgQueueLock);
  if (m_receiveMsgQueue.empty()) return kErrQueueEmpty;
  out = std::move(m_receiveMsgQueue.front());
  m_receiveMsgQueue.pop_front();
  WriteSdkLog(__LINE__, "GetReceiveMsgCallbackQueue not empty\n");
  return 0;
}

void CClientQor::DeliverOneCallBack() {
  CCallBackEvent event;
  if (GetCallBackQueue(event) != 0) return;
  Deliver(this, event, FindCallBackProc(event.code));
}

unsigned CClientQor::CallBackDispatchProc(void* param) {
  if (param == nullptr) return 0;
  std::unique_ptr<CallBackThreadParam> owned(static_cast<CallBackThreadParam*>(param));
  if (owned->client != nullptr) owned->client->DeliverOneCallBack();
  return 0;
}

void CClientQor::PublishCoverLocked() {
  m_poolCovered.store(m_poolDelivering > 0 && m_poolWatcher && m_poolWatchTimed, std::memory_order_relaxed);
}

int CClientQor::FreeDeliveryThreadsLocked() const {
  return m_poolThreads - m_poolIdle - m_poolDelivering - (m_poolWatcher ? 1 : 0) + m_poolSignalled +
         m_poolWatcherCalls + m_poolWatchWork;
}

CClientQor::PoolStart CClientQor::NeedDeliveryThreadLocked() {
  if (m_callBackQueue.empty() || FreeDeliveryThreadsLocked() > 0) return PoolStart::kNone;
  // Busy threads take the record next; the watcher covers them.
  if (m_poolDelivering > 0) return EnsureWatcherLocked();
  if (m_poolIdle > m_poolSignalled + m_poolWatcherCalls) {
    ++m_poolSignalled;
    m_poolCond.notify_one();
    return PoolStart::kNone;
  }
  if (m_poolWatcher) {
    ++m_poolWatchWork;
    m_watchCond.notify_one();
    return PoolStart::kNone;
  }
  if (m_poolThreads >= kMaxCallBackDeliveryThreads) return PoolStart::kNone;
  ++m_poolThreads;
  return PoolStart::kWorker;
}

CClientQor::PoolStart CClientQor::EnsureWatcherLocked() {
  if (!m_poolWatcher) return HandOnWatcherLocked();
  if (!m_poolWatchTimed) {
    m_poolWatchTimed = true;
    PublishCoverLocked();
    m_watchCond.notify_one();
  }
  return PoolStart::kNone;
}

CClientQor::PoolStart CClientQor::HandOnWatcherLocked() {
  if (m_poolIdle > m_poolSignalled + m_poolWatcherCalls) {
    m_poolWatcher = true;
    m_poolWatchTimed = true;
    PublishCoverLocked();
    ++m_poolWatcherCalls;
    m_poolCond.notify_one();
    return PoolStart::kNone;
  }
  if (m_poolThreads >= kMaxCallBackDeliveryThreads) return PoolStart::kNone;
  m_poolWatcher = true;
  m_poolWatchTimed = true;
  PublishCoverLocked();
  ++m_poolThreads;
  return PoolStart::kWatcher;
}

void CClientQor::StartDeliveryThread(PoolStart kind) {
  if (kind == PoolStart::kNone) return;
  auto* param = new CallBackThreadParam{this, 0, kind == PoolStart::kWatcher};
  std::thread worker = StartThreadWithPriority(param, &CClientQor::CallBackWorkerProc, kThreadPriorityNormal);
  if (worker.joinable()) {
    worker.detach();
    return;
  }
  // The records stay queued for a thread that runs already or starts later.
  delete param;
  std::lock_guard<std::mutex> guard(m_callBackQueueLock);
  --m_poolThreads;
  if (kind == PoolStart::kWatcher) {
    m_poolWatcher = false;
    m_poolWatchTimed = false;
    PublishCoverLocked();
  }
}

void CClientQor::StartCallBackDelivery() {
  // Read after the record went in under the lock, so it is at least as new
  // as the pool's state then: a busy thread comes back for the record, and
  // the watcher's timer runs in case it never does.
  if (m_poolCovered.load(std::memory_order_relaxed)) return;
  PoolStart start = PoolStart::kNone;
  {
    std::lock_guard<std::mutex> guard(m_callBackQueueLock);
    start = NeedDeliveryThreadLocked();
  }
  StartDeliveryThread(start);
}

unsigned CClientQor::CallBackWorkerProc(void* param) {
  std::unique_ptr<CallBackThreadParam> owned(static_cast<CallBackThreadParam*>(param));
  owned->client->CallBackWorker(owned->watcher);
  return 0;
}

bool CClientQor::TakeBackBatchesLocked() {
  bool taken = false;
  for (auto it = m_poolBatches.rbegin(); it != m_poolBatches.rend(); ++it) {
    std::lock_guard<std::mutex> hold((*it)->lock);
    if ((*it)->records.empty()) continue;
    m_callBackQueue.prepend((*it)->records);
    taken = true;
  }
  return taken;
}

void CClientQor::WatchLocked(std::unique_lock<std::mutex>& guard) {
  using Clock = std::chrono::steady_clock;
  const auto interval = std::chrono::microseconds(kCallBackWatchIntervalUs);
  m_poolWatchTimed = true;
  PublishCoverLocked();
  uint64_t seen = m_poolProgress.load(std::memory_order_relaxed);
  Clock::time_point deadline = Clock::now() + interval;
  for (;;) {
    if (m_poolWatchWork > 0) {
      --m_poolWatchWork;
      break;
    }
    if (m_poolDelivering == 0) {
      if (!m_callBackQueue.empty() && FreeDeliveryThreadsLocked() == 0) break;
      m_poolWatchTimed = false;
      PublishCoverLocked();
    }
    if (!m_poolWatchTimed) {
      // Nothing to watch until a poke re-arms the timer.
      m_watchCond.wait(guard);
      seen = m_poolProgress.load(std::memory_order_relaxed);
      deadline = Clock::now() + interval;
      continue;
    }
    const bool timedOut = m_watchCond.wait_until(guard, deadline) == std::cv_status::timeout;
    const uint64_t progress = m_poolProgress.load(std::memory_order_relaxed);
    if (progress != seen) {
      seen = progress;
      deadline = Clock::now() + interval;
      continue;
    }
    if (!timedOut || m_poolDelivering == 0) continue;
    // No delivery has begun for an interval: every busy thread is stuck in
    // a member, and what it still holds goes to a thread that is not.
    TakeBackBatchesLocked();
    if (!m_callBackQueue.empty() && FreeDeliveryThreadsLocked() == 0) break;
    m_poolWatchTimed = false;
    PublishCoverLocked();
  }
  m_poolWatcher = false;
  m_poolWatchTimed = false;
  PublishCoverLocked();
}

void CClientQor::DeliverBatch(DeliveryBatch& batch) {
  for (;;) {
    CCallBackEvent event;
    {
      std::lock_guard<std::mutex> hold(batch.lock);
      if (batch.records.empty()) return;
      event = std::move(batch.records.front());
      batch.records.pop_front();
      m_poolProgress.fetch_add(1, std::memory_order_relaxed);
    }
    Deliver(this, event, FindCallBackProc(event.code));
  }
}

// A pool thread lives for the process: the client object is never
// destroyed, so its lock, conditions and batch list outlive every worker.
void CClientQor::CallBackWorker(bool watcher) {
  std::unique_lock<std::mutex> guard(m_callBackQueueLock);
  m_poolBatches.push_back(std::make_unique<DeliveryBatch>());
  DeliveryBatch& batch = *m_poolBatches.back();
  for (;;) {
    PoolStart start = PoolStart::kNone;
    if (watcher) {
      WatchLocked(guard);
      watcher = false;
      if (m_callBackQueue.empty()) continue;
      // Stepping in leaves the role to another thread.
      start = HandOnWatcherLocked();
    }
    if (m_callBackQueue.empty()) {
      if (!m_poolWatcher) {
        m_poolWatcher = true;
        PublishCoverLocked();
        watcher = true;
        continue;
      }
      ++m_poolIdle;
      m_poolCond.wait(guard, [this] { return m_poolSignalled > 0 || m_poolWatcherCalls > 0; });
      --m_poolIdle;
      if (m_poolSignalled > 0) {
        --m_poolSignalled;
      } else {
        --m_poolWatcherCalls;
        watcher = true;
      }
      continue;
    }
    {
      std::lock_guard<std::mutex> hold(batch.lock);
      batch.records.swap(m_callBackQueue);
    }
    ++m_poolDelivering;
    PublishCoverLocked();
    // Records queued from now on wait for this thread or the watcher.
    if (start == PoolStart::kNone) start = EnsureWatcherLocked();
    guard.unlock();
    StartDeliveryThread(start);
    DeliverBatch(batch);
    guard.lock();
    --m_poolDelivering;
    PublishCoverLocked();
  }
}

unsigned CClientQor::ReceiveMsgCallbackProc(void* param) {
  if (param == nullptr) return 0;
  std::unique_ptr<CallBackThreadParam> owned(static_cast<CallBackThreadParam*>(param));
  if (owned->client != nullptr) {
    CClientQor* client = owned->client;
    client->ReceiveLoop(owned->generation);
    // Marked ended only with the lock held and nothing left to do after it:
    // whoever sees the state ended may join this thread under that lock.
    std::lock_guard<std::mutex> guard(client->m_recvThreadLock);
    client->m_recvEndedGenerations.insert(owned->generation);
    if (client->m_recvGeneration.load() == owned->generation) client->m_nRecvThreadState.store(kRecvThreadEnded);
  }
  return 0;
}

void CClientQor::JoinEndedStragglersLocked() {
  for (auto it = m_recvStragglers.begin(); it != m_recvStragglers.end();) {
    if (m_recvEndedGenerations.erase(it->first) == 0) {
      ++it;
      continue;
    }
    if (it->second.joinable()) it->second.join();
    it = m_recvStragglers.erase(it);
  }
}

void CClientQor::JoinReceiveThreadsAtUnload() {
  std::map<uint64_t, std::thread> threads;
  std::thread current;
  {
    std::lock_guard<std::mutex> guard(m_recvThreadLock);
    threads.swap(m_recvStragglers);
    current = std::move(m_recvThread);
  }
  if (current.joinable()) {
    m_nRecvThreadState.store(kRecvThreadStopped);
    m_hRecvEvent.Set();
    current.join();
  }
  for (auto& entry : threads) {
    if (entry.second.joinable()) entry.second.join();
  }
}

void CClientQor::ReceiveLoop(uint64_t generation) {
  auto current = [this, generation] { return m_recvGeneration.load() == generation; };
  auto running = [this, &current] { return m_nRecvThreadState.load() != kRecvThreadStopped && current(); };
  CallBackRecords batch;
  while (running()) {
    {
      std::lock_guard<std::mutex> guard(m_receiveMsgQueueLock);
      batch.swap(m_receiveMsgQueue);
    }
    if (batch.empty()) {
      m_hRecvEvent.Wait(CSyncEvent::kInfinite);
      continue;
    }
    for (; !batch.empty() && running(); batch.pop_front()) {
      WriteSdkLog(__LINE__, "GetReceiveMsgCallbackQueue not empty\n");
      Deliver(this, batch.front(), FindReceiveMsgProc(batch.front().code));
    }
    // Stopped within the batch: the rest is never delivered, as with what
    // the stop finds queued.
    batch.ForEach([](CCallBackEvent& event) { event.ReleaseItems(); });
    batch.clear();
  }
}

void CClientQor::StartReceiveThread() {
  std::lock_guard<std::mutex> guard(m_recvThreadLock);
  JoinEndedStragglersLocked();
  if (m_recvThread.joinable()) {
    const int32_t state = m_nRecvThreadState.load();
    // A thread that still serves the queue goes on doing so.
    if (state == kRecvThreadRunning) return;
    if (state == kRecvThreadEnded) {
      m_recvThread.join();
    } else {
      // Asked to stop but never waited for: kept until it has ended.
      m_recvStragglers.emplace(m_recvGeneration.fetch_add(1), std::move(m_recvThread));
    }
  }
  const uint64_t generation = m_recvGeneration.fetch_add(1) + 1;
  m_nRecvThreadState.store(kRecvThreadRunning);
  auto* param = new CallBackThreadParam{this, generation};
  m_recvThread = StartThreadWithPriority(param, &CClientQor::ReceiveMsgCallbackProc, kThreadPriorityNormal);
  if (!m_recvThread.joinable()) delete param;
}

void CClientQor::RequestReceiveThreadStop() {
  m_nRecvThreadState.store(kRecvThreadStopped);
  m_hRecvEvent.Set();
}

bool CClientQor::WaitReceiveThreadStopped() {
  {
    std::lock_guard<std::mutex> guard(m_recvThreadLock);
    if (!m_recvThread.joinable()) return m_nRecvThreadState.load() == kRecvThreadEnded;
  }
  const int polls = g_recvStopPolls.load();
  bool ended = false;
  for (int i = 0; i < polls; ++i) {
    if (m_nRecvThreadState.load() == kRecvThreadEnded) {
      ended = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kRecvThreadStopPollIntervalMs));
  }
  ended = ended || m_nRecvThreadState.load() == kRecvThreadEnded;
  std::lock_guard<std::mutex> guard(m_recvThreadLock);
  if (ended) {
    if (m_recvThread.joinable()) m_recvThread.join();
  } else {
    // Still inside an application member: it ends by itself afterwards, and
    // a newer thread's generation keeps it from delivering again. It is
    // joined once it has ended (next start) or when the library unloads.
    const uint64_t generation = m_recvGeneration.fetch_add(1);
    if (m_recvThread.joinable()) m_recvStragglers.emplace(generation, std::move(m_recvThread));
  }
  // Records left behind are never delivered.
  CallBackRecords dropped;
  {
    std::lock_guard<std::mutex> queueGuard(m_receiveMsgQueueLock);
    dropped.swap(m_receiveMsgQueue);
  }
  dropped.ForEach([](CCallBackEvent& event) { event.ReleaseItems(); });
  return ended;
}

void CClientQor::SetEventProcForTest(uint32_t code, EventProc proc) { SetDispatchOverrideForTest(code, proc); }

void CClientQor::SetRecvStopPollsForTest(int polls) { g_recvStopPolls.store(polls); }

}  // namespace quvsdk
