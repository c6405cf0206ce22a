// The login road of the service core: registration, the authentication
// state machine and the server-driven connector changes.
#include <json/json.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "ProtobufCoder.h"
#include "QuvserviceManage/QuvserviceManage.h"
#include "Utility/common/LogManager.h"
#include "Utility/common/TraceLog.h"
#include "Utility/common/Utility.h"
#include "base/MsgLite.pb.h"
#include "call/QuvCallStateMachine.h"
#include "http/FileClient.h"
#include "login/UserAuthResp.pb.h"
#include "serviceConference/serviceConference.h"
#include "servicecore/ServiceCore.h"

namespace vantor {
namespace {

constexpr int kAuthStateKickoff = 1;
constexpr int kAuthStateStay = 2;
constexpr int kAuthStateTransfer = 3;
constexpr int kAuthStateForceLogoff = 4;
constexpr int kReasonAllConnectorsTried = 171151;
constexpr int kReasonTokenRefused = 100018;
constexpr int kReasonSent = 100;
constexpr int kReasonLoginSent = 171141;
constexpr int kReasonKickedPush = 171147;
// A relogin after an unknown refusal is not repeated within this time.
constexpr int kRefusalReinitIntervalSeconds = 10000;
constexpr int kReinitKeepAliveMs = 10000;

std::mutex g_tcpTimingsLock;
TcpClientTimings g_tcpTimings;

bool IsConnectionLoss(int reason) {
  switch (reason) {
    case 171004: case 171137: case 171300: case 171301: case 171303: case 171307: case 171314: case 171316:
      return true;
    default:
      return false;
  }
}

bool IsRetriableRefusal(int reason, bool own_login) {
  return reason == 171139 || reason == 171140 || (own_login && reason == 550009);
}

}  // namespace

void ServiceCore::SetTcpTimings(const TcpClientTimings& timings) {
  std::lock_guard<std::mutex> guard(g_tcpTimingsLock);
  g_tcpTimings = timings;
}

TcpClientTimings ServiceCore::TcpTimings() {
  std::lock_guard<std::mutex> guard(g_tcpTimingsLock);
  return g_tcpTimings;
}

void ServiceCore::setBalanceFetcher(BalanceFetcher fetcher) {
  std::lock_guard<std::mutex> guard(m_balanceLock);
  m_balanceFetcher = std::move(fetcher);
}

int ServiceCore::parlix_set_reg_info(uint32_t* clientno, uint64_t ssoid, const char* user_name,
                                     const char* real_name, const char* token, const char* app_id, int device,
                                     const char* imei, int network_type, int mode, int auth_type,
                                     const char* timestamp, const char* local_app, const char* local_lang,
                                     const char* sub_device, const char* atm_id, const char* extra, uint32_t role) {
  QUV_CATEGORY_LOG("Login", spdlog::level::info, "Set reg info, ssoid=({}), account=({}), realName=({})， mode=({})",
                   ssoid, SafeCString(user_name), SafeCString(real_name), mode);
  {
    std::lock_guard<std::mutex> section(m_ReinitOrPauseNetworkSection);
    if (mode == QuvserviceManage::kModePassword) {
      QUV_LOG_INFO("Auth mode is password.");
      int all = 0, count = 0;
      ProxyAddrListGetSelectStat(kServerConnector, &all, &count);
      m_passwordConnectorBudget = count - 1;
    }
  }
  // The answer can be handled before Asynlogin returns, so the login is
  // marked under way before it is sent: marked after, it would overwrite the
  // answer's outcome and keep every later reconnect waiting for a login.
  int before;
  {
    std::lock_guard<std::mutex> guard(m_stateLock);
    before = m_loginProgress;
    m_loginProgress = 1;
  }
  // The access-server lookup inside may wait long: a network change or
  // pause must not wait behind it, so only the connect takes the section.
  const int ret = m_serviceManage->Asynlogin(clientno, ssoid, user_name, real_name, token, app_id, auth_type, device,
                                             true, imei, network_type, mode, timestamp, local_app, local_lang,
                                             sub_device, atm_id, extra, role);
  if (ret != 0) {
    std::lock_guard<std::mutex> guard(m_stateLock);
    if (m_loginProgress == 1) m_loginProgress = before;
  }
  return ret;
}

int ServiceCore::SynGetServerBalance(const std::string& app_id, const std::string& token, uint64_t ssoid,
                                     const std::string& user_name, const std::string& real_name, int device) {
  BalanceFetcher fetcher;
  {
    std::lock_guard<std::mutex> guard(m_balanceLock);
    fetcher = m_balanceFetcher;
  }
  if (fetcher) {
    std::string json;
    const int ret = fetcher(app_id, ssoid, user_name, &json);
    if (ret != 0) return ret;
    return parlix_core_process_access_server_config(json.c_str(), 0);
  }
  // A server list already loaded is used; without one the access system
  // names the connectors.
  int all = 0, count = 0;
  ProxyAddrListGetSelectStat(kServerConnector, &all, &count);
  if (count > 0 || !m_serviceManage->serviceAddress().empty()) return 0;
  return m_fileClient->synGetServerBalance(accessServerHost().c_str(), accessServerPort(), app_id.c_str(),
                                           token.c_str(), ssoid, user_name.c_str(), real_name.c_str(), device,
                                           false);
}

void ServiceCore::ConnectLoginServer(const std::string& host, int port) {
  std::lock_guard<std::mutex> section(m_ReinitOrPauseNetworkSection);
  m_tcpClient.ConnectServer(host, port);
  QUV_LOG_INFO("[network] connector %s:%d", host.c_str(), port);
}

void ServiceCore::parlix_core_set_auth_state(int flag) {
  g_bAuthState = flag != 0;
  QUV_LOG_INFO("g_bAuthState=%d", g_bAuthState.load() ? 1 : 0);
}

void ServiceCore::RecomputeKeepAlive() {
  const int type = g_NetworkType;
  QUV_LOG_INFO("networktype=%d,g_NetworkType(%d) Adjust KeepAlive interval to (%d ms)", type, type,
               kAdjustedKeepAliveIntervalMs);
  g_currentKeepAliveIntervalMs = kAdjustedKeepAliveIntervalMs;
}

int ServiceCore::ReinitNetwork(int interval_seconds, int force) {
  QUV_LOG_DEBUG("[network] g_bConnected=%d, g_bAuthState=%d, intervalSecond=%d, forceReconnect=%d",
                g_bConnected.load() ? 1 : 0, g_bAuthState.load() ? 1 : 0, interval_seconds, force);
  std::lock_guard<std::mutex> section(m_ReinitOrPauseNetworkSection);
  QUV_LOG_DEBUG("[network] after enter m_ReinitOrPauseNetworkSection");
  if (!g_bConnected || !g_bAuthState) return 0;
  if (loginProgress() == 1 && force == 0) {
    QUV_LOG_ERR("[network] registration is in progress, no reinit");
    return -1;
  }
  const int64_t now = NowSeconds();
  if (now - reloginStartTimeSecondLatest < interval_seconds) {
    QUV_LOG_INFO("time(NULL)-reloginStartTimeSecondLatest<%d,return", interval_seconds);
    return -2;
  }
  reloginStartTimeSecondLatest = now;
  setLoginProgress(1);
  m_tcpClient.Close();
  m_tcpClient.ConnectServer(m_serviceManage->serviceAddress(), m_serviceManage->servicePort());
  g_currentKeepAliveIntervalMs = kReinitKeepAliveMs;
  QUV_CATEGORY_LOG("network", spdlog::level::info, "Rebegin login connector");
  QUV_LOG_INFO("[network] rebegin login connector");
  uint32_t serial = g_reloginSerial;
  m_serviceManage->AsynRelogin(&serial, g_NetworkType);
  g_reloginSerial = serial;
  return 0;
}

int ServiceCore::parlix_core_reinit_network_resulst_process() {
  const int progress = loginProgress();
  if (progress != 3) return progress;
  QUV_LOG_INFO("[network] reinint network and reconnect");
  return ReinitNetwork(0, 0);
}

void ServiceCore::setonReloginConnector(uint32_t client_no, int code, int kind) {
  m_serviceManage->setonReloginConnector(client_no, code, kind);
}

void ServiceCore::logoutStateChanged(uint32_t client_no, int reason) {
  if (auto fn = CoreSlotAs<LogoutStateFn>(m_callbacks.slot[kSlotLogoutState])) fn(this, client_no, reason);
}

void ServiceCore::onPushAuthState(const MsgLiteInner& envelope) {
  auth::UserAuthRespInner push;
  const std::string& data = envelope.protodata();
  const bool decoded = TProtobufCoder::DecodeMessage(&push, data.data(), static_cast<int>(data.size())) == 0;
  std::string json;
  if (decoded && push.has_authstate()) {
    Json::Value root(Json::objectValue);
    root["authState"] = push.authstate();
    if (push.has_kickofftext()) root["kickoffText"] = push.kickofftext();
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    json = Json::writeString(writer, root);
  }
  registrationStateChanged(0, kReasonKickedPush, decoded ? static_cast<int>(push.authstate()) : 0, json.c_str());
}

void ServiceCore::LogUploadPolicy(int enable, int level, int policy, int64_t deadline) {
  using Fn = void (*)(ServiceCore*, int, int, int, int64_t);
  if (auto fn = CoreSlotAs<Fn>(m_callbacks.slot[78])) fn(this, enable, level, policy, deadline);
}

void ServiceCore::ChangeAuthIp(const std::string& host, int port, int type) {
  parlix_core_change_auth_ip(host.c_str(), port, type);
}

void ServiceCore::RewriteServerXml() {
  const std::string name = serverAddrFileName();
  if (name.empty()) return;
  parlix_core_rewrite_serverxml(name.c_str());
}

namespace {

ServiceCoreProxyAddr PreferredRecord(uint32_t type, const char* host, int port) {
  ServiceCoreProxyAddr record;
  record.type = type;
  std::snprintf(record.host, sizeof record.host, "%.*s", static_cast<int>(ServiceCoreSettings::kMaxHostLength), host);
  record.port = port;
  record.priority = 2;
  return record;
}

}  // namespace

int ServiceCore::parlix_core_change_auth_ip(const char* host, int port, int type) {
  QUV_LOG_INFO("parlix_core_change_auth_ip,ip=%s,port=%d,type=%d", SafeCString(host), port, type);
  if (host == nullptr || host[0] == '\0') return 0;
  if (type < 1 || type > 3) return 0;
  ProxyAddrListSetPriority(static_cast<uint32_t>(type));
  const ServiceCoreProxyAddr record = PreferredRecord(static_cast<uint32_t>(type), host, port);
  ProxyAddrListAppend(record);
  if (type == kServerLvs) {
    CallServerAddressSlot(kSlotLvsForDownload, record.host, port);
  } else if (type == kServerFile) {
    m_fileClient->SetFileServerAddress(record.host, port);
    CallServerAddressSlot(kSlotFileServerForUpload, record.host, port);
  }
  return 0;
}

int ServiceCore::parlix_core_chang_connetcted_tcp(const char* host, int port, int policy, int type) {
  QUV_LOG_INFO("parlix_core_chang_connetcted_tcp,ip=%s,port=%d,policy=%d,type=%d", SafeCString(host), port, policy,
               type);
  if (type < 1 || type > 3 || host == nullptr) return 0;
  ProxyAddrListSetPriority(static_cast<uint32_t>(type));
  const ServiceCoreProxyAddr record = PreferredRecord(static_cast<uint32_t>(type), host, port);
  ProxyAddrListAppend(record);
  if (type == kServerConnector && policy == 1) {
    m_serviceManage->clearSimplyLoginToken();
    m_serviceManage->setserviceaddr(record.host, port);
    ReinitNetwork(0, 0);
  } else if (type == kServerLvs) {
    CallServerAddressSlot(kSlotLvsForDownload, record.host, port);
  } else if (type == kServerFile) {
    m_fileClient->SetFileServerAddress(record.host, port);
    CallServerAddressSlot(kSlotFileServerForUpload, record.host, port);
  }
  RewriteServerXml();
  return 0;
}

bool ServiceCore::parlix_core_process_auth_state(uint32_t clientno, int* reason_io, int auth_state, const char* text,
                                                 int* auto_reconnect) {
  (void)text;
  int local_reason = 0, local_auto = -1;
  int& reason = reason_io != nullptr ? *reason_io : local_reason;
  int& autoReconnect = auto_reconnect != nullptr ? *auto_reconnect : local_auto;
  bool result = true;
  QUV_LOG_INFO("[network] clientNo=%u,reason=%d,authState=%d,autoReconnect=%d", clientno, reason, auth_state,
               autoReconnect);

  if (IsConnectionLoss(reason)) {
    if (g_NetworkType == kNetNone) {
      QUV_LOG_INFO("[network] g_NetworkType is none, clientNo=%u,reason=%d,authState=%d", clientno, reason,
                   auth_state);
      return true;
    }
    std::string host;
    int port = 0;
    uint32_t tries = 0;
    if (ProxyConnnectorListSelect(&host, &port, &tries) != 0) {
      reason = kReasonAllConnectorsTried;
      ClearConnectorListRetryCount();
      ProxyConnnectorListSelect(&host, &port, &tries);
    }
    QUV_LOG_ERR("Reconnect : address %s port %d, retry count %d.", host.c_str(), port, static_cast<int>(tries));
    if (!host.empty()) {
      m_serviceManage->setserviceaddr(host.c_str(), port);
      // The connection's own retries follow the choice, not the dead address.
      m_tcpClient.SetReconnectAddress(host, port);
    }
    return true;
  }

  const bool relogin = clientno != 0 && clientno == g_reloginSerial.load();
  const bool password_mode = m_serviceManage->loginMode() == QuvserviceManage::kModePassword;
  auto release = [this] {
    ReleaseCallsForLogin();
    m_conference->WipeCache();
  };
  auto stop = [&](const char* line) {
    if (auto fn = CoreSlotAs<WillCloseTcpFn>(m_callbacks.slot[kSlotWillCloseTcp])) fn(this);
    ReleaseCallsForLogin();
    m_serviceManage->clearSimplyLoginToken();
    g_bAuthState = false;
    QUV_LOG_INFO("%s", line);
    parlix_core_pause_network();
    autoReconnect = 0;
  };
  auto full_auth = [&] {
    QUV_LOG_INFO("[network] clientNo=%u,reason=%d simply login failed begin full auth, 精简认证失败, 开始全量认证",
                 clientno, reason);
    m_serviceManage->clearSimplyLoginToken();
    setLoginProgress(3);
    ReinitNetwork(0, 0);
    autoReconnect = 1;
    result = false;
  };
  auto transfer = [&] {
    m_serviceManage->clearSimplyLoginToken();
    setLoginProgress(3);
    RecomputeKeepAlive();
    parlix_core_set_ServerArr_policy(kPolicyPriority, kServerConnector);
    ReinitNetwork(0, 0);
    result = false;
  };

  if (relogin) {
    switch (auth_state) {
      case 0:
        if (reason == 200) {
          QUV_LOG_INFO("[network] clientNo=%u,reason=%d 用户重连登成功", clientno, reason);
          setLoginProgress(2);
          RecomputeKeepAlive();
          parlix_core_setConnectTimeout(-1);
          QUV_LOG_INFO("[network] [VideoLive] clientNo=%u,reason=%d 用户重连成功，删除呼叫信息以及会议信息", clientno,
                       reason);
          release();
        } else if (reason == kReasonSent) {
        } else if (reason == kReasonTokenRefused) {
          full_auth();
        } else if (IsRetriableRefusal(reason, false)) {
          if (password_mode && m_passwordConnectorBudget > 0) {
            --m_passwordConnectorBudget;
            setLoginProgress(3);
            parlix_core_setConnectTimeout(-1);
            ReinitNetwork(0, 0);
            autoReconnect = 1;
            result = false;
          } else if (password_mode) {
            g_bAuthState = false;
            QUV_LOG_INFO("in,QUV_SERVICE_MANAGE_USER_AUTH_MODE_PASSWORD,reason=%d, not auto relogin", reason);
            parlix_core_pause_network();
            autoReconnect = 0;
          } else {
            setLoginProgress(3);
            autoReconnect = 1;
          }
        } else {
          if (reason != kReasonLoginSent) setLoginProgress(3);
          autoReconnect = 1;
        }
        break;
      case kAuthStateStay:
        RecomputeKeepAlive();
        setLoginProgress(2);
        break;
      case kAuthStateTransfer:
        transfer();
        break;
      case kAuthStateKickoff:
      case kAuthStateForceLogoff:
        stop("in,AUTHSTATE_KICKOFF|AUTHSTATE_FORCE_LOGOFF, not auto relogin");
        break;
      default:
        break;
    }
    return result;
  }

  switch (auth_state) {
    case 0:
      if (reason == 200) {
        QUV_LOG_INFO("[network] clientNo=%u,reason=%d 用户登陆成功", clientno, reason);
        g_bAuthState = true;
        RecomputeKeepAlive();
        parlix_core_setConnectTimeout(-1);
        setLoginProgress(2);
        QUV_LOG_INFO("[network] [VideoLive] clientNo=%u,reason=%d 用户登陆成功，删除呼叫信息以及会议信息", clientno,
                     reason);
        release();
      } else if (reason == kReasonSent) {
      } else if (reason == kReasonTokenRefused) {
        full_auth();
      } else if (IsRetriableRefusal(reason, true)) {
        if (password_mode && m_passwordConnectorBudget < 1) {
          g_bAuthState = false;
          QUV_LOG_INFO("out,QUV_SERVICE_MANAGE_USER_AUTH_MODE_PASSWORD,reason=%d, not auto relogin", reason);
          parlix_core_pause_network();
          autoReconnect = 0;
          break;
        }
        if (password_mode) {
          --m_passwordConnectorBudget;
          result = false;
        }
        setLoginProgress(3);
        g_bAuthState = true;
        RecomputeKeepAlive();
        parlix_core_setConnectTimeout(-1);
        if (reason >= 550000 && reason <= 559999) {
          m_serviceManage->clearSimplyLoginToken();
          m_tcpClient.Close();
        }
        ReinitNetwork(0, 0);
        autoReconnect = 1;
      } else if (password_mode) {
        g_bAuthState = false;
        QUV_LOG_INFO("out,QUV_SERVICE_MANAGE_USER_AUTH_MODE_PASSWORD,reason=%d, not auto relogin", reason);
        parlix_core_pause_network();
        autoReconnect = 0;
      } else {
        setLoginProgress(3);
        g_bAuthState = true;
        RecomputeKeepAlive();
        ReinitNetwork(kRefusalReinitIntervalSeconds, 0);
        autoReconnect = 1;
      }
      break;
    case kAuthStateStay:
      g_bAuthState = true;
      RecomputeKeepAlive();
      setLoginProgress(2);
      break;
    case kAuthStateTransfer:
      g_bAuthState = true;
      transfer();
      break;
    case kAuthStateKickoff:
    case kAuthStateForceLogoff:
      stop("out, AUTHSTATE_KICKOFF|AUTHSTATE_FORCE_LOGOFF, not auto relogin");
      break;
    default:
      break;
  }
  return result;
}

}  // namespace vantor
