/*
 * Takes FLV tag bodies apart without copying the media data. Sequence headers update the codec
 * object, and later tags depend on it: NAL units are split by the length size of the last accepted
 * AVC header. Results for one tag go into the caller's sample, whose units point into the buffer
 * passed in. The demux methods append units and never reset the count, so a sample must be cleared
 * before it takes another tag.
 */
#include "srs_librtmp.h"

void SrsCodecSample::clear() {
  // Only the count is reset; entries at or beyond nb_sample_units may hold pointers from an
  // earlier tag.
  nb_sample_units = 0;
  is_video = false;
  cts = 0;
  frame_type = 0;
  avc_packet_type = SrsCodecVideoAVCTypeReserved;
  has_idr = false;
  acodec = SrsCodecAudioReserved1;
  sound_rate = sound_size = sound_type = 0;
  aac_packet_type = SrsCodecAudioTypeReserved;
}

int SrsCodecSample::add_sample_unit(char* bytes, int size) {
  if (nb_sample_units >= kMaxSampleUnits) return ERROR_CODEC_DEMUX;
  sample_units[nb_sample_units].bytes = bytes;
  sample_units[nb_sample_units].size = size;
  ++nb_sample_units;
  return SRS_SUCCESS;
}

int SrsAvcAacCodec::audio_aac_demux(char* data, int size, SrsCodecSample* sample) {
  sample->is_video = false;
  if (data == nullptr || size < 1) return ERROR_CODEC_DEMUX;
  const auto* p = reinterpret_cast<const uint8_t*>(data);
  // One byte packs four fields: 0xAF gives format 10, rate 3, size 1 and type 1.
  const int format = p[0] >> 4;
  sample->sound_rate = (p[0] >> 2) & 3;
  sample->sound_size = (p[0] >> 1) & 1;
  sample->sound_type = p[0] & 1;
  audio_codec_id = format;
  sample->acodec = static_cast<SrsCodecAudio>(format);
  if (format == SrsCodecAudioMP3) return ERROR_CODEC_TRY_MP3;
  if (format != SrsCodecAudioAAC) return SRS_SUCCESS;
  if (size < 2) return ERROR_CODEC_DEMUX;
  sample->aac_packet_type = p[1] == 0 ? SrsCodecAudioTypeSequenceHeader
                                      : p[1] == 1 ? SrsCodecAudioTypeRawData : SrsCodecAudioTypeReserved;
  if (sample->aac_packet_type == SrsCodecAudioTypeSequenceHeader) {
    // AudioSpecificConfig: object type (5 bits), frequency index (4), channels (4).
    if (size < 4) return ERROR_CODEC_DEMUX;
    // The frequency index straddles two bytes: 12 10 gives object type 2, frequency index 4 and 2
    // channels.
    const int object = p[2] >> 3;
    const int frequency = ((p[2] & 7) << 1) | (p[3] >> 7);
    const int channels = (p[3] >> 3) & 0x0F;
    // Only what an ADTS header can say: the stream keeps its last good
    // configuration when a bad one comes.
    const bool known = (object >= SrsAacObjectTypeAacMain && object <= 4) || object == SrsAacObjectTypeAacHE ||
                       object == SrsAacObjectTypeAacHEV2;
    // Index 15, which announces an explicit frequency, is refused here as well.
    if (!known || frequency > kMaxAdtsFrequencyIndex || channels < 1 || channels > kMaxAdtsChannels) {
      return ERROR_CODEC_DEMUX;
    }
    aac_object = static_cast<SrsAacObjectType>(object);
    aac_sample_rate = static_cast<uint8_t>(frequency);
    aac_channels = static_cast<uint8_t>(channels);
    return SRS_SUCCESS;
  }
  // Skips the format and packet type bytes; a tag of just those two gives a unit of size 0.
  if (sample->aac_packet_type == SrsCodecAudioTypeRawData) return sample->add_sample_unit(data + 2, size - 2);
  return ERROR_CODEC_DEMUX;
}

