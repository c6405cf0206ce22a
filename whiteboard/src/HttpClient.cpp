/*
 * Talks to one HTTP server over a blocking TCP socket. SynHttpSetup must succeed first, since it
 * opens the socket that the send and receive methods use and the destructor closes. Once the
 * request bytes are out, the answer is read in one of two ways: whole into a bounded buffer that
 * goes to HttpResponse::Parse, or head first and then a body of known length into the caller's
 * memory. Time-outs are read while connecting, so a later change does not reach an open
 * connection.
 */
#include "HttpClient.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "utility/PrintLog.h"

namespace tavla {
namespace {

// Shared by all clients and read without a lock, so change it before other threads connect.
HttpTimings g_httpTimings;

// Splits into whole seconds and the rest in microseconds: 1500 ms gives tv_sec 1 and tv_usec
// 500000. Zero gives an all-zero timeval, which the socket options take as no time-out.
timeval ToTimeval(std::chrono::milliseconds ms) {
  timeval tv{};
  tv.tv_sec = static_cast<long>(ms.count() / 1000);
  tv.tv_usec = static_cast<long>((ms.count() % 1000) * 1000);
  return tv;
}

// The body length of a received head, once its line is complete; -1 before.
int64_t FindContentLength(const char* bytes, size_t length) {
  static const char kName[] = "Content-Length:";
  const size_t nameLength = sizeof kName - 1;
  for (size_t at = 0; at + 2 <= length; ++at) {
    if (bytes[at] != '\r' || bytes[at + 1] != '\n') continue;
    const size_t start = at + 2;
    if (start + nameLength > length || strncasecmp(bytes + start, kName, nameLength) != 0) continue;
    const void* lineEnd = memmem(bytes + start, length - start, "\r\n", 2);
    // The number may still be arriving: a 12 without its line break could yet become 1200, so the
    // caller asks again after the next read.
    if (lineEnd == nullptr) return -1;
    char digits[64] = {0};
    const size_t valueStart = start + nameLength;
    const size_t valueLength = static_cast<const char*>(lineEnd) - (bytes + valueStart);
    std::memcpy(digits, bytes + valueStart, valueLength < 63 ? valueLength : 63);
    return std::strtoll(digits, nullptr, 10);
  }
  return -1;
}

}  // namespace

HttpTimings& CurrentHttpTimings() { return g_httpTimings; }

HttpClient::HttpClient(const std::string& host, int port) : host_(host), port_(port) {}

HttpClient::~HttpClient() {
  if (socket_ >= 0) close(socket_);
}

bool HttpClient::SynHttpSetup() {
  lastStatus_.clear();
  const std::string port = std::to_string(port_);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_V4MAPPED | AI_ADDRCONFIG;
  addrinfo* list = nullptr;
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (getaddrinfo(host_.c_str(), port.c_str(), &hints, &list) != 0 || list == nullptr) {
    lastStatus_ = "get address info error for " + host_ + ":" + port;
    TAVLA_LOG(kLogError, "%s", lastStatus_.c_str());
    if (fd >= 0) close(fd);
    return false;
  }
  for (const addrinfo* a = list; a != nullptr; a = a->ai_next) {
    char ip[NI_MAXHOST] = "", service[NI_MAXSERV] = "";
    getnameinfo(a->ai_addr, a->ai_addrlen, ip, sizeof ip, service, sizeof service, NI_NUMERICHOST | NI_NUMERICSERV);
    TAVLA_LOG(kLogDebug, "protocol=%i,family=%i, socktype=%i,ip=%s, port=%s\n", a->ai_protocol, a->ai_family,
              a->ai_socktype, ip, service);
  }
  // Set before connect because on Linux the send time-out also bounds the connect itself.
  const timeval sendTv = ToTimeval(g_httpTimings.sendTimeOut), recvTv = ToTimeval(g_httpTimings.recvTimeOut);
  int ret = setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendTv, sizeof sendTv);
  TAVLA_LOG(kLogInfo, "setsockopt ret=%d", ret);
  ret = setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &recvTv, sizeof recvTv);
  TAVLA_LOG(kLogInfo, "setsockopt ret=%d", ret);
  // The socket is IPv4: a host that has only IPv6 addresses is not reached.
  ret = fd < 0 ? -1 : connect(fd, list->ai_addr, list->ai_addrlen);
  freeaddrinfo(list);
  if (ret == 0) {
    socket_ = fd;
    lastStatus_ = "connect rest to " + host_ + ":" + port + " success";
    TAVLA_LOG(kLogDebug, "%s", lastStatus_.c_str());
    return true;
  }
  TAVLA_LOG(kLogDebug, "connect ret=%d", errno);
  lastStatus_ = "connect to " + host_ + ":" + port + " error";
  TAVLA_LOG(kLogError, "%s", lastStatus_.c_str());
  if (fd >= 0) close(fd);
  return false;
}

