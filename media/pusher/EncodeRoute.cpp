/*
 * Sends one frame to its encoder and moves the packets that come out to the muxer queue in use:
 * the backup's if there is a backup, else the push queue. Receiving goes on until the encoder
 * wants more input or has ended, so one call may route no packet or several. Video packets also
 * wake the capture side's pacing through the shared context.
 */
#include <cstdio>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

#include "CaptureThreads.h"
#include "EncoderThreads.h"
#include "PusherClock.h"

namespace nimboLivePusher {

EncoderTimings& EncoderTiming() {
  static EncoderTimings timings;
  return timings;
}

int EncodeAndRoute(RecordContext* context, LivePusher::RecordConfigOption& config, RecordOutputContext* out,
                   AVFrame* frame, bool isAudio, bool* produced) {
  const int index = isAudio ? out->audioStream : out->videoStream;
  AVCodecContext* enc = out->encoders[index];
  int ret = avcodec_send_frame(enc, frame);
  if (ret < 0) {
    fprintf(stderr, "Error sending the frame to the encoder %d\n", ret);
    return -1;
  }
  const std::shared_ptr<FrameQueue>& frames = isAudio ? out->audioFrames : out->videoFrames;
  for (;;) {
    PacketPtr pkt = WrapPacket(av_packet_alloc());
    if (!pkt) return AVERROR(ENOMEM);
    ret = avcodec_receive_packet(enc, pkt.get());
    if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) break;
    if (ret < 0) {
      fprintf(stderr, "Error encoding audio frame\n");
      break;
    }
    av_log(nullptr, AV_LOG_DEBUG,
           isAudio ? "encode output audio packet pts = %lld, size = %d\n" : "encode output video packet pts = %lld, size = %d\n",
           static_cast<long long>(pkt->pts), pkt->size);
    // Tested for each packet, so an abort takes effect in the middle of a long drain; the 0 tells
    // it apart from AVERROR(EAGAIN) and AVERROR_EOF.
    if (out->backupPackets->aborted.load() || (frames && frames->aborted())) {
      ret = 0;
      break;
    }
    if (produced) *produced = true;
    pkt->stream_index = index;
    if (!isAudio) {
      // The first video packet only sets the flag; signalling starts with the second.
      if (context->firstVideoPacket.load()) {
        SignalVideoPacing(context);
        av_log(nullptr, AV_LOG_DEBUG, "@2encode video thread got frame and send signal = %f(s)\n",
               RelativeTimeUs() / 1000000.0);
      } else {
        context->firstVideoPacket.exchange(1);
      }
      context->videoFramesEncoded++;
    }
    if (out->backup) {
      // Compared before the push: a queue exactly at the limit still takes one more packet, and
      // the next one gets -1802.
      if (out->backupPackets->size() > kMuxerQueueLimit) {
        av_log(nullptr, AV_LOG_ERROR, "encode output local_muxer_pkt_queue packet error\n");
        ret = -1802;
        break;
      }
      out->backupPackets->push(pkt);
    } else {
      if (out->pushPackets->size() > kMuxerQueueLimit) {
        av_log(nullptr, AV_LOG_ERROR, "encode output pusher_muxer_pkt_queue packet error\n");
        ret = -1802;
        break;
      }
      bool networkFailed;
      {
        std::lock_guard<std::mutex> lock(config.callbackLock);
        networkFailed = config.firstNetworkErrorCode != 0;
      }
      // After a network error the packet is dropped, but the loop goes on, so the encoder is still
      // emptied.
      if (!networkFailed) out->pushPackets->push(pkt);
    }
    av_log(nullptr, AV_LOG_DEBUG, "encode output audio packet finished \n");
  }
  return ret;
}

}  // namespace nimboLivePusher
