#include "http/FileClient.h"

#include "Utility/common/TraceLog.h"
#include "Utility/common/Utility.h"

namespace vantor {

void TFILEClient::SetFileServerAddress(const char* host, int port) {
  QUV_LOG_INFO("SetFileServerAddress,host=%s,port=%d", SafeCString(host), port);
  std::lock_guard<std::mutex> guard(lock_);
  host_ = host ? host : "";
  port_ = port;
}

std::string TFILEClient::serverHost() const {
  std::lock_guard<std::mutex> guard(lock_);
  return host_;
}

int TFILEClient::serverPort() const {
  std::lock_guard<std::mutex> guard(lock_);
  return port_;
}

void TFILEClient::StopAllTransfers() {
  ++stop_all_count_;
  std::lock_guard<std::mutex> guard(lock_);
  for (auto& entry : transfers_) *entry.second = false;
}

int TFILEClient::AsynGetErrorDescribe(uint32_t* serial, int code, const char* company_id, const char*) {
  uint32_t next = ++next_serial_;
  if (next == 0) next = ++next_serial_;
  if (serial != nullptr) *serial = next;
  ++describe_requests_;
  QUV_LOG_INFO("AsynGetErrorDescribe,errCode=%d,companyId=%s", code, SafeCString(company_id));
  return 0;
}

void TFILEClient::SetLogUploadTransport(LogUploadTransport transport) {
  std::lock_guard<std::mutex> guard(lock_);
  log_transport_ = std::move(transport);
}

int TFILEClient::AsynUploadLogFile(uint32_t* id, const char* url, const char* file, const char* company_id,
                                   const char*) {
  QUV_LOG_INFO("url=%s,file=%s", SafeCString(url), SafeCString(file));
  if (file == nullptr || file[0] == '\0') return 171250;
  LogUploadTransport transport;
  {
    std::lock_guard<std::mutex> guard(lock_);
    transport = log_transport_;
  }
  if (!transport) return 171005;
  uint32_t local = 0;
  uint32_t* serial = id != nullptr ? id : &local;
  if (*serial == 0) *serial = ++next_serial_;
  return transport(*serial, file, company_id != nullptr ? company_id : "");
}

void TFILEClient::SetConfigDownloadTransport(ConfigDownloadTransport transport) {
  std::lock_guard<std::mutex> guard(lock_);
  download_transport_ = std::move(transport);
}

int TFILEClient::AsynDownloadConfigFile(uint32_t* id, const char* url, const char* token, const char* company_id,
                                        const char* file, uint32_t, uint32_t, int, const void*) {
  if (token == nullptr || token[0] == '\0' || company_id == nullptr || company_id[0] == '\0' || file == nullptr ||
      file[0] == '\0') {
    return 171250;
  }
  ConfigDownloadTransport transport;
  {
    std::lock_guard<std::mutex> guard(lock_);
    transport = download_transport_;
  }
  if (!transport) return 171005;
  uint32_t local = 0;
  uint32_t* serial = id != nullptr ? id : &local;
  if (*serial == 0) *serial = ++next_serial_;
  return transport(*serial, url != nullptr ? url : "", file);
}

}  // namespace vantor
