// Statistics: per-channel records and traffic totals from the channels,
// and the statistics collector's reports.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <ctime>
#include <string>

#include "QuvMediaEngine.h"
#include "QuvMediaLeast.h"
#include "StatsCollector.h"

using namespace quvmedia;

namespace {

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
        record.extendedMax = r.extendedHighestSeq;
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
  // The collector frees only buffers it handed out.
  if (StatsCollector* stats = State().stats.load()) stats->DeletePbData(static_cast<uint8_t*>(buffer));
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

int QuvMediaHost_ReportsOutstanding() {
  StatsCollector* stats = State().stats.load();
  return stats != nullptr ? static_cast<int>(stats->BuffersOutstanding()) : 0;
}

int QuvMediaHost_RaisePulvarEvent(int type, void* data) { return quvmedia::PulvarForwarder(type, data); }

}  // extern "C"
