// Network checks against a probe server, the upload of their results and
// the access system's probe-server lookup of the network estimate.
#include <arpa/inet.h>
#include <fcntl.h>
#include <httplib.h>
#include <json/json.h>
#include <netdb.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>

#include "Utility/common/Base64.h"
#include "Utility/common/Md5.h"
#include "Utility/common/TraceLog.h"
#include "Utility/common/TraceMask.h"
#include "http/NetCheckAnswer.h"
#include "Utility/common/Utility.h"
#include "http/FileClient.h"
#include "servicecore/ServiceCore.h"

namespace vantor {
namespace {

constexpr int kErrArgument = 171250;
constexpr int kErrConnect = 171251;
constexpr int kErrStatus = 171252;
constexpr int kErrJson = 171253;
constexpr int kErrFile = 171257;
constexpr int kErrSend = 171260;
constexpr int kErrNoBody = 171261;
constexpr int kErrReceive = 171263;
constexpr size_t kProbeBytes = 32;
constexpr size_t kUploadChunk = 10240;
constexpr int kDefaultConnectTimeoutMs = 5000;
constexpr int kReceiveTimeoutSeconds = 20;
constexpr const char* kWobVersion = "vantor v1.0.0.0";

int64_t NowMs() { return static_cast<int64_t>(GetTimeMilliseconds()); }

bool Empty(const char* text) { return text == nullptr || text[0] == '\0'; }

int ConnectTimeoutMs() {
  const int active = g_currentConnectTimeoutMs;
  return active > 0 ? active : kDefaultConnectTimeoutMs;
}

// Outside texts go into request paths escaped, so they name one segment.
std::string EscapeSegment(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// The access system's signature: upper-case MD5 of id, secret and the local
// time stamp; the authorisation is Base64 of id, ":" and the stamp.
void MakeAccessSig(const std::string& id, const std::string& secret, std::string* sig, std::string* authorization) {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  *sig = Md5HexDigest(id + secret + stamp, true);
  const std::string plain = id + ":" + stamp;
  std::string encoded((plain.size() + 2) / 3 * 4 + 1, '\0');
  const int length = Base64Encode(&encoded[0], reinterpret_cast<const unsigned char*>(plain.data()),
                                  static_cast<int>(plain.size()));
  encoded.resize(length > 1 ? static_cast<size_t>(length - 1) : 0);
  *authorization = encoded;
}

std::unique_ptr<httplib::Client> MakeClient(const std::string& host, int port, bool tls) {
  const std::string base = std::string(tls ? "https://" : "http://") + host + ":" + std::to_string(port);
  auto client = std::make_unique<httplib::Client>(base);
  const int connect_ms = ConnectTimeoutMs();
  client->set_connection_timeout(connect_ms / 1000, (connect_ms % 1000) * 1000);
  client->set_read_timeout(kReceiveTimeoutSeconds, 0);
  client->set_write_timeout(kReceiveTimeoutSeconds, 0);
  return client;
}


// A TCP connection to host and port within the active connect time-out;
// -1 when none can be made.
int ConnectProbe(const std::string& host, int port) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || found == nullptr) return -1;
  const int fd = socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC, found->ai_protocol);
  if (fd < 0) {
    freeaddrinfo(found);
    return -1;
  }
  const int flags = fcntl(fd, F_GETFL, 0);
  fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  int rc = connect(fd, found->ai_addr, found->ai_addrlen);
  freeaddrinfo(found);
  if (rc != 0 && errno == EINPROGRESS) {
    pollfd p{fd, POLLOUT, 0};
    rc = poll(&p, 1, ConnectTimeoutMs()) == 1 ? 0 : -1;
    int error = 0;
    socklen_t length = sizeof error;
    if (rc == 0 && (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)) rc = -1;
  }
  if (rc != 0) {
    close(fd);
    return -1;
  }
  fcntl(fd, F_SETFL, flags);
  return fd;
}

}  // namespace

// The answer's "statusCode" (name without regard to case) read from its
// text as a decimal number; 0 when absent or not a text.
int StatusCodeOf(const std::string& body, bool* parsed) {
  Json::Value root;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  try {
    *parsed = reader->parse(body.data(), body.data() + body.size(), &root, &errors) && root.isObject();
  } catch (const std::exception&) {
    *parsed = false;  // refused by the reader, nesting past its limit say
  }
  if (!*parsed) return 0;
  for (const std::string& name : root.getMemberNames()) {
    if (strcasecmp(name.c_str(), "statusCode") != 0) continue;
    const Json::Value& value = root[name];
    return value.isString() ? std::atoi(value.asCString()) : 0;
  }
  return 0;
}

