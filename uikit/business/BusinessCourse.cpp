#include "business/BusinessCourse.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <vector>

#include "business/CBusiDataMgr.h"
#include "native/course/CourseListMgr.h"
#include "native/course/LocalDbMgr.h"
#include "native/course/RecoveryMgr.h"
#include "native/player/MediaManager.h"

namespace client {
namespace {

struct Listeners {
  std::mutex lock;
  std::set<IQuvqorInterface*> set;
};
Listeners& TheListeners() {
  static Listeners listeners;
  return listeners;
}
std::vector<IQuvqorInterface*> Snapshot() {
  Listeners& listeners = TheListeners();
  std::lock_guard<std::mutex> guard(listeners.lock);
  return {listeners.set.begin(), listeners.set.end()};
}

}  // namespace

namespace business {

void RegisterClassListeners() {
  Listeners& listeners = TheListeners();
  std::lock_guard<std::mutex> guard(listeners.lock);
  if (!listeners.set.empty()) return;
  listeners.set.insert(CourseListMgr::GetInstance());
  listeners.set.insert(RecoveryMgr::GetInstance());
  listeners.set.insert(MediaManager::GetInstance());
}

std::set<IQuvqorInterface*> GetClassListeners() {
  Listeners& listeners = TheListeners();
  std::lock_guard<std::mutex> guard(listeners.lock);
  return listeners.set;
}

void NotifyEnterClassRsp(const Json::Value& response) {
  for (IQuvqorInterface* listener : Snapshot()) listener->OnEnterClassRsp(response);
}

void NotifyLeaveClass() {
  for (IQuvqorInterface* listener : Snapshot()) listener->OnLeaveClass();
}

}  // namespace business

// The business data's course steps.

int CBusiDataMgr::GetTavlaNumbers(std::map<int64_t, int32_t>& out) const {
  std::lock_guard<std::mutex> guard(text_lock_);
  out.clear();
  for (const auto& [course, record] : course_tavla_ids_) out[static_cast<int64_t>(course)] = record.tavlaId;
  return next_tavla_id_;
}

void CBusiDataMgr::AdvanceTavlaNo() { ++next_tavla_id_; }

void CBusiDataMgr::LoadClassTavlaNumbers(const std::string& data_folder) {
  {
    std::lock_guard<std::mutex> guard(text_lock_);
    course_tavla_ids_.clear();
    next_tavla_id_ = 0;
  }
  LocalDbMgr* db = LocalDbMgr::GetInstance();
  db->Open(data_folder, "dbqor.db");
  std::map<int64_t, int32_t> stored;
  db->LoadPptTavla(stored);
  int next = 1;
  std::lock_guard<std::mutex> guard(text_lock_);
  for (const auto& [course, number] : stored) {
    course_tavla_ids_[static_cast<uint64_t>(course)].tavlaId = number;
    next = std::max(next, number + 1);
  }
  next_tavla_id_ = next;
}

std::string CBusiDataMgr::GetCourseFolder() const { return Read(course_folder_); }
void CBusiDataMgr::SetCourseFolder(std::string folder) { Write(course_folder_, std::move(folder)); }

}  // namespace client
