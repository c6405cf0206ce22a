// The interactive manager: member interactions, hands-up queries, media
// type and information, class marks (protoType 28 requests). It is also
// the receiving end of protoTypes 28 and 29: it decodes the wrapper, hands
// timer msgTypes (301, 302) to the timer manager and every msgType it does
// not handle to the question manager. Replies and notifications run on the
// service manager's response thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "business/common/BusinessBuilders.h"
#include "business/common/RequestProtoBase.h"

namespace businesspb {
class InteractiveMessageNotification;
class ContinueWinCountNotification;
class ChangeMediaTypeNotification;
class AddMediaInfoNotification;
}  // namespace businesspb

namespace vantor {

class InteractiveManager : public RequestProtoBase {
 public:
  static constexpr int32_t kProtoType = 28;
  static constexpr int32_t kNotificationProtoType = 29;

  static InteractiveManager* GetInstance();

  int32_t ReceiveMessageResp(int32_t clientno, const char* data, int32_t length, int32_t status) override;
  int32_t ReceiveMessageNtf(const char* data, int32_t length, int32_t code) override;

  // sourceUserRealName may be null (field left unset); device may be null.
  int32_t InteractiveRequest(int32_t* tcpMsgIdOut, int64_t classId, const std::string& schoolId,
                             const std::string& classCode, const std::vector<int64_t>& targetUserIds,
                             int32_t category, int64_t sourceUserClassId, const std::string& sourceUserClassName,
                             const std::string& sourceUserUserName, const char* sourceUserRealName,
                             const InteractiveDeviceStatus* device);
  int32_t GetHandupMemberRankRequest(int32_t* tcpMsgIdOut, int64_t classId, int64_t pageNum, int64_t pageSize);
  int32_t GetHandupMemberRandomOneRequest(int32_t* tcpMsgIdOut, int64_t classId);
  int32_t ChangeMediaTypeRequest(int32_t* tcpMsgIdOut, int64_t classId, const std::string& schoolId,
                                 const std::string& classCode, int32_t mediaType);
  int32_t AddMediaInfoRequest(int32_t* tcpMsgIdOut, int64_t classId, const std::string& schoolId,
                              const std::string& classCode, int32_t mediaType, const std::string& mediaInfo);
  int32_t AddMarkReq(int32_t* tcpMsgIdOut, int64_t classId, int32_t markType, int32_t reasonType);
  int32_t DelMarkReq(int32_t* tcpMsgIdOut, int64_t classId, const char* uuid);

  int32_t handleInteractiveNtf(const businesspb::InteractiveMessageNotification* ntf, int32_t code);
  int32_t handleContinueWinCntNtf(const businesspb::ContinueWinCountNotification* ntf, int32_t code);
  int32_t handleChangeMediaTypeNtf(const businesspb::ChangeMediaTypeNotification* ntf, int32_t code);
  int32_t handleAddMediaInfoNtf(const businesspb::AddMediaInfoNotification* ntf, int32_t code);

 private:
  InteractiveManager() : RequestProtoBase(kProtoType) {}
};

// The log name of an interaction category ("UNKNOWN" for the others).
const char* InteractiveCategoryName(int32_t category);

}  // namespace vantor
