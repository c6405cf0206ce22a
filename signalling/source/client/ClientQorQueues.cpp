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

bool CClientQor::NeedDeliveryThreadLocked() {
  if (m_callBackQueue.empty()) return false;
  const int awakeFree = m_poolThreads - m_poolIdle - m_poolDelivering + m_poolSignalled;
  if (awakeFree > 0) return false;
  if (m_poolIdle > m_poolSignalled) {
    ++m_poolSignalled;
    m_poolCond.notify_one();
    return false;
  }
  if (m_poolThreads >= kMaxCallBackDeliveryThreads) return false;
  ++m_poolThreads;
  return true;
}

void CClientQor::StartDeliveryThread() {
  auto* param = new CallBackThreadParam{this, 0};
  std::thread worker = StartThreadWithPriority(param, &CClientQor::CallBackWorkerProc, kThreadPriorityNormal);
  if (worker.joinable()) {
    worker.detach();
    return;
  }
  // The records stay queued for a thread that runs already or starts later.
  delete param;
  std::lock_guard<std::mutex> guard(m_callBackQueueLock);
  --m_poolThreads;
}

void CClientQor::StartCallBackDelivery() {
  bool start = false;
  {
    std::lock_guard<std::mutex> guard(m_callBackQueueLock);
    start = NeedDeliveryThreadLocked();
  }
  if (start) StartDeliveryThread();
}

unsigned CClientQor::CallBackWorkerProc(void* param) {
  std::unique_ptr<CallBackThreadParam> owned(static_cast<CallBackThreadParam*>(param));
  owned->client->CallBackWorker();
  return 0;
}

// A pool thread lives for the process: the client object is never
// destroyed, so its lock and condition outlive every worker.
void CClientQor::CallBackWorker() {
  std::unique_lock<std::mutex> guard(m_callBackQueueLock);
  for (;;) {
    while (m_callBackQueue.empty()) {
      ++m_poolIdle;
      m_poolCond.wait(guard, [this] { return m_poolSignalled > 0; });
      --m_poolSignalled;
      --m_poolIdle;
    }
    CCallBackEvent event = std::move(m_callBackQueue.front());
    m_callBackQueue.pop_front();
    ++m_poolDelivering;
    // Records left behind go to another thread while this one delivers.
    const bool start = NeedDeliveryThreadLocked();
    guard.unlock();
    if (start) StartDeliveryThread();
    Deliver(this, event, FindCallBackProc(event.code));
    guard.lock();
    --m_poolDelivering;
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
  std::deque<CCallBackEvent> batch;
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
    for (CCallBackEvent& event : batch) event.ReleaseItems();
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
  std::deque<CCallBackEvent> dropped;
  {
    std::lock_guard<std::mutex> queueGuard(m_receiveMsgQueueLock);
    dropped.swap(m_receiveMsgQueue);
  }
  for (CCallBackEvent& event : dropped) event.ReleaseItems();
  return ended;
}

void CClientQor::SetEventProcForTest(uint32_t code, EventProc proc) { SetDispatchOverrideForTest(code, proc); }

void CClientQor::SetRecvStopPollsForTest(int polls) { g_recvStopPolls.store(polls); }

}  // namespace quvsdk
