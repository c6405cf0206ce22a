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

void TFILEClient::onAsynDownloadFile(uint32_t fileId) {
  FC_LOG_ERR("onAsynDownloadFile,ret=%d,fileId=%u", kFileErrUnavailable, fileId);
  ReportDownloadFile(*this, fileId, kFileErrUnavailable, 0, nullptr);
}

void TFILEClient::onAsynDownloadInteractiveFile(uint32_t fileId) {
  FC_LOG_ERR("onAsynDownloadInteractiveFile,ret=%d,fileId=%u", kFileErrUnavailable, fileId);
  ReportDownloadFile(*this, fileId, kFileErrUnavailable, 0, nullptr);
}

}  // namespace vantor
