// Statistics, in their least form: no packets are counted yet.
#include <cstring>

#include "QuvMediaEngine.h"
#include "QuvMediaLeast.h"

using namespace quvmedia;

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
  (void)buffer;
  (void)length;
  // The collector keeps no reports yet: none can be given out.
  QM_RETURN(kQuvMediaNoPart);
}

void QuvMedia_deletePbData(void* buffer) { QM_BEGIN("buffer:%p", buffer); }

}  // extern "C"
