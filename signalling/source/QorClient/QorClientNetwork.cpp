// Server, security, network and logging settings of the flat layer.
#include <cstdlib>
#include <mutex>
#include <string>

#include "QorClient/QorClient.h"
#include "QuvserviceManage/QuvserviceManage.h"
#include "Utility/common/LogManager.h"
#include "Utility/common/TraceLog.h"
#include "Utility/common/Utility.h"
#include "servicecore/ServiceCore.h"

namespace vantor {
namespace {

// Deployment defaults; an installation sets its own through the
// environment. No password is built in.
constexpr const char* kDefaultCompanyId = "zelq";

std::mutex g_cloudLock;
bool g_cloudSet = false;           // guarded by g_cloudLock
std::string g_companyId;           // guarded by g_cloudLock
std::string g_companyPassword;     // guarded by g_cloudLock

std::string SettingOr(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0' ? value : fallback;
}

const char* NetworkTypeName(int type) {
  static const char* const kNames[] = {"NONE", "WIFI", "4G", "3G", "2G", "LAN"};
  return type >= 0 && type <= 5 ? kNames[type] : "unkonw";
}

}  // namespace

const char* NullText(const char* text) { return text != nullptr ? text : "NULL"; }

namespace {

int Level(int ret) { return ret == 0 || ret == 200 ? kTraceInfo : kTraceErr; }

}  // namespace

std::string PrivateCloudCompanyId() {
  std::lock_guard<std::mutex> guard(g_cloudLock);
  return g_cloudSet ? g_companyId : SettingOr("QUVSDK_COMPANY_ID", kDefaultCompanyId);
}

std::string PrivateCloudCompanyPassword() {
  std::lock_guard<std::mutex> guard(g_cloudLock);
  return g_cloudSet ? g_companyPassword : SettingOr("QUVSDK_COMPANY_PASSWORD", "");
}

}  // namespace vantor

using vantor::ServiceCore;

#define QOR_NET_REQUIRE_CORE(core)                    \
  ServiceCore* core = vantor::FlatLayerCore();        \
  if (core == nullptr) {                              \
    QUV_LOG_ERR("ret=%d", vantor::ERR_FLAT_NO_CORE);  \
    return vantor::ERR_FLAT_NO_CORE;                  \
  }

int setServerAddress(int32_t qorsdkversion, const char* protobuf_addr, int32_t protobuf_port,
                     const char* filehttp_addr, int32_t filehttp_port, const char* lvs_addr, int32_t lvs_port) {
  QOR_NET_REQUIRE_CORE(core);
  const int ret = core->parlix_setserviceAddress(qorsdkversion, protobuf_addr, protobuf_port, filehttp_addr,
                                                 filehttp_port, lvs_addr, lvs_port);
  QUV_LOG(vantor::Level(ret),
          "ret=%d, qorsdkversion=%d,protobuf_addr=%s,protobuf_port=%d,filehttp_addr=%s,filehttp_port=%d,lvs_addr=%s,"
          "lvs_port=%d \n",
          ret, qorsdkversion, vantor::NullText(protobuf_addr), protobuf_port, vantor::NullText(filehttp_addr),
          filehttp_port, vantor::NullText(lvs_addr), lvs_port);
  return ret;
}

int setSdkVersion(int32_t qorsdkversion) {
  QOR_NET_REQUIRE_CORE(core);
  const int ret = core->parlix_core_set_SdkVersion(qorsdkversion);
  QUV_LOG(vantor::Level(ret), "ret=%d,qorsdkversion=%d\n", ret, qorsdkversion);
  return ret;
}

int setInternalDNS(bool enable, const char* dns, int32_t port, bool isBalanceHttps) {
  QOR_NET_REQUIRE_CORE(core);
  const int ret = core->parlix_core_setInternalDNS(enable ? 1 : 0);
  QUV_LOG(vantor::Level(ret), "ret=%d, enable=%d,dns=%s,port=%d,isBalanceHttps=%d \n", ret, enable ? 1 : 0,
          vantor::NullText(dns), port, isBalanceHttps ? 1 : 0);
  return ret;
}

