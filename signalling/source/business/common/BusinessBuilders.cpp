/*
 * Turns plain records and arguments into protobuf messages, building nested parts first and
 * attaching them to the outer message. A nested builder's unique_ptr is released into a
 * set_allocated setter, which makes the outer message the owner. The identity builder is the
 * shared base: courseware, interactive, question, answer and timer messages get their user through
 * it. Where a record can lack a value, the field is left unset, which a reader can tell apart from
 * 0 or an empty text. The functions keep no state, so their calls need no order.
 */
#include "business/common/BusinessBuilders.h"

#include <cstring>

#include "businesspb/common.pb.h"

namespace vantor {

std::unique_ptr<businesspb::UserIdExtClass> MakeUserIdExtClass(uint64_t userId, uint64_t classId,
                                                               const std::string& classCode,
                                                               const std::string& schoolId) {
  auto m = std::make_unique<businesspb::UserIdExtClass>();
  m->set_userid(userId);
  m->set_classid(classId);
  // An empty code leaves the field unset, so has_classcode() is false and UserIdExtClassToJson
  // writes no classCode key. The school id below is set even when empty.
  if (!classCode.empty()) m->set_classcode(classCode);
  m->set_schoolid(schoolId);
  return m;
}

std::unique_ptr<businesspb::UserIdExtClass> MakeUserIdExtClass(const UserIdentity& user) {
  // The casts wrap negative ids: an identity left at its defaults of -1 is sent as
  // 18446744073709551615, not as 0 or as a missing field.
  return MakeUserIdExtClass(static_cast<uint64_t>(user.userId), static_cast<uint64_t>(user.classId), user.classCode,
                            user.schoolId);
}

std::unique_ptr<businesspb::CloudDriverItem> MakeCloudDriverItem(uint64_t id, int32_t type, const std::string& name,
                                                                 const std::vector<std::string>& urls) {
  auto m = std::make_unique<businesspb::CloudDriverItem>();
  m->set_id(id);
  m->set_type(type);
  m->set_name(name);
  for (const auto& url : urls) m->add_url(url);
  return m;
}

std::unique_ptr<businesspb::CloudDriverItem> MakeCloudDriverItem(const CloudDriverItemRecord& item) {
  return MakeCloudDriverItem(item.id, item.type, item.name, item.urls);
}

std::unique_ptr<businesspb::ClientCoursewareInfo> MakeClientCoursewareInfo(const CoursewareActionRecord& a) {
  auto m = std::make_unique<businesspb::ClientCoursewareInfo>();
  m->set_uuid(a.uuid);
  // release() gives up the pointer as the message takes it; with get() both would own the identity
  // and free it twice.
  m->set_allocated_useridext(MakeUserIdExtClass(a.user).release());
  m->set_action(a.action);
  if (a.targetTime > 0) m->set_targettime(a.targetTime);
  // The test sees the full 64-bit value before the cast keeps its low 32 bits: 7 is sent as 7, -1
  // is left out, and 4294967301 is sent as 5.
  if (a.targetNumber > 0) m->set_targetnumber(static_cast<int32_t>(a.targetNumber));
  if (a.targetSubNumber > 0) m->set_targetsubnumber(static_cast<int32_t>(a.targetSubNumber));
  if (!a.path.empty()) m->set_path(a.path);
  // 0 is a value to send here and for rootId, so only negative values, such as the default -1, are
  // left out.
  if (a.coursewareType >= 0) m->set_coursewaretype(a.coursewareType);
  if (a.rootId >= 0) m->set_rootid(static_cast<uint64_t>(a.rootId));
  if (a.sequenceTime != 0) m->set_sequencetime(a.sequenceTime);
  // Set without a test, so 0 is sent too. The cast makes counters above 2147483647 negative:
  // 4294967295 goes out as -1.
  m->set_sequence(static_cast<int32_t>(a.sequence));
  return m;
}

std::unique_ptr<businesspb::CoursewareInfo> MakeCoursewareInfo(const CloudDriverItemRecord& item,
                                                               const CoursewareActionRecord& action) {
  auto m = std::make_unique<businesspb::CoursewareInfo>();
  m->set_allocated_serverinfo(MakeCloudDriverItem(item).release());
  m->set_allocated_clientinfo(MakeClientCoursewareInfo(action).release());
  return m;
}

std::string DeviceOsName(const InteractiveDeviceStatus& device) {
  // strnlen stops at the end of the array, so a text without a terminator is not read past its 64
  // bytes. It then gives 64, which the next test treats like an empty text. "linux" gives 5 and is
  // returned as it is.
  const size_t length = strnlen(device.os, sizeof device.os);
  if (length == 0 || length >= sizeof device.os) return kDefaultDeviceOs;
  return std::string(device.os, length);
}

std::unique_ptr<businesspb::InteractiveMessage> MakeInteractiveMessage(const InteractiveRequestRecord& r) {
  auto m = std::make_unique<businesspb::InteractiveMessage>();
  m->set_uuid(r.uuid);
  m->set_allocated_sourceuseridext(MakeUserIdExtClass(r.source).release());
  for (int64_t id : r.targetUserIds) m->add_targetuserid(static_cast<uint64_t>(id));
  m->set_category(r.category);
  if (r.sourceUserClassId != 0) m->set_sourceuserclassid(static_cast<uint64_t>(r.sourceUserClassId));
  if (!r.sourceUserClassName.empty()) m->set_sourceuserclassname(r.sourceUserClassName);
  if (!r.sourceUserUserName.empty()) m->set_sourceuserusername(r.sourceUserUserName);
  if (r.sourceUserRealName) m->set_sourceuserrealname(*r.sourceUserRealName);
  // Without a device record these five fields stay unset, and InteractiveMessageToJson leaves
  // their keys out. The record is read only during this call, and the os text is copied.
  if (r.device != nullptr) {
    m->set_networkquality(r.device->networkQuality);
    m->set_os(DeviceOsName(*r.device));
    m->set_camerastatus(r.device->cameraStatus);
    m->set_microphonestatus(r.device->microphoneStatus);
    m->set_speakerstatus(r.device->speakerStatus);
  }
  return m;
}

namespace {

// Sets what cloud and local questions have in common; the two MakeQuestionInfo overloads then add
// serverInfo or contents.
std::unique_ptr<businesspb::QuestionInfo> QuestionBase(const std::string& uuid, int32_t status,
                                                       const UserIdentity& user, int32_t category,
                                                       const std::string& correctAnswer, int32_t questionCategory) {
  auto m = std::make_unique<businesspb::QuestionInfo>();
  m->set_uuid(uuid);
  m->set_status(status);
  m->set_allocated_useridext(MakeUserIdExtClass(user).release());
  m->set_category(category);
  m->set_correctanswer(correctAnswer);
  m->set_questioncategory(questionCategory);
  return m;
}

}  // namespace

std::unique_ptr<businesspb::QuestionInfo> MakeQuestionInfo(const std::string& uuid, int32_t status,
                                                           const UserIdentity& user, int32_t category,
                                                           const CloudDriverItemRecord& item,
                                                           const std::string& correctAnswer,
                                                           int32_t questionCategory) {
  auto m = QuestionBase(uuid, status, user, category, correctAnswer, questionCategory);
  m->set_allocated_serverinfo(MakeCloudDriverItem(item).release());
  return m;
}

std::unique_ptr<businesspb::QuestionInfo> MakeQuestionInfo(const std::string& uuid, int32_t status,
                                                           const UserIdentity& user, int32_t category,
                                                           const std::string& contents,
                                                           const std::string& correctAnswer,
                                                           int32_t questionCategory) {
  auto m = QuestionBase(uuid, status, user, category, correctAnswer, questionCategory);
  // An empty text leaves contents unset, so the JSON of such a question has neither contents nor
  // serverInfo.
  if (!contents.empty()) m->set_contents(contents);
  return m;
}

std::unique_ptr<businesspb::AnswerItem> MakeAnswerItem(const std::string& questionUuid, const UserIdentity& user,
                                                       const std::string& answer) {
  auto m = std::make_unique<businesspb::AnswerItem>();
  m->set_questionuuid(questionUuid);
  m->set_allocated_useridext(MakeUserIdExtClass(user).release());
  m->set_answer(answer);
  return m;
}

std::unique_ptr<businesspb::Timer> MakeTimer(const std::string& uuid, const UserIdentity& user, int32_t style,
                                             int64_t delay, int64_t duration) {
  auto m = std::make_unique<businesspb::Timer>();
  m->set_uuid(uuid);
  m->set_allocated_useridext(MakeUserIdExtClass(user).release());
  m->set_style(style);
  m->set_delay(delay);
  m->set_duration(duration);
  return m;
}

}  // namespace vantor
