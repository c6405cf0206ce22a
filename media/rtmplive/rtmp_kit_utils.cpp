/*
 * Keeps two process-wide things: the one state observer and the list of statistics records, one
 * per stream id. Each has its own lock, so a report to the observer does not hold up the
 * statistics. The player adds a record when a play starts, the Update functions fill in its fields
 * by stream id, and the record is freed when the play stops.
 */
#include "rtmp_kit_utils.h"

#include <mutex>

#include "rtmp_kit_log.h"

namespace vantor_live_kit {
namespace {

std::mutex& KitLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}
ILiveKitState* gObserver = nullptr;

// The records change under this lock; readers of the exported list read
// it in place, as the kit's interface hands it out.
std::mutex& StatisticsLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}
RtmpStatisticsList& Statistics() {
  static RtmpStatisticsList* list = new RtmpStatisticsList;
  return *list;
}

// T is deduced from both the value and the member pointer, so the two types must match exactly: an
// int64_t field needs an int64_t value. An id without a record changes nothing, which is what a
// late tick after RemoveRtmpStatistics meets.
template <typename T>
void Update(const char* label, T value, uint32_t streamId, T RtmpStatistics::*field) {
  LIVE_LOG(LS_INFO) << "rtmp statistic: " << label << value << " stream id: " << streamId;
  std::lock_guard<std::mutex> guard(StatisticsLock());
  for (RtmpStatistics* record : Statistics()) {
    if (record->streamId == streamId) {
      record->*field = value;
      return;
    }
  }
}

}  // namespace

void RtmpLiveKitCore::SetLiveKitStateCallback(ILiveKitState* observer) {
  std::lock_guard<std::mutex> guard(KitLock());
  gObserver = observer;
}

const RtmpStatisticsList* RtmpLiveKitCore::GetLiveKitStatistics() { return &Statistics(); }

std::string RtmpLiveKitCore::GetVersion() { return "v0.1.1.35"; }

namespace rtmp_kit_utils {

// The observer is called with the kit lock held. Once SetLiveKitStateCallback has returned, the
// previous observer is therefore no longer in a call and gets no new one. In return,
// OnLiveKitState must not set the callback or cause another report on its own thread, as StartPlay
// does: the mutex is not recursive.
void ReportLiveKitState(const std::string& file, const std::string& message, int line, int code) {
  LiveKitStateInfo info;
  info.module = "rtmp_live_kit";
  info.file = file;
  info.line = line;
  info.code = code;
  info.message = message;
  std::lock_guard<std::mutex> guard(KitLock());
  if (gObserver != nullptr) gObserver->OnLiveKitState(info);
}

// A second add for the same id keeps the first record and its values.
void AddRtmpStatistics(uint32_t streamId) {
  std::lock_guard<std::mutex> guard(StatisticsLock());
  for (RtmpStatistics* record : Statistics()) {
    if (record->streamId == streamId) return;
  }
  auto* record = new RtmpStatistics;
  record->streamId = streamId;
  Statistics().push_back(record);
}

// Frees the record as well, so a pointer taken from the exported list must not be used after this.
void RemoveRtmpStatistics(uint32_t streamId) {
  std::lock_guard<std::mutex> guard(StatisticsLock());
  auto& list = Statistics();
  for (auto it = list.begin(); it != list.end(); ++it) {
    if ((*it)->streamId == streamId) {
      delete *it;
      list.erase(it);
      return;
    }
  }
}

void UpdateAudioBitrate(int32_t v, uint32_t id) { Update("audio bitrate bps: ", v, id, &RtmpStatistics::audioBitrateBps); }
void UpdateVideoBitrate(int32_t v, uint32_t id) { Update("video bitrate bps: ", v, id, &RtmpStatistics::videoBitrateBps); }
void UpdateVideoWidth(int32_t v, uint32_t id) { Update("video frame width: ", v, id, &RtmpStatistics::videoWidth); }
void UpdateVideoHeight(int32_t v, uint32_t id) { Update("video frame height: ", v, id, &RtmpStatistics::videoHeight); }
void UpdateDecodeFrameRate(int32_t v, uint32_t id) {
  Update("video decoder frame rate: ", v, id, &RtmpStatistics::decodeFrameRate);
}
void UpdateRenderFrameRate(int32_t v, uint32_t id) {
  Update("video render frame rate: ", v, id, &RtmpStatistics::renderFrameRate);
}
void UpdateMetadataTimestamp(int64_t v, uint32_t id) {
  Update("rtmp metadata timestamp: ", v, id, &RtmpStatistics::metadataTimestamp);
}
void UpdateSyncTimestamp(int64_t v, uint32_t id) { Update("rtmp sync timestamp: ", v, id, &RtmpStatistics::syncTimestamp); }
void UpdateAudioSampleRate(int32_t v, uint32_t id) {
  Update("audio stream sample rate: ", v, id, &RtmpStatistics::audioSampleRate);
}

void UpdateDroppedFrames(int64_t v, uint32_t id) {
  Update("video dropped frames: ", v, id, &RtmpStatistics::droppedVideoFrames);
}


}  // namespace rtmp_kit_utils
}  // namespace vantor_live_kit
