#include "pulvar/PulvarEngineCallBack.h"

#include "QorClient/QorClient.h"

namespace pulvarsdk {

int PulvarEngineCallBack::sendData(const char* data, int length, int) {
  if (length < 1 || data == nullptr) return 0;
  uint32_t clientno = 0;
  return qorSendRouteMessage(&clientno, kProtoType, kMsgType, data, static_cast<uint32_t>(length), nullptr, false,
                             -1, false);
}

std::vector<char> PulvarEngineCallBack::getMediaStatistics() { return {}; }

}  // namespace pulvarsdk
