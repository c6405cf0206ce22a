// The class manager's synchronisation and member queries, their answers and
// the member directory.
#include <cstring>

#include "Utility/common/LogManager.h"
#include "Utility/common/TraceLog.h"
#include "business/classManager.h"
#include "business/common/BusinessBuilders.h"
#include "business/common/BusinessCallbacks.h"
#include "business/common/BusinessJson.h"
#include "class/class.pb.h"

namespace vantor {

int32_t ClassManager::SyncCourserwareInfo(int32_t* clientno, int64_t classId, const std::string& schoolId,
                                          const std::string& classCode) {
  QUV_LOG_DEBUG("Class: >>>>> send sync courseware request : %lld %s\n", static_cast<long long>(classId),
                schoolId.c_str());
  const int32_t ret = sendClassRequest(clientno, 201, classId, schoolId, classCode, nullptr);
  QUV_CATEGORY_LOG("Class", spdlog::level::info,
                   "Send sync courseware request, classId=({}), schoolId=({}), userId=({}), clientno=({})", classId,
                   schoolId, UserId(), *clientno);
  return ret;
}

int32_t ClassManager::SyncInteractiveInfo(int32_t* clientno, int64_t classId, const std::string& schoolId,
                                          const std::string& classCode) {
  QUV_LOG_DEBUG("Class: >>>>> send sync interactive request : %lld %s\n", static_cast<long long>(classId),
                schoolId.c_str());
  const int32_t ret = sendClassRequest(clientno, 202, classId, schoolId, classCode, nullptr);
  QUV_CATEGORY_LOG("Class", spdlog::level::info,
                   "Send sync interactive request, classId=({}), schoolId=({}), userId=({}), clientno=({})", classId,
                   schoolId, UserId(), *clientno);
  return ret;
}

int32_t ClassManager::QueryClassMemberReq(int32_t* clientno, int64_t classId, const std::string& schoolId,
                                          const std::string& classCode, int64_t queryClassId, int32_t listType,
                                          int32_t pageIndex, int32_t pageSize) {
  QUV_LOG_DEBUG(
      "Class: >>>>> QueryClassMemberReq : classId:%lld schoolId:%s classCode:%s queryClassId:%lld listType:%d "
      "pageIndex: %d pageSize: %d\n",
      static_cast<long long>(classId), schoolId.c_str(), classCode.c_str(), static_cast<long long>(queryClassId),
      listType, pageIndex, pageSize);
  auto m = std::make_shared<businesspb::QueryClassMemberReq>();
  m->set_allocated_useridext(MakeUserIdExtClass(UserId(), classId, classCode, schoolId).release());
  m->set_queryclassid(static_cast<uint64_t>(queryClassId));
  m->set_listtype(listType);
  m->set_pageindex(pageIndex);
  m->set_pagesize(pageSize);
  const int32_t ret = EncodeAndSendData(clientno, 140, m, true);
  QUV_CATEGORY_LOG("Class", spdlog::level::info, "Send QueryClassMemberReq, classId=({}), clientno=({})", classId,
                   *clientno);
  return ret;
}

int32_t ClassManager::QuerySubClassMember(int32_t* clientno, int64_t classId, const std::string& schoolId,
                                          const std::string& classCode, const std::vector<std::string>& roles) {
  const int64_t user_id = UserId();
  QUV_LOG_DEBUG("Class: >>>>> send query sub class member request : %lld %s\n", static_cast<long long>(classId),
                schoolId.c_str());
  QUV_LOG_DEBUG("%s :           request userId : %lld\n", "Class request", static_cast<long long>(user_id));
  QUV_LOG_DEBUG("%s :           request classId : %lld\n", "Class request", static_cast<long long>(classId));
  QUV_LOG_DEBUG("%s :           request schoolId : %s\n", "Class request", schoolId.c_str());
  if (user_id == kUnsetId || classId == kUnsetId || schoolId.empty()) {
    QUV_CATEGORY_LOG("Class", spdlog::level::err, "Send >>>>> bad parameter");
    QUV_LOG_ERR("Class: >>>>> Send class request bad parameter.\n");
    QUV_LOG_ERR("             Send class request userId : %lld\n", static_cast<long long>(user_id));
    QUV_LOG_ERR("             Send class request classId : %lld\n", static_cast<long long>(classId));
    QUV_LOG_ERR("             Send class request schoolId : %s\n", schoolId.c_str());
    return ERR_BIZ_BAD_ARGUMENT;
  }
  auto m = std::make_shared<businesspb::QuerySubClassMemberReq>();
  m->set_allocated_useridext(MakeUserIdExtClass(user_id, classId, classCode, schoolId).release());
  for (const auto& role : roles) m->add_roles(role);
  const int32_t ret = EncodeAndSendData(clientno, 301, m, true);
  QUV_CATEGORY_LOG("Class", spdlog::level::info, "Send query sub class member, classId=({}), clientno=({})", classId,
                   *clientno);
  return ret;
}

namespace {

// Prints `root`, logs it and hands it to the response slot.
int32_t ReportAnswer(BusinessRspSlot ClassBusinessCallbacks::*slot, const char* info_line, int32_t clientno,
                     cJSON* root, int32_t code) {
  JsonPtr owned(root);
  JsonText text = PrintJson(owned.get());
  QUV_LOG_DEBUG("Data : %s.\n", text.get());
  QUV_CATEGORY_LOG("Class", spdlog::level::info, fmt::runtime(info_line), clientno, text.get());
  NotifyClass(slot, clientno, text.get(), code);
  return 0;
}

}  // namespace

int32_t ClassManager::handleSyncCourserRsp(int32_t clientno, const businesspb::SyncCoursewareInfoResp* resp,
                                           int32_t code) {
  if (resp == nullptr) {
    QUV_LOG_DEBUG("Class: <<<<< Sync course ware response data is (null).\n");
    NotifyClass(&ClassBusinessCallbacks::onSyncCoursewareRsp, clientno, nullptr, code);
    return ERR_BIZ_NO_DATA;
  }
  cJSON* root = cJSON_CreateObject();
  AddArray(root, "info", resp->info(), CoursewareInfoToJson);
  AddInt64(root, "currentTime", resp->currenttime());
  return ReportAnswer(&ClassBusinessCallbacks::onSyncCoursewareRsp,
                      "Process sync courseware response, clientno=({}), data=({})", clientno, root, code);
}

int32_t ClassManager::handleSyncInterRsp(int32_t clientno, const businesspb::SyncInteractiveInfoResp* resp,
                                         int32_t code) {
  if (resp == nullptr) {
    QUV_LOG_DEBUG("Class: <<<<< Sync interactive response data is (null).\n");
    NotifyClass(&ClassBusinessCallbacks::onSyncInteractiveInfoRsp, clientno, nullptr, code);
    return ERR_BIZ_NO_DATA;
  }
  cJSON* root = cJSON_CreateObject();
  AddArray(root, "question", resp->question(), QuestionStatusToJson);
  AddArray(root, "timer", resp->timer(), TimerToJson);
  AddInt64(root, "currentTime", resp->currenttime());
  return ReportAnswer(&ClassBusinessCallbacks::onSyncInteractiveInfoRsp,
                      "Process sync interactive response, clientno=({}), data=({})", clientno, root, code);
}

int32_t ClassManager::handleQueryClassMemRsp(int32_t clientno, const businesspb::QueryClassMemberResp* resp,
                                             int32_t code) {
  if (resp == nullptr) {
    QUV_LOG_DEBUG("Class: <<<<< Query queryClassMemRsp data is (null).\n");
    NotifyClass(&ClassBusinessCallbacks::onQueryClassMemberRsp, clientno, nullptr, code);
    return ERR_BIZ_NO_DATA;
  }
  cJSON* root = cJSON_CreateObject();
  AddUint64(root, "classId", resp->classid());
  AddInt(root, "listType", resp->listtype());
  AddInt(root, "pageIndex", resp->pageindex());
  AddInt(root, "pageTotal", resp->pagetotal());
  AddInt(root, "totalCount", resp->totalcount());
  AddInt(root, "status", resp->status());
  AddString(root, "memberList", resp->memberlist());
  return ReportAnswer(&ClassBusinessCallbacks::onQueryClassMemberRsp,
                      "Process query class member response, clientno=({}), data=({})", clientno, root, code);
}

int32_t ClassManager::handleQuerySubClassMemRsp(int32_t clientno, const businesspb::QuerySubClassMemberResp* resp,
                                                int32_t code) {
  if (resp == nullptr) {
    QUV_LOG_DEBUG("Class: <<<<< Query sub class member response data is (null).\n");
    NotifyClass(&ClassBusinessCallbacks::onQuerySubClassMemberRsp, clientno, nullptr, code);
    return ERR_BIZ_NO_DATA;
  }
  cJSON* root = cJSON_CreateObject();
  cJSON* infos = cJSON_AddArrayToObject(root, "memberInfo");
  for (const auto& info : resp->memberinfo()) {
    addClassMembers(info);
    cJSON_AddItemToArray(infos, ClassMemberInfoToJson(info));
  }
  return ReportAnswer(&ClassBusinessCallbacks::onQuerySubClassMemberRsp,
                      "Process query sub class member response, clientno=({}), data=({})", clientno, root, code);
}

void ClassManager::updateMember(int64_t userClassId, const std::string& userClassName,
                                const businesspb::ClassMemberDetail& detail) {
  ClassMemberRecord record;
  record.userId = static_cast<int64_t>(detail.userid());
  record.role = detail.role();
  record.userName = detail.username();
  record.realName = detail.realname();
  record.classId = userClassId;
  record.className = userClassName;
  std::lock_guard<std::mutex> guard(memberLock_);
  members_[record.userId] = std::move(record);
}

void ClassManager::addClassMembers(const businesspb::ClassMemberInfo& info) {
  const int64_t class_id = static_cast<int64_t>(info.classid());
  const std::string class_name = info.has_classname() ? info.classname() : std::string();
  for (const auto& detail : info.memberdetail()) updateMember(class_id, class_name, detail);
}

void ClassManager::searchMember(int64_t userId, char* buffer) {
  ClassMemberRecord record;
  bool found = false;
  {
    std::lock_guard<std::mutex> guard(memberLock_);
    const auto it = members_.find(userId);
    if (it != members_.end()) {
      record = it->second;
      found = true;
    }
  }
  if (found) {
    JsonPtr root(cJSON_CreateObject());
    AddUint64(root.get(), "userId", static_cast<uint64_t>(record.userId));
    AddString(root.get(), "role", record.role);
    AddString(root.get(), "userName", record.userName);
    AddString(root.get(), "realName", record.realName);
    AddUint64(root.get(), "classId", static_cast<uint64_t>(record.classId));
    AddString(root.get(), "className", record.className);
    JsonText text = PrintJson(root.get());
    const size_t length = text ? std::strlen(text.get()) : 0;
    if (text && length < kSearchMemberBufferBytes) {
      QUV_LOG_DEBUG("Search Member Data : %s.\n", text.get());
      QUV_CATEGORY_LOG("Class", spdlog::level::debug, "Search member data: {}", text.get());
      std::memcpy(buffer, text.get(), length + 1);
      return;
    }
  }
  // A miss, or a member whose text would not fit the caller's buffer.
  QUV_LOG_WARN("Can not search member : %d.\n", static_cast<int>(userId));
  QUV_CATEGORY_LOG("Class", spdlog::level::warn, "Can not search member ({})", userId);
  buffer[0] = '\0';
}

std::vector<ClassMemberRecord> ClassManager::MembersForTest() const {
  std::lock_guard<std::mutex> guard(memberLock_);
  std::vector<ClassMemberRecord> out;
  for (const auto& [id, record] : members_) out.push_back(record);
  return out;
}

}  // namespace vantor
