// The file-server client of the service core: the address every transfer
// and REST call uses, and the error-description request. Transfers arrive
// with the file-server subsystem.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace vantor {

class ServiceCore;

class TFILEClient {
 public:
  explicit TFILEClient(ServiceCore* core) : core_(core) {}
  TFILEClient(const TFILEClient&) = delete;
  TFILEClient& operator=(const TFILEClient&) = delete;

  void SetFileServerAddress(const char* host, int port);
  std::string serverHost() const;
  int serverPort() const;

  void StopAllTransfers();
  int stopAllCount() const { return stop_all_count_; }

  // Asks the REST side for the description of `code`; the answer comes back
  // through callback slot 82.
  int AsynGetErrorDescribe(uint32_t* serial, int code, const char* company_id, const char* reserved);
  int errorDescribeRequests() const { return describe_requests_; }

  // --- log upload ---
  // Sends one log file (gz or zip) to the file server's log path; the
  // transfer itself is the transport's. 171250 for an absent file name,
  // 171005 while no transport is installed.
  using LogUploadTransport = std::function<int(uint32_t id, const std::string& file, const std::string& company_id)>;
  void SetLogUploadTransport(LogUploadTransport transport);
  int AsynUploadLogFile(uint32_t* id, const char* url, const char* file, const char* company_id, const char* extra);
  // Starts the download of a configuration file into `file`; 171250 for an
  // absent token, company id or file name, 171005 while no transport is
  // installed. The end arrives through the core's download handling.
  using ConfigDownloadTransport = std::function<int(uint32_t id, const std::string& url, const std::string& file)>;
  void SetConfigDownloadTransport(ConfigDownloadTransport transport);
  int AsynDownloadConfigFile(uint32_t* id, const char* url, const char* token, const char* company_id,
                             const char* file, uint32_t offset, uint32_t version, int type, const void* record);
  // --- end of log upload ---

 private:
  ServiceCore* const core_;
  mutable std::mutex lock_;
  std::string host_;  // guarded by lock_
  int port_ = 0;      // guarded by lock_
  std::atomic<int> stop_all_count_{0};
  std::atomic<int> describe_requests_{0};
  std::atomic<uint32_t> next_serial_{0};
  LogUploadTransport log_transport_;  // guarded by lock_
  ConfigDownloadTransport download_transport_;  // guarded by lock_
};

}  // namespace vantor
