// The fixed RTC configuration and the media engine's statistics, mapped.
#include <cmath>
#include <cstring>

#include <google/protobuf/io/coded_stream.h>

#include "Collectors.h"
#include "MediaStatisticsData.pb.h"
#include "QuvMedia.h"
#include "vantor_pulvar_common.pb.h"
#include "vantor_pulvar_rtc.pb.h"

namespace vantor_pulvar_reportor {
namespace {

// Copies a source field only when present; `cast` fixes the target type.
#define COPY_AS(cast, to, to_field, from, from_field) \
  if ((from).has_##from_field()) (to)->set_##to_field(cast((from).from_field()))
#define COPY(to, to_field, from, from_field) COPY_AS(, to, to_field, from, from_field)
#define COPY_U32(to, to_field, from, from_field) COPY_AS(static_cast<uint32_t>, to, to_field, from, from_field)
#define COPY_WHOLE(to, to_field, from, from_field) COPY_AS(std::trunc, to, to_field, from, from_field)

void MapAudioSender(const AudioSenderStatisticsInner& from, RtcStatistics_AudioSender* to) {
  COPY_U32(to, stat_13, from, ssrc);
  COPY(to, codec_name, from, codec_name);
  COPY(to, stat_6, from, rtt_ms);
  COPY(to, stat_14, from, jitter);
  COPY(to, stat_8, from, packets_sent);
  COPY(to, stat_7, from, fraction_lost);
  COPY(to, stat_9, from, echo_delay_median_ms);
  COPY(to, stat_10, from, echo_delay_std_ms);
  if (from.has_echo_return_loss()) to->set_stat_11_present(1);
  COPY(to, stat_12, from, echo_return_loss_enhancement);
  COPY(to, stat_5, from, audio_level);
}

void MapAudioReceiver(const AudioReceiverStatisticsInner& from, RtcStatistics_AudioReceiver* to) {
  COPY_U32(to, stat_19, from, ssrc);
  COPY(to, codec_name, from, codec_name);
  COPY(to, stat_18, from, bytes_received);
  COPY(to, stat_15, from, fraction_lost);
  COPY(to, stat_16, from, packets_lost);
  COPY(to, stat_6, from, delay_estimate_ms);
  COPY(to, stat_17, from, jitter_ms);
  COPY(to, stat_7, from, jitter_buffer_ms);
  COPY(to, stat_11, from, decoded_normal);
  COPY(to, stat_12, from, decoded_plc);
  COPY(to, stat_13, from, decoded_cng);
  COPY(to, stat_14, from, decoded_plc_cng);
  COPY_WHOLE(to, stat_8, from, preemptive_rate);
  COPY_WHOLE(to, stat_9, from, expand_rate);
  COPY_WHOLE(to, stat_10, from, speech_expand_rate);
  COPY(to, stat_5, from, audio_level);
}

void MapVideoSender(const VideoSenderStatisticsInner& from, RtcStatistics_VideoSender* to) {
  COPY_U32(to, channel_id, from, channel_id);
  COPY(to, codec_name, from, codec_name);
  COPY(to, stat_33, from, simulcast_streams);
  COPY(to, rtt_ms, from, rtt_ms);
  RtcStatistics_VideoSender_Stream* stream = to->add_stream();
  COPY_U32(stream, ssrc, from, ssrc);
  COPY(stream, transmit_bitrate, from, transmit_bitrate);
  COPY(stream, stat_13, from, retransmit_bitrate);
  COPY(stream, loss_percent, from, loss_percent);
  COPY_U32(stream, stat_18, from, nack_packets);
  COPY_U32(stream, stat_17, from, fir_packets);
  COPY_U32(stream, stat_19, from, nack_requests);
  COPY(to, stat_24, from, capture_width);
  COPY(to, stat_25, from, capture_height);
  COPY(to, stat_26, from, capture_frame_rate);
  COPY(to, stat_6, from, encoder_bitrate);
  COPY(to, frame_rate, from, frame_rate);
  COPY(to, width, from, width);
  COPY(to, height, from, height);
  COPY(to, stat_29, from, target_frame_rate);
  COPY(to, stat_30, from, codec_width);
  COPY(to, stat_31, from, codec_height);
  COPY(to, stat_34, from, codec_start_bitrate);
  COPY(to, stat_35, from, codec_min_bitrate);
  COPY(to, stat_36, from, codec_max_bitrate);
  COPY(to, stat_5, from, target_bitrate_bps);
  COPY(to, stat_38, from, figure_38);
  COPY(to, stat_7, from, figure_7);
  COPY(to, stat_8, from, figure_8);
}

void MapVideoReceiver(const VideoReceiverStatisticsInner& from, RtcStatistics_VideoReceiver* to) {
  COPY_U32(to, channel_id, from, channel_id);
  COPY(to, codec_name, from, codec_name);
  COPY_U32(to, ssrc, from, ssrc);
  COPY(to, transmit_bitrate, from, bitrate);
  COPY(to, loss_percent, from, loss_percent);
  COPY(to, stat_28, from, packets_lost);
  COPY(to, stat_17, from, payload_bytes_received);
  COPY(to, stat_18, from, packets_received);
  COPY(to, width, from, width);
  COPY(to, height, from, height);
  COPY(to, frame_rate, from, frame_rate);
  COPY(to, stat_10, from, figure_10);
  COPY(to, stat_11, from, decode_ms);
  COPY(to, stat_12, from, max_decode_ms);
  COPY(to, jitter, from, jitter_buffer_ms);
  COPY(to, stat_29, from, jitter);
  if (from.has_figure_13()) to->set_stat_13_present(1);
  COPY(to, stat_14, from, current_delay_ms);
  COPY(to, stat_15, from, render_delay_ms);
  COPY_U32(to, stat_20, from, nack_packets);
  COPY_U32(to, stat_19, from, fir_packets);
  COPY_U32(to, stat_21, from, nack_requests);
  COPY_U32(to, stat_22, from, unique_nack_requests);
}

#undef COPY_WHOLE
#undef COPY_U32
#undef COPY
#undef COPY_AS

}  // namespace

RtcConfigCollector::RtcConfigCollector() {
  name = "rtc_config_collector";
  type = Type_RtcConfig;
}

void RtcConfigCollector::Collect(char** buffer, int32_t* length) {
  RtcConfig config;
  RtcConfig_Audio* audio = config.mutable_audio();
  audio->set_echo_enabled(true);
  audio->set_agc_enabled(false);
  audio->set_echo_mode(RtcConfig_EcModes_kEcAecm);
  audio->set_aecm_mode(RtcConfig_AecmModes_kAecmQuietEarpieceOrHeadset);
  audio->set_ns_mode(RtcConfig_NsModes_kNsVeryHighSuppression);
  audio->set_ns_enabled(true);
  RtcConfig_Video* video = config.mutable_video();
  video->set_flag_1(true);
  video->set_flag_2(true);
  SerializeToBuffer(&config, buffer, length);
}

RtcStatisticsCollector::RtcStatisticsCollector() {
  name = "rtc_collector";
  type = Type_RtcStatistics;
}

void RtcStatisticsCollector::Collect(char** buffer, int32_t* length) {
  char caller[128] = {};
  void* report = nullptr;
  int report_length = 0;
  const int result = QuvMedia_getStatsReports(0, caller, &report, &report_length);
  if (result < 0 || report == nullptr) return;

  MediaStatisticsDataInner data;
  {
    google::protobuf::io::CodedInputStream input(static_cast<const uint8_t*>(report),
                                                 report_length > 0 ? report_length : 0);
    uint32_t size = 0;
    if (input.ReadVarint32(&size)) {
      const auto limit = input.PushLimit(static_cast<int>(size));
      // A truncated or malformed report keeps what was read before the fault.
      (void)data.MergePartialFromCodedStream(&input);
      input.PopLimit(limit);
    }
  }
  QuvMedia_deletePbData(report);

  RtcStatistics statistics;
  if (data.media_statistics_size() > 0) {
    const MediaStatisticsInner first = data.media_statistics(0);
    for (const auto& s : first.audio_sender()) MapAudioSender(s, statistics.add_audio_sender());
    for (const auto& s : first.audio_receiver()) MapAudioReceiver(s, statistics.add_audio_receiver());
    for (const auto& s : first.video_sender()) MapVideoSender(s, statistics.add_video_sender());
    for (const auto& s : first.video_receiver()) MapVideoReceiver(s, statistics.add_video_receiver());
  }
  SerializeToBuffer(&statistics, buffer, length);
}

}  // namespace vantor_pulvar_reportor
