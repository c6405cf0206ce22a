// Class-business requests over the class-business managers.
#include "client/QuvsdkClassExports.h"

#include <json/json.h>

#include <cstdlib>
#include <string>

#include "Utility/common/NestingDepth.h"
#include "business/BusinessEntries.h"
#include "business/SignInManager.h"
#include "client/QuvsdkExportShape.h"

namespace {

constexpr int kLogPointBase = 47200;
constexpr int kErrBadArgument = 171565;

using quvsdk::exports::Empty;
using quvsdk::exports::Shown;
using quvsdk::exports::TakeSerial;

// A serial is taken only where the caller gave a place for it: a request
// without one is refused by its entry and sends nothing.
int32_t* Serial(int* serialNum) {
  TakeSerial(serialNum);
  return serialNum;
}

}  // namespace

// "  %s, nRet:%d, serialNum:%d, classId:%llu, schoolId:%s, classCode:%s"
#define CLASS_LOG(ret, serialNum, classId, schoolId, classCode)                                                  \
  QUVSDK_LOG("  %s, nRet:%d, serialNum:%d, classId:%llu, schoolId:%s, classCode:%s", __FUNCTION__, ret,         \
             Shown(serialNum), static_cast<unsigned long long>(classId), Empty(schoolId), Empty(classCode))

QUVSDK_API int SetMsgDataClassId(uint64_t userClassId, uint64_t mainClassId) {
  return vantor::setMsgDataClassIdEntry(userClassId, mainClassId);
}

QUVSDK_API int SetMsgDataProductCode(int productCode) { return vantor::setMsgDataProductCodeEntry(productCode); }

QUVSDK_API int PrepareClassReq(int* serialNum, uint64_t classId, const char* schoolId, const char* classCode,
                               const char* userName, const char* userExtra) {
  const int ret = vantor::prepareClassEntry(Serial(serialNum), classId, schoolId, classCode, userName, userExtra);
  CLASS_LOG(ret, serialNum, classId, schoolId, classCode);
  return ret;
}

QUVSDK_API int EnterClassReq(int* serialNum, uint64_t classId, const char* schoolId, const char* classCode,
                             const char* userName, const char* userExtra) {
  const int ret =
      vantor::enterClassEntry(Serial(serialNum), classId, schoolId, classCode, userName, userExtra, 0, nullptr);
  CLASS_LOG(ret, serialNum, classId, schoolId, classCode);
  return ret;
}

QUVSDK_API int LeaveClassReq(int* serialNum, uint64_t classId, const char* schoolId, const char* classCode) {
  const int ret = vantor::leaveClassEntry(Serial(serialNum), classId, schoolId, classCode, 0);
  CLASS_LOG(ret, serialNum, classId, schoolId, classCode);
  return ret;
}

QUVSDK_API int BeginClassReq(int* serialNum, uint64_t classId, const char* schoolId, const char* classCode) {
  const int ret = vantor::beginClassEntry(Serial(serialNum), classId, schoolId, classCode);
  CLASS_LOG(ret, serialNum, classId, schoolId, classCode);
  return ret;
}

QUVSDK_API int EndClassReq(int* serialNum, uint64_t classId, const char* schoolId, const char* classCode,
                           int endType) {
  const int ret = vantor::endClassEntry(Serial(serialNum), classId, schoolId, classCode, endType);
  CLASS_LOG(ret, serialNum, classId, schoolId, classCode);
  return ret;
}

QUVSDK_API int SendMsgReq(int* serialNum, uint64_t classId, const char* schoolId, const char* classCode,
                          const char* targets, const char* info, unsigned int type) {
  const int ret = vantor::sendMsgEntry(Serial(serialNum), classId, schoolId, classCode, targets, info, type);
  CLASS_LOG(ret, serialNum, classId, schoolId, classCode);
  return ret;
}

QUVSDK_API int QuerySubClassMemberReq(int* serialNum, uint64_t classId, const char* schoolId, const char* classCode,
                                      const char** roles, int roleCount) {
  const int ret = vantor::querySubClassMemberEntry(Serial(serialNum), classId, schoolId, classCode, roles,
                                                   roleCount > 0 ? static_cast<uint32_t>(roleCount) : 0);
  CLASS_LOG(ret, serialNum, classId, schoolId, classCode);
  return ret;
}