int SrsAvcAacCodec::audio_mp3_demux(char* data, int size, SrsCodecSample* sample) {
  sample->is_video = false;
  if (data == nullptr || size < 1) return ERROR_CODEC_DEMUX;
  sample->acodec = SrsCodecAudioMP3;
  audio_codec_id = SrsCodecAudioMP3;
  if (size == 1) return SRS_SUCCESS;
  // MP3 has no packet type byte, so its data starts one byte earlier than AAC. The sound fields
  // stay as audio_aac_demux left them.
  return sample->add_sample_unit(data + 1, size - 1);
}

int SrsAvcAacCodec::video_avc_demux(char* data, int size, SrsCodecSample* sample) {
  sample->is_video = true;
  if (data == nullptr || size < 5) return ERROR_CODEC_DEMUX;
  const auto* p = reinterpret_cast<const uint8_t*>(data);
  sample->frame_type = p[0] >> 4;
  video_codec_id = p[0] & 0x0F;
  if (video_codec_id != SrsCodecVideoAVC) return ERROR_CODEC_DEMUX;
  sample->avc_packet_type = static_cast<SrsCodecVideoAVCType>(p[1] <= 2 ? p[1] : 3);
  // Composition time: a signed 24-bit value.
  int cts = (p[2] << 16) | (p[3] << 8) | p[4];
  // Extends the sign from bit 23: FF FF D8 becomes -40.
  if (cts & 0x800000) cts -= 0x1000000;
  sample->cts = cts;
  const size_t n = static_cast<size_t>(size);
  if (sample->avc_packet_type == SrsCodecVideoAVCTypeSequenceHeader) {
    // Version, profile, compatibility, level, length size, SPS count, ...
    if (n < 5 + 7 || p[5] != 1) return ERROR_CODEC_DEMUX;
    // Five tag bytes and six record bytes come before the first SPS length.
    size_t pos = 11;
    if ((p[10] & 0x1F) < 1 || pos + 2 > n) return ERROR_CODEC_DEMUX;
    const size_t spsLength = (p[pos] << 8) | p[pos + 1];
    pos += 2;
    // The parameter sets must be what they say: a bad record leaves the
    // stream's last good one in place.
    if (spsLength < 4 || spsLength > n - pos || (p[pos] & 0x1F) != 7) return ERROR_CODEC_DEMUX;
    const size_t spsAt = pos;
    pos += spsLength;
    if (pos + 3 > n || p[pos] < 1) return ERROR_CODEC_DEMUX;
    const size_t ppsLength = (p[pos + 1] << 8) | p[pos + 2];
    pos += 3;
    // The length tests come first, so the type byte is read only when it lies inside the buffer.
    if (ppsLength < 1 || ppsLength > n - pos || (p[pos] & 0x1F) != 8) return ERROR_CODEC_DEMUX;
    // Stored only after the last check, so the length size and both sets come from the same
    // record.
    NAL_unit_length = p[9] & 3;
    sequenceParameterSetNALUnit.assign(data + spsAt, spsLength);
    pictureParameterSetNALUnit.assign(data + pos, ppsLength);
    return SRS_SUCCESS;
  }
  // An end of sequence or reserved packet succeeds without adding units.
  if (sample->avc_packet_type != SrsCodecVideoAVCTypeNALU) return SRS_SUCCESS;
  // The field stores the size minus one, so the initial 3 means four-byte lengths until a header
  // says otherwise.
  const size_t lengthSize = static_cast<size_t>(NAL_unit_length) + 1;
  size_t pos = 5;
  while (pos < n) {
    if (n - pos < lengthSize) return ERROR_CODEC_DEMUX;
    size_t length = 0;
    for (size_t i = 0; i < lengthSize; ++i) length = (length << 8) | p[pos + i];
    pos += lengthSize;
    // Units found before the bad length remain in the sample.
    if (length > n - pos) return ERROR_CODEC_DEMUX;
    // An empty unit may end exactly at the buffer's end, so its type byte must not be read. Type 5
    // is an IDR slice.
    if (length > 0 && (p[pos] & 0x1F) == 5) sample->has_idr = true;
    if (const int ret = sample->add_sample_unit(data + pos, static_cast<int>(length)); ret != SRS_SUCCESS) return ret;
    pos += length;
  }
  return SRS_SUCCESS;
}
