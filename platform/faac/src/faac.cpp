/*
 * Offers the FAAC encoder calls on top of FFmpeg's AAC encoder. faacEncOpen only records the
 * settings; the codec is opened by the first faacEncEncode, so the configuration can be changed up
 * to that point and not after. Each encode call turns interleaved 16-bit samples into one planar
 * float frame, sends it, and copies out at most one packet, with an ADTS header in front if asked
 * for.
 */
#include "faac.h"

#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

namespace {

constexpr int kFrameSamples = 1024;
// One AAC frame carries at most 6,144 bits per channel.
constexpr unsigned long kMaxBytesPerChannel = 768;
constexpr int kAdtsHeaderSize = 7;
// The position of a rate is its ADTS sampling frequency index, for example 3 for 48000 and 4 for
// 44100, so the order must not change.
constexpr unsigned long kRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                    22050, 16000, 12000, 11025, 8000,  7350};

int FrequencyIndex(unsigned long rate) {
  for (int i = 0; i < static_cast<int>(sizeof kRates / sizeof kRates[0]); ++i) {
    if (kRates[i] == rate) return i;
  }
  return -1;
}

// The state behind a handle. opened is set as the last act of Open, so it is true only when the
// codec, frame and packet are all usable.
struct Encoder {
  unsigned long rate = 0;
  unsigned int channels = 0;
  faacEncConfiguration config{};
  AVCodecContext* context = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  bool opened = false;

  // The FFmpeg free functions accept pointers that are still null, so a handle that never encoded
  // can be deleted too.
  ~Encoder() {
    avcodec_free_context(&context);
    av_frame_free(&frame);
    av_packet_free(&packet);
  }

  bool Open() {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (codec == nullptr) return false;
    context = avcodec_alloc_context3(codec);
    frame = av_frame_alloc();
    packet = av_packet_alloc();
    if (context == nullptr || frame == nullptr || packet == nullptr) return false;
    context->sample_rate = static_cast<int>(rate);
    context->sample_fmt = AV_SAMPLE_FMT_FLTP;
    av_channel_layout_default(&context->ch_layout, static_cast<int>(channels));
    // The configuration holds the rate per channel but FFmpeg wants the total: 64000 for stereo
    // becomes 128000.
    context->bit_rate = static_cast<int64_t>(config.bitRate) * channels;
    context->profile = FF_PROFILE_AAC_LOW;
    if (avcodec_open2(context, codec, nullptr) < 0) return false;
    frame->nb_samples = kFrameSamples;
    frame->format = AV_SAMPLE_FMT_FLTP;
    frame->sample_rate = context->sample_rate;
    if (av_channel_layout_copy(&frame->ch_layout, &context->ch_layout) < 0) return false;
    if (av_frame_get_buffer(frame, 0) < 0) return false;
    // The look-ahead frame of silence.
    for (unsigned int c = 0; c < channels; ++c) {
      std::memset(frame->data[c], 0, sizeof(float) * kFrameSamples);
    }
    frame->pts = 0;
    if (avcodec_send_frame(context, frame) < 0) return false;
    opened = true;
    return true;
  }

  int Encode(const int16_t* samples, unsigned int count, unsigned char* out, unsigned int capacity) {
    if (!opened && !Open()) return -1;
    // The encoder may still hold a reference to the buffer sent last time; this gives the frame
    // its own copy before it is overwritten.
    if (av_frame_make_writable(frame) < 0) return -1;
    const unsigned int perChannel = count / channels;
    for (unsigned int c = 0; c < channels; ++c) {
      auto* plane = reinterpret_cast<float*>(frame->data[c]);
      for (int i = 0; i < kFrameSamples; ++i) {
        // Splits the channels and scales to the range from -1 to just under 1. A short input is
        // filled up with silence: 1000 stereo samples are 500 per channel, and the other 524 are
        // zero.
        plane[i] = static_cast<unsigned int>(i) < perChannel ? samples[i * channels + c] / 32768.0f : 0.0f;
      }
    }
    // Timestamps count samples; the silence at open had 0, so the first real frame has 1024.
    frame->pts += kFrameSamples;
    if (avcodec_send_frame(context, frame) < 0) return -1;
    const int ret = avcodec_receive_packet(context, packet);
    // The encoder wants more input before it gives a packet, which is not an error.
    if (ret == AVERROR(EAGAIN)) return 0;
    if (ret < 0) return -1;
    const bool adts = config.outputFormat == ADTS_STREAM;
    const size_t total = static_cast<size_t>(packet->size) + (adts ? kAdtsHeaderSize : 0);
    // The ADTS length field has 13 bits, so 8191 bytes is the most a frame can state. The packet
    // is dropped when it does not fit.
    if (total > capacity || total > 0x1FFF) {
      av_packet_unref(packet);
      return -1;
    }
    unsigned char* p = out;
    if (adts) {
      const int frequency = FrequencyIndex(rate);
      const unsigned int profile = 1;  // AAC-LC
      // A seven-byte header without checksum. The length includes the header and is spread over
      // three bytes: 519 puts 0 in the low bits of p[3], 64 in p[4] and 7 in the top bits of p[5].
      // The remaining one bits give a buffer fullness of 0x7FF, which marks a variable rate.
      p[0] = 0xFF;
      p[1] = static_cast<unsigned char>(0xF1 | (config.mpegVersion == MPEG2 ? 0x08 : 0x00));
      p[2] = static_cast<unsigned char>((profile << 6) | (frequency << 2) | ((channels >> 2) & 1));
      p[3] = static_cast<unsigned char>(((channels & 3) << 6) | ((total >> 11) & 3));
      p[4] = static_cast<unsigned char>((total >> 3) & 0xFF);
      p[5] = static_cast<unsigned char>(((total & 7) << 5) | 0x1F);
      p[6] = 0xFC;
      p += kAdtsHeaderSize;
    }
    std::memcpy(p, packet->data, static_cast<size_t>(packet->size));
    av_packet_unref(packet);
    return static_cast<int>(total);
  }
};

