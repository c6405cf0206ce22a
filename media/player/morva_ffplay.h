// The FFmpeg-based player, on the design of FFmpeg's ffplay: one read
// thread demultiplexes the input into three packet queues, one decoder
// thread per opened stream fills a frame ring, three clocks keep time, a
// display thread presents pictures through the frame callback, and the
// kit's audio output pulls 16-bit audio every 10 ms.
//
// Threads of one playback: the media core's thread (controls, under
// play_lock), the read thread, up to three decoder threads, the display
// thread and the audio pull thread. Flags shared by them are atomics; each
// packet queue and frame ring has its own mutex and condition.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "morva_flv_repair.h"
#include "morva_play_base.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace morva_media_kit {
namespace ffplay {

// The stated limits and waits.
constexpr int kOpenWaitPolls = 1000;         // × 1 ms
constexpr int64_t kSeekBackOffUs = 2500000;  // 2.5 s
constexpr int kMaxQueueBytes = 15 * 1024 * 1024;
constexpr int kMinFrames = 50000;
constexpr int kBufferReadyPackets = 15;
constexpr int64_t kPlayableFigureMs = 500;
constexpr int kPictureRing = 3, kSubtitleRing = 16, kSampleRing = 9, kMaxRing = 16;
constexpr double kSyncThresholdMin = 0.04, kSyncThresholdMax = 0.1, kFrameDupThreshold = 0.1;
constexpr double kNoSyncThreshold = 10.0;
constexpr double kRefreshPlaying = 0.01, kRefreshPaused = 0.05;
constexpr int kRedisplayAfterPause = 5;
constexpr int kOutputChunkBytes = 1024;
constexpr int kSilenceChunkBytes = 512;
constexpr double kExternalSpeedMin = 0.900, kExternalSpeedMax = 1.010, kExternalSpeedStep = 0.001;
constexpr int kExternalLowPackets = 2, kExternalHighPackets = 10;
constexpr int kMaxPictureLineSize = 4096;
// Bounds of the interrupt callback beside the stop: the open (with the
// stream probe) and each packet read must end within these, however a
// source trickles its bytes. Far above a live HLS edge's wait for its
// next segment.
constexpr int64_t kOpenTimeoutUs = 20 * 1000 * 1000;
constexpr int64_t kReadTimeoutUs = 20 * 1000 * 1000;

enum { kSyncAudio = 0, kSyncVideo = 1, kSyncExternal = 2 };

struct packet_node {
  AVPacket* pkt = nullptr;
  packet_node* next = nullptr;
  int serial = 0;
};

struct packet_fifo {
  packet_node* first = nullptr;
  packet_node* last = nullptr;
  int packets = 0;
  int bytes = 0;
  int64_t duration = 0;
  int aborted = 1;
  int serial = 0;
  std::mutex* mutex = nullptr;
  std::condition_variable* cond = nullptr;
};

struct frame_slot {
  AVFrame* frame = nullptr;
  AVSubtitle sub{};
  int serial = 0;
  double pts = 0;
  double duration = 0;
  int64_t pos = 0;
  int width = 0, height = 0, format = 0;
  AVRational sar{0, 1};
  int delivered = 0;
  int flip_v = 0;
};

struct frame_ring {
  frame_slot queue[kMaxRing];
  int rindex = 0, windex = 0, size = 0, max_size = 0, keep_last = 0, rindex_shown = 0;
  std::mutex mutex;
  std::condition_variable cond;
  packet_fifo* pktq = nullptr;
};

struct play_clock {
  double pts = 0, pts_drift = 0, last_updated = 0, speed = 1.0;
  int serial = -1;
  int paused = 0;
  int* queue_serial = nullptr;
};

struct audio_format {
  int freq = 0;
  int channels = 0;
  AVChannelLayout ch_layout{};
  AVSampleFormat fmt = AV_SAMPLE_FMT_NONE;
  int frame_size = 0;
  int bytes_per_sec = 0;
};

struct decoder_ctx {
  AVPacket* pkt = nullptr;
  packet_fifo* queue = nullptr;
  AVCodecContext* avctx = nullptr;
  int pkt_serial = -1;
  int finished = 0;
  int packet_pending = 0;
  std::condition_variable_any* empty_queue_cond = nullptr;
  int64_t start_pts = AV_NOPTS_VALUE;
  AVRational start_pts_tb{0, 1};
  int64_t next_pts = AV_NOPTS_VALUE;
  AVRational next_pts_tb{0, 1};
  std::thread thread;
};

struct cache_stats {
  std::atomic<int64_t> duration{0}, bytes{0}, packets{0};
};

using FrameCallback = std::function<void(VideoFrame&)>;
using StateCallback = std::function<void(int state, int code, const char* text)>;

struct _VideoState {
  std::thread read_thread;
  const AVInputFormat* iformat = nullptr;
  std::atomic<int> abort_flag{0};
  std::atomic<int> refresh_due{0};
  std::atomic<int> redisplay_count{0};
  std::atomic<int> paused{0};
  std::atomic<int> finished{0};
  int reader_paused = 0;
  std::atomic<int> attach_pending{0};
  std::atomic<int> seek_pending{0};
  int seek_flags = 0;
  std::atomic<int64_t> seek_target{0};
  int64_t seek_span = 0;
  std::atomic<int64_t> seek_limited{0};  // the limited position of the pending request, for trimming
  std::atomic<int> trim_on{0};
  std::atomic<int> trim_forward{0};
  std::atomic<double> trim_target{0};
  std::atomic<int> audio_trim{0}, video_trim{0}, subtitle_trim{0};
  int pause_result = 0;
  std::atomic<AVFormatContext*> input{nullptr};
  int realtime = 0;

