// The service core's client of the cloud platform's HTTP services: the file
// server (uploads, downloads, logs, configuration, resume offsets), the
// platform's REST calls and the access system.
//
// Every asynchronous operation is a `MediaThreadInfo` record stored under a
// file id and run on a thread of its own (a worker procedure), which copies
// the record, talks HTTP through a new `Vrq_THttpClient` and reports through
// the service core's callback table. Stop-all and the single-transfer stop
// write the record's `processStatus`; bodies read it between chunks.
//
// Lifetime: the service core creates the client with `Create` and ends it
// with `Close`, which waits (bounded) for running operations to leave the
// map, clears `g_pTFILEClient`, empties the map and detaches from the core.
// Workers hold a reference, so a worker still running after that wait finds
// the object alive, its map operations failing with 171250, and no core to
// report to.
//
// Threads: the SDK's interface threads, the login thread and the core's
// handlers call in; each worker thread owns its own HTTP client. The map,
// the address and the core pointer each have their own lock.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "http/FileClientCodes.h"
#include "http/HttpClient.h"

struct cJSON;

namespace vantor {

class ServiceCore;
class TFILEClient;
class TBIG_FILEClient;

// Copies `text` cut to N - 1 bytes; null gives "".
template <size_t N>
void CopyText(char (&out)[N], const char* text) {
  size_t i = 0;
  if (text != nullptr) {
    for (; i + 1 < N && text[i] != '\0'; ++i) out[i] = text[i];
  }
  out[i] = '\0';
}

// `MediaInfo::flags` bits.
constexpr int32_t kMediaFlagDomain = 1;
constexpr int32_t kMediaFlagExtOpts = 2;
constexpr int32_t kMediaFlagOffsetJson = 4;

// The parameters of one operation (a media transfer's meaning first; other
// operations keep other values in some fields).
struct MediaInfo {
  int32_t mcmType = 0;
  int32_t msgType = 0;
  int32_t intParam1 = 0;
  uint64_t offset = 0;
  int32_t intParam2 = 0;
  char fileUrl[512] = {};
  char companyId[256] = {};
  char companyPwd[256] = {};
  char uuid[256] = {};
  char fileName[1024] = {};
  std::string domain;
  char receiver[128] = {};
  char linkId[64] = {};
  char osUAcc[64] = {};
  int32_t isAnonymity = 0;
  char originalFileName[1024] = {};
  int32_t rotate = 0;
  std::string extOpts;  // Base64 of the caller's text
  // Data of an in-memory upload; copies of a record share it, and it goes
  // with the last copy.
  std::shared_ptr<const std::string> buf;
  std::string offsetJson;
  int32_t flags = 0;
  // The server's "statusMsg" of an upload answer.
  std::string statusMsg;
};

// The parameters of a network check.
struct NetCheckInfo {
  char ip[32] = {};
  char clientIp[32] = {};
  int32_t port = 0;
  int32_t transport = 0;  // 1 TCP
  int32_t count = 0;
  int32_t timeOut = 0;  // ms per probe
  int32_t sendIntervals = 0;
  uint64_t startTime = 0;  // ms since the epoch when queued
  int32_t uploadPolicy = 0;
};

// The transfer record: filled by a queueing call, stored by value under the
// file id, copied out by value by its worker.
struct MediaThreadInfo {
  MediaInfo media;
  NetCheckInfo netCheck;
  int32_t processStatus = 0;  // 1 run, 0 stopped
};

// Tells a network check's probe sender to stop; shared by the check and its
// sender.
struct ProbeSenderStop {
  std::mutex lock;
  std::condition_variable wake;
  bool stop = false;  // guarded by lock
};

// The argument of a worker thread: allocated by the queueing call, freed by
// the thread.
struct TransferThreadParam {
  uint32_t fileId = 0;
  TFILEClient* client = nullptr;
  std::shared_ptr<TFILEClient> keep;  // keeps the client alive for the thread
  Vrq_THttpClient* probe = nullptr;   // the probe sender's connection
  int restKind = 0;                   // 1 to 6 for DoRestRequestProc
  std::shared_ptr<ProbeSenderStop> probeStop;  // the probe sender's stop
};

// REST kinds of DoRestRequestProc.
enum RestKind {
  kRestDeviceDetail = 1,
  kRestErrorDescribe = 2,
  kRestVtmFile = 3,
  kRestVtmBuf = 4,
  kRestServerBalance = 5,
  kRestCommon = 6,
};

// The one client, set by Create and cleared by Close.
extern std::atomic<TFILEClient*> g_pTFILEClient;

// Worker procedures; each takes a TransferThreadParam and returns 0.
unsigned DoSendMeiaToFileServerProc(void* param);
unsigned DoDownMeiaFromFileServerProc(void* param);
unsigned DoUploadLogFileProc(void* param);
unsigned DoDownConfigFileProc(void* param);
unsigned DoCheckNetStatProc(void* param);
unsigned DoNetProbeSendProc(void* param);
unsigned DoRestRequestProc(void* param);

// Members of an answer object, found without regard to case. A text is read
// as a decimal integer; a JSON number as itself when it is an integer. Any
// other value is no number (0 where it is read as one regardless).
const cJSON* FindAnswerMember(const cJSON* object, const char* name);
int64_t AnswerMemberNumber(const cJSON* object, const char* name, int64_t absent = 0);
std::string AnswerMemberText(const cJSON* object, const char* name);
// The member as a number, `absent` when it is missing: false (and 0) when
// it is no decimal integer text or JSON integer, or lies beyond 64 bits.
bool AnswerMemberFits(const cJSON* object, const char* name, int64_t* out, int64_t absent = 0);
// The answer's "statusCode" as a result, `absent` when it is missing; 171253
// when it is no 32-bit number, so that a refusal never reads as success.
int AnswerStatusCode(const cJSON* object, int absent = 0);
// A size or offset member, `absent` when it is missing: false when it is
// below 0 or beyond 64 bits.
bool AnswerMemberOffset(const cJSON* object, const char* name, uint64_t* out, uint64_t absent = 0);

class TFILEClient : public std::enable_shared_from_this<TFILEClient> {
 public:
  struct ProxySettings {
    std::string host;  // empty: no proxy
    int port = 1080;
    int authType = 0;  // 0 none, 2 user and password
    std::string user;  // HTTP proxies: Base64 of "user:password"
    std::string password;
    int proxyType = 0;  // 0 SOCKS5, 1 HTTP
  };

