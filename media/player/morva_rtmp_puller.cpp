/*
 * Pulls one RTMP stream on its own thread and turns its tags into start-coded H.264 and
 * ADTS-framed AAC for the callback. Run moves step_ through handshake, connect and play, then
 * reads one packet per turn, which ReadPacketData passes to the video, audio or metadata handler.
 * codec_ carries parameter sets and AAC settings from sequence headers to later tags, so tags must
 * be handled in arrival order. After a failure the loop ends but started_ stays set, so Stop must
 * be called before another Start takes effect.
 */
#include "morva_rtmp_puller.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "amf0.h"
#include "h264_stream_sets.h"
#include "webrtc/h264_coder.h"
#include "webrtc/morva_logging.h"

namespace morva_media_kit {
namespace {

const uint8_t kStart4[] = {0, 0, 0, 1};
const uint8_t kStart3[] = {0, 0, 1};

std::string WithoutQuery(const std::string& url) { return url.substr(0, url.find('?')); }

// Length of the start code beginning at p[i], or 0. The longer form is tried first: 00 00 00 01
// gives 4 here, while the three-byte test would match only one byte later and leave a stray zero
// behind.
int StartCodeAt(const uint8_t* p, int size, int i) {
  if (i + 3 < size && p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 0 && p[i + 3] == 1) return 4;
  if (i + 2 < size && p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1) return 3;
  return 0;
}

}  // namespace

DemuxData::DemuxData(size_t capacity, size_t maxCapacity) : data_(capacity), maxCapacity_(maxCapacity) {}

// Grows by doubling, or straight to the needed size if that is more, up to maxCapacity_. After a
// refused append a shorter one may still fit and leave a gap, so overflowed_ stays set until
// Clear.
int DemuxData::Append(const void* bytes, size_t length) {
  if (size_ + length > data_.size()) {
    if (size_ + length > maxCapacity_) {
      overflowed_ = true;
      return 0;
    }
    data_.resize(std::min(maxCapacity_, std::max(data_.size() * 2, size_ + length)));
  }
  memcpy(data_.data() + size_, bytes, length);
  size_ += length;
  return static_cast<int>(length);
}

void DemuxData::Clear() {
  size_ = 0;
  overflowed_ = false;
}

// video_ is sized from the parameter, not from maxAccessUnit_, which is declared later and so not
// yet set at that point.
MorvaRtmpPuller::MorvaRtmpPuller(int playerId, MorvaPullerCallback* callback, bool telemetry, int timeoutMs,
                                 size_t maxAccessUnit)
    : playerId_(playerId),
      callback_(callback),
      audio_(kMaxRtmpAacFrame + kAdtsHeaderBytes, kMaxRtmpAacFrame + kAdtsHeaderBytes),
      video_(std::min(kRtmpVideoBufferBytes, maxAccessUnit), maxAccessUnit),
      telemetry_(telemetry),
      timeoutMs_(timeoutMs),
      maxAccessUnit_(maxAccessUnit) {
  SetName("rtmp_puller");
}

MorvaRtmpPuller::~MorvaRtmpPuller() { Stop(); }

bool MorvaRtmpPuller::SetUserInfo(int role, const char* userId, bool telemetry) {
  role_ = role;
  userId_ = userId == nullptr ? std::string() : std::string(userId);
  telemetry_ = telemetry;
  return true;
}

// A call while started is ignored, even with another URL. The state is set before the thread
// starts, because Run tests started_ and step_ at once and uses client_.
void MorvaRtmpPuller::Start(const std::string& url, bool telemetry) {
  if (started_.load()) return;
  MORVA_LOG(LS_INFO, playerId_) << "rtmp puller: start pull rtmp url: " << WithoutQuery(url);
  telemetry_ = telemetry;
  url_ = url;
  // Another connection's stream: another clock.
  clock_.Reset();
  streamSps_.clear();
  streamPps_.clear();
  streamLengthSize_ = codec_.NAL_unit_length;
  started_ = true;
  step_ = 0;
  client_ = srs_rtmp_create(url_.c_str());
  if (client_ != nullptr) srs_rtmp_set_timeout(client_, timeoutMs_, timeoutMs_);
  morva_rtc::Thread::Start();
}

// The exchange lets one caller through, so a repeated Stop does nothing. client_ is destroyed
// after the thread is stopped, because Run uses it until then.
void MorvaRtmpPuller::Stop() {
  if (!started_.exchange(false)) return;
  step_ = 4;
  if (client_ != nullptr) srs_rtmp_close_socket(client_);
  morva_rtc::Thread::Stop();
  srs_rtmp_destroy(client_);
  client_ = nullptr;
  MORVA_LOG(LS_INFO, playerId_) << "rtmp puller, stop pull: " << WithoutQuery(url_);
}

// step_ is the stage: 0 handshake, 1 connect, 2 play, 3 reading, 4 over. A stage that succeeds
// leads on without a pause; one that fails sets 4 and is not retried.
void MorvaRtmpPuller::Run() {
  while (started_.load() && step_.load() != 4) {
    bool pause = true;
    if (client_ != nullptr) {
      int step = step_.load();
      int error = 0, event = 0;
      const char* failed = nullptr;
      const char* ok = nullptr;
      switch (step) {
        case 0:
          error = srs_rtmp_handshake(client_);
          if (error != 0) {
            event = 2002003;
            failed = "rtmp simple handshake failed";
          } else {
            ok = "rtmp simple handshake ok.";
          }
          break;
        case 1:
          error = srs_rtmp_connect_app(client_);
          if (error != 0) {
            event = 2002004;
            failed = "rtmp connect vhost / app faild.";
          } else {
            ok = "rtmp connect vhost/app ok.";
          }
          break;
        case 2:
          error = srs_rtmp_play_stream(client_);
          if (error != 0) {
            event = 2002005;
            failed = "rtmp play stream command failed.";
          } else {
            ok = "rtmp play stream command ok.";
          }
          break;
        case 3:
          // A tag refused with -1 costs a 10 ms pause but leaves step_ at 3, so reading goes on.
          if (ReadPacket() == 0) pause = false;
          break;
        default:
          break;
      }
      if (failed != nullptr) {
        step_ = 4;
        MORVA_LOG_CODE(LS_ERROR, playerId_, event) << failed;
        // A Stop in progress has cleared started_ and may have closed the socket under this call;
        // the failure is then not reported.
        if (started_.load()) callback_->OnPullFailed(error, event, failed);
      } else if (ok != nullptr) {
        MORVA_LOG(LS_INFO, playerId_) << ok;
        pause = false;
        // Stop may have stored 4 during the call. The exchange then fails, so 4 is not overwritten
        // and OnPullConnected is not called.
        if (step_.compare_exchange_strong(step, step + 1) && step == 2) callback_->OnPullConnected();
      }
    }
    if (pause) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  MORVA_LOG(LS_INFO, playerId_) << "shutdown rtmp puller thread done.";
}

int MorvaRtmpPuller::ReadPacket() {
  char type = 0;
  uint32_t timestamp = 0;
  char* data = nullptr;
  int size = 0;
  const int error = srs_rtmp_read_packet(client_, &type, &timestamp, &data, &size);
  if (error != 0) {
    step_ = 4;
    if (started_.load()) callback_->OnPullFailed(error, 2002006, "Srs rtmp read packet faild");
    free(data);
    return error;
  }
  const int ret = ReadPacketData(type, timestamp, data, size);
  free(data);
  return ret;
}

int MorvaRtmpPuller::ReadPacketData(char type, uint32_t timestamp, char* data, int size, int64_t arrivalMs) {
  if (arrivalMs == kRtmpArrivalNow) arrivalMs = qor_media::StreamArrivalNowMs();
  if (timestamp != 0) {
    // The difference is read as signed, so a 32-bit wrap is no jump: 0xFFFFFFF0 to 0x10 gives 32,
    // while 10000 to 5000 gives -5000 and counts. This part only counts and logs; stamps are
    // changed in MapStamp.
    const int32_t dt = static_cast<int32_t>(timestamp - previousTimestamp_);
    if (dt < -3600) {
      const int32_t before = jumpCount_++;
      if (before % 30 == 0) {
        MORVA_LOG_CODE(LS_WARNING, playerId_, 2000001)
            << "rtmp pkt timestamp jump times: " << jumpCount_ << ", dt: " << dt
            << " pre packet ts: " << previousTimestamp_ << ", current packet ts: " << timestamp;
      }
    }
    previousTimestamp_ = timestamp;
  }
  MORVA_LOG(LS_VERBOSE, playerId_) << "Incoming rtmp packet, type: " << static_cast<int>(type) << " size: " << size
                                   << " timestamp: " << timestamp << " this:" << static_cast<const void*>(this);
  if (data == nullptr || size <= 0) return 0;
  SrsCodecSample sample;
  switch (static_cast<uint8_t>(type)) {
    case SRS_RTMP_TYPE_VIDEO: {
      const int id = static_cast<uint8_t>(data[0]) & 0x0F;
      if (id != SrsCodecVideoAVC) {
        MORVA_LOG_CODE(LS_ERROR, playerId_, 2002007) << "Don't support video format, video codec id: " << id;
        return 0;
      }
      if (codec_.video_avc_demux(data, size, &sample) == 0) {
        // Sequence headers and frames of type 5 carry no picture, so their stamps are kept from
        // moving the clock.
        const bool media = sample.frame_type != 5 && sample.avc_packet_type != SrsCodecVideoAVCTypeSequenceHeader;
        bool repeated = false;
        const uint32_t at = MapStamp(qor_media::StreamClock::kVideo, timestamp, media, arrivalMs, &repeated);
        if (!repeated) HandleVideo(&sample, at);
      }
      return 0;
    }
    case SRS_RTMP_TYPE_AUDIO: {
      // The demuxer writes a new record into codec_, so the old values are copied first to tell a
      // change from a repeat.
      const int lastObject = codec_.aac_object, lastRate = codec_.aac_sample_rate, lastChannels = codec_.aac_channels;
      const int error = codec_.audio_aac_demux(data, size, &sample);
      const int format = static_cast<uint8_t>(data[0]) >> 4;
      if (error != 0 && !(error == ERROR_CODEC_TRY_MP3 && format == SrsCodecAudioMP3)) {
        MORVA_LOG_CODE(LS_ERROR, playerId_, 2002014)
            << "Audio packet data demux format error, only support AAC.with error code:" << error;
        return -1;
      }
      if (format != SrsCodecAudioAAC && format != SrsCodecAudioMP3) {
        MORVA_LOG_CODE(LS_ERROR, playerId_, 2002014) << "Rtmp audio packet format error, only support AAC.";
        return -1;
      }
      if (format == SrsCodecAudioAAC && sample.aac_packet_type == SrsCodecAudioTypeSequenceHeader) {
        MORVA_LOG(LS_VERBOSE, playerId_) << "receive AAC sequence header, timestamp: " << timestamp;
        // A stream may repeat its record: only another one sets the decoder
        // up again.
        if (codec_.aac_object != lastObject || codec_.aac_sample_rate != lastRate || codec_.aac_channels != lastChannels) {
          callback_->OnAudioConfiguration();
        }
      } else if (codec_.aac_object == SrsAacObjectTypeReserved || format != SrsCodecAudioAAC) {
        // MP3 never gets an AAC configuration: it is dropped here too.
        MORVA_LOG_CODE(LS_WARNING, playerId_, 2000001)
            << "receive AAC sequence header error, aac_object: SrsAacObjectTypeReserved.";
        return -1;
      }
      MORVA_LOG(LS_VERBOSE, playerId_) << "Got rtmp audio sample data, timestamp: " << timestamp;
      bool repeated = false;
      timestamp = MapStamp(qor_media::StreamClock::kAudio, timestamp,
                           sample.aac_packet_type != SrsCodecAudioTypeSequenceHeader, arrivalMs, &repeated);
      if (repeated) return 0;
      // A base of 0 means none yet. With sync time 1000000 and base 5000, a frame at 5040 gets
      // 1000040. A stamp below the base wraps in the unsigned difference, but the sum wraps back:
      // 4990 gives 999990.
      if (baseTimestamp_ == 0) baseTimestamp_ = timestamp;
      const uint64_t sync = metadataSyncTime_ == 0 ? 0 : metadataSyncTime_ + (timestamp - baseTimestamp_);
      lastAudioTimestamp_ = timestamp;
      HandleAudio(&sample, timestamp, sync);
      return 0;
    }
    case SRS_RTMP_TYPE_SCRIPT:
      if (srs_rtmp_is_onMetaData(type, data, size)) return HandleMetadata(data, size);
      return 0;
    default:
      return 0;
  }
}

// *repeated is left alone for tags off the clock, so the caller must set it to false first.
uint32_t MorvaRtmpPuller::MapStamp(qor_media::StreamClock::Track track, uint32_t timestamp, bool media,
                                   int64_t arrivalMs, bool* repeated) {
  if (!media) return clock_.OffClock(track, timestamp);
  bool jumped = false;
  const uint32_t mapped = clock_.Map(track, timestamp, arrivalMs, &jumped, repeated);
  if (jumped) {
    if (track == qor_media::StreamClock::kVideo) {
      callback_->OnVideoRebased(mapped);
    } else {
      callback_->OnAudioRebased(mapped);
    }
    const uint64_t count = ++discontinuities_;
    if (count <= kRtmpLoggedDiscontinuities || count % 100 == 0) {
      MORVA_LOG_CODE(LS_WARNING, playerId_, 2000001)
          << "rtmp timestamp discontinuity " << count << " on the "
          << (track == qor_media::StreamClock::kVideo ? "video" : "audio") << " track: " << timestamp
          << ", played on at " << mapped;
    }
  }
  return mapped;
}

int MorvaRtmpPuller::HandleMetadata(char* data, int size) {
  using srs_internal::Amf0Type;
  const auto* p = reinterpret_cast<const uint8_t*>(data);
  size_t pos = 0;
  srs_internal::Amf0Value name, body;
  // Each decode moves pos on. After "@setDataFrame" the first body may be a string such as
  // "onMetaData"; the value behind it then replaces it as the body.
  if (!srs_internal::Amf0Decode(p, size, &pos, &name) || name.type != Amf0Type::kString ||
      !srs_internal::Amf0Decode(p, size, &pos, &body) ||
      (name.text == "@setDataFrame" && body.type == Amf0Type::kString &&
       !srs_internal::Amf0Decode(p, size, &pos, &body))) {
    // One bad message is one loss: the stream goes on.
    MORVA_LOG_CODE(LS_ERROR, playerId_, 2002007) << "Decode rtmp metadata packet error, skipped.";
    return -1;
  }
  double value = 0;
  if (body.type == Amf0Type::kObject) {
    for (const auto& property : body.properties) {
      if (property.first == "sync_timestamp" && property.second.type == Amf0Type::kNumber) {
        value = property.second.number;
      }
    }
  }
  // The upper bound is 2^64, since converting a double that large to uint64_t is undefined. NaN
  // fails both tests, and 0 means no number was found.
  if (value > 0 && value < 18446744073709551616.0) {
    metadataSyncTime_ = static_cast<uint64_t>(value);
    // Ties the sync time to the last audio stamp. If that is still 0, the next audio tag becomes
    // the base.
    baseTimestamp_ = lastAudioTimestamp_;
    MORVA_LOG(LS_VERBOSE, playerId_) << "Got rtmp metadata synchronized timestamp: " << metadataSyncTime_
                                     << " current rtmp packet timestamp: " << baseTimestamp_;
  } else {
    MORVA_LOG_CODE(LS_WARNING, playerId_, 2000001) << "Not got rmtp metadata synchronized timestamp.";
  }
  return 0;
}

// video_ is emptied on every path, so a second call with nothing appended delivers nothing. The
// callback gets a pointer into video_, which later units overwrite, so it must copy what it keeps.
void MorvaRtmpPuller::DeliverVideo(uint32_t timestamp) {
  if (video_.overflowed()) {
    MORVA_LOG_CODE(LS_ERROR, playerId_, 2002007)
        << "h264 access unit larger than " << maxAccessUnit_ << " bytes, dropped, ts: " << timestamp;
  } else if (video_.size() > 0) {
    callback_->OnVideoData(video_.data(), static_cast<int>(video_.size()), timestamp);
  }
  video_.Clear();
}

int MorvaRtmpPuller::HandleVideo(SrsCodecSample* sample, uint32_t timestamp) {
  if (sample->frame_type == 5) return 0;
  if (sample->frame_type == 1 && sample->avc_packet_type == SrsCodecVideoAVCTypeSequenceHeader) {
    // The demuxer has already put the new sets into codec_. On refusal the last accepted sets and
    // length size go back together, so that later tags are not read with the refused header's
    // values.
    if (qor_media::RefuseH264Sets(codec_.sequenceParameterSetNALUnit, codec_.pictureParameterSetNALUnit, streamSps_,
                                  {vantor_rtc::kMaxDecodedWidth, vantor_rtc::kMaxDecodedHeight,
                                   vantor_rtc::kMaxDecodedPixels})) {
      MORVA_LOG(LS_WARNING, playerId_) << "AVC sequence header refused, the stream's last sets stay, ts: " << timestamp;
      codec_.sequenceParameterSetNALUnit = streamSps_;
      codec_.pictureParameterSetNALUnit = streamPps_;
      codec_.NAL_unit_length = streamLengthSize_;
      return 0;
    }
    streamLengthSize_ = codec_.NAL_unit_length;
    if (qor_media::TakeH264Sets(codec_.sequenceParameterSetNALUnit, codec_.pictureParameterSetNALUnit, &streamSps_,
                                &streamPps_)) {
      callback_->OnVideoSequence();
    }
    return 0;
  }
  video_.Clear();
  const bool key = qor_media::PutH264SetsBeforeKey(*sample, codec_.sequenceParameterSetNALUnit,
                                                   codec_.pictureParameterSetNALUnit, &video_);
  for (int i = 0; i < sample->nb_sample_units; ++i) {
    const SrsCodecSampleUnit& unit = sample->sample_units[i];
    // One bad unit loses the whole access unit, including what was gathered before it.
    if (unit.bytes == nullptr || unit.size <= 0) {
      video_.Clear();
      return -1;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(unit.bytes);
    const int type = bytes[0] & 0x1F;
    // A key picture's SEI stays: its recovery point is what makes it one.
    if (type >= 6 && type <= 9 && !(type == 6 && key)) continue;
    // Type 0 here is the leading zero of a start code: the unit is already Annex B data.
    // RepairAnnexB delivers and empties video_ itself, so units after it go out as another
    // delivery with the same stamp.
    if (type == 0) {
      RepairAnnexB(bytes, unit.size, timestamp);
    } else if (type == 5) {
      video_.Append(kStart3, 3);
      video_.Append(bytes, unit.size);
    } else {
      video_.Append(kStart4, 4);
      video_.Append(bytes, unit.size);
    }
  }
  DeliverVideo(timestamp);
  return 0;
}

// For a unit led by an SPS, finds the ends of SPS and PPS and puts a four-byte start code before
// the picture. With the PPS code at 8 and 00 00 01 65 at 16, ends is {8, 16} and rest is 19: bytes
// 0 to 15 go out, then 00 00 00 01, then byte 19 onward.
void MorvaRtmpPuller::RepairAnnexB(const uint8_t* unit, int size, uint32_t timestamp) {
  if (size > 4 && (unit[4] & 0x1F) == 7) {
    int ends[2] = {-1, -1};
    int rest = -1, found = 0;
    // The bound keeps unit[i + len] inside the unit: i is at most size - 5 and len at most 4.
    for (int i = 4; i < size - 4 && rest < 0;) {
      const int len = StartCodeAt(unit, size, i);
      if (len == 0) {
        ++i;
        continue;
      }
      if (found < 2) ends[found] = i;
      ++found;
      if (found == 2 && (unit[i + len] & 0x1F) == 5) rest = i + len;
      // If the second code does not lead to an IDR slice, the third ends the search, and the unit
      // between them, such as an SEI, is left out.
      if (found == 3) rest = i + len;
      i += len;
    }
    // Segments not found are empty.
    const int spsEnd = ends[0] < 0 ? 0 : ends[0];
    const int ppsEnd = ends[1] < 0 ? spsEnd : ends[1];
    video_.Append(unit, spsEnd);
    video_.Append(unit + spsEnd, ppsEnd - spsEnd);
    video_.Append(kStart4, 4);
    if (rest >= 0) video_.Append(unit + rest, size - rest);
  } else {
    video_.Append(unit, size);
  }
  DeliverVideo(timestamp);
}

int MorvaRtmpPuller::HandleAudio(SrsCodecSample* sample, uint32_t timestamp, uint64_t syncTime) {
  for (int i = 0; i < sample->nb_sample_units; ++i) {
    const SrsCodecSampleUnit& unit = sample->sample_units[i];
    if (unit.bytes == nullptr || unit.size < 1 || unit.size > kMaxRtmpAacFrame) return -1;
    const int object = codec_.aac_object;
    int profile = 3;
    // ADTS stores the object type less one in two bits. Types 5 and 29 (SBR and PS) are written as
    // AAC LC, their core; other types get 3.
    if (object == 1) {
      profile = 0;
    } else if (object == 2 || object == 5 || object == 29) {
      profile = 1;
    } else if (object == 3) {
      profile = 2;
    }
    const int channels = codec_.aac_channels;
    const int length = unit.size + kAdtsHeaderBytes;
    // Example: 200 bytes of AAC LC with rate index 4 and 2 channels make length 207 and the header
    // FF F9 50 80 19 FF FC. The length is split over three bytes: its top two bits, the middle
    // eight (0x19) and the low three (7).
    const uint8_t header[kAdtsHeaderBytes] = {
        0xFF, 0xF9, static_cast<uint8_t>((profile << 6) | ((codec_.aac_sample_rate & 0x0F) << 2) | ((channels >> 2) & 1)),
        static_cast<uint8_t>(((channels << 6) & 0xFF) | ((length >> 11) & 3)), static_cast<uint8_t>((length >> 3) & 0xFF),
        static_cast<uint8_t>(((length << 5) & 0xFF) | 0x1F), 0xFC};
    audio_.Clear();
    audio_.Append(header, sizeof(header));
    audio_.Append(unit.bytes, unit.size);
    callback_->OnAudioData(audio_.data(), static_cast<int>(audio_.size()), timestamp, syncTime);
  }
  audio_.Clear();
  return 0;
}

}  // namespace morva_media_kit
