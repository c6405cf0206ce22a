#include "CrashReportConfig.h"

#include <cstdlib>
#include <vector>

#include "win32/shell.h"
#include "win32/version.h"

namespace crashreport {
namespace {

// The same defaults as the UI kit's crash-log address, so one deployment
// setting serves both.
constexpr char kDefaultEndpoint[] = "https://cloud.vezaduv.com:443";
constexpr char kDefaultAppKey[] = "3e9d70b1c4f6a25e8b0cd71e5c8b6d27";
constexpr char kDefaultAppSecret[] = "7b41c03e95d2f8a6e17c4b09d3e5a286";

std::string Setting(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value && *value ? value : fallback;
}

std::time_t SystemNow() { return std::time(nullptr); }
std::time_t (*g_now)() = SystemNow;

std::string ExecutableFolder() {
  char path[MAX_PATH + 1] = {};
  DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string text(path, length < MAX_PATH ? length : MAX_PATH);
  const std::size_t cut = text.find_last_of('/');
  return cut == std::string::npos ? std::string() : text.substr(0, cut + 1);
}

// A bare module name resolves beside the reporter; programs here carry no
// ".exe".
std::string ResolveModule(std::string name) {
  if (name.find('/') != std::string::npos) return name;
  const std::string exe = ".exe";
  if (name.size() > exe.size() && name.compare(name.size() - exe.size(), exe.size(), exe) == 0) {
    name.resize(name.size() - exe.size());
  }
  return ExecutableFolder() + name;
}

}  // namespace

std::string EndpointSetting() { return Setting("QOR_CLOUD_ENDPOINT", kDefaultEndpoint); }
std::string AppKeySetting() { return Setting("QOR_CLOUD_APPKEY", kDefaultAppKey); }
std::string AppSecretSetting() { return Setting("QOR_CLOUD_APPSECRET", kDefaultAppSecret); }
std::string CaFileSetting() { return Setting("QOR_CRASH_CA_FILE", ""); }

long LowSpeedSecondsSetting() {
  const std::string text = Setting("QOR_CRASH_LOW_SPEED_SECONDS", "");
  const long value = text.empty() ? 0 : std::atol(text.c_str());
  return value > 0 ? value : kDefaultLowSpeedSeconds;
}

std::string DataFolder() {
  char folder[MAX_PATH + 1] = {};
  if (SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, folder) != S_OK) return {};
  return std::string(folder) + "/" + kDataFolderName;
}

std::string UploadPathFor(const std::string& app_key) {
  return "/Lumaroom/AppKey/" + app_key + "/BusinessSystem/PulvarCrashLog";
}

CrashReportConfig CrashReportConfig::Defaults() {
  CrashReportConfig config;
  config.host = EndpointSetting();
  config.appKey = AppKeySetting();
  config.appSecret = AppSecretSetting();
  config.uploadPath = UploadPathFor(config.appKey);
  config.dumpDir = DataFolder() + kDumpFolderSuffix;
  return config;
}

CrashReportConfig& CrashReportConfig::GetInstance() {
  static CrashReportConfig config = Defaults();
  return config;
}

void CrashReportConfig::ResetForTesting() { GetInstance() = Defaults(); }

std::string ReadFileVersionText(const std::string& file) {
  const std::string path = ResolveModule(file);
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
  if (size == 0) return "0_0_0_0";
  std::vector<unsigned char> block(size);
  if (!GetFileVersionInfoA(path.c_str(), handle, size, block.data())) return "0_0_0_0";
  void* info = nullptr;
  UINT length = 0;
  if (!VerQueryValueA(block.data(), "\\", &info, &length) || length < sizeof(VS_FIXEDFILEINFO)) return "0_0_0_0";
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(info);
  return std::to_string(fixed->dwFileVersionMS >> 16) + "_" + std::to_string(fixed->dwFileVersionMS & 0xFFFF) + "_" +
         std::to_string(fixed->dwFileVersionLS >> 16) + "_" + std::to_string(fixed->dwFileVersionLS & 0xFFFF);
}

std::string GetClientFileVersion(const wchar_t* file) {
  static std::string kept;
  if (!kept.empty()) return kept;
  kept = "0_0_0_0";
  std::string name;
  for (const wchar_t* c = file; c && *c; ++c) {
    // Program names are plain ASCII; anything else cannot name our client.
    if (*c > 0x7F) return kept;
    name += static_cast<char>(*c);
  }
  kept = ReadFileVersionText(name);
  return kept;
}

std::time_t CrashNow() { return g_now(); }
void SetCrashClockForTesting(std::time_t (*now)()) { g_now = now ? now : SystemNow; }

}  // namespace crashreport
