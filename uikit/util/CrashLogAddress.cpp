#include "util/CrashLogAddress.h"

#include <cctype>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "KitFolders.h"
#include "util/Base64.h"
#include "util/MD5.h"
#include "win32/shell.h"
#include "win32/version.h"

namespace {

constexpr char kDefaultEndpoint[] = "https://cloud.vezaduv.com:443";
constexpr char kDefaultAppKey[] = "3e9d70b1c4f6a25e8b0cd71e5c8b6d27";
constexpr char kDefaultAppSecret[] = "7b41c03e95d2f8a6e17c4b09d3e5a286";
// The service expects its stamps in UTC+8.
constexpr std::time_t kStampOffsetSeconds = 8 * 3600;

std::string Setting(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value && *value ? value : fallback;
}

// A bare module name resolves beside the executable; the platform's
// programs carry no ".exe".
std::string ResolveModule(const std::string& file) {
  if (file.find('/') != std::string::npos) return file;
  std::string name = file;
  const std::string exe = ".exe";
  if (name.size() > exe.size() && name.compare(name.size() - exe.size(), exe.size(), exe) == 0) {
    name.resize(name.size() - exe.size());
  }
  char path[MAX_PATH + 1] = {};
  DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path, length < MAX_PATH ? length : MAX_PATH);
  folder.erase(folder.find_last_of('/') + 1);
  return folder + name;
}

}  // namespace

std::string CrashLogAddress::Endpoint() { return Setting("QOR_CLOUD_ENDPOINT", kDefaultEndpoint); }
std::string CrashLogAddress::AppKey() { return Setting("QOR_CLOUD_APPKEY", kDefaultAppKey); }
std::string CrashLogAddress::AppSecret() { return Setting("QOR_CLOUD_APPSECRET", kDefaultAppSecret); }

CrashLogAddress::CrashLogAddress() : CrashLogAddress(std::time(nullptr)) {}

CrashLogAddress::CrashLogAddress(std::time_t now) : endpoint_(Endpoint()) {
  Sign(now);
  url_ = endpoint_ + "/Lumaroom/AppKey/" + AppKey() + "/BusinessSystem/PulvarCrashLog" + "?sig=" + sig_ +
         "&version=" + GetFileVersion(kClientProgram) + "&platform=" + "win_log";
}

void CrashLogAddress::Sign(std::time_t now) {
  // The stamp is the UTC+8 wall time: the date rolls over with the hour.
  const std::time_t shifted = now + kStampOffsetSeconds;
  std::tm parts{};
  if (!gmtime_r(&shifted, &parts)) return;
  char stamp[32];
  if (std::strftime(stamp, sizeof(stamp), "%Y%m%d%H%M%S", &parts) == 0) return;
  time_ = stamp;
  sig_ = MD5(AppKey() + AppSecret() + time_).HexDigest();
  for (char& c : sig_) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  authorization_ = client::Base64Encode(AppKey() + ":" + time_);
}

std::string CrashLogAddress::GetFileVersion(const std::string& file) {
  static std::mutex lock;
  static std::string cache;
  std::lock_guard<std::mutex> guard(lock);
  if (!cache.empty()) return cache;
  cache = ReadFileVersionText(file);
  return cache;
}

std::string CrashLogAddress::ReadFileVersionText(const std::string& file) {
  std::string text = client::ReadFileVersion(ResolveModule(file));
  for (char& c : text) c = c == '.' ? '_' : c;
  return text;
}