int setAccessServer(const char* addr, int32_t port, bool bSSL) {
  QOR_NET_REQUIRE_CORE(core);
  QUV_CATEGORY_LOG("sdk", spdlog::level::debug, "Set access server, addr=({}), port=({}), bSSL=({})",
                   vantor::NullText(addr), port, bSSL);
  const int ret = core->parlix_core_set_accessServer(addr, port, bSSL ? 1 : 0);
  QUV_LOG(vantor::Level(ret), "ret=%d, addr=%s, port=%d, bSSL=%d\n", ret, vantor::NullText(addr), port,
          bSSL ? 1 : 0);
  return ret;
}

int setHttpsPort(int32_t FilServerPort, int32_t LvsPort, int32_t ConnectorPort) {
  QOR_NET_REQUIRE_CORE(core);
  const int ret = core->parlix_core_set_https_port(FilServerPort, LvsPort, ConnectorPort);
  QUV_LOG(vantor::Level(ret), "ret=%d, FilServerPort=%d,LvsPort=%d,ConnectorPort=%d \n", ret, FilServerPort, LvsPort,
          ConnectorPort);
  return ret;
}

int enableSecureTansport(bool FileServerHttps, bool LvsServerHttps, bool ConnectorServerTLS) {
  QOR_NET_REQUIRE_CORE(core);
  const int ret = core->parlix_core_set_https(FileServerHttps, LvsServerHttps, ConnectorServerTLS);
  QUV_LOG(vantor::Level(ret), "ret=%d, FileServerHttps=%d,LvsServerHttps=%d,ConnectorServerTLS=%d \n", ret,
          FileServerHttps ? 1 : 0, LvsServerHttps ? 1 : 0, ConnectorServerTLS ? 1 : 0);
  return ret;
}

int setServerArr(const char* ServerXmlFileName, int32_t qorsdkversion, int32_t type) {
  QOR_NET_REQUIRE_CORE(core);
  const int ret = core->parlix_core_set_ServerArr(ServerXmlFileName, qorsdkversion, type);
  QUV_LOG(vantor::Level(ret), "ret=%d, qorsdkversion=%d,ServerXmlFileName=%s,type=%d \n", ret, qorsdkversion,
          vantor::NullText(ServerXmlFileName), type);
  return ret;
}

int getLVSserver(const char* ip, int32_t port) {
  QOR_NET_REQUIRE_CORE(core);
  const int ret = core->parlix_core_process_lvsserver_state(ip, port);
  QUV_LOG(vantor::Level(ret), "ret=%d, ip=%s,port=%d \n", ret, vantor::NullText(ip), port);
  return ret;
}

int getFileserver() {
  QOR_NET_REQUIRE_CORE(core);
  const int ret = core->parlix_core_process_fileserver_state(0, 171251);
  QUV_LOG(vantor::Level(ret), "ret=%d \n", ret);
  return ret;
}

int queryErrorDescribe(const char** errCodeDescribeOut, int32_t errCodeIn) {
  QOR_NET_REQUIRE_CORE(core);
  const int ret = core->parlix_GetErrorDescribe(errCodeDescribeOut, errCodeIn);
  QUV_LOG(vantor::Level(ret), "ret=%d, errCodeDescribeOut=0x%p,errCodeIn=%d \n", ret,
          static_cast<const void*>(errCodeDescribeOut), errCodeIn);
  return ret;
}

int setTimeOutAckResp(int32_t ackSecond, int32_t respSecond) {
  QOR_NET_REQUIRE_CORE(core);
  const int ret = core->parlix_core_setAckTimeout(ackSecond, respSecond);
  QUV_LOG(vantor::Level(ret), "ret=%d, ackSecond=%d,respSecond=%d \n", ret, ackSecond, respSecond);
  return ret;
}

int setNetworkProxy(const char* proxyHost, int32_t proxyPort, int32_t authType, const char* userName,
                    const char* userPass, int32_t proxyType) {
  QOR_NET_REQUIRE_CORE(core);
  const int ret = core->parlix_set_network_proxy(proxyHost, proxyPort, authType, userName, userPass, proxyType);
  QUV_LOG(vantor::Level(ret), "ret=%d,proxyHost=%s,proxyPort=%d,authType=%d,userName=%s,proxyType=%d", ret,
          vantor::NullText(proxyHost), proxyPort, authType, vantor::NullText(userName), proxyType);
  return ret;
}

