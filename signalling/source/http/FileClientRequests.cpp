#include "http/FileClientRequests.h"

#include <cjson/cJSON.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "http/FileClient.h"
#include "http/FileClientCodes.h"
#include "http/FileClientLog.h"

namespace vantor {

std::string EscapeRequestText(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (c <= 0x20 || c == 0x7f || c == '&' || c == '#' || c == '%' || c == '?') {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string JsonText(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char code[8];
          std::snprintf(code, sizeof code, "\\u%04x", c);
          out += code;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}

std::string MaskedRequest(const std::string& request) {
  std::string out = request;
  auto mask = [&out](const std::string& name, const char* stops) {
    for (size_t at = out.find(name); at != std::string::npos; at = out.find(name, at + 1)) {
      const size_t begin = at + name.size();
      const size_t end = out.find_first_of(stops, begin);
      out.replace(begin, (end == std::string::npos ? out.size() : end) - begin, "***");
    }
  };
  mask("sig=", "& \r\n");
  mask("Authorization:", "\r\n");
  return out;
}

std::string HostValue(const std::string& host, int port) { return host + ":" + std::to_string(port); }

int JudgeJsonAnswer(const THttpResponse& response, uint32_t fileId) {
  if (response.GetStatusCode() != 200) {
    FC_LOG_ERR("response.GetStatusCode()=%d,msgId=%u", response.GetStatusCode(), fileId);
    return kFileErrStatus;
  }
  const char* body = response.GetContentData();
  cJSON* root = body != nullptr ? cJSON_Parse(body) : nullptr;
  if (root == nullptr || !cJSON_IsObject(root)) {
    cJSON_Delete(root);
    return kFileErrJson;
  }
  const int ret = AnswerStatusCode(root);
  cJSON_Delete(root);
  return ret;
}

namespace {

// The authority of an absolute URL: the second "/"-separated piece of its
// first 511 bytes (runs of "/" count as one), cut to 127 bytes. With a
// ":" the port is the number after it; without one `default_port` (0: a
// port is required). 0 or 171250.
int ParseAuthority(const std::string& file_url, int default_port, RequestTarget* out, bool* had_port) {
  const std::string head = file_url.substr(0, 511);
  std::vector<std::string> pieces;
  for (size_t at = 0; at < head.size();) {
    const size_t slash = head.find('/', at);
    const size_t end = slash == std::string::npos ? head.size() : slash;
    if (end > at) pieces.push_back(head.substr(at, end - at));
    at = end + 1;
  }
  if (pieces.size() < 2) return kFileErrArgument;
  const std::string authority = pieces[1].substr(0, 127);
  const size_t colon = authority.find(':');
  *had_port = colon != std::string::npos;
  if (colon == std::string::npos) {
    if (default_port == 0) return kFileErrArgument;
    out->host = authority;
    out->port = default_port;
  } else {
    out->host = authority.substr(0, colon);
    const std::string port_text = authority.substr(colon + 1, 9);
    char* end = nullptr;
    const long port = std::strtol(port_text.c_str(), &end, 10);
    if (end == port_text.c_str() || port <= 0 || port > 65535) return kFileErrArgument;
    out->port = static_cast<int>(port);
  }
  if (out->host.empty()) return kFileErrArgument;
  out->hostValue = authority;
  return 0;
}

// A path on a server of the client.
void ServerPathTarget(const std::string& host, int port, bool tls, const std::string& path, RequestTarget* out) {
  out->host = host;
  out->port = port;
  out->tls = tls;
  out->url = std::string(tls ? "https" : "http") + "://" + host + ":" + std::to_string(port) + path;
  out->hostValue = HostValue(host, port);
}

}  // namespace

int MakeTarget(const TFILEClient& client, const std::string& file_url, const std::string& long_path,
               const std::string& query, RequestTarget* out) {
  if (file_url.empty() || file_url.find("http") == std::string::npos) {
    ServerPathTarget(client.serverHost(), client.serverPort(), client.fileServerTls(),
                     (file_url.empty() ? long_path : file_url) + query, out);
  } else {
    out->tls = file_url.find("https://") != std::string::npos;
    bool had_port = false;
    const int ret = ParseAuthority(file_url, 0, out, &had_port);
    if (ret != 0) return ret;
    out->url = file_url + query;
  }
  if (out->url.size() > kMaxUrlBytes || out->hostValue.size() > kMaxHostBytes) return kFileErrArgument;
  return 0;
}

int MakeDownloadTarget(const TFILEClient& client, const std::string& file_url, RequestTarget* out) {
  if (file_url.find("http") == std::string::npos) {
    std::string host;
    int port = 0;
    bool tls = false;
    client.downloadServer(&host, &port, &tls);
    ServerPathTarget(host, port, tls, file_url, out);
  } else {
    out->tls = file_url.find("https://") != std::string::npos;
    bool had_port = false;
    const int ret = ParseAuthority(file_url, out->tls ? 443 : 80, out, &had_port);
    if (ret != 0) return ret;
    out->url = file_url;
  }
  if (out->url.size() > kMaxUrlBytes || out->hostValue.size() > kMaxHostBytes) return kFileErrArgument;
  return 0;
}

}  // namespace vantor
