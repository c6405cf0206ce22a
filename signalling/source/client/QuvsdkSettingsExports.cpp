// Logging, version, serial-number, server and transport settings of the SDK
// interface.
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "QorClient/QorClient.h"
#include "Utility/LogArchive.h"
#include "Utility/LogArchivePass.h"
#include "Utility/SdkFiles.h"
#include "Utility/SdkLog.h"
#include "Utility/common/Utility.h"
#include "client/ClientQor.h"
#include "client/QuvsdkExportShape.h"
#include "client/QuvsdkLifecycleExports.h"

namespace {

constexpr int kLogPointBase = 46200;

using quvsdk::exports::Flag;
using quvsdk::exports::Text;

constexpr const char* kSdkVersionName = "vantor_windows_sdk v1.1.0.13";
constexpr const char* kSdkBuildDate = "Sep  8 2020";
constexpr const char* kSdkBuildTime = "21:32:47";
constexpr const char* kNoCoreVersion = "no version";

// The SDK number under which server lists and fixed addresses are set.
constexpr int32_t kServerSdkVersion = 1000001;
constexpr const char* kServerConfigFile = "sdk_server_config.xml";

constexpr int kNotSupported = 170099;
constexpr int32_t kTraceOffLevel = 100;
constexpr int kLogTypeHourly = 1;

// Arguments of the service core's trace that these exports leave unused.
constexpr int32_t kTracePolicyNone = -1;
constexpr int64_t kTraceTimeOutNone = -1;
constexpr int32_t kTraceZipNone = 0;
constexpr int32_t kTraceSizeNone = -1;

// "%s#%s %s" of the SDK's name and build; what SetTraceFlag logs.
std::string SdkVersionText() {
  return std::string(kSdkVersionName) + "#" + kSdkBuildDate + " " + kSdkBuildTime;
}

// The folder part of a path with its separator; empty without one.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The program's folder: the application path once initialised.
std::string AppPath() {
  const std::string& path = quvsdk::CClientQor::instance().m_AppPath;
  return path.empty() ? quvsdk::GetExeDir() : path;
}

// Where the SDK log goes for a file name: a bare name, or one in ".\" or
// "./", logs into the "log" folder of the application path; any other name
// into its own folder.
std::string SdkLogFolderFor(const std::string& fileName) {
  const std::string folder = FolderOf(fileName);
  if (folder.empty() || folder == "./" || folder == ".\\") return AppPath() + "log/";
  return folder;
}

void TraceOff(const char* fileName) {
  setTraceFlag(false, fileName, kTraceOffLevel, nullptr, nullptr, kTracePolicyNone, kTraceTimeOutNone,
               kTraceZipNone, kTraceSizeNone);
  quvsdk::SetSdkLogEnabled(false);
}

void SdkLogOn(const std::string& fileName) {
  quvsdk::SetSdkLogFolder(SdkLogFolderFor(fileName));
  quvsdk::SetSdkLogEnabled(true);
}

}  // namespace

QUVSDK_API int SetTraceFlag(int level, const char* logFileName) {
  quvsdk::CClientQor::instance().m_nTraceLevel = level;
  quvsdk::StopLogArchiving();
  if (level < 0) TraceOff(logFileName);
  if (level > 4 && logFileName != nullptr && logFileName[0] != '\0') {
    SdkLogOn(logFileName);
    if (level > 9) {
      setTraceFlag(true, logFileName, level, nullptr, nullptr, kTracePolicyNone, kTraceTimeOutNone, kTraceZipNone,
                   kTraceSizeNone);
    }
  }
  QUVSDK_LOG("      %s level:%d  logFileName:%s", __FUNCTION__, level, Text(logFileName));
  QUVSDK_LOG("      %s version:%s", __FUNCTION__, SdkVersionText().c_str());
  return 0;
}

