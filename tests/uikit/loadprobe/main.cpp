// Loads the kit as a launcher would, calls nothing, and reports what the
// load left behind: exit 0 when the load-time loggers exist, the others do
// not yet, and no thread was started. Files are checked by the caller.
#include <dirent.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>

#include <log4cplus/logger.h>

namespace {

int ThreadCount() {
  int count = 0;
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(tasks)) count += entry->d_name[0] != '.';
    closedir(tasks);
  }
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || chdir(argv[2]) != 0) return 2;
  const int threads = ThreadCount();
  void* kit = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!kit) {
    std::printf("dlopen: %s\n", dlerror());
    return 3;
  }
  for (const char* name : {"CourseList", "CourseCanvers", "RecoveryMgr", "tavla_pdf_mgr"}) {
    if (!log4cplus::Logger::exists(name)) {
      std::printf("missing logger %s\n", name);
      return 4;
    }
  }
  for (const char* name : {"DeviceInfoUtil", "MediaManager.", "Recorder"}) {
    if (log4cplus::Logger::exists(name)) {
      std::printf("logger %s made before its module ran\n", name);
      return 5;
    }
  }
  if (ThreadCount() != threads) {
    std::printf("threads: %d before, %d after\n", threads, ThreadCount());
    return 6;
  }
  // The kit stays loaded, as in a launcher: what its load-time objects hold
  // stays reachable for the leak checker.
  (void)kit;
  std::printf("ok\n");
  return 0;
}
