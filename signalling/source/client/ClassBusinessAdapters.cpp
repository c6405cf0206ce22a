#include "client/ClassBusinessAdapters.h"

#include <cstdint>
#include <cstring>

#include "Utility/SdkLog.h"
#include "business/ClassExtraRequests.h"
#include "business/common/BusinessCallbacks.h"
#include "client/CallBackTables.h"

namespace quvsdk {
namespace {

constexpr int kLogPointBase = 46800;

const ClassCallBackInterface* ClassTable(const char* handler) {
  const ClassCallBackInterface* table = g_ClassCallBackInterface.load(std::memory_order_acquire);
  if (table == nullptr) WriteSdkLog(kLogPointBase + __LINE__, "  %s, Not Register ClassRoom CallBack", handler);
  return table;
}

template <typename Table>
const Table* AreaTable(const std::atomic<const Table*>& copy, const char* handler) {
  const Table* table = copy.load(std::memory_order_acquire);
  if (table == nullptr) WriteSdkLog(kLogPointBase + __LINE__, "  %s, Not Register ClassRoom CallBack", handler);
  return table;
}

// An answer without a slot of its own: class slot 51 under `name`.
void NamedRsp(const char* name, int32_t serial, const char* json, int32_t code) {
  const ClassCallBackInterface* table = ClassTable(name);
  if (table != nullptr && table->onNamedEventRsp != nullptr) table->onNamedEventRsp(serial, name, json, code);
}

// A notification without a slot of its own: class slot 52 under `name`.
void NamedNtf(const char* name, const char* json, int32_t code) {
  const ClassCallBackInterface* table = ClassTable(name);
  if (table != nullptr && table->onNamedEventNtf != nullptr) table->onNamedEventNtf(name, json, code);
}

// Handlers that pass straight to the class slot of the same name.
#define CLASS_RSP(slot)                                                                  \
  [](int32_t serial, const char* json, int32_t code) {                                   \
    const ClassCallBackInterface* t = ClassTable(#slot);                                 \
    if (t != nullptr && t->slot != nullptr) t->slot(serial, json, code);                 \
  }
#define CLASS_NTF(slot)                                                                  \
  [](const char* json, int32_t code) {                                                   \
    const ClassCallBackInterface* t = ClassTable(#slot);                                 \
    if (t != nullptr && t->slot != nullptr) t->slot(json, code);                         \
  }
// Handlers that go to slot 51 or 52 under an event name.
#define NAMED_RSP(name) [](int32_t serial, const char* json, int32_t code) { NamedRsp(name, serial, json, code); }
#define NAMED_NTF(name) [](const char* json, int32_t code) { NamedNtf(name, json, code); }
// Handlers of the other areas' structures.
#define AREA_RSP(copy, Table, slot)                                                      \
  [](int32_t serial, const char* json, int32_t code) {                                   \
    const Table* t = AreaTable(copy, #slot);                                             \
    if (t != nullptr && t->slot != nullptr) t->slot(serial, json, code);                 \
  }
#define AREA_NTF(copy, Table, slot)                                                      \
  [](const char* json, int32_t code) {                                                   \
    const Table* t = AreaTable(copy, #slot);                                             \
    if (t != nullptr && t->slot != nullptr) t->slot(json, code);                         \
  }

// Where the class-area requests without a manager answer: a class slot, or
// slot 51 / 52 under a name.
constexpr int kNamed = -1;
struct ExtraRoute {
  int32_t msgType;
  int slot;
  const char* name;
};
constexpr ExtraRoute kExtraRoutes[] = {
    {vantor::kClassExtraGetGroupInitInfoRsq, 29, nullptr},
    {vantor::kClassExtraGetGroupIconMetaRsq, 30, nullptr},
    {vantor::kClassExtraSetHeadIconRsq, 31, nullptr},
    {vantor::kClassExtraGetUserGroupIconInfoRsq, 32, nullptr},
    {vantor::kClassExtraGetCurrentUserGroupRsq, 33, nullptr},
    {vantor::kClassExtraMatchUserGroupingReq, 34, nullptr},
    {vantor::kClassExtraConfirmGroupReq, 35, nullptr},
    {vantor::kClassExtraGroupAggrInfoReq, 36, nullptr},
    {vantor::kClassExtraGroupListInfoReq, 37, nullptr},
    {vantor::kClassExtraGetClassmateReq, 38, nullptr},
    {vantor::kClassExtraGetSwitchReq, 39, nullptr},
    {vantor::kClassExtraGetThumbUpReq, 40, nullptr},
    {vantor::kClassExtraGetPokeReq, 41, nullptr},
    {vantor::kClassExtraGiveLovePCReq, 42, nullptr},
    {vantor::kClassExtraGetVideoInfoReq, 43, nullptr},
    {vantor::kClassExtraSendRedEnvelopeReq, 47, nullptr},
    {vantor::kClassExtraGrabRedEnvelopeReq, 49, nullptr},
    {vantor::kClassExtraRedEnvelopeInfoReq, 50, nullptr},
    {vantor::kClassExtraEOLAwardOpenReq, kNamed, "onEOLAwardOpenResp"},
    {vantor::kClassExtraEOLPersonalGloryOpenReq, kNamed, "onEOLPersonalGloryOpenResp"},
    {vantor::kClassExtraGetEOLGloryStatisticsReq, kNamed, "onGetEOLGloryStatisticsResp"},
    {vantor::kClassExtraGetScoreRankReq, kNamed, "onGetScoreRankResp"},
    {vantor::kClassExtraGetEOLPersonalGloryReq, kNamed, "onGetEOLPersonalGloryResp"},
    {vantor::kClassExtraGetEOLGroupGloryReq, kNamed, "onGetEOLGroupGloryResp"},
    {vantor::kClassExtraGetEOLAwardReq, kNamed, "onGetEOLAwardResp"},
    {vantor::kClassExtraLivePlatformAuthReq, kNamed, "onLivePlatformAuthResp"},
    {vantor::kClassExtraLivePlatformMuteReq, kNamed, "onLivePlatformMuteResp"},
    {vantor::kClassExtraSendPointReq, kNamed, "onH5PointRsp"},
    {vantor::kClassExtraSignInReq, kNamed, "onSignInResp"},
    {vantor::kClassExtraInteractiveReqV2, 22, nullptr},
    {vantor::kClassExtraQueryInteractiveReq, 26, nullptr},
    {vantor::kClassExtraUserDataNotification, 44, nullptr},
    {vantor::kClassExtraGroupDataNotification, 45, nullptr},
    {vantor::kClassExtraUserStatusNotification, 46, nullptr},
    {vantor::kClassExtraGrabRedEnvelopeNotify, 48, nullptr},
    {vantor::kClassExtraGroupListNtf, kNamed, "onGroupListNtf"},
    {vantor::kClassExtraEOLAwardAndCallDramaNtf, kNamed, "onEOLAwardAndCallDramaNtf"},
    {vantor::kClassExtraEOLPersonalGloryOpenNtf, kNamed, "onEOLPersonalGloryOpenNtf"},
};

const ExtraRoute* RouteOf(int32_t msgType) {
  for (const ExtraRoute& route : kExtraRoutes) {
    if (route.msgType == msgType) return &route;
  }
  return nullptr;
}

// The class structure's slot by its index (the structure is 56 pointers).
template <typename Slot>
Slot SlotAt(const ClassCallBackInterface* table, int index) {
  Slot slot = nullptr;
  std::memcpy(&slot, reinterpret_cast<const char*>(table) + static_cast<size_t>(index) * sizeof(void*), sizeof slot);
  return slot;
}

void OnExtraRsp(int32_t msgType, int32_t serial, const char* json, int32_t code) {
  const ExtraRoute* route = RouteOf(msgType);
  if (route == nullptr) return;
  if (route->slot == kNamed) {
    NamedRsp(route->name, serial, json, code);
    return;
  }
  const ClassCallBackInterface* table = ClassTable("onClassExtraRsp");
  if (table == nullptr) return;
  if (ClassRspCallBack slot = SlotAt<ClassRspCallBack>(table, route->slot)) slot(serial, json, code);
}

void OnExtraNtf(int32_t msgType, const char* json, int32_t code) {
  const ExtraRoute* route = RouteOf(msgType);
  if (route == nullptr) return;
  if (route->slot == kNamed) {
    NamedNtf(route->name, json, code);
    return;
  }
  const ClassCallBackInterface* table = ClassTable("onClassExtraNtf");
  if (table == nullptr) return;
  if (ClassNtfCallBack slot = SlotAt<ClassNtfCallBack>(table, route->slot)) slot(json, code);
}

}  // namespace

void InstallClassBusinessAdapters() {
  vantor::ClassBusinessCallbacks cls{};
  cls.onSetClassConfigRsp = NAMED_RSP("onSetClassConfigRsp");
  cls.onSetConfigRsp = NAMED_RSP("onSetConfigRsp");
  cls.onPrepareClassRsp = CLASS_RSP(onPrepareClassRsp);
  cls.onEnterClassRsp = CLASS_RSP(onEnterClassRsp);
  cls.onClassPointRsp = NAMED_RSP("onClassPointRsp");
  cls.onDistributeRedEnvelopeRsp = NAMED_RSP("onDistributeRedEnvelopeRsp");
  cls.onStatisticRedEnvelopeRsp = NAMED_RSP("onStatisticRedEnvelopeRsp");
  cls.onGrabRedEnvelopeRsp = NAMED_RSP("onGrabRedEnvelopeRsp");
  cls.onTotalPointRsp = NAMED_RSP("onTotalPointRsp");
  // The answer point has a slot of its own in the question structure.
  cls.onAnswerPointRsp = AREA_RSP(g_QuestionCallBackInterface, QuestionCallBackInterface, onAnswerPointRsp);
  cls.onClsRTPointRsp = NAMED_RSP("onClsRTPointRsp");
  cls.onSyncCoursewareRsp = NAMED_RSP("onSyncCoursewareRsp");
  cls.onSyncInteractiveInfoRsp = NAMED_RSP("onSyncInteractiveInfoRsp");
  cls.onLeaveClassRsp = [](int32_t serial, const char* json, int32_t code, int32_t reason) {
    const ClassCallBackInterface* t = ClassTable("onLeaveClassRsp");
    if (t != nullptr && t->onLeaveClassRsp != nullptr) {
      t->onLeaveClassRsp(serial, json, code, static_cast<unsigned int>(reason));
    }
  };
  cls.onBeginClassRsp = CLASS_RSP(onBeginClassRsp);
  cls.onEndClassRsp = CLASS_RSP(onEndClassRsp);
  cls.onSendMsgRsp = CLASS_RSP(onSendMsgRsp);
  cls.onChangePlatformRsp = NAMED_RSP("onChangePlatformRsp");
  cls.onQueryClassMemberRsp = NAMED_RSP("onQueryClassMemberRsp");
  cls.onQuerySubClassMemberRsp = CLASS_RSP(onQuerySubClassMemberRsp);
  cls.onBusinessHeartbeatRsp = CLASS_RSP(onBusinessHeartbeatRsp);
  cls.onRedEnvelopeNtf = NAMED_NTF("onRedEnvelopeNtf");
  cls.onEnterClassNtf = CLASS_NTF(onEnterClassNtf);
  cls.onSignInNtf = NAMED_NTF("onSignInNotify");
  cls.onSignInPointNtf = NAMED_NTF("onSignInPointNtf");
  cls.onSignInRspNtf = NAMED_NTF("onSignInRspNtf");
  cls.onSignInRsp = NAMED_RSP("onSignInResp");
  cls.onLeaveClassNtf = CLASS_NTF(onLeaveClassNtf);
  cls.onEnterSubClassNtf = CLASS_NTF(onEnterSubClassNtf);
  cls.onLeaveSubClassNtf = CLASS_NTF(onLeaveSubClassNtf);
  cls.onBeginClassNtf = CLASS_NTF(onBeginClassNtf);
  cls.onEndClassNtf = CLASS_NTF(onEndClassNtf);
  cls.onSendMsgNtf = CLASS_NTF(onSendMsgNtf);
  cls.onChangeClassNtf = CLASS_NTF(onChangeClassNtf);
  cls.onDeleteClassNtf = CLASS_NTF(onDeleteClassNtf);
  cls.onChangePlatformNtf = CLASS_NTF(onChangePlatformNtf);
  cls.onSetClassConfigNtf = NAMED_NTF("onSetClassConfigNotify");
  cls.onSetConfigNtf = NAMED_NTF("onSetConfigNtf");
  cls.onAddClassMarkRsp = NAMED_RSP("onAddClassMarkRsp");
  cls.onDelClassMarkRsp = NAMED_RSP("onDelClassMarkRsp");
  cls.onInteractiveRsp = CLASS_RSP(onInteractiveRsp);
  cls.onGetHandupMemberRsp = NAMED_RSP("onGetHandupMemberRsp");
  cls.onGethandupmemberOneRsp = NAMED_RSP("onGethandupmemberOneRsp");
  cls.onChangeMediaTypeRsp = NAMED_RSP("onChangeMediaTypeRsp");
  cls.onAddMediaInfoRsp = NAMED_RSP("onAddMediaInfoRsp");
  cls.onInteractiveNtf = CLASS_NTF(onInteractiveNtf);
  cls.onContinueWinCntNtf = NAMED_NTF("onContinueWinCntNtf");
  cls.onChangeMediaTypeNtf = NAMED_NTF("onChangeMediaTypeNtf");
  cls.onAddMediaInfoNtf = NAMED_NTF("onAddMediaInfoNtf");

  vantor::CoursewareBusinessCallbacks courseware{};
  courseware.onBeginCoursewareRsp =
      AREA_RSP(g_CoursewareCallBackInterface, CoursewareCallBackInterface, onBeginCoursewareRsp);
  courseware.onEndCoursewareRsp = AREA_RSP(g_CoursewareCallBackInterface, CoursewareCallBackInterface, onEndCoursewareRsp);
  courseware.onUpdateCoursewareRsp =
      AREA_RSP(g_CoursewareCallBackInterface, CoursewareCallBackInterface, onUpdateCoursewareRsp);
  courseware.onAddCoursewareRsp = AREA_RSP(g_CoursewareCallBackInterface, CoursewareCallBackInterface, onAddCoursewareRsp);
  courseware.onBeginCoursewareNtf =
      AREA_NTF(g_CoursewareCallBackInterface, CoursewareCallBackInterface, onBeginCoursewareNtf);
  courseware.onEndCoursewareNtf = AREA_NTF(g_CoursewareCallBackInterface, CoursewareCallBackInterface, onEndCoursewareNtf);
  courseware.onUpdateCoursewareNtf =
      AREA_NTF(g_CoursewareCallBackInterface, CoursewareCallBackInterface, onUpdateCoursewareNtf);
  courseware.onAddCoursewareNtf = AREA_NTF(g_CoursewareCallBackInterface, CoursewareCallBackInterface, onAddCoursewareNtf);
  courseware.onAddCoursewareTransOneNtf =
      AREA_NTF(g_CoursewareCallBackInterface, CoursewareCallBackInterface, onAddCoursewareTransOneNtf);
  courseware.onAddCoursewareTransFinishNtf =
      AREA_NTF(g_CoursewareCallBackInterface, CoursewareCallBackInterface, onAddCoursewareTransFinishNtf);

  vantor::QuestionBusinessCallbacks question{};
  question.onBeginQuestionRsp = AREA_RSP(g_QuestionCallBackInterface, QuestionCallBackInterface, onBeginQuestionRsp);
  question.onCollectQuestionRsp = AREA_RSP(g_QuestionCallBackInterface, QuestionCallBackInterface, onCollectQuestionRsp);
  question.onEndQuestionRsp = AREA_RSP(g_QuestionCallBackInterface, QuestionCallBackInterface, onEndQuestionRsp);
  question.onSubmitAnswerRsp = AREA_RSP(g_QuestionCallBackInterface, QuestionCallBackInterface, onSubmitAnswerRsp);
  question.onQuestionStatusRsp = AREA_RSP(g_QuestionCallBackInterface, QuestionCallBackInterface, onQuestionStatusRsp);
  question.onBeginQuestionNtf = AREA_NTF(g_QuestionCallBackInterface, QuestionCallBackInterface, onBeginQuestionNtf);
  question.onCollectQuestionNtf = AREA_NTF(g_QuestionCallBackInterface, QuestionCallBackInterface, onCollectQuestionNtf);
  question.onEndQuestionNtf = AREA_NTF(g_QuestionCallBackInterface, QuestionCallBackInterface, onEndQuestionNtf);
  question.onSubmitAnswerNtf = [](const char* uuid, const char* json, int32_t code) {
    const QuestionCallBackInterface* t = AreaTable(g_QuestionCallBackInterface, "onSubmitAnswerNtf");
    if (t != nullptr && t->onSubmitAnswerNtf != nullptr) t->onSubmitAnswerNtf(uuid, json, code);
  };

  vantor::TimerBusinessCallbacks timer{};
  timer.onBeginTimerRsp = AREA_RSP(g_TimerCallBackInterface, TimerCallBackInterface, onBeginTimerRsp);
  timer.onEndTimerRsp = AREA_RSP(g_TimerCallBackInterface, TimerCallBackInterface, onEndTimerRsp);
  timer.onBeginTimerNtf = AREA_NTF(g_TimerCallBackInterface, TimerCallBackInterface, onBeginTimerNtf);
  timer.onEndTimerNtf = AREA_NTF(g_TimerCallBackInterface, TimerCallBackInterface, onEndTimerNtf);

  vantor::CommonBusinessCallbacks common{};
  common.onCommonRsp = AREA_RSP(g_CommonCallBackInterface, CommonCallBackInterface, onCommonRsp);

  vantor::setClassBusinessCallbacks(&cls);
  vantor::setQuestionBusinessCallbacks(&question);
  vantor::setTimerBusinessCallbacks(&timer);
  vantor::setCommonBusinessCallbacks(&common);
  vantor::setCoursewareBusinessCallbacks(&courseware);
  const vantor::ClassExtraCallbacks extra{&OnExtraRsp, &OnExtraNtf};
  vantor::setClassExtraCallbacks(&extra);
}

}  // namespace quvsdk
