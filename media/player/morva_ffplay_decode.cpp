// The FFmpeg-based player's decoders, frame rings, clocks and audio
// conversion.
#include <cmath>
#include <cstring>

#include "morva_ffplay.h"
#include "webrtc/h264_coder.h"
#include "webrtc/morva_logging.h"

extern "C" {
#include <libavutil/time.h>
}

namespace morva_media_kit {
namespace ffplay {
namespace {

// The context is handed over here and decoder_destroy frees it later. A pkt_serial of -1 makes the
// first packet with another serial count as a change, so decode_step flushes the codec and seeds
// next_pts from start_pts. Because start_pts is reset here, any override must come after this
// call.
void decoder_init(decoder_ctx* d, AVCodecContext* avctx, packet_fifo* queue, std::condition_variable_any* empty) {
  d->pkt = av_packet_alloc();
  d->avctx = avctx;
  d->queue = queue;
  d->empty_queue_cond = empty;
  d->start_pts = AV_NOPTS_VALUE;
  d->pkt_serial = -1;
  d->finished = 0;
  d->packet_pending = 0;
}

// The decoding thread uses both the packet and the codec context, so decoder_abort has to join it
// first.
void decoder_destroy(decoder_ctx* d) {
  av_packet_free(&d->pkt);
  avcodec_free_context(&d->avctx);
}

// The order matters: aborting the queue gives a thread waiting for a free slot a reason to leave,
// the signal wakes it to see that, and only after the join are the leftover packets flushed with
// no decoder reading them.
void decoder_abort(decoder_ctx* d, frame_ring* fq) {
  packet_fifo_abort(d->queue);
  frame_ring_signal(fq);
  if (d->thread.joinable()) d->thread.join();
  packet_fifo_flush(d->queue);
}

// Drops the data a slot holds but keeps the AVFrame shell, which the ring reuses until
// frame_ring_destroy.
void slot_unref(frame_slot* vp) {
  av_frame_unref(vp->frame);
  avsubtitle_free(&vp->sub);
}

// Blocks while the ring is full; null means the packet queue was aborted. The slot is filled
// outside the lock, which works with a single writer per ring, since readers can't reach it until
// frame_ring_push raises size.
frame_slot* frame_ring_peek_writable(frame_ring* f) {
  std::unique_lock<std::mutex> guard(f->mutex);
  f->cond.wait(guard, [&] { return f->size < f->max_size || f->pktq->aborted; });
  if (f->pktq->aborted) return nullptr;
  return &f->queue[f->windex];
}

// Never waits: null means no unshown frame or an aborted queue. The offset rindex_shown skips a
// frame that was already shown and is only being kept.
frame_slot* frame_ring_peek_readable(frame_ring* f) {
  std::lock_guard<std::mutex> guard(f->mutex);
  if (f->size - f->rindex_shown <= 0 || f->pktq->aborted) return nullptr;
  return &f->queue[(f->rindex + f->rindex_shown) % f->max_size];
}

// Call it after the slot is completely filled. Only the writer moves windex, so that happens
// outside the lock; raising size under the lock is what publishes the slot.
void frame_ring_push(frame_ring* f) {
  if (++f->windex == f->max_size) f->windex = 0;
  std::lock_guard<std::mutex> guard(f->mutex);
  f->size++;
  f->cond.notify_all();
}

int queue_serial(packet_fifo* q) {
  std::lock_guard<std::mutex> guard(*q->mutex);
  return q->serial;
}

int queue_packets(packet_fifo* q) {
  std::lock_guard<std::mutex> guard(*q->mutex);
  return q->packets;
}

// The trimming rule; true when the frame is to be kept.
bool pass_trim(_VideoState* is, std::atomic<int>& trim, double pts, bool subtitle) {
  // A trim of 0 means this stream has reached the target, and from then on every frame passes
  // until the flag is set again.
  if (!is->trim_on || trim == 0) return true;
  // Without a time the frame can't be compared with the target, so it is dropped while trimming is
  // active.
  if (std::isnan(pts)) return false;
  const double target = is->trim_target;
  if (pts < target) {
    trim = 1;
    return false;
  }
  // In state 2 a subtitle past the target is dropped and the state stays. With a target of 10, one
  // at 12 is dropped, one at 8 moves the state to 1, and one at 11 is then kept and ends the
  // trimming. Audio or video at 12 would be kept at once.
  if (subtitle && trim == 2 && pts > target) return false;
  trim = 0;
  return true;
}

void fill_cache(_VideoState* is, packet_fifo* q, AVStream* st, cache_stats* c) {
  int64_t duration;
  {
    // The three totals are read under one lock so that they describe the same moment.
    std::lock_guard<std::mutex> guard(*q->mutex);
    c->bytes = q->bytes;
    c->packets = q->packets;
    duration = q->duration;
  }
  // Converts ticks to milliseconds: 180000 ticks at 1/90000 become 2000. Without a usable time
  // base the previous duration stays.
  if (st != nullptr && st->time_base.num > 0 && st->time_base.den > 0) {
    c->duration = static_cast<int64_t>(duration * av_q2d(st->time_base) * 1000);
  }
  MORVA_LOG(LS_VERBOSE, is->player_id) << "queue cache->duration: " << c->duration.load()
                                       << "cache->bytes: " << c->bytes.load() << "cache->packets: " << c->packets.load();
}

// Returns 1 with a frame or subtitle, 0 at the end of the stream and -1 on abort. It drains the
// codec before feeding it another packet, and repeats until one of these results is reached.
int decode_step(_VideoState* is, decoder_ctx* d, AVFrame* frame, AVSubtitle* sub) {
  int ret = AVERROR(EAGAIN);
  for (;;) {
    // Output is drained only while the codec's serial matches the queue's; after a serial change,
    // what the codec still holds belongs to the old position.
    if (d->queue->serial == d->pkt_serial) {
      do {
        if (d->queue->aborted) return -1;
        switch (d->avctx->codec_type) {
          case AVMEDIA_TYPE_VIDEO:
            ret = avcodec_receive_frame(d->avctx, frame);
            if (ret >= 0) frame->pts = frame->best_effort_timestamp;
            break;
          case AVMEDIA_TYPE_AUDIO:
            ret = avcodec_receive_frame(d->avctx, frame);
            if (ret >= 0) {
              AVRational tb{1, frame->sample_rate};
              // Audio times are rescaled to one tick per sample: 90000 at 1/90000 becomes 48000 at
              // 48 kHz. A frame without a time takes the end of the previous one, so after 1024
              // samples the next would start at 49024.
              if (frame->pts != AV_NOPTS_VALUE) {
                frame->pts = av_rescale_q(frame->pts, d->avctx->pkt_timebase, tb);
              } else if (d->next_pts != AV_NOPTS_VALUE) {
                frame->pts = av_rescale_q(d->next_pts, d->next_pts_tb, tb);
              }
              if (frame->pts != AV_NOPTS_VALUE) {
                d->next_pts = frame->pts + frame->nb_samples;
                d->next_pts_tb = tb;
              }
            }
            break;
          // For subtitles ret is still EAGAIN here, so the inner loop ends at once and the packet
          // path below does the decoding.
          default:
            break;
        }
        // Storing the serial in finished marks this serial as fully drained. A codec that has
        // reported the end accepts no more packets until it is flushed.
        if (ret == AVERROR_EOF) {
          d->finished = d->pkt_serial;
          avcodec_flush_buffers(d->avctx);
          return 0;
        }
        if (ret >= 0) return 1;
      } while (ret != AVERROR(EAGAIN));
    }
    do {
      // An empty queue wakes the thread waiting on this condition before the decoder asks for its
      // next packet.
      if (queue_packets(d->queue) == 0) d->empty_queue_cond->notify_all();
      // The packet kept from the previous round is still in d->pkt and must be sent again before
      // another is taken.
      if (d->packet_pending) {
        d->packet_pending = 0;
      } else {
        const int old_serial = d->pkt_serial;
        if (packet_fifo_take(is, d->queue, d->pkt, 1, &d->pkt_serial, d->finished) < 0) return -1;
        // A new serial means the stream is no longer continuous: old reference pictures and the
        // predicted audio time must not carry over.
        if (old_serial != d->pkt_serial) {
          avcodec_flush_buffers(d->avctx);
          d->finished = 0;
          d->next_pts = d->start_pts;
          d->next_pts_tb = d->start_pts_tb;
        }
      }
      // Packets from an outdated serial are released and the next one is taken, until the serials
      // agree.
      if (d->queue->serial == d->pkt_serial) break;
      av_packet_unref(d->pkt);
    } while (true);

    // The marker holds no media. It resets the codec and the time prediction, then the loop goes
    // on to the next packet.
    if (is_flush_marker(d->pkt)) {
      avcodec_flush_buffers(d->avctx);
      d->finished = 0;
      d->next_pts = d->start_pts;
      d->next_pts_tb = d->start_pts_tb;
      d->pkt->data = nullptr;
      av_packet_unref(d->pkt);
      continue;
    }
    if (d->avctx->codec_type == AVMEDIA_TYPE_SUBTITLE) {
      int got = 0;
      ret = avcodec_decode_subtitle2(d->avctx, sub, &got, d->pkt);
      if (ret < 0) {
        ret = AVERROR(EAGAIN);
      } else {
        // A packet without data drains the subtitle decoder. While it still yields output the
        // packet stays pending for the next call; once it yields nothing the result becomes end of
        // stream.
        if (got && !d->pkt->data) d->packet_pending = 1;
        ret = got ? 0 : (d->pkt->data ? AVERROR(EAGAIN) : AVERROR_EOF);
      }
      ++is->packets_fed;
      if (!d->packet_pending) av_packet_unref(d->pkt);
      if (ret == 0) return 1;
      if (ret == AVERROR_EOF) {
        d->finished = d->pkt_serial;
        return 0;
      }
      continue;
    }
    // Only EAGAIN keeps the packet for another attempt. After any other result, errors included,
    // it is released.
    if (avcodec_send_packet(d->avctx, d->pkt) == AVERROR(EAGAIN)) {
      MORVA_LOG_CODE(LS_ERROR, is->player_id, 2001010)
          << "Receive_frame and send_packet both returned EAGAIN, which is an API violation.";
      d->packet_pending = 1;
    } else {
      av_packet_unref(d->pkt);
    }
    ++is->packets_fed;
  }
}

void audio_decoder(_VideoState* is) {
  AVFrame* frame = av_frame_alloc();
  if (frame == nullptr) return;
  int got;
  do {
    fill_cache(is, &is->audio_packets, is->audio_stream, &is->audio_cache);
    if ((got = decode_step(is, &is->auddec, frame, nullptr)) < 0) break;
    if (got) {
      ++is->audio_frames_decoded;
      const AVRational tb{1, frame->sample_rate};
      // decode_step has already rescaled the time to 1/sample_rate, so the stream's own time base
      // would be wrong here.
      const double pts = frame->pts == AV_NOPTS_VALUE ? NAN : frame->pts * av_q2d(tb);
      // A trimmed frame needs no unref, because avcodec_receive_frame releases the old contents
      // before writing new ones.
      if (!pass_trim(is, is->audio_trim, pts, false)) continue;
      frame_slot* af = frame_ring_peek_writable(&is->sampq);
      if (af == nullptr) break;
      af->pts = pts;
      af->pos = frame->pkt_pos;
      af->serial = is->auddec.pkt_serial;
      af->duration = av_q2d(AVRational{frame->nb_samples, frame->sample_rate});
      // Moving the reference avoids a copy and leaves the local frame blank for the next round.
      av_frame_move_ref(af->frame, frame);
      frame_ring_push(&is->sampq);
    }
  } while (got >= 0 || got == AVERROR(EAGAIN) || got == AVERROR_EOF);
  av_frame_free(&frame);
}

void video_decoder(_VideoState* is) {
  AVFrame* frame = av_frame_alloc();
  if (frame == nullptr) return;
  const AVRational tb = is->video_stream->time_base;
  const AVRational frame_rate = av_guess_frame_rate(is->input, is->video_stream, nullptr);
  for (;;) {
    fill_cache(is, &is->video_packets, is->video_stream, &is->video_cache);
    const int got = decode_step(is, &is->viddec, frame, nullptr);
    if (got < 0) break;
    if (!got) {
      ++is->empty_video_decodes;
      continue;
    }
    ++is->pictures_decoded;
    const double pts = frame->pts == AV_NOPTS_VALUE ? NAN : frame->pts * av_q2d(tb);
    frame->sample_aspect_ratio = av_guess_sample_aspect_ratio(is->input, is->video_stream, frame);
    if (frame->pts != AV_NOPTS_VALUE) {
      // Drops a picture that is already late, before it takes up a slot. With a picture at 5.00
      // and the master at 5.20, diff is -0.20, and it goes if that is within kNoSyncThreshold, the
      // video clock has the same serial and more packets are queued. The last condition keeps the
      // final picture from being dropped. A NaN clock drops nothing.
      const double diff = pts - master_clock(is);
      if (!std::isnan(diff) && std::fabs(diff) < kNoSyncThreshold && diff < 0 &&
          is->viddec.pkt_serial == is->vidclk.serial && queue_packets(&is->video_packets)) {
        ++is->empty_video_decodes;
        av_frame_unref(frame);
        continue;
      }
    }
    // The duration is the inverse of the frame rate: 25/1 gives 0.04 seconds. An unknown rate
    // gives 0.
    const double duration = frame_rate.num && frame_rate.den ? av_q2d(AVRational{frame_rate.den, frame_rate.num}) : 0;
    if (!pass_trim(is, is->video_trim, pts, false)) {
      av_frame_unref(frame);
      continue;
    }
    frame_slot* vp = frame_ring_peek_writable(&is->pictq);
    if (vp == nullptr) break;
    vp->sar = frame->sample_aspect_ratio;
    vp->delivered = 0;
    vp->width = frame->width;
    vp->height = frame->height;
    vp->format = frame->format;
    vp->pts = pts;
    vp->duration = duration;
    vp->pos = frame->pkt_pos;
    vp->serial = is->viddec.pkt_serial;
    av_frame_move_ref(vp->frame, frame);
    frame_ring_push(&is->pictq);
  }
  av_frame_free(&frame);
}

void subtitle_decoder(_VideoState* is) {
  for (;;) {
    // The slot is claimed before decoding because decode_step writes straight into its subtitle.
    // If nothing is pushed, the next round gets the same slot.
    frame_slot* sp = frame_ring_peek_writable(&is->subpq);
    if (sp == nullptr) return;
    const int got = decode_step(is, &is->subdec, nullptr, &sp->sub);
    if (got < 0) return;
    // Format 0 is bitmap subtitles; text ones are decoded and then freed. AVSubtitle times are in
    // microseconds, so 2500000 becomes 2.5.
    if (got && sp->sub.format == 0) {
      const double pts = sp->sub.pts != AV_NOPTS_VALUE ? sp->sub.pts / static_cast<double>(AV_TIME_BASE) : 0;
      sp->pts = pts;
      sp->serial = is->subdec.pkt_serial;
      sp->width = is->subdec.avctx->width;
      sp->height = is->subdec.avctx->height;
      sp->delivered = 0;
      if (!pass_trim(is, is->subtitle_trim, pts, true)) {
        // The slot was never pushed, so frame_ring_next won't release this subtitle; it must be
        // freed before the slot is decoded into again.
        avsubtitle_free(&sp->sub);
        continue;
      }
      frame_ring_push(&is->subpq);
    } else if (got) {
      avsubtitle_free(&sp->sub);
    }
  }
}

void report_error(_VideoState* is, int code, const char* text) {
  MORVA_LOG_CODE(LS_ERROR, is->player_id, code) << text;
  report(is, 0, code, text);
}

}  // namespace

// The starting point is arbitrary, so only differences between two readings mean anything.
double now_seconds() { return av_gettime_relative() / 1000000.0; }

int frame_ring_init(frame_ring* f, packet_fifo* pktq, int max_size, int keep_last) {
  f->pktq = pktq;
  f->max_size = std::min(max_size, kMaxRing);
  f->keep_last = !!keep_last;
  for (int i = 0; i < f->max_size; i++) {
    // On failure the frames allocated so far stay in place; frame_ring_destroy frees them and
    // skips the null slots.
    if (!(f->queue[i].frame = av_frame_alloc())) return AVERROR(ENOMEM);
  }
  return 0;
}

void frame_ring_destroy(frame_ring* f) {
  for (int i = 0; i < f->max_size; i++) {
    if (f->queue[i].frame == nullptr) continue;
    slot_unref(&f->queue[i]);
    av_frame_free(&f->queue[i].frame);
  }
}

// Taking the lock keeps the wake-up from falling between a writer's check of the abort flag and
// its going to sleep.
void frame_ring_signal(frame_ring* f) {
  std::lock_guard<std::mutex> guard(f->mutex);
  f->cond.notify_all();
}

// Neither this nor the next two check that the slot holds a frame; frame_ring_remaining tells how
// many unshown ones there are. With rindex 2, rindex_shown 1 and three slots, this gives slot 0.
frame_slot* frame_ring_peek(frame_ring* f) { return &f->queue[(f->rindex + f->rindex_shown) % f->max_size]; }
frame_slot* frame_ring_peek_next(frame_ring* f) {
  return &f->queue[(f->rindex + f->rindex_shown + 1) % f->max_size];
}
frame_slot* frame_ring_peek_last(frame_ring* f) { return &f->queue[f->rindex]; }

void frame_ring_next(frame_ring* f) {
  // With keep_last the first call only marks the frame as shown. It stays at rindex, still
  // readable through frame_ring_peek_last, until the following call releases it.
  if (f->keep_last && !f->rindex_shown) {
    f->rindex_shown = 1;
    return;
  }
  // The slot is emptied before size drops, since from that moment the writer may be given it.
  slot_unref(&f->queue[f->rindex]);
  if (++f->rindex == f->max_size) f->rindex = 0;
  std::lock_guard<std::mutex> guard(f->mutex);
  f->size--;
  f->cond.notify_all();
}

int frame_ring_remaining(frame_ring* f) {
  std::lock_guard<std::mutex> guard(f->mutex);
  return f->size - f->rindex_shown;
}

double clock_get(play_clock* c) {
  if (*c->queue_serial != c->serial) return NAN;
  if (c->paused) return c->pts;
  const double time = now_seconds();
  return c->pts_drift + time - (time - c->last_updated) * (1.0 - c->speed);
}

void clock_set_at(play_clock* c, double pts, int serial, double time) {
  c->pts = pts;
  c->last_updated = time;
  c->pts_drift = c->pts - time;
  c->serial = serial;
}

void clock_set(play_clock* c, double pts, int serial) { clock_set_at(c, pts, serial, now_seconds()); }

// The clock is first re-anchored at its present value. Otherwise the new speed would also apply to
// time already elapsed, and going to 0.9 after ten seconds would make it jump back by one.
void clock_set_speed(play_clock* c, double speed) {
  clock_set(c, clock_get(c), c->serial);
  c->speed = speed;
}

// The serial is watched through a pointer, so a change in the queue invalidates the clock without
// a call. It reads NaN until it is first set.
void clock_init(play_clock* c, int* queue_serial) {
  c->speed = 1.0;
  c->paused = 0;
  c->queue_serial = queue_serial;
  clock_set(c, NAN, -1);
}

// Takes over the other clock only when that one is readable and this one is either unreadable or
// too far off; small differences are left alone.
void clock_follow(play_clock* c, play_clock* slave) {
  const double clock = clock_get(c);
  const double slave_clock = clock_get(slave);
  if (!std::isnan(slave_clock) && (std::isnan(clock) || std::fabs(clock - slave_clock) > kNoSyncThreshold)) {
    clock_set(c, slave_clock, slave->serial);
  }
}

int master_sync_type(_VideoState* is) { return is->audio_stream ? kSyncAudio : kSyncExternal; }

double master_clock(_VideoState* is) {
  return master_sync_type(is) == kSyncAudio ? clock_get(&is->audclk) : clock_get(&is->extclk);
}

void external_speed_adjust(_VideoState* is) {
  const bool v = is->video_index >= 0, a = is->audio_index >= 0;
  const int vp = v ? queue_packets(&is->video_packets) : 0;
  const int ap = a ? queue_packets(&is->audio_packets) : 0;
  // One stream running low is enough to slow the clock, while speeding up needs every open stream
  // to be well filled. In between, the speed moves back towards 1.0.
  if ((v && vp <= kExternalLowPackets) || (a && ap <= kExternalLowPackets)) {
    clock_set_speed(&is->extclk, std::max(kExternalSpeedMin, is->extclk.speed - kExternalSpeedStep));
  } else if ((!v || vp > kExternalHighPackets) && (!a || ap > kExternalHighPackets)) {
    clock_set_speed(&is->extclk, std::min(kExternalSpeedMax, is->extclk.speed + kExternalSpeedStep));
  } else {
    const double speed = is->extclk.speed;
    // The fraction is just the sign of the step, and the test for 1.0 prevents dividing zero by
    // zero.
    if (speed != 1.0) clock_set_speed(&is->extclk, speed + kExternalSpeedStep * (1.0 - speed) / std::fabs(1.0 - speed));
  }
}

double target_delay(double delay, _VideoState* is) {
  double diff = 0;
  if (master_sync_type(is) != kSyncVideo) {
    diff = clock_get(&is->vidclk) - master_clock(is);
    const double threshold = std::max(kSyncThresholdMin, std::min(kSyncThresholdMax, delay));
    // An unreadable clock or a gap beyond the maximum picture duration leaves the delay unchanged.
    if (!std::isnan(diff) && std::fabs(diff) < is->max_picture_duration) {
      // Video is behind, so the wait shrinks: a delay of 0.04 with diff -0.1 becomes 0, if the
      // threshold is no more than 0.1.
      if (diff <= -threshold) {
        delay = std::max(0.0, delay + diff);
      } else if (diff >= threshold && delay > kFrameDupThreshold) {
        // Video is ahead: a long picture is extended by the exact difference, while a short one
        // below is shown for twice its time and catches up over several pictures.
        delay = delay + diff;
      } else if (diff >= threshold) {
        delay = 2 * delay;
      }
    }
  }
  MORVA_LOG_CODE(LS_VERBOSE, is->player_id, 2000000) << "video: delay=" << delay << " A-V=" << -diff;
  return delay;
}

// Pictures from different serials get no wait. Otherwise the gap between their times counts, such
// as 0.04 for 1.00 and 1.04; a missing, backward or oversized gap falls back to the duration from
// the frame rate.
double picture_duration(_VideoState* is, frame_slot* vp, frame_slot* nextvp) {
  if (vp->serial != nextvp->serial) return 0.0;
  const double duration = nextvp->pts - vp->pts;
  if (std::isnan(duration) || duration <= 0 || duration > is->max_picture_duration) return vp->duration;
  return duration;
}

// Until decoder_init takes the codec context, this function owns it, so each early exit after the
// allocation has to free it.
int stream_component_open(_VideoState* is, int stream_index) {
  AVFormatContext* ic = is->input;
  const int id = is->player_id;
  if (stream_index < 0 || stream_index >= static_cast<int>(ic->nb_streams)) return -1;
  AVCodecContext* avctx = avcodec_alloc_context3(nullptr);
  if (avctx == nullptr) {
    report_error(is, 2001012, "stream_component_open error.");
    return AVERROR(ENOMEM);
  }
  int ret = avcodec_parameters_to_context(avctx, ic->streams[stream_index]->codecpar);
  if (ret < 0) {
    report_error(is, 2001012, "can not alloc memory.");
    avcodec_free_context(&avctx);
    return ret;
  }
  avctx->pkt_timebase = ic->streams[stream_index]->time_base;
  if (avctx->codec_type == AVMEDIA_TYPE_VIDEO) {
    // Pictures no class sends are refused, not decoded.
    if (avctx->width > vantor_rtc::kMaxDecodedWidth || avctx->height > vantor_rtc::kMaxDecodedHeight ||
        int64_t{avctx->width} * avctx->height > vantor_rtc::kMaxDecodedPixels) {
      MORVA_LOG_CODE(LS_ERROR, id, 2001012)
          << "video size " << avctx->width << "x" << avctx->height << " beyond the limit, not decoded.";
      report(is, 0, 2001012, "video size beyond the limit.");
      avcodec_free_context(&avctx);
      return AVERROR(EINVAL);
    }
    // The check above sees only the size in the stream's parameters; this makes the codec apply
    // the pixel limit to sizes it finds while decoding.
    avctx->max_pixels = vantor_rtc::kMaxDecodedPixels;
  }
  const AVCodec* codec = avcodec_find_decoder(avctx->codec_id);
  if (codec == nullptr) {
    MORVA_LOG_CODE(LS_WARNING, id, 2001012) << "No decoder could be found for codec " << avcodec_get_name(avctx->codec_id);
    avcodec_free_context(&avctx);
    return AVERROR(EINVAL);
  }
  avctx->codec_id = codec->id;
  // "refcounted_frames" is gone from FFmpeg 5: frames are always counted.
  AVDictionary* opts = nullptr;
  av_dict_set(&opts, "threads", "auto", 0);
  if ((ret = avcodec_open2(avctx, codec, &opts)) < 0) {
    MORVA_LOG_CODE(LS_ERROR, id, 2001017) << "avcodec_open2 error." << "with error code: " << ret;
    report(is, 0, 2001017, "avcodec_open2 error.");
    av_dict_free(&opts);
    avcodec_free_context(&avctx);
    return ret;
  }
  // avcodec_open2 removes the options it used, so whatever is left was not recognised.
  if (const AVDictionaryEntry* t = av_dict_get(opts, "", nullptr, AV_DICT_IGNORE_SUFFIX)) {
    MORVA_LOG_CODE(LS_ERROR, id, 2001012) << "Option " << t->key << " not found.";
    report(is, 0, 2001012, "Option not found.");
    av_dict_free(&opts);
    avcodec_free_context(&avctx);
    return AVERROR_OPTION_NOT_FOUND;
  }
  av_dict_free(&opts);
  is->eof = 0;
  ic->streams[stream_index]->discard = AVDISCARD_DEFAULT;
  switch (avctx->codec_type) {
    case AVMEDIA_TYPE_AUDIO:
      is->output_chunk_bytes = kOutputChunkBytes;
      av_channel_layout_uninit(&is->audio_in.ch_layout);
      // The input format starts out equal to the output, so audio_out must already be filled in.
      // Frames that match it are played without a resampler.
      is->audio_in.freq = is->audio_out.freq;
      is->audio_in.channels = is->audio_out.channels;
      av_channel_layout_copy(&is->audio_in.ch_layout, &is->audio_out.ch_layout);
      is->audio_in.fmt = is->audio_out.fmt;
      is->pcm_size = is->pcm_pos = 0;
      is->audio_stream = ic->streams[stream_index];
      decoder_init(&is->auddec, avctx, &is->audio_packets, &is->reader_wakeup);
      if ((ic->iformat->flags & (AVFMT_NOBINSEARCH | AVFMT_NOGENSEARCH | AVFMT_NO_BYTE_SEEK)) &&
          !ic->iformat->read_seek) {
        // Gives audio packets without times a starting point after each flush. It must follow
        // decoder_init, which clears start_pts.
        is->auddec.start_pts = is->audio_stream->start_time;
        is->auddec.start_pts_tb = is->audio_stream->time_base;
      }
      is->audio_index = stream_index;
      // The queue is started before the thread, because the decoder quits as soon as it finds the
      // queue aborted.
      packet_fifo_start(is->auddec.queue);
      is->auddec.thread = std::thread([is] {
        pthread_setname_np(pthread_self(), "audio_decoder");
        audio_decoder(is);
      });
      break;
    case AVMEDIA_TYPE_VIDEO:
      // video_decoder reads the stream's time base as soon as it runs, so this is set before the
      // thread starts.
      is->video_stream = ic->streams[stream_index];
      decoder_init(&is->viddec, avctx, &is->video_packets, &is->reader_wakeup);
      is->video_index = stream_index;
      packet_fifo_start(is->viddec.queue);
      is->viddec.thread = std::thread([is] {
        pthread_setname_np(pthread_self(), "video_decoder");
        video_decoder(is);
      });
      is->attach_pending = 1;
      break;
    case AVMEDIA_TYPE_SUBTITLE:
      is->subtitle_stream = ic->streams[stream_index];
      decoder_init(&is->subdec, avctx, &is->subtitle_packets, &is->reader_wakeup);
      is->subtitle_index = stream_index;
      packet_fifo_start(is->subdec.queue);
      is->subdec.thread = std::thread([is] {
        pthread_setname_np(pthread_self(), "subtitle_decode");
        subtitle_decoder(is);
      });
      break;
    default:
      // No decoder takes the context for other stream types, so it is freed here; the call still
      // returns 0.
      avcodec_free_context(&avctx);
      break;
  }
  return 0;
}

void stream_component_close(_VideoState* is, int stream_index) {
  AVFormatContext* ic = is->input;
  if (ic == nullptr || stream_index < 0 || stream_index >= static_cast<int>(ic->nb_streams)) return;
  AVCodecParameters* codecpar = ic->streams[stream_index]->codecpar;
  switch (codecpar->codec_type) {
    case AVMEDIA_TYPE_AUDIO:
      decoder_abort(&is->auddec, &is->sampq);
      decoder_destroy(&is->auddec);
      // audio_decode_step uses these buffers without a lock, so audio must no longer be pulled
      // when the stream is closed.
      swr_free(&is->resampler);
      av_freep(&is->pcm_conv);
      is->pcm_conv_size = 0;
      is->pcm = nullptr;
      av_channel_layout_uninit(&is->audio_in.ch_layout);
      av_channel_layout_uninit(&is->audio_out.ch_layout);
      // With no audio stream, master_sync_type falls back to the external clock.
      is->audio_stream = nullptr;
      is->audio_index = -1;
      break;
    case AVMEDIA_TYPE_VIDEO:
      decoder_abort(&is->viddec, &is->pictq);
      decoder_destroy(&is->viddec);
      is->video_stream = nullptr;
      is->video_index = -1;
      break;
    case AVMEDIA_TYPE_SUBTITLE:
      decoder_abort(&is->subdec, &is->subpq);
      decoder_destroy(&is->subdec);
      is->subtitle_stream = nullptr;
      is->subtitle_index = -1;
      break;
    default:
      break;
  }
  ic->streams[stream_index]->discard = AVDISCARD_ALL;
}

// Returns the number of bytes at is->pcm, or a negative value when there is nothing to play.
// Frames from an outdated serial are skipped.
int audio_decode_step(_VideoState* is) {
  if (is->paused) return -1;
  frame_slot* af;
  do {
    // Waits at most half the time one chunk plays, counted from the last pull: 8192 bytes at
    // 192000 bytes per second give about 21 ms. The lower bound of 1 prevents a division by zero.
    const int64_t give_up_us =
        static_cast<int64_t>(1000000.0 * is->output_chunk_bytes / std::max(1, is->audio_out.bytes_per_sec) / 2);
    while (frame_ring_remaining(&is->sampq) == 0) {
      if (av_gettime_relative() - is->last_pull_time > give_up_us) return -1;
      av_usleep(1000);
    }
    if (!(af = frame_ring_peek_readable(&is->sampq))) return -1;
    // The frame is still used after this call, which relies on keep_last: the ring then releases
    // the previous frame and holds this one.
    frame_ring_next(&is->sampq);
  } while (af->serial != queue_serial(&is->audio_packets));

  AVFrame* frame = af->frame;
  const int channels = frame->ch_layout.nb_channels;
  const int data_size = av_samples_get_buffer_size(nullptr, channels, frame->nb_samples,
                                                   static_cast<AVSampleFormat>(frame->format), 1);
  AVChannelLayout layout{};
  if (frame->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC && frame->ch_layout.nb_channels == channels) {
    av_channel_layout_copy(&layout, &frame->ch_layout);
  } else {
    av_channel_layout_default(&layout, channels);
  }
  // audio_in is the format the present resampler was built for, so any change rebuilds it. Without
  // a resampler, a frame that differs from the output needs one.
  if (frame->format != is->audio_in.fmt || av_channel_layout_compare(&layout, &is->audio_in.ch_layout) ||
      frame->sample_rate != is->audio_in.freq || (!is->resampler && frame->format != is->audio_out.fmt) ||
      (!is->resampler && (frame->sample_rate != is->audio_out.freq ||
                          av_channel_layout_compare(&layout, &is->audio_out.ch_layout)))) {
    swr_free(&is->resampler);
    if (swr_alloc_set_opts2(&is->resampler, &is->audio_out.ch_layout, is->audio_out.fmt, is->audio_out.freq, &layout,
                            static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr) < 0 ||
        swr_init(is->resampler) < 0) {
      MORVA_LOG_CODE(LS_ERROR, is->player_id, 2000002)
          << "Cannot create sample rate converter for conversion of " << frame->sample_rate << " Hz "
          << av_get_sample_fmt_name(static_cast<AVSampleFormat>(frame->format)) << " " << channels << " channels to "
          << is->audio_out.freq << " Hz " << av_get_sample_fmt_name(is->audio_out.fmt) << " " << is->audio_out.channels
          << " channels!";
      swr_free(&is->resampler);
      av_channel_layout_uninit(&layout);
      return -1;
    }
    // Recorded only after the resampler was set up, so a failure is tried again with the next
    // frame.
    av_channel_layout_uninit(&is->audio_in.ch_layout);
    av_channel_layout_copy(&is->audio_in.ch_layout, &layout);
    is->audio_in.channels = channels;
    is->audio_in.freq = frame->sample_rate;
    is->audio_in.fmt = static_cast<AVSampleFormat>(frame->format);
  }
  av_channel_layout_uninit(&layout);

  int resampled_size;
  if (is->resampler) {
    const uint8_t** in = const_cast<const uint8_t**>(frame->extended_data);
    // Going from 44100 to 48000 Hz, 1024 samples give 1114, plus 256 spare for samples the
    // resampler has held back. The 64-bit product can't overflow.
    const int out_count = static_cast<int>(static_cast<int64_t>(frame->nb_samples) * is->audio_out.freq /
                                           frame->sample_rate) + 256;
    const int out_size = av_samples_get_buffer_size(nullptr, is->audio_out.channels, out_count, is->audio_out.fmt, 0);
    if (out_size < 0) {
      report_error(is, 2001010, "av_samples_get_buffer_size() failed");
      return -1;
    }
    // Reallocates only when the buffer is too small, so it is normally reused from frame to frame.
    av_fast_malloc(&is->pcm_conv, &is->pcm_conv_size, static_cast<size_t>(out_size));
    if (!is->pcm_conv) {
      report_error(is, 2001010, "can not alloc memory.");
      return AVERROR(ENOMEM);
    }
    uint8_t** out = &is->pcm_conv;
    const int len2 = swr_convert(is->resampler, out, out_count, in, frame->nb_samples);
    if (len2 < 0) {
      report_error(is, 2001010, "swr_convert() failed.");
      return -1;
    }
    // A completely filled buffer may mean that samples were left inside the resampler;
    // initialising it again discards them.
    if (len2 == out_count) {
      MORVA_LOG_CODE(LS_WARNING, is->player_id, 2001010) << "audio buffer is probably too small.";
      if (swr_init(is->resampler) < 0) swr_free(&is->resampler);
    }
    is->pcm = is->pcm_conv;
    resampled_size = len2 * is->audio_out.channels * av_get_bytes_per_sample(is->audio_out.fmt);
  } else {
    // Points into the ring's own frame, so it is valid only until a later frame_ring_next releases
    // that slot.
    is->pcm = frame->data[0];
    resampled_size = data_size;
  }
  // This is the time at the end of the frame: 2.0 plus 1024 samples at 48 kHz gives about 2.021.
  is->apts = std::isnan(af->pts) ? NAN : af->pts + static_cast<double>(frame->nb_samples) / frame->sample_rate;
  is->apts_serial = af->serial;
  return resampled_size;
}

}  // namespace ffplay
}  // namespace morva_media_kit
