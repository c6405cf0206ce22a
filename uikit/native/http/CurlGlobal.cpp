#include "native/http/CurlGlobal.h"

#include <curl/curl.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace vantor {
namespace http {

namespace {
std::atomic<uint64_t> g_transfers{0};
std::mutex g_ca_lock;
std::string g_ca_file;
}  // namespace

void EnsureCurlGlobal() {
  static std::once_flag once;
  std::call_once(once, [] {
    curl_global_init(CURL_GLOBAL_ALL);
    std::atexit([] { curl_global_cleanup(); });
  });
}

uint64_t NextTransferNumber() { return g_transfers.fetch_add(1); }

void SetCaFile(const std::string& path) {
  std::lock_guard<std::mutex> guard(g_ca_lock);
  g_ca_file = path;
}

void ApplyTls(void* handle) {
  CURL* curl = static_cast<CURL*>(handle);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  std::lock_guard<std::mutex> guard(g_ca_lock);
  if (!g_ca_file.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, g_ca_file.c_str());
}

}  // namespace http
}  // namespace vantor
