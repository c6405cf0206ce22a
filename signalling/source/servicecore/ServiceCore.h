// The one service core of the process: owns the service manager, the call
// state machine, the conference and chatroom services, the file client and
// the signalling TCP client; holds the core callback table, the server
// address lists, the error-code table and the tools the flat layer and the
// file client use.
//
// Created by parlix_core_new and destroyed by the flat layer's
// uninitialisation; there is at most one at a time. Reached from the
// application's threads, the service manager's threads, the TCP client's
// report thread and the file client's threads: every container has its own
// lock, the scalar settings are atomic.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "QuvserviceManage/ServiceManagerPeers.h"
#include "call/QuvCallTypes.h"
#include "servicecore/CoreCallbackTable.h"
#include "tcp/SignalingTcpClient.h"

namespace google::protobuf {
class MessageLite;
}  // namespace google::protobuf

namespace vantor {

class QuvserviceManage;
class QuvCallStateMachine;
class QorserviceConference;
class QorserviceChatroom;
class TFILEClient;

enum ServiceCoreError {
  ERR_CORE_BAD_ARGUMENT = 171030,
  ERR_CORE_XML = 171031,
  ERR_CORE_LIST_EMPTY = 171034,
  ERR_CORE_XML_BUILD = 171035,
  ERR_CORE_DOWNLOAD_INFLATE = 171037,
  ERR_CORE_NO_DESCRIPTION = 171038,
  ERR_CORE_ACCESS_JSON = 171039,
  ERR_CORE_NO_CONNECTOR = 171040,
};

// Network types of the application.
enum NetworkType { kNetNone = 0, kNetWifi = 1, kNet4G = 2, kNet3G = 3, kNet2G = 4, kNetLan = 5, kNetOther = 6 };

// Server kinds of the address list; kServerAll asks for every kind.
enum ServerKind : uint32_t { kServerConnector = 1, kServerLvs = 2, kServerFile = 3, kServerAll = 4 };

// Selection policies of parlix_core_set_ServerArr_policy.
enum SelectPolicy { kPolicyRandom = 0, kPolicyPriority = 1, kPolicyOrder = 2 };

struct ServiceCoreSettings {
  static constexpr int kSdkProtocolVersion = 5002002;
  static constexpr int kAccessServerPort = 443;
  static constexpr int kProxyPort = 1080;
  static constexpr int kDefaultCompressLevel = 6;
  static constexpr int kConnectorTries = 3;
  static constexpr int kErrorDescribeIntervalSeconds = 10;
  static constexpr size_t kMaxHostLength = 127;
  // Peer files are bounded: a server or error-code XML larger than this is
  // refused as unreadable.
  static constexpr long kMaxXmlFileBytes = 4 * 1024 * 1024;
  static constexpr size_t kMaxAccessJsonBytes = 1024 * 1024;
};

// Keep-alive interval per network type (ms), the NONE entry first.
constexpr int kKeepAliveIntervalsMs[7] = {180000, 60000, 60000, 60000, 45000, 45000, 45000};
// Connect time-out per network type (ms); NONE has none.
constexpr int kConnectTimeoutsMs[7] = {0, 5000, 5000, 10000, 20000, 5000, 10000};
constexpr int kAdjustedKeepAliveIntervalMs = 20000;

// One address of the connector, LVS or file-server list.
struct ServiceCoreProxyAddr {
  uint32_t type = 0;
  uint8_t selected = 0;
  char host[128] = {};
  int32_t port = 0;
  uint32_t version = 0;
  uint8_t priority = 0;
  uint32_t tryCount = 0;
};

// Process-wide connection state next to the core.
extern std::atomic<bool> g_bConnected;
extern std::atomic<bool> g_bAuthState;
extern std::atomic<bool> g_bLoggedOut;
extern std::atomic<bool> g_bBackground;
extern std::atomic<int> g_NetworkType;
extern std::atomic<uint32_t> g_reloginSerial;
extern std::atomic<int> g_currentKeepAliveIntervalMs;
extern std::atomic<int> g_currentConnectTimeoutMs;
// The whole external source address last given to setSrcExtIp, for the
// invites of calls; empty at start. The core's own field keeps only its
// first 19 characters.
std::string SourceExternalIp();

// Network address and id of the current network, its sub-type, and the
// position; kept for the process, before and after a core exists.
std::string NetIp();
std::string NetId();
void SetNetIpAndId(const char* ip, const char* net_id);
extern std::atomic<int> g_NetworkSubtype;
extern std::atomic<float> g_latitude;
extern std::atomic<float> g_longitude;

// The core that exists, or null. Set by the constructor, cleared by the
// destructor.
ServiceCore* GetServiceCore();

// The policy and the time-out stamp of server-requested tracing. One copy
// for the process: the flat trace switch sets them, the cores' triggers use
// them up, and a core made after another one finds them as they were left.
std::atomic<int>& LogUploadPolicyCell();
std::atomic<int64_t>& LogUploadStampCell();

// The download record handed to the download callbacks.
struct DownloadFileRecord {
  int32_t fileType = 0;  // 6: the file arrives gzip-compressed
  const char* localPath = nullptr;
};

class ServiceCore : public ServiceManagerPeers {
 public:
  ServiceCore();
  ~ServiceCore() override;
  ServiceCore(const ServiceCore&) = delete;
  ServiceCore& operator=(const ServiceCore&) = delete;

