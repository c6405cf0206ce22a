// The file-server client of the service core: the address every transfer
// and REST call uses, and the error-description request. Transfers arrive
// with the file-server subsystem.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <map>
#include <memory>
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

  // --- transfers ---
  // One queued file-server operation. Texts absent at the call are empty.
  enum class TransferKind { kUpload, kDownload, kVtmFile, kVtmBuf, kRest, kDeviceDetail };
  struct TransferRequest {
    TransferKind kind = TransferKind::kUpload;
    uint32_t id = 0;
    std::map<std::string, std::string> texts;    // by argument name
    std::map<std::string, int64_t> numbers;      // by argument name
    std::string buffer;                          // the copied VTM buffer
  };
  // Runs one operation on the transfer's own thread and reports through the
  // core's callback slots; `running` turns false when the transfer is
  // stopped. The HTTP side installs it; without it nothing is queued and
  // the queueing calls answer 171005.
  using TransferRunner = std::function<void(ServiceCore* core, const TransferRequest& request,
                                            const std::atomic<bool>& running)>;
  void SetTransferRunner(TransferRunner runner);

  // Queueing calls: `*id` 0 draws a new id, written back (`id` must not be
  // null); 171250 for an absent required text, 171255 when the id is
  // already queued, 171005 without a runner; 0 once the thread started.
  int AsynUploadFile(uint32_t* id, const char* url, const char* uuid, const char* company_id,
                     const char* company_password, const char* upload_name, const char* display_name,
                     const char* receiver, const char* user_data, int type, uint64_t offset, int mcm_type,
                     bool anonymity, const char* link_id, int rotate, const char* offset_json, const char* ext_opts,
                     const char* os_unity_account);
  int AsynDownloadFile(uint32_t* id, const char* url, const char* token, const char* file_name, uint64_t offset,
                       int type);
  int AsynUploadVTMFile(uint32_t* id, const char* company_id, const char* company_password, const char* file_name,
                        const char* callback_url);
  // The buffer is copied before the call returns.
  int AsynUploadVTMBuf(uint32_t* id, const char* company_id, const char* company_password, const char* file_name,
                       const unsigned char* buffer, uint32_t size, const char* callback_url);
  int AsynRestCommonFunction(uint32_t* id, int method, bool https, const char* ip, int port, const char* rest_id,
                             const char* token, const char* url, const char* content);
  int AsynUploadUserDeviceDetail(uint32_t* id, const char* company_id, const char* company_password,
                                 const char* device_agent, const char* mac, const char* imsi, const char* phone,
                                 const char* device_token, int latitude, int longitude);
  // Tells the transfer with that id to stop at its next check; 171256 when
  // no transfer has it.
  int StopTransfer(uint32_t id);
  // A fresh file id (never 0), as the queueing calls draw them.
  uint32_t DrawId() { return NextId(); }
  bool HasTransfer(uint32_t id) const;
  // --- end of transfers ---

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
  // --- transfers ---
  int Queue(uint32_t* id, TransferRequest request);
  uint32_t NextId();
  TransferRunner runner_;  // guarded by lock_
  std::map<uint32_t, std::shared_ptr<std::atomic<bool>>> transfers_;  // guarded by lock_
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  // Destroyed before the table and its lock: tells every transfer to stop
  // and waits for its thread.
  struct Workers {
    TFILEClient* owner;
    std::vector<Worker> list;  // guarded by owner->lock_; finished ones joined at the next queueing
    ~Workers();
  };
  Workers workers_{this, {}};
  // --- end of transfers ---
};

}  // namespace vantor
