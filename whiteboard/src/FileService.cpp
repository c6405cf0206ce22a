#include "FileService.h"

#include <atomic>
#include <cstdio>
#include <memory>

#include "DrawManager.h"
#include "PageInfo.h"
#include "utility/FileUtil.h"
#include "utility/PrintLog.h"

namespace tavla {
namespace {

std::mutex g_instanceLock;
std::unique_ptr<FileService> g_instance;
std::atomic<FileService*> g_current{nullptr};

}  // namespace

FileService* FileService::getInstance() {
  if (FileService* current = g_current.load(std::memory_order_acquire)) return current;
  std::lock_guard<std::mutex> hold(g_instanceLock);
  if (!g_instance) {
    g_instance.reset(new FileService());
    g_current.store(g_instance.get(), std::memory_order_release);
  }
  return g_instance.get();
}

void FileService::destroyInstance() {
  std::lock_guard<std::mutex> hold(g_instanceLock);
  g_current.store(nullptr, std::memory_order_release);
  g_instance.reset();
}

int FileService::init() { return 0; }

void FileService::uninit() {}

int FileService::AsynUploadFile(uint32_t* /*reqId*/, int64_t /*roomId*/, int32_t /*fileType*/,
                                const char* /*sessionId*/, const char* /*filePath*/, const char* /*extOpts*/) {
  return 0;
}

int FileService::CancelTransfer(uint32_t /*reqId*/) { return 0; }

void FileService::SetDataPath(const std::string& path) {
  std::lock_guard<std::mutex> hold(lock_);
  dataPath_ = path;
}

std::string FileService::getDataPath() const {
  std::lock_guard<std::mutex> hold(lock_);
  return dataPath_;
}

void FileService::SetServerAddr(const std::string& ip, int port) {
  std::lock_guard<std::mutex> hold(lock_);
  serverIp_ = ip;
  serverPort_ = port;
}

std::string FileService::serverIp() const {
  std::lock_guard<std::mutex> hold(lock_);
  return serverIp_;
}

int FileService::serverPort() const {
  std::lock_guard<std::mutex> hold(lock_);
  return serverPort_;
}

bool FileService::createDataDir(const std::string& relative) {
  const std::string base = getDataPath();
  if (base.empty() || relative.find("..") != std::string::npos) return false;
  return MakeDirs((base + "/" + relative).c_str()) == 1;
}

int FileService::AsynDownloadFile(int32_t* reqId, int64_t roomId, int32_t docId, int32_t page, int32_t fileType,
                                  const std::string& fileName, int, int, int, int) {
  DrawManager* mgr = DrawManager::getInstance();
  PageInfo* p = mgr->getPageInfo(roomId, docId, page);
  if (fileName.empty()) {
    if (p != nullptr) p->setFileStatus(kPageFileException);
    return kErrEmptyFileName;
  }
  if (p != nullptr) p->setFileStatus(kPageFileLoading);
  std::lock_guard<std::mutex> hold(lock_);
  if (reqId != nullptr) *reqId = ++nextReqId_;
  started_.push_back({roomId, docId, page, fileType, fileName});
  return 0;
}

void FileService::clearBadFile(int64_t roomId, int32_t docId, int32_t page) {
  char path[1024];
  std::snprintf(path, sizeof path, "%s/%lld/%d/%lld-%d_%d.png", getDataPath().c_str(), static_cast<long long>(roomId),
                docId, static_cast<long long>(roomId), docId, page);
  std::remove(path);
}

std::vector<PageDownload> FileService::startedDownloads() const {
  std::lock_guard<std::mutex> hold(lock_);
  return started_;
}

// The file server's side comes with the file service; until then the
// request is recorded as started.
int FileService::GetDocPageFilesFromServer(int64_t roomId, int32_t docId, int32_t pageCount, int32_t type,
                                           int32_t fromPage, uint32_t tag) {
  std::lock_guard<std::mutex> hold(lock_);
  docs_.push_back({roomId, docId, pageCount, type, fromPage, tag});
  return 0;
}

std::vector<DocDownload> FileService::docDownloads() const {
  std::lock_guard<std::mutex> hold(lock_);
  return docs_;
}

}  // namespace tavla
