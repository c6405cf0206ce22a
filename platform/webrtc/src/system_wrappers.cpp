/*
 * Provides the platform primitives on top of pthreads and the C++ library: locks, events, threads,
 * a clock, a core count and a linked list. An event is a flag under a mutex, set by callers or by
 * an optional timer thread and cleared by the Wait that sees it. A thread calls its function over
 * and over until that returns false or Stop clears a shared flag. That flag and the thread's other
 * state are held by both wrapper and thread, so either may end first.
 */
#include "webrtc/system_wrappers.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "webrtc/trace.h"

namespace vantor_rtc {

CriticalSectionWrapper* CriticalSectionWrapper::CreateCriticalSection() { return new CriticalSectionWrapper(); }

RWLockWrapper* RWLockWrapper::CreateRWLock() { return new RWLockWrapper(); }

// ------------------------------------------------------------ events

EventWrapper* EventWrapper::Create() { return new EventWrapper(); }

// The timer thread uses this object's members, so it has to be joined before they are destroyed.
EventWrapper::~EventWrapper() { StopTimer(); }

// The signal is remembered: a Set with nobody waiting lets the next Wait return at once. Several
// Sets before a Wait count as one.
bool EventWrapper::Set() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    signaled_ = true;
  }
  cv_.notify_one();
  return true;
}

bool EventWrapper::Reset() {
  std::lock_guard<std::mutex> guard(lock_);
  signaled_ = false;
  return true;
}

EventTypeWrapper EventWrapper::Wait(unsigned long maxTimeMs) {
  std::unique_lock<std::mutex> guard(lock_);
  if (maxTimeMs == kEventInfinite) {
    cv_.wait(guard, [this] { return signaled_; });
  } else if (!cv_.wait_for(guard, std::chrono::milliseconds(maxTimeMs), [this] { return signaled_; })) {
    return kEventTimeout;
  }
  // Taking the signal resets the event, so one Set releases one Wait.
  signaled_ = false;
  return kEventSignaled;
}

bool EventWrapper::StartTimer(bool periodic, unsigned long timeMs) {
  // Joins an earlier timer first. Clearing timerStop_ while it still ran could make it miss its
  // stop, and assigning to a joinable std::thread ends the program.
  StopTimer();
  {
    std::lock_guard<std::mutex> guard(lock_);
    timerStop_ = false;
  }
  timer_ = std::thread([this, periodic, timeMs] {
    const auto period = std::chrono::milliseconds(timeMs);
    auto deadline = std::chrono::steady_clock::now() + period;
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
      // The lock is released while sleeping, so Set and Wait go on meanwhile. True means the timer
      // was stopped, false that the deadline passed.
      if (timerCv_.wait_until(guard, deadline, [this] { return timerStop_; })) return;
      signaled_ = true;
      cv_.notify_one();
      if (!periodic) return;
      // Counted from the last deadline, not from now, so delays don't add up: with a 10 ms period,
      // a wake-up at 12 is still followed by one at 20.
      deadline += period;
    }
  });
  return true;
}

bool EventWrapper::StopTimer() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    timerStop_ = true;
  }
  timerCv_.notify_all();
  // Joined without the lock, which the timer thread needs in order to see the stop. With no timer
  // started there is nothing to join.
  if (timer_.joinable()) timer_.join();
  return true;
}

// ------------------------------------------------------------ threads

struct ThreadWrapper::Shared {
  ThreadRunFunction func;
  // Passed to func as it is and not owned; it must stay valid until the thread has really ended,
  // even after a Stop that timed out.
  void* obj;
  ThreadPriority prio;
  std::string name;
  // `alive` asks the loop to go on; `dead`, guarded by lock, tells that the loop has ended.
  std::atomic<bool> alive{false};
  std::mutex lock;
  std::condition_variable cv;
  bool dead = false;
};

ThreadWrapper* ThreadWrapper::CreateThread(ThreadRunFunction func, void* obj, ThreadPriority prio,
                                           const char* name) {
  if (func == nullptr) return nullptr;
  return new ThreadWrapper(func, obj, prio, name);
}

ThreadWrapper::ThreadWrapper(ThreadRunFunction func, void* obj, ThreadPriority prio, const char* name)
    : shared_(std::make_shared<Shared>()) {
  shared_->func = func;
  shared_->obj = obj;
  shared_->prio = prio;
  shared_->name = name != nullptr ? std::string(name).substr(0, kThreadMaxNameLength - 1) : "";
}

ThreadWrapper::~ThreadWrapper() {
  if (started_) Stop();
}

namespace {

// Linux has no per-thread priority classes for normal threads; the five
// priorities become nice values of the thread, which raising needs rights for.
int NiceFor(ThreadPriority prio) {
  switch (prio) {
    case kLowPriority: return 5;
    case kNormalPriority: return 0;
    case kHighPriority: return -5;
    case kHighestPriority: return -10;
    case kRealtimePriority: return -15;
  }
  return 0;
}

}  // namespace

