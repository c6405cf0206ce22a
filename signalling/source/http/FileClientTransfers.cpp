// Queueing of the file-server operations: argument checks, the transfer
// table and one thread per transfer. The HTTP work itself is the runner's.
#include <cstring>

#include "http/FileClient.h"
#include "Utility/common/TraceLog.h"
#include "Utility/common/Utility.h"

namespace vantor {
namespace {

constexpr int kErrFileArgument = 171250;
constexpr int kErrFileQueued = 171255;
constexpr int kErrNoTransfer = 171256;
constexpr int kErrNoRunner = 171005;

bool Empty(const char* text) { return text == nullptr || text[0] == '\0'; }
std::string Text(const char* text) { return text != nullptr ? text : ""; }

}  // namespace

TFILEClient::Workers::~Workers() {
  std::vector<Worker> all;
  {
    std::lock_guard<std::mutex> guard(owner->lock_);
    for (auto& entry : owner->transfers_) *entry.second = false;
    all.swap(list);
  }
  for (auto& w : all) {
    if (w.thread.joinable()) w.thread.join();
  }
}

void TFILEClient::SetTransferRunner(TransferRunner runner) {
  std::lock_guard<std::mutex> guard(lock_);
  runner_ = std::move(runner);
}

uint32_t TFILEClient::NextId() {
  uint32_t next = ++next_serial_;
  if (next == 0) next = ++next_serial_;
  return next;
}

int TFILEClient::Queue(uint32_t* id, TransferRequest request) {
  if (id == nullptr) return kErrFileArgument;
  std::vector<Worker> finished;
  std::lock_guard<std::mutex> guard(lock_);
  if (!runner_) return kErrNoRunner;
  if (*id == 0) *id = NextId();
  if (transfers_.count(*id) != 0) return kErrFileQueued;
  request.id = *id;
  auto running = std::make_shared<std::atomic<bool>>(true);
  transfers_[*id] = running;
  for (auto it = workers_.list.begin(); it != workers_.list.end();) {
    if (*it->done) {
      finished.push_back(std::move(*it));
      it = workers_.list.erase(it);
    } else {
      ++it;
    }
  }
  auto done = std::make_shared<std::atomic<bool>>(false);
  TransferRunner runner = runner_;
  ServiceCore* core = core_;
  workers_.list.push_back({std::thread([this, runner, core, request, running, done] {
                        runner(core, request, *running);
                        {
                          std::lock_guard<std::mutex> g(lock_);
                          auto it = transfers_.find(request.id);
                          if (it != transfers_.end() && it->second == running) transfers_.erase(it);
                        }
                        *done = true;
                      }),
                      done});
  // These workers have left the table's lock for good: joining is immediate.
  for (auto& w : finished) w.thread.join();
  return 0;
}

int TFILEClient::AsynUploadFile(uint32_t* id, const char* url, const char* uuid, const char* company_id,
                                const char* company_password, const char* upload_name, const char* display_name,
                                const char* receiver, const char* user_data, int type, uint64_t offset,
                                int mcm_type, bool anonymity, const char* link_id, int rotate,
                                const char* offset_json, const char* ext_opts, const char* os_unity_account) {
  QUV_LOG_INFO("url=%s,uuid=%s,companyId=%s,fileName=%s,receiver=%s,type=%d,mcmType=%d", SafeCString(url),
               SafeCString(uuid), SafeCString(company_id), SafeCString(upload_name), SafeCString(receiver), type,
               mcm_type);
  if (mcm_type < 1 || mcm_type > 3 || Empty(uuid) || Empty(company_id) || Empty(company_password) ||
      Empty(upload_name) || Empty(display_name) || Empty(receiver) || Empty(link_id)) {
    return kErrFileArgument;
  }
  TransferRequest r;
  r.kind = TransferKind::kUpload;
  r.texts = {{"url", Text(url)},
             {"uuid", Text(uuid)},
             {"companyId", Text(company_id)},
             {"companyPwd", Text(company_password)},
             {"fileName", Text(upload_name)},
             {"displayName", Text(display_name)},
             {"receiver", Text(receiver)},
             {"userData", Text(user_data)},
             {"linkId", Text(link_id)},
             {"offsetJson", Text(offset_json)},
             {"extOpts", Text(ext_opts)},
             {"osUnityAccount", Text(os_unity_account)}};
  r.numbers = {{"type", type},
               {"offset", static_cast<int64_t>(offset)},
               {"mcmType", mcm_type},
               {"isAnonymity", anonymity ? 1 : 0},
               {"rotate", rotate}};
  return Queue(id, std::move(r));
}

int TFILEClient::AsynDownloadFile(uint32_t* id, const char* url, const char* token, const char* file_name,
                                  uint64_t offset, int type) {
  QUV_LOG_INFO("url=%s,fileName=%s,offset=%llu,type=%d", SafeCString(url), SafeCString(file_name),
               static_cast<unsigned long long>(offset), type);
  if (Empty(url) || Empty(file_name)) return kErrFileArgument;
  TransferRequest r;
  r.kind = TransferKind::kDownload;
  r.texts = {{"url", Text(url)}, {"token", Text(token)}, {"fileName", Text(file_name)}};
  r.numbers = {{"offset", static_cast<int64_t>(offset)}, {"type", type}};
  return Queue(id, std::move(r));
}

int TFILEClient::AsynUploadVTMFile(uint32_t* id, const char* company_id, const char* company_password,
                                   const char* file_name, const char* callback_url) {
  QUV_LOG_INFO("companyId=%s,fileName=%s,callbackUrl=%s", SafeCString(company_id), SafeCString(file_name),
               SafeCString(callback_url));
  if (Empty(company_id) || Empty(company_password) || Empty(file_name)) return kErrFileArgument;
  TransferRequest r;
  r.kind = TransferKind::kVtmFile;
  r.texts = {{"companyId", Text(company_id)},
             {"companyPwd", Text(company_password)},
             {"fileName", Text(file_name)},
             {"callbackUrl", Text(callback_url)}};
  return Queue(id, std::move(r));
}

int TFILEClient::AsynUploadVTMBuf(uint32_t* id, const char* company_id, const char* company_password,
                                  const char* file_name, const unsigned char* buffer, uint32_t size,
                                  const char* callback_url) {
  QUV_LOG_INFO("companyId=%s,fileName=%s,size=%u", SafeCString(company_id), SafeCString(file_name), size);
  if (Empty(company_id) || Empty(company_password) || Empty(file_name) || buffer == nullptr) return kErrFileArgument;
  TransferRequest r;
  r.kind = TransferKind::kVtmBuf;
  r.texts = {{"companyId", Text(company_id)},
             {"companyPwd", Text(company_password)},
             {"fileName", Text(file_name)},
             {"callbackUrl", Text(callback_url)}};
  r.buffer.assign(reinterpret_cast<const char*>(buffer), size);
  return Queue(id, std::move(r));
}

int TFILEClient::AsynRestCommonFunction(uint32_t* id, int method, bool https, const char* ip, int port,
                                        const char* rest_id, const char* token, const char* url,
                                        const char* content) {
  QUV_LOG_INFO("fileIdOut=%u,method=%d,bHttps=%d,ip=%s,port=%d,id=%s,url=%s", id != nullptr ? *id : 0u, method,
               https ? 1 : 0, SafeCString(ip), port, SafeCString(rest_id), SafeCString(url));
  if (Empty(ip) || Empty(rest_id) || Empty(token) || Empty(url) || Empty(content)) return kErrFileArgument;
  // Bounds of the transfer record.
  TransferRequest r;
  r.kind = TransferKind::kRest;
  r.texts = {{"ip", std::string(ip).substr(0, 1023)},
             {"id", std::string(rest_id).substr(0, 255)},
             {"token", std::string(token).substr(0, 255)},
             {"url", std::string(url).substr(0, 511)},
             {"content", content}};
  r.numbers = {{"method", method}, {"https", https ? 1 : 0}, {"port", port}};
  return Queue(id, std::move(r));
}

int TFILEClient::AsynUploadUserDeviceDetail(uint32_t* id, const char* company_id, const char* company_password,
                                            const char* device_agent, const char* mac, const char* imsi,
                                            const char* phone, const char* device_token, int latitude,
                                            int longitude) {
  QUV_LOG_INFO("companyId=%s,deviceAgent=%s,latitude=%d,longitude=%d", SafeCString(company_id),
               SafeCString(device_agent), latitude, longitude);
  if (Empty(company_id) || Empty(company_password)) return kErrFileArgument;
  TransferRequest r;
  r.kind = TransferKind::kDeviceDetail;
  r.texts = {{"companyId", Text(company_id)},   {"companyPwd", Text(company_password)},
             {"deviceAgent", Text(device_agent)}, {"mac", Text(mac)},
             {"imsi", Text(imsi)},                 {"phone", Text(phone)},
             {"deviceToken", Text(device_token)}};
  r.numbers = {{"latitude", latitude}, {"longitude", longitude}};
  return Queue(id, std::move(r));
}

int TFILEClient::StopTransfer(uint32_t id) {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = transfers_.find(id);
  if (it == transfers_.end()) return kErrNoTransfer;
  *it->second = false;
  return 0;
}

bool TFILEClient::HasTransfer(uint32_t id) const {
  std::lock_guard<std::mutex> guard(lock_);
  return transfers_.count(id) != 0;
}

}  // namespace vantor
