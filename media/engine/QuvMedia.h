// The media engine's flat interface (library vantor_rtc_sdk).
//
// The voice and video engines live once per process: QuvMedia_init_audio and
// QuvMedia_init_video create them, the uninit calls delete them with the
// channels, capture devices and recordings they hold. The call layer calls
// every export from its one media thread; lifecycle calls must not race
// with other exports. Every export writes "<name>:<line> begins..." and
// "... ends..." lines to the engine trace (QuvMedia_set_trace) and answers
// with the codes of QuvMediaErrors.h.
//
// Devices are the virtual devices of platform/devices; the QuvMediaHost_*
// settings at the end choose them (kept in the static library for tests,
// not exported by vantor_rtc_sdk).
#pragma once

#include <cstdint>

#include "QuvMediaErrors.h"

#define QUVMEDIA_API __attribute__((visibility("default")))

extern "C" {

// The engine's audio codec record (64 bytes): payload type, name, clock rate
// in Hz, packet size in samples, channels, rate in bit/s, reserved bytes.
struct QuvMediaAudioCodec {
  int32_t pltype;
  char plname[32];
  int32_t plfreq;
  int32_t pacsize;
  int32_t channels;
  int32_t rate;
  unsigned char reserved[12];
};
static_assert(sizeof(QuvMediaAudioCodec) == 64, "64-byte audio codec records");

struct QuvMediaCaptureCapability {
  int32_t width;
  int32_t height;
  int32_t maxfps;
};

// The watermark description. `text` holds 99 characters and a NUL.
struct WaterMarkInfo {
  char fontfile[1024];
  char fontcolor[12];
  int32_t fontsize;
  char text[100];
  int32_t x;
  int32_t y;
  char imagepath[1024];
  char startposition[100];
  int32_t flag;
};

// One entry of QuvMedia_get_window_list: id at offset 0, title at 8.
struct QuvMediaWindowEntry {
  int32_t id;
  int32_t reserved;
  char title[32];
};
static_assert(sizeof(QuvMediaWindowEntry) == 40, "40-byte window entries");

// Lifecycle: 0, or 1 when that engine already exists.
QUVMEDIA_API int QuvMedia_init_audio();
QUVMEDIA_API int QuvMedia_init_video();
QUVMEDIA_API int QuvMedia_uninit_audio();
QUVMEDIA_API int QuvMedia_uninit_video();
// -99 without video engine; else ViEBase's release of every UDP transport.
QUVMEDIA_API int QuvMedia_releaseAll();
// The Android host's objects; this platform has no Android set-up (0).
QUVMEDIA_API int QuvMedia_set_android_objects(void* javaVM, void* env, void* context);
// "vantor_rtc_version: v0.1.0.95#Linux#<arch>#voice=true#video=true#<date> <time>",
// built once; the same pointer on every call.
QUVMEDIA_API const char* QuvMedia_get_Version();

// The trace: engine lines go to standard output, the hook and the log file
// (default "./mediaConsole.log"), which moves to "<name>-<time>.bak" when it
// reaches the size limit (MiB; 0 keeps the earlier limit, 100 at first).
// Levels 20-25 choose the engine's filters; any other level passes all.
using QuvMediaTraceHook = int (*)(int level, const char* text);
QUVMEDIA_API int QuvMedia_set_trace(const char* log_name, QuvMediaTraceHook hook, int level, int size_limit_mb);
// -1 when the trace was off.
QUVMEDIA_API int QuvMedia_un_trace();
// Formats one line (at most 2047 characters) to every place the trace
// writes to; 0 and nothing written while the trace is off. Any thread.
QUVMEDIA_API int WriteLogToFile(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Audio devices and processing. Names and GUIDs are 128-byte fields; a
// name of 128 bytes or more fills its field without a NUL. An index at or
// above the device count gives -100; -1 (default communication device) and
// -2 (default device) pass.
QUVMEDIA_API int QuvMedia_get_record_device_num(int* count);
QUVMEDIA_API int QuvMedia_get_playout_device_num(int* count);
QUVMEDIA_API int QuvMedia_get_specified_record_device_info(int index, char* name, char* guid);
QUVMEDIA_API int QuvMedia_get_specified_playout_device_info(int index, char* name, char* guid);
QUVMEDIA_API int QuvMedia_select_record_device(int index, const char* guid);
QUVMEDIA_API int QuvMedia_select_playout_device(int index, const char* guid);
QUVMEDIA_API int QuvMedia_get_loudpeaker_status(bool* on);
QUVMEDIA_API int QuvMedia_set_loudspeaker_status(bool on);
// Recording is always permitted here.
QUVMEDIA_API int QuvMedia_Check_Record_Permission(bool* permitted);
// Not supported: -1.
QUVMEDIA_API int QuvMedia_reset_audio_device();
// Volumes 0-255, applied to what the microphone hears and the speaker plays.
QUVMEDIA_API int QuvMedia_get_mic_volume(unsigned* volume);
QUVMEDIA_API int QuvMedia_set_mic_volume(unsigned volume);
QUVMEDIA_API int QuvMedia_get_speaker_volume(unsigned* volume);
QUVMEDIA_API int QuvMedia_set_speaker_volume(unsigned volume);
// The microphone's mute.
QUVMEDIA_API int QuvMedia_get_mute_status(bool* muted);
QUVMEDIA_API int QuvMedia_set_mute_status(bool muted);
// The speaker's mute is not supported: -1, the flag left as it was.
QUVMEDIA_API int QuvMedia_get_speaker_mute_status(bool* muted);
QUVMEDIA_API int QuvMedia_set_speaker_mute_status(bool muted);
// Processing switches; noise suppression always gets the strongest mode.
QUVMEDIA_API int QuvMedia_set_AgcStatus(bool on, int mode);
QUVMEDIA_API int QuvMedia_set_EcStatus(bool on, int mode);
QUVMEDIA_API int QuvMedia_set_NsStatus(bool on, int mode);
QUVMEDIA_API int QuvMedia_set_SetAecmMode(int mode, bool comfort_noise);
// Howling control works only while the capture chain runs at 8000 or
// 16000 Hz (the highest send codec rate of the channels); -1 otherwise.
QUVMEDIA_API int QuvMedia_EnableHowlingControl(bool on);
QUVMEDIA_API int QuvMedia_IsHowlingControlEnabled(bool* on);
// 10 ms of far-end audio for the echo control's reference: 0 when taken,
// -1 while no echo control keeps a queue.
QUVMEDIA_API int QuvMedia_push_10ms_pcm_for_aec(const void* pcm, int sample_rate, int channels, int unused);
// The microphone without a channel; stopping answers 0 even when the
// device refuses.
QUVMEDIA_API int QuvMedia_audio_start_record();
QUVMEDIA_API int QuvMedia_audio_stop_record();
// Whether recording is initialised; false without engine.
QUVMEDIA_API bool QuvMedia_get_recording_status();
// The process-wide audio-input flag (the recorder keeps its microphone
// open across restarts while it is set); left unchanged while recording.
QUVMEDIA_API int QuvMedia_set_global_audio_in_device(bool on);
// Engine-wide gains of all outgoing (microphone) or incoming (playout)
// audio; the channel is only logged. No engine check: -99 without engine.
QUVMEDIA_API int QuvMedia_audio_set_microphone_gain(int channel, float gain);
QUVMEDIA_API int QuvMedia_audio_set_playout_gain(int channel, float gain);
// The channel's voice changer: pitch in semitones, tempo and rate in
// percent of change; modes 0 (own voice), 1 higher, 2 lower, 3 child,
// 4 giant. -1 for an unknown channel; -99 without engine.
QUVMEDIA_API int QuvMedia_audio_enable_magic_sound(int channel, bool on);
QUVMEDIA_API int QuvMedia_audio_set_magic_sound(int channel, int pitch, int tempo, int rate);
QUVMEDIA_API int QuvMedia_select_magic_sound_mode(int channel, int mode);

// Channels: voice (video false) or video; *channel is -1 when none was made.
QUVMEDIA_API int QuvMedia_audio_create_channel(int* channel, bool video);
// On success *channel becomes -1.
QUVMEDIA_API int QuvMedia_delete_channel(int* channel, bool video);
QUVMEDIA_API int QuvMedia_audio_start_send(int channel);
QUVMEDIA_API int QuvMedia_audio_stop_send(int channel);
QUVMEDIA_API int QuvMedia_audio_start_receive(int channel);
QUVMEDIA_API int QuvMedia_audio_stop_receive(int channel);
QUVMEDIA_API int QuvMedia_audio_start_playout(int channel);
QUVMEDIA_API int QuvMedia_audio_stop_playout(int channel);
QUVMEDIA_API int QuvMedia_audio_set_send_destination(int channel, int rtp_port, const char* rtp_address, int source_port,
                                        int rtcp_port, const char* rtcp_address);
QUVMEDIA_API int QuvMedia_set_local_receiver(int channel, int rtp_port, int rtcp_port, bool ipv6);
// -100 for a key outside 0-9, '*', '#'.
QUVMEDIA_API int QuvMedia_send_dtmf(int channel, char key);
// Plays a file on a ring channel of its own; a file that cannot be read
// leaves *channel unchanged (the result is 0 either way).
QUVMEDIA_API int QuvMedia_ring_start(int* channel, const char* file_name, bool loop);
QUVMEDIA_API int QuvMedia_ring_stop(int* channel);
// -1 for channel -1.
QUVMEDIA_API int QuvMedia_start_rtp_dump(int channel, bool video, const char* file, int direction);
QUVMEDIA_API int QuvMedia_stop_rtp_dump(int channel, bool video, int direction);
QUVMEDIA_API int QuvMedia_audio_set_socks5_send_data(int channel, const void* data, int length, bool rtcp);
// Sets the local SSRC unless 0 and the remote SSRC unless 0; the sum of the
// two results.
QUVMEDIA_API int QuvMedia_audio_set_ssrc(int channel, unsigned local_ssrc, unsigned remote_ssrc);
// After an accepted re-INVITE or UPDATE: the voice channel takes a new
// source in place of its stream, `remote_ssrc` (the one the SDP names) or,
// with 0, any whose packets follow each other while the stream's have
// stopped.
QUVMEDIA_API int QuvMedia_audio_new_source(int channel, unsigned remote_ssrc);
// 0 at once; nothing is requested for voice.
QUVMEDIA_API int QuvMedia_audio_request_remote_ssrc(int channel, unsigned ssrc);
QUVMEDIA_API int QuvMedia_audio_cancel_remote_ssrc(int channel, unsigned ssrc);
QUVMEDIA_API int QuvMedia_EnableIPV6(int channel, bool flag);
// 1 when IPv6 is on for the voice channel, 0 when not.
QUVMEDIA_API int QuvMedia_IsIPv6Enabled(int channel);
QUVMEDIA_API int QuvMedia_sendRaw(int channel, const void* data, int length, bool rtcp, unsigned short port,
                                  const char* ip);
QUVMEDIA_API int QuvMedia_num_of_supported_codecs_audio();
// Fills one record per codec (QuvMedia_num_of_supported_codecs_audio of them).
QUVMEDIA_API int QuvMedia_get_supported_codecs_audio(QuvMediaAudioCodec* codecs);
QUVMEDIA_API int QuvMedia_get_send_codec_audio(int channel, QuvMediaAudioCodec* codec);
QUVMEDIA_API int QuvMedia_set_send_codec_audio(int channel, const QuvMediaAudioCodec* codec);
QUVMEDIA_API int QuvMedia_get_receive_playloadType_audio(int channel, QuvMediaAudioCodec* codec);
QUVMEDIA_API int QuvMedia_set_receive_playloadType_audio(int channel, const QuvMediaAudioCodec* codec);
// VAD is always passed as off; DTX is disabled unless `dtx`.
QUVMEDIA_API int QuvMedia_set_VAD_status(int channel, int mode, bool dtx);
QUVMEDIA_API int QuvMedia_setAudioRed(int channel, bool on, int payload_type);
// At most 450 packets are kept for retransmission.
QUVMEDIA_API int QuvMedia_set_NACK_status(int channel, bool on);
QUVMEDIA_API int QuvMedia_set_RTCP_status(int channel);
QUVMEDIA_API int QuvMedia_set_send_audiolevel_status(int channel, bool on, unsigned char id);
QUVMEDIA_API int QuvMedia_set_receive_audiolevel_status(int channel, bool on, unsigned char id);
QUVMEDIA_API int QuvMedia_set_audio_rtp_keepalive(int channel, bool on, int interval, int payload_type);
QUVMEDIA_API int QuvMedia_set_packet_timeout_noti(int channel, int timeout_seconds);
// Leaves the outputs as the caller set them.
QUVMEDIA_API int QuvMedia_get_packet_timeout_noti(int channel, bool* on, int* timeout_seconds);
QUVMEDIA_API int QuvMedia_set_send_telephone_event_payload_type(int channel, unsigned char payload_type);
QUVMEDIA_API int QuvMedia_set_recv_telephone_event_payload_type(int channel, unsigned char payload_type);
// -99 for a null type or "noNetwork"; "wifi" marks a wireless network.
QUVMEDIA_API int QuvMedia_set_network_type(int audio_channel, int video_channel, const char* type,
                                           bool estimate_only);
QUVMEDIA_API int QuvMedia_start_record_microphone(const char* file);
QUVMEDIA_API int QuvMedia_stop_record_microphone();
QUVMEDIA_API int QuvMedia_start_record_playout(int channel, const char* file);
QUVMEDIA_API int QuvMedia_stop_record_playout(int channel);
QUVMEDIA_API int QuvMedia_start_record_send_voice(const char* file);
QUVMEDIA_API int QuvMedia_stop_record_send_voice();

// Cameras. Capture ids come from the engine; the capability record holds
// width, height and maximum frame rate.
QUVMEDIA_API int QuvMdeia_num_of_capture_devices();
// -99 for a null buffer, before any engine check.
QUVMEDIA_API int QuvMedia_get_capture_device(int index, char* name, int name_length, char* unique_id, int id_length);
QUVMEDIA_API int QuvMedia_allocate_capture_device(const char* unique_id, int id_length, int* capture_id);
// A capture device that plays a Y4M file.
QUVMEDIA_API int QuvMedia_allocate_capture_file(int* capture_id, const char* file, const char* file_split);
QUVMEDIA_API int QuvMedia_num_of_capabilities(const char* unique_id, int id_length);
// Copies width, height and frame rate whatever the result.
QUVMEDIA_API int QuvMedia_get_capture_capability(const char* unique_id, int id_length, int index,
                                    QuvMediaCaptureCapability* capability);
QUVMEDIA_API int QuvMedia_get_file_capture_capability(int capture_id, QuvMediaCaptureCapability* capability);
QUVMEDIA_API int QuvMedia_getOrientation(const char* unique_id, int* orientation);
QUVMEDIA_API int QuvMedia_set_rotate_captured_frames(int capture_id, int rotation);
QUVMEDIA_API int QuvMedia_start_capture(int capture_id, int width, int height, int max_frame_rate);
// 0 whatever the engine answered.
QUVMEDIA_API int QuvMedia_stop_capture(int capture_id);
QUVMEDIA_API int QuvMedia_release_capture_device(int capture_id);
QUVMEDIA_API int QuvMedia_connect_capture_device(int capture_id, int video_channel);
QUVMEDIA_API int QuvMedia_disconnect_capture_device(int video_channel);
// Logs the id and returns 0.
QUVMEDIA_API int QuvMedia_set_CaptureDeviceID(int capture_id);
QUVMEDIA_API int Quvmedia_enable_EnableBeautyFilter(int capture_id, bool on);
QUVMEDIA_API int Quvmedia_enable_EnableBrightnessAlarm(int capture_id, bool on);
QUVMEDIA_API int Quvmedia_enable_EnableColorEnhancement(int video_channel, bool on);
// Not supported: -1.
QUVMEDIA_API int Quvmedia_enable_EnableDenoising(int capture_id, bool on);
QUVMEDIA_API int Quvmedia_enable_deflickering(int capture_id, bool on);
// Without engine check: -99 before QuvMedia_init_video.
QUVMEDIA_API int QuvMedia_setBeautyFace(int capture_id, bool on);
QUVMEDIA_API int QuvMedia_iOS_SetVideoFilter(int capture_id, int filter_type);
// 0 whatever the engine answered.
QUVMEDIA_API int Quvmedia_set_shield_mosaic(int video_channel, bool on);
QUVMEDIA_API int QuvMedia_set_watermark(int capture_id, WaterMarkInfo watermark, int width, int height);
// -99.
QUVMEDIA_API int QuvMedia_SetLocalRenderWatermark();
// A JPEG picture in the engine's one snapshot buffer, valid until the next
// snapshot or QuvMedia_uninit_video; a failure leaves buffer and outputs.
QUVMEDIA_API int QuvMedia_get_local_video_snapshot(int capture_id, unsigned char** data, int* length, int* width, int* height);
QUVMEDIA_API int QuvMedia_get_remote_video_snapshot(int video_channel, unsigned char** data, int* length, int* width,
                                       int* height);
QUVMEDIA_API int QuvMedia_save_local_video_snapshot(int capture_id, const char* file_path);
QUVMEDIA_API int QuvMedia_save_remote_video_snapshot(int video_channel, const char* file_path);

// The engine's video codec record (240 bytes): codec type (0 VP8, 2 H.264,
// 4 H.264 high profile), payload name and type, the initialiser's flag,
// size, bitrates in kbit/s, maximum frame rate, 64 bytes of codec-specific
// settings, the quantiser limit, simulcast streams, mode, and the
// fixed-configuration flag.
struct QuvMediaSimulcastStream {
  uint16_t width;
  uint16_t height;
  unsigned char numberOfTemporalLayers;
  uint32_t maxBitrate;
  uint32_t targetBitrate;
  uint32_t minBitrate;
  uint32_t qpMax;
};
struct QuvMediaVideoCodec {
  int32_t codecType;
  char plName[32];
  unsigned char plType;
  unsigned char initFlag;
  uint16_t width;
  uint16_t height;
  uint32_t startBitrate;
  uint32_t maxBitrate;
  uint32_t minBitrate;
  uint32_t targetBitrate;
  unsigned char maxFramerate;
  alignas(4) unsigned char codecSpecific[64];
  uint32_t qpMax;
  unsigned char numberOfSimulcastStreams;
  QuvMediaSimulcastStream simulcastStream[4];
  int32_t mode;
  bool fixedConfiguration;
};
static_assert(sizeof(QuvMediaVideoCodec) == 240, "240-byte video codec records");

// Video channels (made and deleted with QuvMedia_audio_create_channel and
// QuvMedia_delete_channel, video true).
QUVMEDIA_API int QuvMedia_video_start_send(int channel);
QUVMEDIA_API int QuvMedia_video_stop_send(int channel);
QUVMEDIA_API int QuvMedia_video_start_receive(int channel);
QUVMEDIA_API int QuvMedia_video_stop_receive(int channel);
QUVMEDIA_API int QuvMedia_video_set_send_destination(int channel, const char* rtp_address, int rtp_port,
                                                     const char* rtcp_address, int rtcp_port);
QUVMEDIA_API int QuvMedia_video_set_local_receiver(int channel, int rtp_port, int rtcp_port, bool ipv6);
QUVMEDIA_API int QuvMedia_video_set_local_ssrc(int channel, unsigned ssrc, bool flag);
QUVMEDIA_API int QuvMedia_video_request_remote_ssrc(int channel, unsigned ssrc);
QUVMEDIA_API int QuvMedia_video_cancel_remote_ssrc(int channel);
QUVMEDIA_API int QuvMedia_video_set_socks5_send_data(int channel, const void* data, int length, bool rtcp);
QUVMEDIA_API int QuvMedia_video_set_mix_mediastream(int channel, bool enable, int stream_id, bool audio_too);
QUVMEDIA_API int QuvMedia_video_EnableIPV6(int channel);
// 1 when IPv6 is on for the video channel, 0 when not.
QUVMEDIA_API int QuvMedia_video_IsIPv6Enabled(int channel);
QUVMEDIA_API int QuvMedia_set_MTU(int channel, int mtu);
// One datagram from the channel's RTP (or RTCP) socket; *bytes_sent is what
// went out.
QUVMEDIA_API int QuvMedia_sendUDPPacket(int channel, const void* data, int length, int* bytes_sent, bool rtcp_socket,
                                        unsigned short port, const char* ip);
// The channel's member-video identity: own user id, member account,
// conference number, conference password (never traced), server port in
// network byte order and server address. 0 whatever the engine answered.
QUVMEDIA_API int QuvMedia_setVideoConferenceFlag(int channel, const char* self_user_id, const char* member_account,
                                                 const char* conference_no, const char* password, int server_port,
                                                 const char* server_ip);
QUVMEDIA_API int QuvMedia_set_NACK_status_video(int channel, bool on);
QUVMEDIA_API int QuvMedia_set_FEC_status_video(int channel, bool on, unsigned char red_payload_type,
                                               unsigned char fec_payload_type);
QUVMEDIA_API int QuvMedia_set_HybridNACKFEC_status_video(int channel, bool on, unsigned char red_payload_type,
                                                         unsigned char fec_payload_type);
// 0 no RTCP, 1 compound (RFC 4585), 2 non-compound (RFC 5506).
QUVMEDIA_API int QuvMedia_set_RTCP_status_video(int channel, int mode);
QUVMEDIA_API int QuvMedia_set_video_rtp_keepalive(int channel, bool on, int interval, int payload_type);
QUVMEDIA_API int QuvMedia_num_of_supported_codecs_video();
// Fills one record per codec (QuvMedia_num_of_supported_codecs_video).
QUVMEDIA_API int QuvMedia_get_supported_codecs_video(QuvMediaVideoCodec* codecs);
QUVMEDIA_API int QuvMedia_get_send_codec_video(int channel, QuvMediaVideoCodec* codec);
// Writes 15 fps, the fixed-configuration flag and bitrates 300/400/300
// into the record first; -997 for a zero size; else sizes rounded up to
// multiples of 8, type 2 made 4, bitrates by max(width, height) / 160.
QUVMEDIA_API int QuvMedia_set_send_codec_video(int channel, QuvMediaVideoCodec* codec);
QUVMEDIA_API int QuvMedia_get_receive_codec_video(int channel, QuvMediaVideoCodec* codec);
QUVMEDIA_API int QuvMedia_set_receive_codec_video(int channel, const QuvMediaVideoCodec* codec);
QUVMEDIA_API int QuvMedia_send_key_frame(int channel);
QUVMEDIA_API int QuvMedia_set_video_qm_mode(int channel, int mode);
// Without engine check: -99 before QuvMedia_init_video.
QUVMEDIA_API int QuvMedia_set_frame_scale_type(int channel, int scale_type);
// Congestion control's bitrates in bit/s for every sending channel.
QUVMEDIA_API int QuvMedia_set_gcc_bitrate(int minimum, int start, int maximum);

// Rendering into windows of platform/win32 (GDI surfaces of platform/gdi).
// The start result; a failed add is only logged.
QUVMEDIA_API int QuvMedia_add_render(int channel, void* window, int mode);
// Told (width, height, channel) on the delivering thread whenever the size
// of what the renderer shows changes; as QuvMedia_add_render otherwise.
typedef void (*QuvMediaRenderSizeCallback)(int width, int height, int channel);
QUVMEDIA_API int QuvMedia_add_render_ex(int channel, void* window, int mode, QuvMediaRenderSizeCallback size_callback);
// 0 always; each failure is logged.
QUVMEDIA_API int QuvMedia_stop_render(int channel, int capture_id);
// The camera mirrored left to right; -1 without the render interface.
QUVMEDIA_API int QuvMedia_set_local_video_window(int capture_id, void* window);
QUVMEDIA_API int QuvMedia_reset_remote_view(int channel, void* window);

// Statistics. The media statistics record is the call statistics record
// of the flat layer (36 bytes).
QUVMEDIA_API int QuvMedia_get_media_statistics(int channel, bool video, void* statistics);
QUVMEDIA_API int QuvMedia_get_network_statistic(int audio_channel, int video_channel, int64_t* elapsed, uint64_t* total2,
                                   uint64_t* total3, uint64_t* total4, uint64_t* total5);
// A report of `series` (0 audio, 1 video): a varint length and one
// MediaStatisticsDataInner (MediaStatisticsData.proto) carrying `text`.
// -99 without a statistics collector (engine not initialised); 0 and the
// out values untouched while that series is idle. Every report goes back
// through QuvMedia_deletePbData.
QUVMEDIA_API int QuvMedia_getStatsReports(int series, const char* text, void** buffer, int* length);
QUVMEDIA_API void QuvMedia_deletePbData(void* buffer);
// One iperf3 UDP test of 5 s against the measuring server at address:port,
// blocking the caller; each interval report and the summary go to
// `callback` (NetworkEstimator.h). 0, or -1 to -4 as the estimator says.
typedef void (*QuvMediaNetworkEstimateCallback)(int protocol, int kind, int direction, double start, double end,
                                                int64_t bytes, double bandwidth, double jitter, unsigned packets,
                                                unsigned lost, double lost_percent, double avg_delay);
// The send probe: a temporary video channel bound to the fixed ports
// kNetworkCheckRtpPort/kNetworkCheckRtcpPort sends RTP with `ssrc` at `kbps`
// to ip:port for `seconds`; the caller is held min(seconds + 1, 11) s
// (a negative duration counts as 0). 0 or -1; -998, -99.
constexpr int kNetworkCheckRtpPort = 9078;
constexpr int kNetworkCheckRtcpPort = 9079;
constexpr int kNetworkCheckMtu = 1400;
constexpr int kNetworkCheckMaxWaitSeconds = 11;
QUVMEDIA_API int QuvMedia_network_check(const char* ip, int port, int seconds, int kbps, unsigned ssrc, int value);
QUVMEDIA_API int QuvMedia_network_estimate(const char* address, int port, int interval,
                                           QuvMediaNetworkEstimateCallback callback);
// Telemetry events of the engine (frame, first-frame, device and capture
// events) go to `callback` with the event type and its 32-bit words.
typedef int (*QuvMediaPulvarCallback)(int type, void* data);
QUVMEDIA_API int QuvMedia_set_meida_pulvar_callback(QuvMediaPulvarCallback callback);

// The application's callbacks. Plain functions without a user pointer,
// called on the engine's threads (packet callbacks inside the send and
// receive paths: return quickly, never call back into the engine); buffers
// they get are valid during the call only. A null pointer switches one off.
typedef void (*QuvMediaNoCameraCallback)(int capture_id, int alarm);
typedef void (*QuvMediaVoeCallback)(int id, int error_code);
typedef void (*QuvMediaTimeoutCallback)(int channel);
typedef void (*QuvMediaDtmfCallback)(int channel, char key);
// The hook reads `length` bytes behind the 12-byte RTP header and writes
// what goes on to `out` (at most 721 bytes for voice, 1,488 for video; a
// longer output drops the packet), setting *out_length (0 at the call).
// Direction 1 sent, 0 received.
typedef void (*QuvMediaDataCallback)(int channel, const unsigned char* payload, int length, unsigned char* out,
                                     int* out_length, int direction);
typedef void (*QuvMediaPcmCallback)(int channel, const int16_t* samples, int bytes, int sample_count,
                                    int sample_rate, int channels);
typedef void (*QuvMediaStunCallback)(int channel, const unsigned char* packet, int length, const char* address,
                                     int port, int is_rtcp, int is_video);
typedef void (*QuvMediaParticipantCallback)(int* participants, int count);
typedef void (*QuvMediaSoundCardCallback)(int kind);
typedef void (*QuvMediaVideoConfCallback)(int channel, int first, int second);
typedef void (*QuvMediaKeyFrameRequestCallback)(int channel);
// I420: Y, then U and V of ((w + 1) / 2) x ((h + 1) / 2), rows packed.
typedef void (*QuvMediaI420Callback)(int channel, const unsigned char* picture, int bytes, int width, int height,
                                     int luma_bytes, int chroma_bytes);
// RGBA: R, G, B, A per pixel, rows packed; row_pixels is the width.
typedef void (*QuvMediaRgbaCallback)(int channel, const unsigned char* picture, int bytes, int width, int height,
                                     int row_pixels);
typedef void (*QuvMediaShareErrorCallback)(int video_channel, int error_code);
typedef void (*QuvMediaShareWindowCallback)(int video_channel, int width, int height);

// 0 always: stores the camera's no-picture observer (id > 0, callback not
// null, none stored yet); starting the camera attaches it, the stop that
// brings its use count (1 + starts - stops) to 0 removes it. The first
// alarm 0 after the observer is made is dropped; later alarms reach the
// callback as 0, or as 1 for any other value.
QUVMEDIA_API int QuvMedia_set_no_camera_capture_cb(int capture_id, QuvMediaNoCameraCallback callback);
// The voice engine's errors to `callback` with `id`; 0 also when the
// observer was registered before (id and callback are replaced).
QUVMEDIA_API int QuvMedia_set_voe_cb(int id, QuvMediaVoeCallback callback);
QUVMEDIA_API int QuvMedia_Register_voice_engine_observer();
QUVMEDIA_API int QuvMedia_DeRegister_voice_engine_observer();
// Voice channel callbacks: 0 whatever the engine answered.
QUVMEDIA_API int QuvMedia_set_dtmf_cb(int channel, QuvMediaDtmfCallback callback);
QUVMEDIA_API int QuvMedia_set_media_packet_timeout_cb(int channel, QuvMediaTimeoutCallback callback);
QUVMEDIA_API int QuvMedia_set_stun_cb(int channel, QuvMediaStunCallback callback);
QUVMEDIA_API int QuvMedia_set_audio_data_cb(int channel, QuvMediaDataCallback callback);
QUVMEDIA_API int QuvMedia_set_pcm_audio_data_cb(int channel, QuvMediaPcmCallback callback);
QUVMEDIA_API int QuvMedia_setQuvMedia_ConferenceParticipantCallback(int channel, QuvMediaParticipantCallback callback);
QUVMEDIA_API int QuvMedia_setQuvMedia_ConferenceParticipantCallbackTimeInterVal(int channel, int interval);
QUVMEDIA_API int QuvMedia_set_soundcard_on_cb(QuvMediaSoundCardCallback callback);
// Video channel callbacks.
QUVMEDIA_API int QuvMedia_set_stun_cb_video(int channel, QuvMediaStunCallback callback);
QUVMEDIA_API int QuvMedia_set_video_conf_cb(int channel, QuvMediaVideoConfCallback callback);
QUVMEDIA_API int QuvMedia_set_video_data_cb(int channel, QuvMediaDataCallback callback);
// With `flag` true the engine asks for key frames itself (RTCP) and the
// callback is not called.
QUVMEDIA_API int QuvMedia_set_key_frame_request_cb(int channel, bool flag, QuvMediaKeyFrameRequestCallback callback);
QUVMEDIA_API int QuvMedia_set_i420_framecallback(int channel, QuvMediaI420Callback callback);
QUVMEDIA_API int QuvMedia_set_local_rgba_frame_callback(int channel, QuvMediaRgbaCallback callback);
QUVMEDIA_API int QuvMedia_set_remote_i420_framecallback(int channel, QuvMediaI420Callback callback);
QUVMEDIA_API int QuvMedia_set_remote_rgba_frame_callback(int channel, QuvMediaRgbaCallback callback);
// The desktop share's callbacks, with the video channel as user value.
QUVMEDIA_API int QuvMedia_set_desktop_share_err_code_cb(int capture_id, int video_channel,
                                                        QuvMediaShareErrorCallback callback);
QUVMEDIA_API int QuvMedia_set_desktop_share_window_change_cb(int capture_id, int video_channel,
                                                             QuvMediaShareWindowCallback callback);

// SRTP of a channel per direction (suites 1-6, a Base64 key and salt;
// keys never reach the trace): -998 before the engine, -1 without its
// encryption sub-interface, else the engine's result.
QUVMEDIA_API int QuvMedia_init_srtp_audio(int channel);
QUVMEDIA_API int QuvMedia_shutdown_srtp_audio(int channel);
QUVMEDIA_API int QuvMedia_enable_srtp_send_audio(int channel, int suite, const char* key);
QUVMEDIA_API int QuvMedia_enable_srtp_recv_audio(int channel, int suite, const char* key);
QUVMEDIA_API int QuvMedia_disable_srtp_send_audio(int channel);
QUVMEDIA_API int QuvMedia_disable_srtp_recv_audio(int channel);
QUVMEDIA_API int QuvMedia_init_srtp_video(int channel);
QUVMEDIA_API int QuvMedia_shutdown_srtp_video(int channel);
QUVMEDIA_API int QuvMedia_enable_srtp_send_video(int channel, int suite, const char* key);
QUVMEDIA_API int QuvMedia_enable_srtp_recv_video(int channel, int suite, const char* key);
QUVMEDIA_API int QuvMedia_disable_srtp_send_video(int channel);
QUVMEDIA_API int QuvMedia_disable_srtp_recv_video(int channel);

// Live stream: one live engine for the process; the handle is that engine.
using LiveStatusCallback = void (*)(int status);
QUVMEDIA_API void* QuvMedia_createLiveStream();
QUVMEDIA_API void QuvMedia_releaseLiveStream(void* handle);
QUVMEDIA_API int QuvMedia_ConfigLiveVideoStream(void* handle, int frame_rate, int camera_index, bool adapt_bitrate,
                                   int frame_rotation, int profile);
QUVMEDIA_API int QuvMedia_SwitchLiveCamera(void* handle, int camera_index);
QUVMEDIA_API int QuvMedia_playLiveStream(void* handle, const char* url, LiveStatusCallback callback);
QUVMEDIA_API int QuvMedia_pushLiveStream(void* handle, const char* url, LiveStatusCallback callback);
QUVMEDIA_API void QuvMedia_stopLiveStream(void* handle);
QUVMEDIA_API int QuvMedia_setLiveVideoFrameDegree(void* handle, int degrees);
QUVMEDIA_API int QuvMedia_setVideoPreviewViewer(void* handle, void* window);

// AMR-NB: one encoder and one decoder state per process, used from one
// thread. No trace lines and no engine check.
QUVMEDIA_API int QuvMedia_AmrNBCreateDec();
QUVMEDIA_API int QuvMedia_AmrNBCreateEnc();
QUVMEDIA_API int QuvMedia_AmrNBEncoderInit(int dtx);
// 160 samples at `mode` (0-7) into the storage form (Q bit set); the
// bytes written, 0 on an encoder error, -1 without encoder.
QUVMEDIA_API int QuvMedia_AmrNBEncode(const short* samples, unsigned short unused, unsigned char* out, int mode);
// An RFC 4867 octet-aligned payload (codec mode request, table of contents,
// speech): 160 samples per frame written, -1 when malformed or no decoder.
QUVMEDIA_API int QuvMedia_AmrNBDecode(const unsigned char* payload, int length, short* out);
QUVMEDIA_API int QuvMedia_AmrNBFreeDec();
QUVMEDIA_API int QuvMedia_AmrNBFreeEnc();
QUVMEDIA_API int QuvMedia_AmrNBVersion(char* buffer, short size);

// Recording.
QUVMEDIA_API int QuvMedia_start_record_local_video(int audio_channel, int video_channel, const char* file);
QUVMEDIA_API int QuvMedia_start_record_remote_video(int audio_channel, int video_channel, const char* file);
QUVMEDIA_API int QuvMedia_start_record_screen(int audio_channel, const char* file, int bitrate, int frame_rate, int screen);
QUVMEDIA_API int QuvMedia_start_record_screen_ex(int audio_channel, const char* file, int bitrate, int frame_rate, int screen,
                                    int left, int top, int width, int height);
// -1 without a recording of that kind.
QUVMEDIA_API int QuvMedia_stop_record_local_video(int audio_channel, int video_channel);
QUVMEDIA_API int QuvMedia_stop_record_remote_video(int audio_channel, int video_channel);
QUVMEDIA_API int QuvMedia_stop_record_screen(int audio_channel);

// The local media recorder (camera and microphone into `file`, outside a
// call): the start's result, -1 when it cannot be made; the stop deletes it.
QUVMEDIA_API int QuvMedia_startRecordLocalMedia(const char* file, int preview_window);
QUVMEDIA_API void QuvMedia_stopRecordLocalMedia();

// The offline store: the microphone and the first usable camera looped over
// channels on 127.0.0.1 (audio from kOfflineAudioPort to kOfflineRemotePort)
// and recorded as local video into `file`. Payload type 120 is VP8, any
// other H.264 at 96. False, with no channel left, when a step fails.
constexpr int kOfflineAudioPort = 5678;
constexpr int kOfflineRemotePort = 6789;
constexpr unsigned kOfflineAudioLocalSsrc = 5678;
constexpr unsigned kOfflineAudioRemoteSsrc = 6789;
constexpr unsigned kOfflineVideoLocalSsrc = 6778;
constexpr int kOfflineVideoWidth = 640;
constexpr int kOfflineVideoHeight = 480;
constexpr int kOfflineVideoFps = 15;
QUVMEDIA_API bool QuvMedia_StartStoreLocalOfflineMediaToFile(int* audio_channel, int* video_channel, int* capture_id,
                                                             int preview, int payload_type, const char* file);
QUVMEDIA_API bool QuvMedia_StopStoreLocalOfflineMediaToFile(int audio_channel, int video_channel, int capture_id);

// Desktop share.
QUVMEDIA_API int QuvMedia_allocate_desktopShare_capture(int* capture_id, int type);
QUVMEDIA_API int QuvMedia_release_desktop_capture(int capture_id);
// -99 when the capturer is unknown or its area has no size.
QUVMEDIA_API int QuvMedia_get_desktop_capture_size(int capture_id, int* width, int* height);
// Replace the engine-owned array and return the count.
QUVMEDIA_API int QuvMedia_get_screen_list(int capture_id, int** list);
QUVMEDIA_API int QuvMedia_get_window_list(int capture_id, QuvMediaWindowEntry** list);
QUVMEDIA_API bool QuvMedia_select_screen(int capture_id, int screen_id);
QUVMEDIA_API bool QuvMedia_select_window(int capture_id, int window_id);
// The capturer's start (frame rate > 0) and stop: -998, -99, or its 0 or -1.
QUVMEDIA_API int QuvMedia_start_desktop_capture(int capture_id, int max_frame_rate);
QUVMEDIA_API int QuvMedia_stop_desktop_capture(int capture_id);
QUVMEDIA_API int QuvMedia_connect_desktop_captureDevice(int capture_id, int video_channel);
QUVMEDIA_API int QuvMedia_disconnect_desktop_captureDevice(int video_channel);
QUVMEDIA_API int QuvMedia_set_screen_share_activity(int capture_id, int activity);
// Entry and exit lines only: 0.
QUVMEDIA_API int QuvMedia_GetShareWindows();
QUVMEDIA_API int QuvMedia_SelectShareWindow(void* handle, int type, int window_id);

// The desktop video to a classroom box. The hardware box link fills the
// record; the engine may write its reserved value.
struct ShareConnectRecord {
  char remoteIp[60];
  char videoPayloadName[60];
  int32_t videoSsrc;
  int32_t reserved;
  int32_t localVideoPort;
  int32_t videoPort;
  int32_t videoChannel;  // -1 for none
  int32_t captureId;     // -1 for none
  int32_t videoPayloadType;  // negative: the engine's default
  int32_t flag;
};
static_assert(sizeof(ShareConnectRecord) == 152, "share record layout");
// Accepts the record and starts nothing further: true.
QUVMEDIA_API bool QuvMedia_StartDesktopShareConnect(ShareConnectRecord* record);
// False for no record or when neither a channel nor a capture is named;
// otherwise stops and releases the capture (captureId > 0), stops the
// channel's receive and send, deletes it and writes -1 to videoChannel.
QUVMEDIA_API bool QuvMedia_StopDesktopShareConnect(ShareConnectRecord* record);

// Test settings of the virtual devices (platform/devices): each call
// replaces the microphones, speakers or cameras (test patterns) of the
// process. Not exported by vantor_rtc_sdk.
struct QuvMediaHostCamera {
  const char* name;
  const char* uniqueId;
  const QuvMediaCaptureCapability* capabilities;
  int capabilityCount;
};
struct QuvMediaHostAudioDevice {
  const char* name;
  const char* guid;
};
void QuvMediaHost_SetCameras(const QuvMediaHostCamera* cameras, int count);
void QuvMediaHost_SetPlayoutDevices(const QuvMediaHostAudioDevice* devices, int count);
void QuvMediaHost_SetRecordDevices(const QuvMediaHostAudioDevice* devices, int count);
// What the engine holds for a capture device: capturing, the filter and
// the watermark (false when the device or the watermark is absent).
bool QuvMediaHost_CaptureState(int capture_id, bool* capturing, int* filter, WaterMarkInfo* watermark);
// The collector's reports handed out and not yet given back (0 without
// collector).
int QuvMediaHost_ReportsOutstanding();
// The named export (e.g. "QuvMedia_num_of_supported_codecs_video") fails as
// if its engine part were not initialised, until replaced (null: none).
// Covers the exports that check their voice or video engine first.
void QuvMediaHost_FailExport(const char* name);
// Replaces the network check's wait (null: the real sleep).
void QuvMediaHost_SetNetworkCheckSleep(void (*sleep)(int seconds));
// Raises a telemetry event through the stored callback: its result, or -1
// when none is stored.
int QuvMediaHost_RaisePulvarEvent(int type, void* data);

}  // extern "C"
