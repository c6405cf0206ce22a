// quvsdk::LogArchiveProc: the thread that archives the SDK log and the
// service-core trace by the hour while log type 1 is selected. SetTraceFlagEX
// starts it at most once per process; it runs until the library unloads,
// when it is stopped and joined. The archiving passes are the archive's own
// (LogArchivePass.h); this holds the thread, its cycle and its start-once
// rule.
#pragma once

#include <chrono>
#include <cstdint>

namespace quvsdk {

// One pass every cycle.
constexpr std::chrono::milliseconds kLogArchiveCycle{2000};

// Starts the thread the first time; true only for the call that started it.
bool StartLogArchiveThread();
bool IsLogArchiveThreadStarted();

// The thread's procedure: cycles until the library unloads.
unsigned LogArchiveProc(void* param);

// Replaces the wait between passes (tests shorten it); a waiting thread
// starts its wait over with the new cycle.
void SetLogArchiveCycle(std::chrono::milliseconds cycle);
// Passes the thread has finished so far.
uint64_t GetLogArchivePassCount();
// Blocks until more than `count` passes have finished, or `limit` passed;
// true when they have.
bool WaitLogArchivePassAfter(uint64_t count, std::chrono::milliseconds limit);

}  // namespace quvsdk
