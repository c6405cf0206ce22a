/*
 * Class-business requests. Each stores its serial number through serialNum
 * before the request goes out and returns 0 when it was sent; the answer
 * arrives with that serial on the class, courseware, question or timer
 * structure (class slots 51 and 52 carry, under their event names, answers
 * and notifications without a slot of their own).
 *
 * 171565: serialNum, or a required id text (school id, class code, uuid,
 * uuid buffer), is null; nothing is sent.
 */
#ifndef QUVSDK_CLASS_EXPORTS_H
#define QUVSDK_CLASS_EXPORTS_H

#include <stdbool.h>
#include <stdint.h>

#include "QuvsdkCallbacks.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Carried by every business message from now on. Always 0. */
QUVSDK_EXPORT int SetMsgDataClassId(uint64_t userClassId, uint64_t mainClassId);
QUVSDK_EXPORT int SetMsgDataProductCode(int productCode);

/* Class lifecycle and members. */
QUVSDK_EXPORT int PrepareClassReq(int* serialNum, uint64_t classId, const char* schoolId, const char* classCode,
                                  const char* userName, const char* userExtra);
QUVSDK_EXPORT int EnterClassReq(int* serialNum, uint64_t classId, const char* schoolId, const char* classCode,
                                const char* userName, const char* userExtra);
QUVSDK_EXPORT int LeaveClassReq(int* serialNum, uint64_t classId, const char* schoolId, const char* classCode);
QUVSDK_EXPORT int BeginClassReq(int* serialNum, uint64_t classId, const char* schoolId, const char* classCode);
QUVSDK_EXPORT int EndClassReq(int* serialNum, uint64_t classId, const char* schoolId, const char* classCode,
                              int endType);
/* targets: a JSON array of receiver texts. */
QUVSDK_EXPORT int SendMsgReq(int* serialNum, uint64_t classId, const char* schoolId, const char* classCode,
                             const char* targets, const char* info, unsigned int type);
QUVSDK_EXPORT int QuerySubClassMemberReq(int* serialNum, uint64_t classId, const char* schoolId,
                                         const char* classCode, const char** roles, int roleCount);
QUVSDK_EXPORT int SendBusinessHeartbeat(int* serialNum, uint64_t classId);
QUVSDK_EXPORT int SyncCoursewareInfoReq(int* serialNum, uint64_t classId, const char* schoolId,
                                        const char* classCode);
QUVSDK_EXPORT int SyncInteractiveInfoReq(int* serialNum, uint64_t classId, const char* schoolId,
                                         const char* classCode);
QUVSDK_EXPORT int SendChangePlatformReq(int* serialNum, uint64_t classId, int targetPlatform);
QUVSDK_EXPORT int SetClassConfigReq(int* serialNum, uint64_t userId, uint64_t classId, const char* classCode,
                                    const char* schoolId, const char* config);
QUVSDK_EXPORT int SetConfigReq(int* serialNum, uint64_t classId, const char* schoolId, const char* classCode,
                               const char* config);
QUVSDK_EXPORT int QueryClassMemberReq(int* serialNum, uint64_t classId, const char* schoolId, const char* classCode,
                                      uint64_t queryClassId, int listType, int pageIndex, int pageSize);
/* Synchronous: the member of the last class answer as JSON into a zeroed
 * buffer of 512 bytes (at most 511 characters); nothing is written for an
 * unknown member or one that would not fit. 0, or 171565 for a null
 * buffer. */
QUVSDK_EXPORT int SearchMember(uint64_t userId, char* buffer);

/* Interaction, hands-up, marks and media. */
QUVSDK_EXPORT int InteractiveReq(int* serialNum, uint64_t classId, const char* schoolId, const char* classCode,
                                 const int64_t* targetUserIds, int targetUserNum, unsigned int category, int net,
                                 int priority, int64_t sourceUserClassId, const char* sourceUserClassName,
                                 const char* sourceUserUserName, const char* sourceUserRealName, int reserved);
/* These two go out under the value *serialNum holds; 0 takes a fresh
 * serial, written back. */
QUVSDK_EXPORT int GetHandupMemberRankReq(int* serialNum, uint64_t classId, uint64_t pageNum, uint64_t pageSize);
QUVSDK_EXPORT int GetHandupMemberRandomOneReq(int* serialNum, uint64_t classId);
QUVSDK_EXPORT int AddMarkReq(int* serialNum, uint64_t classId, int markType, int reasonType);
QUVSDK_EXPORT int DelMarkReq(int* serialNum, uint64_t classId, const char* markId);
QUVSDK_EXPORT int ChangeMediaTypeReq(int* serialNum, uint64_t classId, const char* schoolId, const char* classCode,
                                     int mediaType);
