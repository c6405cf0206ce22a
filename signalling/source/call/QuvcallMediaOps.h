// The media layer's operation table. Every operation QuvML_<name> has an id
// (its message id) and runs one engine function on the media thread.
//
// QUV_ML_STANDARD_OPS: id, name, engine function. The operation takes the
// engine function's arguments in its order and types, its record holds them
// followed by the 32-bit result (preset -171005 on the media thread), and
// the result is the engine's answer.
//
// QUV_ML_SPECIAL_OPS: id, name, and how the operation departs from that:
//   2   get_Version              pointer result, preset null
//   5   audio_create_channel     logs the new channel after the call
//   6   delete_channel           logs first; skips the engine for channel -1
//   22  get_recording_status     one-byte result, preset false
//   25  set_audio_rtp_keepalive  (ch, pt, on, interval) -> (ch, on, interval, pt)
//   32  video_set_send_destination  (ch, ip, rtp, rtcp, rtcp ip) -> (ch, ip, rtp, rtcp ip or ip, rtcp)
//   44  enable_h264_hard_encode  no engine function: -171005
//   46  add_render               (ch, window, size cb) -> add_render_ex (ch, window, 0, size cb)
//   55  start_capture            width and height become 640 and 480
//   59  set_key_frame_request_cb (ch, cb, flag) -> (ch, flag, cb)
//   60  set_video_rtp_keepalive  (ch, pt, interval) -> (ch, true, interval, pt)
//   68  set_VAD_status           (ch, flag) -> (ch, 3, !flag)
//   77  set_network_type         Wi-Fi flag -> "wifi" or "", estimate-only false
//   83  prepare_ring_file        no engine function: -171005
//   88  sendRaw                  32-bit RTCP flag -> boolean
//   89  EnableIPV6               no engine function: -171005
//   94  select_playout_device    512-byte name field; refused names -1, nothing queued
//   97  select_record_device     as 94
//   102 getStatsReports          (kind, buf, len, text) -> (kind, text, buf, len)
//   103 deletePbData             no result
//   117 audio_set_magic_sound    two engine calls, the second's result
//   118 select_magic_sound_mode  two engine calls, the second's result
//   119 audio_set_playout_gain   no engine function: -171005
//   120 audio_set_microphone_gain no engine function: -171005
//   130 setVideoConferenceFlag   texts copied into the record
//   135 video_EnableIPV6         no engine function: -171005
//   142 enable_EnableBeautyFilter filter == 1 -> true, else false
//   143 set_watermark            2276-byte description copied, by value
//   144 video_set_local_ssrc     engine's third argument false
//   150 reserved_150             no engine function: -171005
//   152 allocate_capture_file    engine's third argument null
//   153 allocate_desktopShare_capture  clears the capture flag first
//   154 release_desktop_capture  clears the capture flag first
//   157 reserved_157             no case: 0
//   158 reserved_158             no case: 0
//   161 select_screen            64-bit id -> low 32 bits; one-byte answer widened
//   162 select_window            as 161
//   164 start_desktop_capture    171510 while a capture runs; sets the flag on 0
//   165 stop_desktop_capture     clears the capture flag first
//   169 set_screen_share_activity no engine function: -171005
//   182 createLiveStream         handle result, preset null
//   185 stopLiveStream           no result
//   186 releaseLiveStream        no result
//   188 ConfigLiveVideoStream    (h, fps, cam, auto, res, degree) -> (h, fps, cam, auto, degree, res)
//   191 SetLiveVideoSource       no result
//   192 enableLiveStreamBeauty   no result
//   193 disableLiveStreamBeauty  no result
//   198 set_android_objects      no result
//   199 network_check            holds the media thread for the probe
#pragma once

