#include "win32/synch.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>

#include "handle_table.h"

namespace qor::win32 {
namespace {

constexpr std::uint32_t kReadyMagic = 0x51524D58;  // "QRMX"
// How long an opener waits for a creator that is still initialising.
constexpr auto kInitWait = std::chrono::seconds(2);

struct SharedMutex {
  std::atomic<std::uint32_t> ready;
  pthread_mutex_t mutex;
};

class MutexObject : public HandleObject {
 public:
  explicit MutexObject(SharedMutex* shared) : shared_(shared) {}
  ~MutexObject() override { munmap(shared_, sizeof(SharedMutex)); }
  SharedMutex* shared() const { return shared_; }

 private:
  SharedMutex* shared_;
};

std::string ShmName(const char* name) {
  std::string mapped;
  for (const char* p = name; *p; ++p) mapped += (*p == '/' || *p == '\\') ? '_' : *p;
  return std::string("/") + SharedObjectPrefix() + "-" + mapped;
}

bool InitMutex(pthread_mutex_t* mutex) {
  pthread_mutexattr_t attr;
  if (pthread_mutexattr_init(&attr) != 0) return false;
  bool ok = pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED) == 0 &&
            pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST) == 0 &&
            pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE) == 0 &&
            pthread_mutex_init(mutex, &attr) == 0;
  pthread_mutexattr_destroy(&attr);
  return ok;
}

SharedMutex* MapExisting(int fd) {
  const auto deadline = std::chrono::steady_clock::now() + kInitWait;
  struct stat st {};
  while (fstat(fd, &st) == 0 && st.st_size < static_cast<off_t>(sizeof(SharedMutex))) {
    if (std::chrono::steady_clock::now() > deadline) return nullptr;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  void* memory = mmap(nullptr, sizeof(SharedMutex), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (memory == MAP_FAILED) return nullptr;
  auto* shared = static_cast<SharedMutex*>(memory);
  while (shared->ready.load(std::memory_order_acquire) != kReadyMagic) {
    if (std::chrono::steady_clock::now() > deadline) {
      munmap(memory, sizeof(SharedMutex));
      return nullptr;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return shared;
}

DWORD Lock(SharedMutex* shared, DWORD milliseconds) {
  int rc;
  if (milliseconds == INFINITE) {
    rc = pthread_mutex_lock(&shared->mutex);
  } else if (milliseconds == 0) {
    rc = pthread_mutex_trylock(&shared->mutex);
  } else {
    timespec until{};
    clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_sec += milliseconds / 1000;
    until.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
    if (until.tv_nsec >= 1000000000L) {
      until.tv_sec += 1;
      until.tv_nsec -= 1000000000L;
    }
    rc = pthread_mutex_clocklock(&shared->mutex, CLOCK_MONOTONIC, &until);
  }
  switch (rc) {
    case 0:
      return WAIT_OBJECT_0;
    case EOWNERDEAD:
      pthread_mutex_consistent(&shared->mutex);
      return WAIT_ABANDONED;
    case EBUSY:
    case ETIMEDOUT:
      return WAIT_TIMEOUT;
    default:
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
  }
}

}  // namespace

std::string SharedObjectPrefix() {
  const char* ns = std::getenv("QOR_OBJECT_NAMESPACE");
  if (ns && *ns) return ns;
  return "qor-" + std::to_string(getuid());
}

bool UnlinkNamedObject(const char* name) {
  return name && shm_unlink(ShmName(name).c_str()) == 0;
}

}  // namespace qor::win32

using qor::win32::MutexObject;
using qor::win32::SharedMutex;

HANDLE CreateMutexA(SECURITY_ATTRIBUTES*, BOOL initial_owner, const char* name) {
  if (!name || !*name) {
    // Unnamed mutexes live in memory of this process only.
    void* memory = mmap(nullptr, sizeof(SharedMutex), PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    auto* shared = static_cast<SharedMutex*>(memory);
    if (!qor::win32::InitMutex(&shared->mutex)) {
      munmap(memory, sizeof(SharedMutex));
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    shared->ready.store(qor::win32::kReadyMagic);
    HANDLE handle = qor::win32::RegisterHandle(new MutexObject(shared));
    if (initial_owner) qor::win32::Lock(shared, INFINITE);
    SetLastError(ERROR_SUCCESS);
    return handle;
  }
  const std::string shm = qor::win32::ShmName(name);
  bool existed = false;
  int fd = shm_open(shm.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  SharedMutex* shared = nullptr;
  if (fd >= 0) {
    if (ftruncate(fd, sizeof(SharedMutex)) == 0) {
      void* memory = mmap(nullptr, sizeof(SharedMutex), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
      if (memory != MAP_FAILED) {
        shared = static_cast<SharedMutex*>(memory);
        if (qor::win32::InitMutex(&shared->mutex)) {
          shared->ready.store(qor::win32::kReadyMagic, std::memory_order_release);
        } else {
          munmap(memory, sizeof(SharedMutex));
          shared = nullptr;
        }
      }
    }
    if (!shared) shm_unlink(shm.c_str());
  } else if (errno == EEXIST) {
    existed = true;
    fd = shm_open(shm.c_str(), O_RDWR, 0600);
    if (fd >= 0) shared = qor::win32::MapExisting(fd);
  }
  if (fd >= 0) close(fd);
  if (!shared) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  HANDLE handle = qor::win32::RegisterHandle(new MutexObject(shared));
  if (initial_owner) qor::win32::Lock(shared, 0);
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

HANDLE OpenMutexA(DWORD, BOOL, const char* name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  int fd = shm_open(qor::win32::ShmName(name).c_str(), O_RDWR, 0600);
  if (fd < 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  SharedMutex* shared = qor::win32::MapExisting(fd);
  close(fd);
  if (!shared) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return qor::win32::RegisterHandle(new MutexObject(shared));
}

BOOL ReleaseMutex(HANDLE mutex) {
  auto* object = qor::win32::LookupHandleAs<MutexObject>(mutex);
  if (!object) return FALSE;
  if (pthread_mutex_unlock(&object->shared()->mutex) != 0) {
    SetLastError(ERROR_NOT_OWNER);
    return FALSE;
  }
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  qor::win32::HandleObject* object = qor::win32::LookupHandle(handle);
  if (auto* mutex = dynamic_cast<MutexObject*>(object)) return qor::win32::Lock(mutex->shared(), milliseconds);
  if (auto* waitable = dynamic_cast<qor::win32::WaitableObject*>(object)) return waitable->Wait(milliseconds);
  SetLastError(ERROR_INVALID_HANDLE);
  return WAIT_FAILED;
}
