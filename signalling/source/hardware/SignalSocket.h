// The UDP socket through which the client talks to the boxes: bound to
// the start command's port (5085 for 0), or the next free one above it.
// Sends come from the manager's threads; receives run on its own thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "hardware/DatagramReceiver.h"

namespace vantor {

class SignalSocket {
 public:
  static constexpr int32_t kDefaultPort = 5085;
  static constexpr int32_t kLastPort = 65534;

  // Binds to the port or the first free one above it; null when none up to
  // 65534 could be bound.
  static std::unique_ptr<SignalSocket> Create(int32_t port);
  ~SignalSocket();
  SignalSocket(const SignalSocket&) = delete;
  SignalSocket& operator=(const SignalSocket&) = delete;

  void SetCallback(SocketRecvCallback* callback) { receiver_.SetCallback(callback); }
  void SetSenderCheck(bool on) { receiver_.SetSenderCheck(on); }
  void StartReceiving();
  void StopReceiving();
  // True when the socket closed or none was open.
  bool Close();
  // Bytes sent in one datagram, or -1.
  int SendTo(const std::string& text, const std::string& ip, int32_t port);
  int32_t port() const { return port_; }

  // The address the sockets bind to: INADDR_ANY unless tests set another.
  static void SetBindAddress(const std::string& address);

 private:
  SignalSocket() = default;

  // Sends and the close take send_lock_, so a send never meets a closed
  // (or reused) descriptor.
  std::mutex send_lock_;
  std::atomic<int> fd_{-1};
  int32_t port_ = kDefaultPort;
  DatagramReceiver receiver_;
};

}  // namespace vantor