#define QUV_ML_STANDARD_OPS(X)                                                         \
  X(0, set_trace, QuvMedia_set_trace)                                                  \
  X(1, un_trace, QuvMedia_un_trace)                                                    \
  X(3, init_audio, QuvMedia_init_audio)                                                \
  X(4, uninit_audio, QuvMedia_uninit_audio)                                            \
  X(7, set_local_receiver, QuvMedia_set_local_receiver)                                \
  X(8, audio_set_send_destination, QuvMedia_audio_set_send_destination)                \
  X(9, audio_set_socks5_send_data, QuvMedia_audio_set_socks5_send_data)                \
  X(10, audio_start_receive, QuvMedia_audio_start_receive)                             \
  X(11, audio_stop_receive, QuvMedia_audio_stop_receive)                               \
  X(12, audio_start_send, QuvMedia_audio_start_send)                                   \
  X(13, audio_stop_send, QuvMedia_audio_stop_send)                                     \
  X(14, audio_start_playout, QuvMedia_audio_start_playout)                             \
  X(15, audio_stop_playout, QuvMedia_audio_stop_playout)                               \
  X(16, get_send_codec_audio, QuvMedia_get_send_codec_audio)                           \
  X(17, set_send_codec_audio, QuvMedia_set_send_codec_audio)                           \
  X(18, get_receive_playloadType_audio, QuvMedia_get_receive_playloadType_audio)       \
  X(19, set_receive_playloadType_audio, QuvMedia_set_receive_playloadType_audio)       \
  X(20, num_of_supported_codecs_audio, QuvMedia_num_of_supported_codecs_audio)         \
  X(21, get_supported_codecs_audio, QuvMedia_get_supported_codecs_audio)               \
  X(23, audio_start_record, QuvMedia_audio_start_record)                               \
  X(24, audio_stop_record, QuvMedia_audio_stop_record)                                 \
  X(26, reset_audio_device, QuvMedia_reset_audio_device)                               \
  X(27, set_send_audiolevel_status, QuvMedia_set_send_audiolevel_status)               \
  X(28, set_receive_audiolevel_status, QuvMedia_set_receive_audiolevel_status)         \
  X(29, init_video, QuvMedia_init_video)                                               \
  X(30, uninit_video, QuvMedia_uninit_video)                                           \
  X(31, video_set_local_receiver, QuvMedia_video_set_local_receiver)                   \
  X(33, video_set_socks5_send_data, QuvMedia_video_set_socks5_send_data)               \
  X(34, video_start_receive, QuvMedia_video_start_receive)                             \
  X(35, video_stop_receive, QuvMedia_video_stop_receive)                               \
  X(36, video_start_send, QuvMedia_video_start_send)                                   \
  X(37, video_stop_send, QuvMedia_video_stop_send)                                     \
  X(38, set_send_codec_video, QuvMedia_set_send_codec_video)                           \
  X(39, get_send_codec_video, QuvMedia_get_send_codec_video)                           \
  X(40, set_receive_codec_video, QuvMedia_set_receive_codec_video)                     \
  X(41, get_receive_codec_video, QuvMedia_get_receive_codec_video)                     \
  X(42, num_of_supported_codecs_video, QuvMedia_num_of_supported_codecs_video)         \
  X(43, get_supported_codecs_video, QuvMedia_get_supported_codecs_video)               \
  X(45, set_local_video_window, QuvMedia_set_local_video_window)                       \
  X(47, stop_render, QuvMedia_stop_render)                                             \
  X(48, connect_capture_device, QuvMedia_connect_capture_device)                       \
  X(49, disconnect_capture_device, QuvMedia_disconnect_capture_device)                 \
  X(50, allocate_capture_device, QuvMedia_allocate_capture_device)                     \
  X(51, num_of_capture_devices, QuvMdeia_num_of_capture_devices)                       \
  X(52, get_capture_device, QuvMedia_get_capture_device)                               \
  X(53, num_of_capabilities, QuvMedia_num_of_capabilities)                             \
  X(54, get_capture_capability, QuvMedia_get_capture_capability)                       \
  X(56, stop_capture, QuvMedia_stop_capture)                                           \
  X(57, release_capture_device, QuvMedia_release_capture_device)                       \
  X(58, send_key_frame, QuvMedia_send_key_frame)                                       \
  X(61, set_loudspeaker_status, QuvMedia_set_loudspeaker_status)                       \
  X(62, get_loudpeaker_status, QuvMedia_get_loudpeaker_status)                         \
  X(63, set_mute_status, QuvMedia_set_mute_status)                                     \
  X(64, get_mute_status, QuvMedia_get_mute_status)                                     \
  X(65, set_AgcStatus, QuvMedia_set_AgcStatus)                                         \
  X(66, set_EcStatus, QuvMedia_set_EcStatus)                                           \
  X(67, set_NsStatus, QuvMedia_set_NsStatus)                                           \
  X(69, get_network_statistic, QuvMedia_get_network_statistic)                         \
  X(70, get_media_statistics, QuvMedia_get_media_statistics)                           \
  X(71, send_dtmf, QuvMedia_send_dtmf)                                                 \
  X(72, set_dtmf_cb, QuvMedia_set_dtmf_cb)                                             \
  X(73, set_packet_timeout_noti, QuvMedia_set_packet_timeout_noti)                     \
  X(74, set_media_packet_timeout_cb, QuvMedia_set_media_packet_timeout_cb)             \
  X(75, set_NACK_status, QuvMedia_set_NACK_status)                                     \
  X(76, set_RTCP_status, QuvMedia_set_RTCP_status)                                     \
  X(78, set_speaker_volume, QuvMedia_set_speaker_volume)                               \
  X(79, get_speaker_volume, QuvMedia_get_speaker_volume)                               \
  X(80, set_mic_volume, QuvMedia_set_mic_volume)                                       \
  X(81, get_mic_volume, QuvMedia_get_mic_volume)                                       \
  X(82, ring_start, QuvMedia_ring_start)                                               \
  X(84, ring_stop, QuvMedia_ring_stop)                                                 \
  X(85, set_audio_data_cb, QuvMedia_set_audio_data_cb)                                 \
  X(86, set_pcm_audio_data_cb, QuvMedia_set_pcm_audio_data_cb)                         \
  X(87, set_stun_cb, QuvMedia_set_stun_cb)                                             \
  X(90, IsIPv6Enabled, QuvMedia_IsIPv6Enabled)                                         \
  X(91, Check_Record_Permission, QuvMedia_Check_Record_Permission)                     \
  X(92, get_playout_device_num, QuvMedia_get_playout_device_num)                       \
  X(93, get_specified_playout_device_info, QuvMedia_get_specified_playout_device_info) \
  X(95, get_record_device_num, QuvMedia_get_record_device_num)                         \
  X(96, get_specified_record_device_info, QuvMedia_get_specified_record_device_info)   \
  X(98, init_srtp_audio, QuvMedia_init_srtp_audio)                                     \
  X(99, shutdown_srtp_audio, QuvMedia_shutdown_srtp_audio)                             \
  X(100, enable_srtp_send_audio, QuvMedia_enable_srtp_send_audio)                      \
  X(101, enable_srtp_recv_audio, QuvMedia_enable_srtp_recv_audio)                      \
  X(104, start_record_playout, QuvMedia_start_record_playout)                          \
  X(105, stop_record_playout, QuvMedia_stop_record_playout)                            \
  X(106, start_record_microphone, QuvMedia_start_record_microphone)                    \
  X(107, stop_record_microphone, QuvMedia_stop_record_microphone)                      \
  X(108, start_record_send_voice, QuvMedia_start_record_send_voice)                    \
  X(109, stop_record_send_voice, QuvMedia_stop_record_send_voice)                      \
  X(110, setAudioRed, QuvMedia_setAudioRed)                                            \
  X(111, set_voe_cb, QuvMedia_set_voe_cb)                                              \
  X(112, set_send_telephone_event_payload_type, QuvMedia_set_send_telephone_event_payload_type) \
  X(113, set_recv_telephone_event_payload_type, QuvMedia_set_recv_telephone_event_payload_type) \
  X(114, start_rtp_dump, QuvMedia_start_rtp_dump)                                      \
  X(115, stop_rtp_dump, QuvMedia_stop_rtp_dump)                                        \
  X(116, set_soundcard_on_cb, QuvMedia_set_soundcard_on_cb)                            \
  X(121, audio_set_ssrc, QuvMedia_audio_set_ssrc)                                      \
  X(122, setQuvMedia_ConferenceParticipantCallback, QuvMedia_setQuvMedia_ConferenceParticipantCallback) \
  X(123, setQuvMedia_ConferenceParticipantCallbackTimeInterVal,                        \
    QuvMedia_setQuvMedia_ConferenceParticipantCallbackTimeInterVal)                    \
  X(124, getOrientation, QuvMedia_getOrientation)                                      \
  X(125, set_rotate_captured_frames, QuvMedia_set_rotate_captured_frames)              \
  X(126, set_NACK_status_video, QuvMedia_set_NACK_status_video)                        \
  X(127, set_RTCP_status_video, QuvMedia_set_RTCP_status_video)                        \
  X(128, set_video_conf_cb, QuvMedia_set_video_conf_cb)                                \
  X(129, sendUDPPacket, QuvMedia_sendUDPPacket)                                        \
  X(131, set_video_data_cb, QuvMedia_set_video_data_cb)                                \
  X(132, set_i420_framecallback, QuvMedia_set_i420_framecallback)                      \
  X(133, set_remote_i420_framecallback, QuvMedia_set_remote_i420_framecallback)        \
  X(134, set_stun_cb_video, QuvMedia_set_stun_cb_video)                                \
  X(136, set_shield_mosaic, Quvmedia_set_shield_mosaic)                                \
  X(137, init_srtp_video, QuvMedia_init_srtp_video)                                    \
  X(138, shutdown_srtp_video, QuvMedia_shutdown_srtp_video)                            \
  X(139, enable_srtp_send_video, QuvMedia_enable_srtp_send_video)                      \
  X(140, enable_srtp_recv_video, QuvMedia_enable_srtp_recv_video)                      \
  X(141, set_no_camera_capture_cb, QuvMedia_set_no_camera_capture_cb)                  \
  X(145, video_request_remote_ssrc, QuvMedia_video_request_remote_ssrc)                \
  X(146, audio_request_remote_ssrc, QuvMedia_audio_request_remote_ssrc)                \
  X(147, audio_cancel_remote_ssrc, QuvMedia_audio_cancel_remote_ssrc)                  \
  X(148, video_cancel_remote_ssrc, QuvMedia_video_cancel_remote_ssrc)                  \
  X(149, set_MTU, QuvMedia_set_MTU)                                                    \
  X(151, get_file_capture_capability, QuvMedia_get_file_capture_capability)            \
  X(155, connect_desktop_captureDevice, QuvMedia_connect_desktop_captureDevice)        \
  X(156, disconnect_desktop_captureDevice, QuvMedia_disconnect_desktop_captureDevice)  \
  X(159, get_screen_list, QuvMedia_get_screen_list)                                    \
  X(160, get_window_list, QuvMedia_get_window_list)                                    \
  X(163, get_desktop_capture_size, QuvMedia_get_desktop_capture_size)                  \
  X(166, set_desktop_share_err_code_cb, QuvMedia_set_desktop_share_err_code_cb)        \
  X(167, set_desktop_share_window_change_cb, QuvMedia_set_desktop_share_window_change_cb) \
  X(168, enable_EnableDenoising, Quvmedia_enable_EnableDenoising)                      \
  X(170, set_frame_scale_type, QuvMedia_set_frame_scale_type)                          \
  X(171, start_record_screen, QuvMedia_start_record_screen)                            \
  X(172, start_record_screen_ex, QuvMedia_start_record_screen_ex)                      \
  X(173, stop_record_screen, QuvMedia_stop_record_screen)                              \
  X(174, get_local_video_snapshot, QuvMedia_get_local_video_snapshot)                  \
  X(175, save_local_video_snapshot, QuvMedia_save_local_video_snapshot)                \
  X(176, get_remote_video_snapshot, QuvMedia_get_remote_video_snapshot)                \
  X(177, save_remote_video_snapshot, QuvMedia_save_remote_video_snapshot)              \
  X(178, start_record_remote_video, QuvMedia_start_record_remote_video)                \
  X(179, stop_record_remote_video, QuvMedia_stop_record_remote_video)                  \
  X(180, start_record_local_video, QuvMedia_start_record_local_video)                  \
  X(181, stop_record_local_video, QuvMedia_stop_record_local_video)                    \
  X(183, playLiveStream, QuvMedia_playLiveStream)                                      \
  X(184, pushLiveStream, QuvMedia_pushLiveStream)                                      \
  X(187, setVideoPreviewViewer, QuvMedia_setVideoPreviewViewer)                        \
  X(189, SwitchLiveCamera, QuvMedia_SwitchLiveCamera)                                  \
  X(190, SelectShareWindow, QuvMedia_SelectShareWindow)                                \
  X(194, setLiveVideoFrameDegree, QuvMedia_setLiveVideoFrameDegree)                    \
  X(195, releaseAll, QuvMedia_releaseAll)                                              \
  X(196, set_local_rgba_frame_callback, QuvMedia_set_local_rgba_frame_callback)        \
  X(197, set_remote_rgba_frame_callback, QuvMedia_set_remote_rgba_frame_callback)        \
  X(200, audio_new_source, QuvMedia_audio_new_source)

