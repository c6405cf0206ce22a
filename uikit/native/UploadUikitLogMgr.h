#pragma once
// The kit's log upload: the marker file, the signed crash-log address, the
// data folder's logs packed into one archive, and the form upload with its
// progress. Runs on the caller's (uploading) thread; Cancel may come from
// any thread.

#include <functional>
#include <string>

#include "util/FormUploader.h"

namespace client {

class UploadUikitLogMgr {
 public:
  using ProgressCallback = FormUploader::ProgressCallback;

  static UploadUikitLogMgr* GetInstance();

  // Runs the whole upload; returns 0 whatever the outcome.
  int UploadWorker(ProgressCallback progress);
  void Cancel() { uploader_.Cancel(); }
  FormUploader& uploader() { return uploader_; }

 private:
  FormUploader uploader_;
};

}  // namespace client
