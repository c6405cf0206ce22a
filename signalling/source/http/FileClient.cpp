#include "http/FileClient.h"

#include <cjson/cJSON.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <thread>

#include "Utility/common/Base64.h"
#include "Utility/common/JsonNumber.h"
#include "Utility/common/Md5.h"
#include "Utility/common/TraceLog.h"
#include "Utility/common/Utility.h"
#include "http/BigFileClient.h"
#include "http/FileClientLog.h"
#include "servicecore/ServiceCore.h"

namespace vantor {

std::atomic<TFILEClient*> g_pTFILEClient{nullptr};

namespace {

std::mutex& SeamLock() {
  static std::mutex lock;
  return lock;
}
std::function<std::time_t()>& Clock() {
  static std::function<std::time_t()> clock;
  return clock;
}
std::function<bool(std::function<void()>)>& ThreadStarter() {
  static std::function<bool(std::function<void()>)> starter;
  return starter;
}
std::atomic<int> g_drainPolls{TFILEClient::kDrainPolls};
std::atomic<int> g_defaultTimeOutSec{TFILEClient::kDefaultTimeOutSec};

int TransferTimeOutSetting() {
  const char* value = std::getenv("QUVSDK_TRANSFER_TIMEOUT_SEC");
  const long seconds = value != nullptr ? std::strtol(value, nullptr, 10) : 0;
  return seconds > 0 && seconds <= 24 * 3600 ? static_cast<int>(seconds) : TFILEClient::kTransferTimeOutSec;
}
std::atomic<int> g_transferTimeOutSec{TransferTimeOutSetting()};

}  // namespace

std::shared_ptr<TFILEClient> TFILEClient::Create(ServiceCore* core) {
  std::shared_ptr<TFILEClient> client(new TFILEClient(core));
  g_pTFILEClient = client.get();
  return client;
}

TFILEClient::TFILEClient(ServiceCore* core) : core_(core) { big_ = std::make_unique<TBIG_FILEClient>(this); }

TFILEClient::~TFILEClient() { Close(); }

void TFILEClient::Close() {
  if (closed_.load()) return;
  FC_LOG_INFO("m_MediaThreadInfoMap.size()=%d", static_cast<int>(MediaThreadInfoMapSize()));
  const int polls = g_drainPolls.load();
  for (int i = 0; i < polls && MediaThreadInfoMapSize() > 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  closed_ = true;
  big_->StopAllUploads();
  TFILEClient* self = this;
  g_pTFILEClient.compare_exchange_strong(self, nullptr);
  {
    std::lock_guard<std::mutex> guard(map_lock_);
    m_MediaThreadInfoMap.clear();
  }
  {
    std::unique_lock<std::shared_mutex> guard(core_lock_);
    core_ = nullptr;
  }
  FC_LOG_INFO("%s", "");
}

bool TFILEClient::WithCore(const std::function<void(ServiceCore*)>& report) const {
  std::shared_lock<std::shared_mutex> guard(core_lock_);
  if (core_ == nullptr) return false;
  report(core_);
  return true;
}

// --- addresses ---

int TFILEClient::SetFileServerAddress(const char* host, int port) {
  FC_LOG_INFO("SetFileServerAddress,host=%s,port=%d", SafeCString(host), port);
  std::lock_guard<std::mutex> guard(address_lock_);
  host_ = host != nullptr ? host : "";
  port_ = port;
  return 0;
}

std::string TFILEClient::serverHost() const {
  std::lock_guard<std::mutex> guard(address_lock_);
  return host_;
}

int TFILEClient::serverPort() const {
  std::lock_guard<std::mutex> guard(address_lock_);
  return port_;
}

bool TFILEClient::fileServerTls() const {
  bool tls = false;
  WithCore([&](ServiceCore* core) { tls = core->fileServerTls(); });
  return tls;
}

void TFILEClient::SetDownloadServerAddress(const char* host, int port) {
  std::lock_guard<std::mutex> guard(address_lock_);
  download_host_ = host != nullptr ? host : "";
  download_port_ = port;
}

void TFILEClient::downloadServer(std::string* host, int* port, bool* tls) const {
  bool own = false;
  {
    std::lock_guard<std::mutex> guard(address_lock_);
    own = !download_host_.empty();
    *host = own ? download_host_ : host_;
    *port = own ? download_port_ : port_;
  }
  bool flag = false;
  WithCore([&](ServiceCore* core) { flag = own ? core->lvsServerTls() : core->fileServerTls(); });
  *tls = flag;
}

// --- transfer records ---

int TFILEClient::MediaThreadInfoMapInsert(uint32_t fileId, const MediaThreadInfo& info) {
  if (closed_) {
    FC_LOG_ERR("g_pTFILEClient is NULL");
    return kFileErrArgument;
  }
  std::lock_guard<std::mutex> guard(map_lock_);
  if (!m_MediaThreadInfoMap.emplace(fileId, info).second) return kFileErrQueued;
  return 0;
}

int TFILEClient::MediaThreadInfoMapFind(uint32_t fileId, MediaThreadInfo* out) const {
  if (closed_) {
    FC_LOG_ERR("g_pTFILEClient is NULL");
    return kFileErrArgument;
  }
  std::lock_guard<std::mutex> guard(map_lock_);
  auto it = m_MediaThreadInfoMap.find(fileId);
  if (it == m_MediaThreadInfoMap.end()) return kFileErrNoRecord;
  if (out != nullptr) *out = it->second;
  return 0;
}

int TFILEClient::MediaThreadInfoMapErase(uint32_t fileId) {
  if (closed_) {
    FC_LOG_ERR("g_pTFILEClient is NULL");
    return kFileErrArgument;
  }
  size_t size;
  {
    std::lock_guard<std::mutex> guard(map_lock_);
    m_MediaThreadInfoMap.erase(fileId);
    size = m_MediaThreadInfoMap.size();
  }
  FC_LOG_INFO("m_MediaThreadInfoMap.size()=%d", static_cast<int>(size));
  return 0;
}

int TFILEClient::GetProcessStatus(uint32_t fileId, int* out) const {
  if (closed_) return kFileErrArgument;
  std::lock_guard<std::mutex> guard(map_lock_);
  auto it = m_MediaThreadInfoMap.find(fileId);
  if (it == m_MediaThreadInfoMap.end()) return kFileErrNoRecord;
  if (out != nullptr) *out = it->second.processStatus;
  return 0;
}

int TFILEClient::SetProcessStatus(uint32_t fileId, int value) {
  if (closed_) return kFileErrArgument;
  std::lock_guard<std::mutex> guard(map_lock_);
  auto it = m_MediaThreadInfoMap.find(fileId);
  if (it == m_MediaThreadInfoMap.end()) return kFileErrNoRecord;
  it->second.processStatus = value;
  return 0;
}

void TFILEClient::ClearMediaThreadInfoMap() {
  std::lock_guard<std::mutex> guard(map_lock_);
  m_MediaThreadInfoMap.clear();
}

size_t TFILEClient::MediaThreadInfoMapSize() const {
  std::lock_guard<std::mutex> guard(map_lock_);
  return m_MediaThreadInfoMap.size();
}

uint32_t TFILEClient::NextFileId() {
  uint32_t id = 0;
  WithCore([&](ServiceCore* core) {
    if (core->serviceManager() != nullptr) id = core->parlix_getTcpMsgId();
  });
  while (id == 0) id = ++next_serial_;
  return id;
}

int TFILEClient::StopAllTransfers() {
  FC_LOG_INFO("StopAllTransfers");
  big_->StopAllUploads();
  std::lock_guard<std::mutex> guard(map_lock_);
  for (auto& entry : m_MediaThreadInfoMap) entry.second.processStatus = 0;
  return 0;
}

int TFILEClient::StopTransfer(uint32_t fileId) {
  const int ret = SetProcessStatus(fileId, 0);
  FC_LOG_INFO("StopTransfer,fileId=%u,ret=%d", fileId, ret);
  return ret;
}

int TFILEClient::QueueOperation(uint32_t* id, MediaThreadInfo info, unsigned (*proc)(void*), int rest_kind) {
  if (id == nullptr) return kFileErrArgument;
  info.processStatus = 1;
  if (*id == 0) *id = NextFileId();
  const int inserted = MediaThreadInfoMapInsert(*id, info);
  if (inserted != 0) {
    FC_LOG_ERR("MediaThreadInfoMapInsert ret=%d,fileId=%u", inserted, *id);
    return inserted;
  }
  auto* param = new TransferThreadParam;
  param->fileId = *id;
  param->client = this;
  param->keep = shared_from_this();
  param->restKind = rest_kind;
  std::function<bool(std::function<void()>)> starter;
  {
    std::lock_guard<std::mutex> guard(SeamLock());
    starter = ThreadStarter();
  }
  bool started;
  if (starter) {
    // A start that failed leaves the parameter to us; one that started owns
    // it through the function.
    // A start dropped without running frees the parameter with its last
    // copy and, like a start that failed, leaves no record behind (a closing
    // client would otherwise wait for it).
    struct Owned {
      std::atomic<TransferThreadParam*> param{nullptr};
      ~Owned() {
        TransferThreadParam* unrun = param.load();
        if (unrun != nullptr && unrun->keep) unrun->keep->MediaThreadInfoMapErase(unrun->fileId);
        delete unrun;
      }
    };
    auto owned = std::make_shared<Owned>();
    owned->param = param;
    started = starter([proc, owned] {
      if (TransferThreadParam* p = owned->param.exchange(nullptr)) proc(p);
    });
    if (!started) delete owned->param.exchange(nullptr);
  } else {
    std::thread thread = CreateKubThread(param, proc, 0);
    started = thread.joinable();
    if (started) {
      thread.detach();
    } else {
      delete param;
    }
  }
  if (!started) {
    FC_LOG_ERR("CreateKubThread failed,fileId=%u", *id);
    MediaThreadInfoMapErase(*id);
    return kFileErrArgument;
  }
  return 0;
}

void TFILEClient::onAsynUploadBigFile(uint32_t fileId) { big_->onAsynUploadBigFile(fileId); }

// --- log upload and configuration download ---

void TFILEClient::SetLogUploadTransport(LogUploadTransport transport) {
  std::lock_guard<std::mutex> guard(hooks_lock_);
  log_transport_ = std::move(transport);
}

int TFILEClient::AsynUploadLogFile(uint32_t* id, const char* url, const char* file, const char* company_id,
                                   const char* company_password) {
  FC_LOG_INFO("url=%s,file=%s", SafeCString(url), SafeCString(file));
  if (file == nullptr || file[0] == '\0') return kFileErrArgument;
  LogUploadTransport transport;
  {
    std::lock_guard<std::mutex> guard(hooks_lock_);
    transport = log_transport_;
  }
  uint32_t local = 0;
  uint32_t* serial = id != nullptr ? id : &local;
  if (transport) {
    if (*serial == 0) *serial = NextFileId();
    return transport(*serial, file, company_id != nullptr ? company_id : "");
  }
  MediaThreadInfo info;
  CopyText(info.media.fileUrl, url);
  CopyText(info.media.fileName, file);
  CopyText(info.media.companyId, company_id);
  CopyText(info.media.companyPwd, company_password);
  return QueueOperation(serial, std::move(info), &DoUploadLogFileProc, 0);
}

void TFILEClient::SetConfigDownloadTransport(ConfigDownloadTransport transport) {
  std::lock_guard<std::mutex> guard(hooks_lock_);
  download_transport_ = std::move(transport);
}

// --- signatures ---

std::string TFILEClient::LocalTimeStamp() {
  std::function<std::time_t()> clock;
  {
    std::lock_guard<std::mutex> guard(SeamLock());
    clock = Clock();
  }
  const std::time_t now = clock ? clock() : std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  return stamp;
}

void TFILEClient::MakeFileSig(const std::string& id, const std::string& secret, std::string* sig,
                              std::string* stamp) {
  if (stamp != nullptr) *stamp = LocalTimeStamp();
  if (sig != nullptr) *sig = Md5HexDigest(id + secret, true);
}

void TFILEClient::MakeAccessSig(const std::string& id, const std::string& secret, std::string* sig,
                                std::string* authorization) {
  const std::string stamp = LocalTimeStamp();
  if (sig != nullptr) *sig = Md5HexDigest(id + secret + stamp, true);
  if (authorization != nullptr) *authorization = Base64Text(id + ":" + stamp);
}

void TFILEClient::MakeRestSig(const std::string& id, const std::string& secret, std::string* sig,
                              std::string* authorization) {
  MakeAccessSig(id, secret, sig, authorization);
}

// --- answers ---

const cJSON* FindAnswerMember(const cJSON* object, const char* name) {
  if (object == nullptr || name == nullptr || !cJSON_IsObject(object)) return nullptr;
  // cJSON's plain lookup ignores case.
  return cJSON_GetObjectItem(object, name);
}

namespace {
// A member's value for a trace line (its first 64 bytes), numbers as %g.
std::string TraceMember(const cJSON* object, const char* name) {
  const cJSON* item = FindAnswerMember(object, name);
  if (item == nullptr || !cJSON_IsNumber(item)) return AnswerMemberText(object, name).substr(0, 64);
  char text[32];
  std::snprintf(text, sizeof text, "%g", item->valuedouble);
  return text;
}
}  // namespace

bool AnswerMemberFits(const cJSON* object, const char* name, int64_t* out, int64_t absent) {
  const cJSON* item = FindAnswerMember(object, name);
  if (item == nullptr) {
    *out = absent;
    return true;
  }
  *out = 0;
  if (cJSON_IsString(item) && item->valuestring != nullptr) {
    // A decimal integer, blanks around it allowed: "fail", "" or "0x1F"
    // are no number, nor is text beyond 64 bits.
    const char* text = item->valuestring;
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text, &end, 10);
    if (errno == ERANGE || end == text) return false;
    while (std::isspace(static_cast<unsigned char>(*end))) ++end;
    if (*end != '\0') return false;
    *out = value;
    return true;
  }
  // A JSON number that is an integer within 64 bits; null, true, an object
  // or 0.5 is no result.
  int64_t value = 0;
  if (!JsonNumberAs(item, &value) || static_cast<double>(value) != item->valuedouble) return false;
  *out = value;
  return true;
}

int64_t AnswerMemberNumber(const cJSON* object, const char* name, int64_t absent) {
  int64_t value = 0;
  AnswerMemberFits(object, name, &value, absent);
  return value;
}

int AnswerStatusCode(const cJSON* object, int absent) {
  int64_t value = 0;
  if (!AnswerMemberFits(object, "statusCode", &value, absent) || value < std::numeric_limits<int32_t>::min() ||
      value > std::numeric_limits<int32_t>::max()) {
    FC_LOG_ERR("statusCode=%s is no result", TraceMember(object, "statusCode").c_str());
    return kFileErrJson;
  }
  return static_cast<int>(value);
}

bool AnswerMemberOffset(const cJSON* object, const char* name, uint64_t* out, uint64_t absent) {
  int64_t value = 0;
  if (FindAnswerMember(object, name) == nullptr) {
    *out = absent;
    return true;
  }
  if (!AnswerMemberFits(object, name, &value) || value < 0) {
    FC_LOG_ERR("%s=%s is no offset", name, TraceMember(object, name).c_str());
    return false;
  }
  *out = static_cast<uint64_t>(value);
  return true;
}

std::string AnswerMemberText(const cJSON* object, const char* name) {
  const cJSON* item = FindAnswerMember(object, name);
  if (item == nullptr) return {};
  if (cJSON_IsString(item) && item->valuestring != nullptr) return item->valuestring;
  int64_t value = 0;
  if (JsonNumberAs(item, &value)) {
    char text[32];
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
    return text;
  }
  return {};
}

// --- connections and exchanges ---

TFILEClient::ProxySettings TFILEClient::proxy() const {
  {
    std::lock_guard<std::mutex> guard(hooks_lock_);
    if (proxy_override_) return *proxy_override_;
  }
  ProxySettings settings;
  WithCore([&](ServiceCore* core) {
    const ServiceCore::ProxySettings p = core->proxySettings();
    settings.host = p.host;
    settings.port = p.port;
    settings.authType = p.authType;
    settings.user = p.user;
    settings.password = p.password;
    settings.proxyType = p.proxyType;
  });
  return settings;
}

std::unique_ptr<Vrq_THttpClient> TFILEClient::OpenConnection(const std::string& host, int port, bool tls,
                                                              int timeout_sec, bool keep_nagle, bool allow_proxy,
                                                              int* ret, uint64_t deadline_ms) {
  const ProxySettings through = allow_proxy ? proxy() : ProxySettings();
  const bool via_proxy = !through.host.empty();
  auto client = std::make_unique<Vrq_THttpClient>(via_proxy ? through.host.c_str() : host.c_str(),
                                                  via_proxy ? through.port : port, tls);
  client->SetDeadline(deadline_ms);
  if (via_proxy && tls) client->SetTlsTunnelTarget(host.c_str());
  if (!client->SynHttpSetup(AF_INET, SOCK_STREAM, IPPROTO_TCP, timeout_sec, -1, keep_nagle)) {
    FC_LOG_ERR("SynHttpSetup failed,server=%s,port=%d,error=%s", host.c_str(), port, client->errorMsg().c_str());
    // A set-up cut off by the exchange's deadline is its time-out.
    *ret = client->expired() ? kFileErrTimeout : kFileErrConnect;
    return nullptr;
  }
  if (via_proxy) {
    const int tunnel = connectSocks5(client.get(), host.c_str(), port);
    if (tunnel != 0) {
      *ret = tunnel;
      return nullptr;
    }
    if (tls && !client->StartTls()) {
      FC_LOG_ERR("StartTls failed,server=%s,port=%d,error=%s", host.c_str(), port, client->errorMsg().c_str());
      *ret = client->expired() ? kFileErrTimeout : kFileErrConnect;
      return nullptr;
    }
  }
  *ret = 0;
  return client;
}

int TFILEClient::RestExchange(const std::string& host, int port, bool tls, const THttpRequest& request,
                              THttpResponse* response, bool allow_proxy, int timeout_sec, bool send_checked) {
  std::string bytes;
  if (request.Encode(&bytes) != 0) return kFileErrCompose;
  return RestExchangeBytes(host, port, tls, bytes, response, allow_proxy, timeout_sec, send_checked);
}

int TFILEClient::RestExchangeBytes(const std::string& host, int port, bool tls, const std::string& bytes,
                                   THttpResponse* response, bool allow_proxy, int timeout_sec, bool send_checked) {
  int ret = 0;
  const int limit_sec = timeout_sec > 0 ? timeout_sec : DefaultTimeOutSec();
  // The time-out bounds the whole exchange, not only each silence: these
  // requests are small, and sign-in waits on them.
  const uint64_t deadline = Vrq_THttpClient::ClockMs() + static_cast<uint64_t>(limit_sec) * 1000;
  auto client = OpenConnection(host, port, tls, limit_sec, true, allow_proxy, &ret, deadline);
  if (!client) return ret;
  // A lost connection shows in the answer.
  if (client->sendHttpRequestData(bytes.data(), static_cast<int64_t>(bytes.size())) != 0) {
    FC_LOG_ERR("sendHttpRequestData failed,server=%s,port=%d", host.c_str(), port);
    if (send_checked) return kFileErrSend;
  }
  const int received = client->recvHttpResponse(response, 0);
  if (received == 0) return 0;
  if (received == kHttpRecvClosed) return kFileErrClosed;
  if (received == kHttpRecvTimeout) return kFileErrTimeout;
  FC_LOG_ERR("recvHttpResponse ret=%d,server=%s,port=%d", received, host.c_str(), port);
  return kFileErrReceive;
}

int TFILEClient::recvResponseData(Vrq_THttpClient* client, THttpResponse* response, uint32_t fileId) {
  if (client == nullptr || response == nullptr) return -1;
  const int ret = client->recvHttpResponse(response, 0);
  if (ret == 0) {
    const int status = response->GetStatusCode();
    if (status == 200) return 0;
    FC_LOG_ERR("response.GetStatusCode()=%d,msgId=%u", status, fileId);
    return status == 0 ? kFileErrStatus : status;
  }
  if (ret == kHttpRecvClosed || ret == kHttpRecvTimeout) {
    FC_LOG_ERR("ret=%d,fileId=%u", ret, fileId);
    return ret == kHttpRecvClosed ? kFileErrClosed : kFileErrTimeout;
  }
  return kFileErrReceive;
}

// --- test seams ---

void TFILEClient::SetClockForTest(std::function<std::time_t()> now) {
  std::lock_guard<std::mutex> guard(SeamLock());
  Clock() = std::move(now);
}

void TFILEClient::SetThreadStarterForTest(std::function<bool(std::function<void()>)> starter) {
  std::lock_guard<std::mutex> guard(SeamLock());
  ThreadStarter() = std::move(starter);
}

void TFILEClient::SetDrainPollsForTest(int polls) { g_drainPolls = polls; }

int TFILEClient::DefaultTimeOutSec() { return g_defaultTimeOutSec; }

int TFILEClient::TransferTimeOutSec() { return g_transferTimeOutSec; }

void TFILEClient::SetTransferTimeOut(int seconds) {
  g_transferTimeOutSec = seconds > 0 ? seconds : TransferTimeOutSetting();
}

uint64_t TFILEClient::TransferDeadlineMs() {
  return Vrq_THttpClient::ClockMs() + static_cast<uint64_t>(Vrq_THttpClient::ConnectTimeoutMs()) +
         static_cast<uint64_t>(TransferTimeOutSec()) * 1000;
}

int TFILEClient::TimeOutOr(const Vrq_THttpClient* client, int ret) {
  return ret != 0 && client != nullptr && client->expired() ? kFileErrTimeout : ret;
}

void TFILEClient::SetDefaultTimeOutForTest(int seconds) {
  g_defaultTimeOutSec = seconds > 0 ? seconds : kDefaultTimeOutSec;
}

void TFILEClient::SetProxyForTest(const ProxySettings* settings) {
  std::lock_guard<std::mutex> guard(hooks_lock_);
  proxy_override_ = settings != nullptr ? std::make_unique<ProxySettings>(*settings) : nullptr;
}

}  // namespace vantor
