#include "business/coursewareManager.h"

#include <cstdio>
#include <cstring>

#include "QorClient/CoreCallbackHandlers.h"
#include "Utility/common/LogManager.h"
#include "Utility/common/TraceLog.h"
#include "base/MsgData.pb.h"
#include "business/common/BusinessCallbacks.h"
#include "business/common/BusinessJson.h"
#include "courseware/courseware.pb.h"

namespace vantor {
namespace {

constexpr bool kCheckTimeOut = true;
constexpr size_t kReportTextMax = 255;

void LogRequestIdentity(const char* label, int64_t user, int64_t cls, const std::string& school,
                        const std::string* uuid) {
  QUV_LOG_DEBUG("%s :           request userId : %lld\n", label, static_cast<long long>(user));
  QUV_LOG_DEBUG("%s :           request classId : %lld\n", label, static_cast<long long>(cls));
  QUV_LOG_DEBUG("%s :           request schoolId : %s\n", label, school.c_str());
  if (uuid != nullptr) QUV_LOG_DEBUG("%s :           request uuid : %s\n", label, uuid->c_str());
}

}  // namespace

int64_t WallClockMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

CoursewareClocks CoursewareClocks::System() {
  CoursewareClocks clocks;
  clocks.wallMs = &WallClockMs;
  clocks.monotonicMs = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  };
  clocks.report = &pulvarReport_cb;
  return clocks;
}

CoursewareManager* CoursewareManager::GetInstance() {
  static CoursewareManager instance(CoursewareClocks::System());
  return &instance;
}

CoursewareManager::CoursewareManager(CoursewareClocks clocks)
    : RequestProtoBase(kProtoType), clocks_(std::move(clocks)) {
  QUV_LOG_DEBUG("Course ware : CoursewareManager(), Thread is Start Success\n");
  QUV_CATEGORY_LOG("Courseware", spdlog::level::info, "Start sync courseware process thread");
  playThread_ = std::thread(&CoursewareManager::processCoursewareFunction, this);
}

CoursewareManager::~CoursewareManager() {
  stop_.store(true);
  {
    std::lock_guard<std::mutex> guard(mutex_);
    wake_.notify_all();
  }
  if (playThread_.joinable()) playThread_.join();
  QUV_LOG_DEBUG("Course ware : ~CoursewareManager, Thread is Stop Success\n");
  QUV_CATEGORY_LOG("Courseware", spdlog::level::info, "Stop sync courseware process thread");
}

void CoursewareManager::SetSequence(uint32_t n) {
  std::lock_guard<std::mutex> guard(mutex_);
  sendSequence_.store(n);
  playSequence_.store(n);
  gapTiming_ = false;
  wake_.notify_all();
}

uint32_t CoursewareManager::GetSequence() const { return playSequence_.load(); }

void CoursewareManager::SetServerTime(int64_t server_time_ms) {
  clockOffset_.store(server_time_ms - clocks_.wallMs());
}

int64_t CoursewareManager::currentTimeMs() const { return clocks_.wallMs() + clockOffset_.load(); }

uint32_t CoursewareManager::nextSequence() { return sendSequence_.fetch_add(1) + 1; }

void CoursewareManager::WakeForTest() {
  std::lock_guard<std::mutex> guard(mutex_);
  wake_.notify_all();
}

size_t CoursewareManager::QueuedForTest() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return playQueue_.size();
}

// --- requests ---

int32_t CoursewareManager::sendBeginCoursewareReq(int32_t* clientno, const CloudDriverItemRecord& item,
                                                  int64_t classId, const std::string& classCode,
                                                  const std::string& schoolId, const std::string& path,
                                                  int32_t coursewareType, int64_t rootId, char* uuidOut) {
  const int64_t user_id = UserId();
  LogRequestIdentity("Begin courseware request", user_id, classId, schoolId, nullptr);
  if (user_id == kUnsetId || classId == kUnsetId || schoolId.empty() || uuidOut == nullptr) {
    QUV_LOG_ERR("Course ware : Bad parameter.\n");
    QUV_CATEGORY_LOG("Courseware", spdlog::level::err, "Send begig courseware request error, bad parameter");
    return ERR_BIZ_BAD_ARGUMENT;
  }
  QUV_LOG_DEBUG("Course ware: >>>>> Send begin course ware request.\n");
  const std::string uuid = createGuid();
  std::memcpy(uuidOut, uuid.c_str(), kCoursewareUuidBytes);
  QUV_LOG_DEBUG("%s :           request uuid : %s\n", "Begin courseware request", uuid.c_str());
  const int64_t stamp = currentTimeMs();
  const uint32_t sequence = nextSequence();
  QUV_LOG_DEBUG("[CWJitterBuffer] send sequence=%u,timeStamp=%llu,BeginCW\n", sequence,
                static_cast<unsigned long long>(stamp));
  CoursewareActionRecord action;
  action.uuid = uuid;
  action.user = UserIdentity{user_id, classId, classCode, schoolId};
  action.action = 1;
  action.path = path;
  action.coursewareType = coursewareType;
  action.rootId = rootId;
  action.sequenceTime = stamp;
  action.sequence = sequence;
  auto m = std::make_shared<businesspb::BeginCoursewareReq>();
  m->set_allocated_info(MakeCoursewareInfo(item, action).release());
  const int32_t ret = EncodeAndSendData(clientno, 1, m, kCheckTimeOut);
  QUV_CATEGORY_LOG("Courseware", spdlog::level::info,
                   "Send begin courseware request, classId=({}), uuid=({}), sequence=({}), timestamp=({})", classId,
                   uuid, sequence, stamp);
  return ret;
}

