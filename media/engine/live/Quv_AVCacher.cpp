#include "Quv_AVCacher.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iterator>
#include <thread>

#include "AacCodec.h"
#include "LiveClock.h"
#include "queued_video.h"

namespace vantor_rtc {

PlyPacket::PlyPacket(const uint8_t* bytes, int length, bool video, uint32_t time) : isVideo(video), timestamp(time) {
  if (bytes == nullptr || length <= 0) return;
  // Room behind a video unit for readers that look a few bytes ahead.
  data = new uint8_t[static_cast<size_t>(length) + (video ? 8 : 0)]();
  std::memcpy(data, bytes, static_cast<size_t>(length));
  size = length;
}

Quv_AVCacher::Quv_AVCacher()
    : thread_(ThreadWrapper::CreateThread(&Run, this, kNormalPriority, "playnetworkThread_")),
      audioLock_(CriticalSectionWrapper::CreateCriticalSection()),
      videoLock_(CriticalSectionWrapper::CreateCriticalSection()) {}

Quv_AVCacher::~Quv_AVCacher() {
  running_ = false;
  thread_->Stop();
  thread_.reset();
  aac_dec_close(decoder_);
  clearCache();
}

bool Quv_AVCacher::Run(void* self) {
  std::this_thread::sleep_for(std::chrono::milliseconds(kStepMs));
  static_cast<Quv_AVCacher*>(self)->playProcess();
  return true;
}

bool Quv_AVCacher::run() {
  WriteLogToFile("[Quv_AVCacher INFO] %s begin\n", "vantor_rtc::Quv_AVCacher::run");
  running_ = true;
  clearCache();
  unsigned int id = 0;
  return thread_->Start(id);
}

void Quv_AVCacher::runWithoutThreadForTest() {
  running_ = true;
  clearCache();
}

bool Quv_AVCacher::shutdown() {
  WriteLogToFile("[Quv_AVCacher INFO] %s begin\n", "vantor_rtc::Quv_AVCacher::shutdown");
  running_ = false;
  const bool stopped = thread_->Stop();
  playClock_ = 0;
  return stopped;
}

void Quv_AVCacher::setReceiverCallback(Quv_ReceiverCallback* receiver) {
  WriteLogToFile("[Quv_AVCacher INFO] %s begin\n", "vantor_rtc::Quv_AVCacher::setReceiverCallback");
  receiver_ = receiver;
}

void Quv_AVCacher::clearCache() {
  dropAudio();
  {
    CriticalSectionScoped guard(videoLock_.get());
    qor_media::DropAllQueued(&video_, &videoBytes_);
    awaitingKey_ = false;
  }
  std::fill(pcm_.begin(), pcm_.end(), 0);
  pcmFill_ = 0;
  startMeasured_ = false;
  startNeedMs_ = kMaxStartSpanMs;
}

void Quv_AVCacher::newStream() {
  audioOn_ = false;
  state_ = kPrebuffering;
  clockBase_ = 0;
  playClock_ = 0;
  audioSeen_ = false;
  audioReturning_ = false;
  bridged_ = false;
  picturesSeen_ = false;
  firstPicturesLate_ = false;
  holding_ = false;
  clearCache();
}

uint32_t Quv_AVCacher::SpanLocked(const std::list<PlyPacket*>& queue) {
  if (queue.empty()) return 0;
  return queue.back()->timestamp - queue.front()->timestamp;
}

bool Quv_AVCacher::openDecoder(const uint8_t* frame, int size) {
  WriteLogToFile("[Quv_AVCacher INFO] %s create new faac decode handler\n", "vantor_rtc::Quv_AVCacher::onAacDataComing");
  unsigned char channels = 0;
  unsigned long rate = 0;
  decoder_ = aac_dec_open(frame, size, &channels, &rate);
  decoderKey_ = AdtsConfigKey(frame, size);
  if (channels == 0) channels = 1;
  decoderRate_ = static_cast<uint32_t>(rate);
  decoderChannels_ = channels;
  chunkSize_ = static_cast<int>(rate / 100 * 2 * channels);
  // FAAD2 doubles the samples of a stream with SBR (and of any at 24 kHz or
  // below, whose SBR it cannot rule out); the remainder stays under a
  // chunk. Frames of more channels than the playout takes find no room.
  const int played = std::min<int>(channels, kMaxPlayedChannels);
  frameBytes_ = kAacFrameSamples * kSbrFactor * played * 2;
  pcm_.resize(static_cast<size_t>(frameBytes_) + rate / 100 * 2 * played);
  if (decoder_ == nullptr) pcmFill_ = 0;
  return decoder_ != nullptr;
}

int Quv_AVCacher::decodeFrame(const uint8_t* frame, int size, int* error) {
  const int fill = pcmFill_;
  int length = static_cast<int>(pcm_.size()) - fill;
  const int decoded = aac_dec_decode(decoder_, frame, size, pcm_.data() + fill, &length, error);
  if (decoded > 0 || *error != 0) return decoded;
  // FAAD2 gives nothing for the first frame a decoder decodes well: decoded
  // again, the frame is heard.
  length = static_cast<int>(pcm_.size()) - fill;
  return aac_dec_decode(decoder_, frame, size, pcm_.data() + fill, &length, error);
}

void Quv_AVCacher::onAacDataComing(const uint8_t* frame, int size, uint32_t timestamp) {
  if (!running_) return;
  if (decoder_ != nullptr && AdtsConfigKey(frame, size) != decoderKey_) {
    // A new configuration (or a bad frame): the old decoder cannot take it.
    WriteLogToFile("[Quv_AVCacher INFO] %s aac configuration changed, decoder set up again\n",
                   "vantor_rtc::Quv_AVCacher::onAacDataComing");
    aac_dec_close(decoder_);
    decoder_ = nullptr;
    pcmFill_ = 0;
    lastFrameBytes_ = 0;
  }
  if (decoder_ == nullptr && !openDecoder(frame, size)) return;
  lastDecodedStamp_ = timestamp;
  int error = 0;
  int decoded = decodeFrame(frame, size, &error);
  if (decoded <= 0 && error != 0) {
    // A decoder that took a bad frame may refuse what a new one decodes
    // (FAAD2 after noise of the same configuration): the frame is tried
    // once more on a new one.
    aac_dec_close(decoder_);
    decoder_ = nullptr;
    if (openDecoder(frame, size)) decoded = decodeFrame(frame, size, &error);
  }
  int fill = pcmFill_;
  if (decoded <= 0) {
    WriteLogToFile("[Quv_AVCacher ERROR] %s faac decode failed, data: %p, length:%d, a_cache_len_:%d\n",
                   "vantor_rtc::Quv_AVCacher::onAacDataComing", static_cast<const void*>(frame), size, fill);
    // A frame that does not decode passes as silence of its length, so that
    // the frames after it play at their time.
    if (error == 0 || lastFrameBytes_ <= 0 || lastFrameBytes_ > static_cast<int>(pcm_.size()) - fill) return;
    decoded = lastFrameBytes_;
    std::memset(pcm_.data() + fill, 0, static_cast<size_t>(decoded));
  } else {
    lastFrameBytes_ = decoded;
  }
  fill += decoded;
  const int chunk = chunkSize_;
  if (chunk <= 0) return;
  int offset = 0;
  while (fill > chunk) {
    pushAudioChunk(pcm_.data() + offset, chunk, timestamp);
    offset += chunk;
    fill -= chunk;
  }
  std::memmove(pcm_.data(), pcm_.data() + offset, static_cast<size_t>(fill));
  pcmFill_ = fill;
}

void Quv_AVCacher::pushAudioChunk(const uint8_t* data, int size, uint32_t timestamp) {
  if (data == nullptr || size <= 0) return;
  bool restarted;
  {
    CriticalSectionScoped guard(audioLock_.get());
    restarted = restartedLocked(audio_, timestamp);
  }
  if (restarted) restart(timestamp);
  auto* packet = new PlyPacket(data, size, false, timestamp);
  lastAudioMs_ = liveClockNowMs();
  if (!audioReturning_) audioSeen_ = true;
  CriticalSectionScoped guard(audioLock_.get());
  audio_.push_back(packet);
  audioBytes_ += static_cast<size_t>(size);
  while (audioBytes_ > kMaxAudioQueueBytes && audio_.size() > 1) {
    audioBytes_ -= static_cast<size_t>(audio_.front()->size);
    delete audio_.front();
    audio_.pop_front();
    ++droppedAudio_;
  }
  if (state_ == kPrebuffering) startNeedMs_ = startSpanMs(timestamp);
  if (clockBase_ == 0 && static_cast<int32_t>(SpanLocked(audio_)) >= static_cast<int32_t>(kClockStartSpanMs)) {
    clockBase_ = liveClockNowMs();
    baseTimestamp_ = timestamp;
  }
}

uint32_t Quv_AVCacher::startSpanMs(uint32_t timestamp) {
  const uint32_t now = lastAudioMs_;
  if (!startMeasured_) {
    startMeasured_ = true;
    firstArrivalMs_ = now;
    firstStamp_ = timestamp;
    earliest_ = latest_ = 0;
  }
  // How late each chunk comes against the first, by its stamp: the spread
  // is the arrival's jitter (a backlog sent at once spreads it by its span).
  const int32_t late = static_cast<int32_t>(now - firstArrivalMs_) - static_cast<int32_t>(timestamp - firstStamp_);
  earliest_ = std::min(earliest_, late);
  latest_ = std::max(latest_, late);
  const int64_t spread = static_cast<int64_t>(latest_) - earliest_;
  return static_cast<uint32_t>(
      std::clamp<int64_t>(kPrebufferMs + 2 * spread, kMinStartSpanMs, kMaxStartSpanMs));
}

bool Quv_AVCacher::IsKeyUnit(const uint8_t* data, int size) {
  if (data == nullptr || size < 1) return false;
  const int first = data[0] & 0x1F;
  if (first == 5 || first == 7) return true;
  for (int i = 0; i + 4 < size; ++i) {
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 0 && data[i + 3] == 1 && (data[i + 4] & 0x1F) == 5) {
      return true;
    }
  }
  return false;
}