  // Lifecycle.
  void parlix_core_uninit();
  void setCallbackTable(const CoreCallbackTable& table) { m_callbacks = table; }
  CoreCallbackSlot slot(int index) const { return m_callbacks.slot[index]; }

  QuvserviceManage* serviceManager() const { return m_serviceManage; }
  QuvCallStateMachine* callStateMachine() const { return m_callStateMachine; }
  QorserviceConference* conference() const { return m_conference; }
  QorserviceChatroom* chatroom() const { return m_chatroom; }
  TFILEClient* fileClient() const { return m_fileClient; }
  SignalingTcpClient& tcpClient() { return m_tcpClient; }

  // --- call state machine forwarders ---
  // parlix_makeCall points out_callid at the new call's id, cut to 64
  // characters, in a buffer of the calling thread: valid until that
  // thread's next parlix_makeCall.
  static constexpr size_t kCallIdBufferChars = 64;
  int parlix_makeCall(const char** out_callid, int call_type, const char* called, int unused_int,
                      const char* to_third, const char* router, bool flag, int unused_int2);
  int parlix_acceptCall(const char* callid, int call_type);
  int parlix_alertingCall(const char* callid);
  int parlix_releaseCall(const char* callid, int reason, int value);
  int parlix_inviteJoinThreePartConf(uint32_t* clientno, const char* callid, const char* member,
                                     const char* dis_name);
  // The server call id of a call's answer user data: the text after
  // "servercallid=" up to the next ";". False when the key is absent.
  static bool ServerCallIdOf(const std::string& user_data, std::string* server_call_id);
  // -1 when the sent message was the call state machine's own P2P
  // candidate (consumed there), 0 when the application is to hear of it.
  int parlix_onSendMessageResult(uint32_t clientno, int reason);
  // Conference video by member or SSRC, remote show and pushed commands.
  int parlix_stopMemberVideo_ssrc(const char* conference_id, const char* member, int media_source_type);
  int parlix_resetVideoConfWindow_ssrc(const char* conference_id, const char* member, int media_source_type,
                                       int width, int height, void* window);
  int parlix_setVideoConfShow(const char* conference_no, const char* member, const char* ip, int port, bool show);
  int parlix_setVideoConfShow_ssrc(const char* conference_id, const char* member, int media_source_type, bool show);
  int parlix_setVideoConfRtpDump(const char* conference_no, const char* member, const char* ip, int port, bool start,
                                 const char* file_name);
  int parlix_setVideoConfRtpDump_ssrc(const char* conference_id, const char* member, int media_source_type,
                                      bool start, const char* file_name);
  int parlix_setRemoteShow(const char* callid, bool camera, bool share);
  int parlix_setReportMediaStatisticsPolicy(int summary_rule, int summary_time, int detail_rule, int detail_time);
  void parlix_sipMessageCmdData(int var, const char* text);
  void parlix_sipMessageCmdDataProcess(int var, const char* text);
  int parlix_getConfMemberListFromCSRCS(const char* conference_data, const uint32_t* csrcs, int count);
  int parlix_manageConference(uint32_t* clientno, const char* proto_router, int msg_type, const char* path,
                              const char* content);
  int parlix_reportMediaStatistics(uint32_t* clientno, const char* data, int datalen);
  int parlix_sendMessageLite(uint32_t* clientno, int proto_type, const google::protobuf::MessageLite* message);
  void SipMessageCmdData(int var, const std::string& json) override;
  int parlix_setMute(bool on);
  int parlix_setLocalCamera(const char* callid, bool on);
  int parlix_setLocalShareDevice(const char* callid, bool on);
  int parlix_setSoftSpeak(const char* callid, bool on);
  int parlix_setVideoConferenceLocalNamePrefix(const char* prefix);
  int parlix_requestMemberVideo(const char* conference, const char* password, const char* member, void* window,
                                const char* ip, int port, const char* crypto_suite, const char* crypto_key,
                                int internal_use, int media_source_type, const char* original_conference,
                                const char* original_member);
  int parlix_stopMemberVideo(const char* conference, const char* password, const char* member, const char* ip,
                             int port);
  int parlix_resetVideoConfWindow(const char* conference, const char* member, void* window, const char* ip, int port);
  int parlix_releaseVideoConference(const char* conference);
  // The call's end: also the datagram member videos under the conference's
  // short number.
  int parlix_releaseCallVideoConference(const char* conference, const char* number);
  int parlix_startMemberVideo_ssrc(const char* conference, const char* member, int media_source_type, void* window,
                                   uint32_t ssrc, int width, int height, const char* original_conference,
                                   const char* original_member, const char* media_text);
  // Meeting requests and the call-back request of the service manager.
  int parlix_makeCallBack(uint32_t* clientno, const char* caller, const char* called, const char* caller_display,
                          const char* called_display, const char* userdata, int max_call_time);
  int parlix_createMultimediaMeeting(uint32_t* clientno, int voice_or_video, const char* meeting_name,
                                     const char* password, const char* keywords, int voice_mode, int square,
                                     bool auto_close, bool auto_delete, const char* domain, int callback_mode,
                                     const char* user_data, bool is_private);
  int parlix_setConfMemberState(uint32_t* clientno, int meeting_type, const char* meeting_id, int authority,
                                const char* useracc, bool is_voip, const char* state, const char* user_data);
  int parlix_setSpeakListen(uint32_t* clientno, int meeting_type, const char* meeting_id, const char* useracc,
                            bool is_voip, int option);
  // proto_type: 132 shares, 133 stops sharing.
  int parlix_shareData(uint32_t* clientno, int meeting_type, const char* meeting_id, const char* useracc,
                       int proto_type);
  // Meeting type 3 asks for the interphone members, any other type for the
  // multimedia members.
  int parlix_queryMeetingMembers(uint32_t* clientno, int meeting_type, const char* meeting_id);
  int parlix_dismissMultiMediaMeeting(uint32_t* clientno, int voice_or_video, const char* meeting_id);
  int parlix_queryMultiMediaMeetings(uint32_t* clientno, int voice_or_video, const char* keywords, int page,
                                     int page_size, bool is_asc);
  int parlix_inviteJoinMultiMediaMeeting(uint32_t* clientno, const char* meeting_id, const char* members,
                                         bool is_speak, bool is_listen, const char* dis_number,
                                         const char* sdk_user_data, const char* server_user_data,
                                         const char* server_json_data);
  int parlix_deleteMemberMultiMediaMeeting(uint32_t* clientno, int voice_or_video, const char* meeting_id,
                                           const char* member, bool is_voip);
  int parlix_createInterphoneMeeting(uint32_t* clientno, const char* const* members, int member_count,
                                     int voice_mode, bool auto_delete);
  int parlix_controlInterphoneMic(uint32_t* clientno, bool is_control, const char* meeting_id);
  // proto_type: 57 publishes, 58 stops publishing.
  int parlix_publishVideo(uint32_t* clientno, const char* meeting_id, int proto_type);
  int parlix_getCameraInfo(CameraInfo** info);
  int parlix_selectCamera(int camera, int capability, int fps, int rotate, bool force, float scale);
  int parlix_startCameraPreview(int camera, int width, int height, int rotate, intptr_t window);
  int parlix_stopCameraPreview();
  // --- end of call state machine forwarders ---

