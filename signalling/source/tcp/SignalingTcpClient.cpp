#include "tcp/SignalingTcpClient.h"

#include <mutex>

#include "Utility/common/TraceLog.h"
#include "Utility/common/Utility.h"

namespace vantor {
namespace {

constexpr const char* kLocalAddress = "127.0.0.1";

std::mutex g_events_lock;
std::shared_ptr<ServerCoreEvents> g_events;

}  // namespace

void SetServerCoreEvents(std::shared_ptr<ServerCoreEvents> events) {
  std::lock_guard<std::mutex> guard(g_events_lock);
  g_events = std::move(events);
}

std::shared_ptr<ServerCoreEvents> GetServerCoreEvents() {
  std::lock_guard<std::mutex> guard(g_events_lock);
  return g_events;
}

void read_message(const char* data, int length, const char* host, int port) {
  auto events = GetServerCoreEvents();
  if (!events) return;
  static vantor::FrameLines lines;
  if (lines.Next()) QUV_LOG_INFO("read_message,len=%d,address=%s,port=%d", length, SafeCString(host), port);
  events->OnFrame(data, length);
}

void on_server_core_ConnectOK(const char* remote_ip, int remote_port, const char* local_ip, const char* dns_pref) {
  auto events = GetServerCoreEvents();
  if (!events) return;
  QUV_LOG_INFO("[network] onTcpConnectOK,remoteIp=%s,remotePort=%d,localIp=%s,dnsIpPref=%s", SafeCString(remote_ip),
               remote_port, SafeCString(local_ip), SafeCString(dns_pref));
  events->OnConnectOK(SafeCString(remote_ip), remote_port, SafeCString(local_ip), SafeCString(dns_pref));
}

void on_server_core_ConnectErr(int reason, const char* host, int port, int auth_type) {
  auto events = GetServerCoreEvents();
  if (!events) return;
  QUV_LOG_INFO("[network] onTcpConnectErr,reason=%d,address=%s,port=%d,authtype=%d", reason, SafeCString(host), port,
               auth_type);
  events->OnConnectErr(reason, SafeCString(host), port, auth_type);
}

SignalingTcpClient::SignalingTcpClient(const TcpClientTimings& timings) : TcpClient(timings) {}

SignalingTcpClient::~SignalingTcpClient() { Shutdown(); }

void SignalingTcpClient::ConnectServer(const std::string& host, int port) {
  connections_ = 0;
  ConnectSync(host, port);
}

void SignalingTcpClient::onConnected() {
  on_server_core_ConnectOK(host().c_str(), port(), kLocalAddress, "");
  if (++connections_ == 1) return;
  if (auto events = GetServerCoreEvents()) events->OnRelogin();
}

void SignalingTcpClient::onClosed() { on_server_core_ConnectErr(ERR_TCP_SOCKET_ERROR, host().c_str(), port(), 0); }

void SignalingTcpClient::onError(int code) { on_server_core_ConnectErr(code, host().c_str(), port(), 0); }

void SignalingTcpClient::onMessage(const std::string& frame) {
  read_message(frame.data(), static_cast<int>(frame.size()), host().c_str(), port());
}

}  // namespace vantor
