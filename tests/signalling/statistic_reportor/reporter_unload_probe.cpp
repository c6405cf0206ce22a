// Starts the reporter, then exits normally; the exit code tells whether the
// reporter's threads had ended by the time the library was taken down.
#include <dirent.h>

#include <cstdlib>
#include <unistd.h>

#include "VantorPulvarEngine.h"

namespace {

int g_threads_at_start = 0;

int ThreadCount() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(dir)) {
      if (entry->d_name[0] != '.') ++count;
    }
    closedir(dir);
  }
  return count;
}

// Registered before the engine exists, so it runs after the engine's
// teardown.
void CheckThreads() { _exit(ThreadCount() == g_threads_at_start ? 0 : 3); }

}  // namespace

int main() {
  g_threads_at_start = ThreadCount();
  std::atexit(CheckThreads);
  auto* engine = vantor_pulvar_reportor::VantorPulvarEngine::GetInstance();
  const char bytes[] = "ab";
  engine->ReportData(bytes, 2, 9);
  engine->SetReportInterval(100);
  if (engine->Start() != 0) return 2;
  if (ThreadCount() < g_threads_at_start + 3) return 4;
  return 0;
}
