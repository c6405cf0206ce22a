// Builders of the common business records that the managers put into their
// requests. Each returns a new message owned by the caller.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace businesspb {
class UserIdExtClass;
class CloudDriverItem;
class ClientCoursewareInfo;
class CoursewareInfo;
class InteractiveMessage;
class QuestionInfo;
class AnswerItem;
class Timer;
}  // namespace businesspb

namespace vantor {

// The member-and-class identity a request names. User ids are carried in
// full (64-bit) wherever a record names a user.
struct UserIdentity {
  int64_t userId = -1;
  int64_t classId = -1;
  std::string classCode;
  std::string schoolId;
};

struct CloudDriverItemRecord {
  uint64_t id = 0;
  int32_t type = 0;
  std::string name;
  std::vector<std::string> urls;
};

// One courseware action. -1 marks a value the request does not have.
struct CoursewareActionRecord {
  std::string uuid;
  UserIdentity user;
  int32_t action = 0;
  int64_t targetTime = -1;       // written when above 0
  int64_t targetNumber = -1;     // low 32 bits, written when above 0
  int64_t targetSubNumber = -1;  // low 32 bits, written when above 0
  std::string path;              // written when not empty
  int32_t coursewareType = -1;   // written when 0 or above
  int64_t rootId = -1;           // written when 0 or above
  int64_t sequenceTime = 0;      // written when not 0
  uint32_t sequence = 0;         // always written
};

// The device state an interactive request may carry (caller-owned record
// of the exported interface). os holds a NUL-terminated text; at most its
// 64 bytes are read.
struct InteractiveDeviceStatus {
  int32_t networkQuality;
  int32_t speakerStatus;
  int32_t microphoneStatus;
  int32_t cameraStatus;
  char os[64];
};

// The operating-system name sent for a device record.
constexpr const char* kDefaultDeviceOs = "windows";

struct InteractiveRequestRecord {
  std::string uuid;
  UserIdentity source;
  std::vector<int64_t> targetUserIds;
  int32_t category = 0;
  int64_t sourceUserClassId = 0;                  // written when not 0
  std::string sourceUserClassName;                // written when not empty
  std::string sourceUserUserName;                 // written when not empty
  std::optional<std::string> sourceUserRealName;  // written when given, even empty
  const InteractiveDeviceStatus* device = nullptr;  // fields 16 to 20 when given
};

std::unique_ptr<businesspb::UserIdExtClass> MakeUserIdExtClass(uint64_t userId, uint64_t classId,
                                                               const std::string& classCode,
                                                               const std::string& schoolId);
std::unique_ptr<businesspb::UserIdExtClass> MakeUserIdExtClass(const UserIdentity& user);
std::unique_ptr<businesspb::CloudDriverItem> MakeCloudDriverItem(uint64_t id, int32_t type, const std::string& name,
                                                                 const std::vector<std::string>& urls);
std::unique_ptr<businesspb::CloudDriverItem> MakeCloudDriverItem(const CloudDriverItemRecord& item);
std::unique_ptr<businesspb::ClientCoursewareInfo> MakeClientCoursewareInfo(const CoursewareActionRecord& action);
std::unique_ptr<businesspb::CoursewareInfo> MakeCoursewareInfo(const CloudDriverItemRecord& item,
                                                               const CoursewareActionRecord& action);
std::unique_ptr<businesspb::InteractiveMessage> MakeInteractiveMessage(const InteractiveRequestRecord& request);
// Cloud question: serverInfo from the item.
std::unique_ptr<businesspb::QuestionInfo> MakeQuestionInfo(const std::string& uuid, int32_t status,
                                                           const UserIdentity& user, int32_t category,
                                                           const CloudDriverItemRecord& item,
                                                           const std::string& correctAnswer,
                                                           int32_t questionCategory);
// Local question: contents only when not empty.
std::unique_ptr<businesspb::QuestionInfo> MakeQuestionInfo(const std::string& uuid, int32_t status,
                                                           const UserIdentity& user, int32_t category,
                                                           const std::string& contents,
                                                           const std::string& correctAnswer,
                                                           int32_t questionCategory);
std::unique_ptr<businesspb::AnswerItem> MakeAnswerItem(const std::string& questionUuid, const UserIdentity& user,
                                                       const std::string& answer);
std::unique_ptr<businesspb::Timer> MakeTimer(const std::string& uuid, const UserIdentity& user, int32_t style,
                                             int64_t delay, int64_t duration);

// The operating-system name of a device record: the text when it is 1 to 63
// characters long within its 64 bytes, otherwise "windows".
std::string DeviceOsName(const InteractiveDeviceStatus& device);

}  // namespace vantor
