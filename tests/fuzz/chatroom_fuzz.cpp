// The chatroom service's reading of what the server sends: the first byte
// picks a pushed message (protoType 159) or an answer with data (161 to
// 163), the rest is the payload as it stands in the envelope.
#include <cstddef>
#include <cstdint>

#include "Utility/common/TraceLog.h"
#include "serviceChatroom/serviceChatroom.h"
#include "QuietDecoders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // No core: the JSON is built and dropped where a slot would read it.
  static vantor::QorserviceChatroom chatroom(nullptr);
  if (size == 0) return 0;
  const char* payload = reinterpret_cast<const char*>(data + 1);
  const int length = static_cast<int>(size - 1);
  switch (data[0] % 4) {
    case 0:
      chatroom.ReceivedChatroomNotification(159, payload, length);
      break;
    default:
      chatroom.ManageChatroomResp(1, 200, 160 + data[0] % 4, payload, length);
      break;
  }
  return 0;
}
