// The sign-in manager: sign-in, class points, red envelopes, answer points
// and classroom-test points (protoTypes 54 and 55).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "business/common/RequestProtoBase.h"

namespace vantor {

class SignInManager : public RequestProtoBase {
 public:
  static constexpr int32_t kProtoType = 54;
  static constexpr int32_t kNotificationProtoType = 55;

  static SignInManager* GetInstance();

  int32_t ReceiveMessageResp(int32_t clientno, const char* data, int32_t length, int32_t status) override;
  int32_t ReceiveMessageNtf(const char* data, int32_t length, int32_t code) override;

 private:
  SignInManager() : RequestProtoBase(kProtoType) {}

  // The identity of the last request.
  std::atomic<int64_t> classId_{kUnsetId};
  std::mutex textLock_;
  std::string schoolId_;   // guarded by textLock_
  std::string classCode_;  // guarded by textLock_
};

}  // namespace vantor
