#include "native/UploadUikitLogMgr.h"

#include "KitFolders.h"
#include "util/CrashLogAddress.h"
#include "util/FileFinder.h"
#include "util/MarkFile.h"
#include "util/ZipPacker.h"

namespace client {

UploadUikitLogMgr* UploadUikitLogMgr::GetInstance() {
  static UploadUikitLogMgr* instance = new UploadUikitLogMgr;
  return instance;
}

int UploadUikitLogMgr::UploadWorker(ProgressCallback progress) {
  MarkFile mark;
  CrashLogAddress address;

  std::string data_folder = GetDataFolder();
  if (!data_folder.empty() && data_folder.back() == '/') data_folder.pop_back();
  FileFinder finder(data_folder);
  finder.AddExtension("log");
  finder.AddExtension("json");
  finder.Find();

  const std::string version = CrashLogAddress::GetFileVersion(kClientProgram);
  const std::string archive_name = mark.GetSsoid() + "_" + std::to_string(mark.GetClassId()) + "_" + version +
                                   "_" + address.GetTime();
  const std::string archive_path = data_folder + "/" + archive_name + ".zip";
  ZipPacker packer;
  packer.SetFiles(finder.GetFiles());
  packer.SetZipPath(archive_path);
  packer.Pack();

  uploader_.Init();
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
