/*
 * Turns trace calls from engine threads into one text line each and hands it to a single
 * process-wide callback. CreateTrace and ReturnTrace count users, and a message gets through only
 * while that count is above zero, a callback is set and its level bit is in the filter. Add
 * forwards to AddV, which tests this first, so a dropped message costs no formatting. The settings
 * change under the exclusive side of one lock, while printing threads share the other side.
 */
#include "webrtc/trace.h"

#include <sys/time.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <shared_mutex>

namespace vantor_rtc {
namespace {

struct TraceState {
  std::shared_mutex lock;  // exclusive to change the sink, shared to print
  int references = 0;
  uint32_t filter = kTraceDefault;
  TraceCallback* sink = nullptr;
  // Guards lastMs separately, because several threads can be in AddV at once under the shared lock
  // and each one writes it.
  std::mutex clockLock;
  int64_t lastMs = 0;
};

TraceState& S() {
  static TraceState* state = new TraceState();  // engine threads may trace during exit
  return *state;
}

const char* LevelName(TraceLevel level) {
  switch (level) {
    case kTraceStateInfo: return "STATEINFO";
    case kTraceWarning: return "WARNING";
    case kTraceError: return "ERROR";
    case kTraceCritical: return "CRITICAL";
    case kTraceApiCall: return "APICALL";
    case kTraceModuleCall: return "MODULECALL";
    case kTraceMemory: return "MEMORY";
    case kTraceTimer: return "TIMER";
    case kTraceStream: return "STREAM";
    case kTraceDebug: return "DEBUGINFO";
    case kTraceInfo: return "INFO";
    case kTraceTerseInfo: return "TERSEINFO";
    default: return "";
  }
}

}  // namespace

const char* Trace::ModuleName(int module) {
  switch (module) {
    case kTraceVoice: return "VOICE";
    case kTraceVideo: return "VIDEO";
    case kTraceUtility: return "UTILITY";
    case kTraceRtpRtcp: return "RTP/RTCP";
    case kTraceTransport: return "TRANSPORT";
    case kTraceSrtp: return "SRTP";
    case kTraceAudioCoding: return "AUDIO CODING";
    case kTraceAudioMixerServer: return "AUDIO MIX/S";
    case kTraceAudioMixerClient: return "AUDIO MIX/C";
    case kTraceFile: return "FILE";
    case kTraceAudioProcessing: return "AUDIO PROC";
    case kTraceVideoCoding: return "VIDEO CODING";
    case kTraceVideoMixer: return "VIDEO MIXER";
    case kTraceAudioDevice: return "AUDIO DEVICE";
    case kTraceVideoRenderer: return "VIDEO RENDER";
    case kTraceVideoCapture: return "VIDEO CAPTUR";
    case kTraceRemoteBitrateEstimator: return "BWE";
    case kTraceVideoPreocessing: return "VIDEOPROCESS";
    case kTraceMediaApi: return "MEDIA API";
    case kTraceLiveVideo: return "LIVE VIDEO";
    case kTraceLocalPlayer: return "LOCALPLAYER";
    case kTraceIperf: return "IPERF";
    default: return "";
  }
}

void Trace::CreateTrace() {
  std::unique_lock<std::shared_mutex> guard(S().lock);
  ++S().references;
}

void Trace::ReturnTrace() {
  std::unique_lock<std::shared_mutex> guard(S().lock);
  // The test for a positive count makes a surplus ReturnTrace harmless. The last return drops the
  // callback but leaves the filter as it was, so a later CreateTrace needs SetTraceCallback again.
  if (S().references > 0 && --S().references == 0) S().sink = nullptr;
}

int32_t Trace::SetLevelFilter(uint32_t filter) {
  std::unique_lock<std::shared_mutex> guard(S().lock);
  S().filter = filter;
  return 0;
}

int32_t Trace::LevelFilter(uint32_t& filter) {
  std::shared_lock<std::shared_mutex> guard(S().lock);
  filter = S().filter;
  return 0;
}

int32_t Trace::SetTraceCallback(TraceCallback* callback) {
  std::unique_lock<std::shared_mutex> guard(S().lock);
  S().sink = callback;
  return 0;
}

bool Trace::Enabled(TraceLevel level) {
  std::shared_lock<std::shared_mutex> guard(S().lock);
  return S().references > 0 && S().sink != nullptr && (S().filter & level) != 0;
}

void Trace::Add(TraceLevel level, TraceModule module, int32_t id, const char* format, ...) {
  va_list args;
  va_start(args, format);
  AddV(level, module, id, format, args);
  va_end(args);
}

void Trace::AddV(TraceLevel level, TraceModule module, int32_t id, const char* format, va_list args) {
  // Held until Print returns, so once SetTraceCallback has returned no thread is still using the
  // old callback. Print must therefore not call the methods here that take this lock exclusively,
  // as it would wait for itself.
  std::shared_lock<std::shared_mutex> guard(S().lock);
  TraceState& s = S();
  if (s.references <= 0 || s.sink == nullptr || (s.filter & level) == 0 || format == nullptr) return;

  timeval now{};
  gettimeofday(&now, nullptr);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  const int64_t ms = static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_usec / 1000;
  int64_t delta = 0;
  {
    std::lock_guard<std::mutex> clock(s.clockLock);
    delta = s.lastMs == 0 ? 0 : ms - s.lastMs;
    s.lastMs = ms;
  }
  // The column shows milliseconds since the previous message, 250 for times 1000 and 1250. A wall
  // clock set back gives a negative value, and that as well as a long pause is shown as 99999, the
  // most that five digits hold.
  if (delta < 0 || delta > 99999) delta = 99999;

  char line[kTraceMaxMessageSize + 128];
  // Only the low 16 bits of the id are printed: 0x12345 appears as 0x2345.
  int n = std::snprintf(line, sizeof(line), "(%02d:%02d:%02d:%03d |%5d) %-10s; %12s; 0x%04x; ", local.tm_hour,
                        local.tm_min, local.tm_sec, static_cast<int>(now.tv_usec / 1000), static_cast<int>(delta),
                        LevelName(level), ModuleName(module), static_cast<unsigned>(id) & 0xFFFFu);
  if (n < 0) return;
  char text[kTraceMaxMessageSize];
  // Formatted on its own first, so an overlong message is cut at kTraceMaxMessageSize - 1
  // characters whatever the header took.
  std::vsnprintf(text, sizeof(text), format, args);
  n += std::snprintf(line + n, sizeof(line) - static_cast<size_t>(n), "%s", text);
  // snprintf returns the length it wanted, not what it wrote, so n is brought back to the
  // characters really in line.
  if (n >= static_cast<int>(sizeof(line))) n = static_cast<int>(sizeof(line)) - 1;
  s.sink->Print(level, line, n);
}

}  // namespace vantor_rtc