TFILEClient::~TFILEClient() { StopNetChecks(); }

void TFILEClient::StopNetChecks() {
  std::vector<NetCheck> checks;
  {
    std::lock_guard<std::mutex> guard(checks_lock_);
    checks_stopping_ = true;
    checks.swap(checks_);
  }
  for (auto& check : checks) {
    if (check.thread.joinable()) check.thread.join();
  }
  checks_stopping_ = false;
}

int TFILEClient::AsynCheckNetwork(uint32_t* id, int policy, const char* client_ip, const char* host, int port,
                                  int transport, int count, int timeout_ms, int interval_ms) {
  QUV_LOG_INFO("AsynCheckNetwork,policy=%d,clientIp=%s,ip=%s,port=%d,transport=%d,count=%d,timeOut=%d,interval=%d",
               policy, SafeCString(client_ip), SafeCString(host), port, transport, count, timeout_ms, interval_ms);
  if (Empty(host) || count <= 0 || timeout_ms <= 0) return kErrArgument;
  NetCheckRecord record;
  record.host = std::string(host).substr(0, 31);
  record.port = port;
  record.clientIp = Empty(client_ip) ? std::string() : std::string(client_ip).substr(0, 31);
  record.policy = policy;
  uint32_t serial = ++next_serial_;
  if (serial == 0) serial = ++next_serial_;
  if (id != nullptr) *id = serial;
  const int64_t start = NowMs();
  std::lock_guard<std::mutex> guard(checks_lock_);
  if (checks_stopping_) return kErrArgument;
  // Checks that ended are joined here, so a long session keeps no finished
  // threads.
  for (auto it = checks_.begin(); it != checks_.end();) {
    if (*it->done) {
      it->thread.join();
      it = checks_.erase(it);
    } else {
      ++it;
    }
  }
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::thread thread([this, serial, record, count, timeout_ms, interval_ms, start, done] {
    RunNetCheck(serial, record, count, timeout_ms, interval_ms > 0 ? interval_ms : 0, start);
    *done = true;
  });
  checks_.push_back({std::move(thread), done});
  return 0;
}

void TFILEClient::RunNetCheck(uint32_t id, NetCheckRecord record, int count, int timeout_ms, int interval_ms,
                              int64_t start_ms) {
  int result = 0, replies = 0, minimum = 99999999, maximum = -1, average = -1;
  int64_t sum = 0;
  float loss = 0.0f;
  const int fd = ConnectProbe(record.host, record.port);
  if (fd < 0) {
    result = kErrConnect;
  } else {
    std::atomic<bool> stop_sender{false};
    std::thread sender([&] {
      for (int i = 0; i < count && !stop_sender && !checks_stopping_; ++i) {
        char probe[kProbeBytes] = {};
        std::snprintf(probe, sizeof probe, "%u", static_cast<uint32_t>(NowMs() - start_ms));
        send(fd, probe, sizeof probe, MSG_NOSIGNAL);
        for (int waited = 0; waited < interval_ms && !stop_sender && !checks_stopping_; waited += 10) {
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
      }
    });
    const int64_t window = static_cast<int64_t>(timeout_ms) * count;
    const int64_t begin = NowMs();
    std::string pending;
    while (replies < count && !checks_stopping_) {
      const int64_t left = window - (NowMs() - begin);
      if (left <= 0) break;
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left < 100 ? left : 100)) != 1) continue;
      char buffer[kProbeBytes * 4];
      const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      // A closed probe server answers nothing more.
      if (n <= 0) break;
      pending.append(buffer, static_cast<size_t>(n));
      // One reply per whole echoed probe, however the stream cut them.
      while (pending.size() >= kProbeBytes && replies < count) {
        const std::string block(pending.data(), kProbeBytes - 1);
        pending.erase(0, kProbeBytes);
        const long long stamp = std::strtoll(block.c_str(), nullptr, 10);
        const int delay = static_cast<int>(NowMs() - start_ms - stamp);
        ++replies;
        if (delay > 0) sum += delay;
        if (delay < minimum) minimum = delay;
        if (delay > maximum) maximum = delay;
      }
    }
    loss = 1.0f - static_cast<float>(replies) / static_cast<float>(count);
    if (replies > 0) average = static_cast<int>(sum / replies);
    QUV_LOG_INFO("onAsynCheckNetStat,msgId=%u,minDelay=%d,maxDelay=%d,avgdelay=%d,sendcount=%d,revCount=%d,lost=%f,",
                 id, minimum, maximum, average, count, replies, static_cast<double>(loss));
    stop_sender = true;
    sender.join();
    close(fd);
  }
  if (minimum == 99999999) minimum = -1;
  using Fn = void (*)(ServiceCore*, uint32_t, int, float, int, int, int, const void*);
  if (core_ != nullptr) {
    if (auto fn = CoreSlotAs<Fn>(core_->slot(kSlotCheckNetworkStat))) {
      fn(core_, id, result, loss, average, minimum, maximum, &record);
    }
  }
}