void* ThreadWrapper::Run(void* arg) {
  // The thread keeps its own reference: a leaked thread outlives its wrapper.
  std::shared_ptr<Shared> shared(*static_cast<std::shared_ptr<Shared>*>(arg));
  delete static_cast<std::shared_ptr<Shared>*>(arg);
  // Linux refuses thread names longer than 15 characters, so the name is cut rather than lost.
  if (!shared->name.empty()) pthread_setname_np(pthread_self(), shared->name.substr(0, 15).c_str());
  const int nice = NiceFor(shared->prio);
  if (nice != 0) {
    // On Linux, setpriority with a thread id changes that thread alone. A refusal is only logged
    // and the thread runs at its normal priority.
    const pid_t tid = static_cast<pid_t>(syscall(SYS_gettid));
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice) != 0) {
      VANTOR_TRACE(kTraceWarning, kTraceUtility, -1, "Thread %s: priority %d refused (%s)", shared->name.c_str(),
                   static_cast<int>(shared->prio), std::strerror(errno));
    }
  }
  while (shared->alive.load()) {
    // `alive` is looked at between passes only, so a function that blocks for long delays Stop.
    if (!shared->func(shared->obj)) break;
  }
  {
    std::lock_guard<std::mutex> guard(shared->lock);
    shared->dead = true;
  }
  shared->cv.notify_all();
  return nullptr;
}

bool ThreadWrapper::Start(unsigned int& id) {
  if (started_) return false;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kStackSize);
  shared_->alive = true;
  // A heap copy carries the reference through the void pointer. Run deletes it; if no thread was
  // created, the failure branch below does.
  auto* arg = new std::shared_ptr<Shared>(shared_);
  const int rc = pthread_create(&thread_, &attr, &ThreadWrapper::Run, arg);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    delete arg;
    shared_->alive = false;
    VANTOR_TRACE(kTraceError, kTraceUtility, -1, "Thread %s: could not start (%s)", shared_->name.c_str(),
                 std::strerror(rc));
    return false;
  }
  started_ = true;
  id = static_cast<unsigned int>(thread_);
  return true;
}

void ThreadWrapper::SetNotAlive() { shared_->alive = false; }

bool ThreadWrapper::Stop() {
  if (!started_) return true;
  shared_->alive = false;
  bool ended = false;
  if (pthread_equal(thread_, pthread_self())) {
    // A thread stopping itself ends when its pass returns.
    pthread_detach(thread_);
    started_ = false;
    return true;
  }
  {
    std::unique_lock<std::mutex> guard(shared_->lock);
    // `dead` is set under this lock, so its notification can't slip by. Once it is seen, the
    // thread has only to return and the join is short.
    ended = shared_->cv.wait_for(guard, stopWait_, [this] { return shared_->dead; });
  }
  if (ended) {
    pthread_join(thread_, nullptr);
  } else {
    VANTOR_TRACE(kTraceError, kTraceUtility, -1, "Thread %s did not end within %lld ms: leaking it",
                 shared_->name.c_str(), static_cast<long long>(stopWait_.count()));
    // The thread's own reference keeps Shared valid for it after the wrapper is gone.
    pthread_detach(thread_);
  }
  started_ = false;
  return ended;
}

// ------------------------------------------------------------ clock

namespace {

class RealTimeClock : public Clock {
 public:
  int64_t TimeInMilliseconds() override { return TimeInMicroseconds() / 1000; }
  int64_t TimeInMicroseconds() override {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
};

}  // namespace

Clock* Clock::GetRealTimeClock() {
  // Created once, on first use, even with several threads calling; callers must not delete it.
  static RealTimeClock clock;
  return &clock;
}

int CpuInfo::DetectNumberOfCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // The affinity mask comes first, so a process pinned to 2 of 8 cores gets 2. The fallback never
  // reports less than 1.
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<int>(online) : 1;
}

// ------------------------------------------------------------ list

ListWrapper::~ListWrapper() {
  while (PopFront() == 0) {
  }
}

// The list owns the item from here on; Erase deletes it.
void ListWrapper::Append(ListItem* item) {
  item->prev_ = last_;
  item->next_ = nullptr;
  if (last_ != nullptr) last_->next_ = item;
  last_ = item;
  if (first_ == nullptr) first_ = item;
  ++size_;
}

int ListWrapper::PushBack(const void* ptr) {
  Append(new ListItem(ptr));
  return 0;
}

int ListWrapper::PushBack(unsigned int item) {
  Append(new ListItem(item));
  return 0;
}

int ListWrapper::PushFront(const void* ptr) {
  auto* item = new ListItem(ptr);
  item->next_ = first_;
  if (first_ != nullptr) first_->prev_ = item;
  first_ = item;
  if (last_ == nullptr) last_ = item;
  ++size_;
  return 0;
}

int ListWrapper::PopFront() { return Erase(first_); }
int ListWrapper::PopBack() { return Erase(last_); }

// The item must belong to this list. A missing neighbour means it was the first or last, so that
// end moves instead. The -1 for null is what pops of an empty list return and what ends the
// destructor's loop.
int ListWrapper::Erase(ListItem* item) {
  if (item == nullptr) return -1;
  if (item->prev_ != nullptr) item->prev_->next_ = item->next_;
  else first_ = item->next_;
  if (item->next_ != nullptr) item->next_->prev_ = item->prev_;
  else last_ = item->prev_;
  delete item;
  --size_;
  return 0;
}

}  // namespace vantor_rtc