  static std::shared_ptr<TFILEClient> Create(ServiceCore* core);
  ~TFILEClient();
  TFILEClient(const TFILEClient&) = delete;
  TFILEClient& operator=(const TFILEClient&) = delete;
  void Close();

  // --- addresses ---
  int SetFileServerAddress(const char* host, int port);
  std::string serverHost() const;
  int serverPort() const;
  // The file server's TLS flag follows the core's file-server flag.
  bool fileServerTls() const;
  // The download server: the file server while none is set; TLS follows
  // the core's LVS flag.
  void SetDownloadServerAddress(const char* host, int port);
  void downloadServer(std::string* host, int* port, bool* tls) const;

  // --- transfer records ---
  int MediaThreadInfoMapInsert(uint32_t fileId, const MediaThreadInfo& info);
  int MediaThreadInfoMapFind(uint32_t fileId, MediaThreadInfo* out) const;
  int MediaThreadInfoMapErase(uint32_t fileId);
  int GetProcessStatus(uint32_t fileId, int* out) const;
  int SetProcessStatus(uint32_t fileId, int value);
  void ClearMediaThreadInfoMap();
  size_t MediaThreadInfoMapSize() const;
  // The service manager's next serial number (never 0).
  uint32_t NextFileId();
  int StopAllTransfers();
  // Stops one transfer at its next check; 171256 when no record has it.
  int StopTransfer(uint32_t fileId);
  bool HasTransfer(uint32_t fileId) const { return MediaThreadInfoMapFind(fileId, nullptr) == 0; }

