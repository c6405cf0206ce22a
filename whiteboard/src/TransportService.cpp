#include "TransportService.h"

#include <cjson/cJSON.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "FileService.h"
#include "HttpClient.h"
#include "HttpMessage.h"
#include "ServiceManage.h"
#include "TavlaCallbackInterface.h"
#include "TcpTransportCore.h"
#include "utility/PrintLog.h"

namespace tavla {
namespace {

std::mutex g_instanceLock;
std::unique_ptr<TransportService> g_instance;
std::atomic<TransportService*> g_current{nullptr};
TransportServiceTimings g_timings;

const char* const kListKeys[TransportService::kServerTypes] = {"restServers", "roomServers", "fileServers"};

struct JsonDoc {
  explicit JsonDoc(cJSON* r) : root(r) {}
  ~JsonDoc() { cJSON_Delete(root); }
  JsonDoc(const JsonDoc&) = delete;
  JsonDoc& operator=(const JsonDoc&) = delete;
  cJSON* root;
};

}  // namespace

TransportServiceTimings& CurrentTransportServiceTimings() { return g_timings; }

TransportService* TransportService::getInstance() {
  if (TransportService* current = g_current.load(std::memory_order_acquire)) return current;
  std::lock_guard<std::mutex> hold(g_instanceLock);
  if (!g_instance) {
    g_instance.reset(new TransportService());
    g_current.store(g_instance.get(), std::memory_order_release);
  }
  return g_instance.get();
}

void TransportService::destroyInstance() {
  std::lock_guard<std::mutex> hold(g_instanceLock);
  g_current.store(nullptr, std::memory_order_release);
  g_instance.reset();
}

// ---- life cycle ----

int TransportService::init() {
  // The core never writes trace lines, so tmTraceFunc is not handed to it.
  const int ret = tmTransportInit(&TransportService::onTcpConnectErr, &TransportService::tmOnMessage, nullptr,
                                  &TransportService::onTcpConnectOK);
  TAVLA_LOG(kLogTrace, "transportInit,ret=%d", ret);
  return ret;
}

void TransportService::uninit() {
  TAVLA_LOG(kLogInfo, "TransportService::uninit()");
  tmCloseAll();
  tmTransportQuit();
  std::lock_guard<std::mutex> hold(lock_);
  for (int type = 0; type < kServerTypes; ++type) {
    m_servers[type].clear();
    m_curServer[type].clear();
  }
  m_curRest.clear();
  curRoomServer_.clear();
}

void TransportService::tmCloseAll() { tavla::tmCloseAll(); }

// ---- server lists ----

int TransportService::ServerAddrInit(const char* serverAddrsJson) {
  tmCloseAll();
  {
    std::lock_guard<std::mutex> hold(lock_);
    m_curRest.clear();
  }
  const int ret = parseServerJson(serverAddrsJson, 1);
  // A list without file servers leaves none: the earlier list's is gone.
  if (chooseFileServer(-1) != 0) FileService::getInstance()->SetServerAddr("", 0);
  return ret;
}

int TransportService::parseServerJson(const char* json, int replace) {
  if (json == nullptr) {
    TAVLA_LOG(kLogError, "Error: serverAddr_json is NULL");
    return -1;
  }
  JsonDoc doc(cJSON_Parse(json));
  if (doc.root == nullptr) {
    TAVLA_LOG(kLogError, "parse serveraddr json fail, %s", json);
    return -1;
  }
  // Every key is loaded; the first refused list is what the caller hears.
  int result = 0;
  for (int type = 0; type < kServerTypes; ++type) {
    const int ret = doParseServerJson(doc.root, kListKeys[type], type, replace);
    if (ret == -1) TAVLA_LOG(kLogDebug, "no '%s' item in json, %s", kListKeys[type], json);
    if (ret != 0 && ret != -1 && result == 0) result = ret;
  }
  if (doParseCurServerJson(doc.root, "curRoomServers", kRoomServer, replace) == -1)
    TAVLA_LOG(kLogDebug, "no 'curRoomServers' item in json, %s", json);
  if (doParseCurServerJson(doc.root, "curFileServers", kFileServer, replace) == -1)
    TAVLA_LOG(kLogDebug, "no 'curFileServers' item in json, %s", json);
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (replace != 0 || m_curRest.empty()) {
      const cJSON* rest = cJSON_GetObjectItemCaseSensitive(doc.root, "curRestServer");
      if (cJSON_IsString(rest) && rest->valuestring != nullptr) m_curRest = rest->valuestring;
    } else {
      TAVLA_LOG(kLogDebug, "replace is 0, and current m_curRest has value");
    }
  }
  return result;
}

