// Texts that describe the client to the page: versions, system, memory and
// processor load.
#include <dlfcn.h>
#include <json/json.h>
#include <sys/resource.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

#include "KitFolders.h"
#include "QuvsdkLifecycleExports.h"
#include "business/CBusiDataMgr.h"
#include "win32/version.h"

namespace client {
namespace {

constexpr char kClientProgram[] = "VezaduvClient";
constexpr char kNoAppVersion[] = "0_0_0_0";
constexpr uint64_t kMiB = 1048576;
// Both libraries export their version functions under C names.
constexpr char kTavlaVersionSymbol[] = "tavlaGetVersion";
constexpr char kMediaVersionSymbol[] = "QuvMedia_get_Version";

std::string ReadAppVersion(const std::string& file) {
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeA(file.c_str(), &handle);
  if (size == 0) return kNoAppVersion;
  std::vector<char> block(size);
  void* fixed = nullptr;
  UINT length = 0;
  if (!GetFileVersionInfoA(file.c_str(), handle, size, block.data()) ||
      !VerQueryValueA(block.data(), "\\", &fixed, &length) || length < sizeof(VS_FIXEDFILEINFO)) {
    return kNoAppVersion;
  }
  const auto* info = static_cast<const VS_FIXEDFILEINFO*>(fixed);
  return std::to_string(info->dwFileVersionMS >> 16) + "." + std::to_string(info->dwFileVersionMS & 0xFFFF) + "." +
         std::to_string(info->dwFileVersionLS >> 16) + "." + std::to_string(info->dwFileVersionLS & 0xFFFF);
}

// The version text of a library loaded in this process; empty when it is
// not loaded.
std::string LoadedLibraryVersion(const char* symbol) {
  using VersionFn = const char* (*)();
  auto fn = reinterpret_cast<VersionFn>(dlsym(RTLD_DEFAULT, symbol));
  const char* text = fn ? fn() : nullptr;
  return text ? text : "";
}

// Fields of /proc/meminfo in bytes; false when it cannot be read.
bool ReadMemInfo(uint64_t& total, uint64_t& available, uint64_t& swap_total, uint64_t& swap_free) {
  std::ifstream in("/proc/meminfo");
  if (!in) return false;
  int found = 0;
  std::string key;
  uint64_t kb = 0;
  std::string unit;
  while (in >> key >> kb) {
    std::getline(in, unit);
    if (key == "MemTotal:") total = kb * 1024, found |= 1;
    if (key == "MemAvailable:") available = kb * 1024, found |= 2;
    if (key == "SwapTotal:") swap_total = kb * 1024, found |= 4;
    if (key == "SwapFree:") swap_free = kb * 1024, found |= 8;
  }
  return found == 15 && total > 0;
}

// This process's mapped address space in bytes.
uint64_t ProcessVirtualSize() {
  std::ifstream in("/proc/self/statm");
  uint64_t pages = 0;
  in >> pages;
  return pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

std::mutex g_cpu_lock;
std::string g_proc_stat = "/proc/stat";
uint64_t g_idle = 0, g_kernel = 0, g_user = 0;

}  // namespace

std::string CBusiDataMgr::GetAppVersion() {
  std::lock_guard<std::mutex> guard(text_lock_);
  if (app_version_.empty()) app_version_ = ReadAppVersion(GetModuleFolder() + kClientProgram);
  return app_version_;
}

std::string CBusiDataMgr::GetOSVersion() {
  struct utsname name {};
  int major = 0, minor = 0, build = 0;
  if (uname(&name) == 0) std::sscanf(name.release, "%d.%d.%d", &major, &minor, &build);
  char text[48];
  std::snprintf(text, sizeof text, "%d.%d.%d", major, minor, build);
  return text;
}

std::string CBusiDataMgr::GetTavlaVersion() { return LoadedLibraryVersion(kTavlaVersionSymbol); }

std::string CBusiDataMgr::GetSignalSdkVersion() {
  const char* version = GetSDKVersion();
  return version ? version : "";
}

std::string CBusiDataMgr::GetMediaVersion() { return LoadedLibraryVersion(kMediaVersionSymbol); }

std::string CBusiDataMgr::GetMemoryInfo() {
  uint64_t total = 0, available = 0, swap_total = 0, swap_free = 0;
  if (!ReadMemInfo(total, available, swap_total, swap_free)) return "";
  // The address space a process may map: its limit, else the 47-bit user
  // space of x86-64.
  uint64_t virtual_total = 1ull << 47;
  struct rlimit limit {};
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) virtual_total = limit.rlim_cur;
  const uint64_t used_virtual = ProcessVirtualSize();
  const uint64_t virtual_free = used_virtual < virtual_total ? virtual_total - used_virtual : 0;
  Json::Value info;
  info["percent_memory_use"] = Json::UInt64((total - std::min(available, total)) * 100 / total);
  info["total_physical_memory_mb"] = Json::UInt64(total / kMiB);
  info["free_physical_memory_mb"] = Json::UInt64(available / kMiB);
  info["total_paging_file_mb"] = Json::UInt64((total + swap_total) / kMiB);
  info["free_paging_file_mb"] = Json::UInt64((available + swap_free) / kMiB);
  info["total_virtual_memory"] = Json::UInt64(virtual_total / kMiB);
  info["free_virtual_memory"] = Json::UInt64(virtual_free / kMiB);
  return info.toStyledString();
}

std::string CBusiDataMgr::GetCpuUsage() {
  std::lock_guard<std::mutex> guard(g_cpu_lock);
  std::ifstream in(g_proc_stat);
  uint64_t idle = 0, kernel = 0, user = 0;
  std::string line;
  while (std::getline(in, line)) {
    // One line per processor ("cpu0" ...); the "cpu " line is their sum.
    if (line.size() < 4 || line.compare(0, 3, "cpu") != 0 || line[3] < '0' || line[3] > '9') continue;
    std::istringstream fields(line.substr(line.find(' ')));
    uint64_t u = 0, nice = 0, system = 0, idl = 0, iowait = 0, irq = 0, softirq = 0;
    fields >> u >> nice >> system >> idl >> iowait >> irq >> softirq;
    idle += idl + iowait;
    kernel += system + irq + softirq;
    user += u + nice;
  }
  // Counters only grow; a processor going offline must not wrap them.
  auto since = [](uint64_t now, uint64_t before) { return now > before ? now - before : 0; };
  const uint64_t dk = since(kernel, g_kernel), du = since(user, g_user), di = since(idle, g_idle);
  g_idle = idle;
  g_kernel = kernel;
  g_user = user;
  const uint64_t all = dk + du + di;
  const double load = all == 0 ? 0.0 : static_cast<double>(dk + du) * 100 / static_cast<double>(all);
  return std::to_string(load);
}

void SetProcStatPathForTesting(const std::string& path) {
  std::lock_guard<std::mutex> guard(g_cpu_lock);
  g_proc_stat = path.empty() ? "/proc/stat" : path;
}

}  // namespace client
