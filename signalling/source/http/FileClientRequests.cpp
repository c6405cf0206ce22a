#include "http/FileClientRequests.h"

#include <cjson/cJSON.h>

#include <cstdio>
#include <cstring>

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
  const int ret = static_cast<int>(AnswerMemberNumber(root, "statusCode"));
  cJSON_Delete(root);
  return ret;
}

}  // namespace vantor
