#include "servicecore/ServiceCore.h"

#include <cstring>
#include <ctime>

#include "QuvMedia.h"
#include "Quvprotobuf/MessageFraming.h"
#include "QuvserviceManage/QuvserviceManage.h"
#include "Utility/common/TraceLog.h"
#include "Utility/common/Utility.h"
#include "call/QuvCallStateMachine.h"
#include "hardware/HardwareSignalManager.h"
#include "http/FileClient.h"
#include "serviceChatroom/serviceChatroom.h"
#include "serviceConference/serviceConference.h"

namespace vantor {

std::atomic<bool> g_bConnected{false};
std::atomic<bool> g_bAuthState{false};
std::atomic<bool> g_bLoggedOut{false};
std::atomic<bool> g_bBackground{false};
std::atomic<int> g_NetworkType{kNetLan};
std::atomic<uint32_t> g_reloginSerial{0};
std::atomic<int> g_currentKeepAliveIntervalMs{kAdjustedKeepAliveIntervalMs};
std::atomic<int> g_currentConnectTimeoutMs{0};

namespace {

// Defaults of the deployment; an installation overrides them through the
// environment.
constexpr const char* kDefaultAccessServerHost = "access.vantor-classroom.example";
// A network test reports its figures once a second.
constexpr int kNetworkEstimateIntervalSeconds = 1;
constexpr const char* kDefaultFileDownloadUrl = "http://files.vantor-classroom.example/Download/Attach";

std::atomic<ServiceCore*> g_serviceCore{nullptr};

std::mutex g_sourceIpLock;
std::string& SourceIpText() {
  static std::string* text = new std::string;  // guarded by g_sourceIpLock
  return *text;
}

std::string SettingOr(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0' ? value : fallback;
}

}  // namespace

ServiceCore* GetServiceCore() { return g_serviceCore.load(); }

std::string SourceExternalIp() {
  std::lock_guard<std::mutex> guard(g_sourceIpLock);
  return SourceIpText();
}

// Hands the signalling connection's reports to the core. Held by the TCP
// client's report side through a shared pointer; `Detach` makes a report
// that is already running find no core.
class ServiceCore::TcpEvents : public ServerCoreEvents {
 public:
  explicit TcpEvents(ServiceCore* core) : core_(core) {}
  void Detach() {
    std::lock_guard<std::mutex> guard(lock_);
    core_ = nullptr;
  }
  void OnConnectOK(const std::string&, int, const std::string& local_ip, const std::string&) override {
    std::lock_guard<std::mutex> guard(lock_);
    if (core_ == nullptr) return;
    core_->ClearConnectorListRetryCount();
    if (QuvCallStateMachine* machine = core_->callStateMachine()) machine->SetLocalIP(local_ip.c_str());
  }
  // A lost or failed connection becomes a login answer with its reason,
  // under serial 0: it answers no request, so the relogin that may be
  // waiting keeps its own answer.
  void OnConnectErr(int reason, const std::string&, int, int) override {
    std::lock_guard<std::mutex> guard(lock_);
    if (core_ == nullptr) return;
    if (QuvserviceManage* manager = core_->serviceManager()) manager->setonRelogin(0, reason);
  }
  void OnFrame(const char* data, int length) override {
    std::lock_guard<std::mutex> guard(lock_);
    if (core_ == nullptr) return;
    if (QuvserviceManage* manager = core_->serviceManager()) manager->putResData(data, length);
  }
  void OnRelogin() override {
    std::lock_guard<std::mutex> guard(lock_);
    if (core_ == nullptr) return;
    QuvserviceManage* manager = core_->serviceManager();
    if (manager == nullptr) return;
    uint32_t serial = g_reloginSerial;
    manager->AsynRelogin(&serial, g_NetworkType);
    g_reloginSerial = serial;
  }

