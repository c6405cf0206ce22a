// The engine's statistics collector: made by the first engine
// initialisation, given the engines, deleted by either uninit call (before
// the engine goes). It keeps a statistics source per registered channel,
// samples them on "StatsCollectorThread" into two series of reports (each
// at most once per kSamplePeriodMs, checked every kWakeMs), and on request
// serialises a series into a buffer that it lists until DeletePbData or its
// own end.
//
// Threads: the sampling thread, and any caller of the operations (the
// media thread registers; reports may be asked from any thread). One lock
// guards the maps, both series and the handed-out list; a sampling pass
// nests each source's own lock inside it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "webrtc/statistics_sources.h"

namespace vantor_rtc {
class VoiceEngine;
class VideoEngine;
}  // namespace vantor_rtc

class StatsCollector {
 public:
  static constexpr int kWakeMs = 100;
  static constexpr int64_t kSamplePeriodMs = 1000;
  // Report kinds; the second series adds kSecondSeries.
  enum Kind { kAudioSend = 0, kAudioReceive = 1, kVideoSend = 2, kVideoReceive = 3, kSecondSeries = 4 };
  // GetStatsReports: an empty series or an unknown request kind.
  static constexpr int kNoReports = -2;

  // `periodMs` is kSamplePeriodMs but for tests.
  explicit StatsCollector(int64_t periodMs = kSamplePeriodMs);
  ~StatsCollector();
  StatsCollector(const StatsCollector&) = delete;
  StatsCollector& operator=(const StatsCollector&) = delete;

  bool SetVoiceEngine(vantor_rtc::VoiceEngine* engine);
  bool SetVideoEngine(vantor_rtc::VideoEngine* engine);
  vantor_rtc::VoiceEngine* voiceEngine();
  vantor_rtc::VideoEngine* videoEngine();
  // Every capture or desktop-share allocation sets the capture id; only a
  // camera sets the camera id.
  void SetCaptureId(int id, bool camera);
  int captureId() const { return captureId_; }
  void SetCameraId(int id);

  // Registration; a channel already registered under the same kind stays
  // as it is (true).
  bool AddAudioSendChannel(int channel);
  bool AddAudioReceiveChannel(int channel);
  bool AddVideoSendChannel(int channel);
  bool AddVideoReceiveChannel(int channel);
  void RemoveAudioSendChannel(int channel);
  void RemoveAudioReceiveChannel(int channel);
  void RemoveVideoSendChannel(int channel);
  void RemoveVideoReceiveChannel(int channel);

  // Series `kind` (0 or 1) as a buffer of the message size + 8 bytes,
  // zeroed: varint length, then the MediaStatisticsDataInner. *size is the
  // bytes written, or -1 when serialisation failed. kNoReports for an empty
  // series or another kind (nothing allocated).
  int GetStatsReports(int kind, const char* text, uint8_t** buffer, int* size);
  // Frees a buffer handed out and not yet given back; anything else is
  // ignored.
  void DeletePbData(uint8_t* buffer);

  // The sampling pass, for tests and benchmarks (the thread calls it).
  void SampleNow(int series);
  size_t BuffersOutstanding();

  using Value = std::variant<int8_t, int16_t, uint32_t, int32_t, int64_t, uint64_t, float, std::string>;
  // Value names are the field numbers of the report kind's message;
  // figures no field takes have names from kUnmapped on.
  static constexpr int kUnmapped = 100;
  using Table = std::map<int, Value>;

 private:
  struct Report {
    uint64_t key;
    int kind;
    int channel;
    Table values;
  };
  static uint64_t Key(int kind, int channel) { return (static_cast<uint64_t>(kind) << 32) | static_cast<uint32_t>(channel); }
  static void Put(Table* table, int name, Value value);
  Report* FindLocked(int series, int kind, int channel);
  void AddReportsLocked(int kind, int channel);
  void DeleteReportsLocked(int kind, int channel);
  void SampleLocked(int series);
  void Run();

  std::mutex lock_;
  vantor_rtc::VoiceEngine* voe_ = nullptr;
  vantor_rtc::VideoEngine* vie_ = nullptr;
  std::atomic<int> captureId_{-1}, cameraId_{-1};
  std::map<int, std::unique_ptr<vantor_rtc::AudioSendStream>> audioSend_;
  std::map<int, std::unique_ptr<vantor_rtc::AudioRecvStream>> audioReceive_;
  std::map<int, std::shared_ptr<vantor_rtc::SendStatisticsProxy>> videoSend_;
  // The camera whose observer each video send channel's proxy became.
  std::map<int, int> observedCamera_;
  std::map<int, std::shared_ptr<vantor_rtc::ReceiveStatisticsProxy>> videoReceive_;
  std::vector<Report> series_[2];
  std::vector<uint8_t*> handedOut_;

  std::mutex wakeLock_;
  std::condition_variable wake_;
  bool stop_ = false;
  const int64_t periodMs_;
  int64_t sampled_[2];
  std::thread thread_;
};
