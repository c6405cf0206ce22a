// The class manager's answers (protoType 24).
#include <string>

#include "Utility/common/LogManager.h"
#include "Utility/common/TraceLog.h"
#include "base/MsgData.pb.h"
#include "business/ClassExtraRequests.h"
#include "business/classManager.h"
#include "business/common/BusinessCallbacks.h"
#include "business/common/BusinessJson.h"
#include "business/coursewareManager.h"
#include "class/class.pb.h"
#include "servicecore/ServiceCore.h"

namespace vantor {
namespace {

void SetClassRole(const std::string& role) {
  if (ServiceCore* core = GetServiceCore()) core->setClassRole(role.c_str());
}

}  // namespace

int32_t ClassManager::ReceiveMessageResp(int32_t clientno, const char* data, int32_t length, int32_t status) {
  if (clientno < 0) {
    QUV_LOG_ERR("Class : <<<<< Receive Response Bad serial number (%d).\n", clientno);
    QUV_CATEGORY_LOG("Class", spdlog::level::err, "Receive response bad clientno");
    return ERR_BIZ_BAD_SERIAL;
  }
  if (data == nullptr || length <= 0) {
    QUV_LOG_ERR("Class : <<<<< Receive Response error: data is (null).\n");
    QUV_CATEGORY_LOG("Class", spdlog::level::err, "Receive response ({}) error, data is null", clientno);
    const int32_t code = ReplyCode(status, ERR_BIZ_NO_DATA);
    notifyCommonRsp(clientno, code);
    return code;
  }
  comm::MsgDataInner wrapper;
  if (!DecodeWrapper(data, length, &wrapper)) {
    QUV_LOG_ERR("Class : <<<<< Receive Response error: decode msg data.\n");
    QUV_CATEGORY_LOG("Class", spdlog::level::err, "Receive response ({}) error, decode message error", clientno);
    const int32_t code = ReplyCode(status, ERR_BIZ_CODEC);
    notifyCommonRsp(clientno, code);
    return code;
  }
  if (!wrapper.has_msgtype()) return ERR_BIZ_UNKNOWN_TYPE;
  const bool ok = status == kBusinessStatusOk;

  // An answer row: decodes on 200, hands (message or null, code) on.
  const int type = static_cast<int>(wrapper.msgtype());
  auto answer = [&](auto message, const char* decode_line, auto handle) -> int32_t {
    if (!ok) return handle(nullptr, status);
    if (!DecodeBody(wrapper, &message)) {
      QUV_LOG_ERR("%s", decode_line);
      if (type != 2) {
        QUV_CATEGORY_LOG("Class", spdlog::level::err, "Receive response ({}) error, decode message lite error",
                         clientno);
      }
      printfHex(data, static_cast<unsigned>(length));
      handle(nullptr, ERR_BIZ_CODEC);
      return ERR_BIZ_CODEC;
    }
    return handle(&message, kBusinessStatusOk);
  };

  switch (type) {
    case 1:
      QUV_LOG_DEBUG("Class: <<<<< Receive enter class response.\n");
      QUV_CATEGORY_LOG("Class", spdlog::level::debug, "Receive enter class reponse, clientno=({})", clientno);
      return answer(businesspb::EnterClassResp(), "Class: <<<<< Receive enter class response error : decode msg lite.\n",
                    [&](const businesspb::EnterClassResp* m, int32_t c) { return handleEnterClsRsp(clientno, m, c); });
    case 2: {
      QUV_LOG_DEBUG("Class: <<<<< Receive leave class response.\n");
      QUV_CATEGORY_LOG("Class", spdlog::level::debug, "Receive leave class reponse, clientno=({})", clientno);
      classId_.store(kUnsetId);
      // An undecodable leave answer is still reported: the class id is
      // already reset and the application would wait for it forever.
      return answer(businesspb::LeaveClassResp(), "Class: <<<<< Receive leave class response error : decode msg lite.\n",
                    [&](const businesspb::LeaveClassResp* m, int32_t c) {
                      const int32_t reason = m != nullptr && m->has_leavereason() ? m->leavereason() : -1;
                      notifyClassRspFailure(kClassRspLeave, clientno, c, reason);
                      return 0;
                    });
    }
    case 3:
      QUV_LOG_DEBUG("Class: <<<<< Receive prepare class response.\n");
      QUV_CATEGORY_LOG("Class", spdlog::level::debug, "Receive prepare class reponse, clientno=({})", clientno);
      return answer(businesspb::PrepareClassResp(), "Class: <<<<< Receive prepare class response error : decode msg lite.\n",
                    [&](const businesspb::PrepareClassResp* m, int32_t c) { return handlePrepareClsRsp(clientno, m, c); });
    case 31:
      QUV_LOG_DEBUG("Class: <<<<< Receive business heart beat response.\n");
      QUV_CATEGORY_LOG("Class", spdlog::level::debug, "Receive business heart beat reponse, clientno=({})", clientno);
      NotifyClass(&ClassBusinessCallbacks::onBusinessHeartbeatRsp, clientno, nullptr, status);
      return 0;
    case 32:
      QUV_LOG_DEBUG("Class: <<<<< Receive change platform response.\n");
      QUV_CATEGORY_LOG("Class", spdlog::level::debug, "Receive change platform reponse, clientno=({})", clientno);
      notifyClassRspFailure(kClassRspChangePlatform, clientno, status, 0);
      return 0;
    case 101:
      QUV_LOG_DEBUG("Class: <<<<< Receive begin class response.\n");
      QUV_CATEGORY_LOG("Class", spdlog::level::debug, "Receive begin class reponse, clientno=({})", clientno);
      return answer(businesspb::BeginClassResp(), "Class: <<<<< Receive begin class response error : decode msg lite.\n",
                    [&](const businesspb::BeginClassResp* m, int32_t c) { return handleBeginClsResp(clientno, m, c); });
    case 102:
      QUV_LOG_DEBUG("Class: <<<<< Receive end class response.\n");
      QUV_CATEGORY_LOG("Class", spdlog::level::debug, "Receive end class reponse, clientno=({})", clientno);
      notifyClassRspFailure(kClassRspEnd, clientno, status, 0);
      return 0;
    case 110:
      QUV_LOG_DEBUG("Class: <<<<< Receive send message response.\n");
      notifyClassRspFailure(kClassRspSendMsg, clientno, status, 0);
      return 0;
    case 120:
      QUV_LOG_ERR("Class: <<<<< Receive set class config response \n");
      NotifyClass(&ClassBusinessCallbacks::onSetClassConfigRsp, clientno, nullptr, status);
      return 0;
    case 130: {
      QUV_LOG_ERR("Class: <<<<< Receive set config response \n");
      QUV_CATEGORY_LOG("Class", spdlog::level::debug, "Receive set config reponse, clientno=({})", clientno);
      const int32_t ret =
          answer(businesspb::SetConfigResp(), "Class: <<<<< Receive set config response error : decode msg lite.\n",
                 [&](const businesspb::SetConfigResp* m, int32_t c) {
                   NotifyClass(&ClassBusinessCallbacks::onSetConfigRsp, clientno,
                               m != nullptr ? m->config().c_str() : nullptr, c);
                   return 0;
                 });
      return ret;
    }
    case 140:
      QUV_LOG_ERR("Class: <<<<< Receive QueryClassMemberReq response \n");
      return answer(businesspb::QueryClassMemberResp(),
                    "Class: <<<<< Receive QueryClassMemberResp response error : decode msg lite.\n",
                    [&](const businesspb::QueryClassMemberResp* m, int32_t c) {
                      return handleQueryClassMemRsp(clientno, m, c);
                    });
    case 201:
      QUV_LOG_DEBUG("Class: <<<<< Receive sync courseware response.\n");
      QUV_CATEGORY_LOG("Class", spdlog::level::debug, "Receive sync courseware reponse, clientno=({})", clientno);
      return answer(businesspb::SyncCoursewareInfoResp(),
                    "Class: <<<<< Receive sync courseware response error : decode msg lite.\n",
                    [&](const businesspb::SyncCoursewareInfoResp* m, int32_t c) {
                      return handleSyncCourserRsp(clientno, m, c);
                    });
    case 202:
      QUV_LOG_DEBUG("Class: <<<<< Receive sync interactive response.\n");
      QUV_CATEGORY_LOG("Class", spdlog::level::debug, "Receive sync interactive reponse, clientno=({})", clientno);
      return answer(businesspb::SyncInteractiveInfoResp(),
                    "Class: <<<<< Receive sync interactive response error : decode msg lite.\n",
                    [&](const businesspb::SyncInteractiveInfoResp* m, int32_t c) {
                      return handleSyncInterRsp(clientno, m, c);
                    });
    case 301:
      QUV_LOG_DEBUG("Class: <<<<< Receive query sub class member response.\n");
      QUV_CATEGORY_LOG("Class", spdlog::level::debug, "Receive query sub class reponse, clientno=({})", clientno);
      return answer(businesspb::QuerySubClassMemberResp(),
                    "Class: <<<<< Receive query sub class member response error : decode msg lite.\n",
                    [&](const businesspb::QuerySubClassMemberResp* m, int32_t c) {
                      return handleQuerySubClassMemRsp(clientno, m, c);
                    });
    default:
      if (IsClassExtraAnswerType(type)) return ReceiveClassExtraAnswer(clientno, wrapper, status);
      QUV_LOG_ERR("Class : UNKNOWN response/notification sub type %d.\n", type);
      QUV_CATEGORY_LOG("Class", spdlog::level::warn, "Receive reponse, UNKNOWN response, sub type=({})", type);
      return ERR_BIZ_UNKNOWN_TYPE;
  }
}

int32_t ClassManager::handlePrepareClsRsp(int32_t clientno, const businesspb::PrepareClassResp* resp, int32_t code) {
  if (resp == nullptr) {
    QUV_LOG_DEBUG("Class: <<<<< Prepare class response data is (null).\n");
    NotifyClass(&ClassBusinessCallbacks::onPrepareClassRsp, clientno, nullptr, code);
    return ERR_BIZ_NO_DATA;
  }
  JsonPtr root(cJSON_CreateObject());
  AddInt(root.get(), "status", resp->status());
  AddInt64(root.get(), "currentTime", resp->currenttime());
  std::string role;
  if (resp->has_userinfoext()) {
    cJSON_AddItemToObject(root.get(), "userInfoExt", UserInfoExtClassToJson(resp->userinfoext(), &role));
  }
  SetClassRole(role);
  if (resp->has_classinfo()) cJSON_AddItemToObject(root.get(), "classInfo", ClassInfoToJson(resp->classinfo()));
  if (resp->has_failreason()) AddString(root.get(), "failReason", resp->failreason());
  AddArray(root.get(), "h5Courseware", resp->h5courseware(), H5CoursewareToJson);
  JsonText text = PrintJson(root.get());
  QUV_LOG_DEBUG("Data : %s.\n", text.get());
  QUV_CATEGORY_LOG("Class", spdlog::level::info, "Process prepare class response, clientno=({}), data=({})", clientno,
                   text.get());
  NotifyClass(&ClassBusinessCallbacks::onPrepareClassRsp, clientno, text.get(), code);
  return 0;
}

int32_t ClassManager::handleEnterClsRsp(int32_t clientno, const businesspb::EnterClassResp* resp, int32_t code) {
  if (resp == nullptr) {
    QUV_LOG_DEBUG("Class: <<<<< Enter class response data is (null).\n");
    NotifyClass(&ClassBusinessCallbacks::onEnterClassRsp, clientno, nullptr, code);
    return ERR_BIZ_NO_DATA;
  }
  JsonPtr root(cJSON_CreateObject());
  cJSON* o = root.get();
  AddInt(o, "classSequnceNumber", resp->has_classsequncenumber() ? resp->classsequncenumber() : 0);
  AddInt(o, "status", resp->status());
  AddInt64(o, "currentTime", resp->currenttime());
  if (resp->has_enterreason()) AddInt(o, "enterreason", resp->enterreason());
  if (resp->has_errcode()) AddInt(o, "errCode", resp->errcode());
  CoursewareManager* courseware = CoursewareManager::GetInstance();
  if (resp->has_servertimems()) courseware->SetServerTime(resp->servertimems());
  switch (resp->status()) {
    case 0: {
      std::string role;
      cJSON_AddItemToObject(o, "userInfoExt", UserInfoExtClassToJson(resp->userinfoext(), &role));
      SetClassRole(role);
      cJSON_AddItemToObject(o, "classInfo", ClassInfoToJson(resp->classinfo()));
      if (resp->classinfo().has_coursewaresequence()) {
        courseware->SetSequence(static_cast<uint32_t>(resp->classinfo().coursewaresequence()));
      }
      QUV_LOG_DEBUG("[CWJitterBuffer] get server sequence: %u\n", courseware->GetSequence());
      AddArray(o, "info", resp->info(), CoursewareInfoToJson);
      AddArray(o, "question", resp->question(), QuestionStatusToJson);
      AddArray(o, "timer", resp->timer(), TimerToJson);
      break;
    }
    case 1:
      if (resp->has_failreason()) {
        AddString(o, "failReason", resp->failreason());
        AddString(o, "errMsg", resp->failreason());
      }
      break;
    case 2:
      AddUint64(o, "targetClassId", resp->targetclassid());
      break;
    default:
      break;
  }
  AddArray(o, "transformedCoursewares", resp->transformedcoursewares(), TransformedCoursewareToJson);
  AddArray(o, "microphoneMembers", resp->microphonemembers(), MicrophoneMemberToJson);
  if (resp->has_microphoneinfo()) cJSON_AddItemToObject(o, "microphoneInfo", MicrophoneInfoToJson(resp->microphoneinfo()));
  AddArray(o, "h5Courseware", resp->h5courseware(), H5CoursewareToJson);
  JsonText text = PrintJson(o);
  QUV_LOG_DEBUG("Data : %s.\n", text.get());
  QUV_CATEGORY_LOG("Class", resp->status() == 0 ? spdlog::level::info : spdlog::level::err,
                   "Process enter class response, clientno=({}), data=({})", clientno, text.get());
  NotifyClass(&ClassBusinessCallbacks::onEnterClassRsp, clientno, text.get(), code);
  return 0;
}

int32_t ClassManager::handleBeginClsResp(int32_t clientno, const businesspb::BeginClassResp* resp, int32_t code) {
  if (resp == nullptr) {
    QUV_LOG_DEBUG("Class: <<<<< Begin class response data is (null).\n");
    NotifyClass(&ClassBusinessCallbacks::onBeginClassRsp, clientno, nullptr, code);
    return ERR_BIZ_NO_DATA;
  }
  JsonPtr root(cJSON_CreateObject());
  cJSON_AddItemToObject(root.get(), "userIdExt", UserIdExtClassToJson(resp->useridext()));
  cJSON_AddItemToObject(root.get(), "classInfo", ClassInfoToJson(resp->classinfo()));
  JsonText text = PrintJson(root.get());
  QUV_LOG_DEBUG("Data : %s.\n", text.get());
  QUV_CATEGORY_LOG("Class", spdlog::level::info, "Process begin class response, clientno=({}), data=({})", clientno,
                   text.get());
  NotifyClass(&ClassBusinessCallbacks::onBeginClassRsp, clientno, text.get(), code);
  return 0;
}

}  // namespace vantor
