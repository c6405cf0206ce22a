// Statistics: per-channel records and traffic totals from the channels;
// the reports handed out are still the ones the host set per series.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include <google/protobuf/io/coded_stream.h>

#include "MediaStatisticsData.pb.h"

#include "QuvMediaEngine.h"
#include "QuvMediaLeast.h"
#include "StatsCollector.h"

using namespace quvmedia;

namespace {

struct SetReport {
  std::string message;  // serialized MediaStatisticsDataInner
  int cut = -1;
};

// Reports are built and handed out under this lock, so the call may come
// from any thread; the list of handed-out reports outlives the collector so
// that a report given back after uninit is still freed.
struct Reports {
  std::mutex lock;
  std::map<int, SetReport> set;
  std::set<void*> out;
};

Reports& R() {
  static Reports* reports = new Reports;
  return *reports;
}

std::atomic<QuvMediaPulvarCallback> g_pulvar_callback{nullptr};

// The caller's media statistics record: RTCP figures of the received
// stream, then two traffic counters of the sent stream (bytes, packets) and
// two of the received one.
struct MediaStatisticsRecord {
  uint16_t fractionLost;
  uint32_t cumulativeLost;
  uint32_t extendedMax;
  uint32_t jitter;
  int32_t rttMs;
  uint32_t sentBytes;
  uint32_t sentPackets;
  uint32_t receivedBytes;
  uint32_t receivedPackets;
};
static_assert(sizeof(MediaStatisticsRecord) == 36, "the record's layout");

}  // namespace

namespace quvmedia {

int PulvarForwarder(int type, void* data) {
  const QuvMediaPulvarCallback callback = g_pulvar_callback.load();
  return callback != nullptr ? callback(type, data) : -1;
}

}  // namespace quvmedia