  // Small setters.
  int parlix_core_set_accessServer(const char* host, int port, int https);
  std::string accessServerHost() const;
  int accessServerPort() const { return m_accessServerPort; }
  int parlix_core_set_https_port(int file_port, int lvs_port, int connector_port);
  int parlix_core_set_https(int file_https, int lvs_https, int connector_tls);
  void parlix_core_setSrcExtIp(const char* ip);
  std::string srcExtIp() const;
  int parlix_core_setInternalDNS(int);
  int parlix_core_set_SdkVersion(int version);
  int sdkProtocolVersion() const { return m_sdkVersion; }
  int parlix_core_setAckTimeout(int first, int seconds);
  void setEncryptEnabled(bool on) { m_encryptEnabled = on; }
  bool encryptEnabled() const { return m_encryptEnabled; }
  void setCycleKeepAlive(bool on) { m_cycleKeepAlive = on; }

  // Network state (the parts that the core's lifecycle needs).
  void parlix_core_setConnectTimeout(int type);
  void parlix_core_pause_network();
  int loginProgress() const;
  void setLoginProgress(int progress);

  // Logout and the forwarded message operations.
  int parlix_logout(uint32_t* clientno);
  int parlix_operateMessage(uint32_t* clientno, const char* version, const char* message_id, int type);
  int parlix_sendCmdToRest(uint32_t* clientno, int cmd_id, const char* cmd_data, const char* user_data);

  // Server address files and the access-server answer.
  int parlix_core_set_ServerArr(const char* path, int version, int flag);
  int parlix_core_read_serverxml(const char* path, uint32_t* version);
  int parlix_core_write_serverxml(const char* path);
  // Writes the list over `path`, keeping the old file as ".bak" until the
  // write succeeded.
  int parlix_core_rewrite_serverxml(const char* path);
  int read_access_server_json(const char* json);
  // The probe-server lookup's answer: its "ip", "port" and "ssrc"; false
  // when it names none (a text that does not parse included).
  static bool ParseEstimateAnswer(const std::string& answer, std::string* ip, int* port, uint32_t* ssrc);
  int parlix_core_process_access_server_config(const char* json, int type);
  // The older server-balance lookup's answer (type 1): the access lists
  // reloaded and a connector chosen, as for the access system's answer.
  int parlix_core_process_ondownload_serverJson(const char* json, int type);
  // Queues the older lookup unless one runs; its file id is held in the
  // pending-lookup field until the lookup ends.
  int parlix_core_refresh_server_json(const char* app_id, const char* user_name);
  uint32_t serverJsonPending() const { return m_serverJsonPending; }
  void parlix_core_server_json_done(uint32_t file_id);
  int parlix_setserviceAddress(int version, const char* connector_host, int connector_port, const char* file_host,
                               int file_port, const char* lvs_host, int lvs_port);
  static int getIpPort(const std::string& text, std::string* host, int* port);
  uint32_t xmlVersion() const { return m_XMLverson; }
  std::string serverAddrFileName() const;
  std::string serverAddrFileDir() const;