QUVSDK_API int SendBusinessHeartbeat(int* serialNum, uint64_t classId) {
  return vantor::sendBusinessHeartbeatEntry(Serial(serialNum), classId);
}

QUVSDK_API int SyncCoursewareInfoReq(int* serialNum, uint64_t classId, const char* schoolId, const char* classCode) {
  const int ret = vantor::syncCoursewareInfoEntry(Serial(serialNum), classId, schoolId, classCode);
  CLASS_LOG(ret, serialNum, classId, schoolId, classCode);
  return ret;
}

QUVSDK_API int SyncInteractiveInfoReq(int* serialNum, uint64_t classId, const char* schoolId, const char* classCode) {
  const int ret = vantor::syncInteractiveInfoEntry(Serial(serialNum), classId, schoolId, classCode);
  CLASS_LOG(ret, serialNum, classId, schoolId, classCode);
  return ret;
}

QUVSDK_API int SendChangePlatformReq(int* serialNum, uint64_t classId, int targetPlatform) {
  return vantor::sendChangePlatformEntry(Serial(serialNum), classId, targetPlatform);
}

// The user is the class manager's own; the caller's id is not sent again.
QUVSDK_API int SetClassConfigReq(int* serialNum, uint64_t /*userId*/, uint64_t classId, const char* classCode,
                                 const char* schoolId, const char* config) {
  return vantor::setClassConfigEntry(Serial(serialNum), classId, schoolId, classCode, config);
}

QUVSDK_API int SetConfigReq(int* serialNum, uint64_t classId, const char* schoolId, const char* classCode,
                            const char* config) {
  return vantor::setConfigEntry(Serial(serialNum), classId, schoolId, classCode, config);
}

QUVSDK_API int QueryClassMemberReq(int* serialNum, uint64_t classId, const char* schoolId, const char* classCode,
                                   uint64_t queryClassId, int listType, int pageIndex, int pageSize) {
  return vantor::queryClassMemberEntry(Serial(serialNum), classId, schoolId, classCode,
                                       static_cast<int64_t>(queryClassId), listType, pageIndex, pageSize);
}

QUVSDK_API int SearchMember(uint64_t userId, char* buffer) {
  if (buffer == nullptr) return kErrBadArgument;
  // A miss leaves only an empty text at the start: the caller's byte goes
  // back, so that nothing is written.
  const char first = buffer[0];
  const int ret = vantor::searchMemberEntry(static_cast<int64_t>(userId), buffer);
  if (buffer[0] == '\0') buffer[0] = first;
  return ret;
}

QUVSDK_API int InteractiveReq(int* serialNum, uint64_t classId, const char* schoolId, const char* classCode,
                              const int64_t* targetUserIds, int targetUserNum, unsigned int category, int /*net*/,
                              int /*priority*/, int64_t sourceUserClassId, const char* sourceUserClassName,
                              const char* sourceUserUserName, const char* sourceUserRealName, int /*reserved*/) {
  const int ret = vantor::interactiveEntry(Serial(serialNum), static_cast<int64_t>(classId), schoolId, classCode,
                                           targetUserIds, targetUserNum, static_cast<int32_t>(category),
                                           sourceUserClassId, Empty(sourceUserClassName),
                                           Empty(sourceUserUserName), sourceUserRealName, nullptr);
  CLASS_LOG(ret, serialNum, classId, schoolId, classCode);
  return ret;
}

QUVSDK_API int GetHandupMemberRankReq(int* serialNum, uint64_t classId, uint64_t pageNum, uint64_t pageSize) {
  return vantor::getHandupMemberRankEntry(serialNum, static_cast<int64_t>(classId), static_cast<int64_t>(pageNum),
                                          static_cast<int64_t>(pageSize));
}

QUVSDK_API int GetHandupMemberRandomOneReq(int* serialNum, uint64_t classId) {
  return vantor::getHandupMemberRandomOneEntry(serialNum, static_cast<int64_t>(classId));
}

QUVSDK_API int AddMarkReq(int* serialNum, uint64_t classId, int markType, int reasonType) {
  return vantor::addMarkEntry(Serial(serialNum), static_cast<int64_t>(classId), markType, reasonType);
}

QUVSDK_API int DelMarkReq(int* serialNum, uint64_t classId, const char* markId) {
  return vantor::delMarkEntry(Serial(serialNum), static_cast<int64_t>(classId), markId);
}