int TransportService::doParseServerJson(const cJSON* root, const char* key, int type, int replace) {
  if (root == nullptr || key == nullptr) {
    TAVLA_LOG(kLogError, "pRoot==NULL||key==NULL");
    return -1;
  }
  if (!ValidType(type)) {
    TAVLA_LOG(kLogError, "invalid server type[%d]", type);
    return -1;
  }
  std::unique_lock<std::mutex> hold(lock_);
  if (replace == 0 && !m_servers[type].empty()) {
    TAVLA_LOG(kLogDebug, "replace is 0, and current m_servers[%d] has value", type);
    return 0;
  }
  if (replace != 0) {
    m_servers[type].clear();
    m_curServer[type].clear();
  }
  const cJSON* list = cJSON_GetObjectItemCaseSensitive(root, key);
  if (list == nullptr) return 0;
  if (!cJSON_IsArray(list) || cJSON_GetArraySize(list) < 1) {
    TAVLA_LOG(kLogError, "Error RoomServer ip is NULL");
    return kErrServerList;
  }
  const int count = cJSON_GetArraySize(list);
  for (int i = 0; i < count; ++i) {
    const cJSON* item = cJSON_GetArrayItem(list, i);
    if (item == nullptr) {
      TAVLA_LOG(kLogError, "pArrayItem is NULL");
      return kErrServerList;
    }
    if (!cJSON_IsString(item) || item->valuestring == nullptr) {
      TAVLA_LOG(kLogError, "pArrayItem->valuestring is NULL");
      return kErrServerList;
    }
    m_servers[type].push_back(ServerNode{1, item->valuestring});
    TAVLA_LOG(kLogTrace, "insert i=%d, type=%d, host=%s", i, type, item->valuestring);
  }
  if (LogThreshold() <= kLogTrace) {
    TAVLA_LOG(kLogTrace, "test_traverse_servers result:");
    for (const ServerNode& node : m_servers[kRoomServer]) {
      if (node.valid != 0)
        TAVLA_LOG(kLogTrace, "roomserver_node:%s", node.host.c_str());
      else
        TAVLA_LOG(kLogTrace, "gItr->isValid == 0, host=%s", node.host.c_str());
    }
  }
  return 0;
}

int TransportService::doParseCurServerJson(const cJSON* root, const char* key, int type, int replace) {
  if (root == nullptr || key == nullptr) return -1;
  if (!ValidType(type)) {
    TAVLA_LOG(kLogError, "invalid server type[%d]", type);
    return -1;
  }
  std::lock_guard<std::mutex> hold(lock_);
  if (replace == 0 && !m_curServer[type].empty()) {
    TAVLA_LOG(kLogDebug, "replace is 0, and current m_curServer[%d] has value", type);
    return 0;
  }
  const cJSON* list = cJSON_GetObjectItemCaseSensitive(root, key);
  if (list == nullptr) return 0;
  // A key an entry leaves out keeps the value of the entry before it.
  int64_t roomId = -1;
  std::string server;
  const cJSON* entry = nullptr;
  cJSON_ArrayForEach(entry, list) {
    const cJSON* id = cJSON_GetObjectItemCaseSensitive(entry, "roomId");
    if (cJSON_IsNumber(id)) {
      // Room ids are 64-bit, where valueint stops at 32; one past int64 is no id.
      constexpr double kEnd = 9223372036854775808.0;
      roomId = id->valuedouble >= -kEnd && id->valuedouble < kEnd ? static_cast<int64_t>(id->valuedouble) : -1;
    }
    const cJSON* host = cJSON_GetObjectItemCaseSensitive(entry, "server");
    if (cJSON_IsString(host) && host->valuestring != nullptr) server = host->valuestring;
    if (roomId > 0 && !server.empty()) m_curServer[type][roomId] = server;
  }
  return 0;
}

