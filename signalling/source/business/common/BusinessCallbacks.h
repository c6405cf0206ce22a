// The five tables through which the classroom business managers report every
// result. The SDK's initialisation installs them once, before any request;
// a slot left null makes its reports no-ops.
//
// Slots are called synchronously on the thread that handles the reply or
// notification (the service manager's response thread; courseware slots 4
// to 6 also on the courseware play thread). A JSON text handed to a slot is
// valid only during the call: a slot that keeps it must copy it. A slot must
// not block for long: the next reply waits for it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vantor {

using BusinessRspSlot = void (*)(int32_t clientno, const char* json, int32_t code);
using LeaveClassRspSlot = void (*)(int32_t clientno, const char* json, int32_t code, int32_t leaveReason);
using BusinessNtfSlot = void (*)(const char* json, int32_t code);
using SubmitAnswerNtfSlot = void (*)(const char* questionUuid, const char* json, int32_t code);

struct ClassBusinessCallbacks {
  BusinessRspSlot onSetClassConfigRsp;
  BusinessRspSlot onSetConfigRsp;
  BusinessRspSlot onPrepareClassRsp;
  BusinessRspSlot onEnterClassRsp;
  BusinessRspSlot onClassPointRsp;
  BusinessRspSlot onDistributeRedEnvelopeRsp;
  BusinessRspSlot onStatisticRedEnvelopeRsp;
  BusinessRspSlot onGrabRedEnvelopeRsp;
  BusinessRspSlot onTotalPointRsp;
  BusinessRspSlot onAnswerPointRsp;
  BusinessRspSlot onClsRTPointRsp;
  BusinessRspSlot onSyncCoursewareRsp;
  BusinessRspSlot onSyncInteractiveInfoRsp;
  LeaveClassRspSlot onLeaveClassRsp;
  BusinessRspSlot onBeginClassRsp;
  BusinessRspSlot onEndClassRsp;
  BusinessRspSlot onSendMsgRsp;
  BusinessRspSlot onChangePlatformRsp;
  BusinessRspSlot onQueryClassMemberRsp;
  BusinessRspSlot onQuerySubClassMemberRsp;
  BusinessRspSlot onBusinessHeartbeatRsp;
  BusinessNtfSlot onRedEnvelopeNtf;
  BusinessNtfSlot onEnterClassNtf;
  BusinessNtfSlot onSignInNtf;
  BusinessNtfSlot onSignInPointNtf;
  BusinessNtfSlot onSignInRspNtf;
  BusinessRspSlot onSignInRsp;
  BusinessNtfSlot onLeaveClassNtf;
  BusinessNtfSlot onEnterSubClassNtf;
  BusinessNtfSlot onLeaveSubClassNtf;
  BusinessNtfSlot onBeginClassNtf;
  BusinessNtfSlot onEndClassNtf;
  BusinessNtfSlot onSendMsgNtf;
  BusinessNtfSlot onChangeClassNtf;
  BusinessNtfSlot onDeleteClassNtf;
  BusinessNtfSlot onChangePlatformNtf;
  BusinessNtfSlot onSetClassConfigNtf;
  BusinessNtfSlot onSetConfigNtf;
  BusinessRspSlot onAddClassMarkRsp;
  BusinessRspSlot onDelClassMarkRsp;
  BusinessRspSlot onInteractiveRsp;
  BusinessRspSlot onGetHandupMemberRsp;
  BusinessRspSlot onGethandupmemberOneRsp;
  BusinessRspSlot onChangeMediaTypeRsp;
  BusinessRspSlot onAddMediaInfoRsp;
  BusinessNtfSlot onInteractiveNtf;
  BusinessNtfSlot onContinueWinCntNtf;
  BusinessNtfSlot onChangeMediaTypeNtf;
  BusinessNtfSlot onAddMediaInfoNtf;
};

struct CoursewareBusinessCallbacks {
  BusinessRspSlot onBeginCoursewareRsp;
  BusinessRspSlot onEndCoursewareRsp;
  BusinessRspSlot onUpdateCoursewareRsp;
  BusinessRspSlot onAddCoursewareRsp;
  BusinessNtfSlot onBeginCoursewareNtf;
  BusinessNtfSlot onEndCoursewareNtf;
  BusinessNtfSlot onUpdateCoursewareNtf;
  BusinessNtfSlot onAddCoursewareNtf;
  BusinessNtfSlot onAddCoursewareTransOneNtf;
  BusinessNtfSlot onAddCoursewareTransFinishNtf;
};

