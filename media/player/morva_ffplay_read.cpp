// The FFmpeg-based player's opener, read thread and packet queues.
#include <chrono>
#include <cstring>

#include "morva_ffplay.h"
#include "morva_util_internal.h"
#include "webrtc/morva_logging.h"

extern "C" {
#include <libavutil/time.h>
}

namespace morva_media_kit {
namespace ffplay {
namespace {

// The marker's data points at itself; made once for the process, so every
// running player compares against the same address.
uint8_t* FlushData() {
  static uint8_t* data = [] {
    static uint8_t anchor;
    return &anchor;
  }();
  return data;
}

// av_strerror gives a negative result for a code it has no text for; the bare number is printed
// then, so a log line still tells which error it was.
void ErrorText(int err, char* buf, size_t size) {
  if (av_strerror(err, buf, size) < 0) std::snprintf(buf, size, "error %d", err);
}

std::atomic<int64_t> g_open_timeout_us{kOpenTimeoutUs};
std::atomic<int64_t> g_read_timeout_us{kReadTimeoutUs};

// FFmpeg polls this during blocking I/O and gives the call up once it returns 1. Abort is tested
// first, so closing the player does not wait for a deadline. A deadline of 0 means unbounded, and
// io_timed_out lets the read loop tell a timeout from another read error.
int interrupt_cb(void* ctx) {
  auto* is = static_cast<_VideoState*>(ctx);
  if (is->abort_flag.load()) return 1;
  const int64_t deadline = is->io_deadline.load();
  if (deadline == 0 || av_gettime_relative() < deadline) return 0;
  is->io_timed_out = 1;
  return 1;
}

// Bounds the blocking calls of its scope by `timeout_us`.
class IoDeadline {
 public:
  // The deadline is absolute, in microseconds of the av_gettime_relative clock that interrupt_cb
  // compares with. There is one slot per player and the destructor clears it, so these scopes must
  // not be nested: the inner one would leave the rest of the outer one unbounded.
  IoDeadline(_VideoState* is, int64_t timeout_us) : is_(is) { is_->io_deadline = av_gettime_relative() + timeout_us; }
  ~IoDeadline() { is_->io_deadline = 0; }

