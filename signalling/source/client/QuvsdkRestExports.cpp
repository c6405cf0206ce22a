// The generic signed REST call of the SDK's interface.
#include <cstdint>

#include "QorClient/QorClient.h"
#include "client/QuvsdkExportShape.h"
#include "client/QuvsdkLoginExports.h"

namespace {
constexpr int kLogPointBase = 47400;
}  // namespace

// Always a new file id, written out; the callback receives this call's
// answer (file id, result or 200, body).
QUVSDK_API int RestCommonFunction(uint32_t* fileId, int32_t method, bool https, const char* host, int32_t port,
                                  const char* id, const char* token, const char* path, const char* body,
                                  QuvRestCommonCallBack callback) {
  uint32_t fresh = 0;
  const int ret = restCommonFunction(&fresh, method, https, host, port, id, token, path, body, callback);
  if (fileId != nullptr) *fileId = fresh;
  // The token stays out of the line.
  QUVSDK_LOG("      %s nRet:%d, clientno:%u, method:%d, bHttps:%d, ip:%s, port:%d, id:%s, url:%s, jsonContent:%s, "
             "callback:%p",
             __FUNCTION__, ret, fresh, method, https ? 1 : 0, quvsdk::exports::Text(host), port,
             quvsdk::exports::Text(id), quvsdk::exports::Text(path), quvsdk::exports::Text(body),
             reinterpret_cast<void*>(callback));
  return ret;
}
