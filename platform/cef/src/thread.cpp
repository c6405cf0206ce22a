/*
 * Runs tasks on named threads in the order they fall due. A thread object, its task runner and its
 * running loop share one queue, so a runner kept past the thread object still has a queue to post
 * to, and its posts fail once that queue is stopped. Delayed tasks for the framework's thread ids
 * wait in a separate queue on a detached thread of its own, which passes each on with CefPostTask.
 */
#include "cef/cef_thread.h"

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Set at the start of each ThreadImpl thread; on other threads it stays empty.
thread_local std::string t_thread_name;

// Tasks by due time; tasks due at the same time keep their posting order.
class Queue {
 public:
  bool Post(CefRefPtr<CefTask> task, int64_t delay_ms) {
    if (!task) return false;
    {
      std::lock_guard<std::mutex> guard(lock_);
      if (stopped_) return false;
      // A negative delay counts as none.
      tasks_.emplace(Clock::now() + std::chrono::milliseconds(delay_ms > 0 ? delay_ms : 0), std::move(task));
    }
    wake_.notify_all();
    return true;
  }

  // Runs tasks as they fall due until Stop.
  void Run() {
    std::unique_lock<std::mutex> guard(lock_);
    while (!stopped_) {
      if (tasks_.empty()) {
        wake_.wait(guard);
        continue;
      }
      const Clock::time_point due = tasks_.begin()->first;
      if (due > Clock::now()) {
        // A post may wake this early; the loop then looks at the front again, so a task due in 10
        // ms overtakes one due in 500 ms.
        wake_.wait_until(guard, due);
        continue;
      }
      // Taken out of the queue before the lock is dropped, so that the task may itself post here
      // or stop the queue without a deadlock.
      CefRefPtr<CefTask> task = std::move(tasks_.begin()->second);
      tasks_.erase(tasks_.begin());
      guard.unlock();
      task->Execute();
      task = nullptr;  // what the task held goes on this thread
      guard.lock();
    }
  }

  // Drops what is still queued; the tasks go on the caller's thread.
  void Stop() {
    // Declared outside the locked block, so the dropped tasks are destroyed after the lock is
    // released and their destructors may use the queue.
    std::multimap<Clock::time_point, CefRefPtr<CefTask>> dropped;
    {
      std::lock_guard<std::mutex> guard(lock_);
      stopped_ = true;
      dropped.swap(tasks_);
    }
    wake_.notify_all();
  }

  bool stopped() {
    std::lock_guard<std::mutex> guard(lock_);
    return stopped_;
  }

 private:
  std::mutex lock_;
  std::condition_variable wake_;
  bool stopped_ = false;
  std::multimap<Clock::time_point, CefRefPtr<CefTask>> tasks_;
};

class TaskRunnerImpl : public CefTaskRunner {
 public:
  TaskRunnerImpl(std::shared_ptr<Queue> queue, std::thread::id thread) : queue_(std::move(queue)), thread_(thread) {}
  bool PostTask(CefRefPtr<CefTask> task) override { return queue_->Post(std::move(task), 0); }
  bool PostDelayedTask(CefRefPtr<CefTask> task, int64_t delay_ms) override {
    return queue_->Post(std::move(task), delay_ms);
  }
  bool BelongsToCurrentThread() override { return std::this_thread::get_id() == thread_; }

 private:
  std::shared_ptr<Queue> queue_;
  std::thread::id thread_;
  IMPLEMENT_REFCOUNTING(TaskRunnerImpl);
};

class ThreadImpl : public CefThread {
 public:
  ThreadImpl(const std::string& name, bool stoppable) : queue_(std::make_shared<Queue>()), stoppable_(stoppable) {
    // The loop holds its own share of the queue and not this object, because a detached thread can
    // outlive it.
    std::shared_ptr<Queue> queue = queue_;
    thread_ = std::thread([queue, name] {
      t_thread_name = name;
      // The system keeps 15 characters of a thread's name.
      pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
      queue->Run();
    });
    runner_ = new TaskRunnerImpl(queue_, thread_.get_id());
  }
  ~ThreadImpl() override {
    if (stoppable_) {
      Stop();
    } else if (thread_.joinable()) {
      // The queue is not stopped here, so the loop goes on; destroying a joinable std::thread
      // would end the process.
      thread_.detach();
    }
  }

  CefRefPtr<CefTaskRunner> GetTaskRunner() override {
    std::lock_guard<std::mutex> guard(lock_);
    return runner_;
  }
  void Stop() override {
    {
      std::lock_guard<std::mutex> guard(lock_);
      // Runners handed out earlier stay usable as objects, but their posts return false from the
      // next step on.
      runner_ = nullptr;
    }
    queue_->Stop();
    // A repeated Stop ends here.
    if (!thread_.joinable()) return;
    // A thread that stops itself cannot wait for itself.
    if (thread_.get_id() == std::this_thread::get_id()) {
      thread_.detach();
    } else {
      thread_.join();
    }
  }
  bool IsRunning() override { return !queue_->stopped(); }

 private:
  std::shared_ptr<Queue> queue_;
  const bool stoppable_;
  std::thread thread_;
  std::mutex lock_;
  CefRefPtr<CefTaskRunner> runner_;
  IMPLEMENT_REFCOUNTING(ThreadImpl);
};

// The framework's own threads take delayed tasks through this one, which
// posts each to its thread when it falls due.
Queue& DelayQueue() {
  // Never freed, as the detached thread uses it until the process ends.
  static Queue* queue = [] {
    auto* q = new Queue;
    std::thread([q] {
      pthread_setname_np(pthread_self(), "cef_delay");
      q->Run();
    }).detach();
    return q;
  }();
  return *queue;
}

}  // namespace

CefRefPtr<CefThread> CefThread::CreateThread(const CefString& display_name, cef_thread_priority_t,
                                             cef_message_loop_type_t, bool stoppable, cef_com_init_mode_t) {
  return new ThreadImpl(display_name, stoppable);
}

bool CefPostDelayedTask(CefThreadId thread_id, CefRefPtr<CefTask> task, int64_t delay_ms) {
  if (!task) return false;
  if (delay_ms <= 0) return CefPostTask(thread_id, std::move(task));
  // True means only that the delay queue took the task; the result of the later CefPostTask is not
  // reported.
  return DelayQueue().Post(qor::cef::MakeTask([thread_id, task] { CefPostTask(thread_id, task); }), delay_ms);
}

namespace qor::cef {
std::string CurrentThreadName() { return t_thread_name; }
}  // namespace qor::cef
