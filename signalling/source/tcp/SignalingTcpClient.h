// The service core's signalling connection: turns the TCP client's reports
// into calls on the service core and the service manager, and asks for a
// relogin on every automatic reconnection after the first connection.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "tcp/TcpClient.h"

namespace vantor {

// What the connection's reports reach. The service core registers itself
// while it exists; with nothing registered the reports are dropped, as they
// are when the service core or manager does not exist. Called on the TCP
// client's event-report thread.
class ServerCoreEvents {
 public:
  virtual ~ServerCoreEvents() = default;
  virtual void OnConnectOK(const std::string& remote_ip, int remote_port, const std::string& local_ip,
                           const std::string& dns_pref) = 0;
  virtual void OnConnectErr(int reason, const std::string& host, int port, int auth_type) = 0;
  // A whole frame, length prefix included (the service manager's putResData).
  virtual void OnFrame(const char* data, int length) = 0;
  // The service manager's AsynRelogin with the stored login serial and type.
  virtual void OnRelogin() = 0;
};

void SetServerCoreEvents(std::shared_ptr<ServerCoreEvents> events);
std::shared_ptr<ServerCoreEvents> GetServerCoreEvents();

void read_message(const char* data, int length, const char* host, int port);
void on_server_core_ConnectOK(const char* remote_ip, int remote_port, const char* local_ip, const char* dns_pref);
void on_server_core_ConnectErr(int reason, const char* host, int port, int auth_type);

class SignalingTcpClient : public TcpClient {
 public:
  explicit SignalingTcpClient(const TcpClientTimings& timings = TcpClientTimings());
  ~SignalingTcpClient() override;

  // The explicit connect of a login or a network re-initialisation: the
  // next connection counts as the first.
  void ConnectServer(const std::string& host, int port);

  void onConnected() override;
  void onClosed() override;
  void onError(int code) override;
  void onMessage(const std::string& frame) override;

  int connection_count() const { return connections_.load(); }

 private:
  std::atomic<int> connections_{0};
};

}  // namespace vantor
