// Block-wise resumable upload of big files (message type 15): Init gives a
// server token, six workers send 4 MiB blocks over kept connections, and
// Complete lists the blocks. The resume state (`offsetJson`) handed back
// with the result lets a later upload of the same file skip Init and every
// confirmed block.
//
// Threads: each upload runs on its transfer's thread (the producer, which
// reads the file and queues blocks); up to six worker threads send queued
// blocks while uploads are active. The map, the queue and the run state each
// have their own lock; no two are held together, and none while sending or
// waiting. Workers end when the run state leaves 1; the destructor stops
// them and waits for them.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "QuvserviceManage/ReqMessage.h"

namespace vantor {

class TFILEClient;
class TBIG_FILEClient;
class Vrq_THttpClient;

// State of one upload in progress.
struct BigFileInfo {
  int32_t ret = 0;            // latest error a worker recorded
  uint64_t uploadedSize = 0;  // bytes of confirmed blocks, from the resume offset
  std::string offsetJson;     // the resume state, patched as blocks are confirmed
  // Names this upload among those of the same file id; its block requests
  // carry it, so a block of an ended upload never counts for a later one.
  uint32_t serial = 0;
};

// The parameter of one worker thread.
struct BigFileWorker {
  int32_t connectFailures = 0;
  TBIG_FILEClient* owner = nullptr;
  std::unique_ptr<Vrq_THttpClient> client;  // kept between blocks
  int32_t busyRetries = 0;
};

extern std::atomic<TBIG_FILEClient*> g_pTBIG_FILEClient;

unsigned DoReqProc_BIG_FILEClient(void* worker);

class TBIG_FILEClient {
 public:
  static constexpr uint32_t kBlockSize = 4194304;
  static constexpr uint64_t kMaxQueuedBytes = 104857600;
  static constexpr int kWorkers = 6;
  static constexpr size_t kChunkBytes = 10240;
  // A block answered "busy" is put back at most this many times in a row.
  static constexpr int kBusyRetries = 20;
  static constexpr int kBusyStatus = 560051;
  // A worker's dropped connections in a row before the block's error stands.
  static constexpr int kConnectFailures = 10;
  static constexpr int kIdlePollMs = 1000;
  // The producer's longest wait between passes.
  static constexpr int kProducerWaitMs = 50;

  explicit TBIG_FILEClient(TFILEClient* owner);
  ~TBIG_FILEClient();
  TBIG_FILEClient(const TBIG_FILEClient&) = delete;
  TBIG_FILEClient& operator=(const TBIG_FILEClient&) = delete;

  // Runs the whole upload on the calling thread and reports it; the result.
  int onAsynUploadBigFile(uint32_t fileId);
  int uploadInit2Server(uint32_t fileId, uint64_t fileSize, std::string* serverToken);
  int uploadComplete2Server(uint32_t fileId, const std::string& serverToken, const std::string& blocks);
  int uploadBlock2Server(BigFileWorker* worker);
  void uploadBlockProcess(BigFileWorker* worker);
  void StopAllUploads();

  int BigFileInfoMapInsert(uint32_t fileId, const BigFileInfo& info);
  int BigFileInfoMapErase(uint32_t fileId);
  int BigFileInfoMapFind(uint32_t fileId, BigFileInfo* out);
  int BigFileInfoMapFindUploadedSize(uint32_t fileId, uint64_t* uploaded, int32_t* ret);
  // `serial` 0 marks the block of whichever upload of the file is running.
  int BigFileInfoMapSetBlock(uint32_t fileId, uint32_t blockId, uint64_t size, uint32_t serial = 0);
  // `serial` as for SetBlock: a block of an ended upload records nothing
  // for a later upload of the same file id.
  int BigFileInfoMapSetRet(uint32_t fileId, int32_t ret, uint32_t serial = 0);
  void BigFileInfoMapClear();

  void PushBlockRequest(const std::shared_ptr<ReqMessage>& request);
  void RequeueBlockRequest(const std::shared_ptr<ReqMessage>& request);
  int PopBlockRequest(std::shared_ptr<ReqMessage>* request);
  void ClearBlockRequests();
  size_t GetBlockRequestCount();
  uint64_t GetQueuedBytes();

  int runState() const { return run_state_; }
  int workerCount();
  // Test seam: the pool is topped up to this many workers (1 to kWorkers;
  // anything else restores kWorkers).
  static void SetWorkerLimitForTest(int workers);

  // The state text of a fresh upload of `blocks` blocks with the token.
  static std::string InitialState(const std::string& serverToken, uint32_t blocks);
  // `state` with its last "offset" member holding `uploaded`.
  static std::string FinalState(const std::string& state, uint64_t uploaded);

 private:
  // Removes the queued blocks of one upload.
  void DropBlockRequests(uint32_t fileId);
  // Whether the request's upload is still running and has no error.
  bool BlockStillWanted(const ReqMessage& request);
  // One Init or Complete exchange: 0, a status, "statusCode", or a code.
  int Exchange(uint32_t fileId, const std::string& path, const std::string& body, const std::string& params,
               std::string* token);
  void StartWorkersLocked();
  void Notify();
  // Block buffers whose request is done, kept for the next blocks: fresh
  // memory of a block's size costs a page fault per page on every block.
  void KeepSpareBlock(std::string&& bytes);
  std::string TakeSpareBlock();

  TFILEClient* const owner_;

  std::mutex state_lock_;
  std::atomic<int> run_state_{1};  // written under state_lock_, read between steps
  int worker_count_ = 0;   // guarded by state_lock_
  int active_uploads_ = 0; // guarded by state_lock_
  std::vector<std::thread> threads_;  // guarded by state_lock_

  std::mutex map_lock_;
  std::map<uint32_t, BigFileInfo> m_BigFileInfoMap;  // guarded by map_lock_

  std::mutex queue_lock_;
  std::condition_variable queue_changed_;
  std::deque<std::shared_ptr<ReqMessage>> queue_;  // guarded by queue_lock_
  uint64_t queued_bytes_ = 0;                      // guarded by queue_lock_
  uint64_t events_ = 0;  // guarded by queue_lock_: bumps wake the producer
  std::vector<std::string> spare_blocks_;  // guarded by queue_lock_
  std::atomic<uint32_t> next_serial_{0};
};

}  // namespace vantor
