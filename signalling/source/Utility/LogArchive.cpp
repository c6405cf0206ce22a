#include "Utility/LogArchive.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "Utility/LogArchivePass.h"
#include "Utility/SdkThread.h"

namespace quvsdk {
namespace {

struct ArchiveThread {
  std::mutex lock;
  std::condition_variable wake;    // stop or a new cycle
  std::condition_variable passed;  // a pass finished
  bool stop = false;               // guarded by lock
  bool started = false;            // guarded by lock
  bool newCycle = false;           // guarded by lock
  std::chrono::milliseconds cycle = kLogArchiveCycle;  // guarded by lock
  uint64_t passes = 0;                                 // guarded by lock
  std::thread thread;

  ~ArchiveThread() {
    {
      std::lock_guard<std::mutex> guard(lock);
      stop = true;
    }
    wake.notify_all();
    if (thread.joinable()) thread.join();
  }
};

ArchiveThread& Archive() {
  static ArchiveThread archive;
  return archive;
}

}  // namespace

bool StartLogArchiveThread() {
  ArchiveThread& archive = Archive();
  std::lock_guard<std::mutex> guard(archive.lock);
  if (archive.started) return false;
  archive.started = true;
  archive.thread = StartThreadWithPriority(nullptr, &LogArchiveProc, kThreadPriorityNormal);
  return true;
}

bool IsLogArchiveThreadStarted() {
  ArchiveThread& archive = Archive();
  std::lock_guard<std::mutex> guard(archive.lock);
  return archive.started;
}

unsigned LogArchiveProc(void* /*param*/) {
  ArchiveThread& archive = Archive();
  std::unique_lock<std::mutex> guard(archive.lock);
  while (!archive.stop) {
    const bool woken =
        archive.wake.wait_for(guard, archive.cycle, [&] { return archive.stop || archive.newCycle; });
    if (archive.stop) break;
    if (woken) {
      archive.newCycle = false;
      continue;
    }
    guard.unlock();
    RunLogArchivePass();
    guard.lock();
    ++archive.passes;
    archive.passed.notify_all();
  }
  return 0;
}

void SetLogArchiveCycle(std::chrono::milliseconds cycle) {
  ArchiveThread& archive = Archive();
  {
    std::lock_guard<std::mutex> guard(archive.lock);
    archive.cycle = cycle;
    archive.newCycle = true;
  }
  archive.wake.notify_all();
}

uint64_t GetLogArchivePassCount() {
  ArchiveThread& archive = Archive();
  std::lock_guard<std::mutex> guard(archive.lock);
  return archive.passes;
}

bool WaitLogArchivePassAfter(uint64_t count, std::chrono::milliseconds limit) {
  ArchiveThread& archive = Archive();
  std::unique_lock<std::mutex> guard(archive.lock);
  return archive.passed.wait_for(guard, limit, [&] { return archive.passes > count; });
}

}  // namespace quvsdk
