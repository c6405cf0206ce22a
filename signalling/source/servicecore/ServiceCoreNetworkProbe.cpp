// Network measurements of the service core: pings of servers with their
// result file, its upload, and the media engine's network estimate. Also
// what the login road hands to the call state machine.
#include <json/json.h>

#include <cstdio>
#include <memory>
#include <string>

#include "QorClient/QorClient.h"
#include "QuvserviceManage/QuvserviceManage.h"
#include "Utility/common/TraceLog.h"
#include "Utility/common/Utility.h"
#include "call/QuvCallStateMachine.h"
#include "http/FileClient.h"
#include "serviceConference/serviceConference.h"
#include "servicecore/ServiceCore.h"

namespace vantor {
namespace {

constexpr int kEstimateFailed = 5;
constexpr int kEstimateSeconds = 5;
constexpr int kEstimateKbps = 4000;
constexpr int kMediaNotHandled = -171005;
constexpr const char* kSpeedFileName = "speedResult";
constexpr int kSpeedNotSent = -1;  // nothing to send yet

// -1 until a ping with upload policy 1 asks for the results to be sent.
std::atomic<int> g_speedUploadSwitch{-1};

bool AbsoluteDirectory(const std::string& dir) { return !dir.empty() && dir[0] == '/'; }

}  // namespace

std::string ServiceCore::speedFilePath() const {
  const std::string dir = serverAddrFileDir();
  // The results are kept beside the server file, never in a directory
  // guessed from a bare name.
  if (!AbsoluteDirectory(dir)) return std::string();
  return dir + kSpeedFileName;
}

void ServiceCore::PingServer(int kind, int upload_policy, const std::string& client_ip, const std::string& host,
                             int port, int type, int count, int timeout, int interval_ms) {
  parlix_core_ping_server(kind, upload_policy, client_ip.c_str(), host.c_str(), port, type, count, timeout,
                          interval_ms);
}

int ServiceCore::parlix_core_ping_server(int policy, int upload_policy, const char* client_ip, const char* host,
                                         int port, int kind, int count, int timeout_ms, int interval_ms) {
  QUV_LOG_INFO("parlix_core_ping_server,policy=%d,uploadPolicy=%d,clientIp=%s,ip=%s,port=%d,type=%d,count=%d,"
               "timeOut=%d,interval=%d",
               policy, upload_policy, SafeCString(client_ip), SafeCString(host), port, kind, count, timeout_ms,
               interval_ms);
  if (timeout_ms <= 0) timeout_ms = g_currentConnectTimeoutMs;
  std::vector<ServiceCoreProxyAddr> targets;
  if (policy != 2) {
    for (const auto& record : ProxyAddrListSnapshot()) {
      if (kind == kServerAll || record.type == static_cast<uint32_t>(kind)) targets.push_back(record);
    }
  }
  if (upload_policy == 1) {
    std::lock_guard<std::mutex> guard(m_pingCountLock);
    g_speedUploadSwitch = 1;
    if (policy == 2) {
      ++m_pingExpected;
    } else {
      if (targets.empty()) QUV_LOG_ERR("ProxyAddrListRandomSelect,m_ServiceCoreProxyAddrList.size()<=0");
      m_pingExpected += static_cast<int>(targets.size());
    }
  }
  auto start = [&](const char* target_host, int target_port) {
    uint32_t id = 0;
    const int ret = m_fileClient->AsynCheckNetStat(&id, policy, client_ip, target_host, target_port, 0, count,
                                                   timeout_ms, interval_ms);
    if (ret != 0 && upload_policy == 1) --m_pingExpected;
    return ret;
  };
  if (policy == 2) return start(host, port);
  int ret = 0;
  for (const auto& record : targets) ret = start(record.host, record.port);
  return ret;
}

int ServiceCore::parlix_core_process_ping_server(uint32_t clientno, int reason, float loss, int average, int minimum,
                                                 int maximum, const void* record_ptr) {
  const auto* record = static_cast<const NetCheckInfo*>(record_ptr);
  if (record == nullptr) return ERR_CORE_BAD_ARGUMENT;
  const int type = g_NetworkType;
  QUV_LOG_INFO("parlix_core_process_ping_server,clientNo=%u,reason=%d,minDelay=%d,maxDelay=%d,avgdelay=%d,lost=%f,"
               "g_NetworkType=%d,ip=%s,port=%d,clientIp=%s,policy=%d",
               clientno, reason, minimum, maximum, average, static_cast<double>(loss), type, record->ip,
               record->port, record->clientIp, record->uploadPolicy);
  if (record->uploadPolicy == 2) {
    int32_t serial = 0;
    m_serviceManage->AsynIpSpeedResult(&serial, type, g_NetworkSubtype, record->ip, record->port,
                                       static_cast<int>(loss * 100), average, minimum, maximum);
    return 0;
  }
  char line[512];
  std::snprintf(line, sizeof line, "%s,%s,%s,%s,%f,%f,%d,%d,%s,%d,%f,%d,%d,%d,%lld\r\n",
                m_serviceManage->loginAppId().c_str(), m_serviceManage->loginUserName().c_str(), NetId().c_str(),
                record->clientIp, static_cast<double>(g_latitude.load()),
                static_cast<double>(g_longitude.load()), type, g_NetworkSubtype.load(), record->ip,
                record->port, static_cast<double>(loss), average, minimum, maximum,
                static_cast<long long>(GetTimeMilliseconds()));
  QUV_LOG_INFO("%s", line);
  std::lock_guard<std::mutex> guard(m_speedLock);
  // The count moves only once this result is judged, so whoever sees it
  // move finds the result kept or sent.
  const int received = m_pingReceived + 1;
  const std::string path = speedFilePath();
  if (path.empty()) {
    QUV_LOG_ERR("no server file directory, speed result not kept");
  } else {
    FILE* file = std::fopen(path.c_str(), "ab");
    if (file == nullptr) file = std::fopen(path.c_str(), "wb");
    if (file != nullptr) {
      std::fputs(line, file);
      std::fclose(file);
    }
  }
  const bool sent = received >= m_pingExpected && TrySpeedUpload(received) == 0;
  m_pingReceived = sent ? 0 : received;
  return 0;
}

int ServiceCore::TrySpeedUpload(int received) {
  const int type = g_NetworkType;
  const int expected = m_pingExpected;
  if (g_speedUploadSwitch != 1 || loginProgress() != 2 || !g_bConnected || (type != kNetWifi && type != kNetLan) ||
      expected <= 0 || received < expected) {
    return kSpeedNotSent;
  }
  const std::string path = speedFilePath();
  if (path.empty()) return kSpeedNotSent;
  const std::string gz = path + ".gz";
  int ret = parlix_compressFile2Gz(path.c_str(), gz.c_str());
  if (ret != 0) return ret;
  ret = m_fileClient->synUpdateCheckNetResultPath(gz.c_str(), PrivateCloudCompanyId().c_str(),
                                                  PrivateCloudCompanyPassword().c_str());
  if (ret == 0) {
    std::remove(path.c_str());
    std::remove(gz.c_str());
    // Probes begun while this upload ran keep their count and their wish
    // to be sent.
    std::lock_guard<std::mutex> guard(m_pingCountLock);
    m_pingExpected -= expected;
    if (m_pingExpected <= 0) g_speedUploadSwitch = -1;
  }
  return ret;
}

void ServiceCore::setMediaNetworkCheck(MediaNetworkCheck check) {
  std::lock_guard<std::mutex> guard(m_probeLock);
  m_mediaNetworkCheck = std::move(check);
}

bool ServiceCore::ParseEstimateAnswer(const std::string& answer, std::string* ip, int* port, uint32_t* ssrc) {
  Json::Value root;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  ip->clear();
  *port = 0;
  *ssrc = 0;
  try {
    // jsoncpp throws on what it refuses (nesting past its limit); such an
    // answer names no server, as one that does not parse.
    if (reader->parse(answer.data(), answer.data() + answer.size(), &root, &errors) && root.isObject()) {
      if (root["ip"].isString()) *ip = root["ip"].asString();
      if (root["port"].isInt()) *port = root["port"].asInt();
      if (root["ssrc"].isUInt()) *ssrc = root["ssrc"].asUInt();
    }
  } catch (const std::exception&) {
    ip->clear();
  }
  return !ip->empty() && *port != 0 && *ssrc != 0;
}

int ServiceCore::startEstimateNetwork(const char* app_id, const char* token, const char* user_name, double,
                                      NetworkTestResult result) {
  bool idle = false;
  if (!m_estimateRunning.compare_exchange_strong(idle, true)) return 0;
  std::string answer;
  const std::string host = accessServerHost();
  const int port = accessServerPort();
  int ret = m_fileClient->syncEstimateNetwork(host.c_str(), port, app_id, token, user_name, 1, 0, &answer);
  if (ret != 0) {
    QUV_LOG_ERR("synGetServerBalance,ret=%d", ret);
    m_estimateRunning = false;
    return kEstimateFailed;
  }
  std::string ip;
  int server_port = 0;
  uint32_t ssrc = 0;
  ParseEstimateAnswer(answer, &ip, &server_port, &ssrc);
  m_estimateSsrc = ssrc;
  QUV_LOG_INFO("Get NET SERVER,ip:port=%s:%d, ssrc:%u", ip.c_str(), server_port, ssrc);
  if (ip.empty() || server_port == 0 || ssrc == 0) {
    m_estimateRunning = false;
    return kEstimateFailed;
  }
  MediaNetworkCheck check;
  {
    std::lock_guard<std::mutex> guard(m_probeLock);
    check = m_mediaNetworkCheck;
  }
  ret = check ? check(ip, server_port, kEstimateSeconds, kEstimateKbps, ssrc, result) : kMediaNotHandled;
  std::string ignored;
  m_fileClient->syncEstimateNetwork(host.c_str(), port, app_id, token, user_name, 2, static_cast<int32_t>(ssrc),
                                    &ignored);
  m_estimateRunning = false;
  return ret;
}

int ServiceCore::setClassRole(const char* role) {
  QUV_LOG_INFO("[VideoLive] classRole=%s", SafeCString(role));
  std::lock_guard<std::mutex> guard(m_probeLock);
  m_classRole = role != nullptr ? role : "";
  return 0;
}

std::string ServiceCore::classRole() const {
  std::lock_guard<std::mutex> guard(m_probeLock);
  return m_classRole;
}

void ServiceCore::SetCallUser(uint64_t user_id, const std::string& user_name) {
  m_callStateMachine->SetSelfUserId(std::to_string(user_id));
  m_callStateMachine->SetSelfUserName(user_name);
}

void ServiceCore::MediaStatisticsPolicy(int summary_rule, int summary_time, int detail_rule, int detail_time) {
  m_callStateMachine->setReportMediaStatisticsPolicy(summary_rule, summary_time, detail_rule, detail_time);
}

void ServiceCore::ReleaseCallsForLogin() {
  ++m_loginCallReleases;
  m_callStateMachine->releaseAllCalls();
}

}  // namespace vantor
