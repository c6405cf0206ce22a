// Feeds arbitrary bytes to the HTTP answer decoder. A decoded answer never
// claims more body than it was given.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "http/HttpMessage.h"
#include "QuietDecoders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vantor::THttpResponse response;
  const int ret = response.Decode(reinterpret_cast<const char*>(data), size);
  if (ret == 0) {
    if (response.GetContentLength() > static_cast<int64_t>(size)) std::abort();
    if (response.GetContentData() != nullptr &&
        std::strlen(response.GetContentData()) > static_cast<size_t>(response.GetContentLength())) {
      std::abort();
    }
  }
  return 0;
}
