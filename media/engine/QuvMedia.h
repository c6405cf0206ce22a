// The media engine's flat interface, as far as the call layer uses it.
//
// One engine per process: QuvMedia_init_audio and QuvMedia_init_video
// start the voice and video engines, the uninit calls end them and drop
// every channel, capture device and recording they hold. Every export may
// be called from any thread; the engine serialises them under one lock.
// Results: 0 success, -998 the engine the export needs is not initialised,
// -99 a part of the engine is missing, -100 an index out of range, -1 a
// bad argument or an object the engine does not hold.
//
// No real-time engine runs on this machine: no packets flow and no frames
// are captured. Devices come from the host device table (QuvMediaHost_*),
// which the platform layer fills; with an empty table there is no device.
#pragma once

#include <cstdint>

extern "C" {

constexpr int kQuvMediaNotInitialised = -998;
constexpr int kQuvMediaNoPart = -99;
constexpr int kQuvMediaIndexRange = -100;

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
int QuvMedia_init_audio();
int QuvMedia_init_video();
int QuvMedia_uninit_audio();
int QuvMedia_uninit_video();
int QuvMedia_set_android_objects(void* javaVM, void* env, void* context);

// Audio devices and processing. Names and GUIDs are 128-byte fields.
int QuvMedia_get_record_device_num(int* count);
int QuvMedia_get_playout_device_num(int* count);
int QuvMedia_get_specified_record_device_info(int index, char* name, char* guid);
int QuvMedia_get_specified_playout_device_info(int index, char* name, char* guid);
int QuvMedia_select_record_device(int index, const char* guid);
int QuvMedia_select_playout_device(int index, const char* guid);
int QuvMedia_get_loudpeaker_status(bool* on);
int QuvMedia_set_loudspeaker_status(bool on);
int QuvMedia_get_mic_volume(unsigned* volume);
int QuvMedia_set_mic_volume(unsigned volume);
int QuvMedia_get_speaker_volume(unsigned* volume);
int QuvMedia_set_speaker_volume(unsigned volume);
int QuvMedia_get_mute_status(bool* muted);
int QuvMedia_set_mute_status(bool muted);
int QuvMedia_set_AgcStatus(bool on, int mode);
int QuvMedia_set_EcStatus(bool on, int mode);
int QuvMedia_set_NsStatus(bool on, int mode);
// The microphone recording device.
int QuvMedia_audio_start_record();
int QuvMedia_audio_stop_record();
int QuvMedia_audio_enable_magic_sound(int channel, bool on);
int QuvMedia_audio_set_magic_sound(int channel, int pitch, int tempo, int rate);
int QuvMedia_select_magic_sound_mode(int channel, int mode);

// Channels: voice (video false) or video; *channel is -1 when none was made.
int QuvMedia_audio_create_channel(int* channel, bool video);
// On success *channel becomes -1.
int QuvMedia_delete_channel(int* channel, bool video);
int QuvMedia_audio_start_send(int channel);
int QuvMedia_audio_stop_send(int channel);
int QuvMedia_audio_start_receive(int channel);
int QuvMedia_audio_stop_receive(int channel);
int QuvMedia_audio_start_playout(int channel);
int QuvMedia_audio_stop_playout(int channel);
int QuvMedia_audio_set_send_destination(int channel, int rtp_port, const char* rtp_address, int source_port,
                                        int rtcp_port, const char* rtcp_address);
int QuvMedia_set_local_receiver(int channel, int rtp_port, int rtcp_port, bool ipv6);
// -100 for a key outside 0-9, '*', '#'.
int QuvMedia_send_dtmf(int channel, char key);
// Plays a file on a ring channel of its own; a file that cannot be read
// leaves *channel unchanged (the result is 0 either way).
int QuvMedia_ring_start(int* channel, const char* file_name, bool loop);
int QuvMedia_ring_stop(int* channel);
// -1 for channel -1.
int QuvMedia_start_rtp_dump(int channel, bool video, const char* file, int direction);
int QuvMedia_stop_rtp_dump(int channel, bool video, int direction);
int QuvMedia_start_record_microphone(const char* file);
int QuvMedia_stop_record_microphone();
int QuvMedia_start_record_playout(int channel, const char* file);
int QuvMedia_stop_record_playout(int channel);
int QuvMedia_start_record_send_voice(const char* file);
int QuvMedia_stop_record_send_voice();

// Cameras.
int QuvMdeia_num_of_capture_devices();
int QuvMedia_get_capture_device(int index, char* name, int name_length, char* unique_id, int id_length);
int QuvMedia_allocate_capture_device(const char* unique_id, int id_length, int* capture_id);
int QuvMedia_num_of_capabilities(const char* unique_id, int id_length);
int QuvMedia_get_capture_capability(const char* unique_id, int id_length, int index,
                                    QuvMediaCaptureCapability* capability);
int QuvMedia_start_capture(int capture_id, int width, int height, int max_frame_rate);
int QuvMedia_stop_capture(int capture_id);
int QuvMedia_release_capture_device(int capture_id);
int QuvMedia_connect_capture_device(int capture_id, int video_channel);
int QuvMedia_iOS_SetVideoFilter(int capture_id, int filter_type);
int QuvMedia_set_watermark(int capture_id, WaterMarkInfo watermark, int width, int height);
// The picture lands in the engine's one snapshot buffer, valid until the
// next snapshot.
int QuvMedia_get_local_video_snapshot(int capture_id, unsigned char** data, int* length, int* width, int* height);
int QuvMedia_get_remote_video_snapshot(int video_channel, unsigned char** data, int* length, int* width,
                                       int* height);
int QuvMedia_save_local_video_snapshot(int capture_id, const char* file_path);
int QuvMedia_save_remote_video_snapshot(int video_channel, const char* file_path);

// Rendering.
int QuvMedia_add_render(int channel, void* window, int mode);
int QuvMedia_stop_render(int channel, int capture_id);
int QuvMedia_set_local_video_window(int capture_id, void* window);

// Statistics. The media statistics record is the call statistics record
// of the flat layer (36 bytes).
int QuvMedia_get_media_statistics(int channel, bool video, void* statistics);
int QuvMedia_get_network_statistic(int audio_channel, int video_channel, int64_t* elapsed, uint64_t* total2,
                                   uint64_t* total3, uint64_t* total4, uint64_t* total5);
// -99: this engine has no statistics collector.
int QuvMedia_getStatsReports(int series, const char* text, void** buffer, int* length);
void QuvMedia_deletePbData(void* buffer);

// Live stream: one live engine for the process; the handle is that engine.
using LiveStatusCallback = void (*)(int status);
void* QuvMedia_createLiveStream();
void QuvMedia_releaseLiveStream(void* handle);
int QuvMedia_ConfigLiveVideoStream(void* handle, int frame_rate, int camera_index, bool adapt_bitrate,
                                   int frame_rotation, int profile);
int QuvMedia_SwitchLiveCamera(void* handle, int camera_index);
int QuvMedia_playLiveStream(void* handle, const char* url, LiveStatusCallback callback);
int QuvMedia_pushLiveStream(void* handle, const char* url, LiveStatusCallback callback);
void QuvMedia_stopLiveStream(void* handle);
int QuvMedia_setLiveVideoFrameDegree(void* handle, int degrees);
int QuvMedia_setVideoPreviewViewer(void* handle, void* window);

// Recording.
int QuvMedia_start_record_local_video(int audio_channel, int video_channel, const char* file);
int QuvMedia_start_record_remote_video(int audio_channel, int video_channel, const char* file);
int QuvMedia_start_record_screen(int audio_channel, const char* file, int bitrate, int frame_rate, int screen);
int QuvMedia_start_record_screen_ex(int audio_channel, const char* file, int bitrate, int frame_rate, int screen,
                                    int left, int top, int width, int height);
// -1 without a recording of that kind.
int QuvMedia_stop_record_local_video(int audio_channel, int video_channel);
int QuvMedia_stop_record_remote_video(int audio_channel, int video_channel);
int QuvMedia_stop_record_screen(int audio_channel);

// Desktop share.
int QuvMedia_allocate_desktopShare_capture(int* capture_id, int type);
int QuvMedia_release_desktop_capture(int capture_id);
// -99 when no screen or window is selected or its size is unknown.
int QuvMedia_get_desktop_capture_size(int capture_id, int* width, int* height);
// Replace the engine-owned array and return the count.
int QuvMedia_get_screen_list(int capture_id, int** list);
int QuvMedia_get_window_list(int capture_id, QuvMediaWindowEntry** list);
bool QuvMedia_select_screen(int capture_id, int screen_id);
bool QuvMedia_select_window(int capture_id, int window_id);
int QuvMedia_stop_desktop_capture(int capture_id);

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
// The live stream's transport reporting a network status.
void QuvMediaHost_ReportLiveStatus(int status);
// What the engine holds for a capture device: capturing, the filter and
// the watermark (false when the device or the watermark is absent).
bool QuvMediaHost_CaptureState(int capture_id, bool* capturing, int* filter, WaterMarkInfo* watermark);

}  // extern "C"
