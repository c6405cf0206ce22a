#include "native/userstatus/UserClassStatusMgr.h"

#include <log4cplus/loggingmacros.h>

#include "native/logging/ModuleLoggers.h"

namespace client {

UserClassStatusMgr::UserClassStatusMgr()
    : logger_(log4cplus::Logger::getInstance(logger_names::kUserClassStatusMgr)) {
  LOG4CPLUS_DEBUG(logger_, " new UserClassStatusMgr");
}

UserClassStatusMgr::~UserClassStatusMgr() { LOG4CPLUS_DEBUG(logger_, " delete UserClassStatusMgr"); }

_QOR_USER_CLASS_REASON UserClassStatusMgr::GetClassReason() {
  const int reason = reason_.load();
  LOG4CPLUS_DEBUG(logger_, " GetClassReason :" << reason);
  return static_cast<_QOR_USER_CLASS_REASON>(reason);
}

void UserClassStatusMgr::SetClassReason(_QOR_USER_CLASS_REASON reason) {
  LOG4CPLUS_DEBUG(logger_, " SetClassReason :" << static_cast<int>(reason));
  reason_ = reason;
}

}  // namespace client