void setKeepAliveTimeout(int32_t networktype, int32_t seconds) {
  ServiceCore* core = vantor::FlatLayerCore();
  if (core == nullptr) return;
  QUV_LOG_INFO("setKeepAliveTime networktype(%d), time value(%d s)\n", networktype, seconds);
  core->parlix_core_setKeepAliveTimeout(networktype, seconds);
}

void setTcpConnectTimeout(int32_t networktype, int32_t milliseconds) {
  ServiceCore* core = vantor::FlatLayerCore();
  if (core == nullptr) return;
  QUV_LOG_INFO("setTcpConnectTimeout, networktype(%d), time value(%d ms)\n", networktype, milliseconds);
  core->parlix_core_setConnectTimeout(networktype, milliseconds);
}

void sendKeepAlive() {
  ServiceCore* core = vantor::FlatLayerCore();
  if (core == nullptr) return;
  QUV_LOG_INFO("\n");
  core->parlix_core_send_keep_alive();
}

void sendAlarmAlive() { sendKeepAlive(); }

void sendReconnect() {
  ServiceCore* core = vantor::FlatLayerCore();
  if (core == nullptr) return;
  QUV_LOG_INFO("\n");
  vantor::g_bConnected = true;
  vantor::g_bBackground = false;
  core->ReinitNetwork(0, 0);
}

void iphoneFrontToBack() {
  ServiceCore* core = vantor::FlatLayerCore();
  if (core == nullptr) return;
  QUV_LOG_INFO("\n");
  core->parlix_core_iphoneFrontToBack();
}

void setNetworkType(int32_t type, int32_t subtype, const char* ip, const char* netId, bool forceReconnect) {
  if (ip != nullptr && netId != nullptr) {
    QUV_LOG_INFO("networktype=%s,ip=%s,netId=%s,forceReconnect=%d\n", vantor::NetworkTypeName(type), ip, netId,
                 forceReconnect ? 1 : 0);
  } else {
    QUV_LOG_INFO("networktype=%s,forceReconnect=%d\n", vantor::NetworkTypeName(type), forceReconnect ? 1 : 0);
  }
  if (ServiceCore* core = vantor::FlatLayerCore()) {
    core->parlix_core_network_change(type, subtype, ip, netId, forceReconnect ? 1 : 0);
    return;
  }
  vantor::g_NetworkType = type;
  vantor::g_NetworkSubtype = subtype;
  vantor::SetNetIpAndId(ip, netId);
}

int setCycleKeepAlive(bool enable) {
  QOR_NET_REQUIRE_CORE(core);
  QUV_LOG_INFO("enable=%d\n", enable ? 1 : 0);
  core->setCycleKeepAlive(enable);
  return 0;
}

int setEncryptEnabled(bool enable) {
  QOR_NET_REQUIRE_CORE(core);
  QUV_CATEGORY_LOG("sdk", spdlog::level::debug, "Set enable encrypt ({})", enable);
  QUV_LOG_INFO("setEncryptEnabled enable=%d\n", enable ? 1 : 0);
  core->setEncryptEnabled(enable);
  return 0;
}

void setGeographical(float latitude, float longitude) {
  QUV_LOG_INFO("setGeographical latitude=%f, longitude=%f\n", latitude, longitude);
  vantor::g_latitude = latitude;
  vantor::g_longitude = longitude;
}

void setPrivateCloud(const char* companyID, const char* companyPwd) {
  if (companyID == nullptr || companyPwd == nullptr) return;
  QUV_LOG_INFO("setPrivateCloud companyID=%s, companyPwd=***\n", companyID);
  std::lock_guard<std::mutex> guard(vantor::g_cloudLock);
  vantor::g_cloudSet = true;
  vantor::g_companyId = companyID;
  vantor::g_companyPassword = companyPwd;
}
