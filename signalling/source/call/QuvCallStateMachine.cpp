#include "call/QuvCallStateMachine.h"

#include "Utility/common/Utility.h"

namespace vantor {

QuvCallStateMachine::QuvCallStateMachine(ServiceCore* core) : core_(core) {}

QuvCallStateMachine::~QuvCallStateMachine() { stop(); }

int QuvCallStateMachine::init() {
  running_ = true;
  QUV_LOG_INFO("QuvCallStateMachine init");
  return 0;
}

int QuvCallStateMachine::stop() {
  running_ = false;
  return 0;
}

void QuvCallStateMachine::setMediaTrace(bool on, const char* path, TraceLineCallback, int level, int64_t max_size) {
  QUV_LOG_INFO("setMediaTrace,on=%d,path=%s,level=%d,maxSize=%lld", on ? 1 : 0, SafeCString(path), level,
               static_cast<long long>(max_size));
  std::lock_guard<std::mutex> guard(lock_);
  media_trace_on_ = on;
  media_trace_path_ = path ? path : "";
}

std::string QuvCallStateMachine::mediaTracePath() const {
  std::lock_guard<std::mutex> guard(lock_);
  return media_trace_path_;
}

int QuvCallStateMachine::PushRemoteCandidate(const char* json) {
  QUV_LOG_INFO("PushRemoteCandidate,pJson=%s", SafeCString(json));
  return 0;
}

// --- what the login road hands over ---

void QuvCallStateMachine::setLoginUserId(const std::string& id) {
  std::lock_guard<std::mutex> guard(login_lock_);
  login_user_id_ = id;
}

void QuvCallStateMachine::setLoginUserName(const std::string& name) {
  std::lock_guard<std::mutex> guard(login_lock_);
  login_user_name_ = name;
}

std::string QuvCallStateMachine::loginUserId() const {
  std::lock_guard<std::mutex> guard(login_lock_);
  return login_user_id_;
}

std::string QuvCallStateMachine::loginUserName() const {
  std::lock_guard<std::mutex> guard(login_lock_);
  return login_user_name_;
}

int QuvCallStateMachine::setReportMediaStatisticsPolicy(int summary_rule, int summary_time, int detail_rule,
                                                        int detail_time) {
  std::lock_guard<std::mutex> guard(login_lock_);
  media_statistics_policy_ = {summary_rule, summary_time, detail_rule, detail_time};
  return 0;
}

QuvCallStateMachine::MediaStatisticsPolicy QuvCallStateMachine::reportMediaStatisticsPolicy() const {
  std::lock_guard<std::mutex> guard(login_lock_);
  return media_statistics_policy_;
}

// --- end of the login road ---

}  // namespace vantor