  // --- queueing calls ---
  int AsynUploadFile(uint32_t* id, const char* url, const char* uuid, const char* company_id,
                     const char* company_password, const char* upload_name, const char* display_name,
                     const char* receiver, const char* user_data, int type, uint64_t offset, int mcm_type,
                     bool anonymity, const char* link_id, int rotate, const char* offset_json, const char* ext_opts,
                     const char* os_unity_account);
  int AsynDownloadFile(uint32_t* id, const char* url, const char* token, const char* file_name, uint64_t offset,
                       int type);
  int AsynUploadVTMFile(uint32_t* id, const char* company_id, const char* company_password, const char* file_name,
                        const char* callback_url);
  // The buffer is copied before the call returns.
  int AsynUploadVTMBuf(uint32_t* id, const char* company_id, const char* company_password, const char* file_name,
                       const unsigned char* buffer, uint32_t size, const char* callback_url);
  int AsynRestCommonFunction(uint32_t* id, int method, bool https, const char* ip, int port, const char* rest_id,
                             const char* token, const char* url, const char* content);
  int AsynUploadUserDeviceDetail(uint32_t* id, const char* company_id, const char* company_password,
                                 const char* device_agent, const char* mac, const char* imsi, const char* phone,
                                 const char* device_token, int latitude, int longitude);
  // Asks the REST side for the description of `code`; answers come back
  // through callback slot 82.
  int AsynGetErrorDescribe(uint32_t* serial, int code, const char* company_id, const char* reserved);
  int errorDescribeRequests() const { return describe_requests_; }

  // --- log upload and configuration download ---
  // Queues the upload of one log file (gz or zip) to the file server's log
  // path; 171250 for an absent file name. An installed transport (tests of
  // the log road) takes the file instead.
  using LogUploadTransport = std::function<int(uint32_t id, const std::string& file, const std::string& company_id)>;
  void SetLogUploadTransport(LogUploadTransport transport);
  int AsynUploadLogFile(uint32_t* id, const char* url, const char* file, const char* company_id, const char* extra);
  // Queues the download of a configuration file into `file` (signed with
  // the company id and password `token`); 171250 for an absent token,
  // company id or file name. `extra` travels with the record to the
  // finished report. An installed transport (tests of the service core's
  // road) takes the request instead.
  using ConfigDownloadTransport = std::function<int(uint32_t id, const std::string& url, const std::string& file)>;
  void SetConfigDownloadTransport(ConfigDownloadTransport transport);
  int AsynDownloadConfigFile(uint32_t* id, const char* url, const char* token, const char* company_id,
                             const char* file, uint32_t offset, uint32_t version, int type, int extra);

  // --- server lookups, the network probe and its results ---
  // The login's access-system lookup: the answer goes to the service core
  // (type 0), whose result is the lookup's.
  int synGetServerBalance(const char* host, int port, const char* app_id, const char* token, uint64_t ssoid,
                          const char* user_name, const char* real_name, int device, bool encrypt);
  // The older lookup on the company REST interface (REST kind 5); its
  // answer goes to the service core (type 1), no callback.
  int AsynGetServerBalance(uint32_t* id, const char* host, int port, const char* company_id,
                           const char* company_password, const char* app_id, const char* user_name, bool encrypt);
  // Asks the access system for a media probe server (operate 1) or ends
  // the probe of `ssrc` (any other operate). The answer body on 0.
  int syncEstimateNetwork(const char* host, int port, const char* app_id, const char* token, const char* user_name,
                          int operate, int32_t ssrc, std::string* answer);
  // Echo-probes a probe server on a worker of its own; the result through
  // slot 81. Always a new file id.
  int AsynCheckNetStat(uint32_t* id, int policy, const char* client_ip, const char* host, int port, int transport,
                       int count, int timeout_ms, int interval_ms);
  void onAsynCheckNetStat(uint32_t fileId);
  // Uploads a result file (or bytes) to the file server; the password is
  // not used. 0 or the code of the failed step.
  int synUpdateCheckNetResultPath(const char* file, const char* company_id, const char* company_password);
  int synUpdateCheckNetResult(const char* data, int64_t length, const char* company_id, const char* ignored);
  // The server-balance keys, indexed 0 to 9: settings "QUVSDK_BALANCE_KEY_0"
  // to "_9" unless set here (no built-in values); an empty list goes back
  // to the settings.
  static void SetServerBalanceKeys(const std::vector<std::string>& keys);
  static std::string ServerBalanceKey(int index);

