// A call's media through a SOCKS5 proxy: one UDP association (RFC 1928,
// with RFC 1929 user name and password when asked) per media socket, each
// held open by its own TCP control connection until closeAll. The media
// then goes to the relay with the 10-byte UDP request header of setData in
// front. Runs on the call state machine's thread; each connect blocks it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "http/HttpClient.h"

namespace vantor {

class QuvcallProxy {
 public:
  enum SocketIndex { kAudioRtp = 0, kAudioRtcp = 1, kVideoRtp = 2, kVideoRtcp = 3, kSocketCount = 4 };
  static constexpr int kControlTimeoutSec = 120;
  static constexpr int kUdpHeaderBytes = 10;

  struct MediaSocket {
    std::string m_relayIp;
    int32_t m_relayPort = 0;
    std::unique_ptr<Vrq_THttpClient> m_control;
  };

  QuvcallProxy() = default;
  ~QuvcallProxy();
  QuvcallProxy(const QuvcallProxy&) = delete;
  QuvcallProxy& operator=(const QuvcallProxy&) = delete;

  void setProxy(const char* host, uint32_t port, uint32_t authType, const char* userName, const char* userPass);
  // RTCP port 0: one association only (rtcp-mux).
  int connectAudio(uint16_t rtpPort, uint16_t rtcpPort);
  int connectVideo(uint16_t rtpPort, uint16_t rtcpPort);
  // 0, 171251, 171260, 171273 or -1 to -5.
  int connect(uint16_t localPort, MediaSocket* socket);
  void setData(const char* ip, uint16_t port, uint8_t* outBuf, int outBufSize);
  int closeAll();

  MediaSocket m_sockets[kSocketCount];
  std::string m_proxyHost;
  uint32_t m_proxyPort = 0;
  uint32_t m_authType = 0;
  std::string m_userName;
  std::string m_userPass;
  // The control connections' send and receive time-out; tests shorten it.
  int m_controlTimeoutSec = kControlTimeoutSec;
};

}  // namespace vantor
