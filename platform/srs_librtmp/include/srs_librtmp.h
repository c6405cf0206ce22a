// An RTMP client with the C functions of SRS librtmp that the live engine
// calls: a connection per handle (simple handshake, connect, publish or
// play), FLV tag writing from raw H.264 and AAC frames, message reads.
//
// A handle belongs to one thread (its publish or pull thread); the only
// call another thread may make on it is srs_rtmp_close_socket, which makes
// a blocked read or write return with an error. Every call returns 0 or an
// error number of srs_librtmp_error.h.
#pragma once

#include <stdint.h>

#include "srs_librtmp_error.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef void* srs_rtmp_t;
typedef int srs_bool;

// Message types as read and written.
#define SRS_RTMP_TYPE_AUDIO 8
#define SRS_RTMP_TYPE_VIDEO 9
#define SRS_RTMP_TYPE_SCRIPT 18

// Null when the URL is not "rtmp://host[:port]/app/stream".
srs_rtmp_t srs_rtmp_create(const char* url);
void srs_rtmp_destroy(srs_rtmp_t rtmp);
// Bounds every later blocking step: the connect and each write by the send
// time-out; the handshake's answer, each command's answer and each media
// message read by the receive time-out as a whole, which neither pings nor
// a trickle of bytes extend (ERROR_SOCKET_TIMEOUT). After a failed read the
// handle gives that error to every later read.
int srs_rtmp_set_timeout(srs_rtmp_t rtmp, int recv_timeout_ms, int send_timeout_ms);
// Resolves the host, connects over TCP and runs the simple handshake.
int srs_rtmp_handshake(srs_rtmp_t rtmp);
// The same in three steps: resolve the host; connect the TCP socket (to
// the resolved addresses, resolving first when not done); C0 to C2.
int srs_rtmp_dns_resolve(srs_rtmp_t rtmp);
int srs_rtmp_connect_server(srs_rtmp_t rtmp);
int srs_rtmp_do_simple_handshake(srs_rtmp_t rtmp);
int srs_rtmp_connect_app(srs_rtmp_t rtmp);
int srs_rtmp_publish_stream(srs_rtmp_t rtmp);
int srs_rtmp_play_stream(srs_rtmp_t rtmp);
// From another thread: shuts the socket down so that a blocked call
// returns; the handle stays valid until srs_rtmp_destroy.
void srs_rtmp_close_socket(srs_rtmp_t rtmp);

// Reads the next audio, video or script message; *data is allocated with
// malloc and released by the caller with free.
int srs_rtmp_read_packet(srs_rtmp_t rtmp, char* type, uint32_t* timestamp, char** data, int* size);
// True when srs_rtmp_read_packet can begin without waiting: a message, or
// bytes of one, have already arrived.
srs_bool srs_rtmp_readable(srs_rtmp_t rtmp);
// Sends one FLV tag body as a message of `type`; the data is not taken.
int srs_rtmp_write_packet(srs_rtmp_t rtmp, char type, uint32_t timestamp, const char* data, int size);
srs_bool srs_rtmp_is_onMetaData(char type, const char* data, int size);

// Annex B frames (3- or 4-byte start codes): SPS and PPS become the AVC
// sequence header, sent when both are known and whenever one changes; the
// other units of the call go out as one AVC NALU packet. A picture before
// the sequence header gives ERROR_H264_DROP_BEFORE_SPS_PPS, an SPS or PPS
// equal to the one sent gives ERROR_H264_DUPLICATED_SPS / _PPS; those three
// are notices, the call's other units are still sent.
int srs_h264_write_raw_frames(srs_rtmp_t rtmp, const char* frames, int frames_size, uint32_t dts, uint32_t pts);
srs_bool srs_h264_is_dvbsp_error(int error_code);
srs_bool srs_h264_is_duplicated_sps_error(int error_code);
srs_bool srs_h264_is_duplicated_pps_error(int error_code);

// One or more ADTS AAC frames (sound format 10): headers stripped, the AAC
// sequence header sent once before the first frame (again if it changes).
int srs_audio_write_raw_frame(srs_rtmp_t rtmp, char sound_format, char sound_rate, char sound_size, char sound_type,
                              const char* frame, int frame_size, uint32_t timestamp);

// The local time as "%d-%02d-%02d %02d:%02d:%02d.%03d", in a buffer of the
// calling thread that the next call overwrites.
const char* srs_human_format_time();

// Sleeps the calling thread.
void srs_utils_usleep(int64_t micro_seconds);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
#include <string>

