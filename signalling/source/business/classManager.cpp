#include "business/classManager.h"

#include <cjson/cJSON.h>

#include <cstdio>

#include "QorClient/QorClient.h"
#include "Utility/common/LogManager.h"
#include "Utility/common/TraceLog.h"
#include "business/common/BusinessBuilders.h"
#include "class/class.pb.h"

namespace vantor {
namespace {

constexpr bool kCheckTimeOut = true;

// The string elements of a top-level JSON array, in order; anything else
// adds nothing.
void AddReceivers(const std::string& targets, businesspb::SendMessageReq* message) {
  cJSON* root = cJSON_ParseWithLength(targets.data(), targets.size());
  if (root == nullptr) return;
  if (cJSON_IsArray(root)) {
    const cJSON* item = nullptr;
    cJSON_ArrayForEach(item, root) {
      if (cJSON_IsString(item) && item->valuestring != nullptr) message->add_receivers(item->valuestring);
    }
  }
  cJSON_Delete(root);
}

}  // namespace

ClassManager* ClassManager::GetInstance() {
  static ClassManager instance;
  return &instance;
}

void ClassManager::GetRouter(std::string* router) const {
  const int64_t class_id = classId_.load();
  if (class_id == kUnsetId) {
    router->clear();
    return;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%lld", static_cast<long long>(class_id));
  *router = text;
}

std::string ClassManager::SchoolId() const {
  std::lock_guard<std::mutex> guard(textLock_);
  return schoolId_;
}

std::string ClassManager::ClassCode() const {
  std::lock_guard<std::mutex> guard(textLock_);
  return classCode_;
}

void ClassManager::ResetForTest() {
  userClassId_ = 0;
  mainClassId_ = 0;
  StoreIdentity(kUnsetId, "", "");
}

void ClassManager::StoreIdentity(int64_t classId, const std::string& schoolId, const std::string& classCode) {
  classId_.store(classId);
  std::lock_guard<std::mutex> guard(textLock_);
  schoolId_ = schoolId;
  classCode_ = classCode;
}

int32_t ClassManager::sendClassRequest(int32_t* clientno, int32_t msgType, int64_t classId,
                                       const std::string& schoolId, const std::string& classCode,
                                       const std::shared_ptr<_ReqParam>& param) {
  const int64_t user_id = UserId();
  QUV_LOG_DEBUG("%s :           request userId : %lld\n", "Class request", static_cast<long long>(user_id));
  QUV_LOG_DEBUG("%s :           request classId : %lld\n", "Class request", static_cast<long long>(classId));
  QUV_LOG_DEBUG("%s :           request schoolId : %s\n", "Class request", schoolId.c_str());
  if (user_id == kUnsetId || classId == kUnsetId || schoolId.empty()) {
    QUV_CATEGORY_LOG("Class", spdlog::level::err, "Bad parameter");
    QUV_LOG_ERR("Class: >>>>> Send class request bad parameter.\n");
    QUV_LOG_ERR("             Send class request userId : %lld\n", static_cast<long long>(user_id));
    QUV_LOG_ERR("             Send class request classId : %lld\n", static_cast<long long>(classId));
    QUV_LOG_ERR("             Send class request schoolId : %s\n", schoolId.c_str());
    return ERR_BIZ_BAD_ARGUMENT;
  }
  auto user = [&] { return MakeUserIdExtClass(user_id, classId, classCode, schoolId).release(); };
  const _ReqParam none;
  const _ReqParam& p = param ? *param : none;
  std::shared_ptr<google::protobuf::MessageLite> message;
  switch (msgType) {
    case 1: {
      auto m = std::make_shared<businesspb::EnterClassReq>();
      m->set_allocated_useridext(user());
      m->set_username(p.text1);
      m->set_entertext(p.text2);
      m->set_enterreason(p.num2);
      m->set_extratext6(p.text3);
      message = m;
      break;
    }
    case 2: {
      auto m = std::make_shared<businesspb::LeaveClassReq>();
      m->set_allocated_useridext(user());
      m->set_leavereason(p.num2);
      message = m;
      break;
    }
    case 3: {
      auto m = std::make_shared<businesspb::PrepareClassReq>();
      m->set_allocated_useridext(user());
      m->set_username(p.text1);
      m->set_entertext(p.text2);
      message = m;
      break;
    }
    case 101: {
      auto m = std::make_shared<businesspb::BeginClassReq>();
      m->set_allocated_useridext(user());
      message = m;
      break;
    }
    case 102: {
      auto m = std::make_shared<businesspb::EndClassReq>();
      m->set_allocated_useridext(user());
      m->set_endparam(p.num1);
      message = m;
      break;
    }
    case 110: {
      auto m = std::make_shared<businesspb::SendMessageReq>();
      m->set_allocated_useridext(user());
      AddReceivers(p.text4, m.get());
      m->set_type(p.num1);
      m->set_info(p.text5);
      message = m;
      break;
    }
    case 201: {
      auto m = std::make_shared<businesspb::SyncCoursewareInfoReq>();
      m->set_allocated_useridext(user());
      message = m;
      break;
    }
    case 202: {
      auto m = std::make_shared<businesspb::SyncInteractiveInfoReq>();
      m->set_allocated_useridext(user());
      message = m;
      break;
    }
    default:
      return ERR_BIZ_BAD_ARGUMENT;
  }
  return EncodeAndSendData(clientno, msgType, message, kCheckTimeOut);
}

int32_t ClassManager::PrepareClass(int32_t* clientno, int64_t classId, const std::string& schoolId,
                                   const std::string& classCode, const std::string& userName,
                                   const std::string& userExtra) {
  StoreIdentity(classId, schoolId, classCode);
  auto param = std::make_shared<_ReqParam>();
  param->text1 = userName;
  param->text2 = userExtra;
  const int32_t ret = sendClassRequest(clientno, 3, classId, schoolId, classCode, param);
  QUV_CATEGORY_LOG("Class", spdlog::level::info,
                   "Send prepare class request, classId=({}), schoolId=({}), userId=({}), clientno=({})", classId,
                   schoolId, UserId(), *clientno);
  return ret;
}

int32_t ClassManager::EnterClass(int32_t* clientno, int64_t classId, const std::string& schoolId,
                                 const std::string& classCode, const std::string& userName,
                                 const std::string& userExtra, int32_t enterReason, const std::string& enterExtra) {
  QUV_LOG_DEBUG("Class: >>>>> send enter class request : %lld %s %d\n", static_cast<long long>(classId),
                schoolId.c_str(), static_cast<int>(UserId()));
  StoreIdentity(classId, schoolId, classCode);
  auto param = std::make_shared<_ReqParam>();
  param->text1 = userName;
  param->text2 = userExtra;
  param->text3 = enterExtra;
  param->num2 = enterReason;
  QUV_CATEGORY_LOG("Class", spdlog::level::info,
                   "Send enter class request, classId=({}), schoolId=({}), userId=({}), clientno=({}), "
                   "enterReason=({})",
                   classId, schoolId, UserId(), *clientno, enterReason);
  return sendClassRequest(clientno, 1, classId, schoolId, classCode, param);
}

int32_t ClassManager::LeaveClass(int32_t* clientno, int64_t classId, const std::string& schoolId,
                                 const std::string& classCode, int32_t leaveReason) {
  QUV_LOG_DEBUG("Class: >>>>> send leave class request : %lld %s\n", static_cast<long long>(classId),
                schoolId.c_str());
  {
    // The class id stays until the answer, so the leave still routes.
    std::lock_guard<std::mutex> guard(textLock_);
    schoolId_.clear();
    classCode_.clear();
  }
  auto param = std::make_shared<_ReqParam>();
  param->num2 = leaveReason;
  QUV_CATEGORY_LOG("Class", spdlog::level::info,
                   "Send leave class request, classId=({}), schoolId=({}), userId=({}), clientno=({}), "
                   "leaveReason=({})",
                   classId, schoolId, UserId(), *clientno, leaveReason);
  return sendClassRequest(clientno, 2, classId, schoolId, classCode, param);
}

int32_t ClassManager::BeginClass(int32_t* clientno, int64_t classId, const std::string& schoolId,
                                 const std::string& classCode) {
  QUV_LOG_DEBUG("Class: >>>>> send begin class request : %lld %s\n", static_cast<long long>(classId),
                schoolId.c_str());
  const int32_t ret = sendClassRequest(clientno, 101, classId, schoolId, classCode, nullptr);
  QUV_CATEGORY_LOG("Class", spdlog::level::info,
                   "Send begin class request, classId=({}), schoolId=({}), userId=({}), clientno=({})", classId,
                   schoolId, UserId(), *clientno);
  return ret;
}

int32_t ClassManager::EndClass(int32_t* clientno, int64_t classId, const std::string& schoolId,
                               const std::string& classCode, int32_t endType) {
  QUV_LOG_DEBUG("Class: >>>>> send end class request : %lld %s\n", static_cast<long long>(classId), schoolId.c_str());
  auto param = std::make_shared<_ReqParam>();
  param->num1 = endType;
  const int32_t ret = sendClassRequest(clientno, 102, classId, schoolId, classCode, param);
  QUV_CATEGORY_LOG("Class", spdlog::level::info,
                   "Send end class request, classId=({}), schoolId=({}), userId=({}), clientno=({})", classId,
                   schoolId, UserId(), *clientno);
  return ret;
}

int32_t ClassManager::SendMessageReq(int32_t* clientno, int64_t classId, const std::string& schoolId,
                                     const std::string& classCode, const std::string& targets,
                                     const std::string& info, uint32_t type) {
  QUV_LOG_DEBUG("Class: >>>>> send message request : %lld %s\n", static_cast<long long>(classId), schoolId.c_str());
  auto param = std::make_shared<_ReqParam>();
  param->num1 = static_cast<int32_t>(type);
  param->text5 = info;
  param->text4 = targets;
  return sendClassRequest(clientno, 110, classId, schoolId, classCode, param);
}

int32_t ClassManager::SendClassHeartBeat(int32_t* clientno, int64_t classId) {
  QUV_LOG_DEBUG("Class: >>>>> send business heartbeat request : %lld %d\n", static_cast<long long>(classId),
                static_cast<int>(UserId()));
  auto m = std::make_shared<businesspb::HeartBeatReq>();
  m->set_allocated_useridext(MakeUserIdExtClass(UserId(), classId, "", "").release());
  // The caller paces the heart beats; no answer is waited for.
  const int32_t ret = EncodeAndSendData(clientno, 31, m, false);
  QUV_CATEGORY_LOG("Class", spdlog::level::debug, "Send class heart beat, classId=({}), clientno=({})", classId,
                   *clientno);
  return ret;
}

int32_t ClassManager::SendChangePlatform(int32_t* clientno, int64_t classId, int32_t targetPlatform) {
  QUV_LOG_DEBUG("Class: >>>>> send change platform request : %lld %d\n", static_cast<long long>(classId),
                targetPlatform);
  auto m = std::make_shared<businesspb::ChangePlatformReq>();
  m->set_classid(static_cast<uint64_t>(classId));
  m->set_targetplatform(targetPlatform);
  const int32_t ret = EncodeAndSendData(clientno, 32, m, kCheckTimeOut);
  QUV_CATEGORY_LOG("Class", spdlog::level::info,
                   "Send change class platform, classId=({}), clientno=({}), targetPlatform=({})", classId,
                   *clientno, targetPlatform);
  return ret;
}

int32_t ClassManager::SetClassConfigReq(int32_t* clientno, int64_t classId, const std::string& schoolId,
                                        const std::string& classCode, const std::string& config) {
  QUV_LOG_DEBUG("Class: >>>>> send Set class config request : %lld strconfig:%s\n", static_cast<long long>(classId),
                config.c_str());
  auto m = std::make_shared<businesspb::SetClassConfigReq>();
  m->set_allocated_useridext(MakeUserIdExtClass(UserId(), classId, classCode, schoolId).release());
  m->set_config(config);
  return EncodeAndSendData(clientno, 120, m, kCheckTimeOut);
}

int32_t ClassManager::SetConfigReq(int32_t* clientno, int64_t classId, const std::string& schoolId,
                                   const std::string& classCode, const std::string& config) {
  QUV_LOG_DEBUG("Class: >>>>> send Set config request : %lld strconfig:%s\n", static_cast<long long>(classId),
                config.c_str());
  auto m = std::make_shared<businesspb::SetConfigReq>();
  m->set_allocated_useridext(MakeUserIdExtClass(UserId(), classId, classCode, schoolId).release());
  m->set_config(config);
  const int32_t ret = EncodeAndSendData(clientno, 130, m, kCheckTimeOut);
  QUV_CATEGORY_LOG("Class", spdlog::level::info, "Send config req, classId=({}), clientno=({})", classId, *clientno);
  return ret;
}

int32_t ClassManager::SetMsgDataClassId(int64_t userClassId, int64_t mainClassId) {
  userClassId_.store(userClassId);
  mainClassId_.store(mainClassId);
  QUV_LOG_DEBUG("Set msg data class id, userClassId=%lld, mainClassId=%lld\n", static_cast<long long>(userClassId),
                static_cast<long long>(mainClassId));
  return setClassId(userClassId, mainClassId);
}

int32_t ClassManager::SetMsgDataProductCode(int32_t productCode) {
  QUV_LOG_DEBUG("Set msg data product code, %d\n", productCode);
  return setProductCode(productCode);
}

}  // namespace vantor
