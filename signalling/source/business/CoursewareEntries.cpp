// Entry functions of the courseware manager.
#include "business/BusinessEntries.h"
#include "business/coursewareManager.h"

namespace vantor {
namespace {

CoursewareManager* Manager() { return CoursewareManager::GetInstance(); }

// False when the array is needed but missing.
bool Item(int64_t id, int32_t type, const char* name, const char* const* urls, int32_t count,
          CloudDriverItemRecord* item) {
  item->id = static_cast<uint64_t>(id);
  item->type = type;
  item->name = name;
  if (count <= 0) return true;
  if (urls == nullptr) return false;
  for (int32_t i = 0; i < count; ++i) item->urls.emplace_back(urls[i] != nullptr ? urls[i] : "");
  return true;
}

}  // namespace

int32_t beginCoursewareEntry(int32_t* tcpMsgIdOut, int64_t id, int32_t type, const char* name,
                             const char* const* urls, int32_t urlCount, int64_t classId, const char* classCode,
                             const char* schoolId, const char* path, int32_t coursewareType, int64_t rootId,
                             char* uuidOut) {
  if (tcpMsgIdOut == nullptr || name == nullptr || classCode == nullptr || schoolId == nullptr || path == nullptr) {
    return ERR_BIZ_BAD_ARGUMENT;
  }
  CloudDriverItemRecord item;
  if (!Item(id, type, name, urls, urlCount, &item)) return ERR_BIZ_BAD_ARGUMENT;
  return Manager()->sendBeginCoursewareReq(tcpMsgIdOut, item, classId, classCode, schoolId, path, coursewareType,
                                           rootId, uuidOut);
}

int32_t endCoursewareEntry(int32_t* tcpMsgIdOut, const char* uuid, int64_t classId, const char* classCode,
                           const char* schoolId, const char* path, int32_t coursewareType) {
  if (tcpMsgIdOut == nullptr || uuid == nullptr || classCode == nullptr || schoolId == nullptr || path == nullptr) {
    return ERR_BIZ_BAD_ARGUMENT;
  }
  return Manager()->sendEndCoursewareReq(tcpMsgIdOut, uuid, classId, classCode, schoolId, path, coursewareType);
}

int32_t updateCoursewareEntry(int32_t* tcpMsgIdOut, const char* uuid, int64_t classId, const char* classCode,
                              const char* schoolId, int32_t action, int64_t targetTime, int32_t targetNumber,
                              int32_t targetSubNumber, const char* path, int32_t coursewareType, int64_t rootId) {
  if (tcpMsgIdOut == nullptr || uuid == nullptr || classCode == nullptr || schoolId == nullptr || path == nullptr) {
    return ERR_BIZ_BAD_ARGUMENT;
  }
  return Manager()->sendUpdateCoursewareReq(tcpMsgIdOut, uuid, classId, classCode, schoolId, action, targetTime,
                                            targetNumber, targetSubNumber, path, coursewareType, rootId);
}

int32_t addCoursewareEntry(int32_t* tcpMsgIdOut, int64_t classId, const char* classCode, const char* schoolId,
                           int64_t id, int32_t type, const char* name, const char* const* urls, int32_t urlCount) {
  if (tcpMsgIdOut == nullptr || classCode == nullptr || schoolId == nullptr || name == nullptr) {
    return ERR_BIZ_BAD_ARGUMENT;
  }
  CloudDriverItemRecord item;
  if (!Item(id, type, name, urls, urlCount, &item)) return ERR_BIZ_BAD_ARGUMENT;
  return Manager()->sendAddCoursewareReq(tcpMsgIdOut, classId, classCode, schoolId, item);
}

}  // namespace vantor