int TFILEClient::synUpdateCheckNetResultPath(const char* file, const char* company_id, const char*) {
  if (Empty(file) || Empty(company_id)) return kErrArgument;
  auto in = std::make_shared<std::ifstream>(file, std::ios::binary);
  if (!*in) return kErrFile;
  in->seekg(0, std::ios::end);
  const auto size = static_cast<size_t>(in->tellg());
  in->seekg(0, std::ios::beg);
  const bool tls = core_ != nullptr && core_->fileServerTls();
  const std::string host = serverHost();
  const int port = serverPort();
  if (host.empty()) return kErrConnect;
  auto client = MakeClient(host, port, tls);
  const std::string path = "/2015-03-26/Corp/" + EscapeSegment(company_id) + "/Upload/IpSpeed";
  httplib::Headers headers = {{"Accept", "application/json"}};
  bool send_failed = false;
  auto result = client->Post(
      path, headers, size,
      [in, &send_failed](size_t offset, size_t length, httplib::DataSink& sink) {
        char chunk[kUploadChunk];
        in->clear();
        in->seekg(static_cast<std::streamoff>(offset));
        const size_t want = length < sizeof chunk ? length : sizeof chunk;
        in->read(chunk, static_cast<std::streamsize>(want));
        const auto got = static_cast<size_t>(in->gcount());
        if (got == 0 || !sink.write(chunk, got)) {
          send_failed = true;
          return false;
        }
        return true;
      },
      "application/octet-stream");
  int ret = 0;
  std::string body;
  if (!result) {
    ret = send_failed ? kErrSend : (result.error() == httplib::Error::Connection ? kErrConnect : kErrReceive);
  } else if (result->status != 200) {
    QUV_LOG_ERR("synUpdateCheckNetResultPath,response.GetStatusCode()=%d", result->status);
    ret = kErrStatus;
  } else {
    body = result->body;
    bool parsed = false;
    ret = StatusCodeOf(body, &parsed);
    if (!parsed) ret = kErrJson;
  }
  QUV_LOG_INFO("synUpdateCheckNetResultPath,ret=%d,ContentData()=%s", ret, body.c_str());
  return ret;
}

int TFILEClient::syncEstimateNetwork(const char* host, int port, const char* app_id, const char* token,
                                     const char* user_name, int operate, int32_t ssrc, std::string* answer) {
  QUV_LOG_INFO("ip=%s,port=%d,appId=%s,userName=%s", SafeCString(host), port, SafeCString(app_id),
               SafeCString(user_name));
  if (Empty(app_id) || Empty(user_name) || Empty(host)) return kErrArgument;
  std::string sig, authorization;
  MakeAccessSig(app_id, token != nullptr ? token : "", &sig, &authorization);
  const bool tls = core_ != nullptr && core_->accessServerTls();
  auto client = MakeClient(host, port, tls);
  const std::string path = "/Lumaroom/AppKey/" + EscapeSegment(app_id) + "/AccessSystem/MediaNetProbeServer?sig=" + sig;
  char body[128];
  if (operate == 1) {
    std::snprintf(body, sizeof body, "{\"operate\":\"%d\"}", 1);
  } else {
    std::snprintf(body, sizeof body, "{\"operate\":\"%d\", \"ssrc\":\"%d\"}", 2, ssrc);
  }
  httplib::Headers headers = {
      {"Accept", "application/json"}, {"Authorization", authorization}, {"wob-version", kWobVersion}};
  QUV_LOG_INFO("request=POST %s %s\n", TracePairs(path.c_str()).c_str(), body);
  auto result = client->Post(path, headers, body, "application/json;charset=UTF-8");
  int ret = 0;
  std::string content;
  if (!result) {
    ret = result.error() == httplib::Error::Connection ? kErrConnect : kErrReceive;
  } else if (result->status != 200) {
    QUV_LOG_ERR("response.GetStatusCode()=%d", result->status);
    ret = kErrStatus;
  } else if (result->body.empty()) {
    ret = kErrNoBody;
  } else {
    content = result->body;
    if (answer != nullptr) *answer = content;
  }
  QUV_LOG_INFO("ret=%d,ContentData()=%s", ret, content.c_str());
  return ret;
}

}  // namespace vantor
