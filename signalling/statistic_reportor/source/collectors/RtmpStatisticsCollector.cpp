// RTMP playback statistics and the kit's log events, as the kit reports
// them.
#include "Collectors.h"
#include "CollectorController.h"
#include "pulvar/KitRecordRelay.h"
#include "vantor_pulvar_common.pb.h"
#include "vantor_pulvar_rtmp.pb.h"

namespace vantor_pulvar_reportor {

// Turns the playback statistics and log events handed over by the relay into serialized protobuf
// messages and offers them to the controller's sink. The constructor registers two callbacks that
// capture this, so the destructor has to remove them with the token it got. Each handler fills one
// message, serializes it into a buffer and leaves that buffer to Deliver.
RtmpStatisticsCollector::RtmpStatisticsCollector() {
  name = "rtmp_collector";
  type = Type_RtmpStatistics;
  relay_token_ = pulvarsdk::KitRecordRelay::Add(
      [this](morva_media_kit::MorvaPlayerStatistics& statistics) { HandlePlayerStatistics(statistics); },
      [this](morva_media_kit::MorvaEventTracking event) { HandleEventTracking(event); });
}

RtmpStatisticsCollector::~RtmpStatisticsCollector() { pulvarsdk::KitRecordRelay::Remove(relay_token_); }

// Answers with no data: records are pushed through Deliver as they arrive, not polled.
void RtmpStatisticsCollector::Collect(char** buffer, int32_t* length) {
  *buffer = nullptr;
  *length = 0;
}

// Takes ownership of buffer, which must come from new[] or be null.
void RtmpStatisticsCollector::Deliver(char* buffer, int32_t length, int32_t payload_type) {
  // Results of zero or one byte are dropped, as is a record that arrives while there is no
  // controller or sink.
  if (buffer != nullptr && length > 1 && controller != nullptr && controller->sink() != nullptr) {
    controller->sink()->OnCollectorData(buffer, length, payload_type);
  }
  // Runs on every path, so the sink can read the bytes only during OnCollectorData.
  delete[] buffer;
}

void RtmpStatisticsCollector::HandlePlayerStatistics(morva_media_kit::MorvaPlayerStatistics& s) {
  RtmpStatistics statistics;
  RtmpStatistics_Receiver* receiver = statistics.add_receiver();
  receiver->set_stream_id(s.streamId);
  receiver->set_audio_bps(s.audioBps);
  receiver->set_video_bps(s.videoBps);
  receiver->set_video_width(s.videoWidth);
  receiver->set_video_height(s.videoHeight);
  receiver->set_video_decode_framerate(s.videoDecodeFramerate);
  receiver->set_video_render_framerate(s.videoRenderFramerate);
  receiver->set_spare_9(0);
  receiver->set_stream_sync_time(s.syncTime);
  receiver->set_audio_samplerate(static_cast<int64_t>(s.audioSamplerate));
  char* buffer = nullptr;
  int32_t length = 0;
  SerializeToBuffer(&statistics, &buffer, &length);
  Deliver(buffer, length, Type_RtmpStatistics);
}

void RtmpStatisticsCollector::HandleEventTracking(morva_media_kit::MorvaEventTracking event) {
  // The bounds belong to the upper range: 2000999 is morva_common, 2001000 morva_ffplay, 2002000
  // morva_rtmp.
  const char* category = event.code < 2001000 ? "morva_common" : event.code < 2002000 ? "morva_ffplay" : "morva_rtmp";
  LogEvent log;
  log.set_category(category);
  log.set_level(0);
  // A protobuf string setter must not get a null pointer, so null becomes empty text.
  log.set_function(event.source != nullptr ? event.source : "");
  log.set_line(event.kind);
  log.set_code(event.code);
  log.set_extra(event.message != nullptr ? event.message : "");
  char* buffer = nullptr;
  int32_t length = 0;
  SerializeToBuffer(&log, &buffer, &length);
  Deliver(buffer, length, Type_LogEvent);
}

}  // namespace vantor_pulvar_reportor