  int parlix_core_read_errcodexml(const char* path);
  int parlix_core_write_errcodexml(const char* path);
  void ErrcodeMapInsert(int code, const std::string& describe);
  int ErrcodeMapFind(int code, std::string* describe);

  // Address list and selection.
  int ProxyAddrListAppend(const ServiceCoreProxyAddr& record);
  int ProxyAddrListClear();
  std::vector<ServiceCoreProxyAddr> ProxyAddrListSnapshot() const;
  int ProxyAddrListEraseByVersion(uint32_t version);
  int ProxyAddrListSetPriority(uint32_t type);
  int ProxyAddrListSetSelect(uint32_t type);
  int ProxyAddrListGetSelectStat(uint32_t type, int* all_selected, int* count);
  int ProxyAddrListOrderSelect(std::string* host, int* port, uint32_t type);
  int ProxyAddrListPrioritySelect(std::string* host, int* port, uint32_t type);
  int ProxyAddrListRandomSelect(std::string* host, int* port, uint32_t type);
  int ProxyAddrListCompositeSelect(std::string* host, int* port, uint32_t type);
  int ProxyConnnectorListSelect(std::string* host, int* port, uint32_t* try_count);
  void ClearConnectorListRetryCount();
  int parlix_core_set_ServerArr_policy(int policy, uint32_t type);

  // Tools.
  int parlix_core_setCompressLevel(int text_level, int file_level);
  int textCompressLevel() const { return m_TextCompressLevel; }
  int fileCompressLevel() const { return m_FileCompressLevel; }
  static int parlix_core_compress(unsigned char* dest, unsigned long* dest_len, const unsigned char* source,
                                  unsigned long source_len, int level);
  static int parlix_core_uncompress(unsigned char* dest, unsigned long* dest_len, const unsigned char* source,
                                    unsigned long source_len);
  static unsigned long parlix_core_compressBound(unsigned long length);
  int parlix_compressFile2Gz(const char* in_file, const char* out_file);
  static int parlix_uncompressGz2File(const char* in_gz_file, const char* out_file);
  static int parlix_compressFileDir2Zip(const char* in_folder, const char* out_file);
  static int parlix_core_uncompress_base64(char* out, int out_size, const char* in);
  static int parlix_core_encrypt(char* out, int out_size, const char* in, const char* key);
  static int parlix_core_decrypt(char* out, int out_size, const char* in, int in_size, const char* key);
  static int parlix_core_encrypt_base64(char* out, int out_size, const char* in, const char* key);
  static int parlix_core_decrypt_base64(char* out, int out_size, const char* in, const char* key);
  int parlix_core_randomPick(int count);
  int parlix_set_network_proxy(const char* host, int port, int auth_type, const char* user, const char* password,
                               int proxy_type);
  struct ProxySettings {
    std::string host;
    int port = ServiceCoreSettings::kProxyPort;
    int authType = 0;
    std::string user;
    std::string password;
    int proxyType = 0;
  };
  ProxySettings proxySettings() const;
  int parlix_core_process_fileserver_state(uint32_t clientno, int reason);
  int parlix_core_process_lvsserver_state(const char* ip, int port);
  int parlix_process_ondownload_file(uint32_t clientno, int reason, uint64_t offset,
                                     const DownloadFileRecord* record);
  int parlix_GetErrorDescribe(const char** out, int err_code);
  int parlix_process_onget_error_describe(uint32_t clientno, int reason, int err_code, const char* describe);

  // Test seam: seconds since 1970 for the random draws and the description
  // throttle.
  void setClockForTest(std::function<int64_t()> now_seconds) { m_nowSeconds = std::move(now_seconds); }

  // ServiceManagerPeers.
  int Send(const char* data, size_t length) override;
  void sendKeepAlive() override;
  void keepAliveHook(int active, int interval_ms) override;
  void registrationStateChanged(uint32_t client_no, int reason, int auth_state, const char* text) override;
  int currentKeepAliveIntervalMs() override { return g_currentKeepAliveIntervalMs; }
  void TcpProtolBufEventReport(const char* frame, int length) override;
  // Results of call requests reach the call state machine's queue.
  void PostCallIdMessage(const std::string& call_id, int message_id) override;
  CoreCallbackSlot callbackSlot(int index) override {
    return index >= 0 && index < kCoreCallbackSlots ? m_callbacks.slot[index] : nullptr;
  }
  ServiceCore* callbackCore() override { return this; }
  bool messageEncryptEnabled() override { return m_encryptEnabled; }
  int messageCompressLevel() override { return m_TextCompressLevel; }

