// Pieces shared by the file-server client's request bodies: the limits of
// composed texts, escaping of outside texts, the masked request log and the
// judgement of a JSON answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "http/HttpMessage.h"

namespace vantor {

class TFILEClient;


// Composed URLs and request targets, Host values and JSON bodies beyond
// these are refused (171250), never cut.
constexpr size_t kMaxUrlBytes = 1023;
constexpr size_t kMaxHostBytes = 127;
constexpr size_t kMaxJsonBytes = 511;
constexpr const char* kWobVersion = "vantor v1.0.0.0";

// Percent-encodes the bytes that would end or split a request line or a
// query (space, control bytes, "&", "#", "%", "?"); others go as they are.
std::string EscapeRequestText(const std::string& text);
// The text escaped for the inside of a JSON string.
std::string JsonText(const std::string& text);
// The composed request with the values of "sig=" and "Authorization:" shown
// as "***".
std::string MaskedRequest(const std::string& request);
// Where one request goes: the connection's host, port and TLS, the request
// URL and the Host value.
struct RequestTarget {
  std::string host;
  int port = 0;
  bool tls = false;
  std::string url;
  std::string hostValue;
};

// The three forms: the long template on the upload server (`file_url`
// empty), an absolute URL with its authority ("host:port" required), or a
// path on the upload server. `long_path` follows the server's base, `query`
// the URL or path. 0 or 171250.
int MakeTarget(const TFILEClient& client, const std::string& file_url, const std::string& long_path,
               const std::string& query, RequestTarget* out);
// A media download's target: an absolute URL (its authority as written;
// without a port, 443 for "https://" and 80 otherwise) or a path on the
// download server. 0 or 171250.
int MakeDownloadTarget(const TFILEClient& client, const std::string& file_url, RequestTarget* out);

// "host:port".
std::string HostValue(const std::string& host, int port);

// A 200 answer's JSON "statusCode" (0 when absent); 171253 when the body is
// not a JSON object; 171252 (logged with `fileId`) for another status.
int JudgeJsonAnswer(const THttpResponse& response, uint32_t fileId);

}  // namespace vantor
