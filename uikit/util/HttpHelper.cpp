#include "util/HttpHelper.h"

#include <curl/curl.h>

#include <cstdlib>
#include <cstring>

#include "native/http/CurlGlobal.h"
#include "util/CurlTrace.h"

namespace {

size_t AppendToString(char* data, size_t size, size_t count, void* user) {
  auto* out = static_cast<std::string*>(user);
  if (!data || !out) return 0;
  out->append(data, size * count);
  return count;
}

bool VerboseSetting() {
  const char* value = std::getenv("QOR_HTTP_VERBOSE");
  return value && std::strcmp(value, "1") == 0;
}

}  // namespace

HttpHelper::HttpHelper() : verbose_(VerboseSetting()) { vantor::http::EnsureCurlGlobal(); }

HttpHelper::~HttpHelper() = default;

void HttpHelper::SetTimeoutsMs(long post_ms, long get_ms) {
  post_timeout_ms_ = post_ms;
  get_timeout_ms_ = get_ms;
}

int HttpHelper::PostWithAuth(const std::string& url, const std::string& body, std::string& response,
                             const std::string& authorization, long& status) {
  CURL* curl = curl_easy_init();
  if (!curl) return CURLE_FAILED_INIT;
  if (verbose_) client::EnableMaskedCurlTrace(curl);
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  curl_easy_setopt(curl, CURLOPT_POST, 1L);
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "gzip");
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &AppendToString);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, post_timeout_ms_);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, post_timeout_ms_);
  if (!ca_file_.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, ca_file_.c_str());
  curl_slist* headers = nullptr;
  headers = curl_slist_append(headers, "Content-Type:application/json;");
  headers = curl_slist_append(headers, "Accept:application/json");
  headers = curl_slist_append(headers, "Accept-Encoding:gzip,deflate,sdch");
  // "Name;" is libcurl's form for a header sent with an empty value.
  const std::string auth_line =
      authorization.empty() ? std::string("AuthorizationV2;") : "AuthorizationV2:" + authorization;
  headers = curl_slist_append(headers, auth_line.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);

  const CURLcode rc = curl_easy_perform(curl);
  if (rc == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return rc;
}

int HttpHelper::Get(const std::string& url, std::string& response, long& status) {
  CURL* curl = curl_easy_init();
  if (!curl) return CURLE_FAILED_INIT;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &AppendToString);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, get_timeout_ms_);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, get_timeout_ms_);
  if (!ca_file_.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, ca_file_.c_str());
  const CURLcode rc = curl_easy_perform(curl);
  if (rc == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);
  return rc;
}