struct QuestionBusinessCallbacks {
  BusinessRspSlot onBeginQuestionRsp;
  BusinessRspSlot onCollectQuestionRsp;
  BusinessRspSlot onEndQuestionRsp;
  BusinessRspSlot onSubmitAnswerRsp;
  BusinessRspSlot onQuestionStatusRsp;
  BusinessNtfSlot onBeginQuestionNtf;
  BusinessNtfSlot onCollectQuestionNtf;
  BusinessNtfSlot onEndQuestionNtf;
  SubmitAnswerNtfSlot onSubmitAnswerNtf;
};

struct TimerBusinessCallbacks {
  BusinessRspSlot onBeginTimerRsp;
  BusinessRspSlot onEndTimerRsp;
  BusinessNtfSlot onBeginTimerNtf;
  BusinessNtfSlot onEndTimerNtf;
};

struct CommonBusinessCallbacks {
  BusinessRspSlot onCommonRsp;
};

constexpr size_t kClassBusinessSlots = 49;
constexpr size_t kCoursewareBusinessSlots = 10;
constexpr size_t kQuestionBusinessSlots = 9;
constexpr size_t kTimerBusinessSlots = 4;
constexpr size_t kCommonBusinessSlots = 1;
static_assert(sizeof(ClassBusinessCallbacks) == kClassBusinessSlots * sizeof(void*), "49 slots, no padding");
static_assert(sizeof(CoursewareBusinessCallbacks) == kCoursewareBusinessSlots * sizeof(void*), "10 slots");
static_assert(sizeof(QuestionBusinessCallbacks) == kQuestionBusinessSlots * sizeof(void*), "9 slots");
static_assert(sizeof(TimerBusinessCallbacks) == kTimerBusinessSlots * sizeof(void*), "4 slots");
static_assert(sizeof(CommonBusinessCallbacks) == kCommonBusinessSlots * sizeof(void*), "1 slot");

// Each copies the caller's table (which may be a local) by value; -1 for a
// null pointer, which leaves the installed table as it was.
int setClassBusinessCallbacks(const ClassBusinessCallbacks* table);
int setCoursewareBusinessCallbacks(const CoursewareBusinessCallbacks* table);
int setQuestionBusinessCallbacks(const QuestionBusinessCallbacks* table);
int setTimerBusinessCallbacks(const TimerBusinessCallbacks* table);
int setCommonBusinessCallbacks(const CommonBusinessCallbacks* table);

// The installed tables, copied; the forwarders below read one slot each.
ClassBusinessCallbacks InstalledClassCallbacks();
CoursewareBusinessCallbacks InstalledCoursewareCallbacks();
QuestionBusinessCallbacks InstalledQuestionCallbacks();
TimerBusinessCallbacks InstalledTimerCallbacks();
CommonBusinessCallbacks InstalledCommonCallbacks();

// Null-safe forwarders: call the named slot when it is set, else nothing.
// Usage: NotifyClass(&ClassBusinessCallbacks::onEnterClassRsp, n, json, 200).
template <typename Slot, typename... Args>
void NotifyClass(Slot ClassBusinessCallbacks::*slot, Args... args) {
  if (Slot fn = InstalledClassCallbacks().*slot) fn(args...);
}
template <typename Slot, typename... Args>
void NotifyCourseware(Slot CoursewareBusinessCallbacks::*slot, Args... args) {
  if (Slot fn = InstalledCoursewareCallbacks().*slot) fn(args...);
}
template <typename Slot, typename... Args>
void NotifyQuestion(Slot QuestionBusinessCallbacks::*slot, Args... args) {
  if (Slot fn = InstalledQuestionCallbacks().*slot) fn(args...);
}
template <typename Slot, typename... Args>
void NotifyTimer(Slot TimerBusinessCallbacks::*slot, Args... args) {
  if (Slot fn = InstalledTimerCallbacks().*slot) fn(args...);
}

// onCommonRsp (clientno, null, code); returns 0.
int notifyCommonRsp(int32_t clientno, int32_t code);

// Kinds of notifyClassRspFailure.
enum ClassRspFailureKind {
  kClassRspLeave = 1,
  kClassRspBegin = 2,
  kClassRspEnd = 3,
  kClassRspChangePlatform = 7,
  kClassRspSendMsg = 8,
};
// One class slot with a null JSON, by kind: 1 onLeaveClassRsp (extra as the
// fourth argument), 2 onBeginClassRsp, 3 onEndClassRsp, 7
// onChangePlatformRsp, 8 onSendMsgRsp; any other kind calls nothing.
void notifyClassRspFailure(int kind, int32_t clientno, int32_t code, int32_t extra);

}  // namespace vantor