  // --- login and authentication state ---
  int parlix_set_reg_info(uint32_t* clientno, uint64_t ssoid, const char* user_name, const char* real_name,
                          const char* token, const char* app_id, int device, const char* imei, int network_type,
                          int mode, int auth_type, const char* timestamp, const char* local_app,
                          const char* local_lang, const char* sub_device, const char* atm_id, const char* extra,
                          uint32_t role);
  // True when the report goes on to the application.
  bool parlix_core_process_auth_state(uint32_t clientno, int* reason, int auth_state, const char* text,
                                      int* auto_reconnect);
  void parlix_core_set_auth_state(int flag);
  int parlix_core_chang_connetcted_tcp(const char* host, int port, int policy, int type);
  int parlix_core_change_auth_ip(const char* host, int port, int type);
  int parlix_core_reinit_network_resulst_process();
  // 0; -1 a login is in progress; -2 a relogin started less than `interval_seconds` ago.
  int ReinitNetwork(int interval_seconds, int force);
  void RecomputeKeepAlive();
  int passwordConnectorBudget() const { return m_passwordConnectorBudget; }
  // Answers the access-server lookup until the file-server client makes the
  // real request; returns the access system's JSON text or an error code.
  using BalanceFetcher = std::function<int(const std::string& app_id, uint64_t ssoid, const std::string& user_name,
                                           std::string* json)>;
  void setBalanceFetcher(BalanceFetcher fetcher);
  // Timings of the signalling connection of cores made afterwards.
  static void SetTcpTimings(const TcpClientTimings& timings);