QUVSDK_API void SetTraceFlagEX(int level, const char* logFileName, int logType, int logMaxSizeMB, int logDays) {
  QUVSDK_LOG("      %s level:%d  logFileName:%s, logType:%d, logMaxSizeMB:%d, logDays:%d", __FUNCTION__, level,
             Text(logFileName), logType, logMaxSizeMB, logDays);
  quvsdk::CClientQor::instance().m_nTraceLevel = level;
  std::string given = logFileName != nullptr ? logFileName : "";
  // The archive needs a real folder to search: a bare (or no) name archives
  // in the application's log folder, where the SDK log of a bare name goes.
  if (logType == kLogTypeHourly) {
    const std::string folder = FolderOf(given);
    const std::string logFolder = SdkLogFolderFor(given);
    if (logFolder != folder) {
      given = logFolder + given.substr(folder.size());
      quvsdk::CreateDirectories(logFolder);
    }
  }
  quvsdk::ApplyLogArchiveSettings(level, given.c_str(), logType, logMaxSizeMB, logDays);
  QUVSDK_LOG("      %s level:%d  logFileName:%s, logType:%d, logMaxSizeMB:%d, logDays:%d", __FUNCTION__, level,
             quvsdk::GetLogArchiveTraceFile().c_str(), logType, logMaxSizeMB, quvsdk::GetLogArchiveConfig().logDays);
  QUVSDK_LOG("      %s version:%s", __FUNCTION__, SdkVersionText().c_str());
  if (logType == kLogTypeHourly) quvsdk::StartLogArchiveThread();
}

QUVSDK_API const char* GetSDKVersion() {
  static std::mutex lock;
  static char version[512];
  const char* core = getSDKVersion();
  std::lock_guard<std::mutex> guard(lock);
  std::snprintf(version, sizeof version, "%s#%s %s | %s", kSdkVersionName, kSdkBuildDate, kSdkBuildTime,
                core != nullptr && core[0] != '\0' ? core : kNoCoreVersion);
  return version;
}

QUVSDK_API int GetSerialNunber() {
  QUVSDK_LOG("      %s ", __FUNCTION__);
  return getSerialNunber();
}

QUVSDK_API int GetSerialNumber() {
  QUVSDK_LOG("      %s ", __FUNCTION__);
  return getSerialNunber();
}

QUVSDK_API int QueryErrorDescribe(const char** errCodeDescribeOut, int errCodeIn) {
  QUVSDK_LOG("      %s errCodeIn:%d", __FUNCTION__, errCodeIn);
  return queryErrorDescribe(errCodeDescribeOut, errCodeIn);
}

QUVSDK_API int SetServerAddress(const char* protobuf_addr, int protobuf_port, const char* filehttp_addr,
                                int filehttp_port) {
  // The application names its servers: the built-in list is no longer in use.
  quvsdk::CClientQor::instance().m_bBuiltInServerList = 0;
  const int ret = setServerAddress(kServerSdkVersion, protobuf_addr, protobuf_port, filehttp_addr, filehttp_port,
                                   nullptr, -1);
  QUVSDK_LOG("      %s, nRet:%d, protobuf_addr:%s, protobuf_port:%d, filehttp_addr:%s, filehttp_port:%d",
             __FUNCTION__, ret, Text(protobuf_addr), protobuf_port, Text(filehttp_addr), filehttp_port);
  return ret;
}

QUVSDK_API int SetServerEnvType(int type, const char* serverXmlFileName) {
  quvsdk::CClientQor& client = quvsdk::CClientQor::instance();
  client.m_nServerEnvType = type;
  client.m_bBuiltInServerList = 0;
  std::string file;
  if (serverXmlFileName != nullptr && serverXmlFileName[0] != '\0') {
    file = serverXmlFileName;
    const std::string folder = FolderOf(file);
    if (!folder.empty()) client.m_AppPath = folder;
    QUVSDK_LOG("      %s m_AppPath:%s", __FUNCTION__, client.m_AppPath.c_str());
  } else {
    file = quvsdk::GetExeDir() + kServerConfigFile;
  }
  const int ret = setServerArr(file.c_str(), kServerSdkVersion, type);
  QUVSDK_LOG("      %s, nRet:%d, type:%d, serverXmlFileName:%s", __FUNCTION__, ret, type, Text(serverXmlFileName));
  return ret;
}