  // --- worker bodies, each given the file id; each copies its record ---
  void onAsynUploadFile(uint32_t fileId);
  void onAsynUploadInteractiveFile(uint32_t fileId);
  void onAsynUploadBigFile(uint32_t fileId);
  TBIG_FILEClient* bigFileClient() const { return big_.get(); }
  void onAsynDownloadFile(uint32_t fileId);
  void onAsynDownloadInteractiveFile(uint32_t fileId);
  void onAsynDownloadConfigFile(uint32_t fileId);
  void onAsynUploadVTMFile(uint32_t fileId);
  void onAsynUploadVTMBuf(uint32_t fileId);
  void onAsynUploadLogFile(uint32_t fileId);
  // The resume-offset query of a broken attach upload: 0 and the server's
  // offset, or a code.
  int getOffsetFromFileServer(uint32_t fileId, uint64_t* offset);
  // Compresses message type 6 files (gzip); 0 on success. The service
  // core's compressor unless a test sets one.
  using Compressor = std::function<int(const std::string& in, const std::string& out)>;
  static void SetCompressorForTest(Compressor compressor);
  void onAsynUploadUserDeviceDetail(uint32_t fileId);
  void onAsynGetErrorDescribe(uint32_t fileId);
  void onAsynGetServerBalance(uint32_t fileId);
  void onAsynRestCommonFunction(uint32_t fileId);

  // --- shared by the bodies ---
  ProxySettings proxy() const;
  // A connection for a request to host:port, directly or through the
  // configured proxy (tunnel first, then TLS with host). `timeout_sec` as
  // SynHttpSetup's. 0 or the code of the failed step in `*ret`.
  // `deadline_ms` (Vrq_THttpClient::ClockMs time, 0 none) bounds the
  // connect and every later read of the connection.
  std::unique_ptr<Vrq_THttpClient> OpenConnection(const std::string& host, int port, bool tls, int timeout_sec,
                                                  bool keep_nagle, bool allow_proxy, int* ret,
                                                  uint64_t deadline_ms = 0);
  // One REST exchange on a new connection: set-up (171251), tunnel, send,
  // whole answer. Returns 0 when an answer was decoded (its status in
  // `response`), else 171251, a proxy code, 171258, 171273, 171264 or
  // 171263. `timeout_sec` as SynHttpSetup's, and also the whole
  // exchange's deadline (connect to last answer byte): a peer that trickles
  // its answer ends it as a time-out (171264).
  // `timeout_sec` 0: the client's default time-out.
  // The REST bodies read on after a failed send (a lost connection shows
  // in the answer); with `send_checked` a failed send ends it with 171260.
  int RestExchange(const std::string& host, int port, bool tls, const THttpRequest& request, THttpResponse* response,
                   bool allow_proxy = true, int timeout_sec = 0, bool send_checked = false);
  int RestExchangeBytes(const std::string& host, int port, bool tls, const std::string& request,
                        THttpResponse* response, bool allow_proxy = true, int timeout_sec = 0,
                        bool send_checked = false);
  // Receives a whole answer and maps it: 0 for status 200, the status
  // itself, 171252 for status 0, 171273, 171264 or 171263.
  static int recvResponseData(Vrq_THttpClient* client, THttpResponse* response, uint32_t fileId);
  // Opens the tunnel through the configured proxy on a client connected to
  // it; 0 or a code.
  int connectSocks5(Vrq_THttpClient* client, const char* host, int port);

