// The chatroom service of the service core; its requests and answers
// arrive with the chatroom subsystem.
#pragma once

#include <cstdint>

namespace vantor {

class ServiceCore;

class QorserviceChatroom {
 public:
  explicit QorserviceChatroom(ServiceCore* core) : core_(core) {}
  QorserviceChatroom(const QorserviceChatroom&) = delete;
  QorserviceChatroom& operator=(const QorserviceChatroom&) = delete;

  int ManageChatroomResp(uint32_t, int, int, const char*, int) { return 0; }
  // A pushed chatroom notification (protoType 159..169); read once the
  // chatroom's own notifications are.
  int ReceivedChatroomNotification(int, const char*, int) { return 0; }

 private:
  ServiceCore* const core_;
};

}  // namespace vantor
