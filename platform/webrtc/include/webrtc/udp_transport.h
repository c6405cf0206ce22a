// A channel's UDP sockets: RTP and RTCP receive sockets with one receive
// thread, and sending to the channel's destination. Every transport made
// joins the process-wide table until ReleaseAll stops and drops them all.
//
// Equal RTP and RTCP ports share one socket; RTCP is then told apart from
// RTP by its packet type (RFC 5761).
//
// The video channels of a conference share one transport: in conference
// mode packets go to the channel that holds their SSRC group (the SSRC with
// its low 4 bits cleared) in the receive table; otherwise the first
// registered receiver takes everything. A SOCKS5 relay's prefix, once set,
// goes in front of every RTP (or RTCP) packet in the same datagram.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <map>
#include <string>
#include <thread>
#include <vector>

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

  // A private copy of the prefix for RTP (`rtcp` false) or RTCP packets,
  // replacing the earlier one; -1 for null data or a length <= 0.
  int SetSocks5SendData(const void* data, int length, bool rtcp);

  // Further channels receiving through this transport. Detaching drops the
  // receiver's groups and waits for a delivery to it to end; the result is
  // the number of receivers left.
  void AttachReceiver(UdpTransportReceiver* receiver);
  size_t DetachReceiver(UdpTransportReceiver* receiver);
  void SetConferenceMode(bool on);
  bool ConferenceMode() const { return conference_; }
  // The receive table by SSRC group; false (with its trace line) for a null
  // receiver, a group already held, or removing a group not held.
  bool AddReceiveChannel(uint32_t ssrc, UdpTransportReceiver* receiver);
  bool SubReceiveChannel(uint32_t ssrc);
  // Who holds the group of `ssrc`; null when nobody.
  UdpTransportReceiver* ReceiverOfGroup(uint32_t ssrc);

  uint16_t LocalRtpPort() const { return localRtpPort_; }
  uint16_t LocalRtcpPort() const { return localRtcpPort_; }
  // Closes every socket and ends the receive thread.
  void Close();

 private:
  int OpenSocket(const char* ip, uint16_t port, uint16_t* bound);
  int SendTo(int fd, const sockaddr_storage& to, socklen_t toLength, const void* data, size_t length,
             const std::vector<uint8_t>* prefix = nullptr);
  void Route(bool rtcp, const uint8_t* packet, size_t length, const char* ip, uint16_t port);
  int EnsureSendSocket();
  void ReceiveLoop();
  // What has arrived at `fd`, in batches, into `buffer` (kReceiveBatch
  // datagrams of the largest size).
  void Deliver(int fd, bool rtcpSocket, bool shared, uint8_t* buffer);

  const int32_t id_;
  mutable std::mutex lock_;
  bool ipv6_ = false;
  int rtpFd_ = -1, rtcpFd_ = -1, sendFd_ = -1, wakeFd_ = -1;
  uint16_t localRtpPort_ = 0, localRtcpPort_ = 0;
  sockaddr_storage rtpTo_{}, rtcpTo_{};
  socklen_t rtpToLength_ = 0, rtcpToLength_ = 0;
  UdpTransportReceiver* receiver_ = nullptr;
  std::vector<uint8_t> rtpPrefix_, rtcpPrefix_;
  // Held while a packet is delivered and while receivers or groups change.
  std::mutex receiversLock_;
  std::vector<UdpTransportReceiver*> receivers_;
  std::map<uint32_t, UdpTransportReceiver*> groups_;
  std::atomic<bool> conference_{false};
  std::atomic<bool> receiving_{false};
  std::thread thread_;
};

// Parses a dotted IPv4 or an IPv6 text into `out`; false when neither.
bool ParseUdpAddress(const char* ip, uint16_t port, sockaddr_storage* out, socklen_t* length);

// The SSRC group of a conference member: its low 4 bits cleared.
inline uint32_t SsrcGroup(uint32_t ssrc) { return ssrc & ~0xFu; }

}  // namespace vantor_rtc
