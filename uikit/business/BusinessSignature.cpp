#include "business/BusinessSignature.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>
#include <openssl/evp.h>

#include <atomic>
#include <cstdio>
#include <ctime>

#include "AppDoc.h"
#include "business/CBusiDataMgr.h"
#include "native/logging/ModuleLoggers.h"

namespace client {
namespace business {
namespace {

constexpr char kCloudDriverUrl[] = "https://%s:%d/Lumaroom/AppKey/%s/BusinessSystem/CloudDriver?sig=%s";
constexpr char kClientServerUrl[] = "https://%s:%d/Lumaroom/AppKey/%s/BusinessSystem/ClientServer?sig=%s";

std::atomic<SignClock> g_clock{nullptr};

int64_t NowSeconds() {
  if (SignClock clock = g_clock.load()) return clock();
  return static_cast<int64_t>(std::time(nullptr));
}

std::string Md5UpperHex(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
  std::string hex;
  char byte[3];
  for (unsigned i = 0; i < length; ++i) {
    std::snprintf(byte, sizeof byte, "%02X", digest[i]);
    hex += byte;
  }
  return hex;
}

std::string Base64(const std::string& text) {
  std::string out(4 * ((text.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&out[0]),
                                reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return out;
}

std::string MakeUrl(const char* pattern, std::string& sig, std::string& auth) {
  make_sig_auth(sig, auth);
  AppDoc* doc = AppDoc::GetInstance();
  const std::string& host = doc->GetServerIp();
  const std::string& key = doc->GetAppId();
  const int needed =
      std::snprintf(nullptr, 0, pattern, host.c_str(), doc->GetServerPort(), key.c_str(), sig.c_str());
  std::string url(needed > 0 ? static_cast<size_t>(needed) : 0, '\0');
  std::snprintf(&url[0], url.size() + 1, pattern, host.c_str(), doc->GetServerPort(), key.c_str(), sig.c_str());
  return url;
}

}  // namespace

void make_sig_auth(std::string& sig, std::string& auth) {
  const int64_t ts = NowSeconds() + CBusiDataMgr::GetInstance()->GetServerOffset();
  LOG4CPLUS_INFO(log4cplus::Logger::getInstance(logger_names::kBusiness), "make_sig_auth result = " << ts);
  const std::string ts_text = std::to_string(ts);
  AppDoc* doc = AppDoc::GetInstance();
  sig = Md5UpperHex(doc->GetAppId() + doc->GetAppToken() + ts_text);
  auth = Base64(doc->GetAppId() + ":" + ts_text);
}

std::string MakeCloudDriverUrl(std::string& sig, std::string& auth) { return MakeUrl(kCloudDriverUrl, sig, auth); }

std::string MakeClientServerUrl(std::string& sig, std::string& auth) {
  return MakeUrl(kClientServerUrl, sig, auth);
}

void SetSignClockForTesting(SignClock clock) { g_clock = clock; }

}  // namespace business
}  // namespace client
