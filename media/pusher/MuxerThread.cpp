#include <cstring>
#include <thread>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include "EncoderThreads.h"
#include "PusherClock.h"
#include "PusherError.h"

namespace nimboLivePusher {
namespace {

std::string ErrorText(int ret) {
  char err[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(ret, err, sizeof(err));
  return err;
}

}  // namespace

void MuxerThread(LivePusher::RecordConfigOption* config, RecordContext* context, bool backup) {
  LivePusher::RecordConfigOption& c = *config;
  RecordOutputContext* out = context->output;
  const int module = backup ? LIVE_PUSHER_MODULE_BACKUP : LIVE_PUSHER_MODULE_NETWORK;
  AVFormatContext* ctx = backup ? out->backupOutput : out->output;
  const std::string target = backup ? out->backupPath : out->pushUrl;
  const std::string shown = UrlWithoutQuery(target);
  const std::shared_ptr<MuxerPacketQueue> queue = backup ? out->backupPackets : out->pushPackets;
  std::atomic<int64_t>& activity = backup ? out->backupActivityMs : out->pushActivityMs;
  const int64_t watchdogUs = EncoderTiming().muxerWatchdogUs;

  if (!ctx) return;
  activity = RelativeTimeMs();
  const int64_t startUs = RelativeTimeUs();
  bool noVideoYet = true;
  bool nothingWrittenYet = true;
  bool hasVideo = false, hasAudio = false;
  int64_t lastVideoUs = 0, lastAudioUs = 0;
  int64_t emptySinceUs = 0;
  int emptyPolls = 0;
  int ret = -1;

  if (!target.empty() && ctx) {
    AVDictionary* opts = nullptr;
    if (target.find("rtmp") != std::string::npos) {
      av_dict_set(&opts, "live", "1", AV_DICT_DONT_OVERWRITE);
      av_dict_set(&opts, "timeout", "10", AV_DICT_DONT_OVERWRITE);
    }
    av_dump_format(ctx, 0, shown.c_str(), 1);
    if (!(ctx->oformat->flags & AVFMT_NOFILE)) {
      ret = avio_open2(&ctx->pb, target.c_str(), AVIO_FLAG_WRITE, &ctx->interrupt_callback, nullptr);
      if (ret < 0) {
        av_log(nullptr, AV_LOG_ERROR, "Could not open output file '%s'", shown.c_str());
        SendEvent(c, module, LIVE_PUSHER_EVENT_ERROR, MapError(ret), 0, "Could not open output file %s\n",
                  shown.c_str());
        av_dict_free(&opts);
        av_log(nullptr, AV_LOG_WARNING, "Quit from muxer thread!\n");
        return;
      }
    }
    ret = avformat_write_header(ctx, &opts);
    av_dict_free(&opts);
    if (ret < 0) {
      av_log(nullptr, AV_LOG_ERROR, "Error occurred when opening output file\n");
      SendEvent(c, module, LIVE_PUSHER_EVENT_ERROR, MapError(ret), 0, "Error occurred when write header \n");
      av_log(nullptr, AV_LOG_WARNING, "Quit from muxer thread!\n");
      return;
    }
    ret = 0;
  }

  auto fail = [&](int code, const char* fmt) {
    char text[kDescriptionBytes];
    snprintf(text, sizeof(text), fmt, ErrorText(ret).c_str());
    av_log(nullptr, AV_LOG_ERROR, "%s", text);
    SendEvent(c, module, LIVE_PUSHER_EVENT_ERROR, code, 0, "%s", text);
  };

  for (;;) {
    const int waiting = queue->size();
    if (out->muxerStop.load() && (queue->aborted.load() || waiting == 0)) {
      av_log(nullptr, AV_LOG_WARNING, "muxer_media_thread abort time = %f(s)\n", RelativeTimeUs() / 1000000.0);
      break;
    }
    const int64_t now = RelativeTimeUs();
    if (waiting == 0) {
      if (emptyPolls == 0) emptySinceUs = now;
      if (now - emptySinceUs > watchdogUs) {
        if (backup) RecordAbortAll(context);
        SendEvent(c, module, LIVE_PUSHER_EVENT_ERROR, -1800, 0, "wait muxer timeout");
        break;
      }
      std::this_thread::sleep_for(EncoderTiming().muxerIdleSleep);
      av_log(nullptr, AV_LOG_DEBUG, "muxer_media_thread empty = %f(s)\n", RelativeTimeUs() / 1000000.0);
      emptyPolls++;
      continue;
    }
    emptyPolls = 0;
    if (noVideoYet && now - startUs > watchdogUs) {
      fail(-1800, "Muxer output first video timeout error,  %s\n");
      break;
    }
    if (!noVideoYet && hasVideo && now - lastVideoUs > watchdogUs) {
      fail(-1800, "Muxer output video timeout error,  %s\n");
      break;
    }
    if (nothingWrittenYet && now - startUs > watchdogUs) {
      fail(-1801, "Muxer output first audio timeout error,  %s\n");
      break;
    }
    if (!nothingWrittenYet && hasAudio && now - lastAudioUs > watchdogUs) {
      fail(-1801, "Muxer output audio timeout error,  %s\n");
      break;
    }

    PacketPtr pkt = queue->pop_front();
    if (!pkt) continue;
    const int index = pkt->stream_index;
    if (index < 0 || index >= static_cast<int>(ctx->nb_streams)) continue;
    AVCodecContext* enc = out->encoders[index];
    AVStream* st = ctx->streams[index];
    av_log(nullptr, AV_LOG_DEBUG, "av_interleaved_write_frame %d pkt pts = %lld, codec timebase = %f, stream timebase = %f, %lld\n",
           index, static_cast<long long>(pkt->pts), av_q2d(enc->time_base), av_q2d(st->time_base),
           static_cast<long long>(pkt->dts));
    activity = RelativeTimeMs();
    // The write takes the packet's reference; the backup keeps its own
    // unconverted packet for the push muxer.
    AVPacket* toWrite = av_packet_clone(pkt.get());
    if (!toWrite) {
      ret = AVERROR(ENOMEM);
    } else {
      av_packet_rescale_ts(toWrite, enc->time_base, st->time_base);
      ret = av_interleaved_write_frame(ctx, toWrite);
      av_packet_free(&toWrite);
    }
    if (ret < 0) {
      const std::string err = ErrorText(ret);
      av_log(nullptr, AV_LOG_ERROR, "av_interleaved_write_frame index = %d error, %s\n", index, err.c_str());
      if (backup) RecordAbortAll(context);
      SendEvent(c, module, LIVE_PUSHER_EVENT_ERROR, MapError(ret), 0, "%s", err.c_str());
      av_log(nullptr, AV_LOG_WARNING, "Quit from muxer thread!\n");
      return;
    }
    const int64_t written = RelativeTimeUs();
    const bool isVideo = index == out->videoStream;
    if (nothingWrittenYet) {
      nothingWrittenYet = false;
      if (!isVideo) {
        hasAudio = true;
        lastAudioUs = written;
      }
    } else if (isVideo) {
      hasVideo = true;
      noVideoYet = false;
      lastVideoUs = written;
    } else {
      hasAudio = true;
      lastAudioUs = written;
    }
    if (backup) {
      if (out->pushPackets->size() > kMuxerQueueLimit) {
        av_log(nullptr, AV_LOG_ERROR, "Network bandwidth below the guide\n");
        SendEvent(c, LIVE_PUSHER_MODULE_BACKUP, LIVE_PUSHER_EVENT_ERROR, -1802, 0, "Network bandwidth below the guide!!!");
        break;
      }
      bool networkFailed;
      {
        std::lock_guard<std::mutex> lock(c.callbackLock);
        networkFailed = c.firstNetworkErrorCode != 0;
      }
      if (!networkFailed) out->pushPackets->push(pkt);
    }
  }
  if (ret == 0) {
    activity = RelativeTimeMs();
    ret = av_write_trailer(ctx);
    av_log(nullptr, AV_LOG_WARNING, "av_write_trailer return %d\n", ret);
  }
  av_log(nullptr, AV_LOG_WARNING, "Quit from muxer thread!\n");
}

}  // namespace nimboLivePusher
