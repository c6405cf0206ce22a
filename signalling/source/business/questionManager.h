// The question manager: question cards begun, collected, ended, answered and
// asked about (protoType 28). Its replies and notifications arrive through
// the interactive manager, on the service manager's response thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "business/common/RequestProtoBase.h"

namespace businesspb {
class BeginQuestionResp;
class QuestionStatusResp;
class BeginQuestionNotification;
class CollectQuestionNotification;
class EndQuestionNotification;
class SubmitAnswerNotification;
class QuestionInfo;
}  // namespace businesspb

namespace vantor {

// The caller's uuid buffer of a begin: 36 characters and a zero.
constexpr size_t kQuestionUuidBytes = 37;

class QuestionManager : public RequestProtoBase {
 public:
  static constexpr int32_t kProtoType = 28;

  static QuestionManager* GetInstance();

  int32_t ReceiveMessageResp(int32_t clientno, const char* data, int32_t length, int32_t status) override;
  int32_t ReceiveMessageNtf(const char* data, int32_t length, int32_t code) override;

  // Cloud question: names a cloud-drive item.
  int32_t sendBeginQuestionReq(int32_t* serial, int32_t status, int64_t classId, const std::string& classCode,
                               const std::string& schoolId, int32_t category, int64_t itemId, int32_t itemType,
                               const std::string& itemName, const std::vector<std::string>& urls,
                               const std::string& correctAnswer, int32_t questionCategory, char* uuidOut);
  // Local question: its text inline.
  int32_t sendBeginQuestionReq(int32_t* serial, int32_t status, int64_t classId, const std::string& classCode,
                               const std::string& schoolId, int32_t category, const std::string& contents,
                               const std::string& correctAnswer, int32_t questionCategory, char* uuidOut);
  // These carry only the uuid: no identity, sent without login.
  int32_t sendCollectQuestionReq(int32_t* serial, const std::string& uuid);
  int32_t sendEndCollectQuestionReq(int32_t* serial, const std::string& uuid);
  int32_t sendQuestionStatusReq(int32_t* serial, const std::string& uuid);
  int32_t sendSubmitAnswerReq(int32_t* serial, const std::string& uuid, int64_t classId, const std::string& classCode,
                              const std::string& schoolId, const std::string& answer);

  int32_t handleBeginQuestionRsp(int32_t serial, const businesspb::BeginQuestionResp* resp, int32_t code);
  int32_t handleCollectQuestionRsp(int32_t serial, const void* resp, int32_t code);
  int32_t handleEndQuestionRsp(int32_t serial, const void* resp, int32_t code);
  int32_t handleSubmitAnswerRsp(int32_t serial, const void* resp, int32_t code);
  int32_t handleQuestionStatusRsp(int32_t serial, const businesspb::QuestionStatusResp* resp, int32_t code);
  int32_t handleBeginQuestionNtf(const businesspb::BeginQuestionNotification* ntf, int32_t code);
  int32_t handleCollectQuestionNtf(const businesspb::CollectQuestionNotification* ntf, int32_t code);
  int32_t handleEndQuestionNtf(const businesspb::EndQuestionNotification* ntf, int32_t code);
  int32_t handleSubmitAnswerNtf(const businesspb::SubmitAnswerNotification* ntf, int32_t code);

 private:
  QuestionManager() : RequestProtoBase(kProtoType) {}

  int32_t SendBegin(int32_t* serial, const std::string& uuid, std::unique_ptr<businesspb::QuestionInfo> info,
                    int64_t classId, const std::string& schoolId);
};

}  // namespace vantor
