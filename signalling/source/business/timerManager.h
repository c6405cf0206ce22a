// The timer manager: class count-down timers begun and ended by uuid
// (protoType 28). Its replies and notifications arrive through the
// interactive manager, on the service manager's response thread.
#pragma once

#include <cstdint>
#include <string>

#include "business/common/RequestProtoBase.h"

namespace businesspb {
class TimerNotification;
class StopTimerNotification;
}  // namespace businesspb

namespace vantor {

// The caller's uuid buffer of a begin: 36 characters and a zero.
constexpr size_t kTimerUuidBytes = 37;

class TimerManager : public RequestProtoBase {
 public:
  static constexpr int32_t kProtoType = 28;

  static TimerManager* GetInstance();

  // 301 and 302 are the timer's; any other msgType goes to the question
  // manager, whose result is returned.
  int32_t ReceiveMessageResp(int32_t clientno, const char* data, int32_t length, int32_t status) override;
  // 301 and 302 only; nothing is forwarded.
  int32_t ReceiveMessageNtf(const char* data, int32_t length, int32_t code) override;

  int32_t sendBeginTimerReq(int32_t* tcpMsgIdOut, int64_t classId, const std::string& schoolId,
                            const std::string& classCode, int32_t style, int64_t delay, int64_t duration,
                            char* uuidOut);
  int32_t sendEndTimerReq(int32_t* tcpMsgIdOut, const std::string& uuid, int64_t classId,
                          const std::string& schoolId, const std::string& classCode);

  int32_t handleBeginTimerRsp(int32_t clientno, const void* ignored, int32_t status);
  int32_t handleEndTimerRsp(int32_t clientno, const void* ignored, int32_t status);
  int32_t handleBeginTimerNtf(const businesspb::TimerNotification* ntf, int32_t code);
  int32_t handleEndTimerNtf(const businesspb::StopTimerNotification* ntf, int32_t code);

 private:
  TimerManager() : RequestProtoBase(kProtoType) {}
};

}  // namespace vantor