int TransportService::getIpPort(const std::string& hostPort, std::string& ip, int& port) {
  std::vector<std::string> parts;
  size_t from = 0;
  for (size_t at; (at = hostPort.find(':', from)) != std::string::npos; from = at + 1)
    parts.push_back(hostPort.substr(from, at - from));
  parts.push_back(hostPort.substr(from));
  if (parts.size() != 2) {
    TAVLA_LOG(kLogError, "wrong server format, %s, size: %d", hostPort.c_str(), static_cast<int>(parts.size()));
    return -1;
  }
  ip = parts[0];
  port = std::atoi(parts[1].c_str());
  return 0;
}

int TransportService::getNextServerNode(int type, const std::string& failedHost, std::string& out, int64_t roomId) {
  if (!ValidType(type)) {
    TAVLA_LOG(kLogDebug, "invalid server type[%d]", type);
    return -1;
  }
  std::string chosen;
  {
    std::lock_guard<std::mutex> hold(lock_);
    for (ServerNode& node : m_servers[type]) {
      if (!failedHost.empty() && node.host == failedHost) node.valid = 0;
    }
    for (const ServerNode& node : m_servers[type]) {
      if (node.valid == 0) continue;
      chosen = node.host;
      break;
    }
    if (chosen.empty()) return -1;
    if (type == kRestServer) m_curRest = chosen;
    if (type != kRestServer && roomId >= 0) m_curServer[type][roomId] = chosen;
  }
  out = chosen;
  if (type == kFileServer) HandFileServer(chosen);
  return 0;
}

bool TransportService::HandFileServer(const std::string& hostPort) {
  std::string ip;
  int port = 0;
  if (getIpPort(hostPort, ip, port) != 0) return false;
  TAVLA_LOG(kLogDebug, "will set file server address");
  FileService::getInstance()->SetServerAddr(ip, port);
  return true;
}

int TransportService::getRoomServer(int64_t roomId, int& connectMode, std::string& hostPort) {
  if (roomId < 0) {
    connectMode = -2;
    const int ret = getNextServerNode(kRoomServer, "", hostPort, roomId);
    std::lock_guard<std::mutex> hold(lock_);
    curRoomServer_ = ret == 0 ? hostPort : std::string();
    return ret;
  }
  hostPort = curServerOf(kRoomServer, roomId);
  if (hostPort.empty()) {
    connectMode = -2;
    return getNextServerNode(kRoomServer, "", hostPort, roomId);
  }
  connectMode = -1;
  return 0;
}

int TransportService::chooseFileServer(int64_t roomId) {
  std::string hostPort = roomId >= 0 ? curServerOf(kFileServer, roomId) : std::string();
  if (hostPort.empty()) return getNextServerNode(kFileServer, "", hostPort, roomId);
  return HandFileServer(hostPort) ? 0 : -1;
}

int TransportService::getRestServer(std::string& hostPort) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (!m_curRest.empty()) {
      hostPort = m_curRest;
      return 0;
    }
  }
  return getNextServerNode(kRestServer, "", hostPort, -1);
}

void TransportService::recordRoomServer(int64_t roomId) {
  std::lock_guard<std::mutex> hold(lock_);
  if (roomId < 0 || curRoomServer_.empty()) return;
  m_curServer[kRoomServer][roomId] = curRoomServer_;
}

std::string TransportService::curServerOf(int type, int64_t roomId) const {
  std::lock_guard<std::mutex> hold(lock_);
  const auto it = m_curServer[type].find(roomId);
  return it != m_curServer[type].end() ? it->second : std::string();
}

std::vector<ServerNode> TransportService::servers(int type) const {
  if (!ValidType(type)) return {};
  std::lock_guard<std::mutex> hold(lock_);
  return m_servers[type];
}

std::map<int64_t, std::string> TransportService::curServers(int type) const {
  if (!ValidType(type)) return {};
  std::lock_guard<std::mutex> hold(lock_);
  return m_curServer[type];
}

std::string TransportService::curRest() const {
  std::lock_guard<std::mutex> hold(lock_);
  return m_curRest;
}

std::string TransportService::currentRoomServer() const {
  std::lock_guard<std::mutex> hold(lock_);
  return curRoomServer_;
}

// ---- room requests and keep-alives ----

