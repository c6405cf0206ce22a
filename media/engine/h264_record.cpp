/*
 * Muxes H.264 units and PCM audio into one file through FFmpeg. A unit led by a sequence parameter
 * set opens the output and both streams, and is then written as the first video packet. Audio
 * blocks are gathered into encoder-sized frames, converted to planar float, encoded as AAC and
 * interleaved with the video. The two paths share output_ and lock_, and an audio call has to come
 * first because it supplies the sample rate that creation waits for. Closing flushes the muxer,
 * writes the trailer and only then frees the streams.
 */
#include "h264_record.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>
#include <string>

#include "SpsReader.h"
#include "webrtc/trace.h"

namespace {

using vantor_rtc::kTraceApiCall;
using vantor_rtc::kTraceError;
using vantor_rtc::kTraceFile;
using vantor_rtc::kTraceInfo;

#define RECORD_TRACE(level, ...) VANTOR_TRACE(level, kTraceFile, -1, __VA_ARGS__)

std::string ErrorText(int error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(error, text, sizeof(text));
  return text;
}

// Offset of the NAL unit header after a three- or four-byte start code, or
// -1 when the unit begins with neither.
int NalHeaderOffset(const uint8_t* data, int length) {
  // More than six bytes guarantees that the start code and the NAL header after it can be read;
  // shorter units count as having no start code.
  if (data == nullptr || length <= 6) return -1;
  if (data[0] == 0 && data[1] == 0 && data[2] == 1) return 3;
  if (data[1] == 0 && data[2] == 0 && data[3] == 1) return 4;
  return -1;
}

}  // namespace

h264_record::h264_record()
    : lock_(vantor_rtc::CriticalSectionWrapper::CreateCriticalSection()),
      clock_(vantor_rtc::Clock::GetRealTimeClock()) {}

h264_record::~h264_record() {
  av_freep(&convertedAudio_);
  delete lock_;
}

void h264_record::set_clock_for_test(vantor_rtc::Clock* clock) {
  clock_ = clock != nullptr ? clock : vantor_rtc::Clock::GetRealTimeClock();
}

int h264_record::set_file_name(const char* fileName) {
  if (fileName == nullptr) return 0;
  const size_t length = std::strlen(fileName);
  // A name of exactly 255 characters still fits, since the buffer has one more byte for the
  // terminator copied below. A refused name also returns 0, so the result does not reveal it.
  if (length > kMaxFileName) return 0;
  std::memcpy(fileName_, fileName, length + 1);
  return 0;
}

int h264_record::frame_type(const uint8_t* data, int length) {
  const int offset = NalHeaderOffset(data, length);
  if (offset < 0) return -1;
  // The low five bits of the NAL header are the unit type: 0x67 gives 7 and counts as a key frame,
  // 0x41 gives 1. A unit that starts directly with an IDR slice, 0x65, gives 5 and so -1; just the
  // first NAL unit is looked at.
  switch (data[offset] & 0x1F) {
    case 7: return 0;
    case 1: return 1;
    default: return -1;
  }
}

AVStream* h264_record::add_video_stream(const uint8_t* data, int length) {
  AVStream* stream = avformat_new_stream(output_, nullptr);
  if (stream == nullptr) {
    RECORD_TRACE(kTraceError, "Could not allocate stream\n");
    return nullptr;
  }
  stream->id = 0;
  // This is the RTP video clock, but only a request: writing the header may replace it with the
  // container's own time base, so packet times are rescaled to whatever the stream holds by then.
  stream->time_base = AVRational{1, 90000};
  AVCodecParameters* par = stream->codecpar;
  par->codec_type = AVMEDIA_TYPE_VIDEO;
  par->codec_id = AV_CODEC_ID_H264;
  par->format = AV_PIX_FMT_YUV420P;
  // The unit may be shorter than the usual extradata: never read past it.
  const size_t extradata = std::min(kExtradataBytes, static_cast<size_t>(length));
  // FFmpeg's parsers may read beyond the extradata, so it needs zeroed padding behind it. The
  // buffer must come from the av_malloc family because the stream's parameters free it.
  par->extradata = static_cast<uint8_t*>(av_mallocz(extradata + AV_INPUT_BUFFER_PADDING_SIZE));
  if (par->extradata != nullptr) {
    std::memcpy(par->extradata, data, extradata);
    par->extradata_size = static_cast<int>(extradata);
  }
  // The sequence parameter set follows a four-byte start code.
  int width = 0, height = 0;
  if (extradata > 4) {
    SpsReader reader(par->extradata + 4, extradata - 4);
    reader.read_sps(&width, &height);
  }
  par->width = width;
  par->height = height;
  return stream;
}

