// The timer manager: class count-down timers begun and ended by uuid
// (protoType 28). Its replies and notifications arrive through the
// interactive manager.
#pragma once

#include <cstdint>

#include "business/common/RequestProtoBase.h"

namespace vantor {

class TimerManager : public RequestProtoBase {
 public:
  static constexpr int32_t kProtoType = 28;

  static TimerManager* GetInstance();

  int32_t ReceiveMessageResp(int32_t clientno, const char* data, int32_t length, int32_t status) override;
  int32_t ReceiveMessageNtf(const char* data, int32_t length, int32_t code) override;

 private:
  TimerManager() : RequestProtoBase(kProtoType) {}
};

}  // namespace vantor
