// The file service as the drawing engine sees it: the data folder and the
// page-image downloads it starts. The HTTP side builds on this object.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace tavla {

constexpr int kErrEmptyFileName = 368206;

struct PageDownload {
  int64_t roomId;
  int32_t docId;
  int32_t page;
  int32_t fileType;
  std::string fileName;
};

class FileService {
 public:
  static FileService* getInstance();

  void setDataPath(const std::string& path);
  std::string getDataPath() const;
  // Creates `relative` below the data folder with its missing parents.
  bool createDataDir(const std::string& relative);
  // Marks the page loading and starts fetching its image; does not wait.
  int AsynDownloadFile(int32_t* reqId, int64_t roomId, int32_t docId, int32_t page, int32_t fileType,
                       const std::string& fileName, int a, int b, int c, int d);
  // Deletes the downloaded image of a page that proved unreadable.
  void clearBadFile(int64_t roomId, int32_t docId, int32_t page);

  // Downloads started so far, oldest first.
  std::vector<PageDownload> startedDownloads() const;

 private:
  mutable std::mutex lock_;
  std::string dataPath_;
  std::vector<PageDownload> started_;
  int32_t nextReqId_ = 0;
};

}  // namespace tavla
