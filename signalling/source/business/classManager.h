// The class manager: the class lifecycle requests, their answers and the
// class notifications (protoTypes 24 and 25). It also keeps the identity of
// the class the user is in, whose id routes every business message of
// every manager.
//
// Requests run on the caller's thread; replies and notifications on the
// service manager's response thread. The identity state may be read and
// written from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "business/common/RequestProtoBase.h"

namespace businesspb {
class PrepareClassResp;
class EnterClassResp;
class BeginClassResp;
class QueryClassMemberResp;
class SyncCoursewareInfoResp;
class SyncInteractiveInfoResp;
class QuerySubClassMemberResp;
}  // namespace businesspb

namespace vantor {

class ClassManager : public RequestProtoBase {
 public:
  static constexpr int32_t kProtoType = 24;
  static constexpr int32_t kNotificationProtoType = 25;

  // What a request hands to sendClassRequest; which fields a request uses
  // is fixed per msgType.
  struct _ReqParam {
    std::string text1;
    std::string text2;
    std::string text3;
    std::string text4;
    std::string text5;
    int32_t num1 = -1;
    int32_t num2 = 0;
  };

  static ClassManager* GetInstance();

  int32_t ReceiveMessageResp(int32_t clientno, const char* data, int32_t length, int32_t status) override;
  int32_t ReceiveMessageNtf(const char* data, int32_t length, int32_t code) override;

  // --- lifecycle requests: 0 when queued, else the failure's code ---
  int32_t PrepareClass(int32_t* clientno, int64_t classId, const std::string& schoolId, const std::string& classCode,
                       const std::string& userName, const std::string& userExtra);
  int32_t EnterClass(int32_t* clientno, int64_t classId, const std::string& schoolId, const std::string& classCode,
                     const std::string& userName, const std::string& userExtra, int32_t enterReason,
                     const std::string& enterExtra);
  int32_t LeaveClass(int32_t* clientno, int64_t classId, const std::string& schoolId, const std::string& classCode,
                     int32_t leaveReason);
  int32_t BeginClass(int32_t* clientno, int64_t classId, const std::string& schoolId, const std::string& classCode);
  int32_t EndClass(int32_t* clientno, int64_t classId, const std::string& schoolId, const std::string& classCode,
                   int32_t endType);
  // targets: a JSON array; its string elements become the receivers.
  int32_t SendMessageReq(int32_t* clientno, int64_t classId, const std::string& schoolId,
                         const std::string& classCode, const std::string& targets, const std::string& info,
                         uint32_t type);
  int32_t SendClassHeartBeat(int32_t* clientno, int64_t classId);
  int32_t SendChangePlatform(int32_t* clientno, int64_t classId, int32_t targetPlatform);
  int32_t SetClassConfigReq(int32_t* clientno, int64_t classId, const std::string& schoolId,
                            const std::string& classCode, const std::string& config);
  int32_t SetConfigReq(int32_t* clientno, int64_t classId, const std::string& schoolId, const std::string& classCode,
                       const std::string& config);
  // Keep the ids and hand them to the service core, which stamps every
  // business wrapper; the core's result (171003 without one).
  int32_t SetMsgDataClassId(int64_t userClassId, int64_t mainClassId);
  int32_t SetMsgDataProductCode(int32_t productCode);

  // The builder of the requests that carry the user record first.
  int32_t sendClassRequest(int32_t* clientno, int32_t msgType, int64_t classId, const std::string& schoolId,
                           const std::string& classCode, const std::shared_ptr<_ReqParam>& param);

  // --- answers: 0 after reporting a message, 171567 after reporting none ---
  int32_t handlePrepareClsRsp(int32_t clientno, const businesspb::PrepareClassResp* resp, int32_t code);
  int32_t handleEnterClsRsp(int32_t clientno, const businesspb::EnterClassResp* resp, int32_t code);
  int32_t handleBeginClsResp(int32_t clientno, const businesspb::BeginClassResp* resp, int32_t code);
  int32_t handleQueryClassMemRsp(int32_t clientno, const businesspb::QueryClassMemberResp* resp, int32_t code);
  int32_t handleSyncCourserRsp(int32_t clientno, const businesspb::SyncCoursewareInfoResp* resp, int32_t code);
  int32_t handleSyncInterRsp(int32_t clientno, const businesspb::SyncInteractiveInfoResp* resp, int32_t code);
  int32_t handleQuerySubClassMemRsp(int32_t clientno, const businesspb::QuerySubClassMemberResp* resp,
                                    int32_t code);

  // The router of every business request: "" while the class id is -1,
  // else the id with "%lld".
  void GetRouter(std::string* router) const;

  int64_t ClassId() const { return classId_.load(); }
  std::string SchoolId() const;
  std::string ClassCode() const;
  int64_t UserClassId() const { return userClassId_.load(); }
  int64_t MainClassId() const { return mainClassId_.load(); }

 private:
  ClassManager() : RequestProtoBase(kProtoType) {}

  void StoreIdentity(int64_t classId, const std::string& schoolId, const std::string& classCode);

  std::atomic<int64_t> userClassId_{0};
  std::atomic<int64_t> mainClassId_{0};
  std::atomic<int64_t> classId_{kUnsetId};
  mutable std::mutex textLock_;
  std::string schoolId_;   // guarded by textLock_
  std::string classCode_;  // guarded by textLock_
};

}  // namespace vantor
