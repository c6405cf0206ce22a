#include <cstdio>

#include "CrashUploader.h"
#include "win32/synch.h"

namespace crashreport {

int CrashReportMain() {
  // Named objects here outlive their last handle, so "already exists" alone
  // would also name a copy that has ended: a running copy is one that owns
  // the mutex, and one that died leaves it abandoned.
  HANDLE instance = CreateMutexA(nullptr, FALSE, kSingleInstanceMutex);
  const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
  const DWORD taken = instance ? WaitForSingleObject(instance, 0) : WAIT_FAILED;
  const bool owned = taken == WAIT_OBJECT_0 || taken == WAIT_ABANDONED;
  if (existed && !owned) {
    if (instance) CloseHandle(instance);
    return 0;
  }
  std::printf("QorClientCrashReport start.\n");
  HANDLE alive = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, kClientAliveMutex);
  if (!alive) {
    std::printf("Mutex not exists \n");
  } else {
    const DWORD waited = WaitForSingleObject(alive, INFINITE);
    if (waited == WAIT_OBJECT_0) {
      std::printf("WAIT_OBJECT_0 \n");
    } else if (waited == WAIT_ABANDONED) {
      std::printf("WAIT_ABANDONED\n");
    } else {
      std::printf("WAIT OTHER\n");
    }
    // Never hold the client's mutex while uploading.
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) ReleaseMutex(alive);
    CloseHandle(alive);
  }
  RunUploadOnce();
  if (owned) ReleaseMutex(instance);
  if (instance) CloseHandle(instance);
  std::printf("QorClientCrashReport end.\n");
  return 0;
}

}  // namespace crashreport
