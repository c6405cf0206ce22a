// quvsdk::LogArchiveProc: the thread that archives the SDK log and the
// service-core trace by the hour while log type 1 is selected. SetTraceFlagEX
// starts it at most once per process; it runs until the library unloads,
// when it is stopped and joined. The archiving passes are the archive's own;
// this holds the thread, its cycle and its start-once rule.
#pragma once

#include <chrono>

namespace quvsdk {

// One pass every cycle.
constexpr std::chrono::milliseconds kLogArchiveCycle{2000};

// Starts the thread the first time; true only for the call that started it.
bool StartLogArchiveThread();
bool IsLogArchiveThreadStarted();

// The thread's procedure: cycles until the library unloads.
unsigned LogArchiveProc(void* param);

}  // namespace quvsdk