// FLV audio and video tag bodies taken apart: the codec keeps the stream's
// sequence headers, a sample points into the tag body it was given (valid
// while that body lives).
enum SrsCodecAudio {
  SrsCodecAudioReserved1 = 16,
  SrsCodecAudioMP3 = 2,
  SrsCodecAudioAAC = 10,
};
enum SrsCodecVideo {
  SrsCodecVideoReserved = 0,
  SrsCodecVideoAVC = 7,
};
enum SrsCodecAudioType {
  SrsCodecAudioTypeReserved = 2,
  SrsCodecAudioTypeSequenceHeader = 0,
  SrsCodecAudioTypeRawData = 1,
};
enum SrsCodecVideoAVCType {
  SrsCodecVideoAVCTypeReserved = 3,
  SrsCodecVideoAVCTypeSequenceHeader = 0,
  SrsCodecVideoAVCTypeNALU = 1,
  SrsCodecVideoAVCTypeSequenceHeaderEOF = 2,
};
enum SrsAacObjectType {
  SrsAacObjectTypeReserved = 0,
  SrsAacObjectTypeAacMain = 1,
  SrsAacObjectTypeAacLC = 2,
  SrsAacObjectTypeAacSSR = 3,
  SrsAacObjectTypeAacHE = 5,
  SrsAacObjectTypeAacHEV2 = 29,
};

// Returned by audio_aac_demux for an MP3 tag: demux it with audio_mp3_demux.
#define ERROR_CODEC_TRY_MP3 3050

// The AudioSpecificConfig values an ADTS header carries (ISO/IEC 13818-7):
// sampling-frequency indexes 0 (96 kHz) to 12 (7350 Hz), channel
// configurations 1 to 7.
constexpr int kMaxAdtsFrequencyIndex = 12;
constexpr int kMaxAdtsChannels = 7;

// The configuration an ADTS header states (profile, frequency index,
// channel configuration), -1 for no header: an AAC decoder set up from one
// frame decodes only frames of its key.
inline int AdtsConfigKey(const uint8_t* frame, int size) {
  if (frame == nullptr || size < 4 || frame[0] != 0xFF || (frame[1] & 0xF0) != 0xF0) return -1;
  return ((frame[2] & 0xFD) << 8) | (frame[3] & 0xC0);
}

struct SrsCodecSampleUnit {
  int size = 0;
  char* bytes = nullptr;
};

class SrsCodecSample {
 public:
  static constexpr int kMaxSampleUnits = 128;
  SrsCodecSample() { clear(); }
  void clear();
  // ERROR_CODEC_DEMUX past kMaxSampleUnits.
  int add_sample_unit(char* bytes, int size);

  int nb_sample_units = 0;
  SrsCodecSampleUnit sample_units[kMaxSampleUnits];
  bool is_video = false;
  int cts = 0;
  int frame_type = 0;
  SrsCodecVideoAVCType avc_packet_type = SrsCodecVideoAVCTypeReserved;
  bool has_idr = false;
  SrsCodecAudio acodec = SrsCodecAudioReserved1;
  int sound_rate = 0;
  int sound_size = 0;
  int sound_type = 0;
  SrsCodecAudioType aac_packet_type = SrsCodecAudioTypeReserved;
};

class SrsAvcAacCodec {
 public:
  // An FLV audio tag body. AAC: a sequence header fills the aac_* fields
  // (one with an object type, frequency or channel configuration that ADTS
  // cannot carry is ERROR_CODEC_DEMUX and changes nothing), raw data adds
  // one unit. MP3 gives ERROR_CODEC_TRY_MP3 with
  // sample->acodec set; other formats give 0 and no unit.
  int audio_aac_demux(char* data, int size, SrsCodecSample* sample);
  int audio_mp3_demux(char* data, int size, SrsCodecSample* sample);
  // An FLV video tag body of AVC: a sequence header fills sps, pps and the
  // NAL length size (one whose sets are not an SPS and a PPS is
  // ERROR_CODEC_DEMUX and changes nothing); NAL units each become a unit.
  int video_avc_demux(char* data, int size, SrsCodecSample* sample);

  int audio_codec_id = 0;
  int video_codec_id = 0;
  SrsAacObjectType aac_object = SrsAacObjectTypeReserved;
  uint8_t aac_sample_rate = 0;  // sampling-frequency index
  uint8_t aac_channels = 0;     // channel configuration
  std::string sequenceParameterSetNALUnit;
  std::string pictureParameterSetNALUnit;
  int NAL_unit_length = 3;  // length field size minus one
};
#endif
