#include "client/ClientQor.h"

namespace quvsdk {
namespace {
constexpr const char* kDefaultRingFile = ".\\ring.wav";
constexpr const char* kDefaultRingbackFile = ".\\ringback.wav";
constexpr const char* kSandboxKeyPrefix = "sandbox_";
constexpr int32_t kSandboxEnvironment = 1;
}  // namespace

std::atomic<int32_t> g_nLoginReason{0};

CClientQor& CClientQor::instance() {
  // Never freed: delivery threads may outlive every caller.
  static CClientQor* client = new CClientQor;
  return *client;
}

CClientQor::CClientQor() {
  m_hRecvEvent.Create(false, false);
  m_nSyncMessageMaxTimes = 0;
  m_sRingFileName = kDefaultRingFile;
  m_sRingbackFileName = kDefaultRingbackFile;
  m_nMeetingCreateMode = 0;
  m_nMeetingPrivate = 0;
  m_bInterphoneAutoDelete = 1;
  m_nServerEnvType = 0;
  m_bSyncing = 0;
  m_bLoggedOut = 0;
  m_nLastFetchedVersion = 0;
}

uint64_t CClientQor::GetNewestVersion(const std::string& /*key*/) {
  std::lock_guard<std::mutex> guard(m_newestVersionLock);
  return m_nNewestVersion;
}

void CClientQor::SetNewestVersion(const std::string& /*key*/, uint64_t version) {
  std::lock_guard<std::mutex> guard(m_newestVersionLock);
  m_nNewestVersion = version;
}

uint64_t CClientQor::GetLocalVersion(const std::string& /*key*/) {
  std::lock_guard<std::mutex> guard(m_localVersionLock);
  return m_nLocalVersion;
}

void CClientQor::SetLocalVersion(const std::string& /*key*/, uint64_t version) {
  std::lock_guard<std::mutex> guard(m_localVersionLock);
  m_nLocalVersion = version;
}

bool CClientQor::TryEnterCall() {
  uint8_t expected = 0;
  return m_bInCall.compare_exchange_strong(expected, 1);
}

void CClientQor::SetVersionKey(const std::string& appKey, const std::string& userId) {
  const std::string key = appKey + "_" + userId;
  m_sVersionKey = m_nServerEnvType == kSandboxEnvironment ? kSandboxKeyPrefix + key : key;
}

void CClientQor::SetScreenView(int32_t left, int32_t top, int32_t width, int32_t height) {
  m_screenView[0] = left;
  m_screenView[1] = top;
  m_screenView[2] = width;
  m_screenView[3] = height;
}

void CClientQor::SetAccount(const std::string& account) {
  std::lock_guard<std::mutex> guard(m_identityLock);
  m_sAccount = account;
}

std::string CClientQor::GetAccount() {
  std::lock_guard<std::mutex> guard(m_identityLock);
  return m_sAccount;
}

void CClientQor::SetLocalDeviceNo(const std::string& deviceNo) {
  std::lock_guard<std::mutex> guard(m_identityLock);
  m_sDeviceNo = deviceNo;
}

std::string CClientQor::GetLocalDeviceNo() {
  std::lock_guard<std::mutex> guard(m_identityLock);
  return m_sDeviceNo;
}

}  // namespace quvsdk
