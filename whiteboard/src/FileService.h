// The document file service: page images of shared documents fetched from the
// file server five at a time, nearest to the shown page first; uploads of
// local files for conversion; cancelling. Every transfer runs on a thread of
// its own.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tavla {

// Result codes of transfers.
constexpr int kErrHttpHead = 368201;
constexpr int kErrFileServerConnect = 368202;
constexpr int kErrUploadSend = 368203;
constexpr int kErrUploadStatus = 368204;
constexpr int kErrUploadAnswerNotJson = 368205;
constexpr int kErrEmptyFileName = 368206;
constexpr int kErrLocalFile = 368207;
constexpr int kErrDownloadHeadNoEnd = 368208;
constexpr int kErrDownloadRange = 368210;
constexpr int kErrDownloadNoHead = 368211;
constexpr int kErrPageFailedThrice = 368212;
constexpr int kErrTransferCancelled = 368213;
constexpr int kErrTransferRegistered = 368215;
constexpr int kErrNoSuchTransfer = 368217;
constexpr int kErrUploadSize = 368219;
constexpr int kErrFileType = 368222;
constexpr int kErrDownloadCut = 368224;

// Uploads must be smaller than this.
constexpr uint64_t kMaxUploadBytes = 31457280;
constexpr size_t kTransferPiece = 10240;
constexpr int kPageTries = 3;
constexpr int kParallelPages = 5;

// One transfer; copied in and out of the map under its lock.
struct FileThreadInfo {
  uint64_t offset = 0;
  int64_t roomId = -1;
  int32_t docId = -1;
  int32_t fileType = 0;
  struct {
    std::string fileName;
  } finfo;
  std::string sessionId;
  std::string extOpts;  // Base64
  int32_t pageIndex = 0;
  int32_t imageType = 0;  // 0 PNG, 1 JPEG, 2 BMP
  int32_t state = 1;      // 1 running, 0 cancelled
  int32_t mode = 0;       // 0 page of a document download, 1 single page
};
using FileThreadInfoMap = std::map<uint32_t, FileThreadInfo>;

struct FileDownLoadStatus {
  int32_t tries = 0;
  int32_t state = 0;  // 0 not started, 1 started, 2 done, 3 failed for good
};

// The download of one document's pages.
class MultiplexDownload_FileSession {
 public:
  MultiplexDownload_FileSession(int32_t pageCount, int32_t startPage);
  uint32_t tag = 0;
  int64_t roomId = -1;
  int32_t docId = -1;
  int32_t type = 0;  // the requester's, reported at the end
  std::string m_strDownloadPathPrefix;
  bool m_isOver = false;
  int32_t pageCount = 0;
  int32_t finished = 0;
  int32_t failed = 0;
  int32_t startPage = 1;
  int32_t direction = -1;
  int32_t running = 0;  // page downloads in flight, at most kParallelPages
  std::mutex lock;
  std::vector<FileDownLoadStatus> m_pFileDownLoadStatusArr;
};

// Under the session's lock: the index (page - 1) of the next page to fetch,
// alternately behind and ahead of the start page; -1 when none is left.
int searchNextIndex(MultiplexDownload_FileSession& session);

// What the drawing engine and tests see of the requests made.
struct DocDownload {
  int64_t roomId;
  int32_t docId;
  int32_t pageCount;
  int32_t type;
  int32_t fromPage;
  uint32_t tag;
};
struct PageDownload {
  int64_t roomId;
  int32_t docId;
  int32_t page;
  int32_t fileType;
  std::string fileName;
};

class FileService {
 public:
  // The process-wide instance, created on first use; destroyInstance (after
  // uninit) waits for running transfers and lets the next getInstance start
  // anew.
  static FileService* getInstance();
  static void destroyInstance();
  // The instance when one exists; never creates one.
  static FileService* peekInstance();

