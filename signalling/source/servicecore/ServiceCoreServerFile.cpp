// Fetches a newer server XML announced by the server, installs it in place
// of the current file (keeping the old one as ".bak") and reconnects when
// asked to.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "QorClient/QorClient.h"
#include "QuvserviceManage/QuvserviceManage.h"
#include "Utility/common/TraceLog.h"
#include "Utility/common/Utility.h"
#include "http/FileClient.h"
#include "servicecore/ServiceCore.h"

namespace vantor {
namespace {
constexpr int kReasonDownloadFailed = 171251;
}  // namespace

int ServiceCore::parlix_core_download_serverfile(uint32_t version, const char* url, const ServerFileRecord& record) {
  if (url != nullptr) {
    QUV_LOG_INFO("parlix_core_download_serverfile,version=%u,m_XMLverson=%u,url=%s", version, m_XMLverson.load(), url);
  } else {
    QUV_LOG_INFO("parlix_core_download_serverfile,version=%u,m_XMLverson=%u", version, m_XMLverson.load());
  }
  if (version == m_XMLverson) return 0;
  std::string target, download_url;
  {
    std::lock_guard<std::mutex> guard(m_settingsLock);
    m_DownloadServerAddrFile = m_ServerAddrFileName + ".tmp";
    target = m_DownloadServerAddrFile;
    download_url = m_fileDownloadUrl;
  }
  const std::string wanted = url != nullptr ? url : "";
  if (m_downloadServerAddrFileId != 0 && wanted == download_url) {
    QUV_LOG_INFO("m_downloadServerAddrFileId=%u,>0 return,is downloading", m_downloadServerAddrFileId.load());
    return 0;
  }
  uint32_t id = 0;
  const int ret = m_fileClient->AsynDownloadConfigFile(&id, wanted.c_str(), PrivateCloudCompanyPassword().c_str(),
                                                       PrivateCloudCompanyId().c_str(), target.c_str(), 0, version, 1,
                                                       record.reconnect);
  m_downloadServerAddrFileId = ret == 0 ? id : 0;
  return ret;
}

int ServiceCore::parlix_core_process_ondownload_serverfile(uint32_t clientno, int reason, uint64_t offset,
                                                           const ServerFileRecord& record) {
  QUV_LOG_INFO("parlix_core_process_ondownload_serverfile,clientNo=%u,reason=%d,offset=%d", clientno, reason,
               static_cast<int>(offset));
  if (clientno != m_downloadServerAddrFileId) return 0;
  m_downloadServerAddrFileId = 0;
  if (reason == kReasonDownloadFailed && m_serverFileDownloadRetries > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(m_serverFileRetryDelayMs.load()));
    --m_serverFileDownloadRetries;
    return parlix_core_download_serverfile(record.version, record.url.c_str(), record);
  }
  if (reason != 0) return 0;
  std::string file, downloaded;
  {
    std::lock_guard<std::mutex> guard(m_settingsLock);
    file = m_ServerAddrFileName;
    downloaded = m_DownloadServerAddrFile;
  }
  uint32_t version = 0;
  const int read = parlix_core_read_serverxml(downloaded.c_str(), &version);
  if (read != 0) return read;
  if (version == m_XMLverson) {
    QUV_LOG_INFO("parlix_core_process_ondownload_serverfile,return ,version=%u,m_XMLverson=%u", version,
                 m_XMLverson.load());
    return 0;
  }
  const std::string bak = file + ".bak";
  std::remove(bak.c_str());
  int ret = std::rename(file.c_str(), bak.c_str());
  QUV_LOG_INFO("parlix_core_process_ondownload_serverfile,rename,ret=%d,m_ServerAddrFileName=%s,bak_name=%s", ret,
               file.c_str(), bak.c_str());
  ret = std::rename(downloaded.c_str(), file.c_str());
  QUV_LOG_INFO("parlix_core_process_ondownload_serverfile,rename,ret=%d,m_DownloadServerAddrFile=%s,"
               "m_ServerAddrFileName=%s",
               ret, downloaded.c_str(), file.c_str());
  m_XMLverson = version;
  parlix_core_set_ServerArr_policy(kPolicyRandom, kServerFile);
  parlix_core_set_ServerArr_policy(kPolicyRandom, kServerLvs);
  if (record.reconnect == 1) {
    for (int i = 0; i < kServerFileReconnectWaits; ++i) {
      int logins = 0;
      const int pending = m_serviceManage->getAckWaitCount(20, &logins);
      const int progress = loginProgress();
      if (pending - logins <= 0 || progress == 1 || progress == 3) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(m_serverFileReconnectWaitMs.load()));
    }
    m_serviceManage->clearSimplyLoginToken();
    parlix_core_set_ServerArr_policy(kPolicyRandom, kServerConnector);
    ReinitNetwork(0, 0);
  }
  return 0;
}

}  // namespace vantor
