#include "win32/event.h"

#include <fcntl.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <string>

#include "handle_table.h"
#include "win32/runtime_folder.h"

namespace qor::win32 {
namespace {

// Byte ranges of the lock file: a creator or a signaller holds the guard
// exclusively for a moment; every open handle holds a shared lock on the
// holder byte for its whole life.
constexpr off_t kGuardByte = 0;
constexpr off_t kHolderByte = 1;

bool LockByte(int fd, off_t byte, short type, bool wait) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = byte;
  lock.l_len = 1;
  // Open-file-description locks: per handle, not per process, so two
  // handles in one process count as two holders.
  while (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

bool OthersHold(int fd) {
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = kHolderByte;
  probe.l_len = 1;
  if (fcntl(fd, F_OFD_GETLK, &probe) != 0) return true;
  return probe.l_type != F_UNLCK;
}

std::string FileBase(const std::string& folder, const char* name) {
  std::string mapped;
  for (const char* p = name; *p; ++p) mapped += (*p == '/' || *p == '\\') ? '_' : *p;
  return folder + "/" + mapped;
}

class EventObject : public WaitableObject {
 public:
  // Takes the lock file (-1 for an unnamed event) and the mapped semaphore.
  EventObject(int lock_fd, sem_t* sem) : lock_fd_(lock_fd), sem_(sem) {}
  ~EventObject() override {
    munmap(sem_, sizeof(sem_t));
    if (lock_fd_ >= 0) close(lock_fd_);  // releases this handle's hold
  }

  BOOL Set() {
    // The value stays at 0 or 1: test and post under the guard, which every
    // signaller of every process takes.
    std::lock_guard<std::mutex> local(local_lock_);
    if (lock_fd_ >= 0 && !LockByte(lock_fd_, kGuardByte, F_WRLCK, true)) return FALSE;
    int value = 0;
    bool ok = sem_getvalue(sem_, &value) == 0 && (value > 0 || sem_post(sem_) == 0);
    if (lock_fd_ >= 0) LockByte(lock_fd_, kGuardByte, F_UNLCK, false);
    return ok ? TRUE : FALSE;
  }

  DWORD Wait(DWORD milliseconds) override {
    int rc;
    if (milliseconds == INFINITE) {
      while ((rc = sem_wait(sem_)) != 0 && errno == EINTR) {
      }
    } else if (milliseconds == 0) {
      rc = sem_trywait(sem_);
    } else {
      timespec until{};
      clock_gettime(CLOCK_MONOTONIC, &until);
      until.tv_sec += milliseconds / 1000;
      until.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
      if (until.tv_nsec >= 1000000000L) {
        until.tv_sec += 1;
        until.tv_nsec -= 1000000000L;
      }
      while ((rc = sem_clockwait(sem_, CLOCK_MONOTONIC, &until)) != 0 && errno == EINTR) {
      }
    }
    if (rc == 0) return WAIT_OBJECT_0;
    if (errno == EAGAIN || errno == ETIMEDOUT) return WAIT_TIMEOUT;
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }

 private:
  std::mutex local_lock_;
  int lock_fd_;
  sem_t* sem_;
};

// An unnamed event of this process: manual reset (stays signalled and
// releases every waiter until ResetEvent) or auto reset (one wait consumes
// the signal).
class LocalEventObject : public WaitableObject {
 public:
  LocalEventObject(bool manual_reset, bool initial_state) : manual_reset_(manual_reset), signalled_(initial_state) {}

  BOOL Set() {
    {
      std::lock_guard<std::mutex> guard(lock_);
      signalled_ = true;
    }
    if (manual_reset_) {
      changed_.notify_all();
    } else {
      changed_.notify_one();
    }
    return TRUE;
  }

  BOOL Reset() {
    std::lock_guard<std::mutex> guard(lock_);
    signalled_ = false;
    return TRUE;
  }

  DWORD Wait(DWORD milliseconds) override {
    std::unique_lock<std::mutex> guard(lock_);
    const auto ready = [this] { return signalled_; };
    if (milliseconds == INFINITE) {
      changed_.wait(guard, ready);
    } else if (!changed_.wait_for(guard, std::chrono::milliseconds(milliseconds), ready)) {
      return WAIT_TIMEOUT;
    }
    if (!manual_reset_) signalled_ = false;
    return WAIT_OBJECT_0;
  }

 private:
  const bool manual_reset_;
  std::mutex lock_;
  std::condition_variable changed_;
  bool signalled_;  // guarded by lock_
};

sem_t* MapSemaphore(int fd, int flags) {
  void* memory = mmap(nullptr, sizeof(sem_t), PROT_READ | PROT_WRITE, flags, fd, 0);
  return memory == MAP_FAILED ? nullptr : static_cast<sem_t*>(memory);
}

// Opens or creates the named event's files; null with the last error set.
EventObject* OpenNamed(const char* name, BOOL initial_state, bool& existed) {
  const std::string folder = RuntimeFolder();
  if (folder.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return nullptr;
  }
  const std::string base = FileBase(folder, name);
  const int lock_fd = open((base + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock_fd < 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  if (!LockByte(lock_fd, kGuardByte, F_WRLCK, true)) {
    close(lock_fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  existed = OthersHold(lock_fd);
  sem_t* sem = nullptr;
  const int sem_fd = open((base + ".sem").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (sem_fd >= 0) {
    struct stat st {};
    if (!existed) {
      // Nobody holds the event: whatever the file holds is left from
      // holders that have gone, so it starts afresh.
      if (ftruncate(sem_fd, sizeof(sem_t)) == 0 && (sem = MapSemaphore(sem_fd, MAP_SHARED)) != nullptr &&
          sem_init(sem, 1, initial_state ? 1 : 0) != 0) {
        munmap(sem, sizeof(sem_t));
        sem = nullptr;
      }
    } else if (fstat(sem_fd, &st) == 0 && st.st_size >= static_cast<off_t>(sizeof(sem_t))) {
      sem = MapSemaphore(sem_fd, MAP_SHARED);
    }
    close(sem_fd);
  }
  const bool held = sem && LockByte(lock_fd, kHolderByte, F_RDLCK, false);
  LockByte(lock_fd, kGuardByte, F_UNLCK, false);
  if (!held) {
    if (sem) munmap(sem, sizeof(sem_t));
    close(lock_fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return new EventObject(lock_fd, sem);
}

}  // namespace
}  // namespace qor::win32

HANDLE CreateEventA(SECURITY_ATTRIBUTES*, BOOL manual_reset, BOOL initial_state, const char* name) {
  if (!name || !*name) {
    HANDLE handle = qor::win32::RegisterHandle(new qor::win32::LocalEventObject(manual_reset, initial_state));
    SetLastError(ERROR_SUCCESS);
    return handle;
  }
  if (manual_reset) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  bool existed = false;
  qor::win32::EventObject* object = qor::win32::OpenNamed(name, initial_state, existed);
  if (!object) return nullptr;
  HANDLE handle = qor::win32::RegisterHandle(object);
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

HANDLE CreateEventW(SECURITY_ATTRIBUTES* attributes, BOOL manual_reset, BOOL initial_state, const wchar_t* name) {
  if (name == nullptr || *name == L'\0') return CreateEventA(attributes, manual_reset, initial_state, nullptr);
  std::string narrow;
  for (const wchar_t* p = name; *p; ++p) {
    // Object names of this layer are ASCII; anything else is refused.
    if (*p < 0 || *p > 0x7F) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    narrow += static_cast<char>(*p);
  }
  return CreateEventA(attributes, manual_reset, initial_state, narrow.c_str());
}

BOOL SetEvent(HANDLE event) {
  qor::win32::HandleObject* object = qor::win32::LookupHandle(event);
  if (auto* local = dynamic_cast<qor::win32::LocalEventObject*>(object)) return local->Set();
  if (auto* named = dynamic_cast<qor::win32::EventObject*>(object)) return named->Set();
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

BOOL ResetEvent(HANDLE event) {
  qor::win32::HandleObject* object = qor::win32::LookupHandle(event);
  if (auto* local = dynamic_cast<qor::win32::LocalEventObject*>(object)) return local->Reset();
  if (auto* named = dynamic_cast<qor::win32::EventObject*>(object)) {
    // Takes the one pending signal, if any.
    named->Wait(0);
    return TRUE;
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}