QUVSDK_EXPORT int AddMediaInfoReq(int* serialNum, uint64_t classId, const char* schoolId, const char* classCode,
                                  int mediaType, const char* mediaInfo);

/* Questions and timers. uuidOut: at least 37 bytes; the SDK makes the uuid
 * and writes it with its terminator. */
QUVSDK_EXPORT int BeginLocalQuestionReq(int* serialNum, int status, uint64_t classId, const char* classCode,
                                        const char* schoolId, int category, const char* contents,
                                        const char* correctAnswer, int questionCategory, char* uuidOut);
QUVSDK_EXPORT int BeginCloudQuestionReq(int* serialNum, int status, uint64_t classId, const char* classCode,
                                        const char* schoolId, int category, int64_t itemId, int itemType,
                                        const char* itemName, const char** urls, unsigned int urlCount,
                                        const char* correctAnswer, int questionCategory, char* uuidOut);
QUVSDK_EXPORT int CollectQuestionReq(int* serialNum, const char* uuid);
QUVSDK_EXPORT int EndQuestionReq(int* serialNum, const char* uuid);
QUVSDK_EXPORT int SubmitAnswerReq(int* serialNum, const char* uuid, uint64_t classId, const char* classCode,
                                  const char* schoolId, const char* answer);
QUVSDK_EXPORT int QuestionStatusReq(int* serialNum, const char* uuid);
/* The answer card's point request as JSON: "userIdExt" {"classId",
 * "schoolId", "classCode"}, "uuid", "rightCount", "subjectType" and
 * "pointUserData". Answers on question slot 5. */
QUVSDK_EXPORT int AnswerPointReq(int* serialNum, const char* json);
QUVSDK_EXPORT int BeginTimerReq(int* serialNum, uint64_t classId, const char* schoolId, const char* classCode,
                                int style, int64_t delay, int64_t duration, char* uuidOut);
QUVSDK_EXPORT int EndTimerReq(int* serialNum, const char* uuid, uint64_t classId, const char* schoolId,
                              const char* classCode);

/* Courseware. */
QUVSDK_EXPORT int BeginCourseware(int* serialNum, int64_t id, int type, const char* name, const char** urls,
                                  int urlCount, int64_t classId, const char* classCode, const char* schoolId,
                                  const char* path, int coursewareType, int64_t rootId, char* uuidOut);
QUVSDK_EXPORT int EndCourseware(int* serialNum, const char* uuid, int64_t classId, const char* classCode,
                                const char* schoolId, const char* path, int coursewareType);
QUVSDK_EXPORT int UpdateCourseware(int* serialNum, const char* uuid, int64_t classId, const char* classCode,
                                   const char* schoolId, int action, int64_t targetTime, int targetNumber,
                                   int targetSubNumber, const char* path, int coursewareType, int64_t rootId);
QUVSDK_EXPORT int AddCourseware(int* serialNum, int64_t classId, const char* classCode, const char* schoolId,
                                int64_t id, int type, const char* name, const char** urls, int urlCount);

/* Points and red envelopes of the class. */
QUVSDK_EXPORT int ClassPointReq(int* serialNum, uint64_t classId, const char* schoolId, const char* classCode,
                                const char* classPointText);
QUVSDK_EXPORT int ClsRTPointReq(int* serialNum, uint64_t classId, const char* schoolId, const char* classCode,
                                const char* text1, const char* text2, int64_t value1, int64_t value2,
                                int64_t value3);
QUVSDK_EXPORT int TotalPointReq(int* serialNum, uint64_t classId, const char* schoolId, const char* classCode);
QUVSDK_EXPORT int DistributeRedEnvelopeReq(int* serialNum, uint64_t classId, const char* schoolId,
                                           const char* classCode, const char* giveText1, int64_t giveValue1,
                                           const char* giveText2, int64_t giveValue2);
QUVSDK_EXPORT int StatisticRedEnvelopeReq(int* serialNum, uint64_t classId, const char* schoolId,
                                          const char* classCode, const char* statisticText, uint64_t envelopeId);

#ifdef __cplusplus
}
#endif

#endif /* QUVSDK_CLASS_EXPORTS_H */
