#include "win32/process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "handle_table.h"

namespace qor::win32 {
namespace {

class ProcessObject : public HandleObject {
 public:
  explicit ProcessObject(pid_t pid) : pid_(pid) {}
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_;
};

constexpr auto kPollInterval = std::chrono::milliseconds(5);

bool Alive(pid_t pid) {
  if (kill(pid, 0) != 0) return errno == EPERM;
  // A child that ended but was not reaped yet counts as gone.
  int status = 0;
  pid_t rc = waitpid(pid, &status, WNOHANG);
  return rc == 0 || (rc < 0 && errno == ECHILD);
}

}  // namespace
}  // namespace qor::win32

using qor::win32::ProcessObject;

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

HANDLE OpenProcess(DWORD, BOOL, DWORD process_id) {
  pid_t pid = static_cast<pid_t>(process_id);
  if (pid <= 0 || (kill(pid, 0) != 0 && errno != EPERM)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return qor::win32::RegisterHandle(new ProcessObject(pid));
}

BOOL TerminateProcess(HANDLE process, UINT exit_code) {
  auto* object = qor::win32::LookupHandleAs<ProcessObject>(process);
  if (!object) return FALSE;
  if (object->pid() == getpid()) _exit(static_cast<int>(exit_code));
  if (kill(object->pid(), SIGKILL) != 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return TRUE;
}

DWORD WaitForProcess(HANDLE process, DWORD milliseconds) {
  auto* object = qor::win32::LookupHandleAs<ProcessObject>(process);
  if (!object) return WAIT_FAILED;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (qor::win32::Alive(object->pid())) {
    if (milliseconds != INFINITE && std::chrono::steady_clock::now() >= deadline) return WAIT_TIMEOUT;
    std::this_thread::sleep_for(qor::win32::kPollInterval);
  }
  return WAIT_OBJECT_0;
}
