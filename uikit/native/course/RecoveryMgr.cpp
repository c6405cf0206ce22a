#include "native/course/RecoveryMgr.h"

#include <log4cplus/loggingmacros.h>

#include <algorithm>
#include <cstring>
#include <list>
#include <vector>

#include "native/logging/ModuleLoggers.h"
#include "native/course/LocalDbMgr.h"

namespace client {
namespace {

const Json::Value& Member(const Json::Value& object, const char* name) {
  static const Json::Value null;
  if (!object.isObject()) return null;
  const Json::Value* found = object.find(name, name + std::strlen(name));
  return found ? *found : null;
}

int64_t I64(const Json::Value& value) {
  if (value.isInt64()) return value.asInt64();
  if (value.isUInt64()) return static_cast<int64_t>(value.asUInt64());
  return 0;
}
int32_t I32(const Json::Value& value) { return value.isInt() ? value.asInt() : 0; }
// A 32-bit number, or `fallback` when the value is no such number.
int32_t I32Or(const Json::Value& value, int32_t fallback) {
  return value.isInt() && !value.isBool() ? value.asInt() : fallback;
}

}  // namespace

RecoveryMgr* RecoveryMgr::GetInstance() {
  static RecoveryMgr instance;
  return &instance;
}

void RecoveryMgr::OnEnterClassRsp(const Json::Value& response) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    records_.clear();
    active_course_ = bg_music_course_ = -1;
    pending_path_.clear();
    pending_page_ = 1;
  }
  const Json::Value& info = Member(response, "info");
  if (info.isArray() && !info.empty()) {
    OnRecoveryTables(info);
  } else {
    LOG4CPLUS_DEBUG(g_recovery_logger, "No need recovery");
  }
}

void RecoveryMgr::OnRecoveryTables(const Json::Value& info) {
  LOG4CPLUS_INFO(g_recovery_logger, "OnRecoveryTables");
  if (!info.isArray()) return;
  std::lock_guard<std::mutex> guard(lock_);
  for (const Json::Value& entry : info) {
    const Json::Value& server = Member(entry, "serverInfo");
    const Json::Value& client = Member(entry, "clientInfo");
    _qor_recovery_info record;
    record.id = I64(Member(server, "id"));
    record.actionTime = I64(Member(client, "actionTime"));
    const Json::Value& sequence = Member(client, "sequenceTime");
    record.sequenceTime = sequence.isNull() ? record.actionTime : I64(sequence);
    const Json::Value& uuid = Member(client, "uuid");
    record.uuid = uuid.isString() ? uuid.asString() : std::string();
    record.coursewareType = I32(Member(client, "coursewareType"));
    record.action = I32(Member(client, "action"));
    record.targetNumber = I32Or(Member(client, "targetNumber"), 1);
    record.targetSubNumber = I32Or(Member(client, "targetSubNumber"), 1);

    auto known = records_.find(record.id);
    if (known == records_.end()) {
      records_.emplace(record.id, std::move(record));
    } else if (record.sequenceTime > known->second.sequenceTime) {
      known->second = std::move(record);
    }
  }
}

int64_t RecoveryMgr::BuildRecoveryTables(Json::Value& out) {
  std::list<int64_t> opened;
  LocalDbMgr::GetInstance()->LoadRecovery(opened);

  std::lock_guard<std::mutex> guard(lock_);
  Records rest = records_;
  std::vector<int64_t> order;
  for (int64_t id : opened) {
    auto found = rest.find(id);
    if (found == rest.end()) continue;
    rest.erase(found);
    if (id != 1) order.push_back(id);
  }
  for (const auto& [id, record] : rest) {
    if (id != 1) order.push_back(id);
  }

  out = Json::Value(Json::arrayValue);
  std::vector<_qor_recovery_info> collected;
  for (int64_t id : order) {
    out.append(Json::Int64(id));
    collected.push_back(records_.at(id));
  }
  std::stable_sort(collected.begin(), collected.end(),
                   [](const _qor_recovery_info& a, const _qor_recovery_info& b) {
                     return a.sequenceTime > b.sequenceTime;
                   });
  for (const _qor_recovery_info& record : collected) {
    if (record.coursewareType == kCourseMp3) {
      bg_music_course_ = record.id;
    } else if (active_course_ == -1) {
      active_course_ = record.id;
    }
  }
  return active_course_;
}

RecoveryMgr::Records RecoveryMgr::GetRecords() {
  std::lock_guard<std::mutex> guard(lock_);
  return records_;
}

size_t RecoveryMgr::GetRecordCount() {
  std::lock_guard<std::mutex> guard(lock_);
  return records_.size();
}

bool RecoveryMgr::GetRecord(int64_t course_id, _qor_recovery_info& out) {
  std::lock_guard<std::mutex> guard(lock_);
  auto found = records_.find(course_id);
  if (found == records_.end()) return false;
  out = found->second;
  return true;
}

int64_t RecoveryMgr::GetActiveCourseId() {
  std::lock_guard<std::mutex> guard(lock_);
  return active_course_;
}

int64_t RecoveryMgr::GetBgMusicCourseId() {
  std::lock_guard<std::mutex> guard(lock_);
  return bg_music_course_;
}

void RecoveryMgr::SetPendingDocument(const char* path, int page) {
  std::lock_guard<std::mutex> guard(lock_);
  pending_path_ = path ? path : "";
  pending_page_ = page;
}

bool RecoveryMgr::GetPendingDocument(std::string& path, int& page) {
  std::lock_guard<std::mutex> guard(lock_);
  if (pending_path_.empty()) return false;
  path = pending_path_;
  page = pending_page_;
  return true;
}

}  // namespace client
