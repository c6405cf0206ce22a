#include "MorvaMediaKit.h"

#include <atomic>
#include <chrono>
#include <mutex>

#include "morva_log_manager.h"
#include "morva_util_internal.h"

namespace morva_media_kit {
namespace {

constexpr int kFirstTrackedCode = 2000000;

struct Slots {
  std::mutex lock;  // the kit's callback lock
  std::function<void(MorvaPlayerStatistics&)> statistics;
  std::function<void(MorvaEventTracking)> eventTracking;
  morva_pulvar::MorvaPulvarCallback pulvar;
};

Slots& TheSlots() {
  static Slots* slots = new Slots;  // players may report while statics go
  return *slots;
}

std::atomic<int32_t> g_nextPlayerId{1000};
std::mutex g_clockLock;
std::function<int64_t()> g_clock;  // guarded by g_clockLock; empty: the system clock

// Brings the kit's lines to MorvaUtil while an event-tracking callback is
// set, so its events (codes from 2000000) reach that callback.
class TrackingSink : public morva_rtc::LogSink {
 public:
  void OnLogMessage(int code, const std::string& line) override { MorvaUtil::Instance().OnLogMessage(code, line); }
};

TrackingSink& TheTrackingSink() {
  static TrackingSink* sink = new TrackingSink;
  return *sink;
}

}  // namespace

const char* MorvaMediaKit::Version() { return "morva_media_version v0.1.7.4"; }

int MorvaMediaKit::SetTraceLog(const char* path, LogSeverity level) {
  MorvaLogManager* manager = MorvaLogManager::Instance();
  if (path == nullptr) {
    MORVA_LOG(LS_WARNING, -1) << "setting trace log file is null";
    return -1;
  }
  MORVA_LOG(LS_INFO, -1) << "setting trace log file:" << path << "level: " << static_cast<int>(level);
  return manager->OpenTraceFile(path, level);
}

void MorvaMediaKit::SetDebugLog(LogSeverity level) {
  MORVA_LOG(LS_INFO, -1) << "Set log to stderr, log level: " << static_cast<int>(level);
  MorvaLogManager::Instance();
  morva_rtc::LogMessage::LogToDebug(MapLogSeverity(level));
  morva_rtc::LogMessage::SetLogToStderr(true);
}

void SetNowMsForTest(std::function<int64_t()> clock) {
  std::lock_guard<std::mutex> guard(g_clockLock);
  g_clock = std::move(clock);
}

std::string MaskUrl(const std::string& url) {
  const size_t query = url.find('?');
  if (query == std::string::npos) return url;
  const size_t fragment = url.find('#', query);
  const size_t end = fragment == std::string::npos ? url.size() : fragment;
  std::string out = url.substr(0, query + 1);
  size_t at = query + 1;
  while (at < end) {
    size_t next = url.find('&', at);
    if (next == std::string::npos || next > end) next = end;
    const std::string pair = url.substr(at, next - at);
    const size_t eq = pair.find('=');
    out += eq == std::string::npos ? pair : pair.substr(0, eq + 1) + "***";
    if (next < end) out += '&';
    at = next + 1;
  }
  return out + url.substr(end);
}

int64_t MorvaUtil::NowMs() {
  {
    std::lock_guard<std::mutex> guard(g_clockLock);
    if (g_clock) return g_clock();
  }
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void MorvaMediaKit::SetExternalStatisticsCallback(std::function<void(MorvaPlayerStatistics&)> callback) {
  MorvaUtil::Instance().SetStatisticsCallback(std::move(callback));
}

void MorvaMediaKit::SetEventTrackinglCallback(std::function<void(MorvaEventTracking)> callback) {
  MorvaUtil::Instance().SetEventTrackingCallback(std::move(callback));
}

int MorvaMediaKit::SetPulvarCallback(morva_pulvar::MorvaPulvarCallback callbacks) {
  MorvaUtil::Instance().SetPulvarCallback(std::move(callbacks));
  return 0;
}

MorvaUtil& MorvaUtil::Instance() {
  static MorvaUtil* util = new MorvaUtil;
  return *util;
}

void MorvaUtil::SetStatisticsCallback(std::function<void(MorvaPlayerStatistics&)> callback) {
  Slots& s = TheSlots();
  std::lock_guard<std::mutex> guard(s.lock);
  s.statistics = std::move(callback);
}

void MorvaUtil::SetEventTrackingCallback(std::function<void(MorvaEventTracking)> callback) {
  const bool set = static_cast<bool>(callback);
  {
    Slots& s = TheSlots();
    std::lock_guard<std::mutex> guard(s.lock);
    s.eventTracking = std::move(callback);
  }
  // Outside the utility lock: a logging thread holds the sink-list lock
  // while it waits for the utility lock.
  if (set) {
    morva_rtc::LogMessage::AddLogToStream(&TheTrackingSink(), morva_rtc::LS_INFO);
  } else {
    morva_rtc::LogMessage::RemoveLogToStream(&TheTrackingSink());
  }
}

void MorvaUtil::SetPulvarCallback(morva_pulvar::MorvaPulvarCallback callbacks) {
  Slots& s = TheSlots();
  std::lock_guard<std::mutex> guard(s.lock);
  s.pulvar = std::move(callbacks);
}

morva_pulvar::MorvaPulvarCallback MorvaUtil::GetPulvarCallback() {
  Slots& s = TheSlots();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.pulvar;
}

int32_t MorvaUtil::NextPlayerId() { return g_nextPlayerId.fetch_add(1); }

void MorvaUtil::ReportStatistics(MorvaPlayerStatistics& statistics) {
  Slots& s = TheSlots();
  std::lock_guard<std::mutex> guard(s.lock);
  if (s.statistics) s.statistics(statistics);
}

void MorvaUtil::OnLogMessage(int code, const std::string& line) {
  if (code < kFirstTrackedCode) return;
  Slots& s = TheSlots();
  std::lock_guard<std::mutex> guard(s.lock);
  if (s.eventTracking) s.eventTracking(MorvaEventTracking{0, "", line.c_str(), code});
}

}  // namespace morva_media_kit