#define QUV_ML_SPECIAL_OPS(X)                                                              \
  X(2, get_Version) X(5, audio_create_channel) X(6, delete_channel) X(22, get_recording_status) \
  X(25, set_audio_rtp_keepalive) X(32, video_set_send_destination) X(44, enable_h264_hard_encode) \
  X(46, add_render)                                                                            \
  X(55, start_capture) X(59, set_key_frame_request_cb) X(60, set_video_rtp_keepalive)       \
  X(68, set_VAD_status) X(77, set_network_type) X(83, prepare_ring_file) X(88, sendRaw)      \
  X(89, EnableIPV6) X(94, select_playout_device) X(97, select_record_device)                \
  X(102, getStatsReports) X(103, deletePbData) X(117, audio_set_magic_sound)                 \
  X(118, select_magic_sound_mode) X(119, audio_set_playout_gain)                             \
  X(120, audio_set_microphone_gain) X(130, setVideoConferenceFlag) X(135, video_EnableIPV6)  \
  X(142, enable_EnableBeautyFilter) X(143, set_watermark) X(144, video_set_local_ssrc)       \
  X(150, reserved_150) X(152, allocate_capture_file) X(153, allocate_desktopShare_capture)   \
  X(154, release_desktop_capture) X(157, reserved_157) X(158, reserved_158)                  \
  X(161, select_screen) X(162, select_window) X(164, start_desktop_capture)                  \
  X(165, stop_desktop_capture) X(169, set_screen_share_activity) X(182, createLiveStream)    \
  X(185, stopLiveStream) X(186, releaseLiveStream) X(188, ConfigLiveVideoStream)            \
  X(191, SetLiveVideoSource) X(192, enableLiveStreamBeauty) X(193, disableLiveStreamBeauty)  \
  X(198, set_android_objects) X(199, network_check)
