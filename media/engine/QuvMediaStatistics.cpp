// Statistics, in their least form: no packets are counted yet; the reports
// the collector hands out are the ones the host set per series.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include <google/protobuf/io/coded_stream.h>

#include "MediaStatisticsData.pb.h"

#include "QuvMediaEngine.h"
#include "QuvMediaLeast.h"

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

}  // namespace

namespace quvmedia {

int PulvarForwarder(int type, void* data) {
  const QuvMediaPulvarCallback callback = g_pulvar_callback.load();
  return callback != nullptr ? callback(type, data) : -1;
}

}  // namespace quvmedia

extern "C" {

int QuvMedia_get_media_statistics(int channel, bool video, void* statistics) {
  QM_BEGIN("channel:%d, video:%d", channel, video);
  if (channel == -1) QM_RETURN(-1);
  if (!(video ? VideoReady(QM_AT) : VoiceReady(QM_AT))) return kQuvMediaNotInitialised;
  bool exists = false;
  if (video) {
    exists = VideoChannelExists(channel);
  } else {
    exists = VoiceChannelExists(channel);
  }
  if (!exists || statistics == nullptr) QM_RETURN(-1);
  std::memset(statistics, 0, 36);
  QM_RETURN(0);
}

int QuvMedia_get_network_statistic(int audio_channel, int video_channel, int64_t* elapsed, uint64_t* total2,
                                   uint64_t* total3, uint64_t* total4, uint64_t* total5) {
  QM_BEGIN("audio channel:%d, video channel:%d", audio_channel, video_channel);
  if (!VoiceReady(QM_AT) || !VideoReady(QM_AT)) return kQuvMediaNotInitialised;
  if (elapsed != nullptr) *elapsed = 0;
  for (uint64_t* p : {total2, total3, total4, total5}) {
    if (p != nullptr) *p = 0;
  }
  QM_RETURN(0);
}

int QuvMedia_getStatsReports(int series, const char* text, void** buffer, int* length) {
  QM_BEGIN("series:%d, text:%s", series, Txt(text));
  if (State().stats.load() == nullptr) QM_RETURN(kQuvMediaNoPart);
  if (buffer == nullptr || length == nullptr) QM_RETURN(-1);
  Reports& r = R();
  std::lock_guard<std::mutex> guard(r.lock);
  const auto it = r.set.find(series);
  if (it == r.set.end()) QM_RETURN(0);  // this series is idle
  MediaStatisticsDataInner report;
  report.ParsePartialFromString(it->second.message);
  report.set_caller_text(text != nullptr ? text : "");
  const std::string bytes = report.SerializePartialAsString();
  const size_t body = it->second.cut >= 0 ? std::min(bytes.size(), static_cast<size_t>(it->second.cut)) : bytes.size();
  auto* out = new unsigned char[bytes.size() + 8]();
  uint8_t* end = google::protobuf::io::CodedOutputStream::WriteVarint32ToArray(static_cast<uint32_t>(bytes.size()), out);
  std::memcpy(end, bytes.data(), body);
  r.out.insert(out);
  *buffer = out;
  *length = static_cast<int>(end - out) + static_cast<int>(body);
  QM_RETURN(0);
}

void QuvMedia_deletePbData(void* buffer) {
  QM_BEGIN("buffer:%p", buffer);
  Reports& r = R();
  {
    std::lock_guard<std::mutex> guard(r.lock);
    if (r.out.erase(buffer) != 0) delete[] static_cast<unsigned char*>(buffer);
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
