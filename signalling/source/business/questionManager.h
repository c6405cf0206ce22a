// The question manager: question cards begun, collected, ended, answered and
// asked about (protoType 28). Its replies and notifications arrive through
// the interactive manager.
#pragma once

#include <cstdint>

#include "business/common/RequestProtoBase.h"

namespace vantor {

class QuestionManager : public RequestProtoBase {
 public:
  static constexpr int32_t kProtoType = 28;

  static QuestionManager* GetInstance();

  int32_t ReceiveMessageResp(int32_t clientno, const char* data, int32_t length, int32_t status) override;
  int32_t ReceiveMessageNtf(const char* data, int32_t length, int32_t code) override;

 private:
  QuestionManager() : RequestProtoBase(kProtoType) {}
};

}  // namespace vantor