 private:
  _VideoState* is_;
};

// The opaque pointer is the FlvTagRepair handed to avio_alloc_context, so that object has to
// outlive the I/O context.
int flv_read(void* opaque, uint8_t* buf, int size) { return static_cast<FlvTagRepair*>(opaque)->Read(buf, size); }
int64_t flv_seek(void* opaque, int64_t offset, int whence) {
  return static_cast<FlvTagRepair*>(opaque)->Seek(offset, whence);
}

// A path of this machine (not a URL of a protocol).
bool is_local_path(const std::string& url) {
  return url.find("://") == std::string::npos && url.compare(0, 5, "file:") != 0 && url.compare(0, 4, "pipe") != 0;
}

// A queue starts aborted and refuses packets until packet_fifo_start opens it. After a failed
// allocation the other pointer may be set; packet_fifo_destroy copes with either being null.
int packet_fifo_init(packet_fifo* q, int player_id) {
  q->mutex = new (std::nothrow) std::mutex;
  q->cond = new (std::nothrow) std::condition_variable;
  if (q->mutex == nullptr || q->cond == nullptr) {
    MORVA_LOG_CODE(LS_ERROR, player_id, 2000002) << "NSCondition alloc fail.";
    return AVERROR(ENOMEM);
  }
  q->aborted = 1;
  return 0;
}

void packet_fifo_destroy(packet_fifo* q) {
  if (q->mutex != nullptr) packet_fifo_flush(q);
  delete q->mutex;
  delete q->cond;
  q->mutex = nullptr;
  q->cond = nullptr;
}

// Appends one packet; the caller holds q->mutex. On success the content moves into the node and
// `pkt` is left blank, on failure `pkt` is untouched and still the caller's.
int put_locked(packet_fifo* q, AVPacket* pkt) {
  if (q->aborted) return -1;
  auto* node = new (std::nothrow) packet_node;
  if (node == nullptr) return -1;
  node->pkt = av_packet_alloc();
  if (node->pkt == nullptr) {
    delete node;
    return -1;
  }
  av_packet_move_ref(node->pkt, pkt);
  // The marker raises the serial before the node is stamped, so it already belongs to the new
  // generation. With serial 3, packets queued earlier carry 3, while the marker and all behind it
  // carry 4.
  if (is_flush_marker(node->pkt)) q->serial++;
  node->serial = q->serial;
  if (q->last == nullptr) {
    q->first = node;
  } else {
    q->last->next = node;
  }
  q->last = node;
  q->packets++;
  // The node's own size is counted too, so many tiny or empty packets still move the total towards
  // the reader's byte limit. packet_fifo_take subtracts the same sum.
  q->bytes += node->pkt->size + static_cast<int>(sizeof(*node));
  q->duration += node->pkt->duration;
  q->cond->notify_all();
  return 0;
}

// Queues a packet without data, which FFmpeg decoders take as the end of the stream and answer by
// handing out the frames they still hold.
int put_end_marker(packet_fifo* q, int stream_index) {
  AVPacket* pkt = av_packet_alloc();
  if (pkt == nullptr) return -1;
  pkt->stream_index = stream_index;
  const int ret = packet_fifo_put(q, pkt);
  av_packet_free(&pkt);
  return ret;
}

// A stream that is not open, is aborted or is just a cover picture counts as satisfied, so it
// can't keep the reader from resting. Testing stream_id first also keeps a null `st` from being
// read. Durations are in time base units: 1500 at 1/1000 is 1.5 s and passes, 800 does not. When
// no durations are known, the packet count alone decides.
bool enough_packets(AVStream* st, int stream_id, packet_fifo* q) {
  return stream_id < 0 || q->aborted || (st->disposition & AV_DISPOSITION_ATTACHED_PIC) ||
         (q->packets > kMinFrames && (!q->duration || av_q2d(st->time_base) * q->duration > 1.0));
}

bool is_realtime_input(AVFormatContext* s) {
  if (!strcmp(s->iformat->name, "rtp") || !strcmp(s->iformat->name, "rtsp") || !strcmp(s->iformat->name, "sdp")) {
    return true;
  }
  return s->pb && s->url && (!strncmp(s->url, "rtp:", 4) || !strncmp(s->url, "udp:", 4));
}

int queued_bytes(packet_fifo* q) {
  std::lock_guard<std::mutex> guard(*q->mutex);
  return q->bytes;
}

// Playback can go on only as far as the shorter cache reaches. At position 10000 ms with 800 ms of
// video and 500 ms of audio the figure becomes 10500. If neither stream has anything cached, the
// previous figure stays.
void playable_figure(_VideoState* is) {
  int64_t cached = -1;
  int64_t v = -1, a = -1;
  if (is->video_stream && is->video_stream->time_base.num >= 1 && is->video_stream->time_base.den >= 1) {
    v = is->video_cache.duration;
  }
  if (is->audio_stream && is->audio_stream->time_base.num >= 1 && is->audio_stream->time_base.den >= 1) {
    a = is->audio_cache.duration;
  }
  if (v > 0 && a > 0) {
    cached = std::min(v, a);
  } else if (v > 0) {
    cached = v;
  } else if (a > 0) {
    cached = a;
  } else {
    return;
  }
  is->playable_duration_ms = position_ms(is) + cached;
  MORVA_LOG(LS_VERBOSE, is->player_id) << "queue playable_duration_ms: " << is->playable_duration_ms.load();
}

// The stream has decoded everything of its current serial and shown it.
bool drained(decoder_ctx* d, frame_ring* f) {
  return d->finished == d->queue->serial && frame_ring_remaining(f) == 0;
}

// Body of the read thread: opens and probes the input, opens the chosen streams, then loops over
// pause changes, seeks, the cover picture, the queue limits, the end of play and one packet read.
// The order matters, because a seek has to empty the queues before the limits and the end of play
// are judged. Setup errors go through `fail` with a nonzero `ret`, which raises quit_request;
// leaving the loop does not.
int demux_thread(_VideoState* is) {
  AVFormatContext* ic = nullptr;
  int err, ret = 0;
  int st_index[AVMEDIA_TYPE_NB];
  AVPacket* pkt = nullptr;
  AVDictionary* opts = nullptr;
  int64_t last_figure = -1;
  const int id = is->player_id;

  // Filling every byte with 0xFF makes each int -1, which reads as "no such stream" in the tests
  // below.
  memset(st_index, -1, sizeof(st_index));
  is->eof = 0;
  pkt = av_packet_alloc();
  ic = avformat_alloc_context();
  if (pkt == nullptr || ic == nullptr) {
    MORVA_LOG_CODE(LS_ERROR, id, 2001008) << "Could not allocate context.";
    report(is, 0, 2001008, "Could not allocate context.");
    ret = AVERROR(ENOMEM);
    goto fail;
  }
  ic->interrupt_callback.callback = interrupt_cb;
  ic->interrupt_callback.opaque = is;
  // FFmpeg evaluates numeric options as expressions, so this is 3,000,000 microseconds, or three
  // seconds.
  av_dict_set(&opts, "rw_timeout", "3000*1000", 0);
  av_dict_set(&opts, "buffer_size", "1024*1000*10", 0);
  if (is_local_path(is->url) && (is->flv_repair = FlvTagRepair::Open(is->url)) != nullptr) {
    constexpr int kIoBuffer = 64 * 1024;
    auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBuffer));
    is->flv_io = buffer == nullptr ? nullptr
                                   : avio_alloc_context(buffer, kIoBuffer, 0, is->flv_repair.get(), flv_read, nullptr,
                                                        flv_seek);
    if (is->flv_io == nullptr) {
      // Without an I/O context nobody else owns the buffer. The open then goes on with FFmpeg's
      // own file access, without the repair; av_free accepts null.
      av_free(buffer);
    } else {
      ic->pb = is->flv_io;
      // With this flag avformat_close_input leaves `pb` alone, so close_player_state has to free
      // it.
      ic->flags |= AVFMT_FLAG_CUSTOM_IO;
    }
  }
  // The forced format is the opener's argument (none), never the URL read
  // as a format name.
  {
    IoDeadline deadline(is, g_open_timeout_us);
    err = avformat_open_input(&ic, is->url.c_str(), is->iformat, &opts);
  }
  // avformat_open_input leaves the options it did not use in the dictionary, so it is freed on
  // success and failure alike.
  av_dict_free(&opts);
  // A failed avformat_open_input has already freed the context and set `ic` to null, so the
  // cleanup at `fail` does not close it again.
  if (err < 0) {
    char text[256];
    ErrorText(err, text, sizeof(text));
    {
      std::lock_guard<std::mutex> guard(is->open_lock);
      is->open_failed = true;
    }
    report(is, 0, 2001013, "open input file error");
    MORVA_LOG_CODE(LS_ERROR, id, 2001013) << "open input file error: " << text;
    ret = -1;
    goto fail;
  }
  // From here on the context belongs to the player state: `fail` no longer closes it,
  // close_player_state does.
  is->input = ic;
  {
    bool owed;
    {
      // The status is set and the owed report read under one hold of the lock, so a request made
      // under open_lock falls wholly before or wholly after the open. The callback runs after the
      // lock is released, so it may take open_lock itself.
      std::lock_guard<std::mutex> guard(is->open_lock);
      is->open_status = 1;
      owed = is->report_playing_on_open;
    }
    if (owed) {
      report(is, 1, 0, "playing");
      MORVA_LOG(LS_INFO, id) << "callback playing state.";
    }
  }
  av_format_inject_global_side_data(ic);
  {
    IoDeadline deadline(is, g_open_timeout_us);
    err = avformat_find_stream_info(ic, nullptr);
  }
  if (err < 0) {
    MORVA_LOG_CODE(LS_WARNING, id, 2001008) << MaskUrl(is->url) << " could not find codec parameters.";
    // Nothing of the input can play: said, not only logged.
    if (!is->abort_flag) report(is, 0, 2001008, "could not find codec parameters.");
    ret = -1;
    goto fail;
  }
  // Probing may have run into the end of the input; a leftover flag would make avio_feof report
  // the end at the first failed read.
  if (ic->pb) ic->pb->eof_reached = 0;
  // Formats whose timestamps may jump get a limit of 10 s, so that a jump is not taken for a very
  // long picture; others get an hour.
  is->max_picture_duration = (ic->iformat->flags & AVFMT_TS_DISCONT) ? 10.0 : 3600.0;