QUVSDK_API int ChangeMediaTypeReq(int* serialNum, uint64_t classId, const char* schoolId, const char* classCode,
                                  int mediaType) {
  return vantor::changeMediaTypeEntry(Serial(serialNum), static_cast<int64_t>(classId), schoolId, classCode,
                                      mediaType);
}

QUVSDK_API int AddMediaInfoReq(int* serialNum, uint64_t classId, const char* schoolId, const char* classCode,
                               int mediaType, const char* mediaInfo) {
  return vantor::addMediaInfoEntry(Serial(serialNum), static_cast<int64_t>(classId), schoolId, classCode, mediaType,
                                   mediaInfo);
}

QUVSDK_API int BeginLocalQuestionReq(int* serialNum, int status, uint64_t classId, const char* classCode,
                                     const char* schoolId, int category, const char* contents,
                                     const char* correctAnswer, int questionCategory, char* uuidOut) {
  return vantor::beginLocalQuestionEntry(Serial(serialNum), status, static_cast<int64_t>(classId), classCode,
                                         schoolId, category, contents, correctAnswer, questionCategory, uuidOut);
}

QUVSDK_API int BeginCloudQuestionReq(int* serialNum, int status, uint64_t classId, const char* classCode,
                                     const char* schoolId, int category, int64_t itemId, int itemType,
                                     const char* itemName, const char** urls, unsigned int urlCount,
                                     const char* correctAnswer, int questionCategory, char* uuidOut) {
  return vantor::beginCloudQuestionEntry(Serial(serialNum), status, static_cast<int64_t>(classId), classCode,
                                         schoolId, category, itemId, itemType, itemName, urls, urlCount,
                                         correctAnswer, questionCategory, uuidOut);
}

QUVSDK_API int CollectQuestionReq(int* serialNum, const char* uuid) {
  return vantor::collectQuestionEntry(Serial(serialNum), uuid);
}

QUVSDK_API int EndQuestionReq(int* serialNum, const char* uuid) {
  return vantor::endQuestionEntry(Serial(serialNum), uuid);
}

QUVSDK_API int SubmitAnswerReq(int* serialNum, const char* uuid, uint64_t classId, const char* classCode,
                               const char* schoolId, const char* answer) {
  return vantor::submitAnswerEntry(Serial(serialNum), uuid, static_cast<int64_t>(classId), classCode, schoolId,
                                   answer);
}

QUVSDK_API int QuestionStatusReq(int* serialNum, const char* uuid) {
  return vantor::questionStatusEntry(Serial(serialNum), uuid);
}

