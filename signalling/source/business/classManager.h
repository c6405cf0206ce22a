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
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "business/common/RequestProtoBase.h"

namespace businesspb {
class PrepareClassResp;
class EnterClassResp;
class BeginClassResp;
class QueryClassMemberResp;
class SyncCoursewareInfoResp;
class SyncInteractiveInfoResp;
class QuerySubClassMemberResp;
class ClassMemberDetail;
class ClassMemberInfo;
class EnterClassNotification;
class LeaveClassNotification;
class EnterSubClassNotification;
class LeaveSubClassNotification;
class BeginClassNotification;
class EndClassNotification;
class SendMessageNotification;
class ChangeClassNotification;
class DeleteClassNotification;
class ChangePlatformNotification;
}  // namespace businesspb

namespace vantor {

// One member the class manager has seen.
struct ClassMemberRecord {
  int64_t userId = 0;
  std::string role;
  std::string userName;
  std::string realName;
  int64_t classId = -1;
  std::string className;
};

// searchMember writes at most this many bytes, the terminating zero
// included: the caller's buffer as the exported interface fixes it.
constexpr size_t kSearchMemberBufferBytes = 512;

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

  // --- synchronisation and member queries ---
  int32_t SyncCourserwareInfo(int32_t* clientno, int64_t classId, const std::string& schoolId,
                              const std::string& classCode);
  int32_t SyncInteractiveInfo(int32_t* clientno, int64_t classId, const std::string& schoolId,
                              const std::string& classCode);
  // Checks none of the manager's identities.
  int32_t QueryClassMemberReq(int32_t* clientno, int64_t classId, const std::string& schoolId,
                              const std::string& classCode, int64_t queryClassId, int32_t listType, int32_t pageIndex,
                              int32_t pageSize);
  int32_t QuerySubClassMember(int32_t* clientno, int64_t classId, const std::string& schoolId,
                              const std::string& classCode, const std::vector<std::string>& roles);

  // --- notifications: 0 after reporting a message, 171567 after none ---
  int32_t handleEnterClsNtf(const businesspb::EnterClassNotification* ntf, int32_t code);
  int32_t handleLeaveClsNtf(const businesspb::LeaveClassNotification* ntf, int32_t code);
  int32_t handleEnterSubClsNtf(const businesspb::EnterSubClassNotification* ntf, int32_t code);
  int32_t handleLeaveSubClsNtf(const businesspb::LeaveSubClassNotification* ntf, int32_t code);
  int32_t handleBeginClsNtf(const businesspb::BeginClassNotification* ntf, int32_t code);
  int32_t handleEndClsNtf(const businesspb::EndClassNotification* ntf, int32_t code);
  int32_t handleSendMsgNtf(const businesspb::SendMessageNotification* ntf, int32_t code);
  int32_t handleChangeClsNtf(const businesspb::ChangeClassNotification* ntf, int32_t code);
  int32_t handleDeleteClsNtf(const businesspb::DeleteClassNotification* ntf, int32_t code);
  int32_t handleChangePlatformNtf(const businesspb::ChangePlatformNotification* ntf, int32_t code);

  // --- member directory: one record per user id, never emptied ---
  // Replaces any record of the detail's user.
  void updateMember(int64_t userClassId, const std::string& userClassName, const businesspb::ClassMemberDetail& detail);
  void addClassMembers(const businesspb::ClassMemberInfo& info);
  // Writes the member's JSON with its terminating zero into buffer, which
  // holds kSearchMemberBufferBytes; a miss, or a text that does not fit,
  // writes one zero byte.
  void searchMember(int64_t userId, char* buffer);
  std::vector<ClassMemberRecord> MembersForTest() const;

  // The router of every business request: "" while the class id is -1,
  // else the id with "%lld".
  void GetRouter(std::string* router) const;

  int64_t ClassId() const { return classId_.load(); }
  std::string SchoolId() const;
  std::string ClassCode() const;
  int64_t UserClassId() const { return userClassId_.load(); }
  int64_t MainClassId() const { return mainClassId_.load(); }

  // Out of every class, as at start (the singleton outlives a test's core).
  void ResetForTest();

 private:
  ClassManager() : RequestProtoBase(kProtoType) {}

  void StoreIdentity(int64_t classId, const std::string& schoolId, const std::string& classCode);

  std::atomic<int64_t> userClassId_{0};
  std::atomic<int64_t> mainClassId_{0};
  std::atomic<int64_t> classId_{kUnsetId};
  mutable std::mutex textLock_;
  std::string schoolId_;   // guarded by textLock_
  std::string classCode_;  // guarded by textLock_
  mutable std::mutex memberLock_;
  std::map<int64_t, ClassMemberRecord> members_;  // guarded by memberLock_
};

}  // namespace vantor