 private:
  std::mutex lock_;
  ServiceCore* core_;
};

ServiceCore::ServiceCore() {
  g_serviceCore = this;
  m_cycleKeepAlive = true;
  for (int i = 0; i < 7; ++i) {
    m_keepAliveMs[i] = kKeepAliveIntervalsMs[i];
    m_connectTimeoutMs[i] = kConnectTimeoutsMs[i];
  }
  for (auto& s : m_callbacks.slot) s = nullptr;
  m_serviceManage = new QuvserviceManage(this);
  m_callStateMachine = new QuvCallStateMachine(this);
  m_callStateMachine->SetNetworkType(g_NetworkType);
  // The media engine's network estimate against the probe server: each
  // interval report (status 1) and the summary (status 2) reach the
  // caller's result function. The media layer's send probe reports nothing
  // back, so a page's network test would wait for ever.
  setMediaNetworkCheck([](const std::string& ip, int port, int, int, uint32_t, NetworkTestResult result) {
    return QuvMedia_network_estimate(ip.c_str(), port, kNetworkEstimateIntervalSeconds, result);
  });
  m_conference = new QorserviceConference(this);
  m_chatroom = new QorserviceChatroom(this);
  m_fileClientOwner = TFILEClient::Create(this);
  m_fileClient = m_fileClientOwner.get();
  m_accessServerHost = SettingOr("QUVSDK_ACCESS_SERVER_HOST", kDefaultAccessServerHost);
  m_fileDownloadUrl = SettingOr("QUVSDK_FILE_DOWNLOAD_URL", kDefaultFileDownloadUrl);
  m_tcpEvents = std::make_shared<TcpEvents>(this);
  SetServerCoreEvents(m_tcpEvents);
}

ServiceCore::~ServiceCore() {
  // Ping results report into the service manager deleted below; a
  // transfer still running after the client's wait reports nowhere.
  m_fileClient->Close();
  HardwareSignalManager::DestroyInstance();
  // No report may reach the parts deleted below.
  SetServerCoreEvents(nullptr);
  m_tcpEvents->Detach();
  m_tcpClient.Close();
  delete m_callStateMachine;
  m_callStateMachine = nullptr;
  delete m_conference;
  m_conference = nullptr;
  delete m_chatroom;
  m_chatroom = nullptr;
  delete m_serviceManage;
  m_serviceManage = nullptr;
  m_fileClient = nullptr;
  m_fileClientOwner.reset();
  {
    std::lock_guard<std::mutex> guard(m_proxyAddrLock);
    m_ServiceCoreProxyAddrList.clear();
  }
  {
    std::lock_guard<std::mutex> guard(m_errcodeLock);
    m_ServiceCoreErrcodeMap.clear();
  }
  QUV_LOG_INFO("vantor::ServiceCore::~ServiceCore");
  ServiceCore* self = this;
  g_serviceCore.compare_exchange_strong(self, nullptr);
}

ServiceCore* parlix_core_new(const CoreCallbackTable* table, int, int, int) {
  auto* core = new ServiceCore();
  WriteTraceLog(__FILE__, __LINE__, "vantor::parlix_core_new", kTraceInfo, "core=%p", static_cast<void*>(core));
  if (table != nullptr) core->setCallbackTable(*table);
  core->parlix_core_setConnectTimeout(-1);
  return core;
}

void ServiceCore::parlix_core_uninit() {
  QUV_LOG_INFO("begin ");
  QUV_LOG_INFO("not auto relogin");
  parlix_core_pause_network();
  // Slot 0 is always installed (an empty hook), so it is called untested.
  if (auto hook = CoreSlotAs<KeepAliveHookFn>(m_callbacks.slot[kSlotKeepAliveHook])) {
    hook(this, 0, m_keepAliveMs[kNetNone].load());
  }
  m_serviceManage->stopThreads();
  m_serviceManage->ClearMessageQueues();
  m_callStateMachine->Stop();
  m_tcpClient.Close();
  // A later core numbers its requests afresh: the ended relogin's serial
  // must not make its first login look like a relogin.
  g_reloginSerial = 0;
  QUV_LOG_INFO("end ");
}

int ServiceCore::parlix_core_set_accessServer(const char* host, int port, int https) {
  if (host == nullptr || host[0] == '\0') {
    QUV_LOG_ERR("host is null or empty");
    return ERR_CORE_BAD_ARGUMENT;
  }
  std::lock_guard<std::mutex> guard(m_settingsLock);
  m_accessServerHost = host;
  m_accessServerPort = port;
  m_accessServerHttps = https;
  return 0;
}

std::string ServiceCore::accessServerHost() const {
  std::lock_guard<std::mutex> guard(m_settingsLock);
  return m_accessServerHost;
}

int ServiceCore::parlix_core_set_https_port(int file_port, int lvs_port, int connector_port) {
  m_fileTlsPort = file_port;
  m_lvsTlsPort = lvs_port;
  m_connectorTlsPort = connector_port;
  QUV_LOG_INFO("FilServerPort=%d,LvsPort=%d,ConnectorPort=%d", file_port, lvs_port, connector_port);
  return 0;
}

int ServiceCore::parlix_core_set_https(int file_https, int lvs_https, int connector_tls) {
  m_fileHttps = static_cast<uint8_t>(file_https);
  m_lvsHttps = static_cast<uint8_t>(lvs_https);
  m_connectorTls = static_cast<uint8_t>(connector_tls);
  QUV_LOG_INFO("FileServerHttps=%d,LvsServerHttps=%d,ConnectorServerTLS=%d", m_fileHttps.load(), m_lvsHttps.load(),
               m_connectorTls.load());
  return 0;
}

void ServiceCore::parlix_core_setSrcExtIp(const char* ip) {
  if (ip == nullptr || std::strlen(ip) <= 8) return;
  {
    std::lock_guard<std::mutex> guard(m_settingsLock);
    m_srcExtIp.assign(ip, strnlen(ip, 19));
  }
  // An IPv6 address is longer than the field: invites carry all of it.
  std::lock_guard<std::mutex> guard(g_sourceIpLock);
  SourceIpText() = ip;
}

std::string ServiceCore::srcExtIp() const {
  std::lock_guard<std::mutex> guard(m_settingsLock);
  return m_srcExtIp;
}

int ServiceCore::parlix_core_setInternalDNS(int) { return -1; }

int ServiceCore::parlix_core_set_SdkVersion(int version) {
  QUV_LOG_INFO("qorsdkversion=%d", version);
  if (version < 1) return ERR_CORE_BAD_ARGUMENT;
  m_sdkVersion = version;
  m_serviceManage->setSdkVersion(version);
  return 0;
}

int ServiceCore::parlix_core_setAckTimeout(int first, int seconds) {
  return m_serviceManage->setAckTimeout(first, seconds);
}

void ServiceCore::parlix_core_setConnectTimeout(int type) {
  const int network = type >= 0 ? type : g_NetworkType.load();
  if (network >= 1 && network <= 6) g_currentConnectTimeoutMs = m_connectTimeoutMs[network].load();
}

void ServiceCore::parlix_core_pause_network() {
  std::lock_guard<std::mutex> section(m_ReinitOrPauseNetworkSection);
  // While the application still wants the connection and is authenticated a
  // pause does nothing; callers clear one of the two flags first.
  if (g_bConnected && g_bAuthState) return;
  QUV_LOG_INFO("[network] pause network,g_bConnected=%d,g_bAuthState=%d", g_bConnected.load() ? 1 : 0,
               g_bAuthState.load() ? 1 : 0);
  setLoginProgress(0);
  m_serviceManage->clearSimplyLoginToken();
  m_tcpClient.Close();
  g_currentKeepAliveIntervalMs = m_keepAliveMs[kNetNone].load();
}

int ServiceCore::loginProgress() const {
  std::lock_guard<std::mutex> guard(m_stateLock);
  return m_loginProgress;
}

void ServiceCore::setLoginProgress(int progress) {
  std::lock_guard<std::mutex> guard(m_stateLock);
  m_loginProgress = progress;
}

int ServiceCore::parlix_operateMessage(uint32_t* clientno, const char* version, const char* message_id, int type) {
  return m_serviceManage->AsynOperateMessage(reinterpret_cast<int32_t*>(clientno), version, message_id, type);
}

int ServiceCore::parlix_sendCmdToRest(uint32_t* clientno, int cmd_id, const char* cmd_data, const char* user_data) {
  return m_serviceManage->AsynSendCmdToRest(reinterpret_cast<int32_t*>(clientno), cmd_id, cmd_data, user_data);
}

std::string ServiceCore::serverAddrFileName() const {
  std::lock_guard<std::mutex> guard(m_settingsLock);
  return m_ServerAddrFileName;
}

std::string ServiceCore::serverAddrFileDir() const {
  std::lock_guard<std::mutex> guard(m_settingsLock);
  return m_ServerAddrFileDir;
}

int64_t ServiceCore::NowSeconds() const {
  return m_nowSeconds ? m_nowSeconds() : static_cast<int64_t>(std::time(nullptr));
}

void ServiceCore::CallServerAddressSlot(int slot_index, const std::string& host, int port) {
  if (auto fn = CoreSlotAs<ServerAddressFn>(m_callbacks.slot[slot_index])) fn(this, host.c_str(), port);
}

int ServiceCore::Send(const char* data, size_t length) { return m_tcpClient.Send(data, length, ""); }

void ServiceCore::sendKeepAlive() { m_tcpClient.sendKeepAlive(); }

void ServiceCore::keepAliveHook(int active, int interval_ms) {
  if (auto hook = CoreSlotAs<KeepAliveHookFn>(m_callbacks.slot[kSlotKeepAliveHook])) hook(this, active, interval_ms);
}

void ServiceCore::registrationStateChanged(uint32_t client_no, int reason, int auth_state, const char* text) {
  if (auto fn = CoreSlotAs<RegistrationStateFn>(m_callbacks.slot[kSlotRegistrationState])) {
    fn(this, client_no, reason, auth_state, text);
  }
}

void ServiceCore::TcpProtolBufEventReport(const char* frame, int length) {
  if (m_callStateMachine != nullptr) m_callStateMachine->TcpProtolBufEventReport(frame, length);
}

}  // namespace vantor
