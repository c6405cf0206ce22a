// The network check against a probe server, the upload of its results and
// the access system's probe-server lookup of the network estimate.
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <thread>

#include "Utility/common/Utility.h"
#include "http/FileClient.h"
#include "http/FileClientLog.h"
#include "http/FileClientReports.h"
#include "http/FileClientRequests.h"
#include "servicecore/ServiceCore.h"

namespace vantor {
namespace {

constexpr size_t kProbeBytes = 32;
constexpr size_t kUploadChunk = 10240;
constexpr int kNoMinimum = 99999999;

bool Empty(const char* text) { return text == nullptr || text[0] == '\0'; }

uint64_t NowMs() { return GetTimeMilliseconds(); }

}  // namespace

// --- the network check ---

int TFILEClient::AsynCheckNetStat(uint32_t* id, int policy, const char* client_ip, const char* host, int port,
                                  int transport, int count, int timeout_ms, int interval_ms) {
  FC_LOG_INFO("AsynCheckNetStat,policy=%d,clientIp=%s,ip=%s,port=%d,transport=%d,count=%d,timeOut=%d,interval=%d",
              policy, SafeCString(client_ip), SafeCString(host), port, transport, count, timeout_ms, interval_ms);
  if (Empty(host) || count <= 0 || timeout_ms <= 0) return kFileErrArgument;
  MediaThreadInfo info;
  NetCheckInfo& check = info.netCheck;
  CopyText(check.ip, host);
  if (!Empty(client_ip)) CopyText(check.clientIp, client_ip);
  check.port = port;
  check.transport = transport;
  check.count = count;
  check.timeOut = timeout_ms;
  check.sendIntervals = interval_ms;
  check.startTime = NowMs();
  check.uploadPolicy = policy;
  uint32_t fresh = 0;
  const int ret = QueueOperation(&fresh, std::move(info), &DoCheckNetStatProc, 0);
  if (id != nullptr) *id = fresh;
  return ret;
}

unsigned DoCheckNetStatProc(void* param) {
  if (param == nullptr) return 0;
  std::unique_ptr<TransferThreadParam> owned(static_cast<TransferThreadParam*>(param));
  owned->client->onAsynCheckNetStat(owned->fileId);
  owned->client->MediaThreadInfoMapErase(owned->fileId);
  return 0;
}

unsigned DoNetProbeSendProc(void* param) {
  if (param == nullptr) return 0;
  std::unique_ptr<TransferThreadParam> owned(static_cast<TransferThreadParam*>(param));
  MediaThreadInfo info;
  if (owned->client->MediaThreadInfoMapFind(owned->fileId, &info) != 0) return 0;
  const NetCheckInfo& check = info.netCheck;
  ProbeSenderStop& stop = *owned->probeStop;
  for (int i = 0; i < check.count && owned->probe != nullptr; ++i) {
    {
      std::lock_guard<std::mutex> guard(stop.lock);
      if (stop.stop) break;
    }
    char probe[kProbeBytes] = {};
    std::snprintf(probe, sizeof probe, "%u", static_cast<uint32_t>(NowMs() - check.startTime));
    owned->probe->sendHttpRequestData(probe, sizeof probe);
    std::unique_lock<std::mutex> guard(stop.lock);
    stop.wake.wait_for(guard, std::chrono::milliseconds(check.sendIntervals > 0 ? check.sendIntervals : 0),
                       [&] { return stop.stop; });
  }
  return 0;
}

void TFILEClient::onAsynCheckNetStat(uint32_t fileId) {
  MediaThreadInfo info;
  if (MediaThreadInfoMapFind(fileId, &info) != 0) return;
  NetCheckInfo& check = info.netCheck;
  int result = 0, replies = 0, minimum = kNoMinimum, maximum = -1, average = -1;
  int64_t sum = 0;
  float loss = 0.0f;
  const int64_t window = static_cast<int64_t>(check.timeOut) * check.count;
  auto client = std::make_unique<Vrq_THttpClient>(check.ip, check.port, false);
  // Reads of one probe's bytes are bounded by the check's window.
  const int read_limit_sec = static_cast<int>(window / 1000) + 1;
  const bool stream = check.transport == 1;
  if (!client->SynHttpSetup(AF_INET, stream ? SOCK_STREAM : SOCK_DGRAM, stream ? IPPROTO_TCP : IPPROTO_UDP,
                            read_limit_sec, -1, true)) {
    FC_LOG_ERR("onAsynCheckNetStat,msgId=%u,SynHttpSetup failed,%s", fileId, client->errorMsg().c_str());
    result = kFileErrConnect;
  } else {
    auto stop = std::make_shared<ProbeSenderStop>();
    auto* sender_param = new TransferThreadParam;
    sender_param->fileId = fileId;
    sender_param->client = this;
    sender_param->probe = client.get();
    sender_param->probeStop = stop;
    std::thread sender = CreateKubThread(sender_param, &DoNetProbeSendProc, 0);
    if (!sender.joinable()) delete sender_param;
    const uint64_t begin = NowMs();
    std::string pending;
    while (replies < check.count) {
      const uint64_t elapsed = NowMs() - begin;
      if (elapsed >= static_cast<uint64_t>(window)) break;
      const int64_t left = window - static_cast<int64_t>(elapsed);
      FC_LOG_INFO("onAsynCheckNetStat,msgId=%u,FD_SETSIZE=%d,maxfdp=%d,m_socket=%d,\n", fileId, FD_SETSIZE,
                  client->socketFd() + 1, client->socketFd());
      if (client->WaitReadable(static_cast<int>(left / 1000), static_cast<int>(left % 1000) * 1000) == 0) continue;
      // Bytes up to the end of the probe being echoed.
      char buffer[kProbeBytes + 1] = {};
      const int want = static_cast<int>(kProbeBytes - pending.size() % kProbeBytes);
      const int got = client->recvHttpResponseData(buffer, want);
      FC_LOG_INFO("onAsynCheckNetStat,msgId=%u,msglen=%d\n", fileId, got);
      // A probe server that closed answers nothing more.
      if (got <= 0) break;
      std::string hex;
      for (int i = 0; i < got; ++i) {
        char byte[4];
        std::snprintf(byte, sizeof byte, "%02x ", static_cast<unsigned char>(buffer[i]));
        hex += byte;
      }
      FC_LOG_DEBUG("onAsynCheckNetStat,msgId=%u len=%d,Data[%s]\r\n", fileId, got, hex.c_str());
      pending.append(buffer, static_cast<size_t>(got));
      // One reply per whole echoed probe, however the stream cut it.
      while (pending.size() >= kProbeBytes && replies < check.count) {
        const std::string block(pending.data(), kProbeBytes - 1);
        pending.erase(0, kProbeBytes);
        errno = 0;
        const long long stamp = std::strtoll(block.c_str(), nullptr, 10);
        const bool in_range = errno != ERANGE;
        const int64_t elapsed = static_cast<int64_t>(NowMs() - check.startTime);
        ++replies;
        // An echo whose stamp gives no delay an int holds is no time of
        // ours: it counts as a reply, its delay as none.
        int64_t delay64 = 0;
        if (!in_range || __builtin_sub_overflow(elapsed, static_cast<int64_t>(stamp), &delay64) ||
            delay64 < std::numeric_limits<int>::min() || delay64 > std::numeric_limits<int>::max()) {
          continue;
        }
        const int delay = static_cast<int>(delay64);
        if (delay > 0) sum += delay;
        if (delay < minimum) minimum = delay;
        if (delay > maximum) maximum = delay;
      }
    }
    loss = 1.0f - static_cast<float>(replies) / static_cast<float>(check.count);
    if (replies > 0) average = static_cast<int>(sum / replies);
    FC_LOG_INFO("onAsynCheckNetStat,msgId=%u,minDelay=%d,maxDelay=%d,avgdelay=%d,sendcount=%d,revCount=%d,lost=%f,",
                fileId, minimum, maximum, average, check.count, replies, static_cast<double>(loss));
    {
      std::lock_guard<std::mutex> guard(stop->lock);
      stop->stop = true;
    }
    stop->wake.notify_all();
    if (sender.joinable()) sender.join();
  }
  client.reset();
  if (minimum == kNoMinimum) minimum = -1;
  ReportNetworkStat(*this, fileId, result, loss, average, minimum, maximum, &check);
}

// --- result uploads ---

namespace {

// The upload request of a result file: the head only, the body streamed by
// the caller.
THttpRequest ResultUploadRequest(const std::string& scheme, const std::string& host, int port,
                                 const std::string& company_id, int64_t length) {
  THttpRequest request;
  request.SetMethod(THttpRequest::kPost);
  const std::string url = scheme + "://" + host + ":" + std::to_string(port) + "/2015-03-26/Corp/" +
                          EscapeRequestText(company_id) + "/Upload/IpSpeed";
  request.SetUrl(url.c_str());
  request.SetAccept("application/json");
  request.SetContentType("application/octet-stream");
  request.SetHost(HostValue(host, port).c_str());
  request.SetContentData(kHttpNoDataOnlyLength, length);
  return request;
}

}  // namespace

int TFILEClient::synUpdateCheckNetResultPath(const char* file, const char* company_id, const char*) {
  if (Empty(file) || Empty(company_id)) return kFileErrArgument;
  std::ifstream in(file, std::ios::binary);
  if (!in) return kFileErrOpen;
  in.seekg(0, std::ios::end);
  const int64_t size = static_cast<int64_t>(in.tellg());
  in.seekg(0, std::ios::beg);
  const std::string host = serverHost();
  const int port = serverPort();
  const bool tls = fileServerTls();
  int ret = 0;
  std::string body;
  const THttpRequest request = ResultUploadRequest(tls ? "https" : "http", host, port, company_id, size);
  std::string head;
  if (request.Encode(&head) != 0) {
    ret = kFileErrCompose;
  } else if (host.empty() || HostValue(host, port).size() > kMaxHostBytes) {
    ret = host.empty() ? kFileErrConnect : kFileErrArgument;
  } else {
    auto client = OpenConnection(host, port, tls, DefaultTimeOutSec(), true, false, &ret);
    if (client) {
      client->sendHttpRequestData(head.data(), static_cast<int64_t>(head.size()));
      char chunk[kUploadChunk];
      while (ret == 0 && in.read(chunk, sizeof chunk).gcount() > 0) {
        if (client->sendHttpRequestData(chunk, in.gcount()) != 0) ret = kFileErrSend;
      }
      if (ret == 0) {
        THttpResponse response;
        // A failed receive is judged as status 0.
        client->recvHttpResponse(&response, 0);
        if (response.GetStatusCode() != 200) {
          FC_LOG_ERR("synUpdateCheckNetResultPath,response.GetStatusCode()=%d", response.GetStatusCode());
          ret = kFileErrStatus;
        } else {
          ret = JudgeJsonAnswer(response, 0);
          body = response.GetContentData() != nullptr ? response.GetContentData() : "";
        }
      }
    }
  }
  FC_LOG_INFO("synUpdateCheckNetResultPath,ret=%d,ContentData()=%s", ret, body.c_str());
  return ret;
}

int TFILEClient::synUpdateCheckNetResult(const char* data, int64_t length, const char* company_id, const char*) {
  if (data == nullptr || length < 0 || Empty(company_id)) return kFileErrArgument;
  const std::string host = serverHost();
  const int port = serverPort();
  const bool tls = fileServerTls();
  int ret = 0;
  std::string body;
  std::string head;
  if (ResultUploadRequest(tls ? "https" : "http", host, port, company_id, length).Encode(&head) != 0) {
    ret = kFileErrCompose;
  } else {
    auto client = OpenConnection(host, port, tls, DefaultTimeOutSec(), true, false, &ret);
    if (client) {
      client->sendHttpRequestData(head.data(), static_cast<int64_t>(head.size()));
      if (length > 0 && client->sendHttpRequestData(data, length) != 0) ret = kFileErrSend;
      if (ret == 0) {
        THttpResponse response;
        client->recvHttpResponse(&response, 0);
        if (response.GetStatusCode() != 200) {
          FC_LOG_ERR("response.GetStatusCode()=%d", response.GetStatusCode());
          ret = kFileErrStatus;
        } else {
          ret = JudgeJsonAnswer(response, 0);
          body = response.GetContentData() != nullptr ? response.GetContentData() : "";
        }
      }
    }
  }
  FC_LOG_INFO("synUpdateCheckNetResult,ret=%d,ContentData()=%s", ret, body.c_str());
  return ret;
}

// --- the access system's probe server ---

int TFILEClient::syncEstimateNetwork(const char* host, int port, const char* app_id, const char* token,
                                     const char* user_name, int operate, int32_t ssrc, std::string* answer) {
  FC_LOG_INFO("ip=%s,port=%d,appId=%s,userName=%s", SafeCString(host), port, SafeCString(app_id),
              SafeCString(user_name));
  if (Empty(app_id) || Empty(user_name) || Empty(host)) return kFileErrArgument;
  std::string sig, authorization;
  MakeAccessSig(app_id, token != nullptr ? token : "", &sig, &authorization);
  bool tls = false;
  WithCore([&](ServiceCore* core) { tls = core->accessServerTls(); });
  const std::string target =
      "/Lumaroom/AppKey/" + EscapeRequestText(app_id) + "/AccessSystem/MediaNetProbeServer?sig=" + sig;
  const std::string host_value = HostValue(host, port);
  if (target.size() > kMaxUrlBytes || host_value.size() > kMaxHostBytes) return kFileErrArgument;
  char body[128];
  if (operate == 1) {
    std::snprintf(body, sizeof body, "{\"operate\":\"%d\"}", 1);
  } else {
    std::snprintf(body, sizeof body, "{\"operate\":\"%d\", \"ssrc\":\"%d\"}", 2, ssrc);
  }
  THttpRequest request;
  request.SetMethod(THttpRequest::kPost);
  request.SetUrl(target.c_str());
  request.SetAccept("application/json");
  request.SetContentType("application/json;charset=UTF-8");
  request.SetHost(host_value.c_str());
  request.SetAuthorization(authorization.c_str());
  request.SetVersion(kWobVersion);
  request.SetContentData(body, -1);
  std::string bytes;
  if (request.Encode(&bytes) != 0) return kFileErrCompose;
  FC_LOG_INFO("request=%s\n", MaskedRequest(bytes).c_str());
  THttpResponse response;
  // The estimate never goes through the proxy.
  int ret = RestExchangeBytes(host, port, tls, bytes, &response, false);
  std::string content;
  if (ret == 0) {
    if (response.GetStatusCode() != 200) {
      FC_LOG_ERR("response.GetStatusCode()=%d", response.GetStatusCode());
      ret = kFileErrStatus;
    } else if (response.GetContentData() == nullptr) {
      ret = kFileErrNoBody;
    } else {
      content = response.GetContentData();
      if (answer != nullptr) *answer = content;
    }
  } else if (ret == kFileErrClosed || ret == kFileErrTimeout) {
    FC_LOG_ERR("ret=%d", ret);
  }
  FC_LOG_INFO("ret=%d,ContentData()=%s", ret, content.c_str());
  return ret;
}

}  // namespace vantor