  play_clock audclk, vidclk, extclk;
  frame_ring pictq, subpq, sampq;
  decoder_ctx auddec, viddec, subdec;

  std::atomic<int> audio_index{-1};
  int av_sync_type = kSyncAudio;
  double apts = NAN;
  int apts_serial = -1;
  AVStream* audio_stream = nullptr;
  packet_fifo audio_packets;
  int output_chunk_bytes = 0;
  uint8_t* pcm = nullptr;
  uint8_t* pcm_conv = nullptr;
  unsigned int pcm_conv_size = 0;
  int pcm_size = 0;
  int pcm_pos = 0;
  int pcm_left = 0;
  int muted = 0;
  audio_format audio_in, audio_out;
  SwrContext* resampler = nullptr;

  std::atomic<int> show_mode{-1};
  int subtitle_index = -1;
  AVStream* subtitle_stream = nullptr;
  packet_fifo subtitle_packets;
  double picture_timer = 0;
  std::atomic<int> video_index{-1};
  AVStream* video_stream = nullptr;
  packet_fifo video_packets;
  double max_picture_duration = 3600.0;
  SwsContext* picture_scaler = nullptr;
  int eof = 0;
  std::string url;
  std::atomic<int> shown_width{0}, shown_height{0};
  std::atomic<int> step{0};
  cache_stats video_cache, audio_cache;
  std::atomic<int64_t> playable_duration_ms{0};
  std::mutex wakeup_mutex;
  std::condition_variable_any reader_wakeup;
  std::atomic<int> quit_request{0};
  std::thread presenter;
  int64_t start_position_us = 0;
  std::atomic<int> open_status{0};
  FrameCallback on_frame;
  StateCallback on_state;
  std::atomic<int> buffering{0};
  std::atomic<int> loop{0};
  int player_id = 0;
  std::atomic<int> packets_fed{0};
  std::atomic<int> empty_video_decodes{0};
  // Frames the decoders gave since the start: an input that ends without
  // any is reported as an error, not as finished.
  std::atomic<int64_t> pictures_decoded{0}, audio_frames_decoded{0};
  // When the blocking FFmpeg call under way must give up (monotonic µs, 0
  // for none), and whether one did.
  std::atomic<int64_t> io_deadline{0};
  std::atomic<int> io_timed_out{0};
  // A local FLV file is read through its tag repair.
  std::unique_ptr<FlvTagRepair> flv_repair;
  AVIOContext* flv_io = nullptr;

  // One playback's own: the limits lift for a realtime input of this
  // playback only, and only its pulls steer its decode wait.
  int unlimited_reading = -1;
  std::atomic<int64_t> last_pull_time{0};

  // "playing" is owed to the starter once the input opens.
  std::mutex open_lock;
  bool report_playing_on_open = false;
  bool open_failed = false;

