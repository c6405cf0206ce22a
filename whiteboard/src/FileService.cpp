#include "FileService.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "DrawManager.h"
#include "PageInfo.h"
#include "utility/PrintLog.h"

namespace tavla {
namespace {

bool MakeDirs(const std::string& path) {
  std::string prefix;
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      prefix = path.substr(0, i);
      if (!prefix.empty() && mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
  }
  return true;
}

}  // namespace

FileService* FileService::getInstance() {
  static FileService instance;
  return &instance;
}

void FileService::setDataPath(const std::string& path) {
  std::lock_guard<std::mutex> hold(lock_);
  dataPath_ = path;
}

std::string FileService::getDataPath() const {
  std::lock_guard<std::mutex> hold(lock_);
  return dataPath_;
}

bool FileService::createDataDir(const std::string& relative) {
  const std::string base = getDataPath();
  if (base.empty() || relative.find("..") != std::string::npos) return false;
  return MakeDirs(base + "/" + relative);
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

}  // namespace tavla