// Opens the AAC encoder and copies its settings into a new stream. On failure the stream itself
// needs no cleanup here: it belongs to output_ and goes when create calls close_streams.
AVStream* h264_record::add_audio_stream() {
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
  if (codec == nullptr) {
    RECORD_TRACE(kTraceError, "Could not find encoder for '%s'\n", avcodec_get_name(AV_CODEC_ID_AAC));
    return nullptr;
  }
  AVStream* stream = avformat_new_stream(output_, nullptr);
  if (stream == nullptr) {
    RECORD_TRACE(kTraceError, "Could not allocate stream\n");
    return nullptr;
  }
  stream->id = 1;
  AVCodecContext* context = avcodec_alloc_context3(codec);
  if (context == nullptr) {
    RECORD_TRACE(kTraceError, "Could not allocate stream\n");
    return nullptr;
  }
  // Read once, because the audio thread may store another rate meanwhile; the sample rate, bit
  // rate and time base below must agree. At 16000 Hz the bit rate becomes 32000 and one tick is
  // one sample.
  const int rate = sampleRate_.load();
  context->codec_type = AVMEDIA_TYPE_AUDIO;
  context->sample_fmt = AV_SAMPLE_FMT_FLTP;
  context->sample_rate = rate;
  context->bit_rate = 2 * rate;
  av_channel_layout_default(&context->ch_layout, 1);
  context->time_base = AVRational{1, rate};
  stream->time_base = context->time_base;
  // Formats with this flag, MP4 among them, keep the AAC configuration in the file header instead
  // of in the packets. The encoder has to know before it is opened.
  if ((output_->oformat->flags & AVFMT_GLOBALHEADER) != 0) context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  const int opened = avcodec_open2(context, codec, nullptr);
  if (opened < 0) {
    RECORD_TRACE(kTraceError, "Could not open audio codec error=%s", ErrorText(opened).c_str());
    avcodec_free_context(&context);
    return nullptr;
  }
  // Only after opening does the context hold the encoder's extradata, which the container header
  // needs.
  avcodec_parameters_from_context(stream->codecpar, context);
  audioCodec_ = context;
  return stream;
}

void h264_record::close_streams() {
  // Accepts a null context, so this cleanup also serves a creation that failed before the encoder
  // was opened.
  avcodec_free_context(&audioCodec_);
  if (output_ != nullptr) {
    if ((output_->oformat->flags & AVFMT_NOFILE) == 0 && output_->pb != nullptr) avio_closep(&output_->pb);
    // The stream's extradata goes with the context.
    avformat_free_context(output_);
  }
  // The writers take a null output_ as "no file", so the pointer must not outlive the context.
  output_ = nullptr;
  videoStream_ = nullptr;
  audioStream_ = nullptr;
}

