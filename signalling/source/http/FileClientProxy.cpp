// The proxy tunnel of the file-server client: SOCKS5 (RFC 1928 with the
// domain-name connect, RFC 1929 user and password) or HTTP CONNECT.
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "http/FileClient.h"
#include "http/FileClientLog.h"

namespace vantor {
namespace {

constexpr int kProxyReplyBytes = 1024;

// Reads exactly `n` bytes; false when fewer arrived.
bool ReadExactly(Vrq_THttpClient* client, unsigned char* out, int n) {
  return client->recvHttpResponseData(reinterpret_cast<char*>(out), n) == n;
}

bool Send(Vrq_THttpClient* client, const std::string& bytes) {
  return client->sendHttpRequestData(bytes.data(), static_cast<int64_t>(bytes.size())) == 0;
}

}  // namespace

int TFILEClient::connectSocks5(Vrq_THttpClient* client, const char* host, int port) {
  FC_LOG_INFO("pClient=%p,server=%s,Port=%d", static_cast<void*>(client), host != nullptr ? host : "", port);
  const size_t host_length = host != nullptr ? std::strlen(host) : 0;
  if (client == nullptr || host_length == 0 || host_length > 255 || port < 1 || port > 65535) {
    return kFileErrArgument;
  }
  const ProxySettings settings = proxy();
  const bool authenticate = settings.authType == 2;

  if (settings.proxyType == 0) {
    if (authenticate && (settings.user.size() > 255 || settings.password.size() > 255)) return kFileErrArgument;
    const std::string greeting = authenticate ? std::string("\x05\x02\x00\x02", 4) : std::string("\x05\x01\x00", 3);
    if (!Send(client, greeting)) return kFileErrSend;
    unsigned char reply[4] = {};
    if (!ReadExactly(client, reply, 2)) return kFileErrClosed;
    if (reply[0] != 0x05 || !(reply[1] == 0x00 || (reply[1] == 0x02 && authenticate))) {
      FC_LOG_ERR("socks5 greeting reply %02x %02x", reply[0], reply[1]);
      return kFileErrSocksMethod;
    }
    if (reply[1] == 0x02) {
      std::string login("\x01", 1);
      login += static_cast<char>(settings.user.size());
      login += settings.user;
      login += static_cast<char>(settings.password.size());
      login += settings.password;
      if (!Send(client, login)) return kFileErrSend;
      if (!ReadExactly(client, reply, 2)) return kFileErrClosed;
      if (reply[1] != 0x00) {
        FC_LOG_ERR("socks5 user refused %02x", reply[1]);
        return kFileErrSocksAuth;
      }
    }
    std::string connect("\x05\x01\x00\x03", 4);
    connect += static_cast<char>(host_length);
    connect.append(host, host_length);
    connect += static_cast<char>((port >> 8) & 0xff);
    connect += static_cast<char>(port & 0xff);
    if (!Send(client, connect)) return kFileErrSend;
    if (!ReadExactly(client, reply, 2)) return kFileErrClosed;
    if (reply[0] != 0x05 || reply[1] != 0x00) {
      FC_LOG_ERR("socks5 connect reply %02x %02x", reply[0], reply[1]);
      return kFileErrProxyRefused;
    }
    if (!ReadExactly(client, reply + 2, 2)) return kFileErrClosed;
    // The bound address is not used, but read whole so that none of it is
    // taken for the server's bytes.
    unsigned char rest[256 + 2];
    int rest_length = 0;
    if (reply[3] == 0x01) {
      rest_length = 4 + 2;
    } else if (reply[3] == 0x04) {
      rest_length = 16 + 2;
    } else if (reply[3] == 0x03) {
      if (!ReadExactly(client, rest, 1)) return kFileErrClosed;
      rest_length = rest[0] + 2;
    } else {
      return kFileErrProxyRefused;
    }
    if (!ReadExactly(client, rest, rest_length)) return kFileErrClosed;
    FC_LOG_INFO("socks5 tunnel to %s:%d open", host, port);
    return 0;
  }

  if (settings.proxyType == 1) {
    char head[512];
    std::snprintf(head, sizeof head, "CONNECT %s:%d HTTP/1.0\r\nProxy-Connection: Keep-Alive\r\n", host, port);
    std::string request = head;
    std::string logged = head;
    if (authenticate) {
      request += "Proxy-Authorization: Basic " + settings.user + "\r\n";
      logged += "Proxy-Authorization: Basic ***\r\n";
    }
    request += "\r\n";
    logged += "\r\n";
    FC_LOG_DEBUG("proxy request length=%d,%s", static_cast<int>(request.size()), logged.c_str());
    if (!Send(client, request)) return kFileErrSend;
    char reply[kProxyReplyBytes + 1] = {};
    const int got = client->recvHttpResponseDataProxy(reply, kProxyReplyBytes);
    if (got <= 0) return kFileErrClosed;
    if (strncasecmp(reply, "HTTP/1.0 200", 12) != 0 && strncasecmp(reply, "HTTP/1.1 200", 12) != 0) {
      const char* eol = std::strstr(reply, "\r\n");
      FC_LOG_ERR("proxy refused: %.*s", eol != nullptr ? static_cast<int>(eol - reply) : 64, reply);
      return kFileErrProxyRefused;
    }
    FC_LOG_INFO("http tunnel to %s:%d open", host, port);
    return 0;
  }
  return 0;
}

}  // namespace vantor