  // For tests: the last timestamp handed to the demuxer's seek.
  std::atomic<int64_t> last_demux_seek{AV_NOPTS_VALUE};
};

// Reading (morva_ffplay_read.cpp).
_VideoState* open_player_state(const std::string& url, const AVInputFormat* iformat, int64_t start_ms, int player_id,
                               FrameCallback on_frame, StateCallback on_state);
void close_player_state(_VideoState* is);
void request_seek(_VideoState* is, int64_t pos_us);
void seek_limit(_VideoState* is, int64_t pos_us, int64_t* limited, int64_t* demux_ts);
void trim_setup(_VideoState* is, int64_t limited_us);
int packet_fifo_put(packet_fifo* q, AVPacket* pkt);
int packet_fifo_put_flush(packet_fifo* q);
int packet_fifo_take(_VideoState* is, packet_fifo* q, AVPacket* pkt, int block, int* serial, int finished);
void packet_fifo_start(packet_fifo* q);
void packet_fifo_abort(packet_fifo* q);
void packet_fifo_flush(packet_fifo* q);
bool is_flush_marker(const AVPacket* pkt);
void report(_VideoState* is, int state, int code, const char* text);
// For tests: the open and read time-outs of playbacks started from now on
// (0 restores each).
void set_io_timeouts_for_test(int64_t open_us, int64_t read_us);

// Decoding and clocks (morva_ffplay_decode.cpp).
int stream_component_open(_VideoState* is, int stream_index);
void stream_component_close(_VideoState* is, int stream_index);
int frame_ring_init(frame_ring* f, packet_fifo* pktq, int max_size, int keep_last);
void frame_ring_destroy(frame_ring* f);
void frame_ring_signal(frame_ring* f);
frame_slot* frame_ring_peek(frame_ring* f);
frame_slot* frame_ring_peek_next(frame_ring* f);
frame_slot* frame_ring_peek_last(frame_ring* f);
void frame_ring_next(frame_ring* f);
int frame_ring_remaining(frame_ring* f);
double clock_get(play_clock* c);
void clock_set_at(play_clock* c, double pts, int serial, double time);
void clock_set(play_clock* c, double pts, int serial);
void clock_set_speed(play_clock* c, double speed);
void clock_init(play_clock* c, int* queue_serial);
void clock_follow(play_clock* c, play_clock* slave);
int master_sync_type(_VideoState* is);
double master_clock(_VideoState* is);
void external_speed_adjust(_VideoState* is);
double target_delay(double delay, _VideoState* is);
double picture_duration(_VideoState* is, frame_slot* vp, frame_slot* nextvp);
int audio_decode_step(_VideoState* is);
double now_seconds();

// Output and controls (morva_ffplay.cpp).
void present_thread(_VideoState* is);
void toggle_pause(_VideoState* is);
void step_to_next_picture(_VideoState* is);
int64_t position_ms(_VideoState* is);

}  // namespace ffplay

class MorvaFFPlayer : public MorvaPlayBase {
 public:
  explicit MorvaFFPlayer(int playerId);
  ~MorvaFFPlayer() override;

  bool SetUserInfo(morva_pulvar::MorvaRole role, const char* userId, bool report) override;
  int Start(const char* url, int64_t position, bool paused) override;
  int Pause() override;
  int Resume() override;
  int Stop() override;
  int SetLoop(bool loop) override;
  int Seek(int64_t position) override;
  int64_t Position() override;
  int64_t Duration() override;
  int Get10msAudioData(uint8_t* buffer, int sampleRate, int channels) override;
  int SetCallbacks(MorvaPlayCallbacks callbacks) override;
  void GetStatistics(MorvaPlayerStatistics* statistics) override;

  // For tests: the last timestamp (µs) handed to the demuxer's seek, or
  // AV_NOPTS_VALUE; the bytes the three packet queues hold.
  int64_t LastDemuxSeekUs();
  int64_t QueuedBytes();
  // The open status of the playback (2: reading ended on an input error).
  int OpenStatusForTest();

 private:
  std::mutex play_lock_;
  ffplay::_VideoState* state_ = nullptr;
  MorvaPlayCallbacks callbacks_;
  int player_id_;
  int role_ = 0;
  std::string user_id_;
  int report_flag_ = 1;
};

}  // namespace morva_media_kit