// Builds the file from its first unit. The type check also guarantees non-null data of more than
// six bytes for the steps below. Failures after output_ is set go through close_streams, which
// leaves it null, so a later parameter-set unit can try again.
int h264_record::create(const uint8_t* data, int length) {
  if (frame_type(data, length) != 0) return -1;
  RECORD_TRACE(kTraceInfo, "h264_record::create  fileName=%s", fileName_);
  // Zero marks both bases as unset; the first packet of each kind fills in its own.
  baseH264TimeStamp_ = 0;
  firstAudioTime_ = 0;

  // Only the local file protocol: a name such as "rtmp:x.flv" stays a file.
  const std::string url = std::string("file:") + fileName_;
  AVFormatContext* output = nullptr;
  avformat_alloc_output_context2(&output, nullptr, nullptr, fileName_);
  if (output == nullptr) {
    RECORD_TRACE(kTraceError, "Could not find create context fileLen=%s", fileName_);
    return -1;
  }
  // Set before the streams are made, since both helpers add their stream to output_.
  output_ = output;
  videoStream_ = add_video_stream(data, length);
  audioStream_ = add_audio_stream();
  if (videoStream_ == nullptr || audioStream_ == nullptr) {
    RECORD_TRACE(kTraceError, "Could not create stream video=%0x audio=%0x",
                 static_cast<unsigned>(reinterpret_cast<uintptr_t>(videoStream_)),
                 static_cast<unsigned>(reinterpret_cast<uintptr_t>(audioStream_)));
    close_streams();
    return -1;
  }
  // Known only once the encoder is open. It fixes how many samples write_audio_data gathers for
  // one encoder frame, 1024 for ordinary AAC-LC.
  audioFrameSize_ = audioCodec_->frame_size;
  // An earlier attempt that failed at opening the file leaves its buffer behind; it is released
  // here.
  delete[] sampleBuffer_;
  sampleBuffer_ = new int16_t[static_cast<size_t>(std::max(audioFrameSize_, 1))];
  samplesInBuffer_ = 0;
  lastVideoTime_ = 0;

  const AVIOInterruptCB noInterrupt{nullptr, nullptr};
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  // A format that does its own file handling counts as not opened, so creation fails for it as it
  // does for a file that cannot be opened.
  const bool opened = (output_->oformat->flags & AVFMT_NOFILE) == 0 &&
                      avio_open2(&output_->pb, url.c_str(), AVIO_FLAG_READ_WRITE, &noInterrupt, &options) >= 0;
  av_dict_free(&options);
  if (!opened) {
    RECORD_TRACE(kTraceError, "h264_record::create avio_open Failed");
    close_streams();
    return -1;
  }
  // The header's result is not looked at: a failure shows in the writes.
  const int header = avformat_write_header(output_, nullptr);
  (void)header;
  videoStreamIndex_ = videoStream_->index;
  audioStreamIndex_ = audioStream_->index;
  return 0;
}

int h264_record::write_video_data(const uint8_t* data, int length, uint32_t timestamp) {
  int result = 0;
  // A nonzero rate means that an audio block has arrived. Until creation succeeds each unit tries
  // it, and one without a leading parameter set makes this call return -1.
  if (output_ == nullptr && sampleRate_.load() != 0) {
    result = create(data, length);
    RECORD_TRACE(kTraceApiCall, "wirte_video_data create file.\n");
  }
  if (output_ != nullptr) {
    write_video_frame(data, length, timestamp);
    hasVideo_ = true;
  }
  return result;
}