Encoder* Of(faacEncHandle handle) { return static_cast<Encoder*>(handle); }

}  // namespace

extern "C" {

// The caller owns the handle and frees it with faacEncClose. FFmpeg is not touched yet, so trouble
// with the codec shows up only at the first encode. For stereo this reports 2048 samples and 1543
// bytes.
faacEncHandle faacEncOpen(unsigned long sampleRate, unsigned int numChannels, unsigned long* inputSamples,
                          unsigned long* maxOutputBytes) {
  if (FrequencyIndex(sampleRate) < 0 || numChannels < 1 || numChannels > 6) return nullptr;
  auto* encoder = new Encoder;
  encoder->rate = sampleRate;
  encoder->channels = numChannels;
  encoder->config.mpegVersion = MPEG4;
  encoder->config.aacObjectType = LOW;
  encoder->config.useTns = 0;
  encoder->config.bitRate = 64000;
  encoder->config.outputFormat = ADTS_STREAM;
  encoder->config.inputFormat = FAAC_INPUT_16BIT;
  if (inputSamples != nullptr) *inputSamples = static_cast<unsigned long>(kFrameSamples) * numChannels;
  // Room for the ADTS header too.
  if (maxOutputBytes != nullptr) *maxOutputBytes = kMaxBytesPerChannel * numChannels + kAdtsHeaderSize;
  return encoder;
}

faacEncConfigurationPtr faacEncGetCurrentConfiguration(faacEncHandle hEncoder) {
  Encoder* encoder = Of(hEncoder);
  return encoder != nullptr ? &encoder->config : nullptr;
}

int faacEncSetConfiguration(faacEncHandle hEncoder, faacEncConfigurationPtr config) {
  Encoder* encoder = Of(hEncoder);
  // Once the codec is open its settings are fixed, so later changes are refused.
  if (encoder == nullptr || config == nullptr || encoder->opened) return 0;
  if (config->inputFormat != FAAC_INPUT_16BIT || config->aacObjectType != LOW) return 0;
  if (config->outputFormat != RAW_STREAM && config->outputFormat != ADTS_STREAM) return 0;
  if (config->bitRate == 0) return 0;
  // Callers usually pass back the pointer from faacEncGetCurrentConfiguration, whose edits are
  // already in place.
  if (config != &encoder->config) encoder->config = *config;
  return 1;
}

int faacEncEncode(faacEncHandle hEncoder, int32_t* inputBuffer, unsigned int samplesInput,
                  unsigned char* outputBuffer, unsigned int bufferSize) {
  Encoder* encoder = Of(hEncoder);
  if (encoder == nullptr || outputBuffer == nullptr) return -1;
  if (inputBuffer == nullptr || samplesInput == 0) return 0;
  // samplesInput counts all channels together, and more than one frame per call is refused.
  if (samplesInput > static_cast<unsigned int>(kFrameSamples) * encoder->channels) return -1;
  return encoder->Encode(reinterpret_cast<const int16_t*>(inputBuffer), samplesInput, outputBuffer, bufferSize);
}

int faacEncClose(faacEncHandle hEncoder) {
  delete Of(hEncoder);
  return 0;
}

}  // extern "C"
