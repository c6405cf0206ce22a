// Compresses the library's logs and hands them to the file client for
// upload, at once, at a server-given time or on WIFI/LAN.
#include <cinttypes>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>

#include "QorClient/QorClient.h"
#include "Utility/common/TraceLog.h"
#include "Utility/common/Utility.h"
#include "http/FileClient.h"
#include "servicecore/ServiceCore.h"

namespace vantor {
namespace {

namespace fs = std::filesystem;

// Files are deleted only inside an absolute directory of its own: never in
// the root, the working directory or a directory guessed from a bare name.
bool DedicatedLogDirectory(const std::string& directory, fs::path* out) {
  if (directory.empty() || directory[0] != '/') return false;
  std::error_code ec;
  const fs::path dir = fs::weakly_canonical(fs::path(directory), ec);
  if (ec || dir.empty() || dir == dir.root_path() || !fs::is_directory(dir, ec)) return false;
  *out = dir;
  return true;
}

bool InsideDirectory(const fs::path& dir, const std::string& file) {
  std::error_code ec;
  const fs::path path = fs::weakly_canonical(fs::path(file), ec);
  return !ec && path.parent_path() == dir;
}

std::string FileNamePart(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::atomic<int>& LogUploadPolicyCell() {
  static std::atomic<int> policy{-1};
  return policy;
}

std::atomic<int64_t>& LogUploadStampCell() {
  static std::atomic<int64_t> stamp{-1};
  return stamp;
}

int ServiceCore::parlix_core_compressAndUploadLogfile(int enable, int level, int policy, int64_t stamp,
                                                      const LogUploadPaths& paths) {
  QUV_LOG_INFO("parlix_core_compressAndUploadLogfile,enable=%d,level=%d,policy=%d,timeOutStamp=%lld", enable, level,
               policy, static_cast<long long>(stamp));
  if (enable != 0) {
    if (stamp > 0) {
      LogUploadStampCell() = stamp;
      LogUploadPolicyCell() = policy;
    }
    return 0;
  }
  for (auto& serial : m_logUploadSerials) serial = 0;
  LogUploadStampCell() = -1;
  const bool trace_was_on = IsTraceLogEnabled();
  CloseTraceLog();
  if (policy == 2) {
    LogUploadPolicyCell() = 2;
    if (trace_was_on) OpenTraceLog();
    return 0;
  }
  // The log path names the company, as the flat log upload's does.
  const std::string company = PrivateCloudCompanyId();
  fs::path dir;
  const bool may_delete = DedicatedLogDirectory(paths.directory, &dir);
  std::error_code ec;
  int result = 0;
  if (paths.zipMode < 1) {
    int slot = 0;
    for (const std::string* file : {&paths.mainLog, &paths.secondLog, &paths.thirdLog, &paths.mediaLog}) {
      if (file->empty()) continue;
      const std::string gz = *file + ".gz";
      result = parlix_compressFile2Gz(file->c_str(), gz.c_str());
      if (result != 0) continue;
      if (may_delete && InsideDirectory(dir, *file)) fs::remove(*file, ec);
      result = m_fileClient->AsynUploadLogFile(&m_logUploadSerials[slot < 4 ? slot : 3], nullptr, gz.c_str(),
                                               company.c_str(), nullptr);
      ++slot;
    }
  } else {
    const std::string zip = paths.directory + FileNamePart(paths.mainLog) + ".zip";
    result = parlix_compressFileDir2Zip(paths.directory.c_str(), zip.c_str());
    if (result == 0) {
      if (may_delete && (paths.zipMode == 2 || paths.zipMode == 3)) {
        const fs::path zip_path = fs::weakly_canonical(fs::path(zip), ec);
        for (const auto& entry : fs::directory_iterator(dir, ec)) {
          if (!entry.is_regular_file(ec) || entry.path() == zip_path) continue;
          if (paths.zipMode == 2 && entry.path().extension() != ".log") continue;
          fs::remove(entry.path(), ec);
        }
      } else if (!may_delete && paths.zipMode >= 2) {
        QUV_LOG_ERR("log directory %s is not a dedicated absolute directory, nothing deleted",
                    paths.directory.c_str());
      }
      result = m_fileClient->AsynUploadLogFile(&m_logUploadSerials[4], nullptr, zip.c_str(), company.c_str(), nullptr);
    }
  }
  // The upload closed the trace log; the application still wants it.
  if (trace_was_on) OpenTraceLog();
  return result;
}

int ServiceCore::parlix_core_log_timeout_trigger(const LogUploadPaths& paths) {
  const int64_t stamp = LogUploadStampCell();
  if (stamp <= 0 || !g_bConnected || NowSeconds() <= stamp) return 0;
  const int ret = parlix_core_compressAndUploadLogfile(0, -1, LogUploadPolicyCell(), -1, paths);
  LogUploadStampCell() = -1;
  return ret;
}

int ServiceCore::parlix_core_log_policy_trigger(const LogUploadPaths& paths) {
  const int policy = LogUploadPolicyCell();
  const int type = g_NetworkType;
  const bool due = (policy == 2 && g_bConnected && (type == kNetWifi || type == kNetLan)) ||
                   (policy == 1 && g_bConnected);
  if (!due) return 0;
  LogUploadPolicyCell() = -1;
  return parlix_core_compressAndUploadLogfile(IsTraceLogEnabled() ? 1 : 0, -1, -1, -1, paths);
}

}  // namespace vantor
