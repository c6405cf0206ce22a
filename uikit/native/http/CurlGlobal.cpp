#include "native/http/CurlGlobal.h"

#include <curl/curl.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace vantor {
namespace http {

namespace {
std::atomic<uint64_t> g_transfers{0};
}

void EnsureCurlGlobal() {
  static std::once_flag once;
  std::call_once(once, [] {
    curl_global_init(CURL_GLOBAL_ALL);
    std::atexit([] { curl_global_cleanup(); });
  });
}

uint64_t NextTransferNumber() { return g_transfers.fetch_add(1); }

}  // namespace http
}  // namespace vantor
