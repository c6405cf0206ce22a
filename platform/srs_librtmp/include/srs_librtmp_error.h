// Error numbers of the RTMP client layer, one range per layer: sockets
// 1xxx, protocol 2xxx, codec 3xxx. 0 is success.
#pragma once

#define SRS_SUCCESS 0

// Sockets: the peer's normal close is told apart from a time-out and a fault.
#define ERROR_SOCKET_CREATE 1000
#define ERROR_SOCKET_CONNECT 1001
#define ERROR_SOCKET_READ 1002
#define ERROR_SOCKET_WRITE 1003
#define ERROR_SOCKET_TIMEOUT 1004
#define ERROR_SOCKET_CLOSED 1005  // the peer closed, or the socket was closed locally
#define ERROR_SYSTEM_DNS_RESOLVE 1006

// Protocol.
#define ERROR_RTMP_URL 2000
#define ERROR_RTMP_HANDSHAKE 2001
#define ERROR_RTMP_CHUNK_SIZE 2002
#define ERROR_RTMP_MESSAGE_SIZE 2003
#define ERROR_RTMP_AMF0_DECODE 2004
#define ERROR_RTMP_CONNECT_REFUSED 2005
#define ERROR_RTMP_PUBLISH_REFUSED 2006
#define ERROR_RTMP_PLAY_REFUSED 2007
#define ERROR_RTMP_CREATE_STREAM 2008
#define ERROR_RTMP_STATE 2009  // a call out of order (e.g. publish before connect)

// Codecs.
#define ERROR_H264_DROP_BEFORE_SPS_PPS 3043
#define ERROR_H264_DUPLICATED_SPS 3044
#define ERROR_H264_DUPLICATED_PPS 3045
#define ERROR_H264_FRAME 3046  // an empty or malformed Annex B buffer
#define ERROR_AAC_ADTS_HEADER 3047
#define ERROR_AUDIO_FORMAT 3048  // a sound format the writer does not carry
#define ERROR_CODEC_DEMUX 3049