  // Start positions count from the beginning of the media, while the demuxer's timestamps may
  // begin elsewhere: 5 s into an input that starts at 1.4 s is 6.4 s. Trimming is set up before
  // the streams are opened. A failed seek is only logged, and play goes on from where the demuxer
  // stands.
  if (is->start_position_us > 0) {
    int64_t position = is->start_position_us;
    if (ic->start_time != AV_NOPTS_VALUE) position += ic->start_time;
    int64_t limited, demux_ts;
    seek_limit(is, position, &limited, &demux_ts);
    is->trim_on = 1;
    is->trim_forward = 1;
    trim_setup(is, limited);
    is->last_demux_seek = demux_ts;
    if (avformat_seek_file(ic, -1, INT64_MIN, demux_ts, INT64_MAX, 0) < 0) {
      MORVA_LOG_CODE(LS_WARNING, id, 2001008)
          << MaskUrl(is->url) << ": could not seek to position " << static_cast<double>(demux_ts) / AV_TIME_BASE;
    }
  }

  is->realtime = is_realtime_input(ic);
  av_dump_format(ic, 0, is->url.c_str(), 0);
  for (unsigned i = 0; i < ic->nb_streams; i++) ic->streams[i]->discard = AVDISCARD_ALL;
  st_index[AVMEDIA_TYPE_VIDEO] = av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  // Passing the video stream as the related one makes FFmpeg prefer audio of the same program,
  // which matters for inputs that carry several programs.
  st_index[AVMEDIA_TYPE_AUDIO] =
      av_find_best_stream(ic, AVMEDIA_TYPE_AUDIO, -1, st_index[AVMEDIA_TYPE_VIDEO], nullptr, 0);
  st_index[AVMEDIA_TYPE_SUBTITLE] = av_find_best_stream(
      ic, AVMEDIA_TYPE_SUBTITLE, -1,
      st_index[AVMEDIA_TYPE_AUDIO] >= 0 ? st_index[AVMEDIA_TYPE_AUDIO] : st_index[AVMEDIA_TYPE_VIDEO], nullptr, 0);
  is->show_mode = -1;
  if (st_index[AVMEDIA_TYPE_AUDIO] >= 0) stream_component_open(is, st_index[AVMEDIA_TYPE_AUDIO]);
  {
    int r = -1;
    if (st_index[AVMEDIA_TYPE_VIDEO] >= 0) r = stream_component_open(is, st_index[AVMEDIA_TYPE_VIDEO]);
    is->show_mode = r >= 0 ? 0 : 2;
  }
  if (st_index[AVMEDIA_TYPE_SUBTITLE] >= 0) stream_component_open(is, st_index[AVMEDIA_TYPE_SUBTITLE]);
  // One playable stream is enough; the open fails only when neither audio nor video could be
  // opened.
  if (is->video_index < 0 && is->audio_index < 0) {
    MORVA_LOG_CODE(LS_ERROR, id, 2001008) << "Failed to open file:" << MaskUrl(is->url) << " or configure filtergraph.";
    report(is, 0, 2001008, "Failed to open file or configure filtergraph.");
    ret = -1;
    goto fail;
  }
  // A negative value means undecided. Live input turns the queue limits off, because a reader that
  // rests would fall behind the source; an explicit 0 or 1 is kept.
  if (is->unlimited_reading < 0 && is->realtime) is->unlimited_reading = 1;