void Quv_AVCacher::pushVideoUnit(const uint8_t* data, int size, uint32_t timestamp) {
  if (!running_) return;
  const int type = data != nullptr && size > 0 ? data[0] & 0x1F : 0;
  if (type == 7) sps_.assign(reinterpret_cast<const char*>(data), static_cast<size_t>(size));
  if (type == 8) pps_.assign(reinterpret_cast<const char*>(data), static_cast<size_t>(size));
  lastVideoMs_ = liveClockNowMs();
  bool restarted;
  {
    CriticalSectionScoped guard(videoLock_.get());
    restarted = restartedLocked(video_, timestamp);
  }
  if (restarted) restart(timestamp);
  if (clockBase_ == 0) {
    clockBase_ = liveClockNowMs();
    baseTimestamp_ = timestamp;
  }
  if (!picturesSeen_.exchange(true) && state_ == kPlaying) {
    firstPictureStamp_ = timestamp;
    firstPicturesLate_ = true;
  }
  CriticalSectionScoped guard(videoLock_.get());
  if (!awaitingKey_ && videoBytes_ + static_cast<size_t>(size) > kMaxVideoQueueBytes) {
    const size_t n = qor_media::DropAllQueued(&video_, &videoBytes_);
    droppedVideo_ += n;
    awaitingKey_ = true;
    WriteLogToFile("[Quv_AVCacher WARNING] %s video queue full (%zu bytes): %zu units dropped up to the next key "
                   "frame, %llu in all\n",
                   "vantor_rtc::Quv_AVCacher::pushVideoUnit", kMaxVideoQueueBytes, n,
                   static_cast<unsigned long long>(droppedVideo_.load()));
  }
  if (awaitingKey_) {
    // The parameter sets are kept aside and go in again before the key.
    if (type == 7 || type == 8) return;
    if (!IsKeyUnit(data, size)) {
      ++droppedVideo_;
      return;
    }
    awaitingKey_ = false;
    for (const std::string* set : {&sps_, &pps_}) {
      if (set->empty()) continue;
      video_.push_back(new PlyPacket(reinterpret_cast<const uint8_t*>(set->data()), static_cast<int>(set->size()),
                                     true, timestamp));
      videoBytes_ += set->size();
    }
  }
  video_.push_back(new PlyPacket(data, size, true, timestamp));
  videoBytes_ += static_cast<size_t>(size);
}

