// The FFmpeg-based player's controls, display thread, picture delivery and
// audio pull.
#include "morva_ffplay.h"

#include <cmath>
#include <cstring>

#include "morva_rtmp_player.h"
#include "morva_util_internal.h"
#include "webrtc/morva_logging.h"

extern "C" {
#include <libavutil/display.h>
#include <libavutil/eval.h>
#include <libavutil/imgutils.h>
#include <libavutil/time.h>
}

namespace morva_media_kit {
namespace ffplay {
namespace {

// Stretches the width by the sample aspect ratio. A 720x576 picture with ratio 16:15 has aspect
// 4:3, so the width becomes 768 and the height stays 576.
void display_size(int w, int h, AVRational sar, int* out_w, int* out_h) {
  // A ratio with a zero term is unknown, and the size is passed on unchanged, even when odd.
  if (sar.num == 0 || sar.den == 0) {
    *out_w = w;
    *out_h = h;
    return;
  }
  const AVRational aspect = av_mul_q(sar, AVRational{w, h});
  int width, height;
  if (w >= h) {
    // Clearing the lowest bit keeps both sides even for 4:2:0 chroma. Square pixels can thus still
    // change the size: 853x480 becomes 852x478, which sends the picture through the scaler.
    width = static_cast<int>(av_rescale(h, aspect.num, aspect.den)) & ~1;
    height = static_cast<int>(av_rescale(width, aspect.den, aspect.num)) & ~1;
  } else {
    height = static_cast<int>(av_rescale(w, aspect.den, aspect.num)) & ~1;
    width = static_cast<int>(av_rescale(height, aspect.num, aspect.den)) & ~1;
  }
  *out_w = width < 2 ? 1 : width;
  *out_h = height < 2 ? 1 : height;
}

// Gives the clockwise rotation in degrees. A non-zero "rotate" tag wins over the display matrix; a
// tag of "0" or an empty one falls through to the matrix.
double stream_rotation(_VideoState* is) {
  AVStream* st = is->video_stream;
  if (st == nullptr) return 0;
  double theta = 0;
  const AVDictionaryEntry* tag = av_dict_get(st->metadata, "rotate", nullptr, 0);
  if (tag && *tag->value && strcmp(tag->value, "0") != 0) {
    char* tail;
    theta = av_strtod(tag->value, &tail);
    // Trailing characters make the whole tag count as 0, and the matrix is not consulted then.
    if (*tail) theta = 0;
  } else if (const uint8_t* matrix = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, nullptr)) {
    // FFmpeg gives the matrix angle counterclockwise, hence the sign.
    theta = -av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
  }
  // Brings the angle into the range from -0.9 up to 359.1: -90 becomes 270, and 359.5 becomes -0.5
  // rather than nearly a full turn.
  theta -= 360 * std::floor(theta / 360 + 0.9 / 360);
  if (std::fabs(theta - 90 * std::round(theta / 90)) > 2) {
    MORVA_LOG_CODE(LS_WARNING, is->player_id, 2000001)
        << "Odd rotation angle. " << theta << " degrees; the picture is delivered unrotated.";
  }
  return theta;
}

int deliver_picture(_VideoState* is, frame_slot* vp, int width, int height) {
  AVFrame* frame = vp->frame;
  if (frame->width <= 0 || frame->height <= 0) return -1;
  // All three planes are needed whatever the format, because the in-place path below passes each
  // of them on.
  for (int i = 0; i < 3; ++i) {
    if (frame->data[i] == nullptr || frame->linesize[i] < 1 || frame->linesize[i] > kMaxPictureLineSize) {
      MORVA_LOG_CODE(LS_ERROR, is->player_id, 2000002) << "upoad texture: avframe error.";
      report(is, 0, 2000002, "upoad texture: avframe error.");
      return -1;
    }
  }
  const int angle = static_cast<int>(stream_rotation(is));
  // Only quarter turns reach the frame. The cast drops the fraction, so 90.6 gives 90, while 45
  // gives 0.
  const int rotation = angle == 90 || angle == 180 || angle == 270 ? angle : 0;
  // Uses up one of the redraws Pause asked for; a picture refused above does not count.
  if (is->redisplay_count > 0) --is->redisplay_count;
  // Seconds become milliseconds, 1.5 to 1500; a picture without a timestamp gets 0.
  const int64_t timestamp = std::isnan(vp->pts) ? 0 : static_cast<int64_t>(vp->pts * 1000);
  std::shared_ptr<I420Buffer> buffer;
  if (frame->format != AV_PIX_FMT_YUV420P || width != frame->width || height != frame->height) {
    uint8_t* data[4];
    int linesize[4];
    const int ret = av_image_alloc(data, linesize, width, height, AV_PIX_FMT_YUV420P, 1);
    if (ret < 0) {
      MORVA_LOG_CODE(LS_ERROR, is->player_id, 2000002) << "Could not allocate raw video buffer.";
      report(is, 0, 2000002, "Could not allocate raw video buffer.");
      return ret;
    }
    // The context is kept in the state because sws_getCachedContext reuses it while sizes and
    // formats stay the same, and frees and replaces it when they change.
    is->picture_scaler =
        sws_getCachedContext(is->picture_scaler, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                             width, height, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (is->picture_scaler == nullptr) {
      av_freep(&data[0]);
      MORVA_LOG_CODE(LS_ERROR, is->player_id, 2000002) << "Cannot initialize the conversion context.";
      report(is, 0, 2000002, "Cannot initialize the conversion context.");
      return -1;
    }
    sws_scale(is->picture_scaler, frame->data, frame->linesize, 0, frame->height, data, linesize);
    buffer = I420Buffer::Copy(width, height, data[0], linesize[0], data[1], linesize[1], data[2], linesize[2]);
    // av_image_alloc makes one block for all planes, so freeing the first pointer frees them all.
    // The planes must have been copied by then.
    av_freep(&data[0]);
  } else {
    // The decoder's picture in place: a reference of its own keeps the
    // planes (a decoder never writes a referenced picture again).
    AVFrame* held = av_frame_clone(frame);
    // The deleter also runs when the clone failed and held is null, which av_frame_free accepts.
    // The buffer then stays empty and is reported below.
    std::shared_ptr<const void> owner(held, [](const void* f) {
      AVFrame* p = static_cast<AVFrame*>(const_cast<void*>(f));
      av_frame_free(&p);
    });
    if (held) {
      buffer = I420Buffer::Wrap(held->width, held->height, held->data[0], held->linesize[0], held->data[1],
                                held->linesize[1], held->data[2], held->linesize[2], owner);
    }
  }
  if (!buffer) {
    MORVA_LOG_CODE(LS_ERROR, is->player_id, 2000002) << "Create Display Video Frame Faild.";
    return -1;
  }
  VideoFrame out(buffer, rotation, timestamp);
  is->shown_width = out.width();
  is->shown_height = out.height();
  if (is->on_frame) is->on_frame(out);
  return -1;
}

// refresh_picture has already advanced the ring when a new picture is due, so the one to show is
// the last, not the current.
void present(_VideoState* is) {
  if (!is->video_stream) return;
  frame_slot* vp = frame_ring_peek_last(&is->pictq);
  int w, h;
  display_size(vp->width, vp->height, vp->sar, &w, &h);
  deliver_picture(is, vp, w, h);
}

// One pass of the display loop: drops stale pictures, decides whether the next one is due and
// shows it. It only ever shortens remaining_time, the caller's next sleep.
void refresh_picture(_VideoState* is, double* remaining_time) {
  if (!is->paused && master_sync_type(is) == kSyncExternal && is->realtime) external_speed_adjust(is);
  if (is->video_stream) {
  retry:
    if (frame_ring_remaining(&is->pictq) != 0) {
      frame_slot* lastvp = frame_ring_peek_last(&is->pictq);
      frame_slot* vp = frame_ring_peek(&is->pictq);
      // The packet queue's serial has moved on, as after a seek, so this picture belongs to the
      // old position and is dropped unseen.
      if (vp->serial != is->video_packets.serial) {
        frame_ring_next(&is->pictq);
        goto retry;
      }
      // The first picture of a new serial restarts the timing, since its distance from the
      // previous picture means nothing.
      if (lastvp->serial != vp->serial) is->picture_timer = now_seconds();
      if (is->paused) goto display;
      const double last_duration = picture_duration(is, lastvp, vp);
      const double delay = target_delay(last_duration, is);
      const double time = now_seconds();
      // Not due yet. With the timer at 10.00, a delay of 0.04 and the time 10.01, 0.03 s are left,
      // but the caller's 0.01 s is shorter and stays.
      if (time < is->picture_timer + delay) {
        *remaining_time = std::min(is->picture_timer + delay - time, *remaining_time);
        goto display;
      }
      // The timer advances by the delay, not to the current time, so small lateness does not add
      // up. More than 0.1 s behind, it jumps: timer 10.04 at time 10.20 becomes 10.20 instead of
      // rushing through the gap.
      is->picture_timer += delay;
      if (delay > 0 && time - is->picture_timer > kSyncThresholdMax) is->picture_timer = time;
      {
        std::lock_guard<std::mutex> guard(is->pictq.mutex);
        // A picture without a timestamp leaves both clocks as they were.
        if (!std::isnan(vp->pts)) {
          clock_set(&is->vidclk, vp->pts, vp->serial);
          clock_follow(&is->extclk, &is->vidclk);
        }
      }
      // A late picture is skipped only if another waits behind it and that one's time has come
      // too. While stepping nothing is skipped, as the very next picture is wanted.
      if (frame_ring_remaining(&is->pictq) > 1) {
        frame_slot* nextvp = frame_ring_peek_next(&is->pictq);
        const double duration = picture_duration(is, vp, nextvp);
        if (!is->step && time > is->picture_timer + duration) {
          frame_ring_next(&is->pictq);
          goto retry;
        }
      }
      frame_ring_next(&is->pictq);
      is->refresh_due = 1;
      // A step runs unpaused until one new picture is taken, then pauses again here; the picture
      // is still shown below.
      if (is->step && !is->paused) toggle_pause(is);
    }
  display:
    // While paused no new picture is taken, so redisplay_count is what lets the old one be drawn
    // again.
    if ((is->refresh_due && is->show_mode == 0 && is->pictq.rindex_shown) || is->redisplay_count > 0) present(is);
  }
  is->refresh_due = 0;
}

}  // namespace

// Runs until quit_request is set. Polls every 10 ms while playing and every 50 ms when paused or
// finished, unless refresh_picture asks for a shorter sleep.
void present_thread(_VideoState* is) {
  pthread_setname_np(pthread_self(), "ffplay_display");
  double remaining = 0.0;
  while (is->quit_request == 0) {
    if (remaining > 0.0) av_usleep(static_cast<unsigned>(remaining * 1000000.0));
    remaining = is->paused || is->finished ? kRefreshPaused : kRefreshPlaying;
    // Stop may have been requested during the sleep; no further picture is presented then.
    if (is->quit_request != 0) break;
    if (is->show_mode != -1 && (!is->paused || is->refresh_due || is->redisplay_count > 0)) {
      refresh_picture(is, &remaining);
    }
  }
}

// Flips between paused and playing. Pause and Resume call it on the controlling thread, and
// refresh_picture calls it on the display thread to end a step.
void toggle_pause(_VideoState* is) {
  if (is->paused) {
    // Moves the timer on by the time since the video clock's last update, so the pause does not
    // count as lateness: last updated at 100.0 and resumed at 130.0, a timer of 100.02 becomes
    // 130.02.
    is->picture_timer += now_seconds() - is->vidclk.last_updated;
    if (is->pause_result != AVERROR(ENOSYS)) is->vidclk.paused = 0;
    clock_set(&is->vidclk, clock_get(&is->vidclk), is->vidclk.serial);
    // The audio clock restarts from its frozen value as well.
    is->audclk.paused = 0;
    clock_set(&is->audclk, clock_get(&is->audclk), is->audclk.serial);
  }
  clock_set(&is->extclk, clock_get(&is->extclk), is->extclk.serial);
  const int paused = !is->paused;
  is->paused = paused;
  is->audclk.paused = is->vidclk.paused = is->extclk.paused = paused;
}

void step_to_next_picture(_VideoState* is) {
  if (is->paused) toggle_pause(is);
  is->step = 1;
}

// Position from the start of the content in milliseconds, or -1 before the input exists. A
// finished playback reports its whole duration, or 0 if that is unknown.
int64_t position_ms(_VideoState* is) {
  AVFormatContext* ic = is->input;
  if (ic == nullptr) return -1;
  if (is->finished) return ic->duration > 0 ? ic->duration / 1000 : 0;
  double clock = master_clock(is);
  // Without a valid clock, the target of the last seek stands in, converted from microseconds.
  int64_t ms = std::isnan(clock) ? is->seek_target / 1000 : static_cast<int64_t>(clock * 1000);
  // Timestamps may not begin at zero: with a start time of 1.4 s and the clock at 11.4 s, the
  // position is 10000.
  const int64_t start = ic->start_time != AV_NOPTS_VALUE && ic->start_time > 0 ? ic->start_time / 1000 : 0;
  ms -= start;
  return ms < 0 ? 0 : ms;
}

}  // namespace ffplay

using namespace ffplay;

MorvaFFPlayer::MorvaFFPlayer(int playerId) : player_id_(playerId) {}

MorvaFFPlayer::~MorvaFFPlayer() { Stop(); }

bool MorvaFFPlayer::SetUserInfo(morva_pulvar::MorvaRole role, const char* userId, bool report) {
  // The values are stored even when the result is false because the user id is null or empty.
  role_ = role;
  report_flag_ = report;
  user_id_ = userId != nullptr ? userId : "";
  return !user_id_.empty();
}

// Returns 0 in every case; a failed open is told through onState. A start during a running
// playback changes nothing.
int MorvaFFPlayer::Start(const char* url, int64_t position, bool) {
  std::lock_guard<std::mutex> guard(play_lock_);
  if (state_ != nullptr) return 0;
  const std::string text = url != nullptr ? url : "";
  MORVA_LOG_CODE(LS_INFO, player_id_, 2001001) << "ffplay start play url:" << MaskUrl(text);
  avformat_network_init();
  // The callbacks are handed over here, so SetCallbacks has to come before Start to affect this
  // playback.
  state_ = open_player_state(text, nullptr, position, player_id_, callbacks_.onFrame, callbacks_.onState);
  if (state_ == nullptr) {
    MORVA_LOG_CODE(LS_ERROR, player_id_, 2001009) << "Failed to initialize VideoState!";
    if (callbacks_.onState) callbacks_.onState(0, 2001009, "Failed to initialize VideoState!");
    return 0;
  }
  // "playing" follows only an input that opened; one still opening owes it
  // to the read thread.
  bool now;
  {
    // Status and flag are handled under one lock, so the input cannot finish opening between the
    // check and the request, which would lose the "playing" report.
    std::lock_guard<std::mutex> open(state_->open_lock);
    now = state_->open_status != 0 && !state_->open_failed;
    if (state_->open_status == 0 && !state_->open_failed) state_->report_playing_on_open = true;
  }
  // This callback runs with play_lock_ held, so it must not call back into controls that take the
  // same lock.
  if (now && callbacks_.onState) {
    callbacks_.onState(1, 0, "playing");
    MORVA_LOG(LS_INFO, player_id_) << "callback playing state.";
  }
  return 0;
}

int MorvaFFPlayer::Pause() {
  std::lock_guard<std::mutex> guard(play_lock_);
  if (state_ == nullptr) return -1;
  if (state_->paused) return 1;
  // Set before the toggle, so that the display thread already finds redraws to do when it sees the
  // pause.
  state_->redisplay_count = kRedisplayAfterPause;
  toggle_pause(state_);
  // Cancels a pending step, whose end would otherwise toggle the pause state again.
  state_->step = 0;
  report(state_, 3, 0, "paused");
  MORVA_LOG_CODE(LS_INFO, player_id_, 2001004) << "ffplay pause.";
  return 0;
}

int MorvaFFPlayer::Resume() {
  std::lock_guard<std::mutex> guard(play_lock_);
  if (state_ == nullptr) return -1;
  if (!state_->paused) return 1;
  toggle_pause(state_);
  state_->step = 0;
  report(state_, 1, 0, "playing");
  MORVA_LOG_CODE(LS_INFO, player_id_, 2001005) << "ffplay resume.";
  return 0;
}

int MorvaFFPlayer::Stop() {
  std::lock_guard<std::mutex> guard(play_lock_);
  if (state_ == nullptr) return -1;
  state_->quit_request = 2;
  // The display thread uses the state, so it has to end before close_player_state.
  if (state_->presenter.joinable()) state_->presenter.join();
  report(state_, 2, 0, "stop");
  MORVA_LOG_CODE(LS_INFO, player_id_, 2001002) << "ffplay stop play.";
  close_player_state(state_);
  // Cleared under play_lock_, which the audio pull also takes, so a later pull finds null and
  // returns 0.
  state_ = nullptr;
  avformat_network_deinit();
  return 0;
}

// Returns 1 and keeps the old setting while paused or finished.
int MorvaFFPlayer::SetLoop(bool loop) {
  std::lock_guard<std::mutex> guard(play_lock_);
  if (state_ == nullptr) return -1;
  if (state_->paused || state_->finished) return 1;
  state_->loop = loop ? 1 : 0;
  return 0;
}

int MorvaFFPlayer::Seek(int64_t position) {
  std::lock_guard<std::mutex> guard(play_lock_);
  if (state_ == nullptr) return -1;
  AVFormatContext* ic = state_->input;
  if (ic == nullptr || position < 0) return -1;
  state_->finished = 0;
  state_->trim_on = 1;
  state_->trim_forward = position > position_ms(state_) ? 1 : 0;
  int64_t target = position * 1000;
  // The duration does not include the start time, so the range is checked before the offset is
  // added. A target equal to the duration is refused.
  if (ic->duration > 0 && target >= ic->duration) return -1;
  // The reverse of position_ms: position 10000 with a start time of 1.4 s gives 11400000
  // microseconds.
  if (ic->start_time != AV_NOPTS_VALUE && ic->start_time > 0) target += ic->start_time;
  request_seek(state_, target);
  MORVA_LOG_CODE(LS_INFO, player_id_, 2001006) << "ffplay stream seek, pos:" << target;
  report(state_, 4, 0, "seeking");
  return 0;
}

int64_t MorvaFFPlayer::Position() {
  std::lock_guard<std::mutex> guard(play_lock_);
  if (state_ == nullptr) return -1;
  return position_ms(state_);
}

int64_t MorvaFFPlayer::Duration() {
  std::lock_guard<std::mutex> guard(play_lock_);
  if (state_ == nullptr) return -1;
  AVFormatContext* ic = state_->input;
  if (ic == nullptr) return -1;
  // An unknown duration is a negative value in FFmpeg and is reported as 0; -1 means that there is
  // no input.
  return ic->duration < 0 ? 0 : ic->duration / 1000;
}

// Fills the buffer from the decoded chunk in pcm, decoding more whenever it runs out. What is left
// over stays for the next pull, so chunks need not match 10 ms. Returns the bytes written, or 0
// with the buffer untouched.
int MorvaFFPlayer::Get10msAudioData(uint8_t* buffer, int sampleRate, int channels) {
  std::lock_guard<std::mutex> guard(play_lock_);
  _VideoState* is = state_;
  if (is == nullptr || is->audio_index < 0 || buffer == nullptr || sampleRate <= 0 || channels <= 0 ||
      channels > 8) {
    return 0;
  }
  audio_format& out = is->audio_out;
  if (out.freq != sampleRate || out.channels != channels || out.fmt != AV_SAMPLE_FMT_S16) {
    out.freq = sampleRate;
    out.channels = channels;
    av_channel_layout_uninit(&out.ch_layout);
    av_channel_layout_default(&out.ch_layout, channels);
    out.fmt = AV_SAMPLE_FMT_S16;
    out.frame_size = 2 * channels;
    out.bytes_per_sec = sampleRate * channels * 2;
    // A new pull format rebuilds the resampler at the next frame.
    is->audio_in.fmt = AV_SAMPLE_FMT_NONE;
  }
  is->last_pull_time = av_gettime_relative();
  // Fractions of a frame are dropped: 44100 Hz stereo gives 441 frames and 1764 bytes, 22050 Hz
  // stereo 220 frames and 880 bytes.
  const int length = static_cast<int>(static_cast<float>(sampleRate) / 100.0f) * channels * 2;
  int left = length;
  uint8_t* stream = buffer;
  while (left > 0) {
    if (is->pcm_pos >= is->pcm_size) {
      const int n = audio_decode_step(is);
      if (n < 0) {
        is->pcm = nullptr;
        // No audio available: a null pcm marks a chunk of silence, cut to whole frames so the
        // channels stay aligned. Six channels take 12 bytes a frame, so 512 becomes 504.
        is->pcm_size = kSilenceChunkBytes / out.frame_size * out.frame_size;
      } else {
        is->pcm_size = n;
      }
      is->pcm_pos = 0;
    }
    const int len = std::min(is->pcm_size - is->pcm_pos, left);
    // Muting replaces the samples but still consumes them, so the position moves on.
    if (is->pcm == nullptr || is->muted) {
      std::memset(stream, 0, static_cast<size_t>(len));
    } else {
      std::memcpy(stream, is->pcm + is->pcm_pos, static_cast<size_t>(len));
    }
    left -= len;
    stream += len;
    is->pcm_pos += len;
  }
  is->pcm_left = is->pcm_size - is->pcm_pos;
  if (!std::isnan(is->apts)) {
    // Sound still waiting to be played is subtracted from apts. With 96000 bytes per second, an
    // output chunk of 1024 and 960 bytes left, the clock is set 3008 / 96000, about 0.031 s,
    // earlier.
    clock_set_at(&is->audclk,
                 is->apts - static_cast<double>(2 * is->output_chunk_bytes + is->pcm_left) / out.bytes_per_sec,
                 is->apts_serial, is->last_pull_time / 1000000.0);
    clock_follow(&is->extclk, &is->audclk);
  }
  return length;
}

int MorvaFFPlayer::SetCallbacks(MorvaPlayCallbacks callbacks) {
  callbacks_ = std::move(callbacks);
  return 0;
}

void MorvaFFPlayer::GetStatistics(MorvaPlayerStatistics* statistics) {
  _VideoState* is = state_;
  if (is == nullptr || statistics == nullptr) return;
  statistics->videoWidth = is->shown_width;
  statistics->videoHeight = is->shown_height;
  // exchange reads and clears in one step, so both figures count since the previous call and
  // depend on how often it is made.
  statistics->videoDecodeFramerate = is->empty_video_decodes.exchange(0);
  statistics->videoRenderFramerate = is->packets_fed.exchange(0);
}

int64_t MorvaFFPlayer::LastDemuxSeekUs() {
  std::lock_guard<std::mutex> guard(play_lock_);
  return state_ != nullptr ? state_->last_demux_seek.load() : AV_NOPTS_VALUE;
}

int64_t MorvaFFPlayer::QueuedBytes() {
  std::lock_guard<std::mutex> guard(play_lock_);
  if (state_ == nullptr) return 0;
  int64_t total = 0;
  for (packet_fifo* q : {&state_->audio_packets, &state_->video_packets, &state_->subtitle_packets}) {
    // Each queue is locked in turn, so the sum is not a snapshot of one moment.
    std::lock_guard<std::mutex> qguard(*q->mutex);
    total += q->bytes;
  }
  return total;
}

int MorvaFFPlayer::OpenStatusForTest() {
  std::lock_guard<std::mutex> guard(play_lock_);
  return state_ != nullptr ? state_->open_status.load() : -1;
}

// The caller owns the returned player and has to delete it.
MorvaPlayBase* CreateKitPlayer(bool isRtmp, int playerId) {
  if (isRtmp) return new MorvaRtmplayer(playerId);
  return new MorvaFFPlayer(playerId);
}

}  // namespace morva_media_kit
