#include "CrashUploader.h"

#include <curl/curl.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <tinyxml.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "DumpName.h"
#include "MachineInfo.h"
#include "NestingDepth.h"

namespace crashreport {
namespace {

bool EndsWithDmp(const std::string& name) {
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".dmp";
}

void ReadConfigXml(CrashReportConfig& config) {
  FILE* file = std::fopen("config.xml", "rb");
  if (!file) {
    std::printf("Error. Open config faild = %d\n", errno);
    return;
  }
  std::string text;
  char piece[65536];
  std::size_t got = 0;
  while ((got = std::fread(piece, 1, sizeof piece, file)) > 0) text.append(piece, got);
  const bool read = !std::ferror(file);
  const int error = errno;
  std::fclose(file);
  if (!read) {
    std::printf("Error. Open config faild = %d\n", error);
    return;
  }
  if (!LoadConfigXmlText(text, config)) std::printf("Error. Load config faild = %d\n", 0);
}

}  // namespace

int XmlElementDepth(const std::string& text, int limit) { return vantor::XmlElementDepth(text, limit); }

bool LoadConfigXmlText(const std::string& given, CrashReportConfig& config) {
  // The XML reader recurses once per level: a deeper document would spend
  // the stack before it is refused. It reads UTF-8 as written, references
  // included, and other text byte by byte; both nest as the depth was
  // counted.
  const std::string text(vantor::WithoutUtf8Bom(given));
  if (XmlElementDepth(text, kMaxConfigDepth) > kMaxConfigDepth) return false;
  // Line ends as the reader's own file loading leaves them.
  std::string normal;
  normal.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      normal += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      normal += text[i];
    }
  }
  // Text that is not UTF-8 is read byte by byte, its references as UTF-8.
  TiXmlDocument document;
  if (vantor::IsValidUtf8(normal)) {
    document.Parse(normal.c_str(), nullptr, TIXML_ENCODING_UTF8);
  } else {
    document.Parse(vantor::XmlReferencesAsUtf8(normal).c_str(), nullptr, TIXML_ENCODING_LEGACY);
  }
  if (document.Error()) return false;
  // Only a top-level element counts.
  const TiXmlElement* crash = document.FirstChildElement("crash");
  if (!crash) return true;
  if (const char* host = crash->Attribute("host")) config.host = host;
  if (const char* auto_delete = crash->Attribute("autoDelete")) config.autoDelete = std::atoi(auto_delete) != 0;
  if (const char* auth = crash->Attribute("auth")) config.auth = std::strcmp(auth, "1") == 0;
  return true;
}

CrashUploader& CrashUploader::GetInstance() {
  static CrashUploader uploader;
  return uploader;
}

void CrashUploader::LoadConfig() {
  CrashReportConfig& config = CrashReportConfig::GetInstance();
  ReadMarkfile(config);
  config.appKey = AppKeySetting();
  if (!config.appKey.empty()) config.uploadPath = UploadPathFor(config.appKey);
  config.appSecret = AppSecretSetting();
  std::wstring client;
  for (const char* c = kClientProgram; *c; ++c) client += static_cast<wchar_t>(*c);
  SetVersionQuery(config, GetClientFileVersion(client.c_str()), "win");
  BuildMachineInfo(config);
  ReadConfigXml(config);
}

void CrashUploader::AddDump(const DumpRecord& record) {
  auto at = std::lower_bound(dumps_.begin(), dumps_.end(), record.lastWriteTime,
                             [](const DumpRecord& r, std::int64_t t) { return r.lastWriteTime < t; });
  if (at != dumps_.end() && at->lastWriteTime == record.lastWriteTime) return;
  dumps_.insert(at, record);
}

void CrashUploader::ScanDumpFolder(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  const std::int64_t now = CrashNow();
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (!EndsWithDmp(name) || name.size() > kMaxDumpNameLength) continue;
    const std::string path = folder + "/" + name;
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    DumpRecord record{name, static_cast<std::int64_t>(info.st_mtime), static_cast<std::uint64_t>(info.st_size)};
    if (now <= record.lastWriteTime + kMaxDumpAgeSeconds) {
      AddDump(record);
    } else {
      std::remove(path.c_str());
    }
  }
  closedir(dir);
}

void CrashUploader::CollectDumps() {
  const CrashReportConfig& config = CrashReportConfig::GetInstance();
  dumps_.clear();
  ScanDumpFolder(config.dumpDir);
  const std::size_t cap = config.maxDumpsPerRun > 0 ? static_cast<std::size_t>(config.maxDumpsPerRun) : 0;
  if (dumps_.size() > cap) dumps_.erase(dumps_.begin(), dumps_.end() - static_cast<std::ptrdiff_t>(cap));

  std::vector<DumpRecord> plausible;
  for (const DumpRecord& record : dumps_) {
    if (record.size < kMinDumpBytes || record.size > kMaxDumpBytes) {
      std::remove((config.dumpDir + "/" + record.name).c_str());
    } else {
      plausible.push_back(record);
    }
  }

  const std::int64_t now = CrashNow();
  std::vector<DumpRecord> chosen;
  for (DumpRecord record : plausible) {
    if (now - record.lastWriteTime >= kTagAgeSeconds || TagDumpWithMarker(record)) chosen.push_back(record);
  }
  dumps_ = chosen;
}

bool TagDumpWithMarker(DumpRecord& record) {
  if (DumpName(record.name).Tagged()) return true;
  const CrashReportConfig& config = CrashReportConfig::GetInstance();
  char name[1024];
  const int length = std::snprintf(name, sizeof(name), "%s_%lld_%s_%s_%lld.dmp", config.ssoid.c_str(),
                                   static_cast<long long>(config.classId), config.appVersion.c_str(),
                                   config.roler.substr(0, 3).c_str(), static_cast<long long>(record.lastWriteTime));
  if (length < 0 || static_cast<std::size_t>(length) > kMaxDumpNameLength) return false;
  const std::string tagged(name, static_cast<std::size_t>(length));
  // The marker's text must not move the dump out of its folder.
  if (tagged.find_first_of("/\\") != std::string::npos || tagged.find("..") != std::string::npos) return false;
  const std::string from = config.dumpDir + "/" + record.name;
  const std::string to = config.dumpDir + "/" + tagged;
  // Never replace another dump that already has this name.
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) return false;
  record.name = tagged;
  return true;
}

void CrashUploader::UploadAll() {
  curl_global_init(CURL_GLOBAL_ALL);
  const CrashReportConfig& config = CrashReportConfig::GetInstance();
  for (const DumpRecord& record : dumps_) {
    UploadTask task;
    if (PrepareDump(task, record.name) == 0) {
      UploadDumpFile(task, config.autoDelete);
    } else {
      std::remove(task.zipPath.c_str());
    }
  }
  curl_global_cleanup();
}

void RunUploadOnce() {
  std::printf("begin upload\n");
  CrashUploader& uploader = CrashUploader::GetInstance();
  uploader.LoadConfig();
  uploader.CollectDumps();
  uploader.UploadAll();
}

}  // namespace crashreport
