// Feeds arbitrary text to the readers of the host's server lists and of the
// REST login answer. Whatever they load must split or be refused cleanly.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "TransportService.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  tavla::TransportService* svc = tavla::TransportService::getInstance();
  const int loaded = svc->parseServerJson(text.c_str(), 1);
  if (loaded != 0 && loaded != -1 && loaded != tavla::kErrServerList) std::abort();
  svc->ParseRestResp(text.c_str());
  for (int type = 0; type < tavla::TransportService::kServerTypes; ++type) {
    std::string host, ip;
    int port = 0;
    while (svc->getNextServerNode(type, host, host, -1) == 0) tavla::TransportService::getIpPort(host, ip, port);
  }
  return 0;
}
