#include <curl/curl.h>
#include <openssl/evp.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <ctime>

#include "CrashUploader.h"
#include "DumpName.h"

namespace crashreport {
namespace {

std::string Md5UpperHex(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
  static const char kHex[] = "0123456789ABCDEF";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0xF];
  }
  return hex;
}

std::string Base64(const std::string& text) {
  std::string out(4 * ((text.size() + 2) / 3) + 1, '\0');
  const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                     reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  out.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
  return out;
}

std::string Either(const std::string& from_name, const std::string& fallback) {
  return from_name.empty() ? fallback : from_name;
}

void AddField(curl_mime* form, const char* name, const std::string& value) {
  curl_mimepart* part = curl_mime_addpart(form);
  curl_mime_name(part, name);
  curl_mime_data(part, value.data(), value.size());
}

}  // namespace

void SignStamp(const CrashReportConfig& config, const std::string& stamp, std::string& signature,
               std::string& authorization) {
  signature = Md5UpperHex(config.appKey + config.appSecret + stamp);
  authorization = Base64(config.appKey + ":" + stamp);
}

bool BuildUploadSignature(const CrashReportConfig& config, std::string& signature, std::string& authorization) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32] = {};
  std::strftime(stamp, sizeof(stamp), "%Y%m%d%H%M%S", &local);
  SignStamp(config, stamp, signature, authorization);
  return true;
}

std::string UploadUrl(const CrashReportConfig& config, const UploadTask& task, const std::string& signature) {
  const std::string from_name = DumpName(task.name).VersionQuery();
  const std::string parameters = from_name.empty() ? config.versionQuery : from_name;
  if (config.auth) return config.host + config.uploadPath + "?sig=" + signature + parameters;
  // Unsigned: the same path, the parameters as the query.
  return config.host + config.uploadPath + "?" + (parameters.empty() ? parameters : parameters.substr(1));
}

std::size_t AppendResponse(void* data, std::size_t size, std::size_t count, void* target) {
  static_cast<std::string*>(target)->append(static_cast<const char*>(data), size * count);
  return count;
}

int UploadDumpFile(const UploadTask& task, bool auto_delete) {
  const CrashReportConfig& config = CrashReportConfig::GetInstance();
  std::string signature, authorization;
  if (config.auth) BuildUploadSignature(config, signature, authorization);
  const std::string url = UploadUrl(config, task, signature);

  CURL* curl = curl_easy_init();
  if (!curl) {
    std::remove(task.zipPath.c_str());
    std::printf("error string :%s\n", curl_easy_strerror(CURLE_FAILED_INIT));
    std::printf("response : %s\n", "");
    std::printf("host : %s\n", config.host.c_str());
    return CURLE_FAILED_INIT;
  }
  std::string response;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_POST, 1L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 0L);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, AppendResponse);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, LowSpeedSecondsSetting());
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  const std::string ca_file = CaFileSetting();
  if (!ca_file.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, ca_file.c_str());

  const DumpName tagged(task.name);
  curl_mime* form = curl_mime_init(curl);
  AddField(form, "action", "uploadFile");
  AddField(form, "machine", config.machineInfo);
  struct stat info {};
  if (stat(task.dumpPath.c_str(), &info) == 0) AddField(form, "create_time", std::to_string(info.st_mtime));
  AddField(form, "ssoid", Either(tagged.Get("ssoid"), config.ssoid));
  AddField(form, "class_id", Either(tagged.Get("class_id"), std::to_string(config.classId)));
  AddField(form, "app_version", Either(tagged.Get("app_version"), config.appVersion));
  AddField(form, "roler", Either(tagged.Get("roler"), config.roler));
  curl_mimepart* file = curl_mime_addpart(form);
  curl_mime_name(file, "file");
  curl_mime_filedata(file, task.zipPath.c_str());
  curl_mime_filename(file, (task.name + ".zip").c_str());
  curl_mime_type(file, "application/octet-stream");
  curl_easy_setopt(curl, CURLOPT_MIMEPOST, form);

  curl_slist* headers = nullptr;
  if (config.auth) {
    headers = curl_slist_append(headers, ("Authorization:" + authorization).c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  }

  CURLcode result = curl_easy_perform(curl);
  for (int retry = 0; result == CURLE_OPERATION_TIMEDOUT && retry < config.timeoutRetries; ++retry) {
    response.clear();
    result = curl_easy_perform(curl);
  }
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  if (result == CURLE_OK && status == 200) {
    if (auto_delete) std::remove(task.dumpPath.c_str());
    std::printf("upload success\n");
  } else {
    std::printf("error string :%s\n", curl_easy_strerror(result));
    std::printf("response : %s\n", response.c_str());
    std::printf("host : %s\n", config.host.c_str());
  }
  std::remove(task.zipPath.c_str());
  curl_slist_free_all(headers);
  curl_mime_free(form);
  curl_easy_cleanup(curl);
  return result;
}

}  // namespace crashreport
