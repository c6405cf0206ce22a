// The file-server client of the service core: the address every transfer
// and REST call uses, and the error-description request. Transfers arrive
// with the file-server subsystem.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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

  // --- network checks and the access system's probe server ---
  // What a network check reports with its result through slot 81.
  struct NetCheckRecord {
    std::string host;
    int port = 0;
    std::string clientIp;
    int policy = 0;
  };
  ~TFILEClient();
  // Echo-probes host and port on a thread of its own: `count` probes of 32
  // bytes, `interval_ms` apart, answered within `timeout_ms` x `count`.
  // 171250 for an empty host or a count or time-out not above 0.
  int AsynCheckNetwork(uint32_t* id, int policy, const char* client_ip, const char* host, int port, int transport,
                       int count, int timeout_ms, int interval_ms);
  // Uploads the gzipped speed results to the file server; the password is
  // not used. 0 or the code of the failed step.
  int synUpdateCheckNetResultPath(const char* file, const char* company_id, const char* company_password);
  // Asks the access system for a media probe server (operate 1) or ends
  // the probe of `ssrc` (any other operate). The answer body on 0.
  int syncEstimateNetwork(const char* host, int port, const char* app_id, const char* token, const char* user_name,
                          int operate, int32_t ssrc, std::string* answer);
  // Ends every running check and waits for its thread.
  void StopNetChecks();
  // --- end of network checks ---

 private:
  void RunNetCheck(uint32_t id, NetCheckRecord record, int count, int timeout_ms, int interval_ms, int64_t start_ms);
  struct NetCheck {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::mutex checks_lock_;
  std::vector<NetCheck> checks_;  // guarded by checks_lock_
  std::atomic<bool> checks_stopping_{false};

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
