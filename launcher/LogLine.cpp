/*
 * Each log line goes through WriteConsole, whose lock covers both write and flush.
 */
#include "LogLine.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

namespace liveqor {
namespace {
std::mutex g_console_lock;
}  // namespace

void WriteConsole(const std::string& text) {
  std::lock_guard<std::mutex> guard(g_console_lock);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

// The line end is joined on first, so both go out under one lock.
void LogLine(const char*, int, const std::string& message) { WriteConsole(message + "\n"); }

long ThreadId() { return static_cast<long>(syscall(SYS_gettid)); }

}  // namespace liveqor
