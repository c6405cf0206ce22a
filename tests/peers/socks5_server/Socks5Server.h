// A SOCKS5 server for tests on 127.0.0.1 and a free port. It speaks the
// method selection, the user name and password sub-negotiation and the UDP
// ASSOCIATE exchange, answering as the test's script says, and records every
// byte each connection sent it. It relays nothing.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qorpeer {

struct Socks5Script {
  uint8_t method_version = 0x05;  // first byte of the method reply
  uint8_t method = 0x00;          // chosen method (0xFF: none acceptable)
  uint8_t auth_status = 0x00;     // 0 accepts the user name and password
  uint8_t reply_code = 0x00;      // UDP ASSOCIATE reply code
  uint8_t address_type = 0x01;
  std::string relay_ip = "127.0.0.1";
  uint16_t relay_port = 40000;
  bool silent = false;                 // reads, never answers
  size_t close_after = SIZE_MAX;       // closes once this many bytes arrived
};

class Socks5Server {
 public:
  Socks5Server() = default;
  ~Socks5Server();
  Socks5Server(const Socks5Server&) = delete;
  Socks5Server& operator=(const Socks5Server&) = delete;

  bool Start();
  void Stop();
  uint16_t port() const { return port_; }
  // For connections accepted from now on.
  void SetScript(const Socks5Script& script);

  int connections() const;
  // What the n-th accepted connection (0-based) sent so far.
  std::string Received(int connection) const;
  // Whether the n-th connection's client has closed it.
  bool ClosedByClient(int connection) const;

  static bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

 private:
  struct Connection {
    int fd = -1;
    std::string received;
    bool client_closed = false;
  };
  void AcceptLoop();
  void Serve(std::shared_ptr<Connection> connection, Socks5Script script);
  // Reads exactly `count` bytes (recorded); false when the client closed or
  // the script's byte limit closed the connection.
  bool Read(const std::shared_ptr<Connection>& connection, const Socks5Script& script, size_t count,
            std::string* out);

  int listen_fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> running_{false};
  std::thread accept_thread_;
  mutable std::mutex lock_;
  Socks5Script script_;
  std::vector<std::shared_ptr<Connection>> connections_;
  std::vector<std::thread> threads_;
};

}  // namespace qorpeer
