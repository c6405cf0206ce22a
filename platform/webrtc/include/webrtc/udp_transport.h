// A channel's UDP sockets: RTP and RTCP receive sockets with one receive
// thread, and sending to the channel's destination. Every transport made
// joins the process-wide table until ReleaseAll stops and drops them all.
//
// Equal RTP and RTCP ports share one socket; RTCP is then told apart from
// RTP by its packet type (RFC 5761).
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace vantor_rtc {

// Called on the transport's receive thread.
class UdpTransportReceiver {
 public:
  virtual void IncomingRTPPacket(const uint8_t* packet, size_t length, const char* fromIp, uint16_t fromPort) = 0;
  virtual void IncomingRTCPPacket(const uint8_t* packet, size_t length, const char* fromIp, uint16_t fromPort) = 0;

 protected:
  virtual ~UdpTransportReceiver() = default;
};

class UdpTransport {
 public:
  static std::shared_ptr<UdpTransport> Create(int32_t id);
  // Stops and drops every transport of the table; owners keep closed ones.
  static int ReleaseAll();
  // Closes `transport` and drops it from the table (its channel is gone).
  static void Remove(const std::shared_ptr<UdpTransport>& transport);
  static size_t TableSize();

  explicit UdpTransport(int32_t id);
  ~UdpTransport();
  UdpTransport(const UdpTransport&) = delete;
  UdpTransport& operator=(const UdpTransport&) = delete;

  void EnableIPv6(bool on) { ipv6_ = on; }
  bool IPv6Enabled() const { return ipv6_; }

  // Binds the receive sockets (an RTCP port of 0 means RTP port + 1) on
  // `ip` (null: any address). The receiver is called once receiving starts.
  int InitializeReceiveSockets(UdpTransportReceiver* receiver, uint16_t rtpPort, uint16_t rtcpPort,
                               const char* ip = nullptr);
  // Without receive sockets, sending goes out from `sourcePort` (0: any).
  int InitializeSendSockets(const char* rtpIp, uint16_t rtpPort, const char* rtcpIp, uint16_t rtcpPort,
                            uint16_t sourcePort = 0);
  bool ReceiveSocketsInitialized() const;
  bool SendSocketsInitialized() const;
  int StartReceiving();
  int StopReceiving();
  bool Receiving() const { return receiving_; }

  // Bytes sent, or -1.
  int SendRTPPacket(const void* data, size_t length);
  int SendRTCPPacket(const void* data, size_t length);
  int SendRaw(const void* data, size_t length, bool rtcpSocket, uint16_t port, const char* ip);

  uint16_t LocalRtpPort() const { return localRtpPort_; }
  uint16_t LocalRtcpPort() const { return localRtcpPort_; }
  // Closes every socket and ends the receive thread.
  void Close();

 private:
  int OpenSocket(const char* ip, uint16_t port, uint16_t* bound);
  int SendTo(int fd, const sockaddr_storage& to, socklen_t toLength, const void* data, size_t length);
  int EnsureSendSocket();
  void ReceiveLoop();
  void Deliver(int fd, bool rtcpSocket, bool shared, uint8_t* buffer, size_t size);

  const int32_t id_;
  mutable std::mutex lock_;
  bool ipv6_ = false;
  int rtpFd_ = -1, rtcpFd_ = -1, sendFd_ = -1, wakeFd_ = -1;
  uint16_t localRtpPort_ = 0, localRtcpPort_ = 0;
  sockaddr_storage rtpTo_{}, rtcpTo_{};
  socklen_t rtpToLength_ = 0, rtcpToLength_ = 0;
  UdpTransportReceiver* receiver_ = nullptr;
  std::atomic<bool> receiving_{false};
  std::thread thread_;
};

// Parses a dotted IPv4 or an IPv6 text into `out`; false when neither.
bool ParseUdpAddress(const char* ip, uint16_t port, sockaddr_storage* out, socklen_t* length);

}  // namespace vantor_rtc