void Quv_AVCacher::dropQueuedVideo() {
  CriticalSectionScoped guard(videoLock_.get());
  if (video_.empty()) return;
  const size_t n = qor_media::DropAllQueued(&video_, &videoBytes_);
  awaitingKey_ = false;
  unshownVideo_ += n;
  WriteLogToFile("[Quv_AVCacher INFO] %s another sequence begins: %zu units never shown dropped\n",
                 "vantor_rtc::Quv_AVCacher::dropQueuedVideo", n);
}

void Quv_AVCacher::dropVideoAfter(uint32_t timestamp) {
  CriticalSectionScoped guard(videoLock_.get());
  const size_t n = qor_media::DropQueuedAfter(&video_, timestamp, &PlyPacket::size, &videoBytes_);
  if (n == 0) return;
  unshownVideo_ += n;
  WriteLogToFile("[Quv_AVCacher INFO] %s stream time re-based to %u: %zu units stamped after it dropped\n",
                 "vantor_rtc::Quv_AVCacher::dropVideoAfter", timestamp, n);
}

void Quv_AVCacher::dropAudioAfter(uint32_t timestamp) {
  if (decoder_ != nullptr && static_cast<int32_t>(lastDecodedStamp_ - timestamp) > 0) {
    // The decoder overlaps each frame with the one before: the next true
    // frame would be heard over the end of the lie's last.
    aac_dec_close(decoder_);
    decoder_ = nullptr;
    pcmFill_ = 0;
  }
  CriticalSectionScoped guard(audioLock_.get());
  const size_t n = qor_media::DropQueuedAfter(&audio_, timestamp, &PlyPacket::size, &audioBytes_);
  if (n == 0) return;
  // The PCM not yet cut is the end of the frame before, of the same lie.
  pcmFill_ = 0;
  unheardAudio_ += n;
  // The true sound comes on at its pace after what went: a queue left too
  // low to play on waits for as much as went, not for a network's underrun.
  if (state_ == kPlaying && SpanLocked(audio_) <= kPrebufferMs) {
    refillMs_ += static_cast<int>(n * kChunkMs);
  }
  WriteLogToFile("[Quv_AVCacher INFO] %s stream time re-based to %u: %zu chunks stamped after it dropped\n",
                 "vantor_rtc::Quv_AVCacher::dropAudioAfter", timestamp, n);
}

