#pragma once
// A thin synchronous helper over libcurl's easy interface for the kit's
// JSON requests. Each request runs to its end on the calling thread; an
// object may be used for a few requests on one thread.

#include <string>

class HttpHelper {
 public:
  // Time-outs of connect and of the whole transfer.
  static constexpr long kPostTimeoutSeconds = 5;
  static constexpr long kGetTimeoutSeconds = 3;

  HttpHelper();
  virtual ~HttpHelper();

  // POSTs the JSON body with the JSON headers and "AuthorizationV2:" +
  // authorization. Appends the decoded answer to response; writes status
  // only when the transfer succeeded. Returns libcurl's result code.
  int PostWithAuth(const std::string& url, const std::string& body, std::string& response,
                   const std::string& authorization, long& status);
  int Get(const std::string& url, std::string& response, long& status);

  // Time-outs for tests (seconds as libcurl counts them, or milliseconds).
  void SetTimeoutsMs(long post_ms, long get_ms);
  // Trusts this certificate file instead of the system's store.
  void SetCaFile(const std::string& path) { ca_file_ = path; }

 private:
  // libcurl's trace is written only when the environment variable
  // QOR_HTTP_VERBOSE is "1"; authorisation values never appear in it.
  bool verbose_;
  long post_timeout_ms_ = kPostTimeoutSeconds * 1000;
  long get_timeout_ms_ = kGetTimeoutSeconds * 1000;
  std::string ca_file_;
};
