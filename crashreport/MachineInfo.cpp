#include "MachineInfo.h"

#include <arpa/inet.h>
#include <json/json.h>
#include <netdb.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <fstream>
#include <map>
#include <sstream>

#include "win32/sysinfo.h"

namespace crashreport {
namespace {

constexpr std::uint64_t kMiB = 1048576;
// A 64-bit process's user address space on x86-64.
constexpr std::uint64_t kUserAddressSpaceBytes = 1ull << 47;

// Members of "/proc/meminfo" (or a "/proc/<pid>/status") in bytes.
std::map<std::string, std::uint64_t> ReadKiloByteTable(const char* path) {
  std::map<std::string, std::uint64_t> table;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::istringstream rest(line.substr(colon + 1));
    std::uint64_t value = 0;
    std::string unit;
    if (!(rest >> value)) continue;
    rest >> unit;
    table[line.substr(0, colon)] = unit == "kB" ? value * 1024 : value;
  }
  return table;
}

std::string UserName() {
  struct passwd entry {};
  struct passwd* found = nullptr;
  char buffer[4096];
  if (getpwuid_r(geteuid(), &entry, buffer, sizeof(buffer), &found) != 0 || !found || !found->pw_name) return {};
  std::string name = found->pw_name;
  // The name buffer holds 128 characters with its terminator.
  if (name.size() > 127) return {};
  return name;
}

bool LookUpHost(std::string& official, std::vector<std::string>& addresses) {
  char name[256] = {};
  if (gethostname(name, sizeof(name) - 1) != 0) return false;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_CANONNAME;
  addrinfo* result = nullptr;
  if (getaddrinfo(name, nullptr, &hints, &result) != 0 || !result) return false;
  official = result->ai_canonname ? result->ai_canonname : name;
  for (const addrinfo* it = result; it; it = it->ai_next) {
    char text[INET_ADDRSTRLEN] = {};
    const auto* in = reinterpret_cast<const sockaddr_in*>(it->ai_addr);
    if (!inet_ntop(AF_INET, &in->sin_addr, text, sizeof(text))) continue;
    bool seen = false;
    for (const std::string& a : addresses) seen = seen || a == text;
    if (!seen) addresses.emplace_back(text);
  }
  freeaddrinfo(result);
  return true;
}

void AddMemory(Json::Value& root) {
  struct sysinfo info {};
  if (sysinfo(&info) != 0) return;
  const std::uint64_t unit = info.mem_unit ? info.mem_unit : 1;
  const auto meminfo = ReadKiloByteTable("/proc/meminfo");
  const std::uint64_t total = static_cast<std::uint64_t>(info.totalram) * unit;
  auto avail_it = meminfo.find("MemAvailable");
  const std::uint64_t avail =
      avail_it != meminfo.end() ? avail_it->second : static_cast<std::uint64_t>(info.freeram) * unit;
  const std::uint64_t swap_total = static_cast<std::uint64_t>(info.totalswap) * unit;
  const std::uint64_t swap_free = static_cast<std::uint64_t>(info.freeswap) * unit;

  std::uint64_t virtual_total = kUserAddressSpaceBytes;
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < virtual_total) {
    virtual_total = limit.rlim_cur;
  }
  const auto status = ReadKiloByteTable("/proc/self/status");
  auto used_it = status.find("VmSize");
  const std::uint64_t virtual_used = used_it != status.end() ? used_it->second : 0;

  root["percent_memory_use"] = total ? static_cast<Json::UInt>((total - std::min(avail, total)) * 100 / total) : 0u;
  root["total_physical_memory_mb"] = static_cast<Json::UInt64>(total / kMiB);
  root["free_physical_memory_mb"] = static_cast<Json::UInt64>(avail / kMiB);
  // The commit limit: memory plus swap, as the paging file counts on the
  // original platform.
  root["total_paging_file_mb"] = static_cast<Json::UInt64>((total + swap_total) / kMiB);
  root["free_paging_file_mb"] = static_cast<Json::UInt64>((avail + swap_free) / kMiB);
  root["total_virtual_memory"] = static_cast<Json::UInt64>(virtual_total / kMiB);
  root["free_virtual_memory"] =
      static_cast<Json::UInt64>((virtual_total - std::min(virtual_used, virtual_total)) / kMiB);
}

}  // namespace

void ReadMarkfile(CrashReportConfig& config) {
  const std::string path = DataFolder() + "/" + kMarkFileName;
  FILE* file = std::fopen(path.c_str(), "r");
  if (!file) return;
  std::string text;
  if (std::fseek(file, 0, SEEK_END) == 0) {
    const long size = std::ftell(file);
    if (size >= 0 && static_cast<std::size_t>(size) < kMarkFileLimit && std::fseek(file, 0, SEEK_SET) == 0) {
      char buffer[kMarkFileLimit] = {};
      const std::size_t got = std::fread(buffer, 1, kMarkFileLimit - 1, file);
      text.assign(buffer, got);
      text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
    }
  }
  std::fclose(file);
  config.markfileText = text;
  if (text.empty() || text.find("roler") == std::string::npos) return;
  TakeMarkfileText(config, text);
}

bool TakeMarkfileText(CrashReportConfig& config, const std::string& text) {
  Json::CharReaderBuilder builder;
  builder["stackLimit"] = kMarkFileMaxDepth;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  std::string errors;
  // The reader throws past its stack limit: such a file is as unreadable as
  // a broken one.
  try {
    if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors)) return false;
  } catch (const std::exception&) {
    return false;
  }
  if (!root.isObject()) return false;
  if (root["roler"].isString()) config.roler = root["roler"].asString();
  if (root["classid"].isInt64()) config.classId = root["classid"].asInt64();
  if (root["ssoid"].isString()) config.ssoid = root["ssoid"].asString();
  return true;
}

void SetVersionQuery(CrashReportConfig& config, const std::string& version, const std::string& platform) {
  if (!version.empty()) {
    config.versionQuery = "&version=" + version;
    config.appVersion = version;
  }
  if (!platform.empty()) config.versionQuery += "&platform=" + platform + config.roler;
}

std::string JoinAddresses(const std::vector<std::string>& addresses) {
  std::string joined;
  for (const std::string& address : addresses) joined += (joined.empty() ? "" : ",") + address;
  return joined;
}

void BuildMachineInfo(CrashReportConfig& config) {
  Json::Value root(Json::objectValue);
  const std::string user = UserName();
  if (!user.empty()) root["user-name"] = user;
  std::string official;
  std::vector<std::string> addresses;
  if (LookUpHost(official, addresses)) {
    root["hostName"] = official;
    root["ip"] = JoinAddresses(addresses);
  }
  SYSTEM_INFO system{};
  GetSystemInfo(&system);
  root["NumberOfProcessors"] = static_cast<Json::UInt>(system.dwNumberOfProcessors);
  OSVERSIONINFOEXW version{};
  version.dwOSVersionInfoSize = sizeof(version);
  RtlGetVersion(&version);
  char os[64];
  std::snprintf(os, sizeof(os), "%u.%u.%u", version.dwMajorVersion, version.dwMinorVersion, version.dwBuildNumber);
  root["OS_Version"] = os;
  AddMemory(root);
  root["userinfo"] = config.markfileText;
  config.machineInfo = root.toStyledString();
}

}  // namespace crashreport
