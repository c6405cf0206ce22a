// Network state of the service core: network changes, keep-alive and
// connect time-out tables, the move to the background.
#include <limits>
#include <mutex>
#include <string>

#include "QuvserviceManage/QuvserviceManage.h"
#include "Utility/common/TraceLog.h"
#include "Utility/common/Utility.h"
#include "call/QuvCallStateMachine.h"
#include "servicecore/ServiceCore.h"

namespace vantor {
namespace {

std::mutex g_netLock;
std::string g_NetIP;  // guarded by g_netLock
std::string g_NetId;  // guarded by g_netLock

}  // namespace

std::atomic<int> g_NetworkSubtype{0};
std::atomic<float> g_latitude{0.0f};
std::atomic<float> g_longitude{0.0f};

std::string NetIp() {
  std::lock_guard<std::mutex> guard(g_netLock);
  return g_NetIP;
}

std::string NetId() {
  std::lock_guard<std::mutex> guard(g_netLock);
  return g_NetId;
}

void SetNetIpAndId(const char* ip, const char* net_id) {
  std::lock_guard<std::mutex> guard(g_netLock);
  if (ip != nullptr && ip[0] != '\0') g_NetIP = ip;
  if (net_id != nullptr && net_id[0] != '\0') g_NetId = net_id;
}

int ServiceCore::keepAliveIntervalOf(int type) const { return m_keepAliveMs[(type >= 0 && type <= 6) ? type : 0]; }

int ServiceCore::connectTimeoutOf(int type) const { return m_connectTimeoutMs[(type >= 0 && type <= 6) ? type : 0]; }

void ServiceCore::parlix_core_setKeepAliveTimeout(int type, int seconds) {
  // The interval is kept in milliseconds in an int.
  if (seconds > std::numeric_limits<int>::max() / 1000 || seconds < std::numeric_limits<int>::min() / 1000) {
    QUV_LOG_ERR("keep-alive of %d s refused, beyond %d s", seconds, std::numeric_limits<int>::max() / 1000);
    return;
  }
  if (type >= 0 && type <= 6) m_keepAliveMs[type] = seconds * 1000;
  RecomputeKeepAlive();
}

void ServiceCore::parlix_core_setConnectTimeout(int type, int milliseconds) {
  if (type >= 1 && type <= 6) m_connectTimeoutMs[type] = milliseconds;
  parlix_core_setConnectTimeout(-1);
  QUV_LOG_INFO("networktype=%d,g_NetworkType(%d) Adjust set_tcp_connect_time_out (%d ms)", type, g_NetworkType.load(),
               g_currentConnectTimeoutMs.load());
}

void ServiceCore::parlix_core_send_keep_alive() {
  QUV_LOG_INFO("core=%p", static_cast<void*>(this));
  m_serviceManage->AsynKeepAliveNOW();
}

void ServiceCore::parlix_core_iphoneFrontToBack() {
  QUV_LOG_INFO("parlix_core_iphoneFrontToBack");
  g_bConnected = false;
  g_bBackground = true;
  setLoginProgress(3);
  m_tcpClient.Close();
}

void ServiceCore::parlix_core_network_change(int type, int subtype, const char* ip, const char* net_id, int force) {
  std::string old_ip, old_id, new_ip, new_id;
  {
    std::lock_guard<std::mutex> guard(g_netLock);
    old_ip = g_NetIP;
    old_id = g_NetId;
    QUV_LOG_INFO("g_NetworkType(%d),networktype(%d),subtype(%d)", g_NetworkType.load(), type, subtype);
    g_NetIP = ip != nullptr ? ip : "";
    g_NetId = net_id != nullptr ? net_id : "";
    QUV_LOG_INFO("g_NetIP(%s),ip(%s)", g_NetIP.c_str(), SafeCString(ip));
    QUV_LOG_INFO("g_NetId(%s),netId(%s)", g_NetId.c_str(), SafeCString(net_id));
    new_ip = g_NetIP;
    new_id = g_NetId;
  }
  g_NetworkSubtype = subtype;
  const int old_type = g_NetworkType.exchange(type);
  if (old_type != type) {
    RecomputeKeepAlive();
    parlix_core_setConnectTimeout(-1);
    m_callStateMachine->SetNetworkType(type);
  }
  const bool same_network = old_ip == new_ip && old_id == new_id;
  auto reconnect = [this](int reinit_force) {
    ProxyAddrListSetSelect(kServerAll);
    ReinitNetwork(0, reinit_force);
  };
  if (force != 0) {
    g_bConnected = true;
    g_bBackground = false;
    ReinitNetwork(0, force);
    return;
  }
  switch (type) {
    case kNetNone:
      g_bConnected = false;
      if (m_callbacks.slot[kSlotRegistrationState] != nullptr) m_serviceManage->setonRelogin(0, 171004);
      QUV_LOG_INFO("NETWORK_NONE, not auto relogin");
      parlix_core_pause_network();
      break;
    case kNetWifi:
    case kNetLan:
      g_bConnected = true;
      g_bBackground = false;
      if (old_type == type && same_network) {
        m_serviceManage->AsynKeepAliveNOW();
      } else {
        reconnect(1);
      }
      break;
    case kNet4G:
    case kNet3G:
    case kNet2G:
      g_bConnected = true;
      g_bBackground = false;
      if (old_type == kNetNone || old_type == kNetWifi || old_type == kNetLan || old_type == kNetOther) {
        reconnect(1);
      } else if (same_network) {
        m_serviceManage->AsynKeepAliveNOW();
      } else {
        reconnect(1);
      }
      break;
    case kNetOther:
      g_bConnected = true;
      g_bBackground = false;
      ReinitNetwork(0, 0);
      break;
    default:
      break;
  }
}

}  // namespace vantor