  int init();
  // Cancels every transfer.
  void uninit();
  // Cancels every transfer and waits until their threads ended (a transfer
  // blocked in a read ends at its time-out); later transfers run again. The
  // room service calls it before it goes, since the threads report to it.
  void endTransfers();
  void InitShareDocExt();
  // Null or empty: "./tavlaData"; else the path followed by "/roomdata".
  void SetDataPath(const char* path);
  // The file server of every later transfer; an empty host: none known,
  // and transfers fail as with an unreachable one (368202).
  void SetServerAddr(const std::string& host, int port);
  // The file server last chosen; empty and 0 before any.
  std::string serverIp() const;
  int serverPort() const;
  std::string GetDataPath() const;
  // Creates the data folder's subfolder "<room>/<doc>".
  bool MakeDocPath(int64_t roomId, int32_t docId);
  // Creates `relative` below the data folder with its missing parents.
  bool MakeDataDir(const std::string& relative);
  // 0 allowed, 1 not.
  int ShareDocFileExtCheck(const char* fileName) const;

  int AsynUploadFile(uint32_t* reqIdInOut, int64_t roomId, int32_t fileType, const char* sessionId,
                     const char* filePath, const char* extOpts);
  int CancelTransfer(uint32_t reqId);
  // 1 when the document's download started, else 0.
  int GetDocPageFilesFromServer(int64_t roomId, int32_t docId, int32_t pages, int32_t type, int32_t curPageIndex,
                                uint32_t tag);
  int OnDocRemoved(int64_t, int32_t) { return 1; }
  int AsynDownloadFile(uint32_t* reqIdInOut, int64_t roomId, int32_t docId, int32_t pageIndex, int32_t fileType,
                       const char* fileName, uint64_t offset, int32_t mode, bool async);
  // 1 deleted, 0 not.
  int clearBadFile(int64_t roomId, int32_t docId, int32_t pageIndex);

  // Where a document's download ends; the room service unless a test
  // watches it.
  std::function<void(int status, int64_t roomId, int32_t docId, int32_t pageCount, int type)> documentDone;

  // Requests made so far, oldest first.
  std::vector<DocDownload> docDownloads() const;
  std::vector<PageDownload> startedDownloads() const;
  // Transfers whose threads still run.
  int runningTransfers() const { return running_.load(); }

 private:
  FileService();
  friend struct std::default_delete<FileService>;
  ~FileService();

  uint32_t TakeRequestId(uint32_t* reqIdInOut);
  int Register(uint32_t reqId, const FileThreadInfo& info);
  bool Fetch(uint32_t reqId, FileThreadInfo* out);
  bool Running(uint32_t reqId);
  void Unregister(uint32_t reqId);
  void StartThread(std::function<void()> body);
  void WaitForTransfers();
  std::shared_ptr<MultiplexDownload_FileSession> Session(int32_t docId);
  void StartPage(const MultiplexDownload_FileSession& session, int32_t page);
  // Registers one page download; its thread starts through `launch`.
  int QueueDownload(uint32_t* reqIdInOut, int64_t roomId, int32_t docId, int32_t pageIndex, int32_t fileType,
                    const char* fileName, uint64_t offset, int32_t mode, std::function<void()>* launch);

  int onAsynUploadFile(uint32_t reqId, const FileThreadInfo& info, int32_t* docIdOut);
  int onAsynDownloadFile(uint32_t reqId, FileThreadInfo* info);
  void onDowloadMultiplex_2(int result, const FileThreadInfo& info, uint32_t reqId);
  void onDowloadPage(int result, const FileThreadInfo& info);
  void onDowloadDefault(int result, const FileThreadInfo& info);

  mutable std::mutex configLock_;
  std::string dataPath_ = "./download";
  std::string host_;
  int port_ = 0;
  std::map<std::string, int> m_shareDocExtMap;

  mutable std::mutex mapLock_;
  FileThreadInfoMap threads_;

  std::mutex sessionsLock_;
  std::map<int32_t, std::shared_ptr<MultiplexDownload_FileSession>> sessions_;

  std::atomic<int> running_{0};
  // Set by uninit: nothing new starts, so cancelled pages are not tried again.
  std::atomic<bool> stopping_{false};
  std::mutex runLock_;
  std::condition_variable runDone_;

  mutable std::mutex recordLock_;
  std::vector<PageDownload> started_;
  std::vector<DocDownload> docs_;
};

}  // namespace tavla