  // --- signatures ---
  // sig = upper-case MD5 of id and secret; the time stamp beside it.
  static void MakeFileSig(const std::string& id, const std::string& secret, std::string* sig, std::string* stamp);
  // sig = upper-case MD5 of id, secret and the local time stamp;
  // authorization = Base64 of "id:stamp".
  static void MakeAccessSig(const std::string& id, const std::string& secret, std::string* sig,
                            std::string* authorization);
  static void MakeRestSig(const std::string& id, const std::string& secret, std::string* sig,
                          std::string* authorization);
  static std::string LocalTimeStamp();

  // Calls `report(core)` while the client is attached to its core; false
  // when it is not (closed, or made without one).
  bool WithCore(const std::function<void(ServiceCore*)>& report) const;

  // The default receive time-out of every connection set up without one.
  static constexpr int kDefaultTimeOutSec = 20;
  // Every upload and download (a big file's Init, each block and Complete
  // included) ends by its deadline however its peer paces its bytes: the
  // active connect time-out plus this transfer time-out, from the start of
  // its connection; what the deadline cuts off ends with 171264. The setting
  // "QUVSDK_TRANSFER_TIMEOUT_SEC" (1 to 86400) gives the first value; an
  // hour carries some 500 MB at the speed of a slow class connection.
  static constexpr int kTransferTimeOutSec = 3600;
  static int TransferTimeOutSec();
  // 0 goes back to the setting's value.
  static void SetTransferTimeOut(int seconds);
  // A transfer's deadline if it starts now, in Vrq_THttpClient::ClockMs()
  // time.
  static uint64_t TransferDeadlineMs();
  // `ret`, or 171264 when it is a failure of a connection whose deadline
  // has passed.
  static int TimeOutOr(const Vrq_THttpClient* client, int ret);
  static int DefaultTimeOutSec();
  // The destructor's wait: this many 1 ms looks at the map.
  static constexpr int kDrainPolls = 600000;

  // --- test seams ---
  // Seconds since 1970 for the signatures' local time.
  static void SetClockForTest(std::function<std::time_t()> now);
  // Starts worker threads instead of CreateKubThread; returning false is a
  // start that failed.
  static void SetThreadStarterForTest(std::function<bool(std::function<void()>)> starter);
  static void SetDrainPollsForTest(int polls);
  // 0 restores kDefaultTimeOutSec.
  static void SetDefaultTimeOutForTest(int seconds);
  // A download without body data this long ends with 171264.
  static constexpr int kDownloadStallLimitMs = 60000;
  // 0 restores kDownloadStallLimitMs.
  static void SetDownloadStallLimitForTest(int ms);
  void SetProxyForTest(const ProxySettings* proxy);

 private:
  explicit TFILEClient(ServiceCore* core);
  // The queueing pattern: id, insert, thread. 0, 171250 or 171255.
  int QueueOperation(uint32_t* id, MediaThreadInfo info, unsigned (*proc)(void*), int rest_kind);

  // Guarded by core_lock_: reports read it shared, Close clears it.
  mutable std::shared_mutex core_lock_;
  ServiceCore* core_ = nullptr;

  mutable std::mutex address_lock_;
  std::string host_;          // guarded by address_lock_
  int port_ = 0;              // guarded by address_lock_
  std::string download_host_; // guarded by address_lock_
  int download_port_ = 0;     // guarded by address_lock_

  mutable std::mutex map_lock_;
  std::map<uint32_t, MediaThreadInfo> m_MediaThreadInfoMap;  // guarded by map_lock_

  std::atomic<bool> closed_{false};
  std::atomic<int> describe_requests_{0};
  std::atomic<uint32_t> next_serial_{0};

  mutable std::mutex hooks_lock_;
  LogUploadTransport log_transport_;            // guarded by hooks_lock_
  ConfigDownloadTransport download_transport_;  // guarded by hooks_lock_
  std::unique_ptr<ProxySettings> proxy_override_;  // guarded by hooks_lock_

 public:
  // Serialise interactive transfers: one upload and one download at a time.
  std::mutex interactive_upload_lock_;
  std::mutex interactive_download_lock_;

 private:
  // The block uploader of message type 15. Last, so that it and its workers
  // end before anything they use.
  std::unique_ptr<TBIG_FILEClient> big_;
};

}  // namespace vantor