int32_t CoursewareManager::sendEndCoursewareReq(int32_t* clientno, const std::string& uuid, int64_t classId,
                                                const std::string& classCode, const std::string& schoolId,
                                                const std::string& path, int32_t coursewareType) {
  LogRequestIdentity("End courseware request", UserId(), classId, schoolId, &uuid);
  QUV_LOG_DEBUG("Course ware: >>>>> Send end course ware request.\n");
  const int64_t stamp = currentTimeMs();
  const uint32_t sequence = nextSequence();
  QUV_LOG_DEBUG("[CWJitterBuffer] send sequence=%u,timeStamp=%llu,EndCW\n", sequence,
                static_cast<unsigned long long>(stamp));
  CoursewareActionRecord action;
  action.uuid = uuid;
  action.user = UserIdentity{UserId(), classId, classCode, schoolId};
  action.action = 4;
  action.path = path;
  action.coursewareType = coursewareType;
  action.sequenceTime = stamp;
  action.sequence = sequence;
  auto m = std::make_shared<businesspb::EndCoursewareReq>();
  m->set_allocated_info(MakeClientCoursewareInfo(action).release());
  const int32_t ret = EncodeAndSendData(clientno, 2, m, kCheckTimeOut);
  QUV_CATEGORY_LOG("Courseware", spdlog::level::info,
                   "Send end courseware request, classId=({}), uuid=({}), sequence=({}), timestamp=({})", classId,
                   uuid, sequence, stamp);
  return ret;
}

int32_t CoursewareManager::sendUpdateCoursewareReq(int32_t* clientno, const std::string& uuid, int64_t classId,
                                                   const std::string& classCode, const std::string& schoolId,
                                                   int32_t action_code, int64_t targetTime, int32_t targetNumber,
                                                   int32_t targetSubNumber, const std::string& path,
                                                   int32_t coursewareType, int64_t rootId) {
  LogRequestIdentity("Update courseware request", UserId(), classId, schoolId, &uuid);
  QUV_LOG_DEBUG("Course ware: >>>>> Send update course ware request, action is %d.\n", action_code);
  const int64_t stamp = currentTimeMs();
  const uint32_t sequence = nextSequence();
  QUV_LOG_DEBUG("[CWJitterBuffer] send sequence=%u,timeStamp=%llu,UpdateCW\n", sequence,
                static_cast<unsigned long long>(stamp));
  CoursewareActionRecord action;
  action.uuid = uuid;
  action.user = UserIdentity{UserId(), classId, classCode, schoolId};
  action.action = action_code;
  action.targetTime = targetTime;
  action.targetNumber = targetNumber;
  action.targetSubNumber = targetSubNumber;
  action.path = path;
  action.coursewareType = coursewareType;
  action.rootId = rootId;
  action.sequenceTime = stamp;
  action.sequence = sequence;
  auto m = std::make_shared<businesspb::UpdateCoursewareReq>();
  m->set_allocated_info(MakeClientCoursewareInfo(action).release());
  const int32_t ret = EncodeAndSendData(clientno, 101, m, kCheckTimeOut);
  QUV_CATEGORY_LOG("Courseware", spdlog::level::info,
                   "Send update courseware request, classId=({}), uuid=({}), sequence=({}), timestamp=({})", classId,
                   uuid, sequence, stamp);
  return ret;
}

int32_t CoursewareManager::sendAddCoursewareReq(int32_t* clientno, int64_t classId, const std::string& classCode,
                                                const std::string& schoolId, const CloudDriverItemRecord& item) {
  LogRequestIdentity("Add courseware request", UserId(), classId, schoolId, nullptr);
  QUV_LOG_DEBUG("Course ware: >>>>> Send add course ware request.\n");
  auto m = std::make_shared<businesspb::AddCoursewareReq>();
  m->set_allocated_useridext(MakeUserIdExtClass(UserIdentity{UserId(), classId, classCode, schoolId}).release());
  m->set_allocated_info(MakeCloudDriverItem(item).release());
  const int32_t ret = EncodeAndSendData(clientno, 201, m, kCheckTimeOut);
  QUV_CATEGORY_LOG("Courseware", spdlog::level::info, "Send add courseware request, classId=({})", classId);
  return ret;
}

