/*
 * Creates the kit's process-wide loggers, texts and buffers during static initialisation, and
 * derives per-object logger names from a prefix and an address. SharedModuleLogger hands out its
 * fallback logger until the first Rename, then the latest name, under its own mutex.
 */
#include "native/logging/ModuleLoggers.h"

namespace client {

log4cplus::Logger g_course_list_logger = log4cplus::Logger::getInstance(logger_names::kCourseList);
log4cplus::Logger g_course_canvas_logger = log4cplus::Logger::getInstance(logger_names::kCourseCanvas);
log4cplus::Logger g_recovery_logger = log4cplus::Logger::getInstance(logger_names::kRecoveryMgr);
log4cplus::Logger g_tavla_pdf_logger = log4cplus::Logger::getInstance(logger_names::kTavlaPdfMgr);

// Indexed by RecordError, so the order must match the enum; an enumerator added without a text
// would leave a null pointer at the end.
const char* const kRecordErrorTexts[kRecordErrorCount] = {
    "录制远程服务地址不存在，请退出教室重新进入。",
    "启动录制失败，请退出教室重新进入。",
    "课程录制失败请先设置好麦克风和扬声器，退出教室重新进入。",
    "网络问题课程录制失败，请检查网络，退出教室重新进入。",
    "课程录制网络及其它出现异常,请退出教室重新进入",
    "录制设备错误，请检查设备，退出教室重进",
    "课程录制磁盘空间不足，请检查磁盘空间，请退出教室重进",
};

namespace {
helper::CEventBuffer<unsigned> g_recorder_events(kRecorderQueueLimit);
qor::_qor_course_mem g_whiteboard_frame_mem;
}  // namespace

std::string InstanceLoggerName(const char* prefix, const void* object) {
  // With "tavlamgr." and an object at 0x1000 this gives "tavlamgr.4096".
  return std::string(prefix) + std::to_string(static_cast<long long>(reinterpret_cast<std::intptr_t>(object)));
}

log4cplus::Logger InstanceLogger(const char* prefix, const void* object) {
  return log4cplus::Logger::getInstance(InstanceLoggerName(prefix, object));
}

void SharedModuleLogger::Rename(const char* prefix, const void* object) {
  // Looked up before locking, so the lock covers only the swap.
  log4cplus::Logger named = InstanceLogger(prefix, object);
  std::lock_guard<std::mutex> guard(lock_);
  logger_ = named;
  named_ = true;
}

log4cplus::Logger SharedModuleLogger::Get() const {
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (named_) return logger_;
  }
  // Until a Rename logger_ is an empty handle, so the fallback is looked up by name instead.
  return log4cplus::Logger::getInstance(unnamed_);
}

helper::CEventBuffer<unsigned>& RecorderEventQueue() { return g_recorder_events; }

qor::_qor_course_mem& WhiteboardFrameMem() { return g_whiteboard_frame_mem; }

}  // namespace client
