// Feeds arbitrary bytes to the HTTP answer decoder. A decoded answer never
// claims more body than it was given; the file server's numbers in its JSON
// body read without an undefined cast.
#include <cjson/cJSON.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "http/FileClient.h"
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
    if (cJSON* root = response.GetContentData() != nullptr ? cJSON_Parse(response.GetContentData()) : nullptr) {
      vantor::AnswerStatusCode(root);
      uint64_t offset = 0;
      vantor::AnswerMemberOffset(root, "offset", &offset);
      int64_t cut = 0;
      vantor::AnswerMemberFits(root, "blockCutSize", &cut);
      cJSON_Delete(root);
    }
  }
  return 0;
}
