// Entry functions of the interactive manager.
#include <vector>

#include "business/BusinessEntries.h"
#include "business/interactiveManager.h"

namespace vantor {
namespace {

InteractiveManager* Manager() { return InteractiveManager::GetInstance(); }

}  // namespace

int32_t interactiveEntry(int32_t* tcpMsgIdOut, int64_t classId, const char* schoolId, const char* classCode,
                         const int64_t* targetUserIds, int32_t targetUserNum, int32_t category,
                         int64_t sourceUserClassId, const char* sourceUserClassName, const char* sourceUserUserName,
                         const char* sourceUserRealName, const InteractiveDeviceStatus* device) {
  if (tcpMsgIdOut == nullptr || schoolId == nullptr || classCode == nullptr || sourceUserClassName == nullptr ||
      sourceUserUserName == nullptr || (targetUserNum > 0 && targetUserIds == nullptr)) {
    return ERR_BIZ_BAD_ARGUMENT;
  }
  std::vector<int64_t> targets;
  if (targetUserNum > 0) targets.assign(targetUserIds, targetUserIds + targetUserNum);
  return Manager()->InteractiveRequest(tcpMsgIdOut, classId, schoolId, classCode, targets, category,
                                       sourceUserClassId, sourceUserClassName, sourceUserUserName,
                                       sourceUserRealName, device);
}

int32_t getHandupMemberRankEntry(int32_t* tcpMsgIdOut, int64_t classId, int64_t pageNum, int64_t pageSize) {
  if (tcpMsgIdOut == nullptr) return ERR_BIZ_BAD_ARGUMENT;
  return Manager()->GetHandupMemberRankRequest(tcpMsgIdOut, classId, pageNum, pageSize);
}

int32_t getHandupMemberRandomOneEntry(int32_t* tcpMsgIdOut, int64_t classId) {
  if (tcpMsgIdOut == nullptr) return ERR_BIZ_BAD_ARGUMENT;
  return Manager()->GetHandupMemberRandomOneRequest(tcpMsgIdOut, classId);
}

int32_t changeMediaTypeEntry(int32_t* tcpMsgIdOut, int64_t classId, const char* schoolId, const char* classCode,
                             int32_t mediaType) {
  if (tcpMsgIdOut == nullptr || schoolId == nullptr || classCode == nullptr) return ERR_BIZ_BAD_ARGUMENT;
  return Manager()->ChangeMediaTypeRequest(tcpMsgIdOut, classId, schoolId, classCode, mediaType);
}

int32_t addMediaInfoEntry(int32_t* tcpMsgIdOut, int64_t classId, const char* schoolId, const char* classCode,
                          int32_t mediaType, const char* mediaInfo) {
  if (tcpMsgIdOut == nullptr || schoolId == nullptr || classCode == nullptr || mediaInfo == nullptr) {
    return ERR_BIZ_BAD_ARGUMENT;
  }
  return Manager()->AddMediaInfoRequest(tcpMsgIdOut, classId, schoolId, classCode, mediaType, mediaInfo);
}

int32_t addMarkEntry(int32_t* tcpMsgIdOut, int64_t classId, int32_t markType, int32_t reasonType) {
  if (tcpMsgIdOut == nullptr) return ERR_BIZ_BAD_ARGUMENT;
  return Manager()->AddMarkReq(tcpMsgIdOut, classId, markType, reasonType);
}

int32_t delMarkEntry(int32_t* tcpMsgIdOut, int64_t classId, const char* uuid) {
  if (tcpMsgIdOut == nullptr || uuid == nullptr) return ERR_BIZ_BAD_ARGUMENT;
  return Manager()->DelMarkReq(tcpMsgIdOut, classId, uuid);
}

}  // namespace vantor
