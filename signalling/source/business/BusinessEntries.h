// The entry functions through which the SDK's exported class-business
// functions reach the managers, and the callback tables they install.
//
// Each exported function first stores a serial number through tcpMsgIdOut
// and then calls its entry with all its arguments. An entry refuses a null
// argument that it checks with 171565 and sends nothing; otherwise it copies
// the texts and returns the manager's result. A request that was sent
// leaves its client number in *tcpMsgIdOut.
#pragma once

#include <cstdint>

#include "business/common/BusinessBuilders.h"
#include "business/common/BusinessCallbacks.h"
#include "business/common/BusinessErrors.h"

namespace vantor {

// --- class lifecycle ---
// A null userName, userExtra or enterExtra is sent as "".
int32_t prepareClassEntry(int32_t* tcpMsgIdOut, uint64_t classId, const char* schoolId, const char* classCode,
                          const char* userName, const char* userExtra);
int32_t enterClassEntry(int32_t* tcpMsgIdOut, uint64_t classId, const char* schoolId, const char* classCode,
                        const char* userName, const char* userExtra, int32_t enterReason, const char* enterExtra);
int32_t leaveClassEntry(int32_t* tcpMsgIdOut, uint64_t classId, const char* schoolId, const char* classCode,
                        int32_t leaveReason);
int32_t beginClassEntry(int32_t* tcpMsgIdOut, uint64_t classId, const char* schoolId, const char* classCode);
int32_t endClassEntry(int32_t* tcpMsgIdOut, uint64_t classId, const char* schoolId, const char* classCode,
                      int32_t endType);
// targets: a JSON array whose string elements name the receivers; a null
// targets or info counts as empty.
int32_t sendMsgEntry(int32_t* tcpMsgIdOut, uint64_t classId, const char* schoolId, const char* classCode,
                     const char* targets, const char* info, uint32_t type);
int32_t sendBusinessHeartbeatEntry(int32_t* tcpMsgIdOut, uint64_t classId);
int32_t sendChangePlatformEntry(int32_t* tcpMsgIdOut, uint64_t classId, int32_t targetPlatform);
int32_t setClassConfigEntry(int32_t* tcpMsgIdOut, uint64_t classId, const char* schoolId, const char* classCode,
                            const char* config);
int32_t setConfigEntry(int32_t* tcpMsgIdOut, uint64_t classId, const char* schoolId, const char* classCode,
                       const char* config);
int32_t setMsgDataClassIdEntry(uint64_t userClassId, uint64_t mainClassId);
int32_t setMsgDataProductCodeEntry(int32_t productCode);

// --- synchronisation and members ---
int32_t syncCoursewareInfoEntry(int32_t* tcpMsgIdOut, uint64_t classId, const char* schoolId, const char* classCode);
int32_t syncInteractiveInfoEntry(int32_t* tcpMsgIdOut, uint64_t classId, const char* schoolId, const char* classCode);
// queryClassId 0 is refused.
int32_t queryClassMemberEntry(int32_t* tcpMsgIdOut, uint64_t classId, const char* schoolId, const char* classCode,
                              int64_t queryClassId, int32_t listType, int32_t pageIndex, int32_t pageSize);
// roles: roleCount texts, read in order; may be null when roleCount is 0.
int32_t querySubClassMemberEntry(int32_t* tcpMsgIdOut, uint64_t classId, const char* schoolId, const char* classCode,
                                 const char* const* roles, uint32_t roleCount);
// buffer holds kSearchMemberBufferBytes (512); 0 even when nothing is found.
int32_t searchMemberEntry(int64_t userId, char* buffer);

// --- courseware ---
// urls: urlCount texts; a count of 0 or less means none and urls is not
// read. uuidOut receives the new courseware's uuid and a zero (37 bytes).
int32_t beginCoursewareEntry(int32_t* tcpMsgIdOut, int64_t id, int32_t type, const char* name,
                             const char* const* urls, int32_t urlCount, int64_t classId, const char* classCode,
                             const char* schoolId, const char* path, int32_t coursewareType, int64_t rootId,
                             char* uuidOut);
int32_t endCoursewareEntry(int32_t* tcpMsgIdOut, const char* uuid, int64_t classId, const char* classCode,
                           const char* schoolId, const char* path, int32_t coursewareType);
int32_t updateCoursewareEntry(int32_t* tcpMsgIdOut, const char* uuid, int64_t classId, const char* classCode,
                              const char* schoolId, int32_t action, int64_t targetTime, int32_t targetNumber,
                              int32_t targetSubNumber, const char* path, int32_t coursewareType, int64_t rootId);
int32_t addCoursewareEntry(int32_t* tcpMsgIdOut, int64_t classId, const char* classCode, const char* schoolId,
                           int64_t id, int32_t type, const char* name, const char* const* urls, int32_t urlCount);

// --- questions and timers ---
// uuidOut: the caller's buffer of at least 37 bytes for the new uuid. The
// cloud entry refuses a null URL array with a positive count, or a null URL
// among the first urlCount.
int32_t beginCloudQuestionEntry(int32_t* tcpMsgIdOut, int32_t status, int64_t classId, const char* classCode,
                                const char* schoolId, int32_t category, int64_t itemId, int32_t itemType,
                                const char* itemName, const char* const* urls, uint32_t urlCount,
                                const char* correctAnswer, int32_t questionCategory, char* uuidOut);
int32_t beginLocalQuestionEntry(int32_t* tcpMsgIdOut, int32_t status, int64_t classId, const char* classCode,
                                const char* schoolId, int32_t category, const char* contents,
                                const char* correctAnswer, int32_t questionCategory, char* uuidOut);
int32_t collectQuestionEntry(int32_t* tcpMsgIdOut, const char* uuid);
int32_t endQuestionEntry(int32_t* tcpMsgIdOut, const char* uuid);
int32_t submitAnswerEntry(int32_t* tcpMsgIdOut, const char* uuid, int64_t classId, const char* classCode,
                          const char* schoolId, const char* answer);
int32_t questionStatusEntry(int32_t* tcpMsgIdOut, const char* uuid);
// uuidOut is tested first.
int32_t beginTimerEntry(int32_t* tcpMsgIdOut, int64_t classId, const char* schoolId, const char* classCode,
                        int32_t style, int64_t delay, int64_t duration, char* uuidOut);
int32_t endTimerEntry(int32_t* tcpMsgIdOut, const char* uuid, int64_t classId, const char* schoolId,
                      const char* classCode);

// --- interactions ---
// targetUserIds is read only when targetUserNum > 0 (it may be null
// otherwise); sourceUserRealName and device may be null.
int32_t interactiveEntry(int32_t* tcpMsgIdOut, int64_t classId, const char* schoolId, const char* classCode,
                         const int64_t* targetUserIds, int32_t targetUserNum, int32_t category,
                         int64_t sourceUserClassId, const char* sourceUserClassName, const char* sourceUserUserName,
                         const char* sourceUserRealName, const InteractiveDeviceStatus* device);
int32_t getHandupMemberRankEntry(int32_t* tcpMsgIdOut, int64_t classId, int64_t pageNum, int64_t pageSize);
int32_t getHandupMemberRandomOneEntry(int32_t* tcpMsgIdOut, int64_t classId);
int32_t changeMediaTypeEntry(int32_t* tcpMsgIdOut, int64_t classId, const char* schoolId, const char* classCode,
                             int32_t mediaType);
int32_t addMediaInfoEntry(int32_t* tcpMsgIdOut, int64_t classId, const char* schoolId, const char* classCode,
                          int32_t mediaType, const char* mediaInfo);
int32_t addMarkEntry(int32_t* tcpMsgIdOut, int64_t classId, int32_t markType, int32_t reasonType);
int32_t delMarkEntry(int32_t* tcpMsgIdOut, int64_t classId, const char* uuid);

// --- sign-in, points and red envelopes ---
// Every entry refuses a null tcpMsgIdOut, school id or class code; the
// texts named optional become "" when null.
int32_t classPointEntry(int32_t* tcpMsgIdOut, uint64_t classId, const char* schoolId, const char* classCode,
                        const char* classPointText);
int32_t distributeRedEnvelopeEntry(int32_t* tcpMsgIdOut, uint64_t classId, const char* schoolId, const char* classCode,
                                   const char* giveText1, int64_t giveValue1, const char* giveText2,
                                   int64_t giveValue2);
int32_t statisticRedEnvelopeEntry(int32_t* tcpMsgIdOut, uint64_t classId, const char* schoolId, const char* classCode,
                                  const char* statisticText, int64_t envelopeId);
int32_t totalPointEntry(int32_t* tcpMsgIdOut, uint64_t classId, const char* schoolId, const char* classCode);
// grabText1 and grabText2 are optional.
int32_t grabRedEnvelopeEntry(int32_t* tcpMsgIdOut, uint64_t classId, const char* schoolId, const char* classCode,
                             const char* grabText1, const char* grabText2, const char* grabText3,
                             const char* grabText4, int64_t envelopeId);
// uuid and answerPointText2 are optional; subjectIndex 0 to 2.
int32_t answerPointEntry(int32_t* tcpMsgIdOut, uint64_t classId, const char* schoolId, const char* classCode,
                         const char* answerPointText1, uint32_t rightCount, int32_t subjectIndex, const char* uuid,
                         const char* answerPointText2);
// text2 is optional.
int32_t clsRTPointEntry(int32_t* tcpMsgIdOut, uint64_t classId, const char* schoolId, const char* classCode,
                        const char* text1, const char* text2, int64_t value1, int64_t value2, int64_t value3);
// The three texts are optional.
int32_t signInEntry(int32_t* tcpMsgIdOut, uint64_t classId, const char* schoolId, const char* classCode,
                    const char* signInText1, const char* signInText2, const char* signInText3);

}  // namespace vantor
