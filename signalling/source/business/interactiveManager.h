// The interactive manager: member interactions, hands-up queries, media
// type and information, class marks (protoType 28 requests). It is also
// the receiving end of protoTypes 28 and 29: timer msgTypes go on to the
// timer manager, every msgType it does not handle to the question manager.
#pragma once

#include <cstdint>

#include "business/common/RequestProtoBase.h"

namespace vantor {

class InteractiveManager : public RequestProtoBase {
 public:
  static constexpr int32_t kProtoType = 28;
  static constexpr int32_t kNotificationProtoType = 29;

  static InteractiveManager* GetInstance();

  int32_t ReceiveMessageResp(int32_t clientno, const char* data, int32_t length, int32_t status) override;
  int32_t ReceiveMessageNtf(const char* data, int32_t length, int32_t code) override;

 private:
  InteractiveManager() : RequestProtoBase(kProtoType) {}
};

}  // namespace vantor
