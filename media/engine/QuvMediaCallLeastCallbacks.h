// The callback registrations and SRTP switches of the call layer's media
// operations, in least form: entry and exit lines and the engine check (the
// SRTP ones over the engine's encryption parts). The engine's callbacks
// family replaces this pair whole: its QuvMedia.h then declares the same
// exports and callback types.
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
QUVMEDIA_API int QuvMedia_set_desktop_share_err_code_cb(int capture_id, int video_channel,
                                                        QuvMediaShareErrorCallback callback);
QUVMEDIA_API int QuvMedia_set_desktop_share_window_change_cb(int capture_id, int video_channel,
                                                             QuvMediaShareWindowCallback callback);

}  // extern "C"