bool Quv_AVCacher::restartedLocked(const std::list<PlyPacket*>& queue, uint32_t timestamp) {
  return !queue.empty() && static_cast<int32_t>(queue.back()->timestamp - timestamp) > static_cast<int32_t>(kStreamRestartMs);
}

void Quv_AVCacher::restart(uint32_t timestamp) {
  WriteLogToFile("[Quv_AVCacher WARNING] %s stream time went back to %u: the queued media of the stream before goes\n",
                 "vantor_rtc::Quv_AVCacher::restart", timestamp);
  ++restarts_;
  dropAudio();
  startMeasured_ = false;
  {
    CriticalSectionScoped guard(videoLock_.get());
    qor_media::DropAllQueued(&video_, &videoBytes_);
  }
  holding_ = false;
  playClock_ = timestamp;
  baseTimestamp_ = timestamp;
  if (clockBase_ != 0) clockBase_ = liveClockNowMs();
}

void Quv_AVCacher::dropAudio() {
  CriticalSectionScoped guard(audioLock_.get());
  qor_media::DropAllQueued(&audio_, &audioBytes_);
}

void Quv_AVCacher::audioGone(uint32_t now) {
  WriteLogToFile("[Quv_AVCacher WARNING] %s no audio for %u ms, video plays on the wall clock\n",
                 "vantor_rtc::Quv_AVCacher::playProcess", now - lastAudioMs_.load());
  audioSeen_ = false;
  audioReturning_ = true;
  dropAudio();
  // The wall clock goes on from where the audio left the video.
  if (state_ != kPrebuffering) {
    baseTimestamp_ = playClock_.load();
    clockBase_ = now;
  }
}