int TransportService::tmSendRoomReq(const uint8_t* frame, int length, int64_t roomId) {
  int connectMode = -1;
  std::string tried;
  int ret = getRoomServer(roomId, connectMode, tried);
  if (ret != 0) return ret;
  std::string ip;
  int port = 0;
  if (getIpPort(tried, ip, port) != 0) return -1;
  int result = -1;
  for (int i = 0;;) {
    if (i > 1) {
      if (roomId != -1) return result;
      // A create moves on to the next room server.
      i = 0;
      std::string next;
      if (getNextServerNode(kRoomServer, tried, next, -1) != 0) return -1;
      if (getIpPort(next, ip, port) != 0) return -1;
      tried = next;
      {
        std::lock_guard<std::mutex> hold(lock_);
        curRoomServer_ = next;
      }
      TAVLA_LOG(kLogInfo, "tmSendRoomReq: next room server %s", next.c_str());
      std::this_thread::sleep_for(g_timings.nextRoomServerPause);
    }
    result = tmSendFrame(frame, length, ip.c_str(), port, connectMode);
    ++i;
    if (result == 0) return 0;
  }
}

int TransportService::tmSendKeepAlive(int64_t roomId, int onlyWhenDue) {
  if (!keepAlive_.load()) {
    TAVLA_LOG(kLogDebug, "tmSendKeepAlive Error: Keeplive Status is Stop");
    return -1;
  }
  if (roomId <= 0) {
    TAVLA_LOG(kLogDebug, "tmSendKeepAlive Error: roomId is %lld", static_cast<long long>(roomId));
    return -1;
  }
  std::string ip;
  int port = 0;
  if (getIpPort(curServerOf(kRoomServer, roomId), ip, port) != 0) {
    TAVLA_LOG(kLogDebug, "getIpPort Error: ret == -1");
    return -1;
  }
  return tmKeepAliveTick(ip.c_str(), port, onlyWhenDue);
}

void TransportService::tmStartNetwork(int64_t roomId) {
  TAVLA_LOG(kLogDebug, "tmStartNetwork(%lld)", static_cast<long long>(roomId));
  if (roomId <= 0) {
    TAVLA_LOG(kLogError, "tmStartNetwork(%lld) Error: roomId<=0", static_cast<long long>(roomId));
    return;
  }
  ServiceManage::getInstance()->curRoomId = roomId;
  keepAlive_ = true;
  tmSendKeepAlive(roomId, 0);
}

void TransportService::tmStopNetwork() {
  TAVLA_LOG(kLogTrace, "tmStopNetwork()");
  tmCloseAll();
  keepAlive_ = false;
  ServiceManage::getInstance()->curRoomId = -1;
}

void TransportService::tmReinitConnection() {
  TAVLA_LOG(kLogDebug, "tmReinitConnection()");
  tmCloseAll();
  tmSendKeepAlive(ServiceManage::getInstance()->curRoomId.load(), 0);
}

// ---- REST login ----

int TransportService::connectRestServer(HttpClient* client) {
  if (client == nullptr) return -1;
  for (int attempt = 0; attempt < kRestConnectTries; ++attempt) {
    if (client->SynHttpSetup()) {
      TAVLA_LOG(kLogInfo, "connect to rest server success");
      return 0;
    }
    TAVLA_LOG(kLogError, "connect to rest server failed, retry");
  }
  std::this_thread::sleep_for(g_timings.restConnectFailPause);
  return -1;
}

