/*
 * Pulls an RTMP stream on its own thread and hands the callback Annex B video access units and AAC
 * frames with ADTS headers. Start creates the client and the thread; Run moves state_ from 0 to 3
 * through handshake, app connect and play, then reads one packet per pass until state_ is 4. A
 * packet goes through HandlePacket and Dispatch to a video, audio or metadata handler, and media
 * stamps are mapped by clock_ before delivery. The thread ends at the first failure and does not
 * reconnect: running_ stays true, so Stop must come before another Start.
 */
#include "rtmp_pull.h"

#include <cstdlib>
#include <cstring>

#include "amf0.h"
#include "h264_stream_sets.h"
#include "rtmp_kit_log.h"
#include "rtmp_kit_utils.h"
#include "webrtc/h264_coder.h"

namespace vantor_live_kit {
namespace {

// The long code goes before ordinary units, the short one before IDR slices (type 5).
const uint8_t kStartCode4[] = {0, 0, 0, 1};
const uint8_t kStartCode3[] = {0, 0, 1};

// A URL's query may carry a token: logs show what comes before it.
std::string WithoutQuery(const std::string& url) { return url.substr(0, url.find('?')); }

// The length of a start code at `i` (4 or 3 bytes), or 0.
int StartCodeAt(const uint8_t* p, int size, int i) {
  // Without this test the scan would find 00 00 00 01 one byte later as a short code, and its
  // first zero would be left at the end of the unit before.
  if (i + 3 < size && p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 0 && p[i + 3] == 1) return 4;
  if (i + 2 < size && p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1) return 3;
  return 0;
}

}  // namespace

DemuxData::DemuxData(size_t capacity, size_t maxCapacity) : buffer_(capacity), maxCapacity_(maxCapacity) {}

// All or nothing: a refused append leaves the bytes already held as they were. overflowed_ then
// stays set until Reset, even if a smaller append fits later, so the holder can tell that a piece
// is absent.
bool DemuxData::Append(const void* data, size_t n) {
  if (length_ + n > buffer_.size()) {
    if (length_ + n > maxCapacity_) {
      overflowed_ = true;
      return false;
    }
    // Doubles, but takes at least what is needed and at most the limit: with 90 of 100 bytes used,
    // 20 more give 200, or 150 if the limit is 150. Growing may move the storage, so earlier
    // pointers into it go stale.
    buffer_.resize(std::min(maxCapacity_, std::max(buffer_.size() * 2, length_ + n)));
  }
  memcpy(buffer_.data() + length_, data, n);
  length_ += n;
  return true;
}

// Keeps the grown storage, so the next unit of like size needs no allocation.
void DemuxData::Reset() {
  length_ = 0;
  overflowed_ = false;
}

// Writes seven bytes. With object 2, rate index 4, 2 channels and a 100-byte frame, the length is
// 107 and the bytes are FF F9 50 80 0D 7F FC.
void MakeAdtsHeader(int aacObject, int sampleRateIndex, int channels, int frameSize, uint8_t out[kAdtsHeaderSize]) {
  int profile = 3;
  if (aacObject == 1) {
    profile = 0;
  } else if (aacObject == 2 || aacObject == 5 || aacObject == 29) {
    // The ADTS profile has two bits, too few for 5 and 29 (the HE-AAC types), so both are written
    // as their AAC-LC core.
    profile = 1;
  } else if (aacObject == 3) {
    profile = 2;
  }
  // The ADTS length counts the header too. It has 13 bits, spread over out[3] to out[5], so 8191
  // is the largest it can tell.
  const int length = frameSize + kAdtsHeaderSize;
  out[0] = 0xFF;
  out[1] = 0xF9;
  out[2] = static_cast<uint8_t>(profile * 64 + (sampleRateIndex & 0x0F) * 4 + ((channels / 4) & 1));
  out[3] = static_cast<uint8_t>(((channels * 64) & 0xFF) + ((length / 2048) & 3));
  out[4] = static_cast<uint8_t>((length / 8) & 0xFF);
  out[5] = static_cast<uint8_t>(((length * 32) & 0xFF) + 0x1F);
  out[6] = 0xFC;
}

VantorRtmpPull::VantorRtmpPull(VantorRtmpPullCallback* callback, size_t maxVideoAccessUnit)
    : callback_(callback),
      audioOut_(kMaxAacFrameSize + kAdtsHeaderSize, kMaxAacFrameSize + kAdtsHeaderSize),
      videoOut_(std::min(kVideoOutCapacity, maxVideoAccessUnit), maxVideoAccessUnit),
      maxVideoAccessUnit_(maxVideoAccessUnit) {
  SetName("rtmp_pull");
}

VantorRtmpPull::~VantorRtmpPull() { Stop(); }

// Does nothing while running_ is set. The fields below are set before the thread starts, so Run
// sees them complete.
void VantorRtmpPull::Start(const std::string& url) {
  if (running_.load()) return;
  LIVE_LOG(LS_INFO) << "Start pull rtmp url: " << WithoutQuery(url);
  rtmp_kit_utils::ReportLiveKitState("rtmp_pull", "start pull url: " + url, 79, 0);
  url_ = url;
  clock_.Reset();
  streamSps_.clear();
  streamPps_.clear();
  // A refused first sequence header goes back to this length size.
  streamLengthSize_ = codec_.NAL_unit_length;
  running_ = true;
  state_ = 0;
  // A null client does not stop the start: Run reports it, so the caller hears of this failure
  // through the callback like the others.
  rtmp_ = srs_rtmp_create(url_.c_str());
  if (rtmp_ != nullptr) srs_rtmp_set_timeout(rtmp_, kRtmpPullTimeoutMs, kRtmpPullTimeoutMs);
  vantor_live_rtc::Thread::Start();
}

void VantorRtmpPull::Stop() {
  if (!running_.load()) return;
  // Cleared before the socket closes: the error that closing causes in Run is then not reported as
  // a failure.
  running_ = false;
  // Gets the thread out of a network call it may be blocked in, so that the stop below need not
  // wait for the timeout.
  if (rtmp_ != nullptr) srs_rtmp_close_socket(rtmp_);
  state_ = 4;
  // Must come before the destroy, since Run uses rtmp_ until it ends.
  vantor_live_rtc::Thread::Stop();
  srs_rtmp_destroy(rtmp_);
  rtmp_ = nullptr;
  LIVE_LOG(LS_INFO) << "stop rtmp puller.";
  rtmp_kit_utils::ReportLiveKitState("rtmp_pull", "stop pull rmtp", 100, 0);
}

// The byte counts are those since the last call, so they are a rate only if the calls are evenly
// spaced. The metadata time is not cleared and is reported again until a new one comes.
void VantorRtmpPull::ReportStatistics(int streamId) {
  const uint32_t id = static_cast<uint32_t>(streamId);
  rtmp_kit_utils::UpdateVideoBitrate(videoBytes_.load(), id);
  rtmp_kit_utils::UpdateAudioBitrate(audioBytes_.load(), id);
  rtmp_kit_utils::UpdateMetadataTimestamp(static_cast<int64_t>(metadataSyncTimestamp_.load()), id);
  audioBytes_ = 0;
  videoBytes_ = 0;
}

// Callbacks are made on this thread. Each failure sets state_ to 4, which ends the loop, so
// OnRtmpullFailed comes at most once per Start.
void VantorRtmpPull::Run() {
  while (running_.load()) {
    if (rtmp_ == nullptr) {
      // Nothing to connect to: report it once and end instead of spinning.
      LIVE_LOG(LS_ERROR) << "rtmp client create failed.";
      state_ = 4;
      if (running_.load()) callback_->OnRtmpullFailed(ERROR_RTMP_URL);
    } else {
      int expected = state_.load();
      int ret = 0;
      switch (expected) {
        case 0:
          // Each step runs only if the one before gave 0, so ret keeps the first error and that
          // code reaches the callback.
          ret = srs_rtmp_dns_resolve(rtmp_);
          if (ret == 0) ret = srs_rtmp_connect_server(rtmp_);
          if (ret == 0) ret = srs_rtmp_do_simple_handshake(rtmp_);
          if (ret == 0) {
            LIVE_LOG(LS_INFO) << "rtmp simple handshake ok.";
            // Moves on only from the state read above: if Stop has set 4 meanwhile, the exchange
            // fails and 4 stays. A plain store would undo the stop.
            state_.compare_exchange_strong(expected, 1);
          } else {
            LIVE_LOG(LS_ERROR) << "rtmp simple handshake failed.";
            state_ = 4;
            if (running_.load()) callback_->OnRtmpullFailed(ret);
          }
          break;
        case 1:
          ret = srs_rtmp_connect_app(rtmp_);
          if (ret == 0) {
            LIVE_LOG(LS_INFO) << "rtmp connect vhost/app ok.";
            state_.compare_exchange_strong(expected, 2);
          } else {
            LIVE_LOG(LS_ERROR) << "rtmp connect vhost/app faild.";
            state_ = 4;
            if (running_.load()) callback_->OnRtmpullFailed(ret);
          }
          break;
        case 2:
          ret = srs_rtmp_play_stream(rtmp_);
          if (ret == 0) {
            LIVE_LOG(LS_INFO) << "rtmp play stream command ok.";
            // Connected is told only if the exchange succeeds, so not when Stop came during the
            // play command.
            if (state_.compare_exchange_strong(expected, 3)) callback_->OnRtmpullConnected();
          } else {
            LIVE_LOG(LS_INFO) << "rtmp play stream command failed.";
            state_ = 4;
            if (running_.load()) callback_->OnRtmpullFailed(ret);
          }
          break;
        case 3:
          ReadOnePacket();
          break;
        default:
          break;
      }
    }
    if (state_.load() == 4) {
      LIVE_LOG(LS_INFO) << "shutdown rtmp puller thread done.";
      return;
    }
  }
}

// The packet buffer is freed here on both paths, so handlers must not keep pointers into it.
void VantorRtmpPull::ReadOnePacket() {
  char type = 0;
  uint32_t timestamp = 0;
  char* data = nullptr;
  int size = 0;
  const int ret = srs_rtmp_read_packet(rtmp_, &type, &timestamp, &data, &size);
  if (ret != 0) {
    state_ = 4;
    if (running_.load()) {
      LIVE_LOG(LS_ERROR) << "Srs rtmp read packet faild, with error code:" << ret;
      rtmp_kit_utils::ReportLiveKitState("rtmp_pull", "rtmp socket read error!", 176, 99);
      callback_->OnRtmpullFailed(ret);
    }
    free(data);
    return;
  }
  HandlePacket(type, timestamp, data, size);
  free(data);
}

// Maps a media stamp onto the continuous clock. When repeated comes back true the callers drop the
// tag. The count covers both tracks together.
uint32_t VantorRtmpPull::Continuous(StreamClock::Track track, uint32_t timestamp, bool* repeated) {
  bool jumped = false;
  const uint32_t mapped = clock_.Map(track, timestamp, arrival_, &jumped, repeated);
  if (jumped) {
    if (track == StreamClock::kVideo) {
      // Told before the sample itself is delivered, so the receiver knows of the new time base
      // when the first media on it arrives.
      callback_->OnRtmpullVideoRebased(mapped);
    } else {
      callback_->OnRtmpullAudioRebased(mapped);
    }
    const uint64_t n = ++discontinuities_;
    // A stream stamped at random jumps at every tag: the first ten, then
    // every hundredth.
    if (n <= 10 || n % 100 == 0) {
      LIVE_LOG(LS_WARNING) << "rtmp " << (track == StreamClock::kVideo ? "video" : "audio")
                           << " timestamp discontinuity " << n << ": " << timestamp << " re-based to " << mapped;
    }
  }
  return mapped;
}

void VantorRtmpPull::HandlePacket(char type, uint32_t t, char* data, int size, int64_t arrivalMs) {
  // A negative arrival means now. Continuous reads arrival_, so it must be set before the
  // dispatch.
  arrival_ = arrivalMs < 0 ? qor_media::StreamArrivalNowMs() : arrivalMs;
  // The jump log tells the stamps as they came; the media goes on with
  // the mapped ones.
  NoteTimestamp(t);
  Dispatch(type, t, data, size);
}

// Serves the log only and changes no stamp. Zero stamps are skipped and do not become the next
// reference.
void VantorRtmpPull::NoteTimestamp(uint32_t t) {
  if (t != 0) {
    // The signed difference survives the 32-bit wrap: from 4294967290 to 10 gives 16, not a jump
    // back. From 5000 to 1000 gives -4000.
    const int32_t dt = static_cast<int32_t>(t - lastPacketTimestamp_);
    if (dt < -kTimestampJumpMs) {
      const uint32_t n = timestampJumps_++;
      // Logs the 1st, 31st, 61st jump and so on.
      if (n % 30 == 0) {
        LIVE_LOG(LS_WARNING) << "rtmp pkt timestamp jump times: " << n + 1 << ", dt: " << dt
                             << " pre packet ts: " << lastPacketTimestamp_ << " current packet ts: " << t;
      }
    }
    lastPacketTimestamp_ = t;
  }
}

void VantorRtmpPull::Dispatch(char type, uint32_t t, char* data, int size) {
  LIVE_LOG(LS_VERBOSE) << "Incoming rtmp packet, type: " << static_cast<int>(type) << " size: " << size
                       << " timestamp: " << t << " this:" << static_cast<const void*>(this);
  if (data == nullptr || size < 0) return;
  switch (static_cast<uint8_t>(type)) {
    case SRS_RTMP_TYPE_VIDEO:
      HandleVideo(data, size, t);
      break;
    case SRS_RTMP_TYPE_AUDIO:
      HandleAudio(data, size, t);
      break;
    case SRS_RTMP_TYPE_SCRIPT:
      // Other script tags are ignored.
      if (srs_rtmp_is_onMetaData(type, data, size)) HandleMetadata(data, size);
      break;
    default:
      break;
  }
}

void VantorRtmpPull::HandleVideo(char* data, int size, uint32_t t) {
  // The low four bits of the first byte name the codec: 0x17 is a key frame (1) in AVC (7).
  if (size >= 1 && (static_cast<uint8_t>(data[0]) & 0x0F) != SrsCodecVideoAVC) {
    LIVE_LOG(LS_ERROR) << "Don't support video format, video codec id: " << (static_cast<uint8_t>(data[0]) & 0x0F);
  } else {
    SrsCodecSample sample;
    if (codec_.video_avc_demux(data, size, &sample) == 0) HandleVideoSample(&sample, t);
  }
  // Counts refused tags too, so the video figure is what was received; HandleAudio counts only
  // tags that reach its end.
  videoBytes_ += size;
}

void VantorRtmpPull::HandleAudio(char* data, int size, uint32_t t) {
  SrsCodecSample sample;
  if (codec_.audio_aac_demux(data, size, &sample) != 0) {
    // The high four bits name the sound format: 0xAF gives 10, AAC, and 0x2F gives 2, MP3.
    if (size < 1 || (static_cast<uint8_t>(data[0]) >> 4) != SrsCodecAudioMP3) {
      LIVE_LOG(LS_ERROR) << "Audio packet data demux format error, only support AAC";
      return;
    }
    // An MP3 tag goes on as its frames; only one that does not parse is
    // refused.
    sample = SrsCodecSample();
    if (codec_.audio_mp3_demux(data, size, &sample) != 0) {
      LIVE_LOG(LS_ERROR) << "Don't support audio format, audio codec id: " << 2;
      return;
    }
  }
  const bool header = sample.acodec == SrsCodecAudioAAC && sample.aac_packet_type == SrsCodecAudioTypeSequenceHeader;
  if (header) {
    LIVE_LOG(LS_VERBOSE) << "receive AAC sequence header, timestamp: " << t;
  } else if ((sample.acodec == SrsCodecAudioAAC && sample.aac_packet_type == SrsCodecAudioTypeRawData) ||
             sample.acodec == SrsCodecAudioMP3) {
    if (codec_.aac_object == SrsAacObjectTypeReserved) {
      LIVE_LOG(LS_WARNING) << "receive AAC sequence header error, aac_object: SrsAacObjectTypeReserved.";
    }
  } else {
    LIVE_LOG(LS_ERROR) << "Rtmp audio packet format error, only support AAC";
    return;
  }
  bool repeated = false;
  // A sequence header skips Continuous, so it can neither report a jump nor be dropped as a
  // repeat.
  t = header ? clock_.OffClock(StreamClock::kAudio, t) : Continuous(StreamClock::kAudio, t, &repeated);
  if (repeated) return;
  LIVE_LOG(LS_VERBOSE) << "Got rtmp audio sample data, timestamp: " << t;
  // Zero means no base yet; the first audio stamp becomes it.
  if (syncBaseTimestamp_ == 0) syncBaseTimestamp_ = t;
  const uint64_t metadata = metadataSyncTimestamp_.load();
  // Metadata time plus the audio time since its base: 1000000 with base 5000 and t 5040 gives
  // 1000040. A stamp before the base subtracts, through unsigned wrap. Without metadata the
  // callback gets 0.
  const long long sync =
      metadata == 0 ? 0 : static_cast<long long>(metadata + static_cast<uint64_t>(int64_t{t} - syncBaseTimestamp_));
  lastAudioTimestamp_ = t;
  HandleAudioSample(&sample, t, sync);
  audioBytes_ += size;
}

// Expects a name string, then the body; after "@setDataFrame" a second string may come first, and
// the body is read once more. If sync_timestamp occurs twice, the last number wins. Failed or
// absent values leave the earlier sync time in force.
void VantorRtmpPull::HandleMetadata(char* data, int size) {
  using srs_internal::Amf0Type;
  using srs_internal::Amf0Value;
  const auto* p = reinterpret_cast<const uint8_t*>(data);
  // Stands for not found, and fails the range test below.
  double value = -1.0;
  bool failed = false;
  size_t pos = 0;
  Amf0Value name, body;
  if (size <= 0) {
    LIVE_LOG(LS_ERROR) << "decode metadata failed, stream init error. ret=" << ERROR_RTMP_AMF0_DECODE;
    failed = true;
  } else if (!srs_internal::Amf0Decode(p, size, &pos, &name) || name.type != Amf0Type::kString) {
    LIVE_LOG(LS_ERROR) << "decode metadata failed, read amf0 string error. ret=" << ERROR_RTMP_AMF0_DECODE;
    failed = true;
  } else if (!srs_internal::Amf0Decode(p, size, &pos, &body) ||
             (name.text == "@setDataFrame" && body.type == Amf0Type::kString &&
              !srs_internal::Amf0Decode(p, size, &pos, &body))) {
    LIVE_LOG(LS_ERROR) << "decode metadata failed, read amf0 object error. ret=" << ERROR_RTMP_AMF0_DECODE;
    failed = true;
  } else if (body.type == Amf0Type::kObject) {
    for (const auto& property : body.properties) {
      if (property.first == "sync_timestamp" && property.second.type == Amf0Type::kNumber) {
        value = property.second.number;
      }
    }
  }
  if (failed) LIVE_LOG(LS_ERROR) << "Decode rtmp metadata packet error.";
  // Values past 2^64 have no unsigned form: taken as no time.
  if (value > 0 && value < 18446744073709551616.0) {
    metadataSyncTimestamp_ = static_cast<uint64_t>(value);
    // Ties the new time to the last audio delivered, so later audio counts on from there. Before
    // any audio this is 0, and the first audio tag sets the base.
    syncBaseTimestamp_ = lastAudioTimestamp_;
    LIVE_LOG(LS_VERBOSE) << "Got rtmp metadata synchronized timestamp: " << value
                         << " current rtmp packet timestamp: " << syncBaseTimestamp_;
  } else {
    LIVE_LOG(LS_WARNING) << "Not got rmtp metadata synchronized timestamp.";
  }
}

// Sends what is gathered as one access unit and empties the buffer, so the pointer holds only
// during the callback. An overflowed unit is dropped whole rather than sent with a gap. An empty
// buffer sends nothing, which makes the call after AnnexBUnit harmless.
void VantorRtmpPull::DeliverVideo(uint32_t t) {
  if (videoOut_.overflowed()) {
    LIVE_LOG(LS_ERROR) << "h264 access unit larger than " << maxVideoAccessUnit_ << " bytes, dropped, ts: " << t;
  } else if (videoOut_.length() > 0) {
    callback_->OnRtmpullVideo(videoOut_.buffer(), static_cast<int>(videoOut_.length()), t);
  }
  videoOut_.Reset();
}

void VantorRtmpPull::HandleVideoSample(SrsCodecSample* sample, uint32_t raw) {
  // Sequence headers stay off the clock: only media is mapped.
  if (sample->frame_type == 5) return;
  if (sample->frame_type == 1 && sample->avc_packet_type == SrsCodecVideoAVCTypeSequenceHeader) {
    if (qor_media::RefuseH264Sets(codec_.sequenceParameterSetNALUnit, codec_.pictureParameterSetNALUnit, streamSps_,
                                  {vantor_rtc::kMaxDecodedWidth, vantor_rtc::kMaxDecodedHeight,
                                   vantor_rtc::kMaxDecodedPixels})) {
      LIVE_LOG(LS_WARNING) << "AVC sequence header refused, the stream's last sets stay, ts: " << raw;
      // The demuxer has already put the refused sets into codec_. Putting the last accepted ones
      // back keeps later key frames and the splitting of units on values that match the stream.
      codec_.sequenceParameterSetNALUnit = streamSps_;
      codec_.pictureParameterSetNALUnit = streamPps_;
      codec_.NAL_unit_length = streamLengthSize_;
      return;
    }
    streamLengthSize_ = codec_.NAL_unit_length;
    if (qor_media::TakeH264Sets(codec_.sequenceParameterSetNALUnit, codec_.pictureParameterSetNALUnit, &streamSps_,
                                &streamPps_)) {
      callback_->OnRtmpullVideoSequence();
    }
    return;
  }
  bool repeated = false;
  const uint32_t t = Continuous(StreamClock::kVideo, raw, &repeated);
  if (repeated) return;
  videoOut_.Reset();
  // The parameter sets go first in the buffer, ahead of the key picture that needs them.
  const bool key = qor_media::PutH264SetsBeforeKey(*sample, codec_.sequenceParameterSetNALUnit,
                                                   codec_.pictureParameterSetNALUnit, &videoOut_);
  for (int i = 0; i < sample->nb_sample_units; ++i) {
    const SrsCodecSampleUnit& unit = sample->sample_units[i];
    if (unit.bytes == nullptr || unit.size <= 0) {
      // One bad unit drops the undelivered rest of the access unit, not just itself.
      videoOut_.Reset();
      return;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(unit.bytes);
    // The low five bits are the NAL type: 0x67 gives 7 (SPS), 0x65 gives 5 (IDR), 0x41 gives 1.
    // In-band SPS, PPS and delimiters are skipped below, as the sets come from the sequence
    // header.
    const int type = bytes[0] & 0x1F;
    // A key picture's SEI stays: its recovery point is what makes it one.
    if (type >= 6 && type <= 9 && !(type == 6 && key)) continue;
    if (type == 5) {
      videoOut_.Append(kStartCode3, 3);
      videoOut_.Append(bytes, unit.size);
    } else if (type == 0) {
      // A unit that itself begins with a start code has 0 as its first byte and so reads as type
      // 0. It is handled as Annex B and delivered at once, with whatever was gathered before it.
      AnnexBUnit(bytes, unit.size, t);
    } else {
      videoOut_.Append(kStartCode4, 4);
      videoOut_.Append(bytes, unit.size);
    }
  }
  DeliverVideo(t);
}

// Takes a unit holding SPS, PPS and slice and rewrites the slice's start code as four bytes. It
// looks for the SPS at byte 4, so only a unit with a four-byte first code is split.
void VantorRtmpPull::AnnexBUnit(const uint8_t* unit, int size, uint32_t t) {
  bool split = false;
  if (size > 4 && (unit[4] & 0x1F) == 7) {
    int ends[3] = {-1, -1, -1};
    int sliceStart = -1;
    int found = 0;
    // The bound keeps the byte after even a four-byte code inside the unit. The loop ends once a
    // slice is found, at the latest at the third code, so ends is not overrun.
    for (int i = 4; i < size - 4 && sliceStart < 0;) {
      const int len = StartCodeAt(unit, size, i);
      if (len == 0) {
        ++i;
        continue;
      }
      ends[found++] = i;
      // With codes at 14 (PPS) and 22 (IDR), the slice starts at 26 and two codes are enough.
      if (found == 2 && (unit[i + len] & 0x1F) == 5) sliceStart = i + len;
      // If the second code leads to something else, such as SEI at 22, the third is taken as the
      // slice whatever its type. With that code at 36 the slice starts at 40.
      if (found == 3) sliceStart = i + len;
      i += len;
    }
    if (sliceStart >= 0) {
      // SPS and PPS are copied with their own start codes. Bytes between ends[1] and the slice are
      // left out: its old start code, and any unit in between.
      videoOut_.Append(unit, ends[0]);
      videoOut_.Append(unit + ends[0], ends[1] - ends[0]);
      videoOut_.Append(kStartCode4, 4);
      videoOut_.Append(unit + sliceStart, size - sliceStart);
      split = true;
    }
  }
  // Fewer start codes than SPS, PPS and slice: the unit goes on as it came.
  if (!split) videoOut_.Append(unit, size);
  DeliverVideo(t);
}

// Each unit becomes a frame of its own, with a fresh header; all units of one tag share the same
// stamp and sync time.
void VantorRtmpPull::HandleAudioSample(SrsCodecSample* sample, uint32_t t, long long syncTimestamp) {
  for (int i = 0; i < sample->nb_sample_units; ++i) {
    const SrsCodecSampleUnit& unit = sample->sample_units[i];
    // A bad unit ends the tag: frames before it are already delivered, those after it are dropped.
    // The upper limit also ensures that header and frame fit audioOut_, which cannot grow.
    if (unit.bytes == nullptr || unit.size < 1 || unit.size > kMaxAacFrameSize) return;
    uint8_t header[kAdtsHeaderSize];
    MakeAdtsHeader(codec_.aac_object, codec_.aac_sample_rate, codec_.aac_channels, unit.size, header);
    audioOut_.Reset();
    audioOut_.Append(header, sizeof(header));
    audioOut_.Append(unit.bytes, unit.size);
    callback_->OnRtmpullAudio(audioOut_.buffer(), static_cast<int>(audioOut_.length()), t, syncTimestamp);
  }
  audioOut_.Reset();
}

}  // namespace vantor_live_kit
