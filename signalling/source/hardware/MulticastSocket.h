// The UDP socket that hears the boxes' announcements on a multicast group
// (224.0.0.33:4085 by default). Opened, bound and joined on the owner's
// thread; received on its own thread (DatagramReceiver).
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <mutex>
#include <string>

#include "hardware/DatagramReceiver.h"

namespace vantor {

class MulticastSocket {
 public:
  static constexpr char kDefaultGroup[] = "224.0.0.33";
  static constexpr int32_t kDefaultPort = 4085;

  // An empty group means the default group, a port of 0 or less the
  // default port.
  MulticastSocket(const std::string& group = "", int32_t port = 0);
  ~MulticastSocket();
  MulticastSocket(const MulticastSocket&) = delete;
  MulticastSocket& operator=(const MulticastSocket&) = delete;

  int Initialise() { return 0; }
  void SetCallback(SocketRecvCallback* callback) { receiver_.SetCallback(callback); }
  void SetSenderCheck(bool on) { receiver_.SetSenderCheck(on); }
  // 0, or -1 when a step fails; an open socket stays as it is.
  int Open();
  void StartReceiving();
  void StopReceiving();
  // Leaves the group and closes the socket.
  void Close();
  // Bytes sent to the group, -1 on failure, 0 when closed.
  int Send(const std::string& text);

  const std::string& group() const { return group_text_; }
  int32_t port() const { return port_; }
  bool is_open() const { return fd_ >= 0; }

  // Tests give group and port directly (an empty group or a port of 0 or
  // less then fails to open).
  void SetGroupForTesting(const std::string& group, int32_t port) {
    group_text_ = group;
    port_ = port;
  }

 private:
  int fd_ = -1;
  sockaddr_in group_address_{};
  std::string group_text_;
  int32_t port_;
  ip_mreq membership_{};
  DatagramReceiver receiver_;
};

}  // namespace vantor
