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

int CClientQor::InsertCallBackQueue(const CCallBackEvent& event) {
  {
    std::lock_guard<std::mutex> guard(m_callBackQueueLock);
    m_callBackQueue.push_back(event);
  }
  WriteSdkLog(__LINE__, "      %s Ret = %d.\r\n", "quvsdk::CClientQor::InsertCallBackQueue", 0);
  return 0;
}

int CClientQor::InsertReceiveMsgCallbackQueue(const CCallBackEvent& event) {
  {
    std::lock_guard<std::mutex> guard(m_receiveMsgQueueLock);
    m_receiveMsgQueue.push_back(event);
    m_hRecvEvent.Set();
  }
  WriteSdkLog(__LINE__, "      %s Ret = %d.\r\n", "quvsdk::CClientQor::InsertReceiveMsgCallbackQueue", 0);
  return 0;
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

void CClientQor::StartCallBackDelivery() {
  bool startWorker = false;
  {
    std::lock_guard<std::mutex> guard(m_poolLock);
    ++m_poolTokens;
    if (m_poolIdle == 0 && m_poolThreads < kMaxCallBackDeliveryThreads) {
      ++m_poolThreads;
      startWorker = true;
    }
  }
  m_poolCond.notify_one();
  if (!startWorker) return;
  auto* param = new CallBackThreadParam{this, 0};
  std::thread worker = StartThreadWithPriority(param, &CClientQor::CallBackWorkerProc, kThreadPriorityNormal);
  if (worker.joinable()) {
    worker.detach();
    return;
  }
  // The record stays queued for a worker that runs already or starts later.
  delete param;
  std::lock_guard<std::mutex> guard(m_poolLock);
  --m_poolThreads;
}

unsigned CClientQor::CallBackWorkerProc(void* param) {
  std::unique_ptr<CallBackThreadParam> owned(static_cast<CallBackThreadParam*>(param));
  owned->client->CallBackWorker();
  return 0;
}

// A pool thread lives for the process: the client object is never
// destroyed, so its lock and condition outlive every worker.
void CClientQor::CallBackWorker() {
  for (;;) {
    {
      std::unique_lock<std::mutex> guard(m_poolLock);
      ++m_poolIdle;
      m_poolCond.wait(guard, [this] { return m_poolTokens > 0; });
      --m_poolIdle;
      --m_poolTokens;
    }
    DeliverOneCallBack();
  }
}

unsigned CClientQor::ReceiveMsgCallbackProc(void* param) {
  if (param == nullptr) return 0;
  std::unique_ptr<CallBackThreadParam> owned(static_cast<CallBackThreadParam*>(param));
  if (owned->client != nullptr) {
    owned->client->ReceiveLoop(owned->generation);
    std::lock_guard<std::mutex> guard(owned->client->m_recvThreadLock);
    owned->client->m_recvEndedGenerations.insert(owned->generation);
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
  while (m_nRecvThreadState.load() != kRecvThreadStopped && current()) {
    CCallBackEvent event;
    if (GetReceiveMsgCallbackQueue(event) != 0) {
      m_hRecvEvent.Wait(CSyncEvent::kInfinite);
      continue;
    }
    Deliver(this, event, FindReceiveMsgProc(event.code));
  }
  if (current()) m_nRecvThreadState.store(kRecvThreadEnded);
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
