#include "client/ClassBusinessAdapters.h"

#include <cstdint>
#include <cstring>

#include <cjson/cJSON.h>

#include <string>
#include <utility>
#include <vector>

#include "Utility/JsonParse.h"
#include "Utility/JsonParseFields.h"
#include "Utility/SdkLog.h"
#include "Utility/SdkLogMask.h"
#include "business/ClassExtraRequests.h"
#include "business/common/BusinessCallbacks.h"
#include "client/CallBackTables.h"

namespace quvsdk {
namespace {

constexpr int kLogPointBase = 46800;
#define CLS_NAME(name) "quvsdk::CClientQor::" name

const char* OrEmpty(const char* text) { return text != nullptr ? text : ""; }

// Entry lines of the forwarders.
// kNone writes nothing at all; kOnlyN only the N line of a missing table.
enum class Entry { kNone, kOnlyN, kT, kE, kE2 };

void EntryLine(Entry kind, const char* name, int32_t serial, const char* json, int32_t code) {
  if (kind == Entry::kNone || kind == Entry::kOnlyN || !IsSdkLogEnabled()) return;
  const std::string logged = LogJson(json);
  switch (kind) {
    case Entry::kT:
      WriteSdkLog(kLogPointBase + __LINE__, "  %s, tcpMsgIdOut:%d, errorCode: %d jsonString: %s", name, serial, code,
                  logged.c_str());
      break;
    case Entry::kE:
      WriteSdkLog(kLogPointBase + __LINE__, "  %s, errorCode: %d jsonString: %s", name, code, logged.c_str());
      break;
    case Entry::kE2:
      WriteSdkLog(kLogPointBase + __LINE__, "  %s,  errorCode: %d jsonString: %s", name, code, logged.c_str());
      break;
    case Entry::kNone:
    case Entry::kOnlyN:
      break;
  }
}

// The table copy, or null after the N line (when `quiet` is false).
template <typename Table>
const Table* TableOf(const std::atomic<const Table*>& copy, const char* name, bool quiet = false) {
  const Table* table = copy.load(std::memory_order_acquire);
  if (table == nullptr && !quiet) WriteSdkLog(kLogPointBase + __LINE__, "  %s, Not Register ClassRoom CallBack", name);
  return table;
}

const ClassCallBackInterface* ClassTable(const char* name) { return TableOf(g_ClassCallBackInterface, name); }

// Calls `slot` of the registered table with the arguments as received.
template <typename Table, typename Slot, typename... Args>
void Forward(const std::atomic<const Table*>& copy, const char* name, bool quiet, Slot Table::*slot, Args... args) {
  const Table* table = TableOf(copy, name, quiet);
  if (table == nullptr) return;
  if (Slot fn = table->*slot) fn(args...);
}

// An answer without a slot of its own: class slot 51 under `event`.
void NamedRsp(Entry entry, const char* name, const char* event, int32_t serial, const char* json, int32_t code) {
  EntryLine(entry, name, serial, json, code);
  Forward(g_ClassCallBackInterface, name, entry == Entry::kNone, &ClassCallBackInterface::onNamedEventRsp, serial,
          event, json, code);
}

// A notification without a slot of its own: class slot 52 under `event`.
void NamedNtf(Entry entry, const char* name, const char* event, const char* json, int32_t code) {
  EntryLine(entry, name, 0, json, code);
  Forward(g_ClassCallBackInterface, name, entry == Entry::kNone, &ClassCallBackInterface::onNamedEventNtf, event,
          json, code);
}

// The "rtmp" texts of a media-info JSON text: strings as they are, other
// elements printed unformatted. Empty when it does not parse.
std::vector<std::string> RtmpList(const char* mediaInfo) {
  std::vector<std::string> list;
  cJSON* media = CJsonParse::Parse(mediaInfo);
  if (media == nullptr) return list;
  const cJSON* rtmp = CJsonParse::FindDirectItem(media, "rtmp");
  if (cJSON_IsArray(rtmp)) {
    for (const cJSON* element = rtmp->child; element != nullptr; element = element->next) {
      if (cJSON_IsString(element)) {
        list.emplace_back(OrEmpty(element->valuestring));
      } else if (char* printed = cJSON_PrintUnformatted(element)) {
        list.emplace_back(printed);
        cJSON_free(printed);
      }
    }
  }
  cJSON_Delete(media);
  return list;
}

// Hands a member's RTMP addresses to the video adapter's callback. The
// media info is read whole: the enclosing answer is already bounded by the
// transport's frame limit.
void HandToVideoAdapter(const cJSON* mediaInfo, int64_t userId, int32_t code) {
  std::vector<std::string> list;
  if (cJSON_IsString(mediaInfo)) list = RtmpList(mediaInfo->valuestring);
  if (AdaptAgoraCallback callback = GetAdaptAgoraCallback()) callback(std::move(list), userId, code);
}

// Adapter step of the add-media-info answer and notification: the callback
// runs whatever the text gave.
void AddMediaInfoStep(const char* json, int32_t code) {
  cJSON* root = CJsonParse::Parse(json);
  const int64_t userId = root != nullptr ? json_fields::Int64(root, "userId") : 0;
  HandToVideoAdapter(root != nullptr ? FindJsonItem(root, "mediaInfo") : nullptr, userId, code);
  cJSON_Delete(root);
}

// Adapter step of the enter-class answer: one callback per microphone
// member that has a media info.
void EnterClassStep(const char* json, int32_t code) {
  cJSON* root = CJsonParse::Parse(json);
  if (root == nullptr) return;
  const cJSON* members = FindJsonItem(root, "microphoneMember");
  if (cJSON_IsArray(members)) {
    for (const cJSON* member = members->child; member != nullptr; member = member->next) {
      const cJSON* mediaInfo = FindJsonItem(member, "mediaInfo");
      if (!cJSON_IsString(mediaInfo)) continue;
      HandToVideoAdapter(mediaInfo, json_fields::Int64(member, "userId"), code);
    }
  }
  cJSON_Delete(root);
}

// Forwarders that pass straight to the slot of the same name.
#define CLASS_RSP(entry, slot)                                                                            \
  [](int32_t serial, const char* json, int32_t code) {                                                    \
    EntryLine(entry, CLS_NAME(#slot), serial, json, code);                                                \
    Forward(g_ClassCallBackInterface, CLS_NAME(#slot), false, &ClassCallBackInterface::slot, serial, json, code); \
  }
#define CLASS_NTF(entry, slot)                                                                  \
  [](const char* json, int32_t code) {                                                          \
    EntryLine(entry, CLS_NAME(#slot), 0, json, code);                                           \
    Forward(g_ClassCallBackInterface, CLS_NAME(#slot), false, &ClassCallBackInterface::slot, json, code); \
  }
// Forwarders that go to slot 51 or 52 under an event name.
#define NAMED_RSP(entry, name, event) \
  [](int32_t serial, const char* json, int32_t code) { NamedRsp(entry, CLS_NAME(name), event, serial, json, code); }
#define NAMED_NTF(entry, name, event) \
  [](const char* json, int32_t code) { NamedNtf(entry, CLS_NAME(name), event, json, code); }
// Forwarders of the other areas' tables (all log with E).
#define AREA_RSP(copy, Table, slot)                                                           \
  [](int32_t serial, const char* json, int32_t code) {                                        \
    EntryLine(Entry::kE, CLS_NAME(#slot), serial, json, code);                                \
    Forward(copy, CLS_NAME(#slot), false, &Table::slot, serial, json, code);                  \
  }
#define AREA_NTF(copy, Table, slot)                                                           \
  [](const char* json, int32_t code) {                                                        \
    EntryLine(Entry::kE, CLS_NAME(#slot), 0, json, code);                                     \
    Forward(copy, CLS_NAME(#slot), false, &Table::slot, json, code);                          \
  }

// The mark answers: silent without a class table, else the S line.
void MarkRsp(const char* name, const char* event, int32_t serial, const char* json, int32_t code) {
  const ClassCallBackInterface* table = g_ClassCallBackInterface.load(std::memory_order_acquire);
  if (table == nullptr) return;
  WriteSdkLog(kLogPointBase + __LINE__, "%s>>>>>serialNum:%d, data:%s, errorCode:%d\n", name, serial,
              json != nullptr ? LogJson(json).c_str() : "NULL", code);
  if (table->onNamedEventRsp != nullptr) table->onNamedEventRsp(serial, event, json, code);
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
    Forward(g_ClassCallBackInterface, route->name, false, &ClassCallBackInterface::onNamedEventRsp, serial, route->name,
            json, code);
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
    Forward(g_ClassCallBackInterface, route->name, false, &ClassCallBackInterface::onNamedEventNtf, route->name, json,
            code);
    return;
  }
  const ClassCallBackInterface* table = ClassTable("onClassExtraNtf");
  if (table == nullptr) return;
  if (ClassNtfCallBack slot = SlotAt<ClassNtfCallBack>(table, route->slot)) slot(json, code);
}

}  // namespace

void InstallClassBusinessAdapters() {
  vantor::ClassBusinessCallbacks cls{};
  cls.onSetClassConfigRsp = NAMED_RSP(Entry::kT, "onSetClassConfigRsp", "onSetClassConfigRsp");
  cls.onSetConfigRsp = NAMED_RSP(Entry::kT, "onSetConfigRsp", "onSetConfigRsp");
  cls.onPrepareClassRsp = CLASS_RSP(Entry::kT, onPrepareClassRsp);
  cls.onEnterClassRsp = [](int32_t serial, const char* json, int32_t code) {
    static constexpr const char* kName = CLS_NAME("onEnterClassRsp");
    EntryLine(Entry::kT, kName, serial, json, code);
    const ClassCallBackInterface* table = ClassTable(kName);
    if (table == nullptr) return;
    // An answer that is not JSON still reaches the page: only the addresses
    // are skipped.
    EnterClassStep(json, code);
    if (table->onEnterClassRsp != nullptr) table->onEnterClassRsp(serial, json, code);
  };
  cls.onClassPointRsp = NAMED_RSP(Entry::kT, "onClassPointRsp", "onClassPointRsp");
  cls.onDistributeRedEnvelopeRsp = NAMED_RSP(Entry::kT, "onDistributeRedEnvelopeRsp", "onDistributeRedEnvelopeRsp");
  cls.onStatisticRedEnvelopeRsp = NAMED_RSP(Entry::kT, "onStatisticRedEnvelopeRsp", "onStatisticRedEnvelopeRsp");
  cls.onGrabRedEnvelopeRsp = [](int32_t serial, const char* json, int32_t code) {
    static constexpr const char* kName = CLS_NAME("onGrabRedEnvelopeRsp");
    EntryLine(Entry::kT, kName, serial, json, code);
    Forward(g_ClassCallBackInterface, kName, false, &ClassCallBackInterface::onGrabRedEnvelopeResp, serial, json, code);
  };
  cls.onTotalPointRsp = NAMED_RSP(Entry::kNone, "onTotalPointRsp", "onTotalPointRsp");
  // The answer point has a slot of its own in the question structure.
  cls.onAnswerPointRsp = AREA_RSP(g_QuestionCallBackInterface, QuestionCallBackInterface, onAnswerPointRsp);
  cls.onClsRTPointRsp = NAMED_RSP(Entry::kT, "onClsRTPointRsp", "onClsRTPointRsp");
  cls.onSyncCoursewareRsp = NAMED_RSP(Entry::kT, "onSyncCoursewareRsp", "onSyncCoursewareRsp");
  cls.onSyncInteractiveInfoRsp = NAMED_RSP(Entry::kT, "onSyncInteractiveInfoRsp", "onSyncInteractiveInfoRsp");
  cls.onLeaveClassRsp = [](int32_t serial, const char* json, int32_t code, int32_t reason) {
    static constexpr const char* kName = CLS_NAME("onLeaveClassRsp");
    EntryLine(Entry::kT, kName, serial, json, code);
    Forward(g_ClassCallBackInterface, kName, false, &ClassCallBackInterface::onLeaveClassRsp, serial, json, code,
            static_cast<unsigned int>(reason));
  };
  cls.onBeginClassRsp = CLASS_RSP(Entry::kT, onBeginClassRsp);
  cls.onEndClassRsp = CLASS_RSP(Entry::kT, onEndClassRsp);
  cls.onSendMsgRsp = CLASS_RSP(Entry::kT, onSendMsgRsp);
  cls.onChangePlatformRsp = NAMED_RSP(Entry::kT, "onChangePlatformRsp", "onChangePlatformRsp");
  cls.onQueryClassMemberRsp = NAMED_RSP(Entry::kT, "onQueryClassMemberRsp", "onQueryClassMemberRsp");
  cls.onQuerySubClassMemberRsp = CLASS_RSP(Entry::kT, onQuerySubClassMemberRsp);
  cls.onBusinessHeartbeatRsp = CLASS_RSP(Entry::kT, onBusinessHeartbeatRsp);
  cls.onRedEnvelopeNtf = NAMED_NTF(Entry::kE, "onRedEnvelopeNtf", "onRedEnvelopeNtf");
  cls.onEnterClassNtf = CLASS_NTF(Entry::kE, onEnterClassNtf);
  cls.onSignInNtf = NAMED_NTF(Entry::kE, "onSignInNtf", "onSignInNotify");
  cls.onSignInPointNtf = NAMED_NTF(Entry::kE, "onSignInPointNtf", "onSignInPointNtf");
  cls.onSignInRspNtf = NAMED_NTF(Entry::kE2, "onSignInRspNtf", "onSignInRspNtf");
  cls.onSignInRsp = NAMED_RSP(Entry::kNone, "onSignInRsp", "onSignInResp");
  cls.onLeaveClassNtf = CLASS_NTF(Entry::kE, onLeaveClassNtf);
  cls.onEnterSubClassNtf = CLASS_NTF(Entry::kE, onEnterSubClassNtf);
  cls.onLeaveSubClassNtf = CLASS_NTF(Entry::kE, onLeaveSubClassNtf);
  cls.onBeginClassNtf = CLASS_NTF(Entry::kE, onBeginClassNtf);
  cls.onEndClassNtf = CLASS_NTF(Entry::kE, onEndClassNtf);
  cls.onSendMsgNtf = CLASS_NTF(Entry::kE, onSendMsgNtf);
  cls.onChangeClassNtf = CLASS_NTF(Entry::kE, onChangeClassNtf);
  cls.onDeleteClassNtf = CLASS_NTF(Entry::kE, onDeleteClassNtf);
  cls.onChangePlatformNtf = CLASS_NTF(Entry::kE, onChangePlatformNtf);
  cls.onSetClassConfigNtf = NAMED_NTF(Entry::kE, "onSetClassConfigNtf", "onSetClassConfigNotify");
  cls.onSetConfigNtf = NAMED_NTF(Entry::kE, "onSetConfigNtf", "onSetConfigNtf");
  cls.onAddClassMarkRsp = [](int32_t serial, const char* json, int32_t code) {
    MarkRsp(CLS_NAME("onAddClassMarkRsp"), "onAddClassMarkRsp", serial, json, code);
  };
  cls.onDelClassMarkRsp = [](int32_t serial, const char* json, int32_t code) {
    MarkRsp(CLS_NAME("onDelClassMarkRsp"), "onDelClassMarkRsp", serial, json, code);
  };
  cls.onInteractiveRsp = CLASS_RSP(Entry::kT, onInteractiveRsp);
  cls.onGetHandupMemberRsp = NAMED_RSP(Entry::kOnlyN, "onGetHandupMemberRsp", "onGetHandupMemberRsp");
  cls.onGethandupmemberOneRsp = NAMED_RSP(Entry::kOnlyN, "onGethandupmemberOneRsp", "onGethandupmemberOneRsp");
  cls.onChangeMediaTypeRsp = NAMED_RSP(Entry::kT, "onChangeMediaTypeRsp", "onChangeMediaTypeRsp");
  cls.onAddMediaInfoRsp = [](int32_t serial, const char* json, int32_t code) {
    static constexpr const char* kName = CLS_NAME("onAddMediaInfoRsp");
    EntryLine(Entry::kT, kName, serial, json, code);
    const ClassCallBackInterface* table = ClassTable(kName);
    if (table == nullptr) return;
    AddMediaInfoStep(json, code);
    if (table->onNamedEventRsp != nullptr) table->onNamedEventRsp(serial, "onAddMediaInfoRsp", json, code);
  };
  cls.onInteractiveNtf = CLASS_NTF(Entry::kE, onInteractiveNtf);
  cls.onContinueWinCntNtf = NAMED_NTF(Entry::kE, "onContinueWinCntNtf", "onContinueWinCntNtf");
  cls.onChangeMediaTypeNtf = NAMED_NTF(Entry::kE, "onChangeMediaTypeNtf", "onChangeMediaTypeNtf");
  cls.onAddMediaInfoNtf = [](const char* json, int32_t code) {
    static constexpr const char* kName = CLS_NAME("onAddMediaInfoNtf");
    EntryLine(Entry::kE, kName, 0, json, code);
    const ClassCallBackInterface* table = ClassTable(kName);
    if (table == nullptr) return;
    AddMediaInfoStep(json, code);
    if (table->onNamedEventNtf != nullptr) table->onNamedEventNtf("onAddMediaInfoNtf", json, code);
  };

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
  // The question's uuid text leads: a number would cut the pointer.
  question.onSubmitAnswerNtf = [](const char* uuid, const char* json, int32_t code) {
    static constexpr const char* kName = CLS_NAME("onSubmitAnswerNtf");
    EntryLine(Entry::kE, kName, 0, json, code);
    Forward(g_QuestionCallBackInterface, kName, false, &QuestionCallBackInterface::onSubmitAnswerNtf, uuid, json, code);
  };

  vantor::TimerBusinessCallbacks timer{};
  timer.onBeginTimerRsp = AREA_RSP(g_TimerCallBackInterface, TimerCallBackInterface, onBeginTimerRsp);
  timer.onEndTimerRsp = AREA_RSP(g_TimerCallBackInterface, TimerCallBackInterface, onEndTimerRsp);
  timer.onBeginTimerNtf = AREA_NTF(g_TimerCallBackInterface, TimerCallBackInterface, onBeginTimerNtf);
  timer.onEndTimerNtf = AREA_NTF(g_TimerCallBackInterface, TimerCallBackInterface, onEndTimerNtf);

  vantor::CommonBusinessCallbacks common{};
  common.onCommonRsp = [](int32_t serial, const char* json, int32_t code) {
    WriteSdkLog(kLogPointBase + __LINE__, "      %s data:%s", CLS_NAME("onCommonRsp"),
                json != nullptr ? LogJson(json).c_str() : "null");
    Forward(g_CommonCallBackInterface, "", true, &CommonCallBackInterface::onCommonRsp, static_cast<int>(serial), json,
            static_cast<int>(code));
  };

  vantor::setClassBusinessCallbacks(&cls);
  vantor::setQuestionBusinessCallbacks(&question);
  vantor::setTimerBusinessCallbacks(&timer);
  vantor::setCommonBusinessCallbacks(&common);
  vantor::setCoursewareBusinessCallbacks(&courseware);
  const vantor::ClassExtraCallbacks extra{&OnExtraRsp, &OnExtraNtf};
  vantor::setClassExtraCallbacks(&extra);
}

void CClientQorRawForwarders::onRecvRawMsgFromServer(int protoType, int msgType, const char* body) {
  const CommonCallBackInterface* table = g_CommonCallBackInterface.load(std::memory_order_acquire);
  if (table != nullptr && table->onRecvRawMsgFromServer != nullptr) table->onRecvRawMsgFromServer(protoType, msgType, body);
}

void CClientQorRawForwarders::onRecvRawMsg2(int first, int second, int third) {
  const CommonCallBackInterface* table = g_CommonCallBackInterface.load(std::memory_order_acquire);
  if (table != nullptr && table->onRecvRawMsgFromUser != nullptr) table->onRecvRawMsgFromUser(first, second, third);
}

}  // namespace quvsdk