void Quv_AVCacher::playProcess() {
  const uint32_t now = liveClockNowMs();
  stepMs_ = now;
  if (clockBase_ == 0) return;
  if (audioSeen_ && now - lastAudioMs_ >= kAudioGoneMs && now - lastVideoMs_ < kAudioGoneMs) audioGone(now);
  // A moment of sound that did not come again.
  if (audioReturning_ && now - lastAudioMs_ >= kAudioGoneMs && audioQueueLength() > 0) dropAudio();
  if (firstPicturesLate_.exchange(false)) waitForFirstPictures(now);
  const uint32_t base = clockBase_;
  switch (state_) {
    case kPrebuffering: {
      if (now - base < kPrebufferMs) return;
      bool audioEmpty = true;
      {
        CriticalSectionScoped guard(audioLock_.get());
        audioEmpty = audio_.empty();
        // As much audio as its arrival's jitter needs when pictures started
        // the clock: a queue of just the rebuffering threshold runs low at
        // the first late chunk, and the pictures stand still for a wait.
        if (!audioEmpty && SpanLocked(audio_) > kPrebufferMs && SpanLocked(audio_) >= startNeedMs_) {
          state_ = kPlaying;
          playClock_ = audio_.front()->timestamp;
          audioOn_ = true;
        }
      }
      if ((audioEmpty || audioReturning_) && now - base >= kVideoOnlyStartMs) {
        CriticalSectionScoped guard(videoLock_.get());
        if (!video_.empty()) {
          state_ = kPlaying;
          playClock_ = video_.front()->timestamp;
          audioOn_ = true;
        }
      }
      return;
    }
    case kPlaying: {
      if (holdForPictures(now)) return;
      uint32_t span = 0;
      bool audioEmpty = true;
      {
        CriticalSectionScoped guard(audioLock_.get());
        span = SpanLocked(audio_);
        audioEmpty = audio_.empty();
      }
      const bool pictures = videoQueueLength() > 0;
      if (audioSeen_ && pictures && audioEmpty && now - lastAudioMs_ >= kPrebufferMs) {
        // The audio stopped coming and ran dry while pictures come: they keep
        // their pace on the wall clock from the chunk last played; the audio
        // joins it again.
        baseTimestamp_ = playClock_.load();
        const uint32_t taken = lastChunkMs_;
        clockBase_ = taken != 0 && static_cast<int32_t>(now - taken) >= 0 ? taken : now;
        // The clock first: the device reads it once it sees the flags.
        audioSeen_ = false;
        bridged_ = true;
        audioReturning_ = true;
      }
      const uint32_t playBase = clockBase_;
      uint32_t clock = playClock_;
      if (!audioSeen_) {
        span = 0;
        CriticalSectionScoped guard(videoLock_.get());
        if (!video_.empty()) {
          span = SpanLocked(video_);
          clock = baseTimestamp_ + (now - playBase);
        }
      }
      releaseDue(clock);
      // While pictures are queued, the last of audio that stopped coming
      // plays out, and after it the pictures on the wall clock.
      const bool playingOut =
          pictures && (audioSeen_ ? !audioEmpty && now - lastAudioMs_ >= kPrebufferMs : bridged_.load());
      const int refill = refillMs_.exchange(0);
      if (span <= kPrebufferMs && !playingOut) {
        audioOn_ = false;
        state_ = kRebuffering;
        rebufferAtMs_ = now;
        rebufferClock_ = clock;
        heldClock_ = clock;
        const int multiplier = multiplier_;
        multiplierBefore_ = multiplier;
        if (refill > 0) {
          // A drop ran it low, not the network: the wait stands in for the
          // sound that went.
          wait_ = std::clamp(refill, static_cast<int>(kPrebufferMs), multiplier * kWaitUnitMs);
        } else {
          wait_ = multiplier * kWaitUnitMs;
          if (multiplier < kMaxMultiplier) multiplier_ = multiplier * 2;
        }
        deadline_ = liveClockNowMs() + static_cast<uint32_t>(wait_);
      }
      return;
    }
    case kRebuffering: {
      if (audioSeen_ && awaitAudio(now)) return;
      if (static_cast<int32_t>(now - deadline_) < 0) return;
      uint32_t span = 0;
      {
        CriticalSectionScoped guard(audioLock_.get());
        span = SpanLocked(audio_);
      }
      if (!audioSeen_) {
        CriticalSectionScoped guard(videoLock_.get());
        span = SpanLocked(video_);
      }
      const int wait = wait_;
      if (span >= static_cast<uint32_t>(wait - static_cast<int>(kPrebufferMs))) {
        state_ = kPlaying;
        if (multiplier_ == kMaxMultiplier) multiplier_ = kMaxMultiplier / 2;
        audioOn_ = true;
      } else {
        deadline_ = liveClockNowMs() + static_cast<uint32_t>(wait);
      }
      // Without audio the waiting time does not count as played time.
      if (!audioSeen_) clockBase_ = base + static_cast<uint32_t>(wait);
      return;
    }
    default:
      return;
  }
}