namespace {

// A class id the page gives as a number or as a text of digits.
uint64_t IdOf(const Json::Value& value) {
  if (value.isUInt64()) return value.asUInt64();
  if (value.isString()) return std::strtoull(value.asCString(), nullptr, 10);
  return 0;
}

int SubjectIndexOf(const std::string& subjectType) {
  for (size_t i = 0; i < vantor::kAnswerPointSubjectTypes.size(); ++i) {
    if (subjectType == vantor::kAnswerPointSubjectTypes[i]) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

QUVSDK_API int AnswerPointReq(int* serialNum, const char* json) {
  if (serialNum == nullptr || json == nullptr) return kErrBadArgument;
  Json::Value request;
  Json::CharReaderBuilder builder;
  std::string errors;
  const std::string text(json);
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string schoolId, classCode, uuid, pointUserData, subjectType;
  uint64_t classId = 0;
  uint32_t rightCount = 0;
  // A member of another kind than a text throws as it is read, as the
  // reader does at its limit: such a request is refused too.
  const bool read = vantor::JsonDepthAllowed(text) && vantor::JsonReadOrRefuse([&] {
    if (!reader->parse(text.data(), text.data() + text.size(), &request, &errors) || !request.isObject()) {
      return false;
    }
    const Json::Value& user = request["userIdExt"];
    schoolId = user.isObject() ? user.get("schoolId", "").asString() : "";
    classCode = user.isObject() ? user.get("classCode", "").asString() : "";
    classId = user.isObject() ? IdOf(user["classId"]) : 0;
    const Json::Value& right = request["rightCount"];
    rightCount = right.isUInt() ? right.asUInt() : 0;
    uuid = request.get("uuid", "").asString();
    pointUserData = request.get("pointUserData", "").asString();
    subjectType = request.get("subjectType", "").asString();
    return true;
  });
  if (!read) {
    QUVSDK_LOG("  %s, nRet:%d, not a JSON object", __FUNCTION__, kErrBadArgument);
    return kErrBadArgument;
  }
  const int subject = SubjectIndexOf(subjectType);
  // The whole request goes with it: the server reads the keys it knows.
  const int ret = vantor::answerPointEntry(Serial(serialNum), classId, schoolId.c_str(), classCode.c_str(), json,
                                           rightCount, subject, uuid.c_str(), pointUserData.c_str());
  CLASS_LOG(ret, serialNum, classId, schoolId.c_str(), classCode.c_str());
  return ret;
}

QUVSDK_API int BeginTimerReq(int* serialNum, uint64_t classId, const char* schoolId, const char* classCode,
                             int style, int64_t delay, int64_t duration, char* uuidOut) {
  return vantor::beginTimerEntry(Serial(serialNum), static_cast<int64_t>(classId), schoolId, classCode, style, delay,
                                 duration, uuidOut);
}

QUVSDK_API int EndTimerReq(int* serialNum, const char* uuid, uint64_t classId, const char* schoolId,
                           const char* classCode) {
  return vantor::endTimerEntry(Serial(serialNum), uuid, static_cast<int64_t>(classId), schoolId, classCode);
}

QUVSDK_API int BeginCourseware(int* serialNum, int64_t id, int type, const char* name, const char** urls,
                               int urlCount, int64_t classId, const char* classCode, const char* schoolId,
                               const char* path, int coursewareType, int64_t rootId, char* uuidOut) {
  return vantor::beginCoursewareEntry(Serial(serialNum), id, type, name, urls, urlCount, classId, classCode,
                                      schoolId, path, coursewareType, rootId, uuidOut);
}

QUVSDK_API int EndCourseware(int* serialNum, const char* uuid, int64_t classId, const char* classCode,
                             const char* schoolId, const char* path, int coursewareType) {
  return vantor::endCoursewareEntry(Serial(serialNum), uuid, classId, classCode, schoolId, path, coursewareType);
}

QUVSDK_API int UpdateCourseware(int* serialNum, const char* uuid, int64_t classId, const char* classCode,
                                const char* schoolId, int action, int64_t targetTime, int targetNumber,
                                int targetSubNumber, const char* path, int coursewareType, int64_t rootId) {
  return vantor::updateCoursewareEntry(Serial(serialNum), uuid, classId, classCode, schoolId, action, targetTime,
                                       targetNumber, targetSubNumber, path, coursewareType, rootId);
}

QUVSDK_API int AddCourseware(int* serialNum, int64_t classId, const char* classCode, const char* schoolId,
                             int64_t id, int type, const char* name, const char** urls, int urlCount) {
  return vantor::addCoursewareEntry(Serial(serialNum), classId, classCode, schoolId, id, type, name, urls,
                                    urlCount);
}

QUVSDK_API int ClassPointReq(int* serialNum, uint64_t classId, const char* schoolId, const char* classCode,
                             const char* classPointText) {
  return vantor::classPointEntry(Serial(serialNum), classId, schoolId, classCode, classPointText);
}

QUVSDK_API int ClsRTPointReq(int* serialNum, uint64_t classId, const char* schoolId, const char* classCode,
                             const char* text1, const char* text2, int64_t value1, int64_t value2, int64_t value3) {
  return vantor::clsRTPointEntry(Serial(serialNum), classId, schoolId, classCode, text1, text2, value1, value2,
                                 value3);
}

QUVSDK_API int TotalPointReq(int* serialNum, uint64_t classId, const char* schoolId, const char* classCode) {
  return vantor::totalPointEntry(Serial(serialNum), classId, schoolId, classCode);
}

QUVSDK_API int DistributeRedEnvelopeReq(int* serialNum, uint64_t classId, const char* schoolId,
                                        const char* classCode, const char* giveText1, int64_t giveValue1,
                                        const char* giveText2, int64_t giveValue2) {
  return vantor::distributeRedEnvelopeEntry(Serial(serialNum), classId, schoolId, classCode, giveText1, giveValue1,
                                            giveText2, giveValue2);
}

QUVSDK_API int StatisticRedEnvelopeReq(int* serialNum, uint64_t classId, const char* schoolId,
                                       const char* classCode, const char* statisticText, uint64_t envelopeId) {
  return vantor::statisticRedEnvelopeEntry(Serial(serialNum), classId, schoolId, classCode, statisticText,
                                           static_cast<int64_t>(envelopeId));
}
