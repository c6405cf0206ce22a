#include "Utility/LogArchive.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "Utility/SdkThread.h"

namespace quvsdk {
namespace {

struct ArchiveThread {
  std::mutex lock;
  std::condition_variable wake;
  bool stop = false;     // guarded by lock
  bool started = false;  // guarded by lock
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
  while (!archive.wake.wait_for(guard, kLogArchiveCycle, [&] { return archive.stop; })) {
  }
  return 0;
}

}  // namespace quvsdk