  void parlix_core_reinit_network(int interval_seconds, int force) override { ReinitNetwork(interval_seconds, force); }
  void setonReloginConnector(uint32_t client_no, int code, int kind) override;
  void onPushAuthState(const MsgLiteInner& envelope) override;
  int SynGetServerBalance(const std::string& app_id, const std::string& token, uint64_t ssoid,
                          const std::string& user_name, const std::string& real_name, int device) override;
  void ConnectLoginServer(const std::string& host, int port) override;
  void CloseConnection() override { m_tcpClient.Close(); }
  void ChangeAuthIp(const std::string& host, int port, int type) override;
  void RewriteServerXml() override;
  void LogUploadPolicy(int enable, int level, int policy, int64_t deadline) override;
  void SetPasswordConnectorBudget(int budget) override { m_passwordConnectorBudget = budget; }
  void logoutStateChanged(uint32_t client_no, int reason) override;
  // Network state.
  void parlix_core_network_change(int type, int subtype, const char* ip, const char* net_id, int force);
  void parlix_core_setKeepAliveTimeout(int type, int seconds);
  void parlix_core_setConnectTimeout(int type, int milliseconds);
  void parlix_core_send_keep_alive();
  void parlix_core_iphoneFrontToBack();
  int keepAliveIntervalOf(int type) const;
  int connectTimeoutOf(int type) const;
  // Log upload.
  struct LogUploadPaths {
    std::string mainLog, secondLog, thirdLog, mediaLog, directory;
    int zipMode = 0;
  };
  int parlix_core_compressAndUploadLogfile(int enable, int level, int policy, int64_t stamp,
                                           const LogUploadPaths& paths);
  int parlix_core_log_timeout_trigger(const LogUploadPaths& paths);
  int parlix_core_log_policy_trigger(const LogUploadPaths& paths);
  void setLogUploadSettings(int policy, int64_t stamp) {
    LogUploadPolicyCell() = policy;
    LogUploadStampCell() = stamp;
  }
  int logUploadPolicy() const { return LogUploadPolicyCell(); }
  int64_t logUploadStamp() const { return LogUploadStampCell(); }
  // Server-file download.
  struct ServerFileRecord {
    uint32_t version = 0;
    std::string url;
    int reconnect = 0;
  };
  static constexpr int kServerFileRetryDelayMs = 1000;
  static constexpr int kServerFileReconnectWaits = 60;
  static constexpr int kServerFileReconnectWaitMs = 1000;
  int parlix_core_download_serverfile(uint32_t version, const char* url, const ServerFileRecord& record);
  int parlix_core_process_ondownload_serverfile(uint32_t clientno, int reason, uint64_t offset,
                                                const ServerFileRecord& record);
  void setServerFileRetries(int retries) { m_serverFileDownloadRetries = retries; }
  int serverFileRetries() const { return m_serverFileDownloadRetries; }
  uint32_t downloadServerFileId() const { return m_downloadServerAddrFileId; }
  void setServerFileTimingsForTest(int retry_delay_ms, int reconnect_wait_ms) {
    m_serverFileRetryDelayMs = retry_delay_ms;
    m_serverFileReconnectWaitMs = reconnect_wait_ms;
  }
  // --- end of login ---
  // --- forwarders to the manager, file client and hardware box ---
  // Each passes its arguments on unchanged and returns the callee's result.
  int parlix_setPersonInfo(uint32_t* clientNo, const char* nickName, int sex, const char* birth, const char* sign,
                           const char* region, const char* phoneNumber);
  int parlix_getPersonInfo(uint32_t* clientNo, const char* username);
  int parlix_getUserState(uint32_t* clientNo, const char* const* members, int membercount);
  int parlix_setUserState(uint32_t* clientNo, int substate);
  int parlix_publishPresence(uint32_t* clientNo, int type, int subtype, const char* userdata);
  int parlix_publishPresence_RX(uint32_t* clientNo, int type, int subtype, const char* userdata);
  int parlix_confirmMessageVersion(uint32_t* clientNo, uint64_t version);
  int parlix_getOnlineMultiDevice(uint32_t* clientNo);
  int parlix_setTopContact(uint32_t* clientNo, const char* contact, bool isTop);
  int parlix_getTopContact(uint32_t* clientNo);
  int parlix_queryMessageReceipt(uint32_t* clientNo, const char* messageId, const char* version);
  int parlix_getRedpacketToken(int unused);
  int parlix_setMcmOsUnityAccount(const char* account);
  int parlix_sendMcmMessage(uint32_t* clientNo, int event, const char* osUnityAccount, const char* message,
                            const char* msgUserdata, const char* msgJsonData, const char* parameterJsonData,
                            const char* qorCustomData);
  int parlix_setMuteNotification(uint32_t* clientNo, const char* useracc, int type);
  int parlix_setPushDisplayDetail(uint32_t* clientNo, int displayDetail);
  int parlix_sendMessage(uint32_t* clientNo, int msgType, const char* receiver, const char* message,
                         const char* userdata, bool isAnonymity, const char* extOpts);
  // `msgId`, when passed empty, must hold QuvserviceManage::kMessageIdBytes.
  int parlix_sendGroupMessage(uint32_t* clientNo, const char* groupId, int msgType, char* msgId, const char* nickName,
                              const char* msgReceiver, const char* msgContent, const char* userdata,
                              bool isAnonymity, const char* extOpts);
  int parlix_syncMessage(uint32_t* clientNo, const char* version);
  int parlix_sendServiceMessage(uint32_t* clientNo, int senderType, int msgType, const char* msgContent,
                                const char* msgReceiver, const char* msgDomain, const char* osUnityAccount,
                                const char* extOpts);
  int parlix_sendEventMessage(uint32_t* clientNo, int evtType, const char* userAccount, const char* agentId,
                              const char* osUnityAccount);
  int parlix_createGroup(uint32_t* clientNo, const char* groupName, int type, const char* province, const char* city,
                         int scope, const char* declared, int permission, int isDismiss, const char* groupDomain,
                         bool isDiscuss);
  int parlix_dismissGroup(uint32_t* clientNo, const char* groupId);
  int parlix_quitGroup(uint32_t* clientNo, const char* groupId);
  int parlix_joinGroup(uint32_t* clientNo, const char* groupId, const char* declared);
  int parlix_replyRequestJoinGroup(uint32_t* clientNo, const char* groupId, const char* member, int confirm,
                                   const char* memberList);
  int parlix_inviteJoinGroup(uint32_t* clientNo, const char* groupId, const char* declared,
                             const char* const* members, int membercount, int confirm);
  int parlix_replyInviteJoinGroup(uint32_t* clientNo, const char* groupId, const char* invitor, int confirm);
  int parlix_queryOwnGroup(uint32_t* clientNo, const char* borderGroupid, int pageSize, int target);
  int parlix_queryGroupDetail(uint32_t* clientNo, const char* groupId);
  int parlix_queryGroupMemberDetail(uint32_t* clientNo, const char* groupId);
  int parlix_modifyGroup(uint32_t* clientNo, const char* groupId, const char* groupName, int type,
                         const char* province, const char* city, int scope, const char* declared, int permission,
                         const char* groupDomain);
  int parlix_getPublicGroups(uint32_t* clientNo, const char* lastUpdateTime, int count);
  int parlix_searchPublicGroups(uint32_t* clientNo, int searchType, const char* keyword, int pageNo, int pageSize);
  int parlix_queryGroupMember(uint32_t* clientNo, const char* groupId, const char* borderMember, int pageSize,
                              int pageNum);
  int parlix_deleteGroupMember(uint32_t* clientNo, const char* groupId, const char* member);
  int parlix_queryGroupMemberCard(uint32_t* clientNo, const char* belong, const char* member);
  int parlix_modifyMemberCard(uint32_t* clientNo, const char* member, const char* display, const char* phone,
                              const char* mail, const char* remark, const char* belong);
  int parlix_forbidMemberSpeak(uint32_t* clientNo, const char* groupId, const char* member, int isBan, int scopeType,
                               uint32_t forbidType, uint64_t forbidDuration);
  int parlix_setGroupMessageRule(uint32_t* clientNo, const char* groupId, int notice, int push);
  int parlix_setGroupMemberRole(uint32_t* clientNo, const char* groupId, const char* member, int role);
  // The service manager's next serial; never 0.
  uint32_t parlix_getTcpMsgId();

  // File client. 171030 for an absent fileName (upload, download).
  int parlix_uploadFile(uint32_t* clientNo, const char* url, const char* uuid, const char* companyId,
                        const char* companyPwd, const char* fileName, const char* receiver, const char* domain,
                        int type, uint64_t offset, int mcmType, const char* linkId, bool isAnonymity, int rotate,
                        const char* extOpts, const char* displayname, const char* offsetJson);
  int parlix_downloadFile(uint32_t* clientNo, const char* url, const char* token, const char* fileName,
                          uint64_t offset, int type);
  int parlix_uploadVTMFile(uint32_t* clientNo, const char* companyId, const char* companyPwd, const char* fileName,
                           const char* callbackUrl);

