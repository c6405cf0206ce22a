// A blocking HTTP/1.1 client over plain TCP for the file and REST servers:
// one connection, one request, one answer. No TLS, redirects or chunked
// bodies. A client belongs to the thread that made it; several may run at
// once on different threads.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "HttpMessage.h"

namespace tavla {

// Whole answers are read into a buffer of this size (its last byte stays
// free for a terminating zero).
constexpr size_t kHttpAnswerBuffer = 10240;

// Send and receive time-outs of every client; tests shorten them.
struct HttpTimings {
  std::chrono::milliseconds sendTimeOut{20000};
  std::chrono::milliseconds recvTimeOut{20000};
};
HttpTimings& CurrentHttpTimings();

class HttpClient {
 public:
  HttpClient(const std::string& host, int port);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Connects over IPv4; false with the reason in lastStatus().
  bool SynHttpSetup();
  // 0 when every byte went out, else -1.
  int sendHttpRequestData(const char* bytes, size_t length);
  // A whole answer of at most kHttpAnswerBuffer - 1 bytes, parsed: 0, -20
  // receive error or time-out, -21 nothing received, -22 too large, or the
  // parser's result.
  int recvHttpResponse(HttpResponse& response);
  // Reads until `length` bytes arrived: that count, 0 when the peer closed
  // first, or the count reached when receiving failed.
  int recvHttpResponseData(char* buffer, int length);
  // Reads the answer head (through "\r\n\r\n"); its length, or -1 when it
  // does not fit in `size` bytes.
  int recvHttpResponseDataHead(char* buffer, int size);

  const std::string& lastStatus() const { return lastStatus_; }

 private:
  std::string host_;
  int port_;
  int socket_ = -1;
  std::string lastStatus_;
};

}  // namespace tavla
