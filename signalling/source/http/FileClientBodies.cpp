// Worker bodies whose transfers are not built yet: each reports that it
// cannot run through its operation's callback.
#include "http/FileClient.h"
#include "http/FileClientLog.h"
#include "http/FileClientReports.h"

namespace vantor {
namespace {

// The operation exists but its transfer is not available in this build.
constexpr int kFileErrUnavailable = 171005;

}  // namespace

void TFILEClient::onAsynUploadFile(uint32_t fileId) {
  FC_LOG_ERR("onAsynUploadFile,ret=%d,fileId=%u", kFileErrUnavailable, fileId);
  {
    MediaThreadInfo info;
    MediaThreadInfoMapFind(fileId, &info);
    ReportUploadFile(*this, fileId, kFileErrUnavailable, 0, &info, "");
  }
}

void TFILEClient::onAsynUploadInteractiveFile(uint32_t fileId) {
  FC_LOG_ERR("onAsynUploadInteractiveFile,ret=%d,fileId=%u", kFileErrUnavailable, fileId);
  {
    MediaThreadInfo info;
    MediaThreadInfoMapFind(fileId, &info);
    ReportUploadFile(*this, fileId, kFileErrUnavailable, 0, &info, "");
  }
}

void TFILEClient::onAsynDownloadFile(uint32_t fileId) {
  FC_LOG_ERR("onAsynDownloadFile,ret=%d,fileId=%u", kFileErrUnavailable, fileId);
  ReportDownloadFile(*this, fileId, kFileErrUnavailable, 0, nullptr);
}

void TFILEClient::onAsynDownloadInteractiveFile(uint32_t fileId) {
  FC_LOG_ERR("onAsynDownloadInteractiveFile,ret=%d,fileId=%u", kFileErrUnavailable, fileId);
  ReportDownloadFile(*this, fileId, kFileErrUnavailable, 0, nullptr);
}

void TFILEClient::onAsynUploadVTMFile(uint32_t fileId) {
  MediaThreadInfo info;
  MediaThreadInfoMapFind(fileId, &info);
  ReportUploadVtm(*this, fileId, kFileErrUnavailable, &info, "");
}

void TFILEClient::onAsynUploadVTMBuf(uint32_t fileId) {
  MediaThreadInfo info;
  MediaThreadInfoMapFind(fileId, &info);
  ReportUploadVtm(*this, fileId, kFileErrUnavailable, &info, "");
}

}  // namespace vantor
