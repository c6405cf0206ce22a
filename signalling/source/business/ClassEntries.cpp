// Entry functions of the class manager.
#include <string>
#include <vector>

#include "business/BusinessEntries.h"
#include "business/classManager.h"

namespace vantor {
namespace {

std::string Text(const char* text) { return text != nullptr ? text : std::string(); }
int64_t Id(uint64_t id) { return static_cast<int64_t>(id); }
ClassManager* Manager() { return ClassManager::GetInstance(); }

}  // namespace

int32_t prepareClassEntry(int32_t* tcpMsgIdOut, uint64_t classId, const char* schoolId, const char* classCode,
                          const char* userName, const char* userExtra) {
  if (tcpMsgIdOut == nullptr || schoolId == nullptr || classCode == nullptr) return ERR_BIZ_BAD_ARGUMENT;
  return Manager()->PrepareClass(tcpMsgIdOut, Id(classId), schoolId, classCode, Text(userName), Text(userExtra));
}

int32_t enterClassEntry(int32_t* tcpMsgIdOut, uint64_t classId, const char* schoolId, const char* classCode,
                        const char* userName, const char* userExtra, int32_t enterReason, const char* enterExtra) {
  if (tcpMsgIdOut == nullptr || schoolId == nullptr || classCode == nullptr) return ERR_BIZ_BAD_ARGUMENT;
  return Manager()->EnterClass(tcpMsgIdOut, Id(classId), schoolId, classCode, Text(userName), Text(userExtra),
                               enterReason, Text(enterExtra));
}

int32_t leaveClassEntry(int32_t* tcpMsgIdOut, uint64_t classId, const char* schoolId, const char* classCode,
                        int32_t leaveReason) {
  if (tcpMsgIdOut == nullptr || schoolId == nullptr || classCode == nullptr) return ERR_BIZ_BAD_ARGUMENT;
  return Manager()->LeaveClass(tcpMsgIdOut, Id(classId), schoolId, classCode, leaveReason);
}

int32_t beginClassEntry(int32_t* tcpMsgIdOut, uint64_t classId, const char* schoolId, const char* classCode) {
  if (tcpMsgIdOut == nullptr || schoolId == nullptr || classCode == nullptr) return ERR_BIZ_BAD_ARGUMENT;
  return Manager()->BeginClass(tcpMsgIdOut, Id(classId), schoolId, classCode);
}

int32_t endClassEntry(int32_t* tcpMsgIdOut, uint64_t classId, const char* schoolId, const char* classCode,
                      int32_t endType) {
  if (tcpMsgIdOut == nullptr || schoolId == nullptr || classCode == nullptr) return ERR_BIZ_BAD_ARGUMENT;
  return Manager()->EndClass(tcpMsgIdOut, Id(classId), schoolId, classCode, endType);
}

int32_t sendMsgEntry(int32_t* tcpMsgIdOut, uint64_t classId, const char* schoolId, const char* classCode,
                     const char* targets, const char* info, uint32_t type) {
  if (tcpMsgIdOut == nullptr || schoolId == nullptr || classCode == nullptr) return ERR_BIZ_BAD_ARGUMENT;
  return Manager()->SendMessageReq(tcpMsgIdOut, Id(classId), schoolId, classCode, Text(targets), Text(info), type);
}

int32_t sendBusinessHeartbeatEntry(int32_t* tcpMsgIdOut, uint64_t classId) {
  if (tcpMsgIdOut == nullptr) return ERR_BIZ_BAD_ARGUMENT;
  return Manager()->SendClassHeartBeat(tcpMsgIdOut, Id(classId));
}

int32_t sendChangePlatformEntry(int32_t* tcpMsgIdOut, uint64_t classId, int32_t targetPlatform) {
  if (tcpMsgIdOut == nullptr) return ERR_BIZ_BAD_ARGUMENT;
  return Manager()->SendChangePlatform(tcpMsgIdOut, Id(classId), targetPlatform);
}

int32_t setClassConfigEntry(int32_t* tcpMsgIdOut, uint64_t classId, const char* schoolId, const char* classCode,
                            const char* config) {
  if (tcpMsgIdOut == nullptr || schoolId == nullptr || classCode == nullptr || config == nullptr) {
    return ERR_BIZ_BAD_ARGUMENT;
  }
  return Manager()->SetClassConfigReq(tcpMsgIdOut, Id(classId), schoolId, classCode, config);
}

int32_t setConfigEntry(int32_t* tcpMsgIdOut, uint64_t classId, const char* schoolId, const char* classCode,
                       const char* config) {
  if (tcpMsgIdOut == nullptr || schoolId == nullptr || classCode == nullptr || config == nullptr) {
    return ERR_BIZ_BAD_ARGUMENT;
  }
  return Manager()->SetConfigReq(tcpMsgIdOut, Id(classId), schoolId, classCode, config);
}

int32_t setMsgDataClassIdEntry(uint64_t userClassId, uint64_t mainClassId) {
  return Manager()->SetMsgDataClassId(Id(userClassId), Id(mainClassId));
}

int32_t setMsgDataProductCodeEntry(int32_t productCode) { return Manager()->SetMsgDataProductCode(productCode); }

int32_t syncCoursewareInfoEntry(int32_t* tcpMsgIdOut, uint64_t classId, const char* schoolId, const char* classCode) {
  if (tcpMsgIdOut == nullptr || schoolId == nullptr || classCode == nullptr) return ERR_BIZ_BAD_ARGUMENT;
  return Manager()->SyncCourserwareInfo(tcpMsgIdOut, Id(classId), schoolId, classCode);
}

int32_t syncInteractiveInfoEntry(int32_t* tcpMsgIdOut, uint64_t classId, const char* schoolId, const char* classCode) {
  if (tcpMsgIdOut == nullptr || schoolId == nullptr || classCode == nullptr) return ERR_BIZ_BAD_ARGUMENT;
  return Manager()->SyncInteractiveInfo(tcpMsgIdOut, Id(classId), schoolId, classCode);
}

int32_t queryClassMemberEntry(int32_t* tcpMsgIdOut, uint64_t classId, const char* schoolId, const char* classCode,
                              int64_t queryClassId, int32_t listType, int32_t pageIndex, int32_t pageSize) {
  if (tcpMsgIdOut == nullptr || schoolId == nullptr || classCode == nullptr || queryClassId == 0) {
    return ERR_BIZ_BAD_ARGUMENT;
  }
  return Manager()->QueryClassMemberReq(tcpMsgIdOut, Id(classId), schoolId, classCode, queryClassId, listType,
                                        pageIndex, pageSize);
}

int32_t querySubClassMemberEntry(int32_t* tcpMsgIdOut, uint64_t classId, const char* schoolId, const char* classCode,
                                 const char* const* roles, uint32_t roleCount) {
  if (tcpMsgIdOut == nullptr || schoolId == nullptr || classCode == nullptr) return ERR_BIZ_BAD_ARGUMENT;
  if (roleCount > 0 && roles == nullptr) return ERR_BIZ_BAD_ARGUMENT;
  std::vector<std::string> list;
  for (uint32_t i = 0; i < roleCount; ++i) list.push_back(Text(roles[i]));
  return Manager()->QuerySubClassMember(tcpMsgIdOut, Id(classId), schoolId, classCode, list);
}

int32_t searchMemberEntry(int64_t userId, char* buffer) {
  if (buffer == nullptr) return ERR_BIZ_BAD_ARGUMENT;
  Manager()->searchMember(userId, buffer);
  return 0;
}

}  // namespace vantor
