// The HTTP answers the service core reads, as a server or a man in the
// middle may send them: the access-server lookup and the probe-server lookup.
// (The file client's own answers have quvsdk_http_response_fuzz.)
#include <cstdint>
#include <string>

#include "QorClient/CoreCallbackHandlers.h"
#include "servicecore/ServiceCore.h"
#include "QuietDecoders.h"

namespace {

vantor::ServiceCore& Core() {
  static vantor::ServiceCore* core = [] {
    static vantor::CoreCallbackTable table;
    vantor::BuildCoreCallbackTable(&table);
    return vantor::parlix_core_new(&table, 0, 0, 0);
  }();
  return *core;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  Core().read_access_server_json(text.c_str());
  std::string ip;
  int port = 0;
  uint32_t ssrc = 0;
  vantor::ServiceCore::ParseEstimateAnswer(text, &ip, &port, &ssrc);
  return 0;
}