  for (;;) {
    if (is->abort_flag) break;
    // reader_paused holds what the demuxer was last told, so av_read_pause and av_read_play are
    // called once per change and not on every pass.
    if (is->paused != is->reader_paused) {
      is->reader_paused = is->paused;
      if (is->paused) {
        is->pause_result = av_read_pause(ic);
      } else {
        av_read_play(ic);
      }
    }
    if (is->seek_pending) {
      const int64_t seek_target = is->seek_target;
      is->last_demux_seek = seek_target;
      {
        IoDeadline deadline(is, g_read_timeout_us);
        ret = avformat_seek_file(ic, -1, INT64_MIN, seek_target, INT64_MAX, is->seek_flags);
      }
      if (ret < 0) {
        MORVA_LOG_CODE(LS_ERROR, id, 2001007)
            << MaskUrl(ic->url ? ic->url : "") << ": error while seeking." << "whith error code: " << ret;
        const std::string text = "error while seeking, url: " + MaskUrl(ic->url ? ic->url : "");
        report(is, 0, 2001007, text.c_str());
      } else {
        // Flushing drops the old packets but leaves the serial alone; the marker put right after
        // raises it. Both are needed, since packets and frames already taken from the queue can be
        // recognised as stale only by their serial.
        if (is->audio_index >= 0) {
          packet_fifo_flush(&is->audio_packets);
          packet_fifo_put_flush(&is->audio_packets);
        }
        if (is->subtitle_index >= 0) {
          packet_fifo_flush(&is->subtitle_packets);
          packet_fifo_put_flush(&is->subtitle_packets);
        }
        if (is->video_index >= 0) {
          packet_fifo_flush(&is->video_packets);
          packet_fifo_put_flush(&is->video_packets);
        }
        // The clock runs in seconds, so a target of 5,000,000 becomes 5.0.
        clock_set(&is->extclk, seek_target / static_cast<double>(AV_TIME_BASE), 0);
      }
      ret = 0;
      trim_setup(is, is->seek_limited);
      // Cleared after the target, flags and limit have been used: while it is set, request_seek
      // changes none of them.
      is->seek_pending = 0;
      is->attach_pending = 1;
      is->eof = 0;
      // While paused nothing would replace the picture on screen, so one step shows the new
      // position.
      if (is->paused) step_to_next_picture(is);
    }
    // A cover picture is a single packet kept by the stream. The flush of a seek removes it from
    // the queue, so it is queued again here, with an end marker behind it so that the decoder
    // hands it out at once.
    if (is->attach_pending) {
      if (is->video_stream && (is->video_stream->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
        AVPacket* copy = av_packet_alloc();
        if (copy == nullptr || (ret = av_packet_ref(copy, &is->video_stream->attached_pic)) < 0) {
          av_packet_free(&copy);
          report(is, 0, 2001014, "av_packet_ref error");
          MORVA_LOG_CODE(LS_ERROR, id, 2001014) << "av_packet_ref error." << "with error code: " << ret;
          ret = 0;
          break;
        }
        packet_fifo_put(&is->video_packets, copy);
        av_packet_free(&copy);
        put_end_marker(&is->video_packets, is->video_index);
      }
      is->attach_pending = 0;
    }
    // The reader rests when the queues together exceed the byte limit or when every open stream
    // has enough. The byte limit also holds when one stream is starved while another piles up.
    if (is->unlimited_reading != 1 &&
        (queued_bytes(&is->audio_packets) + queued_bytes(&is->video_packets) + queued_bytes(&is->subtitle_packets) >
             kMaxQueueBytes ||
         (enough_packets(is->audio_stream, is->audio_index, &is->audio_packets) &&
          enough_packets(is->video_stream, is->video_index, &is->video_packets) &&
          enough_packets(is->subtitle_stream, is->subtitle_index, &is->subtitle_packets)))) {
      std::unique_lock<std::mutex> wait(is->wakeup_mutex);
      // The wait has no predicate because the loop tests everything again; a missed wakeup costs
      // at most about 10 ms.
      is->reader_wakeup.wait_for(wait, std::chrono::milliseconds(10));
      continue;
    }
    // A stream that is not open counts as done, so a file with sound alone ends when its audio has
    // drained.
    if (!is->paused && !is->finished &&
        (!is->audio_stream || drained(&is->auddec, &is->sampq)) &&
        (!is->video_stream || drained(&is->viddec, &is->pictq))) {
      const bool nothing = is->video_stream ? is->pictures_decoded == 0 : is->audio_frames_decoded == 0;
      if (nothing) {
        // An input that yields nothing has not played: no loop, no finish.
        is->finished = 1;
        const char* text = is->video_stream ? "no picture decoded from the input." : "no audio decoded from the input.";
        MORVA_LOG_CODE(LS_ERROR, id, 2001008) << text << " " << MaskUrl(is->url);
        report(is, 0, 2001008, text);
      } else if (is->loop) {
        // This just posts the request, which the next pass carries out. The new serial then makes
        // drained() false, so the end is not noticed twice.
        request_seek(is, is->start_position_us > 0 ? is->start_position_us : 0);
      } else {
        is->finished = 1;
        report(is, 7, 0, "finish");
        MORVA_LOG_CODE(LS_INFO, id, 2001003) << "ffplay play finish.";
      }
    }
    {
      IoDeadline deadline(is, g_read_timeout_us);
      ret = av_read_frame(ic, pkt);
    }
    const int64_t now_ms = av_gettime_relative() / 1000;
    if (ret < 0) {
      // `eof` makes sure the end markers are queued once per arrival at the end; a packet read
      // later or a seek rearms it.
      if ((ret == AVERROR_EOF || avio_feof(ic->pb)) && !is->eof) {
        if (is->video_index >= 0) put_end_marker(&is->video_packets, is->video_index);
        if (is->audio_index >= 0) put_end_marker(&is->audio_packets, is->audio_index);
        if (is->subtitle_index >= 0) put_end_marker(&is->subtitle_packets, is->subtitle_index);
        is->eof = 1;
      }
      if (last_figure < 0 || now_ms - last_figure > kPlayableFigureMs) {
        last_figure = now_ms;
        playable_figure(is);
      }
      if (ic->pb && ic->pb->error) {
        is->open_status = 2;
        // `ret` is cleared because the error has been reported here and must not also raise
        // quit_request.
        ret = 0;
        // A stalled or broken source ends the play: said, not only logged.
        if (!is->abort_flag) {
          const char* text = is->io_timed_out ? "read input timed out." : "read input error.";
          MORVA_LOG_CODE(LS_ERROR, id, 2001013) << text << " " << MaskUrl(is->url);
          report(is, 0, 2001013, text);
        }
        break;
      }
      // At the end of the input the thread stays alive, since a seek or a loop may still ask for
      // more; the pause keeps it from spinning on failing reads.
      std::unique_lock<std::mutex> wait(is->wakeup_mutex);
      is->reader_wakeup.wait_for(wait, std::chrono::milliseconds(10));
      continue;
    }
    is->eof = 0;
    if (pkt->stream_index == is->audio_index) {
      packet_fifo_put(&is->audio_packets, pkt);
    } else if (pkt->stream_index == is->video_index && !(is->video_stream->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
      packet_fifo_put(&is->video_packets, pkt);
    } else if (pkt->stream_index == is->subtitle_index) {
      packet_fifo_put(&is->subtitle_packets, pkt);
    } else {
      av_packet_unref(pkt);
    }
    if (last_figure < 0 || now_ms - last_figure > kPlayableFigureMs) {
      last_figure = now_ms;
      playable_figure(is);
    }
  }
  ret = 0;
fail:
  // Closes a context that was allocated but never handed to the player state.
  if (ic && !is->input) avformat_close_input(&ic);
  av_packet_free(&pkt);
  if (ret != 0) is->quit_request = 2;
  return 0;
}

}  // namespace

// Compares the address, not the content, so ordinary packets and end markers, whose data is null,
// never match.
bool is_flush_marker(const AVPacket* pkt) { return pkt->data == FlushData(); }

void report(_VideoState* is, int state, int code, const char* text) {
  if (is->on_state) is->on_state(state, code, text);
}

// Zero or a negative value restores the default. The values are read when an IoDeadline is made,
// so a call already running keeps its old limit.
void set_io_timeouts_for_test(int64_t open_us, int64_t read_us) {
  g_open_timeout_us = open_us > 0 ? open_us : kOpenTimeoutUs;
  g_read_timeout_us = read_us > 0 ? read_us : kReadTimeoutUs;
}

// Takes over the packet's content whatever the outcome: a refused packet is unreferenced, so
// callers need not check the result to avoid a leak. A refused marker is left for
// packet_fifo_put_flush to clear, as its data is not a buffer.
int packet_fifo_put(packet_fifo* q, AVPacket* pkt) {
  int ret;
  {
    std::lock_guard<std::mutex> guard(*q->mutex);
    ret = put_locked(q, pkt);
  }
  if (ret < 0 && !is_flush_marker(pkt)) av_packet_unref(pkt);
  return ret;
}

int packet_fifo_put_flush(packet_fifo* q) {
  AVPacket* pkt = av_packet_alloc();
  if (pkt == nullptr) return -1;
  pkt->data = FlushData();
  const int ret = packet_fifo_put(q, pkt);
  pkt->data = nullptr;
  av_packet_free(&pkt);
  return ret;
}

// Returns 1 with a packet, 0 when the queue is empty and `block` is 0, and -1 once aborted, even
// if packets remain. The caller owns the packet's content and gets the serial it was queued under.
int packet_fifo_take(_VideoState* is, packet_fifo* q, AVPacket* pkt, int block, int* serial, int finished) {
  std::unique_lock<std::mutex> guard(*q->mutex);
  for (;;) {
    if (q->aborted) return -1;
    packet_node* node = q->first;
    if (node != nullptr) {
      q->first = node->next;
      if (q->first == nullptr) q->last = nullptr;
      q->packets--;
      q->bytes -= node->pkt->size + static_cast<int>(sizeof(*node));
      q->duration -= node->pkt->duration;
      av_packet_move_ref(pkt, node->pkt);
      if (serial) *serial = node->serial;
      av_packet_free(&node->pkt);
      delete node;
      // Buffering ends only when more than kBufferReadyPackets remain after this take, while it
      // starts at an empty queue. The gap keeps the state from flipping with each packet on a slow
      // source.
      if (is->buffering && q->packets > kBufferReadyPackets && !finished) {
        is->buffering = 0;
        MORVA_LOG_CODE(LS_INFO, is->player_id, 2001023) << "ffplay toggle buffer ready.";
      }
      return 1;
    }
    if (!block) return 0;
    if (!is->buffering && !finished) {
      is->buffering = 1;
      MORVA_LOG_CODE(LS_INFO, is->player_id, 2001020) << "ffplay toggle start buffering.";
    }
    // wait() releases the mutex, so a put or an abort can get in; the loop then checks both again,
    // which also covers spurious wakeups.
    q->cond->wait(guard);
  }
}

void packet_fifo_flush(packet_fifo* q) {
  std::lock_guard<std::mutex> guard(*q->mutex);
  for (packet_node* n = q->first; n != nullptr;) {
    packet_node* next = n->next;
    // The marker points at static storage, so the pointer is cleared before the packet is freed.
    if (is_flush_marker(n->pkt)) n->pkt->data = nullptr;
    av_packet_free(&n->pkt);
    delete n;
    n = next;
  }
  q->first = q->last = nullptr;
  q->packets = 0;
  q->bytes = 0;
  q->duration = 0;
}

void packet_fifo_abort(packet_fifo* q) {
  std::lock_guard<std::mutex> guard(*q->mutex);
  q->aborted = 1;
  q->cond->notify_all();
}

// The abort flag has to be cleared first or the marker would be refused. The lock is released
// before the put, which takes the same non-recursive mutex. The marker gives each start a serial
// of its own.
void packet_fifo_start(packet_fifo* q) {
  {
    std::lock_guard<std::mutex> guard(*q->mutex);
    q->aborted = 0;
  }
  packet_fifo_put_flush(q);
}

// Gives two positions: `limited`, the one asked for but not beyond a known duration, and
// `demux_ts`, which lies kSeekBackOffUs earlier when there is room, so that reading starts ahead
// of the target.
void seek_limit(_VideoState* is, int64_t pos_us, int64_t* limited, int64_t* demux_ts) {
  AVFormatContext* ic = is->input;
  int64_t pos = pos_us;
  if (ic != nullptr && ic->duration > 0 && pos > ic->duration) pos = ic->duration;
  *limited = pos;
  *demux_ts = pos > kSeekBackOffUs ? pos - kSeekBackOffUs : pos;
}

// Arms the trim of all three streams at the same target, in seconds: 5,500,000 becomes 5.5.
// Without trim_on it changes nothing.
void trim_setup(_VideoState* is, int64_t limited_us) {
  if (!is->trim_on) return;
  is->trim_target = limited_us / static_cast<double>(AV_TIME_BASE);
  const int state = is->trim_forward ? 1 : 2;
  is->audio_trim = state;
  is->video_trim = state;
  is->subtitle_trim = state;
}

// Leaves the seek for the read thread to carry out. A request made while one is pending is
// dropped, not queued. seek_pending is set last, so the reader finds the other fields filled in.
void request_seek(_VideoState* is, int64_t pos_us) {
  if (is->seek_pending) return;
  int64_t limited, demux_ts;
  seek_limit(is, pos_us, &limited, &demux_ts);
  is->seek_target = demux_ts;
  is->seek_span = 0;
  is->seek_flags = 0;
  is->seek_limited = limited;
  is->seek_pending = 1;
  is->reader_wakeup.notify_all();
}

_VideoState* open_player_state(const std::string& url, const AVInputFormat* iformat, int64_t start_ms, int player_id,
                               FrameCallback on_frame, StateCallback on_state) {
  auto* is = new (std::nothrow) _VideoState;
  if (is == nullptr) return nullptr;
  is->player_id = player_id;
  is->finished = 0;
  is->on_frame = std::move(on_frame);
  is->on_state = std::move(on_state);
  is->iformat = iformat;
  is->presenter = std::thread(present_thread, is);
  is->start_position_us = start_ms * 1000;
  is->seek_target = is->start_position_us;
  if (url.empty()) {
    MORVA_LOG_CODE(LS_ERROR, player_id, 2001018) << "error: file name is null.";
    report(is, 0, 2001018, "error: file name is null.");
    goto fail;
  }
  is->url = url;
  if (packet_fifo_init(&is->video_packets, player_id) < 0 || packet_fifo_init(&is->audio_packets, player_id) < 0 ||
      packet_fifo_init(&is->subtitle_packets, player_id) < 0) {
    MORVA_LOG_CODE(LS_ERROR, player_id, 2001016) << "create packet queue error.";
    report(is, 0, 2001016, "create packet queue error.");
    goto fail;
  }
  if (frame_ring_init(&is->pictq, &is->video_packets, kPictureRing, 1) < 0 ||
      frame_ring_init(&is->subpq, &is->subtitle_packets, kSubtitleRing, 0) < 0 ||
      frame_ring_init(&is->sampq, &is->audio_packets, kSampleRing, 1) < 0) {
    goto fail;
  }
  clock_init(&is->vidclk, &is->video_packets.serial);
  clock_init(&is->audclk, &is->audio_packets.serial);
  clock_init(&is->extclk, &is->extclk.serial);
  is->apts_serial = -1;
  is->muted = 0;
  is->av_sync_type = kSyncAudio;
  is->read_thread = std::thread(demux_thread, is);
  // Gives the open a short time, about a millisecond per poll, so quick inputs are ready on
  // return. The state is returned either way, and a slow open goes on in the read thread.
  for (int i = 0; i < kOpenWaitPolls && is->open_status == 0; ++i) av_usleep(1000);
  return is;
fail:
  is->quit_request = 2;
  // The presenter is joined here because close_player_state does not do it and deletes the state;
  // destroying a thread that is still joinable ends the process.
  if (is->presenter.joinable()) is->presenter.join();
  close_player_state(is);
  return nullptr;
}

// Frees the state; the presenter must already have been joined. The abort flag makes interrupt_cb
// break off blocking I/O, so the join comes soon, and after it nothing reads the input or fills
// the queues. The streams are closed before the input they belong to.
void close_player_state(_VideoState* is) {
  is->abort_flag = 1;
  is->reader_wakeup.notify_all();
  if (is->read_thread.joinable()) is->read_thread.join();
  if (is->audio_index >= 0) stream_component_close(is, is->audio_index);
  if (is->video_index >= 0) stream_component_close(is, is->video_index);
  if (is->subtitle_index >= 0) stream_component_close(is, is->subtitle_index);
  AVFormatContext* ic = is->input;
  if (ic != nullptr) avformat_close_input(&ic);
  is->input = nullptr;
  // Freed after the input that reads through it and before the FlvTagRepair it points to. The
  // buffer is taken from the context because FFmpeg may have replaced the one first allocated, and
  // avio_context_free does not free it.
  if (is->flv_io != nullptr) {
    av_freep(&is->flv_io->buffer);
    avio_context_free(&is->flv_io);
  }
  is->flv_repair.reset();
  packet_fifo_destroy(&is->video_packets);
  packet_fifo_destroy(&is->audio_packets);
  packet_fifo_destroy(&is->subtitle_packets);
  frame_ring_destroy(&is->pictq);
  frame_ring_destroy(&is->sampq);
  frame_ring_destroy(&is->subpq);
  sws_freeContext(is->picture_scaler);
  is->picture_scaler = nullptr;
  delete is;
}

}  // namespace ffplay
}  // namespace morva_media_kit
