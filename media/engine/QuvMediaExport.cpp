#include "QuvMediaExport.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include "QuvMediaEngine.h"
#include "webrtc/trace.h"

namespace quvmedia {
namespace {

void Line(vantor_rtc::TraceLevel level, const char* format, va_list args) {
  vantor_rtc::Trace::AddV(level, vantor_rtc::kTraceMediaApi, 0, format, args);
}

// The export a test wants to fail (empty: none).
std::mutex g_failing_lock;
std::string g_failing;  // guarded by g_failing_lock

bool Failing(const char* fn, int line) {
  std::lock_guard<std::mutex> guard(g_failing_lock);
  if (g_failing.empty() || fn == nullptr || g_failing != fn) return false;
  ErrorLine("%s:%d refused by the test setting, ret = %d.", fn, line, kQuvMediaNotInitialised);
  return true;
}

}  // namespace

void ApiLine(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Line(vantor_rtc::kTraceApiCall, format, args);
  va_end(args);
}

void ErrorLine(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Line(vantor_rtc::kTraceError, format, args);
  va_end(args);
}

void WarningLine(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Line(vantor_rtc::kTraceWarning, format, args);
  va_end(args);
}

void InfoLine(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Line(vantor_rtc::kTraceStateInfo, format, args);
  va_end(args);
}

void Begin(const char* fn, int line, const char* argsFormat, ...) {
  if (!vantor_rtc::Trace::Enabled(vantor_rtc::kTraceApiCall)) return;
  // The format starts with the space that parts the arguments from the text.
  char args[1024] = {};
  if (argsFormat != nullptr && argsFormat[0] != '\0' && argsFormat[1] != '\0') {
    va_list list;
    va_start(list, argsFormat);
    std::vsnprintf(args, sizeof(args), argsFormat, list);
    va_end(list);
  }
  ApiLine("%s:%d begins...%s", fn, line, args);
}

int End(const char* fn, int line, int ret) {
  ApiLine("%s:%d ends... with code: %d ", fn, line, ret);
  return ret;
}

vantor_rtc::VoiceEngine* Voe() { return State().voe.load(); }
vantor_rtc::VideoEngine* Vie() { return State().vie.load(); }

bool VoiceReady(const char* fn, int line) {
  if (Failing(fn, line)) return false;
  if (Voe() != nullptr) return true;
  ErrorLine("%s:%d m_voe is null, voice engine need be init first, ret = %d.", fn, line, kQuvMediaNotInitialised);
  return false;
}

bool VideoReady(const char* fn, int line) {
  if (Failing(fn, line)) return false;
  if (Vie() != nullptr) return true;
  ErrorLine("%s:%d m_vie is null, video engine need be init first, ret = %d.", fn, line, kQuvMediaNotInitialised);
  return false;
}

void MissingPartLine(const char* fn, int line, const char* name, bool getFailedWording) {
  if (getFailedWording) {
    ErrorLine("%s:%d get %s failed", fn, line, name);
  } else {
    ErrorLine("%s:%d failed to get %s", fn, line, name);
  }
}

}  // namespace quvmedia

extern "C" void QuvMediaHost_FailExport(const char* name) {
  std::lock_guard<std::mutex> guard(quvmedia::g_failing_lock);
  quvmedia::g_failing = name != nullptr ? name : "";
}