int TransportService::syncRestRequest(const char* body, int64_t roomId) {
  if (body == nullptr) {
    TAVLA_LOG(kLogError, "bad parameter: reqContent is null");
    return -1;
  }
  std::string rest = curRest();
  if (rest.empty()) getRestServer(rest);

  const size_t bodyLength = std::strlen(body);
  std::vector<char> buffer(bodyLength + kRestHeadRoom);
  std::unique_ptr<HttpClient> client;
  for (;;) {
    std::string ip;
    int port = 0;
    if (getIpPort(rest, ip, port) != 0) return kErrRestBadServer;
    client = std::make_unique<HttpClient>(ip, port);
    if (connectRestServer(client.get()) == 0) break;
    client.reset();
    std::string next;
    if (getNextServerNode(kRestServer, rest, next, roomId) != 0) return kErrRestNoServer;
    rest = next;
  }

  HttpRequest request;
  request.SetMethod(kHttpGet);
  const std::string url = "http://" + rest + "/rest/auth";
  request.SetUri(url.c_str());
  request.SetHost(rest.c_str());
  request.SetContentType("application/json");
  request.SetData(body, static_cast<int64_t>(bodyLength));
  int length = 0;
  if (request.SerializeText(buffer.data(), buffer.size(), &length) != 0) return kErrRestSerialise;

  client->sendHttpRequestData(buffer.data(), static_cast<size_t>(length));
  HttpResponse response;
  const int recvRet = client->recvHttpResponse(response);
  TAVLA_LOG(kLogInfo, "syncLogin response.GetContentData()=%s", response.GetContentData().c_str());
  const int status = response.GetStatusCode();
  if (status == 200) {
    const int ret = ParseRestResp(response.GetContentData().c_str());
    TAVLA_LOG(kLogDebug, "ParseRestResp ret=%d", ret);
    return ret;
  }
  if (status == -1) {
    TAVLA_LOG(kLogError, "syncLogin response.GetStatusCode()=%d, recvRet=%d", status, recvRet);
    if (recvRet == -20) return kErrRestNoAnswer;
    if (recvRet == -22) return kErrRestTooLong;
    return kErrRestStatus;
  }
  TAVLA_LOG(kLogError, "syncLogin response.GetStatusCode()=%d", status);
  return kErrRestStatus;
}

int TransportService::ParseRestResp(const char* json) {
  TAVLA_LOG(kLogDebug, "ParseRestResp Response");
  if (json == nullptr) return -1;
  JsonDoc doc(cJSON_Parse(json));
  if (doc.root == nullptr) {
    TAVLA_LOG(kLogError, "failed parse json: %s", json);
    return kErrRestNotJson;
  }
  int statusCode = 0;
  const cJSON* code = cJSON_GetObjectItemCaseSensitive(doc.root, "statusCode");
  if (code == nullptr) {
    TAVLA_LOG(kLogError, "no statusCode!!");
  } else if (cJSON_IsString(code) && code->valuestring != nullptr) {
    statusCode = static_cast<int>(std::strtol(code->valuestring, nullptr, 10));
  } else if (cJSON_IsNumber(code)) {
    statusCode = code->valueint;
  } else {
    // Neither a text nor a number: not a login answer.
    TAVLA_LOG(kLogError, "failed parse json: %s", json);
    return kErrRestNotJson;
  }
  if (statusCode != 0) {
    TAVLA_LOG(kLogError, "statusCode: %d", statusCode);
    return statusCode;
  }
  const int ret = doParseServerJson(doc.root, "roomServers", kRoomServer, 1);
  if (ret != 0) {
    TAVLA_LOG(kLogError, "no 'roomServers' item in response");
    return ret;
  }
  return 0;
}

// ---- events of the TCP core ----

void TransportService::tmOnMessage(const uint8_t* frame, int length, const char* ip, int port) {
  ServiceManage* svc = ServiceManage::peekInstance();
  if (svc == nullptr) return;
  TAVLA_LOG(kLogDebug, "tmOnMessage,len=%d,address=%s,port=%d", length, ip != nullptr ? ip : "", port);
  svc->putTransportFrame(frame, length);
}

void TransportService::onTcpConnectErr(int reason, const char* address, int port, int authType) {
  const char* host = address != nullptr ? address : "";
  TAVLA_LOG(kLogError, "onConnectErr,reason=%d,address=%s,port=%d,authtype=%d", reason, host, port, authType);
  if (auto slot = g_tavlacbInterface.onTcpConnectError) slot(reason, host, port);
}

void TransportService::onTcpConnectOK(const char* remoteIp, int remotePort, const char* localIp) {
  const char* remote = remoteIp != nullptr ? remoteIp : "";
  TAVLA_LOG(kLogInfo, "onConnectOK,remoteIp=%s,remotePort=%d,localIp=%s", remote, remotePort,
            localIp != nullptr ? localIp : "");
  if (ServiceManage* svc = ServiceManage::peekInstance()) svc->onConnected();
  if (auto slot = g_tavlacbInterface.onTcpConnected) slot(0, remote, remotePort);
}

void TransportService::tmTraceFunc(const char* file, int line, int level, const char* format, va_list args) {
  if (format == nullptr) return;
  char text[kTraceTextBytes];
  std::vsnprintf(text, sizeof text, format, args);
  if (LogThreshold() <= level) PrintLog(file != nullptr ? file : "", line, "tmTraceFunc", level, "%s\n", text);
}

}  // namespace tavla
