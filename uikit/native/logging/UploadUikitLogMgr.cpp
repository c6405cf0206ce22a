#include "native/logging/UploadUikitLogMgr.h"

#include <log4cplus/loggingmacros.h>

#include <cstdio>

#include "KitFolders.h"
#include "native/logging/ModuleLoggers.h"
#include "native/http/CurlGlobal.h"
#include "util/CrashLogAddress.h"
#include "util/FileFinder.h"
#include "util/MarkFile.h"
#include "util/ZipPacker.h"

namespace client {

UploadUikitLogMgr* UploadUikitLogMgr::GetInstance() {
  static UploadUikitLogMgr instance;
  return &instance;
}

UploadUikitLogMgr::UploadUikitLogMgr() : logger_(log4cplus::Logger::getInstance(logger_names::kUploadUikitLogMgr)) {
  // libcurl's clean-up at exit must come after this manager's end.
  vantor::http::EnsureCurlGlobal();
  LOG4CPLUS_DEBUG(logger_, " new UploadUikitLogMgr");
}

UploadUikitLogMgr::~UploadUikitLogMgr() {
  Cancel();
  std::thread worker;
  {
    std::lock_guard<std::mutex> guard(lock_);
    worker = std::move(worker_);
  }
  if (worker.joinable()) worker.join();
  LOG4CPLUS_DEBUG(logger_, " delete UploadUikitLogMgr");
}

void UploadUikitLogMgr::Start(ProgressCallback progress) {
  std::thread finished;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (running_) {
      LOG4CPLUS_INFO(logger_, "upload of the kit's logs already running, start ignored");
      return;
    }
    finished = std::move(worker_);
    running_ = true;
    cancelled_ = false;
  }
  if (finished.joinable()) finished.join();
  std::thread worker([this, progress = std::move(progress)]() mutable {
    UploadLogProc(std::move(progress));
    std::lock_guard<std::mutex> guard(lock_);
    running_ = false;
    idle_.notify_all();
  });
  std::lock_guard<std::mutex> guard(lock_);
  worker_ = std::move(worker);
}

int UploadUikitLogMgr::Cancel() {
  cancelled_ = true;
  uploader_.Cancel();
  return 0;
}

void UploadUikitLogMgr::WaitUntilIdle() {
  std::unique_lock<std::mutex> guard(lock_);
  idle_.wait(guard, [this] { return !running_; });
}

void UploadUikitLogMgr::SetClockForTesting(std::function<std::time_t()> clock) { clock_ = std::move(clock); }

void UploadUikitLogMgr::SetVersionForTesting(const std::string& version) { version_ = version; }

bool UploadUikitLogMgr::Cancelled(const std::string& archive_path, const char* step) {
  if (!cancelled_) return false;
  std::remove(archive_path.c_str());
  LOG4CPLUS_INFO(logger_, "upload of the kit's logs cancelled " << step);
  return true;
}

int UploadUikitLogMgr::UploadLogProc(ProgressCallback progress) {
  MarkFile mark;
  CrashLogAddress address(clock_ ? clock_() : std::time(nullptr));

  std::string data_folder = GetDataFolder();
  if (!data_folder.empty() && data_folder.back() == '/') data_folder.pop_back();
  FileFinder finder(data_folder);
  finder.AddExtension("log");
  finder.AddExtension("json");
  finder.Find();

  const std::string version = version_.empty() ? CrashLogAddress::GetFileVersion(kClientProgram) : version_;
  const std::string archive_name = mark.GetSsoid() + "_" + std::to_string(mark.GetClassId()) + "_" + version +
                                   "_" + address.GetTime();
  const std::string archive_path = data_folder + "/" + archive_name + ".zip";
  if (Cancelled(archive_path, "while collecting")) return 0;
  ZipPacker packer;
  packer.SetFiles(finder.GetFiles());
  packer.SetZipPath(archive_path);
  packer.Pack();
  if (packed_hook_) packed_hook_();
  if (Cancelled(archive_path, "while packing")) return 0;

  // Init clears the uploader's own cancel mark; a cancel from here on sets
  // it again, one before is seen in the manager's mark.
  uploader_.Init();
  if (Cancelled(archive_path, "before sending")) return 0;
  uploader_.SetUrl(address.GetUrl());
  uploader_.AddField("action", "uploadFile");
  uploader_.AddField("create_time", address.GetTime());
  uploader_.AddField("ssoid", mark.GetSsoid());
  uploader_.AddField("class_id", std::to_string(mark.GetClassId()));
  uploader_.AddField("app_version", version);
  uploader_.AddField("roler", mark.GetRoler());
  uploader_.AddFile(archive_name + ".zip", archive_path);
  uploader_.SetHeader("Authorization:" + address.GetAuthorization());
  uploader_.SetProgressCallback(std::move(progress));
  uploader_.Perform();
  return 0;
}

}  // namespace client
