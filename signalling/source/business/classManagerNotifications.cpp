// The class manager's notifications (protoType 25).
#include "Utility/common/LogManager.h"
#include "Utility/common/TraceLog.h"
#include "base/MsgData.pb.h"
#include "business/ClassExtraRequests.h"
#include "business/classManager.h"
#include "business/common/BusinessCallbacks.h"
#include "business/common/BusinessJson.h"
#include "class/class.pb.h"

namespace vantor {
namespace {

// The handler skeleton: null → slot (null, code) and 171567; else print,
// log and report.
int32_t Report(BusinessNtfSlot ClassBusinessCallbacks::*slot, const char* info_line, cJSON* root, int32_t code) {
  JsonPtr owned(root);
  JsonText text = PrintJson(owned.get());
  QUV_LOG_DEBUG("Data : %s.\n", text.get());
  if (info_line != nullptr) QUV_CATEGORY_LOG("Class", spdlog::level::info, fmt::runtime(info_line), text.get());
  NotifyClass(slot, text.get(), code);
  return 0;
}

int32_t ReportNull(BusinessNtfSlot ClassBusinessCallbacks::*slot, const char* null_line, int32_t code) {
  QUV_LOG_DEBUG("%s", null_line);
  NotifyClass(slot, nullptr, code);
  return ERR_BIZ_NO_DATA;
}

}  // namespace

int32_t ClassManager::ReceiveMessageNtf(const char* data, int32_t length, int32_t code) {
  if (data == nullptr || length <= 0) {
    QUV_LOG_ERR("Class: <<<<< Handle notification error: data is (null).\n");
    QUV_CATEGORY_LOG("Class", spdlog::level::err, "Receive class notification data is null");
    return ERR_BIZ_NO_DATA;
  }
  comm::MsgDataInner wrapper;
  if (!DecodeWrapper(data, length, &wrapper)) {
    QUV_LOG_ERR("Class: <<<<< Receive notification error : decode msg data.\n");
    QUV_CATEGORY_LOG("Class", spdlog::level::err, "Receive class error, decode message data error");
    printfHex(data, static_cast<unsigned>(length));
    return ERR_BIZ_CODEC;
  }
  if (!wrapper.has_msgtype()) return ERR_BIZ_UNKNOWN_TYPE;
  const int type = static_cast<int>(wrapper.msgtype());

  // Decodes the notification; a failure reaches the handler's null path.
  auto run = [&](auto message, const char* receipt, const char* failure, bool category, bool dump,
                 auto handle) -> int32_t {
    QUV_LOG_DEBUG("%s", receipt);
    if (!DecodeBody(wrapper, &message)) {
      QUV_LOG_ERR("%s", failure);
      if (category) {
        QUV_CATEGORY_LOG("Class", spdlog::level::err, "Receive notification error, decode message lite error");
      }
      if (dump) printfHex(data, static_cast<unsigned>(length));
      handle(static_cast<decltype(&message)>(nullptr), ERR_BIZ_CODEC);
      return ERR_BIZ_CODEC;
    }
    return handle(&message, code);
  };
  // The configuration notifications are handled in place.
  auto config = [&](BusinessNtfSlot ClassBusinessCallbacks::*slot, auto message, const char* receipt,
                    const char* failure, const char* category_failure) -> int32_t {
    QUV_LOG_DEBUG("%s", receipt);
    if (!DecodeBody(wrapper, &message)) {
      QUV_LOG_ERR("%s", failure);
      QUV_CATEGORY_LOG("Class", spdlog::level::err, fmt::runtime(category_failure));
      printfHex(data, static_cast<unsigned>(length));
      NotifyClass(slot, nullptr, ERR_BIZ_CODEC);
      return ERR_BIZ_CODEC;
    }
    JsonPtr root(cJSON_CreateObject());
    if (message.has_config()) AddString(root.get(), "Config", message.config());
    JsonText text = PrintJson(root.get());
    QUV_LOG_DEBUG("data:%s.\n", text.get());
    NotifyClass(slot, text.get(), code);
    return 0;
  };

  if (type == 401) {
    return run(businesspb::DeleteClassNotification(), "Class: <<<<< Receive delete class notification.\n",
               "Class: <<<<< Receive delete class notification error : decode msg lite.\n", true, false,
               [&](auto* m, int32_t c) { return handleDeleteClsNtf(m, c); });
  }
  switch (type) {
    case 1:
      return run(businesspb::EnterClassNotification(), "Class: <<<<< Receive enter class notification.\n",
                 "Class: <<<<< Receive enter class notification error : decode msg lite.\n", true, true,
                 [&](auto* m, int32_t c) { return handleEnterClsNtf(m, c); });
    case 2:
      return run(businesspb::LeaveClassNotification(), "Class: <<<<< Receive leave class notification.\n",
                 "Class: <<<<< Receive leave class notification error : decode msg lite.\n", true, true,
                 [&](auto* m, int32_t c) { return handleLeaveClsNtf(m, c); });
    case 11:
      return run(businesspb::EnterSubClassNotification(), "Class: <<<<< Receive enter sub class notification.\n",
                 "Class: <<<<< Receive enter sub class notification error : decode msg lite.\n", true, true,
                 [&](auto* m, int32_t c) { return handleEnterSubClsNtf(m, c); });
    case 21:
      return run(businesspb::LeaveSubClassNotification(), "Class: <<<<< Receive leave sub class notification.\n",
                 "Class: <<<<< Receive leave sub class notification error : decode msg lite.\n", true, true,
                 [&](auto* m, int32_t c) { return handleLeaveSubClsNtf(m, c); });
    case 32:
      return run(businesspb::ChangePlatformNotification(), "Class: <<<<< Receive change platform notification.\n",
                 "Class: <<<<< Receive change platform error : decode msg lite.\n", true, false,
                 [&](auto* m, int32_t c) { return handleChangePlatformNtf(m, c); });
    case 101:
      return run(businesspb::BeginClassNotification(), "Class: <<<<< Receive begin class notification.\n",
                 "Class: <<<<< Receive begin class notification error : decode msg lite.\n", true, true,
                 [&](auto* m, int32_t c) { return handleBeginClsNtf(m, c); });
    case 102:
      return run(businesspb::EndClassNotification(), "Class: <<<<< Receive end class notification.\n",
                 "Class: <<<<< Receive end class notification error : decode msg lite.\n", true, true,
                 [&](auto* m, int32_t c) { return handleEndClsNtf(m, c); });
    case 103:
      return run(businesspb::ChangeClassNotification(), "Class: <<<<< Receive change class notification.\n",
                 "Class: <<<<< Receive change class notification error : decode msg lite.\n", true, false,
                 [&](auto* m, int32_t c) { return handleChangeClsNtf(m, c); });
    case 110:
      return run(businesspb::SendMessageNotification(), "Class: <<<<< Receive send message notification.\n",
                 "Class: <<<<< Receive send message notification error : decode msg lite.\n", false, true,
                 [&](auto* m, int32_t c) { return handleSendMsgNtf(m, c); });
    case 120:
      return config(&ClassBusinessCallbacks::onSetClassConfigNtf, businesspb::SetClassConfigNotification(),
                    "Class: <<<<< Receive set class  config notification.\n",
                    "Class: <<<<< Receive set class  config notification error : decode msg lite.\n",
                    "Receive set class  config notification error, decode message lite error");
    case 130:
      return config(&ClassBusinessCallbacks::onSetConfigNtf, businesspb::SetConfigNotification(),
                    "Class: <<<<< Receive set config notification.\n",
                    "Class: <<<<< Receive set config notification error : decode msg lite.\n",
                    "Receive set config notification error, decode message lite error");
    default:
      if (IsClassExtraNotificationType(type)) return ReceiveClassExtraNotification(wrapper, code);
      QUV_LOG_ERR("Class : UNKNOWN response/notification sub type %d.\n", type);
      QUV_CATEGORY_LOG("Class", spdlog::level::warn, "Receive notification, UNKNOWN response, sub type=({})", type);
      return ERR_BIZ_UNKNOWN_TYPE;
  }
}

int32_t ClassManager::handleEnterClsNtf(const businesspb::EnterClassNotification* ntf, int32_t code) {
  constexpr auto slot = &ClassBusinessCallbacks::onEnterClassNtf;
  if (ntf == nullptr) return ReportNull(slot, "Class: <<<<< Enter class notification data is (null).\n", code);
  cJSON* root = cJSON_CreateObject();
  cJSON_AddItemToObject(root, "userIdExt", UserIdExtClassToJson(ntf->useridext()));
  if (ntf->has_enterreason()) AddInt(root, "enterreason", ntf->enterreason());
  if (ntf->has_memberdetail()) {
    updateMember(ntf->has_userclassid() ? static_cast<int64_t>(ntf->userclassid()) : kUnsetId,
                 ntf->has_userclassname() ? ntf->userclassname() : std::string(), ntf->memberdetail());
    if (ntf->has_userclassid()) AddUint64(root, "userClassId", ntf->userclassid());
    if (ntf->has_userclassname()) AddString(root, "userClassName", ntf->userclassname());
    cJSON_AddItemToObject(root, "memberDetail", ClassMemberDetailToJson(ntf->memberdetail()));
    if (ntf->has_sep()) AddString(root, "sep", ntf->sep());
  }
  return Report(slot, "Process enter class notification, data=({})", root, code);
}

int32_t ClassManager::handleLeaveClsNtf(const businesspb::LeaveClassNotification* ntf, int32_t code) {
  constexpr auto slot = &ClassBusinessCallbacks::onLeaveClassNtf;
  if (ntf == nullptr) return ReportNull(slot, "Class: <<<<< Leave class notification data is (null).\n", code);
  cJSON* root = cJSON_CreateObject();
  cJSON_AddItemToObject(root, "userIdExt", UserIdExtClassToJson(ntf->useridext()));
  if (ntf->has_leavereason()) AddInt(root, "leavereason", ntf->leavereason());
  if (ntf->has_memberdetail()) {
    cJSON_AddItemToObject(root, "memberDetail", ClassMemberDetailToJson(ntf->memberdetail()));
  } else {
    QUV_LOG_ERR("    Leave class ntf no memberdetail.\n");
  }
  if (ntf->has_userclassid()) AddUint64(root, "userClassId", ntf->userclassid());
  if (ntf->has_userclassname()) AddString(root, "userClassName", ntf->userclassname());
  if (ntf->has_leavereason()) AddInt(root, "leaveReason", ntf->leavereason());
  return Report(slot, "Process leave class notification, data=({})", root, code);
}

int32_t ClassManager::handleEnterSubClsNtf(const businesspb::EnterSubClassNotification* ntf, int32_t code) {
  constexpr auto slot = &ClassBusinessCallbacks::onEnterSubClassNtf;
  if (ntf == nullptr) return ReportNull(slot, "Class: <<<<< Enter sub class notification data is (null).\n", code);
  cJSON* root = cJSON_CreateObject();
  cJSON_AddItemToObject(root, "userIdExt", UserIdExtClassToJson(ntf->useridext()));
  AddUint64(root, "mainClassId", ntf->mainclassid());
  if (ntf->has_enterreason()) AddInt(root, "enterreason", ntf->enterreason());
  if (ntf->has_memberdetail()) cJSON_AddItemToObject(root, "memberDetail", ClassMemberDetailToJson(ntf->memberdetail()));
  if (ntf->has_userclassid()) AddUint64(root, "userClassId", ntf->userclassid());
  if (ntf->has_userclassname()) AddString(root, "userClassName", ntf->userclassname());
  return Report(slot, "Process enter sub class notification, data=({})", root, code);
}

int32_t ClassManager::handleLeaveSubClsNtf(const businesspb::LeaveSubClassNotification* ntf, int32_t code) {
  constexpr auto slot = &ClassBusinessCallbacks::onLeaveSubClassNtf;
  if (ntf == nullptr) return ReportNull(slot, "Class: <<<<< Leave sub class notification data is (null).\n", code);
  cJSON* root = cJSON_CreateObject();
  cJSON_AddItemToObject(root, "userIdExt", UserIdExtClassToJson(ntf->useridext()));
  if (ntf->has_leavereason()) AddInt(root, "leavereason", ntf->leavereason());
  if (ntf->has_memberdetail()) cJSON_AddItemToObject(root, "memberDetail", ClassMemberDetailToJson(ntf->memberdetail()));
  if (ntf->has_userclassid()) AddUint64(root, "userClassId", ntf->userclassid());
  if (ntf->has_userclassname()) AddString(root, "userClassName", ntf->userclassname());
  return Report(slot, "Process leave sub class notification, data=({})", root, code);
}

int32_t ClassManager::handleBeginClsNtf(const businesspb::BeginClassNotification* ntf, int32_t code) {
  constexpr auto slot = &ClassBusinessCallbacks::onBeginClassNtf;
  if (ntf == nullptr) return ReportNull(slot, "Class: <<<<< Begin class notification data is (null).\n", code);
  cJSON* root = cJSON_CreateObject();
  cJSON_AddItemToObject(root, "userIdExt", UserIdExtClassToJson(ntf->useridext()));
  return Report(slot, "Process begin class notification, data=({})", root, code);
}

int32_t ClassManager::handleEndClsNtf(const businesspb::EndClassNotification* ntf, int32_t code) {
  constexpr auto slot = &ClassBusinessCallbacks::onEndClassNtf;
  if (ntf == nullptr) return ReportNull(slot, "Class: <<<<< End class notification data is (null).\n", code);
  cJSON* root = cJSON_CreateObject();
  cJSON_AddItemToObject(root, "userIdExt", UserIdExtClassToJson(ntf->useridext()));
  return Report(slot, "Process end class notification, data=({})", root, code);
}

int32_t ClassManager::handleSendMsgNtf(const businesspb::SendMessageNotification* ntf, int32_t code) {
  constexpr auto slot = &ClassBusinessCallbacks::onSendMsgNtf;
  if (ntf == nullptr) return ReportNull(slot, "Class: <<<<< send message notification data is (null).\n", code);
  cJSON* root = cJSON_CreateObject();
  cJSON_AddItemToObject(root, "userIdExt", UserIdExtClassToJson(ntf->useridext()));
  AddInt(root, "type", ntf->type());
  AddString(root, "info", ntf->info());
  return Report(slot, nullptr, root, code);
}

int32_t ClassManager::handleChangeClsNtf(const businesspb::ChangeClassNotification* ntf, int32_t code) {
  constexpr auto slot = &ClassBusinessCallbacks::onChangeClassNtf;
  if (ntf == nullptr) return ReportNull(slot, "Class: <<<<< Change class notification data is (null).\n", code);
  cJSON* root = cJSON_CreateObject();
  AddUint64(root, "targetClassId", ntf->targetclassid());
  return Report(slot, "Process change class notification, data=({})", root, code);
}

int32_t ClassManager::handleDeleteClsNtf(const businesspb::DeleteClassNotification* ntf, int32_t code) {
  constexpr auto slot = &ClassBusinessCallbacks::onDeleteClassNtf;
  if (ntf == nullptr) return ReportNull(slot, "Class: <<<<< Delete class notification data is (null).\n", code);
  cJSON* root = cJSON_CreateObject();
  cJSON_AddItemToObject(root, "classInfo", ClassInfoToJson(ntf->classinfo()));
  return Report(slot, "Process delete class notification, data=({})", root, code);
}

int32_t ClassManager::handleChangePlatformNtf(const businesspb::ChangePlatformNotification* ntf, int32_t code) {
  constexpr auto slot = &ClassBusinessCallbacks::onChangePlatformNtf;
  if (ntf == nullptr) return ReportNull(slot, "Class: <<<<< Change platform data is (null).\n", code);
  cJSON* root = cJSON_CreateObject();
  AddUint64(root, "classId", ntf->classid());
  AddInt(root, "targetPlatform", ntf->targetplatform());
  return Report(slot, "Process change platform notification, data=({})", root, code);
}

}  // namespace vantor