void h264_record::write_video_frame(const uint8_t* data, int length, uint32_t timestamp) {
  vantor_rtc::CriticalSectionScoped guard(lock_);
  // Tested again under the lock, because close may have run since the caller's unlocked check.
  if (output_ == nullptr || videoStreamIndex_ < 0) return;
  const bool key = frame_type(data, length) == 0;
  // Decoding cannot start in the middle of a picture group, so units are dropped until one brings
  // a parameter set. close arms this again.
  if (waitKeyFrame_) {
    if (!key) return;
    waitKeyFrame_ = false;
  }
  if (baseH264TimeStamp_ == 0) baseH264TimeStamp_ = timestamp;
  // Unsigned subtraction survives the wrap of the RTP clock: base 0xFFFFFF00 and timestamp
  // 0x00000100 give 512 ticks, which is 5 ms.
  uint32_t diff = timestamp - baseH264TimeStamp_;
  // A unit behind the base (a sender that restarted its RTP clock) would
  // land some 13 hours ahead with every later unit: the base moves so that
  // this unit follows the last one.
  const bool rebased = diff > 0x80000000u;
  if (rebased) {
    // With the last unit at 1000 ms the base becomes the timestamp minus 1001 * 90, so the
    // difference is 90090 ticks, or 1001 ms. The product is formed in 64 bits and then cut to 32,
    // in keeping with the modulo arithmetic of RTP time.
    baseH264TimeStamp_ = timestamp - static_cast<uint32_t>((static_cast<uint64_t>(lastVideoTime_) + 1) * 90);
    diff = timestamp - baseH264TimeStamp_;
  }
  const float seconds = static_cast<float>(diff) / 90000;
  const float timebase = 1.0f / 1000;
  auto milliseconds = static_cast<uint32_t>(seconds / timebase);
  // Keeps video times strictly rising: after 40 ms, a unit computed as 40 or 33 is stamped 41.
  // Zero is exempt so that the first unit can sit at the start. A rebased unit gets its time
  // directly, free of float rounding.
  if ((milliseconds != 0 && milliseconds <= lastVideoTime_) || rebased) milliseconds = lastVideoTime_ + 1;

  AVPacket* packet = av_packet_alloc();
  if (packet == nullptr) return;
  // The packet only borrows the caller's bytes. Having no reference-counted buffer, it is copied
  // by the muxer if it must wait for interleaving.
  packet->data = const_cast<uint8_t*>(data);
  packet->size = length;
  packet->stream_index = videoStreamIndex_;
  if (key) packet->flags |= AV_PKT_FLAG_KEY;
  // 40 ms becomes 3600 in a 1/90000 time base and stays 40 in a 1/1000 one.
  packet->pts = av_rescale_q(milliseconds, AVRational{1, 1000}, videoStream_->time_base);
  packet->dts = AV_NOPTS_VALUE;
  lastVideoTime_ = milliseconds;
  RECORD_TRACE(kTraceInfo,
               "timestamp=%u baseH264TimeStamp_=%u diff=%u seconds=%f timebase=%f frame_count=%d pkt.pts=%lld\n",
               timestamp, baseH264TimeStamp_, diff, static_cast<double>(seconds), static_cast<double>(timebase),
               static_cast<int>(milliseconds), static_cast<long long>(packet->pts));
  const int written = av_interleaved_write_frame(output_, packet);
  if (written != 0) {
    RECORD_TRACE(kTraceError, "av_interleaved_write_frame failed. frme=%d timestamp=%lld ret=%d\n",
                 static_cast<int>(milliseconds), static_cast<long long>(timestamp), written);
  }
  // The bytes were the caller's: nothing of them is freed here.
  av_packet_free(&packet);
}

