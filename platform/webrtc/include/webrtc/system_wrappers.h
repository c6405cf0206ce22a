// The kit's system wrappers: locks, events with a timer, named worker
// threads, the real-time clock and a plain list.
#pragma once

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>

namespace vantor_rtc {

// A recursive lock.
class CriticalSectionWrapper {
 public:
  static CriticalSectionWrapper* CreateCriticalSection();
  virtual ~CriticalSectionWrapper() = default;
  void Enter() { lock_.lock(); }
  void Leave() { lock_.unlock(); }

 private:
  std::recursive_mutex lock_;
};

class CriticalSectionScoped {
 public:
  explicit CriticalSectionScoped(CriticalSectionWrapper* lock) : lock_(lock) { lock_->Enter(); }
  ~CriticalSectionScoped() { lock_->Leave(); }
  CriticalSectionScoped(const CriticalSectionScoped&) = delete;
  CriticalSectionScoped& operator=(const CriticalSectionScoped&) = delete;

 private:
  CriticalSectionWrapper* lock_;
};

class RWLockWrapper {
 public:
  static RWLockWrapper* CreateRWLock();
  virtual ~RWLockWrapper() = default;
  void AcquireLockExclusive() { lock_.lock(); }
  void ReleaseLockExclusive() { lock_.unlock(); }
  void AcquireLockShared() { lock_.lock_shared(); }
  void ReleaseLockShared() { lock_.unlock_shared(); }

 private:
  std::shared_mutex lock_;
};

class ReadLockScoped {
 public:
  explicit ReadLockScoped(RWLockWrapper& lock) : lock_(lock) { lock_.AcquireLockShared(); }
  ~ReadLockScoped() { lock_.ReleaseLockShared(); }

 private:
  RWLockWrapper& lock_;
};

class WriteLockScoped {
 public:
  explicit WriteLockScoped(RWLockWrapper& lock) : lock_(lock) { lock_.AcquireLockExclusive(); }
  ~WriteLockScoped() { lock_.ReleaseLockExclusive(); }

 private:
  RWLockWrapper& lock_;
};

enum EventTypeWrapper { kEventSignaled = 1, kEventError = 2, kEventTimeout = 3 };
constexpr unsigned long kEventInfinite = 0xFFFFFFFF;

// An auto-reset event; its timer sets it once or every `time` ms, on
// deadlines counted from the start so a periodic timer does not drift.
class EventWrapper {
 public:
  static EventWrapper* Create();
  ~EventWrapper();
  bool Set();
  bool Reset();
  EventTypeWrapper Wait(unsigned long maxTimeMs);
  bool StartTimer(bool periodic, unsigned long timeMs);
  bool StopTimer();

 private:
  EventWrapper() = default;
  std::mutex lock_;
  std::condition_variable cv_;
  bool signaled_ = false;
  std::thread timer_;
  bool timerStop_ = false;
  std::condition_variable timerCv_;
};

enum ThreadPriority {
  kLowPriority = 1,
  kNormalPriority = 2,
  kHighPriority = 3,
  kHighestPriority = 4,
  kRealtimePriority = 5,
};

using ThreadRunFunction = bool (*)(void*);

// A named worker thread whose pass function runs again and again while it
// returns true and the thread is alive. Stop marks it not alive and waits
// for its end; a thread that does not end within the stop wait is logged
// as leaking and left running (its pass function and object must then
// outlive it).
class ThreadWrapper {
 public:
  static constexpr int kThreadMaxNameLength = 64;
  static constexpr size_t kStackSize = 1024 * 1024;
  static constexpr std::chrono::milliseconds kStopWait{2000};

  static ThreadWrapper* CreateThread(ThreadRunFunction func, void* obj, ThreadPriority prio = kNormalPriority,
                                     const char* name = nullptr);
  ~ThreadWrapper();

  bool Start(unsigned int& id);
  void SetNotAlive();
  // True when the thread ended (or never ran).
  bool Stop();
  void SetStopWait(std::chrono::milliseconds wait) { stopWait_ = wait; }

 private:
  struct Shared;
  ThreadWrapper(ThreadRunFunction func, void* obj, ThreadPriority prio, const char* name);
  static void* Run(void* arg);
  std::shared_ptr<Shared> shared_;
  pthread_t thread_{};
  bool started_ = false;
  std::chrono::milliseconds stopWait_ = kStopWait;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // A monotonic clock; milliseconds since an arbitrary start.
  static Clock* GetRealTimeClock();
  virtual int64_t TimeInMilliseconds() = 0;
  virtual int64_t TimeInMicroseconds() = 0;
};

class CpuInfo {
 public:
  // The cores this process may run on (its affinity), at least 1.
  static int DetectNumberOfCores();
};

// A list of pointers or unsigned values, walked with First/Next.
class ListItem {
 public:
  explicit ListItem(const void* item) : item_(item) {}
  explicit ListItem(unsigned int item) : item_(nullptr), unsignedItem_(item) {}
  void* GetItem() const { return const_cast<void*>(item_); }
  unsigned int GetUnsignedItem() const { return unsignedItem_; }

 private:
  friend class ListWrapper;
  const void* item_;
  unsigned int unsignedItem_ = 0;
  ListItem* next_ = nullptr;
  ListItem* prev_ = nullptr;
};

class ListWrapper {
 public:
  ListWrapper() = default;
  ~ListWrapper();
  ListWrapper(const ListWrapper&) = delete;
  ListWrapper& operator=(const ListWrapper&) = delete;

  unsigned int GetSize() const { return size_; }
  bool Empty() const { return size_ == 0; }
  int PushBack(const void* ptr);
  int PushBack(unsigned int item);
  int PushFront(const void* ptr);
  int PopFront();
  int PopBack();
  ListItem* First() const { return first_; }
  ListItem* Last() const { return last_; }
  ListItem* Next(ListItem* item) const { return item != nullptr ? item->next_ : nullptr; }
  ListItem* Previous(ListItem* item) const { return item != nullptr ? item->prev_ : nullptr; }
  int Erase(ListItem* item);

 private:
  void Append(ListItem* item);
  ListItem* first_ = nullptr;
  ListItem* last_ = nullptr;
  unsigned int size_ = 0;
};

}  // namespace vantor_rtc