  // Hardware box. Works with or without a core: without one the match key
  // comes from a process-wide counter.
  static int parlix_hardwareAppCommand(ServiceCore* core, int32_t* clientNo, const char* command);
  static int parlix_hardwareCommand1(void (*callback)(int32_t, const char*));
  static int parlix_hardwareCommand2(void (*callback)(int32_t, const char*));
  static int parlix_hardwareCommand3(void (*callback)(const void*));

  // Received pushes between two confirmations of the push-message version;
  // kept only.
  std::atomic<int32_t> m_ConfirmPushMegVerFrequency{10};
  // Test seam: told each step of parlix_logout as it is done. Set before
  // the core is used.
  void setLogoutStepObserverForTest(std::function<void(const char* step)> observer) {
    m_logoutStepObserver = std::move(observer);
  }

 private:
  std::mutex m_mcmLock;
  std::string m_mcmOsUnityAccount;  // guarded by m_mcmLock; sent with customer-service uploads
  std::function<void(const char*)> m_logoutStepObserver;

 public:
  // --- end of forwarders ---

  // --- meetings, routed requests and pushes ---
  // Answers and pushes handed on to the conference and chatroom services,
  // and the pushed server-file order.
  void parlix_onManageConference(uint32_t client_no, int reason, const std::string& json) override;
  void onAsynAgoraLiveResp(uint32_t client_no, int msg_type, int reason, const std::string& json) override;
  void parlix_onConferenceNotification(int var, const std::string& json) override;
  int parlix_onManageChatroom(uint32_t client_no, int reason, int proto_type, const char* data, int length) override;
  void parlix_onChatroomNotification(int proto_type, const char* data, int length) override;
  void DownloadServerFile(uint32_t version, const char* url, int kind) override;
  // --- end of meetings, routed requests and pushes ---

  // --- pings, speed results, the network estimate and the call hooks ---
  int parlix_core_ping_server(int policy, int upload_policy, const char* client_ip, const char* host, int port,
                              int kind, int count, int timeout_ms, int interval_ms);
  // The result of one ping (slot 81); `record` is the file client's
  // NetCheckInfo.
  int parlix_core_process_ping_server(uint32_t clientno, int reason, float loss, int average, int minimum,
                                      int maximum, const void* record);
  // A network test's reports: status 1 while testing, 2 when finished.
  using NetworkTestResult = void (*)(int protocol, int status, int isSend, double start, double end, int64_t bytes,
                                     double bandwidth, double jitter, unsigned packets, unsigned lostPackets,
                                     double lossPercent, double rtt);
  int startEstimateNetwork(const char* app_id, const char* token, const char* user_name, double unused,
                           NetworkTestResult result);
  int setClassRole(const char* role);
  std::string classRole() const;
  uint32_t estimateSsrc() const { return m_estimateSsrc; }
  int pingExpected() const { return m_pingExpected; }
  int pingReceived() const { return m_pingReceived; }
  std::string speedFilePath() const;
  bool accessServerTls() const { return m_accessServerHttps != 0; }
  bool fileServerTls() const { return m_fileHttps != 0; }
  bool lvsServerTls() const { return m_lvsHttps != 0; }
  bool connectorTls() const { return m_connectorTls != 0; }
  // The media layer's network check (address, port, seconds, kbit/s, SSRC,
  // the caller's result function); answers -171005 until a media layer
  // installs one.
  using MediaNetworkCheck = std::function<int(const std::string& ip, int port, int seconds, int kbps, uint32_t ssrc,
                                              NetworkTestResult result)>;
  void setMediaNetworkCheck(MediaNetworkCheck check);
  // Calls released by the login road (successful logins, kick-off, forced
  // logoff).
  int loginCallReleases() const { return m_loginCallReleases; }
  void PingServer(int kind, int upload_policy, const std::string& client_ip, const std::string& host, int port,
                  int type, int count, int timeout, int interval_ms) override;
  void SetCallUser(uint64_t user_id, const std::string& user_name) override;
  void MediaStatisticsPolicy(int summary_rule, int summary_time, int detail_rule, int detail_time) override;
  // --- end of pings ---

  // --- class business managers ---
  void OnAnswer(ResponseRoute route, const MsgLiteInner& envelope, const ReqMessage& item) override;
  void OnNotification(ResponseRoute route, const MsgLiteInner& envelope, const comm::MsgDataInner& payload) override;
  int64_t ClassUserId() override;
  int64_t ClassId() override;
  // Telemetry: the service manager's events through the telemetry helper.
  void SendPulvarEvent(const std::string& module, const std::string& category, int code, int level,
                       const std::string& json) override;
  // The interactive manager's add-media-info request under the class
  // manager's class, school and class code.
  void AddMediaInfoRequest(int media_type, const std::string& json) override;
  // --- end of class business managers ---