// Resamples through a SwrContext made for this one call, so no state carries over between frames.
// The result stays in convertedAudio_ until the next call overwrites it, which means the caller
// must hand it to the encoder first.
int h264_record::convert_audio(AVCodecContext* codec, const uint8_t* input, int inputCount, int outFormat,
                               int outLayoutCode, int outRate, int* producedCount) {
  const int channels = codec->ch_layout.nb_channels;
  AVChannelLayout inLayout{};
  if (codec->ch_layout.order == AV_CHANNEL_ORDER_NATIVE && codec->ch_layout.nb_channels == channels) {
    av_channel_layout_copy(&inLayout, &codec->ch_layout);
  } else {
    av_channel_layout_default(&inLayout, channels);
  }
  const int64_t inMask = inLayout.order == AV_CHANNEL_ORDER_NATIVE ? static_cast<int64_t>(inLayout.u.mask) : 0;
  av_channel_layout_uninit(&inLayout);
  const int64_t outMask = outLayoutCode == 1   ? AV_CH_LAYOUT_MONO
                          : outLayoutCode == 2 ? AV_CH_LAYOUT_STEREO
                                               : (AV_CH_FRONT_LEFT | AV_CH_FRONT_RIGHT | AV_CH_FRONT_CENTER);
  // A layout without a native channel mask cannot be given to the resampler options below, so it
  // is refused along with empty input.
  if (inMask == 0 || inputCount <= 0) return -1;

  SwrContext* swr = swr_alloc();
  uint8_t** out = nullptr;
  int outLinesize = 0;
  int result = -1;
  // The loop runs once; each break leads to the shared cleanup below with result still -1.
  do {
    if (swr == nullptr) break;
    av_opt_set_int(swr, "in_channel_layout", inMask, 0);
    av_opt_set_int(swr, "in_sample_rate", codec->sample_rate, 0);
    av_opt_set_sample_fmt(swr, "in_sample_fmt", AV_SAMPLE_FMT_S16, 0);
    av_opt_set_int(swr, "out_channel_layout", outMask, 0);
    av_opt_set_int(swr, "out_sample_rate", outRate, 0);
    av_opt_set_sample_fmt(swr, "out_sample_fmt", static_cast<AVSampleFormat>(outFormat), 0);
    if (swr_init(swr) < 0) break;
    const int outChannels = av_popcount64(static_cast<uint64_t>(outMask));
    // Rounded up so that the last partial sample has room: 1024 samples from 44100 to 48000 Hz are
    // 1114.6, hence 1115.
    int capacity = static_cast<int>(av_rescale_rnd(inputCount, outRate, codec->sample_rate, AV_ROUND_UP));
    if (capacity <= 0) break;
    if (av_samples_alloc_array_and_samples(&out, &outLinesize, outChannels, capacity,
                                           static_cast<AVSampleFormat>(outFormat), 0) < 0) {
      break;
    }
    // Samples the resampler holds back may come out as well, so the buffer grows when they would
    // not fit.
    const int needed = static_cast<int>(av_rescale_rnd(swr_get_delay(swr, codec->sample_rate) + inputCount, outRate,
                                                       codec->sample_rate, AV_ROUND_UP));
    if (needed <= 0) break;
    if (needed > capacity) {
      // Frees the sample memory alone; the pointer array stays and is filled again by the next
      // call.
      av_freep(&out[0]);
      if (av_samples_alloc(out, &outLinesize, outChannels, needed, static_cast<AVSampleFormat>(outFormat), 1) < 0) {
        break;
      }
      capacity = needed;
    }
    const uint8_t* in[1] = {input};
    const int converted = swr_convert(swr, out, capacity, in, inputCount);
    if (converted < 0) break;
    // Sized by the samples really produced, with alignment 1 and therefore no padding: 1024 mono
    // float samples make 4096 bytes.
    const int size =
        av_samples_get_buffer_size(&outLinesize, outChannels, converted, static_cast<AVSampleFormat>(outFormat), 1);
    if (size < 0) break;
    // The kept buffer is reused while the size stays the same, which spares an allocation for each
    // frame.
    if (convertedAudio_ == nullptr || convertedAudioSize_ != size) {
      av_freep(&convertedAudio_);
      convertedAudio_ = static_cast<uint8_t*>(av_malloc(static_cast<size_t>(std::max(size, 1))));
      convertedAudioSize_ = convertedAudio_ != nullptr ? size : 0;
      if (convertedAudio_ == nullptr) break;
    }
    std::memcpy(convertedAudio_, out[0], static_cast<size_t>(size));
    *producedCount = converted;
    result = size;
  } while (false);
  // The samples go before the array that points to them. The frees below accept null, so they suit
  // an exit at whichever step.
  if (out != nullptr) av_freep(&out[0]);
  av_freep(&out);
  swr_free(&swr);
  return result;
}