void Quv_AVCacher::releaseDue(uint32_t clock) {
  PlyPacket* unit = nullptr;
  {
    CriticalSectionScoped guard(videoLock_.get());
    // Stamps modulo 2^32, as they come on the wire.
    if (!video_.empty() && static_cast<int32_t>(video_.front()->timestamp - clock) <= 0) {
      unit = video_.front();
      video_.pop_front();
      videoBytes_ -= static_cast<size_t>(unit->size);
    }
  }
  if (unit == nullptr) return;
  releasedLateMs_ = static_cast<int32_t>(clock - unit->timestamp) + static_cast<int32_t>(liveClockNowMs() - stepMs_);
  if (Quv_ReceiverCallback* receiver = receiver_; receiver != nullptr) {
    receiver->onAvcDataComing(unit->data, unit->size, unit->timestamp);
  }
  delete unit;
}

void Quv_AVCacher::waitForFirstPictures(uint32_t now) {
  const uint32_t clock = playClock_;
  const int32_t gap = static_cast<int32_t>(clock - firstPictureStamp_);
  // Only sound that is the clock, and pictures behind what it played.
  if (state_ != kPlaying || !audioSeen_ || audioReturning_ || gap <= 0 || pictureWaitMaxMs_ == 0) return;
  holdAtMs_ = now;
  holdForMs_ = std::min<uint32_t>(static_cast<uint32_t>(gap), pictureWaitMaxMs_);
  holdFromStamp_ = firstPictureStamp_;
  holding_ = true;
  WriteLogToFile("[Quv_AVCacher INFO] %s the first pictures come %d ms behind the sound: it waits for them, at most "
                 "%u ms\n",
                 "vantor_rtc::Quv_AVCacher::playProcess", gap, holdForMs_);
}

bool Quv_AVCacher::holdForPictures(uint32_t now) {
  if (!holding_) return false;
  const uint32_t held = now - holdAtMs_;
  bool caughtUp = false;
  {
    CriticalSectionScoped guard(videoLock_.get());
    caughtUp = !video_.empty() && static_cast<int32_t>(video_.back()->timestamp - playClock_) >= 0;
  }
  if (caughtUp || held >= holdForMs_ || !audioSeen_) {
    holding_ = false;
    WriteLogToFile("[Quv_AVCacher INFO] %s the sound waited %u ms for the pictures\n",
                   "vantor_rtc::Quv_AVCacher::playProcess", held);
    return false;
  }
  // Meanwhile the pictures keep their pace from the first.
  releaseDue(holdFromStamp_ + held);
  return true;
}

bool Quv_AVCacher::awaitAudio(uint32_t now) {
  if (videoQueueLength() == 0) return false;
  const uint32_t quiet = now - lastAudioMs_;
  const uint32_t lastVideo = lastVideoMs_;
  const bool picturesCome = static_cast<int32_t>(lastVideo - lastAudioMs_) > 0 && now - lastVideo < kPrebufferMs;
  if (quiet >= kPrebufferMs && picturesCome) {
    // The audio stopped coming, it was not late: the pictures go on at
    // their pace on the wall clock from where they stand (a wait that held
    // them is not caught up in a burst), and the audio joins that clock
    // when it comes again.
    WriteLogToFile("[Quv_AVCacher INFO] %s no audio for %u ms while pictures come, they play on the wall clock\n",
                   "vantor_rtc::Quv_AVCacher::playProcess", quiet);
    baseTimestamp_ = heldClock_;
    clockBase_ = now;
    multiplier_ = multiplierBefore_;
    audioSeen_ = false;
    bridged_ = true;
    audioReturning_ = true;
    state_ = kPlaying;
    audioOn_ = true;
    return true;
  }
  // Until it shows whether the audio is late or has stopped, the pictures
  // keep their pace; audio that comes in the wait holds them as ever.
  if (static_cast<int32_t>(lastAudioMs_ - rebufferAtMs_) <= 0 && quiet < kPrebufferMs) {
    heldClock_ = rebufferClock_ + (now - rebufferAtMs_);
    releaseDue(heldClock_);
  }
  return false;
}

