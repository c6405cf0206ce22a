#pragma once
// Channels of the media engine on 127.0.0.1 whose statistics the engine's
// collector reports, for the signalling SDK's tests of what it makes of
// those reports: a voice sender with a chosen SSRC, a video sender with a
// chosen codec and a video receiver. The engines must be initialised
// (QuvMedia_init_audio, QuvMedia_init_video for video); the channels stop
// and go with the object.

#include <strings.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <google/protobuf/io/coded_stream.h>

#include "MediaStatisticsData.pb.h"
#include "QuvMedia.h"
#include "qortest_free_port.h"

namespace qortest {

class EngineReportChannels {
 public:
  EngineReportChannels() = default;
  EngineReportChannels(const EngineReportChannels&) = delete;
  EngineReportChannels& operator=(const EngineReportChannels&) = delete;
  ~EngineReportChannels() {
    for (int c : audio_) {
      QuvMedia_audio_stop_send(c);
      QuvMedia_delete_channel(&c, false);
    }
    for (int c : videoSend_) {
      QuvMedia_video_stop_send(c);
      QuvMedia_delete_channel(&c, true);
    }
    for (int c : videoReceive_) {
      QuvMedia_video_stop_receive(c);
      QuvMedia_delete_channel(&c, true);
    }
  }

  // A voice channel sending to a port nobody reads; -1 on failure.
  int AudioSender(unsigned ssrc) {
    int c = -1;
    if (QuvMedia_audio_create_channel(&c, false) != 0 || c < 0) return -1;
    audio_.push_back(c);
    uint16_t rtcp = 0;
    const uint16_t rtp = FreeUdpPort(&rtcp);
    if (QuvMedia_set_local_receiver(c, rtp, rtcp, false) != 0 ||
        QuvMedia_audio_set_send_destination(c, FreeUdpPort(), "127.0.0.1", 0, 0, "127.0.0.1") != 0 ||
        QuvMedia_audio_set_ssrc(c, ssrc, 0) != 0 || QuvMedia_audio_start_send(c) != 0) {
      return -1;
    }
    return c;
  }

  // A video channel with send codec `codec` ("VP8" or "H264") sending to a
  // port nobody reads; -1 on failure.
  int VideoSender(const char* codec) {
    int c = -1;
    if (QuvMedia_audio_create_channel(&c, true) != 0 || c < 0) return -1;
    videoSend_.push_back(c);
    QuvMediaVideoCodec settings = Codec(codec);
    uint16_t rtcp = 0;
    const uint16_t rtp = FreeUdpPort(&rtcp);
    const uint16_t to = FreeUdpPort();
    if (QuvMedia_set_send_codec_video(c, &settings) != 0 || QuvMedia_video_set_local_receiver(c, rtp, rtcp, false) != 0 ||
        QuvMedia_video_set_send_destination(c, "127.0.0.1", to, "127.0.0.1", to + 1) != 0 ||
        QuvMedia_video_start_send(c) != 0) {
      return -1;
    }
    return c;
  }

  // A video channel receiving `codec` on a free port, with a remote SSRC
  // asked for (which registers it with the collector); -1 on failure.
  int VideoReceiver(const char* codec) {
    int c = -1;
    if (QuvMedia_audio_create_channel(&c, true) != 0 || c < 0) return -1;
    videoReceive_.push_back(c);
    QuvMediaVideoCodec settings = Codec(codec);
    uint16_t rtcp = 0;
    const uint16_t rtp = FreeUdpPort(&rtcp);
    if (QuvMedia_set_receive_codec_video(c, &settings) != 0 || QuvMedia_video_set_local_receiver(c, rtp, rtcp, false) != 0 ||
        QuvMedia_video_start_receive(c) != 0) {
      return -1;
    }
    QuvMedia_video_request_remote_ssrc(c, 0x5EC0DE);
    return c;
  }

  // The collector's report of `series` as the engine hands it out; false
  // while it has none or it does not decode.
  static bool Report(int series, MediaStatisticsDataInner* out) {
    void* buffer = nullptr;
    int length = 0;
    if (QuvMedia_getStatsReports(series, "", &buffer, &length) != 0 || buffer == nullptr) return false;
    google::protobuf::io::CodedInputStream in(static_cast<const uint8_t*>(buffer), length);
    uint32_t size = 0;
    bool ok = in.ReadVarint32(&size);
    std::string body;
    ok = ok && in.ReadString(&body, static_cast<int>(size)) && out->ParseFromString(body);
    QuvMedia_deletePbData(buffer);
    return ok;
  }

  // Waits until the report of `series` satisfies `done` (the collector
  // samples once a second); false after a generous limit.
  static bool WaitForReport(int series, const std::function<bool(const MediaStatisticsDataInner&)>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until) {
      MediaStatisticsDataInner report;
      if (Report(series, &report) && done(report)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

 private:
  // The engine's own record of the codec, at 320x240.
  static QuvMediaVideoCodec Codec(const char* name) {
    std::vector<QuvMediaVideoCodec> all(static_cast<size_t>(std::max(0, QuvMedia_num_of_supported_codecs_video())));
    QuvMediaVideoCodec codec{};
    if (!all.empty() && QuvMedia_get_supported_codecs_video(all.data()) == 0) {
      for (const QuvMediaVideoCodec& c : all) {
        if (strcasecmp(c.plName, name) == 0) codec = c;
      }
    }
    codec.width = 320;
    codec.height = 240;
    return codec;
  }

  std::vector<int> audio_, videoSend_, videoReceive_;
};

}  // namespace qortest