QUVSDK_API int SetAccessServer(const char* addr, int port, bool bSSL) {
  QUVSDK_LOG("      %s, addr:%s, port:%d, bSSL:%d", __FUNCTION__, Text(addr), port, Flag(bSSL));
  return setAccessServer(addr, port, bSSL);
}

QUVSDK_API int SetHttpsPort(int FilServerPort, int LvsPort, int ConnectorPort) {
  const int ret = setHttpsPort(FilServerPort, LvsPort, ConnectorPort);
  QUVSDK_LOG("      %s, nRet:%d, FilServerPort:%d, LvsPort:%d, ConnectorPort:%d", __FUNCTION__, ret, FilServerPort,
             LvsPort, ConnectorPort);
  return ret;
}

QUVSDK_API int EnableSecureTansport(bool bFileServerHttps, bool bLvsServerHttps, bool bConnectorServerTLS) {
  const int ret = enableSecureTansport(bFileServerHttps, bLvsServerHttps, bConnectorServerTLS);
  QUVSDK_LOG("     %s, nRet:%d, bFileServerHttps:%d, bLvsServerHttps:%d, bConnectorServerTLS:%d", __FUNCTION__, ret,
             Flag(bFileServerHttps), Flag(bLvsServerHttps), Flag(bConnectorServerTLS));
  return ret;
}

QUVSDK_API int SetInternalDNS(int internalDNS) {
  QUVSDK_LOG("      %s internalDNS:%d", __FUNCTION__, internalDNS);
  quvsdk::CClientQor::instance().m_bBuiltInServerList = 0;
  return kNotSupported;
}

QUVSDK_API int SetNetworkProxy(const char* proxyHost, int proxyPort, int authType, const char* userName,
                               const char* userPass, int proxyType) {
  const int ret = setNetworkProxy(proxyHost, proxyPort, authType, userName, userPass, proxyType);
  QUVSDK_LOG("      %s, nRet:%d, proxyHost:%s, proxyPort:%d, authType:%d, userName:%s, proxyType:%d", __FUNCTION__,
             ret, Text(proxyHost), proxyPort, authType, Text(userName), proxyType);
  return ret;
}

QUVSDK_API int QorsetKeepAliveTimeout(int networkType, int seconds) {
  QUVSDK_LOG("      %s networkType:%d, seconds:%d", __FUNCTION__, networkType, seconds);
  setKeepAliveTimeout(networkType, seconds);
  return 0;
}

QUVSDK_API int SetSrcExtIp(const char* ip) {
  QUVSDK_LOG("      %s ip:%s", __FUNCTION__, Text(ip));
  // The core takes only an address of more than 8 characters.
  if (ip != nullptr && std::strlen(ip) > 8) setSrcExtIp(ip);
  return 0;
}

QUVSDK_API void SetPulvarCDN(const char* cdn) {
  if (cdn != nullptr) setPulvarCDN(cdn);
}

QUVSDK_API int SetSyncTimestamp(int type, uint64_t timestamp) {
  const int ret = setSyncTimestamp(timestamp);
  QUVSDK_LOG("      %s, nRet:%d, type:%d, timestamp:%llu", __FUNCTION__, ret, type,
             static_cast<unsigned long long>(timestamp));
  return ret;
}

QUVSDK_API int SetEnableSyncTimestamp(bool on) {
  const int ret = setEnableSyncTimestamp(on);
  QUVSDK_LOG("      %s, nRet:%d, on:%d", __FUNCTION__, ret, Flag(on));
  return ret;
}

QUVSDK_API void AppendUserData(int type, const char* data) {
  QUVSDK_LOG("      %s type:%d, data:%s", __FUNCTION__, type, Text(data));
  appendUserData(type, data);
}

QUVSDK_API void SetUserCustomData(int reserved, const char* customData) {
  QUVSDK_LOG("      %s reserved:%d, customData:%s", __FUNCTION__, reserved, Text(customData));
  quvsdk::CClientQor::instance().m_sUserCustomData = customData != nullptr ? customData : "";
}

QUVSDK_API int HardwareSignalRequest() { return 0; }
