// The courseware manager: courseware requests stamped with a sequence and a
// server-corrected time, their answers, and the courseware notifications
// (protoTypes 26 and 27).
#pragma once

#include <atomic>
#include <cstdint>

#include "business/common/RequestProtoBase.h"

namespace vantor {

class CoursewareManager : public RequestProtoBase {
 public:
  static constexpr int32_t kProtoType = 26;
  static constexpr int32_t kNotificationProtoType = 27;

  static CoursewareManager* GetInstance();

  int32_t ReceiveMessageResp(int32_t clientno, const char* data, int32_t length, int32_t status) override;
  int32_t ReceiveMessageNtf(const char* data, int32_t length, int32_t code) override;

  // Moves both the send counter and the play position to n.
  void SetSequence(uint32_t n);
  // The play position.
  uint32_t GetSequence() const;
  // server_time_ms: the server's clock; later stamps follow it.
  void SetServerTime(int64_t server_time_ms);

  // The wall clock in milliseconds since 1970 plus the server offset.
  int64_t currentTimeMs() const;

 private:
  CoursewareManager() : RequestProtoBase(kProtoType) {}

  std::atomic<uint32_t> sendSequence_{0};
  std::atomic<uint32_t> playSequence_{0};
  std::atomic<int64_t> clockOffset_{0};
};

// The system wall clock in milliseconds since 1970.
int64_t WallClockMs();

}  // namespace vantor
