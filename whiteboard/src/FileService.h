// The file service as the drawing engine sees it: the data folder and the
// page-image downloads it starts. The HTTP side builds on this object.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tavla {

constexpr int kErrEmptyFileName = 368206;

// A whole document's page download as it was asked for.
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
  // uninit, with no transfer running) lets the next getInstance start anew.
  static FileService* getInstance();
  static void destroyInstance();

  int init();
  void uninit();
  // Starts an upload (export tavlaUploadFile).
  int AsynUploadFile(uint32_t* reqId, int64_t roomId, int32_t fileType, const char* sessionId, const char* filePath,
                     const char* extOpts);
  // Marks a transfer cancelled (export tavlaCancelUploadOrDownloadNOW).
  int CancelTransfer(uint32_t reqId);

  void SetDataPath(const std::string& path);
  std::string getDataPath() const;
  // The file server the transport service chose; transfers go there.
  void SetServerAddr(const std::string& ip, int port);
  std::string serverIp() const;
  int serverPort() const;
  // Creates `relative` below the data folder with its missing parents.
  bool createDataDir(const std::string& relative);
  // Marks the page loading and starts fetching its image; does not wait.
  int AsynDownloadFile(int32_t* reqId, int64_t roomId, int32_t docId, int32_t page, int32_t fileType,
                       const std::string& fileName, int a, int b, int c, int d);
  // Deletes the downloaded image of a page that proved unreadable.
  void clearBadFile(int64_t roomId, int32_t docId, int32_t page);

  // Starts fetching a document's page images from `fromPage` on; 0.
  int GetDocPageFilesFromServer(int64_t roomId, int32_t docId, int32_t pageCount, int32_t type, int32_t fromPage,
                                uint32_t tag);
  std::vector<DocDownload> docDownloads() const;
  // A document left the room; its files stay.
  void OnDocRemoved(int64_t, int32_t) {}

  // Downloads started so far, oldest first.
  std::vector<PageDownload> startedDownloads() const;

 private:
  FileService() = default;
  friend struct std::default_delete<FileService>;
  ~FileService() = default;

  mutable std::mutex lock_;
  std::string dataPath_;
  std::string serverIp_;
  int serverPort_ = 0;
  std::vector<PageDownload> started_;
  std::vector<DocDownload> docs_;
  int32_t nextReqId_ = 0;
};

}  // namespace tavla
