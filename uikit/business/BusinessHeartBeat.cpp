#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <atomic>
#include <cstdlib>

#include "QuvsdkClassExports.h"
#include "business/CBusiDataMgr.h"
#include "native/logging/ModuleLoggers.h"

namespace client {
namespace {

constexpr int64_t kHeartBeatIntervalMs = 60000;
std::atomic<int64_t> g_interval_ms{kHeartBeatIntervalMs};

// The record is never destroyed, but a running heartbeat would log into
// log4cplus while its statics go away at exit.
void StopAtExit() { CBusiDataMgr::GetInstance()->StopHeartBeat(); }

}  // namespace

void CBusiDataMgr::SetHeartBeatIntervalForTesting(int64_t milliseconds) {
  g_interval_ms = milliseconds > 0 ? milliseconds : kHeartBeatIntervalMs;
}

void CBusiDataMgr::StartHeartBeat() {
  static const bool hooked = std::atexit(StopAtExit) == 0;
  (void)hooked;
  std::lock_guard<std::mutex> guard(heartbeat_lock_);
  if (heartbeat_thread_.joinable()) {
    // Every caller stops first; replacing a running thread would abort.
    heartbeat_stop_.Push(0);
    heartbeat_thread_.join();
  }
  unsigned int stale = 0;
  while (heartbeat_stop_.Pop(stale, 0)) {
  }
  heartbeat_thread_ = std::thread(&CBusiDataMgr::BusinessHeartBeat, this);
}

void CBusiDataMgr::StopHeartBeat() {
  std::lock_guard<std::mutex> guard(heartbeat_lock_);
  if (!heartbeat_thread_.joinable()) return;
  heartbeat_stop_.Push(0);
  heartbeat_thread_.join();
}

void CBusiDataMgr::BusinessHeartBeat() {
  log4cplus::Logger logger = log4cplus::Logger::getInstance(logger_names::kBusinessHeartBeat);
  LOG4CPLUS_INFO(logger, "BusinessHeartBeat thread start.");
  for (;;) {
    unsigned int stop = 0;
    if (heartbeat_stop_.Pop(stop, g_interval_ms.load())) break;
    int serial = 0;
    const int result = SendBusinessHeartbeat(&serial, GetClassId());
    LOG4CPLUS_DEBUG(logger, "SendBusinessHeartbeat " << serial << ", result = " << result);
  }
  LOG4CPLUS_INFO(logger, "BusinessHeartBeat thread end.");
}

}  // namespace client
