// The library's thread starter. Every worker thread of the SDK starts here,
// so that its start is logged under its name.
#pragma once

#include <memory>
#include <thread>

// Windows priority values the SDK passes.
constexpr int kThreadPriorityNormal = 0;
constexpr int kThreadPriorityTimeCritical = 15;

using KubThreadProc = unsigned (*)(void* argument);

// Starts procedure(argument) on a new thread; `name` (may be null) only
// appears in the log. The priority is logged and not applied: raising a
// thread's priority needs privileges on Linux. Returns the thread, which the
// caller joins, or null when it could not be started.
std::unique_ptr<std::thread> CreateKubThread(void* argument, KubThreadProc procedure, int priority, const char* name);