extern "C" {

int QuvMedia_get_media_statistics(int channel, bool video, void* statistics) {
  QM_BEGIN("channel:%d, video:%s", channel, video ? "true" : "false");
  if (channel == -1) {
    ErrorLine("%s:%d wrong channenl id", QM_AT);
    QM_RETURN(-1);
  }
  if (!(video ? VideoReady(QM_AT) : VoiceReady(QM_AT))) return kQuvMediaNotInitialised;
  if (statistics == nullptr) QM_RETURN(0);
  MediaStatisticsRecord record{};
  bool filled = false;
  if (video) {
    Part<vantor_rtc::ViEBase> base(Vie());
    if (base) {
      auto send = base->GetSendStatisticsProxy(channel);
      auto receive = base->GetReceiveStatisticsProxy(channel);
      if (send && receive) {
        const vantor_rtc::VideoSendRecord s = send->GetLatest(nullptr);
        const vantor_rtc::VideoRecvRecord r = receive->GetRecord(nullptr);
        for (uint32_t ssrc : s.ssrcs) {
          auto it = s.streams.find(ssrc);
          if (it == s.streams.end()) continue;
          record.sentBytes += it->second.payloadBytes;
          record.sentPackets += it->second.packets;
        }
        record.fractionLost = r.fractionLost;
        record.cumulativeLost = static_cast<uint32_t>(r.cumulativeLost);
        record.jitter = r.jitter;
        record.rttMs = static_cast<int32_t>(s.rttMs < 0 ? 0 : s.rttMs);
        record.receivedBytes = static_cast<uint32_t>(r.payloadBytes);
        record.receivedPackets = r.packets;
        filled = true;
      }
    }
  } else {
    Part<vantor_rtc::VoERTP_RTCP> rtp(Voe());
    vantor_rtc::ChannelStatistics s;
    if (rtp && rtp->GetChannelStatistics(channel, s) == 0) {
      record.sentBytes = static_cast<uint32_t>(s.rtpBytesSent);
      record.sentPackets = static_cast<uint32_t>(s.rtpPacketsSent);
      record.receivedBytes = static_cast<uint32_t>(s.rtpBytesReceived);
      record.receivedPackets = static_cast<uint32_t>(s.rtpPacketsReceived);
      // What this channel receives, and the round trip from the far end's reports.
      record.fractionLost = s.fractionLost;
      record.cumulativeLost = static_cast<uint32_t>(s.cumulativeLost);
      record.extendedMax = static_cast<uint32_t>(s.extendedHighestSeq < 0 ? 0 : s.extendedHighestSeq);
      record.jitter = s.jitter;
      record.rttMs = static_cast<int32_t>(s.rttMs < 0 ? 0 : s.rttMs);
      filled = true;
    }
  }
  if (filled) std::memcpy(statistics, &record, sizeof(record));
  QM_RETURN(0);
}

int QuvMedia_get_network_statistic(int audio_channel, int video_channel, int64_t* elapsed, uint64_t* total2,
                                   uint64_t* total3, uint64_t* total4, uint64_t* total5) {
  QM_BEGIN("audio channel:%d, video channel:%d", audio_channel, video_channel);
  if (!VoiceReady(QM_AT)) return kQuvMediaNotInitialised;
  vantor_rtc::ChannelTraffic audio, video;
  if (audio_channel >= 0) {
    Part<vantor_rtc::VoENetwork> network(Voe());
    if (network) network->GetTrafficStatistics(audio_channel, audio);
  }
  if (!VideoReady(QM_AT)) return kQuvMediaNotInitialised;
  if (video_channel >= 0) {
    Part<vantor_rtc::ViENetwork> network(Vie());
    if (network) network->GetTrafficStatistics(video_channel, video);
  }
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  int64_t longest = 0;
  for (const auto* t : {&audio, &video}) {
    if (t->startTimeSec != 0) longest = std::max(longest, now - t->startTimeSec);
  }
  if (elapsed != nullptr) *elapsed = longest;
  uint64_t* totals[4] = {total2, total3, total4, total5};
  for (int i = 0; i < 4; ++i) {
    if (totals[i] != nullptr) *totals[i] = audio.bytes[i] + video.bytes[i];
  }
  QM_RETURN(0);
}

int QuvMedia_getStatsReports(int series, const char* text, void** buffer, int* length) {
  StatsCollector* stats = State().stats.load();
  if (stats == nullptr) return kQuvMediaNoPart;
  if (buffer == nullptr || length == nullptr) return -1;
  {
    Reports& r = R();
    std::lock_guard<std::mutex> guard(r.lock);
    const auto it = r.set.find(series);
    if (it != r.set.end()) {
      // A report the host set stands in for the collector's.
      MediaStatisticsDataInner report;
      report.ParsePartialFromString(it->second.message);
      report.set_caller_text(text != nullptr ? text : "");
      const std::string bytes = report.SerializePartialAsString();
      const size_t body =
          it->second.cut >= 0 ? std::min(bytes.size(), static_cast<size_t>(it->second.cut)) : bytes.size();
      auto* out = new unsigned char[bytes.size() + 8]();
      uint8_t* end =
          google::protobuf::io::CodedOutputStream::WriteVarint32ToArray(static_cast<uint32_t>(bytes.size()), out);
      std::memcpy(end, bytes.data(), body);
      r.out.insert(out);
      *buffer = out;
      *length = static_cast<int>(end - out) + static_cast<int>(body);
      return 0;
    }
  }
  uint8_t* out = nullptr;
  int size = 0;
  // Nothing in the series: 0 with the outputs as they were.
  if (stats->GetStatsReports(series, text, &out, &size) != 0) return 0;
  *buffer = out;
  *length = size;
  return 0;
}

void QuvMedia_deletePbData(void* buffer) {
  QM_BEGIN("buffer:%p", buffer);
  Reports& r = R();
  bool hosts = false;
  {
    std::lock_guard<std::mutex> guard(r.lock);
    hosts = r.out.erase(buffer) != 0;
    if (hosts) delete[] static_cast<unsigned char*>(buffer);
  }
  if (!hosts) {
    // The collector frees only buffers it handed out.
    if (StatsCollector* stats = State().stats.load()) stats->DeletePbData(static_cast<uint8_t*>(buffer));
  }
  End(QM_AT, 0);
}

int QuvMedia_set_meida_pulvar_callback(QuvMediaPulvarCallback callback) {
  if (callback == nullptr) {
    ApiLine("%s:%d cb is NULL ", QM_AT);
    return -1;
  }
  g_pulvar_callback = callback;
  return 0;
}

void QuvMediaHost_SetStatsReport(int series, const void* message, int length, int cut) {
  Reports& r = R();
  std::lock_guard<std::mutex> guard(r.lock);
  if (message == nullptr || length < 0) {
    r.set.erase(series);
    return;
  }
  r.set[series] = SetReport{std::string(static_cast<const char*>(message), static_cast<size_t>(length)), cut};
}

int QuvMediaHost_ReportsOutstanding() {
  Reports& r = R();
  std::lock_guard<std::mutex> guard(r.lock);
  return static_cast<int>(r.out.size());
}

int QuvMediaHost_RaisePulvarEvent(int type, void* data) { return quvmedia::PulvarForwarder(type, data); }

}  // extern "C"
