// The media engine's flat interface, as far as the call layer uses it.
//
// One engine per process: QuvMedia_init starts its voice and video
// engines, QuvMedia_uninit ends them and drops every device, channel and
// live stream it holds. Every function may be called from any thread; the
// engine serialises them under one lock. Results: 0 success, -998 the
// voice or video engine is not initialised, -1 a bad argument or an object
// the engine does not hold, other negatives as each line says.
//
// Devices come from the host device table (QuvMediaHost_*), which the
// platform layer fills; with an empty table the engine sees no device.
#pragma once

#include <cstdint>

extern "C" {

constexpr int kQuvMediaNotInitialised = -998;
constexpr int kQuvMediaNoStatsCollector = -99;
constexpr int kQuvMediaNotSupported = -171005;

struct QuvMediaCaptureCapability {
  int32_t width;
  int32_t height;
  int32_t maxfps;
};

// The engine's watermark record. `text` holds 99 characters and a NUL.
struct QuvMediaWatermark {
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

// Lifecycle.
int QuvMedia_init();
int QuvMedia_uninit();
int QuvMedia_set_android_objects(void* javaVM, void* env, void* context);

// Cameras. Texts are cut to the given sizes with a NUL.
int QuvMdeia_num_of_capture_devices();
int QuvMedia_get_capture_device(int index, char* name, int name_size, char* unique_id, int id_size);
int QuvMedia_num_of_capabilities(const char* unique_id);
int QuvMedia_get_capture_capability(const char* unique_id, int index, QuvMediaCaptureCapability* out);
// Writes a capture device id (0 or above) for the camera.
int QuvMedia_allocate_capture_device(const char* unique_id, int* capture_id);
int QuvMedia_release_capture_device(int capture_id);
int QuvMedia_start_capture(int capture_id, const QuvMediaCaptureCapability* capability, int rotation_degrees);
int QuvMedia_stop_capture(int capture_id);
int QuvMedia_is_capturing(int capture_id);
int QuvMedia_set_local_video_window(int capture_id, void* window);
// A copy of the record is kept for the device; width and height are the
// picture size it is laid on.
int QuvMedia_set_watermark(int capture_id, QuvMediaWatermark watermark, int width, int height);
int QuvMedia_get_watermark(int capture_id, QuvMediaWatermark* out);
int QuvMedia_set_video_filter(int capture_id, int value);
int QuvMedia_get_video_filter(int capture_id, int* value);
// The picture lands in the engine's one snapshot buffer, valid until the
// next snapshot.
int QuvMedia_get_local_video_snapshot(int capture_id, unsigned char** buffer, int* length, int* width, int* height);
int QuvMedia_get_remote_video_snapshot(int video_channel, unsigned char** buffer, int* length, int* width,
                                       int* height);
int QuvMedia_save_local_video_snapshot(int capture_id, const char* file_name);
int QuvMedia_save_remote_video_snapshot(int video_channel, const char* file_name);

// Playout and recording devices; names and GUIDs are 128-byte fields.
int QuvMedia_get_playout_device_num();
int QuvMedia_get_specified_playout_device_info(int index, char* name, char* guid);
int QuvMedia_select_playout_device(int index);
int QuvMedia_get_record_device_num();
int QuvMedia_get_specified_record_device_info(int index, char* name, char* guid);
int QuvMedia_select_record_device(int index);
int QuvMedia_get_speaker_volume(uint32_t* volume);
int QuvMedia_set_speaker_volume(uint32_t volume);
int QuvMedia_get_mic_volume(uint32_t* volume);
int QuvMedia_set_mic_volume(uint32_t volume);
int QuvMedia_set_mute_status(bool mute);
int QuvMedia_get_mute_status(bool* mute);
int QuvMedia_set_loudspeaker_status(bool on);
int QuvMedia_get_loudpeaker_status(bool* on);
int QuvMedia_set_AgcStatus(bool enabled, int mode);
int QuvMedia_set_EcStatus(bool enabled, int mode);
int QuvMedia_set_NsStatus(bool enabled, int mode);

// Audio channels (calls, rings, the microphone loop test).
int QuvMedia_create_audio_channel(int* channel);
int QuvMedia_delete_audio_channel(int channel);
int QuvMedia_set_send_destination(int channel, const char* ip, int port);
int QuvMedia_set_local_receiver(int channel, int port);
int QuvMedia_start_receive(int channel);
int QuvMedia_start_playout(int channel);
int QuvMedia_stop_playout(int channel);
int QuvMedia_start_send(int channel);
int QuvMedia_start_record(int channel);
int QuvMedia_stop_record(int channel);
int QuvMedia_stop_send(int channel);
int QuvMedia_stop_receive(int channel);
int QuvMedia_send_dtmf(int channel, char digit);
int QuvMedia_set_voice_changer(int channel, bool enable, int pitch, int tempo, int rate, int mode);
int QuvMedia_start_rtp_dump(int channel, const char* file_name, int direction);
int QuvMedia_stop_rtp_dump(int channel, int direction);
int QuvMedia_start_record_playout(int channel, const char* file_name);
int QuvMedia_stop_record_playout(int channel);
// Fills the call statistics record of the flat layer.
int QuvMedia_get_media_statistics(int channel, bool video, void* statistics);
int QuvMedia_get_network_statistic(int channel, int64_t* duration, int64_t* send_sim, int64_t* recv_sim,
                                   int64_t* send_wifi, int64_t* recv_wifi);
// Rings and wave files play on a channel of their own; -1 when the file
// cannot be read.
int QuvMedia_ring_start(const char* file_name, bool loop, int* channel);
int QuvMedia_ring_stop(int channel);
int QuvMedia_start_record_microphone(const char* file_name);
int QuvMedia_stop_record_microphone();
int QuvMedia_start_record_send_voice(const char* file_name);
int QuvMedia_stop_record_send_voice();

// Video channels.
int QuvMedia_create_video_channel(int* channel);
int QuvMedia_delete_video_channel(int channel);
int QuvMedia_add_render(int channel, void* window);
int QuvMedia_stop_render(int channel);
int QuvMedia_start_record_remote_video(int video_channel, int audio_channel, const char* file_name);
int QuvMedia_stop_record_remote_video(int video_channel);
int QuvMedia_start_record_local_video(int capture_id, int audio_channel, const char* file_name);
int QuvMedia_stop_record_local_video(int capture_id);
int QuvMedia_start_record_screen(int audio_channel, const char* file_name, int bitrate, int fps, int screen,
                                 int left, int top, int width, int height);
int QuvMedia_stop_record_screen();

// Desktop share: a share capturer, its screens and windows.
int QuvMedia_allocate_desktop_capture(int* share_id);
int QuvMedia_release_desktop_capture(int share_id);
// Replaces the engine-owned array and returns the count.
int QuvMedia_get_screen_list(int share_id, int32_t** list);
int QuvMedia_get_window_list(int share_id, QuvMediaWindowEntry** list);
int QuvMedia_select_screen(int share_id, int64_t id);
int QuvMedia_select_window(int share_id, int64_t id);
int QuvMedia_get_desktop_capture_size(int share_id, int* width, int* height);
int QuvMedia_stop_desktop_capture(int share_id);

// Live streams: opaque handles made by the engine.
using QuvMediaLiveStatusHandler = void (*)(void* handle, int status);
int QuvMedia_create_live_stream(void** handle);
int QuvMedia_release_live_stream(void* handle);
int QuvMedia_play_live_stream(void* handle, const char* url, QuvMediaLiveStatusHandler handler);
int QuvMedia_push_live_stream(void* handle, const char* url, QuvMediaLiveStatusHandler handler);
int QuvMedia_stop_live_stream(void* handle);
int QuvMedia_set_live_stream_viewer(void* handle, void* view);
int QuvMedia_switch_live_stream_camera(void* handle, int camera_index);
int QuvMedia_set_video_profile_live_stream(void* handle, int fps, int camera_index, bool auto_bitrate,
                                           int resolution, int rotation);
int QuvMedia_set_live_video_frame_degree(void* handle, int degree);

// Statistics: the engine has no statistics collector here.
int QuvMedia_getStatsReports(int kind, const char* text, uint8_t** out, int* length);
void QuvMedia_deletePbData(uint8_t* data);

// Host device table, filled by the platform layer (and by tests).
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
struct QuvMediaHostWindow {
  int32_t id;
  const char* title;
};
void QuvMediaHost_SetCameras(const QuvMediaHostCamera* cameras, int count);
void QuvMediaHost_SetPlayoutDevices(const QuvMediaHostAudioDevice* devices, int count);
void QuvMediaHost_SetRecordDevices(const QuvMediaHostAudioDevice* devices, int count);
void QuvMediaHost_SetScreens(const int32_t* ids, int count, int width, int height);
void QuvMediaHost_SetWindows(const QuvMediaHostWindow* windows, int count);
// The live engine's network status of one stream, as its transport sees it.
void QuvMediaHost_ReportLiveStatus(void* handle, int status);

}  // extern "C"
