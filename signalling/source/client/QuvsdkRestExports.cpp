// The generic signed REST call of the SDK's interface.
#include <cstdint>

#include "QorClient/QorClient.h"
#include "client/QuvsdkExport.h"

// Always a new file id, written out; the callback receives this call's
// answer (file id, result or 200, body).
QUVSDK_API int RestCommonFunction(uint32_t* fileId, int32_t method, bool https, const char* host, int32_t port,
                                  const char* id, const char* token, const char* path, const char* body,
                                  vantor::RestCommonFunctionCallback callback) {
  uint32_t fresh = 0;
  const int ret = restCommonFunction(&fresh, method, https, host, port, id, token, path, body, callback);
  if (fileId != nullptr) *fileId = fresh;
  return ret;
}
