// Entry functions of the question and timer managers.
#include <string>
#include <vector>

#include "business/BusinessEntries.h"
#include "business/questionManager.h"
#include "business/timerManager.h"

namespace vantor {

int32_t beginCloudQuestionEntry(int32_t* tcpMsgIdOut, int32_t status, int64_t classId, const char* classCode,
                                const char* schoolId, int32_t category, int64_t itemId, int32_t itemType,
                                const char* itemName, const char* const* urls, uint32_t urlCount,
                                const char* correctAnswer, int32_t questionCategory, char* uuidOut) {
  if (tcpMsgIdOut == nullptr || classCode == nullptr || schoolId == nullptr || itemName == nullptr ||
      correctAnswer == nullptr || (urlCount != 0 && urls == nullptr)) {
    return ERR_BIZ_BAD_ARGUMENT;
  }
  std::vector<std::string> list;
  for (uint32_t i = 0; i < urlCount; ++i) {
    if (urls[i] == nullptr) return ERR_BIZ_BAD_ARGUMENT;
    list.emplace_back(urls[i]);
  }
  return QuestionManager::GetInstance()->sendBeginQuestionReq(tcpMsgIdOut, status, classId, classCode, schoolId,
                                                              category, itemId, itemType, itemName, list,
                                                              correctAnswer, questionCategory, uuidOut);
}

int32_t beginLocalQuestionEntry(int32_t* tcpMsgIdOut, int32_t status, int64_t classId, const char* classCode,
                                const char* schoolId, int32_t category, const char* contents,
                                const char* correctAnswer, int32_t questionCategory, char* uuidOut) {
  if (tcpMsgIdOut == nullptr || classCode == nullptr || schoolId == nullptr || contents == nullptr ||
      correctAnswer == nullptr) {
    return ERR_BIZ_BAD_ARGUMENT;
  }
  return QuestionManager::GetInstance()->sendBeginQuestionReq(tcpMsgIdOut, status, classId, classCode, schoolId,
                                                              category, std::string(contents), correctAnswer,
                                                              questionCategory, uuidOut);
}

int32_t collectQuestionEntry(int32_t* tcpMsgIdOut, const char* uuid) {
  if (tcpMsgIdOut == nullptr || uuid == nullptr) return ERR_BIZ_BAD_ARGUMENT;
  return QuestionManager::GetInstance()->sendCollectQuestionReq(tcpMsgIdOut, uuid);
}

int32_t endQuestionEntry(int32_t* tcpMsgIdOut, const char* uuid) {
  if (tcpMsgIdOut == nullptr || uuid == nullptr) return ERR_BIZ_BAD_ARGUMENT;
  return QuestionManager::GetInstance()->sendEndCollectQuestionReq(tcpMsgIdOut, uuid);
}

int32_t submitAnswerEntry(int32_t* tcpMsgIdOut, const char* uuid, int64_t classId, const char* classCode,
                          const char* schoolId, const char* answer) {
  if (tcpMsgIdOut == nullptr || uuid == nullptr || classCode == nullptr || schoolId == nullptr || answer == nullptr) {
    return ERR_BIZ_BAD_ARGUMENT;
  }
  return QuestionManager::GetInstance()->sendSubmitAnswerReq(tcpMsgIdOut, uuid, classId, classCode, schoolId, answer);
}

int32_t questionStatusEntry(int32_t* tcpMsgIdOut, const char* uuid) {
  if (tcpMsgIdOut == nullptr || uuid == nullptr) return ERR_BIZ_BAD_ARGUMENT;
  return QuestionManager::GetInstance()->sendQuestionStatusReq(tcpMsgIdOut, uuid);
}

int32_t beginTimerEntry(int32_t* tcpMsgIdOut, int64_t classId, const char* schoolId, const char* classCode,
                        int32_t style, int64_t delay, int64_t duration, char* uuidOut) {
  if (uuidOut == nullptr) return ERR_BIZ_BAD_ARGUMENT;
  if (tcpMsgIdOut == nullptr || schoolId == nullptr || classCode == nullptr) return ERR_BIZ_BAD_ARGUMENT;
  return TimerManager::GetInstance()->sendBeginTimerReq(tcpMsgIdOut, classId, schoolId, classCode, style, delay,
                                                        duration, uuidOut);
}

int32_t endTimerEntry(int32_t* tcpMsgIdOut, const char* uuid, int64_t classId, const char* schoolId,
                      const char* classCode) {
  if (tcpMsgIdOut == nullptr || schoolId == nullptr || classCode == nullptr || uuid == nullptr) {
    return ERR_BIZ_BAD_ARGUMENT;
  }
  return TimerManager::GetInstance()->sendEndTimerReq(tcpMsgIdOut, uuid, classId, schoolId, classCode);
}

}  // namespace vantor