int HttpClient::sendHttpRequestData(const char* bytes, size_t length) {
  if (socket_ < 0) return -1;
  for (size_t at = 0; at < length;) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of SIGPIPE,
    // which by default ends the process. send may take only part of the bytes, hence the loop.
    const ssize_t n = send(socket_, bytes + at, length - at, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return -1;
    at += static_cast<size_t>(n);
  }
  return 0;
}

int HttpClient::recvHttpResponse(HttpResponse& response) {
  std::vector<char> buffer(kHttpAnswerBuffer, '\0');
  const size_t capacity = kHttpAnswerBuffer - 1;
  size_t received = 0;
  int64_t bodyLength = -1;
  bool complete = false;
  while (received < capacity) {
    const ssize_t n = socket_ < 0 ? -1 : recv(socket_, buffer.data() + received, capacity - received, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      TAVLA_LOG(kLogError, "RestServer Error: recv response timeout\n");
      return -20;
    }
    // A close by the peer is the normal end of an answer without Content-Length. One that is cut
    // short also leaves the loop here and is judged by Parse.
    if (n == 0) break;
    received += static_cast<size_t>(n);
    if (bodyLength < 0) bodyLength = FindContentLength(buffer.data(), received);
    if (bodyLength >= 0) {
      const void* headEnd = memmem(buffer.data(), received, "\r\n\r\n", 4);
      if (headEnd != nullptr) {
        // With the blank line at offset 100 the body starts at 104, so a length of 50 is complete
        // at 154 bytes.
        const size_t bodyStart = static_cast<const char*>(headEnd) - buffer.data() + 4;
        if (received >= bodyStart + static_cast<size_t>(bodyLength)) {
          complete = true;
          break;
        }
      }
    }
  }
  // A full buffer is an error only while the answer is incomplete: one of exactly 10239 bytes with
  // a matching Content-Length still passes.
  if (!complete && received >= capacity) return -22;
  if (received == 0) return -21;
  return response.Parse(buffer.data(), received);
}

int HttpClient::recvHttpResponseData(char* buffer, int length) {
  int received = 0;
  while (received < length) {
    const ssize_t n = recv(socket_, buffer + received, static_cast<size_t>(length - received), 0);
    if (n > 0) {
      received += static_cast<int>(n);
      continue;
    }
    if (n == 0) {
      TAVLA_LOG(kLogError, "remote close m_socket=%d,len=%d,recvlen=%d,buflen=%d", socket_, length, received,
                length - received);
      // Bytes already stored are not reported here, which tells a close apart from the partial
      // count returned after a time-out.
      return 0;
    }
    const int err = errno;
    TAVLA_LOG(kLogError, "err=%d,m_socket=%d,len=%d,recvlen=%d,buflen=%d", err, socket_, length, received,
              length - received);
    if (err == EINTR) continue;
    if (err == EAGAIN || err == EWOULDBLOCK) {
      TAVLA_LOG(kLogError, "timeout, err=%d,m_socket=%d,len=%d,recvlen=%d,buflen=%d", err, socket_, length, received,
                length - received);
    } else {
      TAVLA_LOG(kLogError, "other error, err=%d,m_socket=%d,len=%d,recvlen=%d,buflen=%d", err, socket_, length,
                received, length - received);
    }
    return received;
  }
  return received;
}

// Reads one byte per call so that nothing behind the blank line is taken from the socket;
// recvHttpResponseData can then start at the first body byte. After a close or a receive error the
// part read so far is returned, so a positive result does not prove a whole head.
int HttpClient::recvHttpResponseDataHead(char* buffer, int size) {
  std::vector<char> head;
  head.reserve(1024);
  while (head.size() < kHttpAnswerBuffer) {
    char c;
    const ssize_t n = recv(socket_, &c, 1, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    head.push_back(c);
    const size_t k = head.size();
    if (k >= 4 && std::memcmp(head.data() + k - 4, "\r\n\r\n", 4) == 0) break;
  }
  // The head must be shorter than size: 200 bytes need a size of at least 201. No zero is
  // appended.
  if (static_cast<int>(head.size()) >= size) return -1;
  if (!head.empty()) std::memcpy(buffer, head.data(), head.size());
  return static_cast<int>(head.size());
}

}  // namespace tavla
