/*
 * Feeds a pulled stream through two decoding threads around one jitter buffer. ADTS frames wait in
 * audioQueue_ until the AAC thread decodes them, passes them through the SoundTouch tempo stage
 * and cuts them into 10 ms chunks for the jitter buffer, from which Get10msAudioData draws. Video
 * goes the other way round: it enters the jitter buffer still coded, returns through OnVideoPacket
 * when due, and only then is decoded by the H.264 thread. The feeding calls need Start first,
 * since without a jitter buffer video is refused and audio merely waits. The tempo stage and AAC
 * decoder belong to the AAC thread until Stop has joined it.
 */
#include "morva_rtmp_decoder.h"

#include <neaacdec.h>
#include <soundtouch/SoundTouch.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <type_traits>
#include <vector>

#include "h264_key_gate.h"
#include "morva_util_internal.h"
#include "srs_librtmp.h"
#include "webrtc/morva_logging.h"

namespace morva_media_kit {

namespace {

// Stop does not signal the condition variables, so this wait also bounds how long an idle loop
// takes to see that running_ is false.
constexpr auto kQueueWait = std::chrono::milliseconds(10);

// Reads the byte behind a 4-byte start code, so only the unit's first NAL is judged: 0x67 gives 7
// (SPS), 0x65 gives 5. Anything under five bytes gives 0, which matches no type tested here.
int NalType(const uint8_t* bytes, int length) { return length > 4 ? (bytes[4] & 0x1F) : 0; }

// Debian's SoundTouch takes float samples; convert around its calls.
using Sample = soundtouch::SAMPLETYPE;

void ToSamples(const int16_t* in, size_t count, std::vector<Sample>* out) {
  out->resize(count);
  for (size_t i = 0; i < count; ++i) {
    if constexpr (std::is_same<Sample, short>::value) {
      (*out)[i] = in[i];
    } else {
      (*out)[i] = static_cast<Sample>(in[i]) / 32768.0f;
    }
  }
}

// The clamp comes before the cast because converting an out-of-range float to int16_t is
// undefined: a sample of 1.0 scales to 32768 and must become 32767.
int16_t ToPcm(Sample s) {
  if constexpr (std::is_same<Sample, short>::value) {
    return s;
  } else {
    float v = s * 32768.0f;
    v = std::max(-32768.0f, std::min(32767.0f, v));
    return static_cast<int16_t>(v);
  }
}

}  // namespace

MorvaRtmpDecoder::MorvaRtmpDecoder(int playerId, bool telemetry) : playerId_(playerId), telemetry_(telemetry) {}

// A std::thread destroyed while joinable ends the process, so the threads have to be joined here;
// after an earlier Stop this returns at once.
MorvaRtmpDecoder::~MorvaRtmpDecoder() { Stop(); }

// Role and user id change under one lock, so FillTelemetry reads a matching pair. A null userId is
// stored as an empty string.
bool MorvaRtmpDecoder::SetUserInfo(int role, const char* userId, bool telemetry) {
  std::lock_guard<std::mutex> guard(userLock_);
  role_ = role;
  userId_ = userId ? userId : "";
  telemetry_ = telemetry;
  return true;
}

template <class Record>
bool MorvaRtmpDecoder::FillTelemetry(Record* record) {
  // With telemetry off the record is left untouched and the lock is not taken; callers must use
  // the record only on true.
  if (!telemetry_.load()) return false;
  std::lock_guard<std::mutex> guard(userLock_);
  record->role = static_cast<morva_pulvar::MorvaRole>(role_);
  record->label = "1000";
  record->userId = userId_;
  return true;
}

// Stored without a lock and read by Decoded while the threads run, so it has to be set before
// Start.
void MorvaRtmpDecoder::SetFrameCallback(std::function<void(VideoFrame&)> callback) {
  frameCallback_ = std::move(callback);
}

// Also unlocked, and called from both decoding threads: set it before Start, and expect calls from
// either thread.
void MorvaRtmpDecoder::SetErrorCallback(std::function<void(int, const char*)> callback) {
  errorCallback_ = std::move(callback);
}

// Adds three separate counts: units dropped at the decode queue, those of jitter buffers already
// destroyed by Stop, and those of the live one. With 3, 5 and 2 the result is 10.
uint64_t MorvaRtmpDecoder::droppedFrames() {
  std::lock_guard<std::mutex> guard(bufferLock_);
  return dropped_.load() + bufferDropped_ + (buffer_ ? buffer_->droppedVideo() : 0);
}

void MorvaRtmpDecoder::Start(bool telemetry) {
  // A second Start while running changes nothing, not even the telemetry flag it was given.
  if (running_.load()) return;
  telemetry_ = telemetry;
  spsSeen_ = false;
  sequenceUnits_ = 0;
  noAudioReported_ = false;
  countedKey_ = -1;
  aacFailures_ = 0;
  aacDecoded_ = false;
  aacTold_ = false;
  aacKey_ = -1;
  h264_ = std::make_unique<morva_rtc::H264DecoderImpl>();
  morva_rtc::VideoCodec settings;
  settings.codecType = vantor_rtc::kVideoCodecH264;
  // The size reported to callers does not come from here; Decoded takes it from each picture.
  settings.width = 320;
  settings.height = 240;
  h264_->InitDecode(&settings, 1);
  h264_->RegisterDecodeCompleteCallback(this);
  // Has to be true before the threads exist: both loops test it first and would return at once.
  running_ = true;
  {
    std::lock_guard<std::mutex> guard(bufferLock_);
    buffer_ = std::make_unique<MorvaRtmpBuffer>(playerId_, this);
  }
  h264Thread_ = std::thread([this] { H264Loop(); });
  aacThread_ = std::thread([this] { AacLoop(); });
  MORVA_LOG(LS_INFO, playerId_) << "Play decoder start.";
}

// Joins both threads before anything they use is freed. The error callback runs on those threads,
// so calling Stop from it would make a thread join itself.
void MorvaRtmpDecoder::Stop() {
  if (!running_.load()) return;
  running_ = false;
  if (aacThread_.joinable()) aacThread_.join();
  if (h264Thread_.joinable()) h264Thread_.join();
  {
    std::lock_guard<std::mutex> guard(bufferLock_);
    // The buffer's count is carried over before the buffer goes, under the lock droppedFrames
    // takes, so no reader sees those units missing or counted twice.
    if (buffer_) bufferDropped_ += buffer_->droppedVideo();
    buffer_.reset();
  }
  CloseAacDecoder();
  h264_.reset();
  if (soundTouch_) soundTouch_->clear();
  soundTouch_.reset();
  StageEmptied();
  width_ = 0;
  height_ = 0;
  {
    // Emptied after the jitter buffer is gone, because until then OnVideoPacket can still add
    // packets, which would be left behind undeleted.
    std::lock_guard<std::mutex> guard(videoLock_);
    for (PlyPacket* p : videoQueue_) delete p;
    videoQueue_.clear();
    decodeBytes_ = 0;
  }
  {
    std::lock_guard<std::mutex> guard(audioLock_);
    for (PlyPacket* p : audioQueue_) delete p;
    audioQueue_.clear();
    adtsBytes_ = 0;
  }
  remainderLength_ = 0;
  MORVA_LOG(LS_INFO, playerId_) << "Shutdown play decoder";
}

// Units are refused until one passes the key gate; after that the gate is not run again until
// DropQueuedVideo closes it. Units refused here are not part of droppedFrames.
void MorvaRtmpDecoder::AddVideo(const uint8_t* bytes, int length, uint32_t timestamp) {
  if (bytes == nullptr || length <= 0) return;
  videoBytes_ += length;
  auto* packet = new PlyPacket(true);
  packet->SetData(bytes, length, static_cast<int32_t>(timestamp));
  // A "key" whose slice or sets do not read cannot begin decoding: queued,
  // it would hold the stream's first key picture back.
  if (!spsSeen_.load() && qor_media::OpensH264KeyGate(bytes, static_cast<size_t>(length), std::string())) {
    spsSeen_ = true;
  }
  std::lock_guard<std::mutex> guard(bufferLock_);
  if (!spsSeen_.load() || !buffer_) {
    MORVA_LOG_CODE(LS_WARNING, playerId_, 2000001) << "Not keyframe. Drop it before keyframe coming.";
    delete packet;
    return;
  }
  // Counted under the same lock as the queueing, so DropQueuedVideo cannot see a count that
  // disagrees with what was handed over.
  ++sequenceUnits_;
  buffer_->AddVideo(packet);
}

void MorvaRtmpDecoder::AddAudio(const uint8_t* bytes, int length, uint32_t timestamp, uint64_t syncTime) {
  if (bytes == nullptr || length <= 0) return;
  audioBytes_ += length;
  auto* packet = new PlyPacket(false);
  packet->SetData(bytes, length, static_cast<int32_t>(timestamp), syncTime);
  std::lock_guard<std::mutex> guard(audioLock_);
  audioQueue_.push_back(packet);
  adtsBytes_ += static_cast<size_t>(packet->length);
  // The oldest frames go first. The size test keeps the frame just added even when it alone
  // exceeds the limit; a configuration mark among those removed takes 0 bytes off the sum.
  while (adtsBytes_ > kMaxAdtsQueueBytes && audioQueue_.size() > 1) {
    adtsBytes_ -= static_cast<size_t>(audioQueue_.front()->length);
    delete audioQueue_.front();
    audioQueue_.pop_front();
  }
  audioCv_.notify_all();
}

void MorvaRtmpDecoder::DropQueuedVideo() {
  spsSeen_ = false;
  // What waits of the sequence before decodes under its own sets, sent
  // with its key frames; a sequence of its key frame alone (noise that
  // passed the gate, one behind each header) is never shown ahead of the
  // new one's.
  std::lock_guard<std::mutex> guard(bufferLock_);
  // The exchange stands first so that the count restarts even without a buffer. A count of 0 or 1
  // empties the queue; from 2 upwards the old sequence plays out.
  if (sequenceUnits_.exchange(0) <= 1 && buffer_) buffer_->DropQueuedVideo();
}

// Reaches only units still in the jitter buffer; those already handed to OnVideoPacket are decoded
// as they stand.
void MorvaRtmpDecoder::DropVideoAfter(uint32_t timestamp) {
  std::lock_guard<std::mutex> guard(bufferLock_);
  if (buffer_) buffer_->DropVideoAfter(static_cast<int32_t>(timestamp));
}

// Works in two halves: frames not yet decoded go here, and what was already decoded is left to the
// AAC thread, which alone may touch the tempo stage and the remainder.
void MorvaRtmpDecoder::DropAudioAfter(uint32_t timestamp) {
  std::lock_guard<std::mutex> guard(audioLock_);
  // The subtraction is done unsigned and read as signed, so order survives wrap-around: stamp 16
  // against 4294967280 differs by 32 and counts as later, though it is the smaller number. This
  // holds while stamps are less than 2^31 apart.
  const auto after = [timestamp](int32_t t) { return static_cast<int32_t>(static_cast<uint32_t>(t) - timestamp) > 0; };
  size_t n = 0;
  // `kept` trails the loop and receives the packets that stay, in their order; the erase
  // afterwards cuts off leftover slots whose pointers were moved or deleted.
  auto kept = audioQueue_.begin();
  for (auto it = audioQueue_.begin(); it != audioQueue_.end(); ++it) {
    PlyPacket* p = *it;
    // Configuration marks stay in the frames' order.
    if (p->length > 0 && after(p->timestamp)) {
      adtsBytes_ -= static_cast<size_t>(p->length);
      delete p;
      ++n;
    } else {
      *kept++ = p;
    }
  }
  audioQueue_.erase(kept, audioQueue_.end());
  unheardAudio_ += n;
  // Frames taken before this one may be decoding still: the AAC thread
  // drops what they decoded to before it takes the next frame.
  if (!audioDropPending_ || after(audioDropAfter_)) audioDropAfter_ = static_cast<int32_t>(timestamp);
  // Requests made before the thread gets to them merge into the earliest stamp: 5000 followed by
  // 4000 becomes 4000, while 4000 followed by 5000 stays 4000.
  audioDropPending_ = true;
  audioCv_.notify_all();
}

void MorvaRtmpDecoder::AddAudioConfiguration() {
  // An empty packet in the frames' order marks the record; records in a
  // row are one.
  std::lock_guard<std::mutex> guard(audioLock_);
  // Only the tail is looked at, so mark, frame, mark stays as two records and each resets the
  // decoder at its place.
  if (!audioQueue_.empty() && audioQueue_.back()->length == 0) return;
  audioQueue_.push_back(new PlyPacket(false));
  audioCv_.notify_all();
}

// Takes videoLock_ alone and must not take bufferLock_, which Stop holds while it destroys the
// buffer that makes this call.
void MorvaRtmpDecoder::OnVideoPacket(PlyPacket* packet) {
  std::lock_guard<std::mutex> guard(videoLock_);
  // On overflow the whole queue goes, and the new unit is then judged by the key test below. With
  // 40 queued and a unit without a leading SPS, 41 are counted as dropped. A unit with a leading
  // SPS is queued even if it is larger than the limit by itself.
  if (!awaitingKey_ && decodeBytes_ + static_cast<size_t>(packet->length) > kMaxDecodeQueueBytes) {
    const size_t n = videoQueue_.size();
    for (PlyPacket* p : videoQueue_) delete p;
    videoQueue_.clear();
    decodeBytes_ = 0;
    dropped_ += n;
    awaitingKey_ = true;
    MORVA_LOG_CODE(LS_WARNING, playerId_, 2000001)
        << "decode queue full, " << n << " access units dropped up to the next key frame.";
  }
  if (awaitingKey_) {
    if (NalType(packet->data, packet->length) != 7) {
      ++dropped_;
      delete packet;
      return;
    }
    awaitingKey_ = false;
  }
  videoQueue_.push_back(packet);
  decodeBytes_ += static_cast<size_t>(packet->length);
  videoCv_.notify_all();
}

// Clearing aac_ lets this be called repeatedly and tells AacLoop to open a decoder for the next
// frame.
void MorvaRtmpDecoder::CloseAacDecoder() {
  if (aac_) NeAACDecClose(static_cast<NeAACDecHandle>(aac_));
  aac_ = nullptr;
}

// Needs aac_ to be null on entry, or the old handle would be lost; both callers see to that. On
// failure aac_ stays null, so the next frame tries again.
bool MorvaRtmpDecoder::OpenAacDecoder(const PlyPacket& packet) {
  NeAACDecHandle handle = NeAACDecOpen();
  if (!handle) return false;
  NeAACDecConfigurationPtr config = NeAACDecGetCurrentConfiguration(handle);
  // DecodeAac and the tempo stage count two bytes per sample, so 16-bit output must be chosen
  // before the decoder is initialised.
  config->outputFormat = FAAD_FMT_16BIT;
  NeAACDecSetConfiguration(handle, config);
  unsigned long rate = 0;
  unsigned char channels = 0;
  // The ADTS frame itself supplies the rate and channel count; a negative result means that FAAD2
  // could not read it.
  if (NeAACDecInit(handle, packet.data, static_cast<unsigned long>(packet.length), &rate, &channels) < 0) {
    NeAACDecClose(handle);
    return false;
  }
  aacRate_ = static_cast<int>(rate);
  aacChannels_ = channels == 0 ? 1 : channels;
  aac_ = handle;
  MORVA_LOG(LS_INFO, playerId_) << "Open aac codec decoder, aac channels: " << aacChannels_.load()
                                << ", aac sample rate: " << aacRate_.load();
  return true;
}

// Leaves the PCM in workArea_ and returns its bytes. A return of 0 with *error 0 means the decoder
// gave nothing without complaining; the caller treats that differently from an error. Needs an
// open decoder.
int MorvaRtmpDecoder::DecodeAac(const PlyPacket& packet, int* error) {
  NeAACDecFrameInfo info{};
  void* out = NeAACDecDecode(static_cast<NeAACDecHandle>(aac_), &info, packet.data,
                             static_cast<unsigned long>(packet.length));
  if (info.error == 0 && info.samples == 0) {
    // FAAD2 gives nothing for the first frame a decoder decodes well:
    // decoded again, the frame is heard.
    info = NeAACDecFrameInfo{};
    out = NeAACDecDecode(static_cast<NeAACDecHandle>(aac_), &info, packet.data,
                         static_cast<unsigned long>(packet.length));
  }
  *error = info.error;
  if (!out || info.error != 0 || info.samples == 0) return 0;
  // The work area holds FAAD2's largest frame; anything larger is cut.
  const int length = static_cast<int>(std::min<unsigned long>(info.samples * 2, kAacWorkAreaBytes));
  // FAAD2 owns `out` and reuses it, hence the copy. Its sample count covers all channels: 1024 per
  // channel in stereo is 2048 samples, 4096 bytes.
  memcpy(workArea_, out, length);
  return length;
}

void MorvaRtmpDecoder::AacLoop() {
  while (running_.load()) {
    PlyPacket* packet = nullptr;
    bool drop = false;
    int32_t dropAfter = 0;
    {
      std::unique_lock<std::mutex> guard(audioLock_);
      bool haveBuffer;
      {
        // bufferLock_ is taken inside audioLock_ here, so code that holds bufferLock_ must not go
        // on to take audioLock_, or the two could deadlock.
        std::lock_guard<std::mutex> b(bufferLock_);
        haveBuffer = buffer_ != nullptr;
      }
      // A pending drop comes before the next frame and is served even with an empty queue. It is
      // only noted here and carried out once audioLock_ is free, so feeders do not wait for the
      // tempo stage to flush.
      if (audioDropPending_) {
        audioDropPending_ = false;
        drop = true;
        dropAfter = audioDropAfter_;
      } else if (audioQueue_.empty() || !haveBuffer) {
        audioCv_.wait_for(guard, kQueueWait);
        continue;
      } else {
        packet = audioQueue_.front();
        audioQueue_.pop_front();
        adtsBytes_ -= static_cast<size_t>(packet->length);
      }
    }
    if (drop) {
      unheardAudio_ += DropDecodedAfter(dropAfter);
      continue;
    }
    if (packet->length == 0) {
      // Another configuration record: the next frame opens a decoder of
      // its own.
      CloseAacDecoder();
      aacKey_ = -1;
      delete packet;
      continue;
    }
    {
      // The buffer is told before decoding, so frames that fail to decode still count as audio
      // arriving.
      std::lock_guard<std::mutex> b(bufferLock_);
      if (buffer_) buffer_->NoteAudioFrame();
    }
    const int key = AdtsConfigKey(packet->data, packet->length);
    if (aac_ && key != aacKey_) {
      MORVA_LOG(LS_INFO, playerId_) << "aac configuration changed, the aac decoder is opened again.";
      CloseAacDecoder();
    }
    // countedKey_ is separate from aacKey_ because the latter is also reset when a decoder is
    // closed. Reopening for the same configuration therefore keeps the failure count, while a new
    // configuration starts at zero and forgets the old frame length.
    if (key != countedKey_) {
      countedKey_ = key;
      aacFailures_ = 0;
      aacDecoded_ = false;
      lastFrameBytes_ = 0;
    }
    if (!aac_ && OpenAacDecoder(*packet)) aacKey_ = key;
    // Recorded whether or not decoding succeeds; DropDecodedAfter uses it to tell if the decoder
    // has taken a frame that is being dropped.
    lastDecodedTimestamp_ = packet->timestamp;
    int length = 0;
    int error = 0;
    if (aac_) length = DecodeAac(*packet, &error);
    // Only a reported error earns the retry. Should the new decoder not open, `error` keeps the
    // first attempt's code and the silence below still applies.
    if (length == 0 && error != 0) {
      // A decoder that took a bad frame may refuse what a new one decodes
      // (FAAD2's error 21 after noise of the same configuration): the
      // frame is tried once more on a new one.
      CloseAacDecoder();
      if (OpenAacDecoder(*packet)) {
        aacKey_ = key;
        length = DecodeAac(*packet, &error);
      }
    }
    if (length > 0) {
      aacDecoded_ = true;
      aacFailures_ = 0;
      lastFrameBytes_ = length;
      ApplyPlaySpeed(workArea_, length, packet->timestamp, packet->syncTime);
    } else {
      MORVA_LOG_CODE(LS_ERROR, playerId_, 2002013) << "rtmp aac decode error with error code:" << error;
      // The last good length stands in for the lost frame: after 4096 bytes of stereo, 1024 silent
      // samples per channel pass, about 23 ms at 44.1 kHz. Before any good frame the length is
      // unknown and nothing is passed.
      if (error != 0 && lastFrameBytes_ > 0) {
        // The frame passes as silence of its length, so that the frames
        // after it play at their time.
        memset(workArea_, 0, lastFrameBytes_);
        ApplyPlaySpeed(workArea_, lastFrameBytes_, packet->timestamp, packet->syncTime);
      }
      // Failures count only until the configuration has decoded one frame, so occasional bad
      // frames in a working stream are not reported. aacTold_ limits the report to once per Start.
      if (!aacDecoded_ && ++aacFailures_ >= kAacUndecodableFrames && !aacTold_) {
        aacTold_ = true;
        MORVA_LOG_CODE(LS_ERROR, playerId_, 2002013)
            << "rtmp aac configuration decodes nothing in " << aacFailures_ << " frames.";
        if (errorCallback_) errorCallback_(2002013, "rtmp aac configuration cannot be decoded");
      }
    }
    delete packet;
    ++audioFramesTaken_;
  }
}

// Runs on the AAC thread, and its order matters: flush the stage, judge the remainder, forget the
// stage's frames, close the decoder, and only then drop from the jitter buffer, which by now also
// holds the flushed chunks.
size_t MorvaRtmpDecoder::DropDecodedAfter(int32_t timestamp) {
  const auto after = [timestamp](int32_t t) {
    return static_cast<int32_t>(static_cast<uint32_t>(t) - static_cast<uint32_t>(timestamp)) > 0;
  };
  const int channels = soundTouchChannels_;
  bool held = false;
  // A frame's sound is still inside the stage when its end lies beyond what the stage has given
  // out.
  for (const StageFrame& f : stageFrames_) held = held || (after(f.timestamp) && f.end > stageGiven_);
  if (held && soundTouch_ && channels > 0) {
    // The tempo stage holds the lie's sound behind true sound of the frames
    // before it: all of it comes out, and the jitter buffer takes the
    // lie's by its frames. Cleared instead, the stage would take the true
    // sound with it (the rest of the stream heard that much sooner).
    soundTouch_->flush();
    const unsigned owed = soundTouch_->numSamples();
    std::vector<Sample> out(static_cast<size_t>(owed) * channels);
    const unsigned got = owed > 0 ? soundTouch_->receiveSamples(out.data(), owed) : 0;
    // Must be advanced before PushPcmChunks, which counts back from it to find the frame behind
    // each chunk.
    stageGiven_ += got;
    std::vector<int16_t> pcm(static_cast<size_t>(got) * channels);
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = ToPcm(out[i]);
    if (!pcm.empty()) {
      PushPcmChunks(reinterpret_cast<const uint8_t*>(pcm.data()), static_cast<int>(pcm.size() * 2), soundTouchRate_,
                    channels, stageFrames_.back().timestamp, 0);
    }
    soundTouch_->clear();
  }
  // What waits uncut is the end of the sound that came out last.
  if (remainderLength_ > 0 && channels > 0) {
    // The leftover is judged by its middle: 400 bytes of stereo are 100 samples per channel, so
    // with 5000 given the one looked up is 4950.
    const uint64_t waiting = static_cast<uint64_t>(remainderLength_ / (2 * channels));
    if (waiting <= stageGiven_ && after(SoundOf(stageGiven_ - waiting + waiting / 2, timestamp))) remainderLength_ = 0;
  }
  // Has to follow the remainder test, which still looks frames up in stageFrames_.
  if (held) StageEmptied();
  // The decoder overlaps each frame with the one before: the next true
  // frame would be heard over the end of the lie's last.
  if (aac_ && after(lastDecodedTimestamp_)) {
    CloseAacDecoder();
    aacKey_ = -1;
  }
  std::lock_guard<std::mutex> b(bufferLock_);
  return buffer_ ? buffer_->DropAudioAfter(timestamp) : 0;
}

// Finds the first frame whose end lies past `index`. With ends at 1024 and 2048, index 1023
// belongs to the first, 1024 to the second, and 2048 gets `otherwise`. Relies on the ends rising
// through the queue.
int32_t MorvaRtmpDecoder::SoundOf(uint64_t index, int32_t otherwise) const {
  for (const StageFrame& f : stageFrames_) {
    if (f.end > static_cast<double>(index)) return f.timestamp;
  }
  return otherwise;
}

void MorvaRtmpDecoder::StageEmptied() {
  stageFrames_.clear();
  // Sound cleared from the stage will never come out, so the debt falls back to what was given.
  // With 5120 owed and 4800 given, later frame ends would otherwise lie 320 samples too far on.
  // stageGiven_ itself keeps running.
  stageOwed_ = static_cast<double>(stageGiven_);
}

// Switches with hysteresis so the speed does not flutter: 1.2 begins above the threshold plus the
// margin and lasts until the cache falls below the threshold itself. At a threshold of 300 ms, a
// fast stage stays fast at 300 and returns to 1.0 at 299.
double MorvaRtmpDecoder::UpdateTempo(int cacheMs, int thresholdMs) {
  double tempo = speedState_ == 2 ? 1.2 : 1.0;
  if (cacheMs >= thresholdMs || speedState_ == 1) {
    if (cacheMs > thresholdMs + kSpeedFastMarginMs && speedState_ != 2) {
      speedState_ = 2;
      tempo = 1.2;
      MORVA_LOG(LS_INFO, playerId_) << "audio play speed 120%, cache len: " << cacheMs << " ms.";
    }
  } else {
    speedState_ = 1;
    tempo = 1.0;
    MORVA_LOG(LS_INFO, playerId_) << "audio play speed 100%, cache len: " << cacheMs << " ms.";
  }
  return tempo;
}

// What comes out need not be this frame's sound: the stage holds samples back, so a call may push
// nothing or push sound of earlier frames. stageFrames_ keeps track of which frame it was.
void MorvaRtmpDecoder::ApplyPlaySpeed(const uint8_t* pcm, int length, int32_t timestamp, uint64_t syncTime) {
  const int channels = aacChannels_.load();
  const int rate = aacRate_.load();
  if (channels < 1 || channels > 16 || rate <= 0) return;
  if (soundTouch_ && (rate != soundTouchRate_ || channels != soundTouchChannels_)) {
    // Another configuration: samples of the old one would be read as the
    // new one's (past the end when the new one has more channels).
    MORVA_LOG(LS_INFO, playerId_) << "audio format now " << rate << " Hz, " << channels
                                  << " channels: the play speed and pcm remainder start again.";
    soundTouch_.reset();
    remainderLength_ = 0;
    StageEmptied();
  }
  if (!soundTouch_) {
    soundTouchRate_ = rate;
    soundTouchChannels_ = channels;
    soundTouch_ = std::make_unique<soundtouch::SoundTouch>();
    soundTouch_->setSampleRate(rate);
    soundTouch_->setChannels(channels);
    soundTouch_->setPitch(1.0);
    soundTouch_->setTempo(1.0);
  }
  int cache = 0, threshold = kRtmpStartThresholdMs;
  {
    // The two figures are copied out so that the tempo work runs without the lock that
    // Get10msAudioData needs.
    std::lock_guard<std::mutex> guard(bufferLock_);
    if (buffer_) {
      cache = buffer_->GetCacheLength();
      threshold = buffer_->GetThreshold();
    }
  }
  const int before = speedState_;
  const double tempo = UpdateTempo(cache, threshold);
  if (speedState_ != before) soundTouch_->setTempo(tempo);

  // Samples per channel, not AAC frames: 4096 bytes of stereo give 1024.
  const int frames = length / channels / 2;
  if (frames <= 0) return;
  std::vector<Sample> in;
  ToSamples(reinterpret_cast<const int16_t*>(pcm), static_cast<size_t>(frames) * channels, &in);
  soundTouch_->putSamples(in.data(), frames);
  // The stage owes its input over the tempo, as it counts what it flushes.
  stageOwed_ += frames / tempo;
  // The end is a position in the stage's whole output. At tempo 1.2, 1024 samples add 853.33, kept
  // as a double so that the lost fractions do not add up.
  stageFrames_.push_back({timestamp, stageOwed_});
  if (stageFrames_.size() > kStageFramesKept) stageFrames_.pop_front();
  // Room for as many samples as went in is enough to keep up, since at a tempo of 1.0 or more the
  // stage gives no more than it takes over time.
  std::vector<Sample> out(static_cast<size_t>(frames) * channels);
  const unsigned got = soundTouch_->receiveSamples(out.data(), frames);
  stageGiven_ += got;
  if (got == 0) return;
  std::vector<int16_t> pcmOut(static_cast<size_t>(got) * channels);
  for (size_t i = 0; i < pcmOut.size(); ++i) pcmOut[i] = ToPcm(out[i]);
  PushPcmChunks(reinterpret_cast<const uint8_t*>(pcmOut.data()), static_cast<int>(pcmOut.size() * 2), rate,
                channels, timestamp, syncTime);
}

int MorvaRtmpDecoder::PushPcmChunks(const uint8_t* pcm, int length, int sampleRate, int channels, int32_t timestamp,
                                    uint64_t syncTime) {
  // Bytes in 10 ms of 16-bit sound: 44100 Hz stereo gives 441 * 2 * 2 = 1764, and 48000 Hz stereo
  // gives 1920.
  const int chunk = sampleRate / 100 * 2 * channels;
  if (chunk > kMaxPcmChunkBytes) {
    MORVA_LOG(LS_INFO, playerId_) << "audio stream play speed pcm len (" << chunk << ") max_len("
                                  << kMaxPcmChunkBytes << ")";
    return 0;
  }
  if (chunk <= 0) return 0;
  // The remainder keeps under one chunk between calls, so a frame from the
  // work area always fits; a larger input is cut rather than overrun.
  const int take = std::min(length, kPcmRemainderBytes - remainderLength_);
  if (take > 0) {
    memcpy(remainder_ + remainderLength_, pcm, take);
    remainderLength_ += take;
  }
  int pushed = 0;
  int offset = 0;
  // The remainder's last bytes are the last the tempo stage gave: a chunk's
  // sound is of the frame its middle came from.
  const int frameBytes = 2 * channels;
  // Position, in the stage's output, of the remainder's first sample. With 5000 given and 4096
  // bytes of stereo waiting it is 5000 - 1024 = 3976. The minimum keeps the unsigned subtraction
  // from wrapping below zero.
  const uint64_t first = stageGiven_ - std::min<uint64_t>(stageGiven_, remainderLength_ / frameBytes);
  {
    std::lock_guard<std::mutex> guard(bufferLock_);
    // With 4096 bytes and chunks of 1764, two go out and 568 bytes stay. The comparison is strict,
    // so exactly one chunk left over waits for more sound.
    while (chunk < remainderLength_ - offset) {
      const int32_t sound = SoundOf(first + static_cast<uint64_t>((offset + chunk / 2) / frameBytes), timestamp);
      if (buffer_) buffer_->AddAudio(remainder_ + offset, chunk, sampleRate, channels, timestamp, syncTime, sound);
      offset += chunk;
      ++pushed;
    }
  }
  // The ranges may overlap, which memcpy does not allow.
  memmove(remainder_, remainder_ + offset, remainderLength_ - offset);
  remainderLength_ -= offset;
  // Frames that end at or before the first sample kept cannot be looked up by a later chunk, so
  // they leave the queue here.
  const double kept = static_cast<double>(first + static_cast<uint64_t>(offset / frameBytes));
  while (!stageFrames_.empty() && stageFrames_.front().end <= kept) stageFrames_.pop_front();
  return pushed;
}

void MorvaRtmpDecoder::CheckVideoWithoutAudio() {
  if (noAudioReported_) return;
  uint64_t waited = 0;
  {
    // The lock is released before errorCallback_ runs, so the callback may call methods that take
    // it.
    std::lock_guard<std::mutex> guard(bufferLock_);
    if (buffer_) waited = buffer_->VideoWithoutAudioMs();
  }
  if (waited < kRtmpNoAudioReportMs) return;
  noAudioReported_ = true;
  MORVA_LOG_CODE(LS_ERROR, playerId_, 2002016)
      << "rtmp stream video without audio for " << waited << " ms, its pictures wait for audio.";
  if (errorCallback_) errorCallback_(2002016, "rtmp stream carries no audio");
}

void MorvaRtmpDecoder::H264Loop() {
  while (running_.load()) {
    PlyPacket* packet = nullptr;
    {
      std::unique_lock<std::mutex> guard(videoLock_);
      if (videoQueue_.empty() || !h264_) {
        videoCv_.wait_for(guard, kQueueWait);
        // Let go first, so that neither the check nor an error callback runs under videoLock_ and
        // holds up OnVideoPacket.
        guard.unlock();
        CheckVideoWithoutAudio();
        continue;
      }
      packet = videoQueue_.front();
      videoQueue_.pop_front();
      decodeBytes_ -= static_cast<size_t>(packet->length);
    }
    morva_rtc::EncodedImage image;
    // The image only borrows the packet's bytes, so the packet is deleted after Decode returns.
    image._buffer = packet->data;
    image._length = static_cast<size_t>(packet->length);
    // The size claims kH264SpareBytes beyond the data, so the allocation must reach that far;
    // AddVideo creates its packets with the padded flag set for this.
    image._size = image._length + kH264SpareBytes;
    image._timeStamp = static_cast<uint32_t>(packet->timestamp);
    image._frameType = NalType(packet->data, packet->length) == 7 ? vantor_rtc::kKeyFrame : vantor_rtc::kDeltaFrame;
    image._completeFrame = true;
    ++decodeCount_;
    const int32_t result = h264_->Decode(image, false, nullptr, nullptr, -1);
    // refusing_ makes a run of oversized units report once. A unit that decodes clears it; another
    // kind of error leaves it as it is.
    if (result == vantor_rtc::kVideoCodecErrSize) {
      if (!refusing_) {
        MORVA_LOG_CODE(LS_ERROR, playerId_, 2002009)
            << "rtmp h264 picture size beyond " << vantor_rtc::kMaxDecodedWidth << "x" << vantor_rtc::kMaxDecodedHeight
            << ", not decoded.";
        if (errorCallback_) errorCallback_(2002009, "rtmp h264 picture size beyond the limit");
      }
      refusing_ = true;
    } else if (result != 0) {
      MORVA_LOG_CODE(LS_INFO, playerId_, 2002009) << "rtmp h264 decode error.with error code:" << result;
    } else {
      refusing_ = false;
    }
    delete packet;
  }
}

int32_t MorvaRtmpDecoder::Decoded(morva_rtc::I420VideoFrame& frame) {
  ++pictureCount_;
  width_ = frame.width();
  height_ = frame.height();
  const int64_t pts = frame.timestamp();
  if (frameCallback_) {
    // The planes are copied, so the frame given to the callback does not depend on the decoder's
    // own picture memory.
    VideoFrame out(I420Buffer::Copy(frame.width(), frame.height(), frame.buffer(vantor_rtc::kYPlane),
                                    frame.stride(vantor_rtc::kYPlane), frame.buffer(vantor_rtc::kUPlane),
                                    frame.stride(vantor_rtc::kUPlane), frame.buffer(vantor_rtc::kVPlane),
                                    frame.stride(vantor_rtc::kVPlane)),
                   0, pts);
    frameCallback_(out);
  }
  MORVA_LOG(LS_VERBOSE, playerId_) << "Got decoded frame image for video rending, width:" << frame.width()
                                   << " height:" << frame.height() << " pts: " << pts;
  // Zero stands for no earlier picture, so the first one shows no gap. After that, stamps 1000 and
  // 1240 give 240 and are logged; the picture has already been delivered either way.
  if (previousPts_ == 0) previousPts_ = pts;
  if (pts - previousPts_ > 200) {
    MORVA_LOG(LS_WARNING, playerId_) << "video dealt pts: " << (pts - previousPts_) << " > 200ms"
                                     << " = (cur_pts: " << pts << ") - (pre_pts: " << previousPts_ << ")";
  }
  previousPts_ = pts;
  morva_pulvar::VideoFrameMatedata record;
  if (FillTelemetry(&record)) {
    const morva_pulvar::MorvaPulvarCallback pulvar = MorvaUtil::Instance().GetPulvarCallback();
    if (pulvar.videoCallback) {
      record.pts = pts;
      record.value1 = frame.width();
      record.value2 = frame.height();
      pulvar.videoCallback(record);
    }
  }
  return 0;
}

// Gives -1 without a buffer, 0 while the buffer is still filling, and otherwise the bytes written.
// On the first two returns *syncTime is not touched.
int MorvaRtmpDecoder::Get10msAudioData(uint8_t* buffer, int sampleRate, int channels, uint64_t* syncTime) {
  std::lock_guard<std::mutex> guard(bufferLock_);
  if (!buffer_) return -1;
  if (!buffer_->IsFilled()) return 0;
  MORVA_LOG(LS_VERBOSE, playerId_) << "Audio track need more audio sample data, samples per second: " << sampleRate
                                   << ", audio channels: " << channels;
  morva_pulvar::AudioFrameMatedata record;
  if (FillTelemetry(&record)) {
    // This telemetry callback runs with bufferLock_ held, so it must not call back into methods
    // that take it, such as GetCacheLength.
    const morva_pulvar::MorvaPulvarCallback pulvar = MorvaUtil::Instance().GetPulvarCallback();
    if (pulvar.audioCallback) {
      record.value1 = sampleRate;
      record.value2 = channels;
      record.value3 = 2;
      pulvar.audioCallback(record);
    }
  }
  uint64_t sync = 0;
  const int n = buffer_->GetAudio(buffer, sampleRate, channels, &sync);
  if (syncTime) *syncTime = sync;
  lastSyncTime_ = sync;
  return n;
}

// Takes bufferLock_ itself, so it cannot be called where that lock is already held.
int MorvaRtmpDecoder::GetCacheLength() {
  std::lock_guard<std::mutex> guard(bufferLock_);
  const int cache = buffer_ ? buffer_->GetCacheLength() : 0;
  MORVA_LOG(LS_VERBOSE, playerId_) << "audio stream play cache" << cache;
  return cache;
}

// The frame and byte counters are read and zeroed, so they cover the time since the last call: 25
// pictures a second asked for every two seconds shows 50. Two callers would split the counts
// between them.
void MorvaRtmpDecoder::GetStatistics(MorvaPlayerStatistics* statistics) {
  if (!statistics) return;
  statistics->videoWidth = width_.load();
  statistics->videoHeight = height_.load();
  statistics->videoDecodeFramerate = decodeCount_.exchange(0);
  statistics->videoRenderFramerate = pictureCount_.exchange(0);
  statistics->audioSamplerate = aacRate_.load();
  statistics->playCacheLen = GetCacheLength();
  statistics->audioBps = audioBytes_.exchange(0);
  statistics->videoBps = videoBytes_.exchange(0);
  statistics->syncTime = static_cast<int64_t>(lastSyncTime_.load());
}

}  // namespace morva_media_kit