// --- replies ---

int32_t CoursewareManager::ReceiveMessageResp(int32_t clientno, const char* data, int32_t length, int32_t status) {
  if (clientno < 0) {
    QUV_LOG_ERR("Course ware : Bad parameter (serial number).\n");
    QUV_CATEGORY_LOG("Courseware", spdlog::level::err, "Receive course ware message response, bad clientno=({})",
                     clientno);
    return ERR_BIZ_BAD_SERIAL;
  }
  if (data == nullptr || length <= 0) {
    QUV_LOG_ERR("Course ware : <<<<< Receive Response error: data is (null).\n");
    QUV_CATEGORY_LOG("Courseware", spdlog::level::err,
                     "Receive course ware message response, clientno=({}), data is null", clientno);
    const int32_t code = ReplyCode(status, ERR_BIZ_NO_DATA);
    notifyCommonRsp(clientno, code);
    return code;
  }
  comm::MsgDataInner wrapper;
  if (!DecodeWrapper(data, length, &wrapper)) {
    QUV_LOG_ERR("Course ware : Decode msg data error.\n");
    const int32_t code = ReplyCode(status, ERR_BIZ_CODEC);
    notifyCommonRsp(clientno, code);
    return code;
  }
  if (!wrapper.has_msgtype()) return ERR_BIZ_UNKNOWN_TYPE;
  const int type = static_cast<int>(wrapper.msgtype());
  switch (type) {
    case 1: {
      QUV_LOG_DEBUG("Course ware: <<<<< Receive open courseware response.\n");
      QUV_CATEGORY_LOG("Courseware", spdlog::level::debug, "Receive open courseware response, clientno=({})",
                       clientno);
      if (status != kBusinessStatusOk) return handleBeginCoursewareRsp(clientno, nullptr, status);
      businesspb::BeginCoursewareResp resp;
      if (!DecodeBody(wrapper, &resp)) {
        QUV_LOG_ERR("Course ware : Decode msg data error.\n");
        handleBeginCoursewareRsp(clientno, nullptr, ERR_BIZ_CODEC);
        return ERR_BIZ_CODEC;
      }
      return handleBeginCoursewareRsp(clientno, &resp, kBusinessStatusOk);
    }
    case 2:
      QUV_LOG_DEBUG("Course ware: <<<<< Receive end course ware response.\n");
      QUV_CATEGORY_LOG("Courseware", spdlog::level::debug, "Receive end courseware response, clientno=({})", clientno);
      NotifyCourseware(&CoursewareBusinessCallbacks::onEndCoursewareRsp, clientno, nullptr, status);
      return 0;
    case 101:
      QUV_LOG_DEBUG("Course ware: <<<<< Receive update course ware response.\n");
      QUV_CATEGORY_LOG("Courseware", spdlog::level::debug, "Receive update courseware response, clientno=({})",
                       clientno);
      NotifyCourseware(&CoursewareBusinessCallbacks::onUpdateCoursewareRsp, clientno, nullptr, status);
      return 0;
    case 201:
      QUV_LOG_DEBUG("Course ware: <<<<< Receive add course ware response.\n");
      QUV_CATEGORY_LOG("Courseware", spdlog::level::debug, "Receive add courseware response, clientno=({})", clientno);
      NotifyCourseware(&CoursewareBusinessCallbacks::onAddCoursewareRsp, clientno, nullptr, status);
      return 0;
    default:
      QUV_LOG_ERR("Course ware: UNKNOWN response/notification sub type %d.\n", type);
      QUV_CATEGORY_LOG("Courseware", spdlog::level::err,
                       "Receive courseware response, UNKNOWN reponse/notification subType=({}), clientno=({})", type,
                       clientno);
      return ERR_BIZ_UNKNOWN_TYPE;
  }
}

int32_t CoursewareManager::handleBeginCoursewareRsp(int32_t clientno, const businesspb::BeginCoursewareResp* resp,
                                                    int32_t code) {
  if (resp == nullptr) {
    NotifyCourseware(&CoursewareBusinessCallbacks::onBeginCoursewareRsp, clientno, nullptr, code);
    return ERR_BIZ_NO_DATA;
  }
  JsonPtr root(cJSON_CreateObject());
  cJSON_AddItemToObject(root.get(), "info", CoursewareInfoToJson(resp->info()));
  JsonText text = PrintJson(root.get());
  QUV_LOG_DEBUG("Data : %s.\n", text.get());
  QUV_CATEGORY_LOG("Courseware", spdlog::level::info, "Process begin courseware response, clientno=({}), data=({})",
                   clientno, text.get());
  NotifyCourseware(&CoursewareBusinessCallbacks::onBeginCoursewareRsp, clientno, text.get(), code);
  return 0;
}

}  // namespace vantor
