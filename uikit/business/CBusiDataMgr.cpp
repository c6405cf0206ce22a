#include "business/CBusiDataMgr.h"

namespace client {

CBusiDataMgr* CBusiDataMgr::GetInstance() {
  static CBusiDataMgr* instance = new CBusiDataMgr;  // never destroyed: threads may report at exit
  return instance;
}

CBusiDataMgr::CBusiDataMgr() = default;
CBusiDataMgr::~CBusiDataMgr() = default;

int CBusiDataMgr::GetCourseTavlaIds(CourseTavlaMap& out) const {
  std::lock_guard<std::mutex> guard(text_lock_);
  out = course_tavla_ids_;
  return next_tavla_id_;
}

}  // namespace client
