// Starts the reporter, then exits normally; the exit code tells whether the
// reporter's threads had ended by the time the library was taken down.
#include <dirent.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "VantorPulvarEngine.h"

namespace {

int g_threads_at_start = 0;

// A joined thread can still be listed for a moment while the kernel finishes
// its exit, but by then it is flagged as exiting; only threads without that
// flag are still running.
bool IsExiting(const char* tid) {
  const std::string path = std::string("/proc/self/task/") + tid + "/stat";
  std::ifstream in(path);
  std::string stat;
  if (!std::getline(in, stat)) return true;  // gone already
  const size_t name_end = stat.rfind(')');
  if (name_end == std::string::npos) return false;
  std::istringstream fields(stat.substr(name_end + 1));
  std::string field;
  unsigned long flags = 0;
  for (int i = 0; i < 7 && fields >> field; ++i) {
    if (i == 6) flags = std::stoul(field);
  }
  constexpr unsigned long kExiting = 0x4;
  return (flags & kExiting) != 0;
}

int ThreadCount() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(dir)) {
      if (entry->d_name[0] != '.' && !IsExiting(entry->d_name)) ++count;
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
