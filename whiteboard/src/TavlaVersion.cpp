#include "TavlaVersion.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace tavla {
namespace {

const char* ArchitectureWord() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "aarch64";
#elif defined(__i386__)
  return "x86";
#elif defined(__arm__)
  return "arm";
#else
  return "unknown";
#endif
}

char g_version[128];
std::once_flag g_versionOnce;
std::atomic<bool> g_versionFilled{false};

}  // namespace

const char* VersionText(bool fill) {
  if (fill) {
    std::call_once(g_versionOnce, [] {
      std::snprintf(g_version, sizeof g_version, "%s#%s#%s#%s %s", "vantor_tavlasdk v0.2.5.3", "Linux",
                    ArchitectureWord(), __DATE__, __TIME__);
      g_versionFilled = true;
    });
  }
  return g_versionFilled.load() ? g_version : "";
}

}  // namespace tavla