 private:
  // --- pings, speed results, the network estimate and the call hooks ---
  void ReleaseCallsForLogin();
  // Sends the speed file once `received` results (m_speedLock held) reach
  // what was asked for; 0 when it was sent.
  int TrySpeedUpload(int received);
  std::mutex m_speedLock;  // one writer of the speed file at a time
  std::atomic<bool> m_estimateRunning{false};
  std::atomic<uint32_t> m_estimateSsrc{0};
  std::atomic<int> m_loginCallReleases{0};
  mutable std::mutex m_probeLock;
  std::string m_classRole;                // guarded by m_probeLock
  MediaNetworkCheck m_mediaNetworkCheck;  // guarded by m_probeLock
  // --- end of pings ---

  static TcpClientTimings TcpTimings();
  std::atomic<int> m_keepAliveMs[7];
  std::atomic<int> m_connectTimeoutMs[7];
  std::atomic<int> m_serverFileRetryDelayMs{kServerFileRetryDelayMs};
  std::atomic<int> m_serverFileReconnectWaitMs{kServerFileReconnectWaitMs};
  std::mutex m_balanceLock;
  BalanceFetcher m_balanceFetcher;  // guarded by m_balanceLock

  class TcpEvents;

  int64_t NowSeconds() const;
  int DrawLocked(int count);
  int SelectLocked(std::string* host, int* port, uint32_t type, int policy);
  void CallServerAddressSlot(int slot_index, const std::string& host, int port);
  int ReadServerXml(const char* path, bool selecting, uint32_t* version_out);

  CoreCallbackTable m_callbacks{};
  std::atomic<uint32_t> m_XMLverson{0};
  QuvserviceManage* m_serviceManage = nullptr;
  QuvCallStateMachine* m_callStateMachine = nullptr;
  QorserviceConference* m_conference = nullptr;
  QorserviceChatroom* m_chatroom = nullptr;
  // Workers keep the file client alive past the core if they must.
  std::shared_ptr<TFILEClient> m_fileClientOwner;
  TFILEClient* m_fileClient = nullptr;

  mutable std::mutex m_stateLock;
  int m_loginProgress = 0;  // guarded by m_stateLock
  std::atomic<int64_t> reloginStartTimeSecondLatest{0};
  std::atomic<int> m_serverFileDownloadRetries{0};
  uint32_t m_logUploadSerials[5] = {};
  std::atomic<bool> m_encryptEnabled{false};
  std::atomic<bool> m_cycleKeepAlive{true};

  mutable std::mutex m_settingsLock;
  std::string m_accessServerHost;  // guarded by m_settingsLock
  std::atomic<int> m_accessServerPort{ServiceCoreSettings::kAccessServerPort};
  std::atomic<int> m_accessServerHttps{1};
  std::atomic<int> m_lvsTlsPort{0}, m_fileTlsPort{0}, m_connectorTlsPort{0};
  std::atomic<int> m_lvsHttps{0}, m_fileHttps{0}, m_connectorTls{0};
  std::atomic<uint32_t> m_serverJsonPending{0};
  std::atomic<int> m_TextCompressLevel{ServiceCoreSettings::kDefaultCompressLevel};
  std::atomic<int> m_FileCompressLevel{ServiceCoreSettings::kDefaultCompressLevel};
  ProxySettings m_proxy;              // guarded by m_settingsLock
  std::string m_srcExtIp;             // guarded by m_settingsLock
  std::atomic<int> m_proxyForMedia{0};
  std::atomic<int> m_passwordConnectorBudget{0};
  std::string m_ServerAddrFileName;   // guarded by m_settingsLock
  std::string m_ServerAddrFileDir;    // guarded by m_settingsLock
  std::atomic<int> m_serverXmlFlag{0};
  std::string m_DownloadServerAddrFile;  // guarded by m_settingsLock
  std::atomic<uint32_t> m_downloadServerAddrFileId{0};
  std::string m_errcodeXmlPath;       // guarded by m_settingsLock
  std::string m_fileDownloadUrl;      // guarded by m_settingsLock

  mutable std::mutex m_proxyAddrLock;
  std::vector<ServiceCoreProxyAddr> m_ServiceCoreProxyAddrList;  // guarded by m_proxyAddrLock
  bool m_reseed = false;                                         // guarded by m_proxyAddrLock
  std::mutex m_randomLock;

  std::atomic<int> m_pingExpected{0}, m_pingReceived{0};
  std::mutex m_pingCountLock;  // what is asked for and the upload switch move together

  mutable std::mutex m_errcodeLock;
  std::map<int, std::string> m_ServiceCoreErrcodeMap;  // guarded by m_errcodeLock
  std::atomic<int64_t> m_lastErrorDescribeRequest{0};
  std::mutex m_describeLock;
  std::string m_errorDescribe;  // guarded by m_describeLock; handed out by parlix_GetErrorDescribe

  std::atomic<int> m_sdkVersion{ServiceCoreSettings::kSdkProtocolVersion};
  std::mutex m_ReinitOrPauseNetworkSection;
  std::function<int64_t()> m_nowSeconds;

  SignalingTcpClient m_tcpClient{TcpTimings()};
  std::shared_ptr<TcpEvents> m_tcpEvents;
};

// Creates the core, installs the caller's callback table and sets the
// connect time-out for the current network type. The three integers are
// not used.
ServiceCore* parlix_core_new(const CoreCallbackTable* table, int, int, int);

}  // namespace vantor
