#include "http/BigFileClient.h"

#include <cjson/cJSON.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "QuvserviceManage/QuvserviceManage.h"
#include "Utility/common/Base64.h"
#include "Utility/common/TraceLog.h"
#include "Utility/common/Utility.h"
#include "http/FileClient.h"
#include "http/FileClientReports.h"
#include "http/FileClientRequests.h"
#include "servicecore/ServiceCore.h"

#define BF_LOG(level, ...) WriteTraceLog("BigFileClient", __LINE__, __FUNCTION__, (level), __VA_ARGS__)

namespace vantor {

std::atomic<TBIG_FILEClient*> g_pTBIG_FILEClient{nullptr};

namespace {

std::atomic<int> g_workerLimit{TBIG_FILEClient::kWorkers};

// Outcomes of a worker step that drop the kept connection.
bool DropsConnection(int code) {
  return code == kFileErrConnect || code == kFileErrSend || code == kFileErrStopped || code == kFileErrClosed ||
         code == kFileErrTimeout || code == kFileErrReceive || code == kFileErrSocksMethod ||
         code == kFileErrSocksAuth || code == kFileErrProxyRefused || code == kFileErrArgument;
}

std::string Base64Of(const std::string& plain) {
  std::string encoded((plain.size() + 2) / 3 * 4 + 1, '\0');
  const int length = Base64Encode(&encoded[0], reinterpret_cast<const unsigned char*>(plain.data()),
                                  static_cast<int>(plain.size()));
  encoded.resize(length > 1 ? static_cast<size_t>(length - 1) : 0);
  return encoded;
}

// Values of the upload parameter text: a quote or a backslash cannot end
// the value they stand in.
std::string ParamText(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

std::string BlockMark(uint32_t blockId) { return "blockIndex\":\t" + std::to_string(blockId) + ","; }

// Whether the state marks the block confirmed.
bool BlockConfirmed(const std::string& state, uint32_t blockId) {
  const std::string mark = BlockMark(blockId);
  const size_t at = state.find(mark);
  const size_t flag = at == std::string::npos ? std::string::npos : at + mark.size() + 15;
  return flag != std::string::npos && flag < state.size() && state[flag] == '1';
}

struct Server {
  std::string host;
  int port = 0;
  bool tls = false;
  std::string Base(const std::string& company) const {
    return std::string(tls ? "https" : "http") + "://" + host + ":" + std::to_string(port) + "/2015-03-26/Corp/" +
           EscapeRequestText(company);
  }
};

Server ServerOf(const TFILEClient& owner) {
  Server server;
  server.host = owner.serverHost();
  server.port = owner.serverPort();
  server.tls = owner.fileServerTls();
  return server;
}

}  // namespace

TBIG_FILEClient::TBIG_FILEClient(TFILEClient* owner) : owner_(owner) { g_pTBIG_FILEClient = this; }

TBIG_FILEClient::~TBIG_FILEClient() {
  BF_LOG(kTraceInfo, "m_BigFileInfoMap.size()=%d", static_cast<int>(m_BigFileInfoMap.size()));
  TBIG_FILEClient* self = this;
  g_pTBIG_FILEClient.compare_exchange_strong(self, nullptr);
  StopAllUploads();
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> guard(state_lock_);
    threads.swap(threads_);
  }
  for (auto& thread : threads) thread.join();
  BigFileInfoMapClear();
  ClearBlockRequests();
}

void TBIG_FILEClient::Notify() {
  {
    std::lock_guard<std::mutex> guard(queue_lock_);
    ++events_;
  }
  queue_changed_.notify_all();
}

void TBIG_FILEClient::StopAllUploads() {
  {
    std::lock_guard<std::mutex> guard(state_lock_);
    run_state_ = 0;
  }
  Notify();
}

int TBIG_FILEClient::workerCount() {
  std::lock_guard<std::mutex> guard(state_lock_);
  return worker_count_;
}

// --- map ---

int TBIG_FILEClient::BigFileInfoMapInsert(uint32_t fileId, const BigFileInfo& info) {
  std::lock_guard<std::mutex> guard(map_lock_);
  return m_BigFileInfoMap.emplace(fileId, info).second ? 0 : kFileErrQueued;
}

int TBIG_FILEClient::BigFileInfoMapErase(uint32_t fileId) {
  std::lock_guard<std::mutex> guard(map_lock_);
  m_BigFileInfoMap.erase(fileId);
  return 0;
}

int TBIG_FILEClient::BigFileInfoMapFind(uint32_t fileId, BigFileInfo* out) {
  std::lock_guard<std::mutex> guard(map_lock_);
  auto it = m_BigFileInfoMap.find(fileId);
  if (it == m_BigFileInfoMap.end()) return kFileErrNoRecord;
  if (out != nullptr) *out = it->second;
  return 0;
}

int TBIG_FILEClient::BigFileInfoMapFindUploadedSize(uint32_t fileId, uint64_t* uploaded, int32_t* ret) {
  std::lock_guard<std::mutex> guard(map_lock_);
  auto it = m_BigFileInfoMap.find(fileId);
  if (it == m_BigFileInfoMap.end()) return kFileErrNoRecord;
  *uploaded = it->second.uploadedSize;
  *ret = it->second.ret;
  return 0;
}

int TBIG_FILEClient::BigFileInfoMapSetBlock(uint32_t fileId, uint32_t blockId, uint64_t size, uint32_t serial) {
  {
    std::lock_guard<std::mutex> guard(map_lock_);
    auto it = m_BigFileInfoMap.find(fileId);
    if (it == m_BigFileInfoMap.end() || (serial != 0 && it->second.serial != serial)) return kFileErrNoRecord;
    std::string& state = it->second.offsetJson;
    if (blockId != 0 && !state.empty()) {
      const std::string mark = BlockMark(blockId);
      const size_t at = state.find(mark);
      const size_t flag = at == std::string::npos ? std::string::npos : at + mark.size() + 15;
      if (flag == std::string::npos || flag >= state.size()) return kFileErrArgument;
      state[flag] = '1';
      it->second.uploadedSize += size;
    }
  }
  Notify();
  return 0;
}

int TBIG_FILEClient::BigFileInfoMapSetRet(uint32_t fileId, int32_t ret, uint32_t serial) {
  {
    std::lock_guard<std::mutex> guard(map_lock_);
    auto it = m_BigFileInfoMap.find(fileId);
    if (it == m_BigFileInfoMap.end() || (serial != 0 && it->second.serial != serial)) return kFileErrNoRecord;
    it->second.ret = ret;
  }
  Notify();
  return 0;
}

void TBIG_FILEClient::BigFileInfoMapClear() {
  std::lock_guard<std::mutex> guard(map_lock_);
  m_BigFileInfoMap.clear();
}

// --- queue ---

void TBIG_FILEClient::PushBlockRequest(const std::shared_ptr<ReqMessage>& request) {
  {
    std::lock_guard<std::mutex> guard(queue_lock_);
    queue_.push_back(request);
    queued_bytes_ += request->frameData.size();
    ++events_;
  }
  queue_changed_.notify_all();
}

void TBIG_FILEClient::RequeueBlockRequest(const std::shared_ptr<ReqMessage>& request) {
  {
    std::lock_guard<std::mutex> guard(queue_lock_);
    queue_.push_front(request);
    queued_bytes_ += request->frameData.size();
    ++events_;
  }
  queue_changed_.notify_all();
}

int TBIG_FILEClient::PopBlockRequest(std::shared_ptr<ReqMessage>* request) {
  {
    std::lock_guard<std::mutex> guard(queue_lock_);
    if (queue_.empty()) return kFileErrQueueEmpty;
    *request = queue_.front();
    queue_.pop_front();
    queued_bytes_ -= (*request)->frameData.size();
    ++events_;
  }
  queue_changed_.notify_all();
  return 0;
}

void TBIG_FILEClient::KeepSpareBlock(std::string&& bytes) {
  std::lock_guard<std::mutex> guard(queue_lock_);
  if (run_state_ == 1 && spare_blocks_.size() < static_cast<size_t>(kWorkers) * 2) {
    spare_blocks_.push_back(std::move(bytes));
  }
}

std::string TBIG_FILEClient::TakeSpareBlock() {
  std::lock_guard<std::mutex> guard(queue_lock_);
  if (spare_blocks_.empty()) return {};
  std::string bytes = std::move(spare_blocks_.back());
  spare_blocks_.pop_back();
  return bytes;
}

void TBIG_FILEClient::ClearBlockRequests() {
  std::lock_guard<std::mutex> guard(queue_lock_);
  queue_.clear();
  queued_bytes_ = 0;
}

void TBIG_FILEClient::DropBlockRequests(uint32_t fileId) {
  std::lock_guard<std::mutex> guard(queue_lock_);
  for (auto it = queue_.begin(); it != queue_.end();) {
    if (static_cast<uint32_t>((*it)->clientNo) == fileId) {
      queued_bytes_ -= (*it)->frameData.size();
      it = queue_.erase(it);
    } else {
      ++it;
    }
  }
}

bool TBIG_FILEClient::BlockStillWanted(const ReqMessage& request) {
  std::lock_guard<std::mutex> guard(map_lock_);
  auto it = m_BigFileInfoMap.find(static_cast<uint32_t>(request.clientNo));
  return it != m_BigFileInfoMap.end() && it->second.serial == static_cast<uint32_t>(request.frameNo) &&
         it->second.ret == 0;
}

size_t TBIG_FILEClient::GetBlockRequestCount() {
  std::lock_guard<std::mutex> guard(queue_lock_);
  return queue_.size();
}

uint64_t TBIG_FILEClient::GetQueuedBytes() {
  std::lock_guard<std::mutex> guard(queue_lock_);
  return queued_bytes_;
}

// --- resume state ---

std::string TBIG_FILEClient::InitialState(const std::string& serverToken, uint32_t blocks) {
  cJSON* root = cJSON_CreateObject();
  cJSON_AddStringToObject(root, "serverToken", serverToken.c_str());
  cJSON_AddNumberToObject(root, "blockCutSize", kBlockSize);
  cJSON* list = cJSON_AddArrayToObject(root, "blocks");
  for (uint32_t i = 1; i <= blocks; ++i) {
    cJSON* block = cJSON_CreateObject();
    cJSON_AddNumberToObject(block, "blockIndex", i);
    cJSON_AddNumberToObject(block, "bUpload", 0);
    cJSON_AddItemToArray(list, block);
  }
  cJSON_AddStringToObject(root, "offset", "0");
  char* text = cJSON_Print(root);
  std::string out = text != nullptr ? text : "";
  cJSON_free(text);
  cJSON_Delete(root);
  return out;
}

std::string TBIG_FILEClient::FinalState(const std::string& state, uint64_t uploaded) {
  // The member name, not any word "offset" a token may hold.
  const size_t at = state.rfind("\"offset\"");
  if (at == std::string::npos) return state;
  return state.substr(0, at + 7) + "\":\"" + std::to_string(uploaded) + "\"}";
}

// --- requests ---

int TBIG_FILEClient::Exchange(uint32_t fileId, const std::string& path, const std::string& body,
                              const std::string& params, std::string* token) {
  MediaThreadInfo info;
  const int found = owner_->MediaThreadInfoMapFind(fileId, &info);
  if (found != 0) return found;
  const Server server = ServerOf(*owner_);
  std::string sig;
  TFILEClient::MakeFileSig(info.media.companyId, info.media.companyPwd, &sig, nullptr);
  const std::string url = server.Base(info.media.companyId) + path + "?sig=" + sig;
  const std::string host_value = HostValue(server.host, server.port);
  if (url.size() > kMaxUrlBytes || host_value.size() > kMaxHostBytes) return kFileErrArgument;
  THttpRequest request;
  request.SetMethod(THttpRequest::kPost);
  request.SetUrl(url.c_str());
  request.SetAccept("application/json");
  request.SetHost(host_value.c_str());
  request.SetContentType("application/json;charset=utf-8");
  request.SetConnection("close");
  if (!params.empty()) request.SetParams(params.c_str());
  request.SetContentData(body.c_str(), static_cast<int64_t>(body.size()));
  THttpResponse response;
  int ret = owner_->RestExchange(server.host, server.port, server.tls, request, &response, true, 0, true);
  if (ret != 0) return ret;
  if (response.GetStatusCode() != 200) return response.GetStatusCode() != 0 ? response.GetStatusCode() : kFileErrStatus;
  cJSON* root = response.GetContentData() != nullptr ? cJSON_Parse(response.GetContentData()) : nullptr;
  if (root == nullptr || !cJSON_IsObject(root)) {
    cJSON_Delete(root);
    return kFileErrJson;
  }
  ret = AnswerStatusCode(root);
  if (token != nullptr) *token = AnswerMemberText(root, "token");
  cJSON_Delete(root);
  return ret;
}

int TBIG_FILEClient::uploadInit2Server(uint32_t fileId, uint64_t fileSize, std::string* serverToken) {
  MediaThreadInfo info;
  const int found = owner_->MediaThreadInfoMapFind(fileId, &info);
  if (found != 0) return found;
  const MediaInfo& m = info.media;
  std::string account, app_id, device_no, soft_version;
  int device_type = 0;
  owner_->WithCore([&](ServiceCore* core) {
    if (QuvserviceManage* manager = core->serviceManager()) {
      account = manager->loginUserName();
      app_id = manager->loginAppId();
      device_no = manager->loginDeviceNumber();
      device_type = manager->loginDeviceType();
      soft_version = manager->sdkVersion();
    }
  });
  const std::string file_name = std::string(m.originalFileName).substr(0, 255);
  char params[4096];
  std::snprintf(params, sizeof params,
                "{ 'msgType':'%d','msgSender':'%s','msgReceiver':'%s','msgDomain':'%s','msgFileName':'%s','appId':'%s',"
                "'deviceNo':'%s', 'deviceType':'%d','msgId':'%s|%u','anonymity':'%d','softVersion':'%s','rotate':'%d',"
                "'extOpts':'%s'}",
                m.msgType, ParamText(account).c_str(), ParamText(m.receiver).c_str(),
                ParamText((m.flags & kMediaFlagDomain) ? m.domain : "").c_str(), ParamText(file_name).c_str(),
                ParamText(app_id).c_str(), ParamText(device_no).c_str(), device_type, ParamText(m.linkId).c_str(),
                fileId, m.isAnonymity != 0 ? 1 : 0, ParamText(soft_version).c_str(), m.rotate,
                ParamText((m.flags & kMediaFlagExtOpts) ? m.extOpts : "").c_str());
  const std::string body = "{\"identifier\":\"" + JsonText(m.uuid) + "\",\"fileSize\":\"" + std::to_string(fileSize) +
                           "\"}";
  const int ret = Exchange(fileId, "/Upload/Init", body, Base64Of(params), serverToken);
  BF_LOG(ret == 0 ? kTraceInfo : kTraceErr, "uploadInit2Server,ret=%d,fileId=%u,fileSize=%llu", ret, fileId,
         static_cast<unsigned long long>(fileSize));
  return ret;
}

int TBIG_FILEClient::uploadComplete2Server(uint32_t fileId, const std::string& serverToken,
                                           const std::string& blocks) {
  const std::string body = "{\"token\":\"" + JsonText(serverToken) + "\",\"blocks\":\"" + blocks + "\"}";
  const int ret = Exchange(fileId, "/Upload/Complete", body, "", nullptr);
  BF_LOG(ret == 0 ? kTraceInfo : kTraceErr, "uploadComplete2Server,ret=%d,fileId=%u", ret, fileId);
  return ret;
}

// --- workers ---

unsigned DoReqProc_BIG_FILEClient(void* param) {
  std::unique_ptr<BigFileWorker> worker(static_cast<BigFileWorker*>(param));
  if (worker && worker->owner != nullptr) worker->owner->uploadBlockProcess(worker.get());
  worker.reset();
  WriteTraceLog("BigFileClient", __LINE__, __FUNCTION__, kTraceInfo, "PROCESS_STATUS_OVER");
  return 0;
}

void TBIG_FILEClient::SetWorkerLimitForTest(int workers) {
  g_workerLimit = workers >= 1 && workers <= kWorkers ? workers : kWorkers;
}

void TBIG_FILEClient::StartWorkersLocked() {
  const int limit = g_workerLimit.load();
  while (worker_count_ < limit) {
    auto* worker = new BigFileWorker;
    worker->owner = this;
    std::thread thread = CreateKubThread(worker, &DoReqProc_BIG_FILEClient, 0);
    if (!thread.joinable()) {
      delete worker;
      break;
    }
    threads_.push_back(std::move(thread));
    ++worker_count_;
  }
}

void TBIG_FILEClient::uploadBlockProcess(BigFileWorker* worker) {
  for (;;) {
    while (g_pTBIG_FILEClient.load() != nullptr && run_state_ == 1) uploadBlock2Server(worker);
    std::lock_guard<std::mutex> guard(state_lock_);
    // A new upload may have started while this worker was leaving.
    if (run_state_ == 1 && g_pTBIG_FILEClient.load() != nullptr) continue;
    worker->client.reset();
    if (run_state_ == 0) run_state_ = 2;
    --worker_count_;
    return;
  }
}

int TBIG_FILEClient::uploadBlock2Server(BigFileWorker* worker) {
  std::shared_ptr<ReqMessage> request;
  if (PopBlockRequest(&request) != 0) {
    std::unique_lock<std::mutex> guard(queue_lock_);
    queue_changed_.wait_for(guard, std::chrono::milliseconds(kIdlePollMs),
                            [&] { return !queue_.empty() || run_state_ != 1; });
    return kFileErrQueueEmpty;
  }
  // A block of an upload that ended or already failed is not sent.
  if (!BlockStillWanted(*request)) return kFileErrNoRecord;
  const uint32_t fileId = static_cast<uint32_t>(request->clientNo);
  const uint32_t blockId = static_cast<uint32_t>(request->protoType);
  const uint32_t serial = static_cast<uint32_t>(request->frameNo);
  const uint64_t size = request->frameData.size();
  const Server server = ServerOf(*owner_);
  int ret = 0;
  bool answered = false;  // an answer with a "statusCode" was read
  bool refused = false;   // the block's upload has ended: nothing to record
  int status = 0;
  THttpRequest head_request;
  head_request.SetMethod(THttpRequest::kPost);
  const std::string url = std::string(server.tls ? "https" : "http") + "://" + server.host + ":" +
                          std::to_string(server.port) + "/2015-03-26/Corp/" + request->extraData;
  head_request.SetUrl(url.c_str());
  head_request.SetAccept("application/json");
  head_request.SetHost(HostValue(server.host, server.port).c_str());
  head_request.SetContentType("application/octet-stream");
  head_request.SetConnection("keep-alive");
  head_request.SetContentData(kHttpNoDataOnlyLength, static_cast<int64_t>(size));
  std::string head;
  if (head_request.Encode(&head) != 0) {
    ret = kFileErrCompose;
  } else {
    // Each block ends by a deadline of its own, however its server paces it.
    const uint64_t deadline = TFILEClient::TransferDeadlineMs();
    if (!worker->client) {
      worker->client = owner_->OpenConnection(server.host, server.port, server.tls, TFILEClient::DefaultTimeOutSec(),
                                              false, true, &ret, deadline);
    }
    if (worker->client) {
      worker->client->SetDeadline(deadline);
      if (worker->client->sendHttpRequestData(head.data(), static_cast<int64_t>(head.size())) != 0) {
        ret = kFileErrSend;
      }
      for (size_t at = 0; ret == 0 && at < size; at += kChunkBytes) {
        if (run_state_ != 1) {
          ret = kFileErrStopped;
          break;
        }
        const size_t n = size - at < kChunkBytes ? size - at : kChunkBytes;
        if (worker->client->sendHttpRequestData(request->frameData.data() + at, static_cast<int64_t>(n)) != 0) {
          ret = kFileErrSend;
        }
      }
      if (ret == 0) {
        THttpResponse response;
        const int received = worker->client->recvHttpResponse(&response, 0);
        if (received == kHttpRecvClosed) {
          ret = kFileErrClosed;
        } else if (received == kHttpRecvTimeout) {
          ret = kFileErrTimeout;
        } else if (received != 0) {
          ret = kFileErrReceive;
        } else if ((status = response.GetStatusCode()) != 200) {
          ret = status != 0 ? status : kFileErrStatus;
        } else {
          cJSON* root = response.GetContentData() != nullptr ? cJSON_Parse(response.GetContentData()) : nullptr;
          if (root == nullptr || !cJSON_IsObject(root)) {
            ret = kFileErrJson;
          } else {
            answered = true;
            ret = AnswerStatusCode(root);
          }
          cJSON_Delete(root);
          if (answered && ret == 0) {
            const int marked = BigFileInfoMapSetBlock(fileId, blockId, size, serial);
            if (marked != 0) ret = marked;
            refused = marked == kFileErrNoRecord;
          }
        }
      }
    }
  }

  // What the outcome does to the connection, the request and the file.
  bool requeue = false, store = false, drop = false;
  if (ret == kFileErrCompose) {
    requeue = true;
  } else if (status != 200 && status != 0) {
    drop = requeue = store = true;
  } else if (DropsConnection(ret) && !answered) {
    drop = requeue = true;
  } else if (ret == kFileErrJson && !answered) {
    requeue = true;
  } else if (answered && ret == kBusyStatus) {
    if (++worker->busyRetries <= kBusyRetries) {
      requeue = true;
    } else {
      store = true;
      worker->busyRetries = 0;
    }
  } else if (answered && ret != 0 && !refused) {
    store = true;
  }
  if (answered && ret != kBusyStatus) worker->busyRetries = 0;
  if (drop) {
    worker->client.reset();
    if (++worker->connectFailures > kConnectFailures) {
      requeue = false;
      store = true;
      worker->connectFailures = 0;
    }
  } else {
    worker->connectFailures = 0;
  }
  // The error first: a worker that takes the put-back block then sees the
  // upload has failed and leaves it.
  if (store) BigFileInfoMapSetRet(fileId, ret, serial);
  if (requeue && BlockStillWanted(*request)) {
    RequeueBlockRequest(request);
  } else if (request.use_count() == 1) {
    KeepSpareBlock(std::move(request->frameData));
  }
  BF_LOG(ret == 0 ? kTraceDebug : kTraceErr, "uploadBlock2Server,ret=%d,fileId=%u,blockId=%u,size=%llu", ret, fileId,
         blockId, static_cast<unsigned long long>(size));
  return ret;
}

// --- the upload ---

int TBIG_FILEClient::onAsynUploadBigFile(uint32_t fileId) {
  if (g_pTBIG_FILEClient.load() == nullptr) return kFileErrArgument;
  MediaThreadInfo info;
  int ret = owner_->MediaThreadInfoMapFind(fileId, &info);
  uint64_t file_size = 0, uploaded = 0, resume_offset = 0;
  std::string state, token;
  bool started = false;
  uint32_t serial = 0;
  if (ret == 0) {
    std::ifstream file(info.media.fileName, std::ios::binary);
    if (!file) {
      ret = kFileErrOpen;
    } else {
      file.seekg(0, std::ios::end);
      file_size = static_cast<uint64_t>(file.tellg());
      file.seekg(0, std::ios::beg);
      if (file_size == 0) ret = kFileErrRead;
    }
    uint32_t block_size = kBlockSize;
    uint32_t block_count = 0;
    const bool resuming = ret == 0 && (info.media.flags & kMediaFlagOffsetJson) != 0 &&
                          info.media.offsetJson.find("serverToken") != std::string::npos;
    if (ret == 0 && resuming) {
      state = info.media.offsetJson;
      cJSON* root = cJSON_Parse(state.c_str());
      token = AnswerMemberText(root, "serverToken");
      int64_t cut = kBlockSize;
      // A state whose numbers do not fit is refused: an offset below 0 would
      // read as an upload already whole.
      if (!AnswerMemberFits(root, "blockCutSize", &cut, kBlockSize) || cut > UINT32_MAX ||
          !AnswerMemberOffset(root, "offset", &resume_offset)) {
        BF_LOG(kTraceErr, "the resume state of fileId=%u does not fit", fileId);
        ret = kFileErrArgument;
      } else if (cut > 0) {
        block_size = static_cast<uint32_t>(cut);
      }
      block_count = static_cast<uint32_t>(cJSON_GetArraySize(FindAnswerMember(root, "blocks")));
      cJSON_Delete(root);
    } else if (ret == 0) {
      ret = uploadInit2Server(fileId, file_size, &token);
      block_count = static_cast<uint32_t>(file_size / kBlockSize + (file_size % kBlockSize != 0 ? 1 : 0));
      state = InitialState(token, block_count);
    }
    if (ret == 0) {
      BigFileInfo big;
      big.uploadedSize = resume_offset;
      big.offsetJson = state;
      serial = ++next_serial_;
      if (serial == 0) serial = ++next_serial_;
      big.serial = serial;
      ret = BigFileInfoMapInsert(fileId, big);
    }
    if (ret == 0) {
      started = true;
      {
        std::lock_guard<std::mutex> guard(state_lock_);
        ++active_uploads_;
        run_state_ = 1;
        StartWorkersLocked();
      }
      uint64_t position = 0;
      uint32_t block_id = 1;
      uint64_t reported = 0;
      std::string company = info.media.companyId;
      for (;;) {
        uint64_t seen;
        {
          std::lock_guard<std::mutex> guard(queue_lock_);
          seen = events_;
        }
        for (int k = 0; k < kWorkers && ret == 0; ++k) {
          if (position >= file_size || GetQueuedBytes() >= kMaxQueuedBytes) break;
          while (resuming && position < file_size && BlockConfirmed(state, block_id)) {
            position += block_size;
            ++block_id;
          }
          if (position >= file_size) break;
          // The block is read straight into its request: the workers send
          // from there, so its bytes are never copied on the way.
          auto request = std::make_shared<ReqMessage>();
          request->frameData = TakeSpareBlock();
          request->frameData.resize(block_size);
          file.seekg(static_cast<std::streamoff>(position));
          file.read(&request->frameData[0], static_cast<std::streamsize>(request->frameData.size()));
          const std::streamsize got = file.gcount();
          file.clear();
          if (got <= 0) {
            ret = kFileErrRead;
            break;
          }
          request->frameData.resize(static_cast<size_t>(got));
          std::string sig;
          TFILEClient::MakeFileSig(info.media.companyId, info.media.companyPwd, &sig, nullptr);
          request->extraData = EscapeRequestText(company) + "/Upload/Block?token=" + EscapeRequestText(token) +
                               "&blockId=" + std::to_string(block_id) + "&sig=" + sig;
          request->clientNo = static_cast<int32_t>(fileId);
          request->protoType = static_cast<int32_t>(block_id);
          request->frameNo = static_cast<int32_t>(serial);
          PushBlockRequest(request);
          position += static_cast<uint64_t>(got);
          ++block_id;
        }
        if (ret != 0) break;
        int32_t stored = 0;
        ret = BigFileInfoMapFindUploadedSize(fileId, &uploaded, &stored);
        if (ret == 0 && stored != 0) ret = stored;
        if (ret != 0) break;
        if (uploaded > reported) {
          reported = uploaded;
          ReportProgress(*owner_, fileId, uploaded, file_size);
        }
        if (uploaded >= file_size) break;
        int status = 0;
        if (owner_->GetProcessStatus(fileId, &status) != 0 || status == 0) {
          BF_LOG(kTraceInfo, "CANCEL_UP_NOW,fileId=%u", fileId);
          ret = kFileErrStopped;
          break;
        }
        std::unique_lock<std::mutex> guard(queue_lock_);
        queue_changed_.wait_for(guard, std::chrono::milliseconds(kProducerWaitMs), [&] { return events_ != seen; });
      }
      if (ret == 0) {
        std::string list;
        for (uint32_t i = 1; i <= block_count; ++i) list += (i > 1 ? "," : "") + std::to_string(i);
        ret = uploadComplete2Server(fileId, token, list);
      }
    }
  }
  BigFileInfo final_info;
  if (BigFileInfoMapFind(fileId, &final_info) == 0) {
    uploaded = final_info.uploadedSize;
    info.media.offsetJson = FinalState(final_info.offsetJson, uploaded);
    info.media.flags |= kMediaFlagOffsetJson;
  } else if (started == false) {
    uploaded = resume_offset;
  }
  bool last = false;
  if (started) {
    std::lock_guard<std::mutex> guard(state_lock_);
    last = --active_uploads_ == 0;
    if (last) run_state_ = 0;
  }
  if (last) {
    // No upload left to use them.
    std::vector<std::string> spares;
    std::lock_guard<std::mutex> guard(queue_lock_);
    spares.swap(spare_blocks_);
  }
  if (started) Notify();
  DropBlockRequests(fileId);
  BigFileInfoMapErase(fileId);
  BF_LOG(ret == 0 ? kTraceInfo : kTraceErr, "onAsynUploadBigFile,ret=%d,fileId=%u,offset=%llu,fileSize=%llu,json=%s",
         ret, fileId, static_cast<unsigned long long>(uploaded), static_cast<unsigned long long>(file_size),
         info.media.offsetJson.c_str());
  ReportUploadFile(*owner_, fileId, ret, uploaded, &info, "");
  return ret;
}

}  // namespace vantor