int h264_record::write_audio_frame(const int16_t* samples) {
  int produced = 0;
  const int size = convert_audio(audioCodec_, reinterpret_cast<const uint8_t*>(samples), audioFrameSize_,
                                 AV_SAMPLE_FMT_FLTP, 1, audioCodec_->sample_rate, &produced);
  if (size < 0) return -1;
  AVFrame* frame = av_frame_alloc();
  if (frame == nullptr) return -1;
  frame->nb_samples = produced;
  frame->format = AV_SAMPLE_FMT_FLTP;
  av_channel_layout_default(&frame->ch_layout, 1);
  // The frame points into convertedAudio_ without owning it. The last argument must match the
  // alignment used to compute size, or the call could expect more bytes than it is given.
  int result = avcodec_fill_audio_frame(frame, 1, AV_SAMPLE_FMT_FLTP, convertedAudio_, size, 1);
  if (result < 0) {
    RECORD_TRACE(kTraceError, "Error avcodec_fill_audio_frame error=%s\n", ErrorText(result).c_str());
    av_frame_free(&frame);
    return -1;
  }
  result = avcodec_send_frame(audioCodec_, frame);
  av_frame_free(&frame);
  if (result < 0) {
    RECORD_TRACE(kTraceError, "Error encoding audio frame error=%s\n", ErrorText(result).c_str());
    return -1;
  }
  AVPacket* packet = av_packet_alloc();
  if (packet == nullptr) return -1;
  int outcome = -1;  // no packet yet, as at the start of AAC
  // One frame may yield no packet or several, so the encoder is emptied until it asks for more
  // input. The outcome turns 0 once a packet has been written.
  while (true) {
    result = avcodec_receive_packet(audioCodec_, packet);
    if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) break;
    if (result < 0) {
      RECORD_TRACE(kTraceError, "Error encoding audio frame error=%s\n", ErrorText(result).c_str());
      outcome = -1;
      break;
    }
    packet->stream_index = audioStreamIndex_;
    packet->dts = AV_NOPTS_VALUE;
    const int64_t now = clock_->TimeInMilliseconds();
    if (firstAudioTime_ == 0) firstAudioTime_ = now;
    const float elapsed = static_cast<float>(now - firstAudioTime_);
    const float tick = 1.0f / static_cast<float>(audioCodec_->sample_rate);
    // Turns elapsed milliseconds into samples: 500 ms at 16000 Hz is about 8000. Being wall-clock
    // time, a pause in the incoming audio remains a gap in the file.
    auto t = static_cast<int64_t>(elapsed / tick / 1000);
    // Two packets drained within the same millisecond would otherwise get the same time.
    if (t != 0 && t == lastAudioTimestamp_) ++t;
    lastAudioTimestamp_ = t;
    packet->pts = av_rescale_q(t, AVRational{1, audioCodec_->sample_rate}, audioStream_->time_base);
    // The encoder counts the duration in samples, while the container may use another unit.
    packet->duration = av_rescale_q(packet->duration, audioCodec_->time_base, audioStream_->time_base);
    result = av_interleaved_write_frame(output_, packet);
    av_packet_unref(packet);
    if (result != 0) {
      RECORD_TRACE(kTraceError, "Error while writing audio frame error=%s\n", ErrorText(result).c_str());
      outcome = -1;
      break;
    }
    outcome = 0;
  }
  av_packet_free(&packet);
  return outcome;
}

int h264_record::write_audio_data(const int16_t* samples, int count, int sampleRate) {
  vantor_rtc::CriticalSectionScoped guard(lock_);
  // Stored before the check that may refuse the block: the first calls return -1, yet their rate
  // is what lets the video thread create the file.
  sampleRate_ = sampleRate;
  // The index first: creation on the video thread publishes it last.
  if (audioStreamIndex_.load() < 0 || output_ == nullptr || samples == nullptr || count <= 0) return -1;
  int result = 0;
  // What is left of a block after a full frame begins the next frame; a
  // block longer than a frame fills as many frames as it holds.
  while (count > 0) {
    // With frames of 1024 and blocks of 480, the third block gives 64 samples to complete the
    // frame and the remaining 416 start the next.
    const int taken = std::min(audioFrameSize_ - samplesInBuffer_, count);
    std::memcpy(sampleBuffer_ + samplesInBuffer_, samples, static_cast<size_t>(taken) * 2);
    samplesInBuffer_ += taken;
    samples += taken;
    count -= taken;
    if (samplesInBuffer_ < audioFrameSize_) break;
    // Reset before encoding, so a frame that fails is dropped and not sent again. If a block fills
    // several frames, the result is that of the last.
    samplesInBuffer_ = 0;
    result = write_audio_frame(sampleBuffer_);
  }
  return result;
}

int h264_record::close() {
  vantor_rtc::CriticalSectionScoped guard(lock_);
  if (output_ != nullptr) {
    // A null packet makes the muxer write out what it still holds for interleaving. This and the
    // trailer need the open file, so both come before close_streams.
    av_interleaved_write_frame(output_, nullptr);
    av_write_trailer(output_);
    close_streams();
  }
  delete[] sampleBuffer_;
  sampleBuffer_ = nullptr;
  samplesInBuffer_ = 0;
  waitKeyFrame_ = true;
  // Negative indexes make both writers turn away later data. A second close finds output_ null and
  // merely repeats these resets.
  videoStreamIndex_ = -1;
  audioStreamIndex_ = -1;
  return 0;
}
