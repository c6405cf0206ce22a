// The flat service-core functions: the SDK interface's way into the one
// service core. Almost every function checks that the core exists (171003
// when not), forwards its arguments to one core operation, writes one
// result line and returns the code. Texts stay the caller's; nothing here
// keeps a pointer it was given.
//
// servicecoreInitialize and unInitialize must not run while any other flat
// function runs; everything else may be called from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "QorClient/QorCallbackTables.h"
#include "QuvserviceManage/RouteMessage.h"
#include "servicecore/CoreCallbackTable.h"

namespace vantor {

enum FlatLayerError {
  ERR_FLAT_CORE_EXISTS = 171000,
  ERR_FLAT_CORE_CREATE = 171001,
  ERR_FLAT_NULL_TABLE = 171002,
  ERR_FLAT_NO_CORE = 171003,
  ERR_FLAT_NO_NETWORK = 171004,
  ERR_FLAT_NOT_SUPPORTED = 171005,
  ERR_FLAT_BAD_ARGUMENT = 171030,
};

class ServiceCore;

// The core the flat layer created, or null.
ServiceCore* FlatLayerCore();

// Trace settings of the flat layer; read by the log upload.
struct TraceSettings {
  int level = 10;
  int policy = -1;
  int64_t timeOutStamp = -1;
  int64_t maxSize = -1;
  int zipMode = 0;
  bool serverManaged = true;
  std::string fileName;
  std::string mainLogPath;
  std::string secondLogPath;
  std::string thirdLogPath;
  std::string logDirectory;
  std::string mediaConsoleLogPath;
};
TraceSettings GetTraceSettings();

// Pointers that other flat functions register and handlers call.
using RestCommonFunctionCallback = void (*)(uint32_t fileId, int reason, const char* text);
using VideoRemoteDataCallback = void (*)(const char* callid, const void* data, int length, int width, int height,
                                         int stride, int flag);
using LiveStreamNetworkStatusCallback = void (*)(int status);
extern std::atomic<RestCommonFunctionCallback> g_restCommonFunctionCallback;
extern std::atomic<VideoRemoteDataCallback> g_onVideoRemoteData;
extern std::atomic<LiveStreamNetworkStatusCallback> g_onPlayLiveStreamNetworkStatus_Qor;
extern std::atomic<LiveStreamNetworkStatusCallback> g_onPushLiveStreamNetworkStatus_Qor;

// Registration of the conference and chatroom tables; they work with or
// without a core. 171030 for a null table.
int servicecoreConferenceInterface(const QorConferenceCallbacks* table);

// Raw middle-ware messages through the route send.
int sendRawMsgToServer(int32_t protoType, int32_t msgType, const char* body);
int sendRawMsgToUser(int32_t protoType, int32_t msgType, const char* body);

// Test seams: the wait of unInitialize after the logout, the local clock of
// the trace file name, and a hook that may change the core callback table
// before the core receives it.
constexpr int kUnInitializeLogoutWaitMs = 300;
void SetUnInitializeWaitForTest(int milliseconds);
void SetTraceClockForTest(int64_t (*now_seconds)());
void SetCoreCallbackTableHookForTest(void (*hook)(CoreCallbackTable* table));

}  // namespace vantor

// Lifecycle.
int servicecoreInitialize(const vantor::QorGeneralCallbacks* table);
int unInitialize();
int servicecoreChatroomInterface(const vantor::QorChatroomCallbacks* table);
int disConnectToQor(uint32_t* clientno);

// Trace settings and version.
void setTraceFlag(bool enable, const char* fileName, int32_t level, const char* secondLogFile,
                  const char* thirdLogFile, int32_t policy, int64_t timeOutStamp, int32_t zipMode, int32_t maxSize);
void setServerManageTraceFlag(bool enable);
const char* getSDKVersion();

// Route, class stamp and synchronisation.
int qorSendRouteMessage(uint32_t* clientno, int32_t protoType, int32_t msgType, const char* data, uint32_t length,
                        const char* router, bool checkTimeOut, int32_t unused, bool front);
int registerRouteMessageModule(int32_t protoType, vantor::RouteMessageHandler handler);
int sendMessage(uint32_t* clientno, int32_t protoType, const char* data, uint32_t length, int32_t unused,
                bool unusedFlag);
int setClassId(int64_t userClassId, int64_t mainClassId);
int setProductCode(int32_t productCode);
int setEnableSyncTimestamp(bool on);
int setSyncTimestamp(uint64_t playPositionMs);

// Messages, member identities and P2P recording.
int operateMessage(uint32_t* clientno, const char* version, const char* messageId, int32_t type);
int sendCmdToRest(uint32_t* clientno, int32_t cmdid, const char* cmdData, const char* userData);
int getCallMemberUUID(const char** selfUuid, const char** partnerUuid);
int startRecordP2P(uint32_t* clientno, const char* callid, const char* recordType, const char* outputPath,
                   const char* outputFilename, const char* layoutIdx, const char* resolutionIdx, const char* model,
                   const char* members, const char* rtmpPushUrl);
int stopRecordP2P(uint32_t* clientno, const char* callid, const char* sessionId);
int recordP2pSwitchMember(uint32_t* clientno, const char* callid, const char* sessionId, const char* layoutIdx,
                          const char* model, const char* members);
int recordP2pGetFileList(uint32_t* clientno, const char* callid, const char* sessionId);
int recordP2pDelete(uint32_t* clientno, const char* callid, const char* sessionId, const char* fileName,
                    const char* prefix);

// --- server and network configuration ---
int setServerAddress(int32_t qorsdkversion, const char* protobuf_addr, int32_t protobuf_port,
                     const char* filehttp_addr, int32_t filehttp_port, const char* lvs_addr, int32_t lvs_port);
int setSdkVersion(int32_t qorsdkversion);
int setInternalDNS(bool enable, const char* dns, int32_t port, bool isBalanceHttps);
int setAccessServer(const char* addr, int32_t port, bool bSSL);
int setHttpsPort(int32_t FilServerPort, int32_t LvsPort, int32_t ConnectorPort);
int enableSecureTansport(bool FileServerHttps, bool LvsServerHttps, bool ConnectorServerTLS);
int setServerArr(const char* ServerXmlFileName, int32_t qorsdkversion, int32_t type);
int getLVSserver(const char* ip, int32_t port);
int getFileserver();
int queryErrorDescribe(const char** errCodeDescribeOut, int32_t errCodeIn);
int setTimeOutAckResp(int32_t ackSecond, int32_t respSecond);
int setNetworkProxy(const char* proxyHost, int32_t proxyPort, int32_t authType, const char* userName,
                    const char* userPass, int32_t proxyType);
void setKeepAliveTimeout(int32_t networktype, int32_t seconds);
void setTcpConnectTimeout(int32_t networktype, int32_t milliseconds);
void sendKeepAlive();
void sendAlarmAlive();
void sendReconnect();
void iphoneFrontToBack();
void setNetworkType(int32_t type, int32_t subtype, const char* ip, const char* netId, bool forceReconnect);
int setCycleKeepAlive(bool enable);
int setEncryptEnabled(bool enable);
void setGeographical(float latitude, float longitude);
void setPrivateCloud(const char* companyID, const char* companyPwd);

namespace vantor {
// The private-cloud credentials the log upload and server-file download send.
std::string PrivateCloudCompanyId();
std::string PrivateCloudCompanyPassword();
}  // namespace vantor
// --- end of server and network configuration ---