int32_t Quv_AVCacher::NeedMorePlayData(uint32_t count, uint8_t channels, uint32_t samplesPerSec, int16_t* samples,
                                       uint32_t& countOut) {
  PlyPacket* chunk = nullptr;
  if (audioOn_ && !holding_) {
    CriticalSectionScoped guard(audioLock_.get());
    if (audioReturning_ && state_ == kPlaying) {
      // The audio comes again where the wall clock stands: what it has
      // passed goes, what is ahead waits for it.
      const uint32_t clock = baseTimestamp_ + (liveClockNowMs() - clockBase_);
      while (audio_.size() >= 2 && static_cast<int32_t>((*std::next(audio_.begin()))->timestamp - clock) <= 0) {
        audioBytes_ -= static_cast<size_t>(audio_.front()->size);
        delete audio_.front();
        audio_.pop_front();
      }
      if (!audio_.empty() && static_cast<int32_t>(audio_.front()->timestamp - clock) <= 0) {
        playClock_ = audio_.front()->timestamp;
        audioReturning_ = false;
        bridged_ = false;
        audioSeen_ = true;
      }
    }
    if (!audioReturning_ && !audio_.empty()) {
      WriteLogToFile("Quv_AVCacher INFO] %s , lst_audio_buffer_ size:%d\n",
                     "vantor_rtc::Quv_AVCacher::NeedMorePlayData", static_cast<int>(audio_.size()));
      chunk = audio_.front();
      audio_.pop_front();
      audioBytes_ -= static_cast<size_t>(chunk->size);
      playClock_ = chunk->timestamp;
      lastChunkMs_ = liveClockNowMs();
    }
  }
  const size_t capacity = static_cast<size_t>(count) * (channels > 0 ? channels : 1);
  if (chunk != nullptr && channels > 0) {
    int16_t resampled[kMaxResampled];
    size_t n = 0;
    if (resampler_.ResetIfNeeded(static_cast<int>(decoderRate_ * decoderChannels_),
                                 static_cast<int>(samplesPerSec * channels), 1) == 0 &&
        resampler_.Push(reinterpret_cast<const int16_t*>(chunk->data), static_cast<size_t>(chunk->size) / 2,
                        resampled, kMaxResampled, n) == 0) {
      n = std::min(n, capacity);
      std::memcpy(samples, resampled, n * 2);
      countOut = static_cast<uint32_t>(n / channels);
    }
    delete chunk;
    return 0;
  }
  delete chunk;
  const size_t n = std::min<size_t>(samplesPerSec / 100, count);
  if (n > 0) {
    std::memset(samples, 0, n * 2 * (channels > 0 ? channels : 1));
    countOut = static_cast<uint32_t>(n);
  }
  return 0;
}

size_t Quv_AVCacher::audioQueueLength() {
  CriticalSectionScoped guard(audioLock_.get());
  return audio_.size();
}

size_t Quv_AVCacher::videoQueueLength() {
  CriticalSectionScoped guard(videoLock_.get());
  return video_.size();
}

size_t Quv_AVCacher::videoQueueBytes() {
  CriticalSectionScoped guard(videoLock_.get());
  return videoBytes_;
}

}  // namespace vantor_rtc

namespace vantor_rtc {

std::vector<uint32_t> Quv_AVCacher::audioTimestamps() {
  CriticalSectionScoped guard(audioLock_.get());
  std::vector<uint32_t> out;
  for (const PlyPacket* p : audio_) out.push_back(p->timestamp);
  return out;
}

}  // namespace vantor_rtc
