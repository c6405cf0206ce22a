#include "call/QuvcallProxy.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <cstring>
#include <vector>

#include "Utility/common/TraceLog.h"
#include "http/FileClientCodes.h"

namespace vantor {

namespace {

// The first IPv4 address of the proxy host, as the control connection
// resolves it first; empty when it does not resolve.
std::string ProxyAddress(const std::string& host) {
  in_addr literal{};
  if (inet_pton(AF_INET, host.c_str(), &literal) == 1) return host;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return {};
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr, text, sizeof text);
  freeaddrinfo(found);
  return text;
}

}  // namespace

QuvcallProxy::~QuvcallProxy() { closeAll(); }

void QuvcallProxy::setProxy(const char* host, uint32_t port, uint32_t authType, const char* userName,
                            const char* userPass) {
  QUV_LOG_INFO("host=%s,port=%u,authType=%u,userName=%s", host != nullptr ? host : "NULL", port, authType,
               userName != nullptr ? userName : "NULL");
  m_proxyHost = host != nullptr ? host : "";
  m_proxyPort = port;
  m_authType = authType;
  m_userName = userName != nullptr ? userName : "";
  m_userPass = userPass != nullptr ? userPass : "";
}

int QuvcallProxy::connectAudio(uint16_t rtpPort, uint16_t rtcpPort) {
  QUV_LOG_INFO("rtpPort=%d,rtcpPort=%d", rtpPort, rtcpPort);
  const int ret = connect(rtpPort, &m_sockets[kAudioRtp]);
  if (ret != 0 || rtcpPort == 0) return ret;
  return connect(rtcpPort, &m_sockets[kAudioRtcp]);
}

int QuvcallProxy::connectVideo(uint16_t rtpPort, uint16_t rtcpPort) {
  QUV_LOG_INFO("rtpPort=%d,rtcpPort=%d", rtpPort, rtcpPort);
  const int ret = connect(rtpPort, &m_sockets[kVideoRtp]);
  if (ret != 0 || rtcpPort == 0) return ret;
  return connect(rtcpPort, &m_sockets[kVideoRtcp]);
}

int QuvcallProxy::connect(uint16_t localPort, MediaSocket* socket) {
  QUV_LOG_INFO("localPort=%d", localPort);
  if (socket == nullptr) return kFileErrConnect;
  socket->m_control = std::make_unique<Vrq_THttpClient>(m_proxyHost.c_str(), static_cast<int>(m_proxyPort), false);
  Vrq_THttpClient* control = socket->m_control.get();
  if (!control->SynHttpSetup(0, 0, 0, m_controlTimeoutSec, -1, true)) return kFileErrConnect;

  auto send = [control](const std::vector<uint8_t>& bytes) {
    return control->sendHttpRequestData(reinterpret_cast<const char*>(bytes.data()),
                                        static_cast<int64_t>(bytes.size())) == 0;
  };
  uint8_t reply[10] = {};
  auto receive = [control, &reply](int count) {
    std::memset(reply, 0, sizeof reply);
    return control->recvHttpResponseData(reinterpret_cast<char*>(reply), count) > 0;
  };

  if (m_authType == 2) {
    if (!send({0x05, 0x02, 0x00, 0x02})) return kFileErrSend;
    if (!receive(2)) return kFileErrClosed;
    if (reply[0] != 0x05) return -2;
    if (reply[1] == 0x02) {
      // RFC 1929 lengths are one byte: a longer name or password cannot be
      // sent without wrapping its length.
      if (m_userName.size() > 255 || m_userPass.size() > 255) return -4;
      std::vector<uint8_t> auth{0x01, static_cast<uint8_t>(m_userName.size())};
      auth.insert(auth.end(), m_userName.begin(), m_userName.end());
      auth.push_back(static_cast<uint8_t>(m_userPass.size()));
      auth.insert(auth.end(), m_userPass.begin(), m_userPass.end());
      if (!send(auth)) return kFileErrSend;
      if (!receive(2)) return kFileErrClosed;
      if (reply[1] != 0x00) return -4;
    } else if (reply[1] != 0x00) {
      return -3;
    }
  } else {
    if (!send({0x05, 0x01, 0x00})) return kFileErrSend;
    if (!receive(2)) return kFileErrClosed;
    if (reply[0] != 0x05 || reply[1] != 0x00) return -1;
  }

  if (!send({0x05, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, static_cast<uint8_t>(localPort >> 8),
             static_cast<uint8_t>(localPort & 0xFF)})) {
    return kFileErrSend;
  }
  if (!receive(10)) return kFileErrClosed;
  if (reply[0] != 0x05 || reply[1] != 0x00 || reply[3] != 0x01) return -5;
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, reply + 4, text, sizeof text);
  socket->m_relayIp = text;
  // 0.0.0.0 means the proxy's own address: media must not go there.
  if (socket->m_relayIp == "0.0.0.0") {
    const std::string proxy = ProxyAddress(m_proxyHost);
    if (!proxy.empty()) socket->m_relayIp = proxy;
  }
  socket->m_relayPort = (reply[8] << 8) | reply[9];
  return 0;
}

void QuvcallProxy::setData(const char* ip, uint16_t port, uint8_t* outBuf, int outBufSize) {
  QUV_LOG_INFO("ip=%s,port=%d,outBuf=%p,outBufSize=%d", ip != nullptr ? ip : "NULL", port,
               static_cast<void*>(outBuf), outBufSize);
  if (outBuf == nullptr || ip == nullptr || outBufSize < kUdpHeaderBytes) return;
  in_addr address{};
  if (inet_pton(AF_INET, ip, &address) != 1) address.s_addr = 0xFFFFFFFFu;
  outBuf[0] = 0x00;
  outBuf[1] = 0x00;
  outBuf[2] = 0x00;
  outBuf[3] = 0x01;
  std::memcpy(outBuf + 4, &address.s_addr, 4);
  outBuf[8] = static_cast<uint8_t>(port >> 8);
  outBuf[9] = static_cast<uint8_t>(port & 0xFF);
}

int QuvcallProxy::closeAll() {
  QUV_LOG_INFO("closeAll");
  for (MediaSocket& socket : m_sockets) socket.m_control.reset();
  return 0;
}

}  // namespace vantor
