// Exports the call layer's media operations run that no family of the
// engine has taken over yet, each in its least form: the entry and exit
// lines, the engine check and the stated result. A family that builds one
// of them for real moves it out of here.
#pragma once

#include "QuvMedia.h"

extern "C" {

// Callbacks are invoked on the engine's threads.
typedef void (*QuvMediaKeyFrameRequestCallback)(int channel);
typedef void (*QuvMediaDtmfCallback)(int channel, int key);
typedef void (*QuvMediaPacketTimeoutCallback)(int channel, int kind);
typedef void (*QuvMediaDataCallback)(int channel, const void* data, int length);
typedef void (*QuvMediaStunCallback)(int channel, const void* data, int length, const char* ip, int port);
typedef void (*QuvMediaVoeErrorCallback)(int id, int error);
typedef void (*QuvMediaSoundcardCallback)(int on);
typedef void (*QuvMediaParticipantCallback)(int channel, const void* data, int length);
typedef void (*QuvMediaVideoConfCallback)(int channel, int event, int value);
typedef void (*QuvMediaFrameCallback)(int channel, const unsigned char* data, int length, int width, int height);
typedef void (*QuvMediaNoCameraCallback)(int capture_id);
typedef void (*QuvMediaShareErrorCallback)(int capture_id, int error);
typedef void (*QuvMediaShareWindowCallback)(int capture_id, int window_id);

// False without the voice engine.
QUVMEDIA_API bool QuvMedia_get_recording_status();
QUVMEDIA_API int QuvMedia_reset_audio_device();
QUVMEDIA_API int QuvMedia_Check_Record_Permission(bool* permitted);
QUVMEDIA_API int QuvMedia_set_key_frame_request_cb(int channel, bool flag, QuvMediaKeyFrameRequestCallback callback);
QUVMEDIA_API int QuvMedia_set_dtmf_cb(int channel, QuvMediaDtmfCallback callback);
QUVMEDIA_API int QuvMedia_set_media_packet_timeout_cb(int channel, QuvMediaPacketTimeoutCallback callback);
QUVMEDIA_API int QuvMedia_set_audio_data_cb(int channel, QuvMediaDataCallback callback);
QUVMEDIA_API int QuvMedia_set_pcm_audio_data_cb(int channel, QuvMediaDataCallback callback);
QUVMEDIA_API int QuvMedia_set_stun_cb(int channel, QuvMediaStunCallback callback);
QUVMEDIA_API int QuvMedia_set_voe_cb(int id, QuvMediaVoeErrorCallback callback);
QUVMEDIA_API int QuvMedia_set_soundcard_on_cb(QuvMediaSoundcardCallback callback);
QUVMEDIA_API int QuvMedia_setQuvMedia_ConferenceParticipantCallback(int channel, QuvMediaParticipantCallback callback);
QUVMEDIA_API int QuvMedia_setQuvMedia_ConferenceParticipantCallbackTimeInterVal(int channel, int interval);

// SRTP of voice and video channels through the engine's encryption parts.
QUVMEDIA_API int QuvMedia_init_srtp_audio(int channel);
QUVMEDIA_API int QuvMedia_shutdown_srtp_audio(int channel);
QUVMEDIA_API int QuvMedia_enable_srtp_send_audio(int channel, int suite, const char* key);
QUVMEDIA_API int QuvMedia_enable_srtp_recv_audio(int channel, int suite, const char* key);
QUVMEDIA_API int QuvMedia_init_srtp_video(int channel);
QUVMEDIA_API int QuvMedia_shutdown_srtp_video(int channel);
QUVMEDIA_API int QuvMedia_enable_srtp_send_video(int channel, int suite, const char* key);
QUVMEDIA_API int QuvMedia_enable_srtp_recv_video(int channel, int suite, const char* key);

QUVMEDIA_API int QuvMedia_set_video_conf_cb(int channel, QuvMediaVideoConfCallback callback);
QUVMEDIA_API int QuvMedia_set_video_data_cb(int channel, QuvMediaDataCallback callback);
QUVMEDIA_API int QuvMedia_set_i420_framecallback(int channel, QuvMediaFrameCallback callback);
QUVMEDIA_API int QuvMedia_set_remote_i420_framecallback(int channel, QuvMediaFrameCallback callback);
QUVMEDIA_API int QuvMedia_set_local_rgba_frame_callback(int channel, QuvMediaFrameCallback callback);
QUVMEDIA_API int QuvMedia_set_remote_rgba_frame_callback(int channel, QuvMediaFrameCallback callback);
QUVMEDIA_API int QuvMedia_set_stun_cb_video(int channel, QuvMediaStunCallback callback);
QUVMEDIA_API int QuvMedia_set_no_camera_capture_cb(int capture_id, QuvMediaNoCameraCallback callback);

// Desktop share: -998 without the video engine; a start answers 0 for an
// allocated capture id, -1 otherwise.
QUVMEDIA_API int QuvMedia_start_desktop_capture(int capture_id, int max_frame_rate);
QUVMEDIA_API int QuvMedia_connect_desktop_captureDevice(int capture_id, int video_channel);
QUVMEDIA_API int QuvMedia_disconnect_desktop_captureDevice(int video_channel);
QUVMEDIA_API int QuvMedia_set_desktop_share_err_code_cb(int capture_id, int video_channel,
                                                        QuvMediaShareErrorCallback callback);
QUVMEDIA_API int QuvMedia_set_desktop_share_window_change_cb(int capture_id, int video_channel,
                                                             QuvMediaShareWindowCallback callback);

QUVMEDIA_API int QuvMedia_SelectShareWindow(void* handle, int type, int window_id);
QUVMEDIA_API int QuvMedia_SetLiveVideoSource(void* handle, int source);
QUVMEDIA_API int QuvMedia_enableLiveStreamBeauty(void* handle);
QUVMEDIA_API int QuvMedia_disableLiveStreamBeauty(void* handle);

// The bandwidth probe: holds the calling thread for min(seconds + 1, 11)
// seconds. -998 without the video engine.
QUVMEDIA_API int QuvMedia_network_check(const char* ip, int port, int seconds, int kbps, unsigned ssrc, int value);

}  // extern "C"
