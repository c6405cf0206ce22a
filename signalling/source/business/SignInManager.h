// The sign-in manager: sign-in, class points, red envelopes, answer points
// and classroom-test points (protoTypes 54 and 55). Requests run on the
// caller's thread; replies and notifications on the service manager's
// response thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "business/common/RequestProtoBase.h"

namespace businesspb {
class ClassPointResp;
class GiveRedEnvelopeResp;
class StatisticGrabRedEnvelopeResp;
class GrabRedEnvelopeResp;
class SignInNotification;
class SignInNotificationInfo;
class SignInPointNotification;
class SignInRespNotificationInfo;
class RedEnvelopeNotification;
}  // namespace businesspb

struct cJSON;

namespace vantor {

// The answer-point subject types, chosen by index.
constexpr std::array<const char*, 3> kAnswerPointSubjectTypes = {"h5courseware", "h5courseware_stc", "answercard"};
// A caller's uuid or second answer-point text counts from this length on.
constexpr size_t kAnswerPointMinTextLength = 3;

class SignInManager : public RequestProtoBase {
 public:
  static constexpr int32_t kProtoType = 54;
  static constexpr int32_t kNotificationProtoType = 55;

  // What one request hands to sendClassRequest.
  struct Values {
    std::string text1, text2, text3, text4;
    int64_t value1 = 0, value2 = 0, value3 = 0;
  };

  static SignInManager* GetInstance();

  int32_t ReceiveMessageResp(int32_t clientno, const char* data, int32_t length, int32_t status) override;
  int32_t ReceiveMessageNtf(const char* data, int32_t length, int32_t code) override;

  int32_t ClassPointReq(int32_t* tcpMsgIdOut, int64_t classId, const std::string& schoolId,
                        const std::string& classCode, const std::string& classPointText);
  int32_t DistributeRedEnvelopeReq(int32_t* tcpMsgIdOut, int64_t classId, const std::string& schoolId,
                                   const std::string& classCode, const std::string& giveText1, int64_t giveValue1,
                                   const std::string& giveText2, int64_t giveValue2);
  int32_t StatisticRedEnvelopeReq(int32_t* tcpMsgIdOut, int64_t classId, const std::string& schoolId,
                                  const std::string& classCode, const std::string& statisticText, int64_t envelopeId);
  int32_t TotalPointReq(int32_t* tcpMsgIdOut, int64_t classId, const std::string& schoolId,
                        const std::string& classCode);
  int32_t GrabRedEnvelopeReq(int32_t* tcpMsgIdOut, int64_t classId, const std::string& schoolId,
                             const std::string& classCode, const std::string& grabText1, const std::string& grabText2,
                             const std::string& grabText3, const std::string& grabText4, int64_t envelopeId);
  // subjectIndex 0 to 2; another index is refused with 171565.
  int32_t AnswerPointReq(int32_t* tcpMsgIdOut, int64_t classId, const std::string& schoolId,
                         const std::string& classCode, const std::string& answerPointText1, uint32_t rightCount,
                         int32_t subjectIndex, const std::string& uuid, const std::string& answerPointText2);
  int32_t CRTPointReq(int32_t* tcpMsgIdOut, int64_t classId, const std::string& schoolId, const std::string& classCode,
                      const std::string& text1, const std::string& text2, int64_t value1, int64_t value2,
                      int64_t value3);
  int32_t SignIn(int32_t* tcpMsgIdOut, int64_t classId, const std::string& schoolId, const std::string& classCode,
                 const std::string& signInText1, const std::string& signInText2, const std::string& signInText3);

  int32_t sendClassRequest(int32_t* tcpMsgIdOut, int32_t msgType, int64_t classId, const std::string& schoolId,
                           const std::string& classCode, const Values& values);

  int32_t handleClassPointRsp(int32_t clientno, const businesspb::ClassPointResp* resp, int32_t code);
  int32_t handleDistributeRedEnvelopeRsp(int32_t clientno, const businesspb::GiveRedEnvelopeResp* resp, int32_t code);
  int32_t handleStatisticRedEnvelopeRsp(int32_t clientno, const businesspb::StatisticGrabRedEnvelopeResp* resp,
                                        int32_t code);
  int32_t handleGrabRedEnvelopeRsp(int32_t clientno, const businesspb::GrabRedEnvelopeResp* resp, int32_t code);
  int32_t handleSignInNtf(const businesspb::SignInNotification* ntf, int32_t code);
  int32_t handleSignInPointNtf(const businesspb::SignInPointNotification* ntf, int32_t code);
  int32_t handleSignInRspNtf(const businesspb::SignInRespNotificationInfo* ntf, int32_t code);
  int32_t handleRedEnvelopeNtf(const businesspb::RedEnvelopeNotification* ntf, int32_t code);

  static cJSON* SignInNotificationInfoToJson(const businesspb::SignInNotificationInfo& info);

 private:
  SignInManager() : RequestProtoBase(kProtoType) {}

  void StoreIdentity(int64_t classId, const std::string& schoolId, const std::string& classCode);

  std::atomic<int64_t> classId_{kUnsetId};
  std::mutex textLock_;
  std::string schoolId_;   // guarded by textLock_
  std::string classCode_;  // guarded by textLock_
};

}  // namespace vantor
