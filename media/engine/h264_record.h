// The recording muxer: one MP4 or FLV file (chosen by the name's extension)
// of already encoded H.264 access units (Annex B) and AAC that it encodes
// itself from 16-bit mono samples.
//
// The file is created lazily by the first access unit that begins with a
// sequence parameter set once an audio block has given the sample rate.
// Video is stamped from the units' 90 kHz RTP timestamps, audio from the
// wall clock, both in single precision as the recordings always were.
//
// Threads: write_video_data on the owner's video thread, write_audio_data
// on its audio thread, close on its stop; the lock serialises writing,
// closing and the sample-rate update. Creation runs on the video thread
// without the lock and publishes the audio stream index last, so the audio
// writer touches the file only once it is complete. Each object serves one
// file; the owner deletes it after close.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "webrtc/system_wrappers.h"

struct AVFormatContext;
struct AVCodecContext;
struct AVStream;

class h264_record {
 public:
  // Names longer than this are refused and change nothing.
  static constexpr size_t kMaxFileName = 255;
  // The creating unit's leading bytes taken as the stream's extradata.
  static constexpr size_t kExtradataBytes = 34;

  h264_record();
  // Frees the converted-audio buffer and the lock; does not close the file.
  ~h264_record();
  h264_record(const h264_record&) = delete;
  h264_record& operator=(const h264_record&) = delete;

  // 0; a null or over-long name changes nothing.
  int set_file_name(const char* fileName);
  // The creation's result (0 or -1) when this call tried to create the
  // file, else 0. `data` stays the caller's.
  int write_video_data(const uint8_t* data, int length, uint32_t timestamp);
  // 0 when the samples were taken; -1 when there is no file yet, or when
  // converting, encoding or writing failed or the encoder gave no packet.
  int write_audio_data(const int16_t* samples, int count, int sampleRate);
  // Finishes the file (when one is open); 0.
  int close();
  bool has_video() const { return hasVideo_; }
  int sample_rate() const { return sampleRate_; }

  // 0 key frame (begins with a sequence parameter set), 1 non-IDR slice,
  // -1 anything else or too short.
  static int frame_type(const uint8_t* data, int length);

  // Tests: the wall clock that stamps audio (not owned; null restores the
  // real-time clock).
  void set_clock_for_test(vantor_rtc::Clock* clock);

 private:
  int create(const uint8_t* data, int length);
  void write_video_frame(const uint8_t* data, int length, uint32_t timestamp);
  AVStream* add_video_stream(const uint8_t* data, int length);
  AVStream* add_audio_stream();
  int write_audio_frame(const int16_t* samples);
  // 16-bit mono at the codec's rate into the kept output buffer, as
  // `outFormat` at `outRate`; the output buffer's size in bytes or -1.
  int convert_audio(AVCodecContext* codec, const uint8_t* input, int inputCount, int outFormat, int outLayoutCode,
                    int outRate, int* producedCount);
  void close_streams();

  vantor_rtc::CriticalSectionWrapper* lock_;
  char fileName_[kMaxFileName + 1] = {};
  AVFormatContext* output_ = nullptr;
  std::atomic<int> audioStreamIndex_{-1};
  int videoStreamIndex_ = -1;
  bool waitKeyFrame_ = true;
  int audioFrameSize_ = 0;
  int16_t* sampleBuffer_ = nullptr;
  int samplesInBuffer_ = 0;
  std::atomic<int> sampleRate_{0};
  uint32_t baseH264TimeStamp_ = 0;
  uint32_t lastVideoTime_ = 0;
  std::atomic<bool> hasVideo_{false};
  vantor_rtc::Clock* clock_;
  int64_t firstAudioTime_ = 0;
  int64_t lastAudioTimestamp_ = 0;
  uint8_t* convertedAudio_ = nullptr;
  int convertedAudioSize_ = 0;
  // What the streams need besides the FFmpeg context.
  AVStream* videoStream_ = nullptr;
  AVStream* audioStream_ = nullptr;
  AVCodecContext* audioCodec_ = nullptr;
};
