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

}  // namespace vantor
