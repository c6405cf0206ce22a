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

void TFILEClient::StopAllTransfers() { ++stop_all_count_; }

int TFILEClient::AsynGetErrorDescribe(uint32_t* serial, int code, const char* company_id, const char*) {
  uint32_t next = ++next_serial_;
  if (next == 0) next = ++next_serial_;
  if (serial != nullptr) *serial = next;
  ++describe_requests_;
  QUV_LOG_INFO("AsynGetErrorDescribe,errCode=%d,companyId=%s", code, SafeCString(company_id));
  return 0;
}

}  // namespace vantor
