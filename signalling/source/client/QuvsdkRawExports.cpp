// Raw middle-ware messages and the decode tools of the SDK interface.
#include <string>

#include "QorClient/QorClient.h"
#include "Utility/common/LogManager.h"
#include "client/CallBackTables.h"
#include "client/QuvsdkExportShape.h"
#include "client/QuvsdkRouteExports.h"
#include "client/QuvsdkSettings.h"

namespace {

constexpr int kLogPointBase = 46600;

// The decrypt tools' key: none when the setting is empty.
struct ContentKey {
  std::string text = quvsdk::GetMessageContentKey();
  const char* get() const { return text.empty() ? nullptr : text.c_str(); }
};

}  // namespace

QUVSDK_API int SendRawMsgToServer(int protoType, int msgType, const char* body) {
  return vantor::sendRawMsgToServer(protoType, msgType, body != nullptr ? body : "");
}

QUVSDK_API int SendRawMsgToUser(int protoType, int msgType, const char* body) {
  return vantor::sendRawMsgToUser(protoType, msgType, body != nullptr ? body : "");
}

QUVSDK_API int RecvRawMsgFromServer(int protoType, int msgType, const char* body) {
  QUV_CATEGORY_LOG("RAWPATH", spdlog::level::info, "RecvRawMsgFromServer, protoType=({}), msgType=({}), message=({})",
                   protoType, msgType, body != nullptr ? body : "");
  const CommonCallBackInterface* table =
      quvsdk::g_CommonCallBackInterface.load(std::memory_order_acquire);
  if (table == nullptr || table->onRecvRawMsgFromServer == nullptr) return 0;
  table->onRecvRawMsgFromServer(protoType, msgType, body);
  return 0;
}

QUVSDK_API int DecryptTool(char* out, int outSize, const char* in, int inSize) {
  QUVSDK_LOG("      %s  ", __FUNCTION__);
  const ContentKey key;
  return decryptTool(out, outSize, in, inSize, key.get());
}

QUVSDK_API int DecryptBase64Tool(char* out, int outSize, const char* in) {
  QUVSDK_LOG("      %s  ", __FUNCTION__);
  const ContentKey key;
  return decryptBase64Tool(out, outSize, in, key.get());
}

QUVSDK_API int UncompressBase64Tool(char* out, int outSize, const char* in) {
  QUVSDK_LOG("      %s  ", __FUNCTION__);
  return uncompressBase64Tool(out, outSize, in);
}
