#include "util/CurlTrace.h"

#include <cstdio>
#include <string>

namespace client {
namespace {

// Header lines whose values are secrets.
const char* const kSecretHeaders[] = {"authorizationv2:", "authorization:"};

std::string Mask(const char* data, std::size_t size) {
  std::string text(data, size);
  std::size_t line_start = 0;
  while (line_start < text.size()) {
    std::size_t line_end = text.find('\n', line_start);
    if (line_end == std::string::npos) line_end = text.size();
    for (const char* header : kSecretHeaders) {
      const std::size_t n = std::char_traits<char>::length(header);
      if (line_end - line_start < n) continue;
      bool match = true;
      for (std::size_t i = 0; i < n && match; ++i) {
        match = std::tolower(static_cast<unsigned char>(text[line_start + i])) == header[i];
      }
      if (!match) continue;
      std::size_t value_end = line_end;
      if (value_end > line_start && text[value_end - 1] == '\r') --value_end;
      text.replace(line_start + n, value_end - line_start - n, " ***");
      line_end = text.find('\n', line_start);
      if (line_end == std::string::npos) line_end = text.size();
      break;
    }
    line_start = line_end + 1;
  }
  return text;
}

int Trace(CURL*, curl_infotype type, char* data, size_t size, void*) {
  const char* prefix = "";
  switch (type) {
    case CURLINFO_TEXT: prefix = "* "; break;
    case CURLINFO_HEADER_OUT: prefix = "> "; break;
    case CURLINFO_HEADER_IN: prefix = "< "; break;
    default: return 0;  // bodies are not traced
  }
  std::fprintf(stderr, "%s%s", prefix, Mask(data, size).c_str());
  return 0;
}

}  // namespace

void EnableMaskedCurlTrace(CURL* handle) {
  curl_easy_setopt(handle, CURLOPT_DEBUGFUNCTION, &Trace);
  curl_easy_setopt(handle, CURLOPT_VERBOSE, 1L);
}

}  // namespace client
