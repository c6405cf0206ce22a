/*
 * Queues received pictures and sound, and plays them out in step. GetAudio hands out sound and
 * sets audioClock_ to the stamp of the packet taken; Tick paces the pictures against that clock
 * and passes them to the callback. Tick moves between first filling (state 0), playing (1) and
 * re-buffering (2). Without sound, the clock runs on from baseTimestamp_ by the time since
 * baseTime_. Each queue has its own lock, and the packets in it belong to the buffer.
 */
#include "plybuffer.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <iterator>

#include "queued_video.h"
#include "rtmp_kit_log.h"

namespace vantor_live_kit {

// Copies the bytes, taking a negative length as 0. Video gets kVideoPaddingBytes zero bytes behind
// its data, not counted in length, so a reader that runs past the end by up to that many stays
// inside the allocation.
PlyPacket::PlyPacket(const char* src, int len, bool video, uint32_t ts, int64_t sync)
    : data(nullptr), length(len < 0 ? 0 : len), isVideo(video), timestamp(ts), syncTimestamp(sync) {
  const size_t spare = video ? kVideoPaddingBytes : 0;
  data = new char[length + spare];
  if (length > 0) memcpy(data, src, length);
  if (spare > 0) memset(data + length, 0, spare);
}

PlyPacket::~PlyPacket() { delete[] data; }

PlyBuffer::PlyBuffer(PlyBufferCallback* callback, vantor_live_rtc::Thread* thread, PlyClock clock)
    : callback_(callback), thread_(thread), clock_(clock) {
  if (thread_ != nullptr) thread_->PostDelayed(kPlyBufferFirstTickMs, this, kPlyBufferTickMessage);
}

PlyBuffer::~PlyBuffer() { Clear(); }

namespace {

// Expects four bytes before the NAL header, whose low five bits are the type: 0x67 & 0x1F is 7, a
// sequence parameter set.
bool StartsWithSps(const PlyPacket* p) { return p->length > 4 && (p->data[4] & 0x1F) == 7; }

}  // namespace

int64_t PlyBuffer::Now() const {
  if (clock_ != nullptr) return clock_();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

size_t PlyBuffer::audioCount() {
  std::lock_guard<std::mutex> guard(audioLock_);
  return audio_.size();
}

size_t PlyBuffer::videoCount() {
  std::lock_guard<std::mutex> guard(videoLock_);
  return video_.size();
}

size_t PlyBuffer::videoBytes() {
  std::lock_guard<std::mutex> guard(videoLock_);
  return videoBytes_;
}

void PlyBuffer::AddVideo(const char* data, int length, unsigned timestamp) {
  // Zero means that no packet has come yet; Tick does nothing until this is set.
  if (baseTime_.load() == 0) {
    baseTime_ = Now();
    baseTimestamp_ = timestamp;
  }
  if (lastVideoTimestamp_.load() == 0) lastVideoTimestamp_ = timestamp;
  lastVideoAdd_ = Now();
  bool restarted;
  {
    std::lock_guard<std::mutex> guard(videoLock_);
    restarted = RestartedLocked(video_, timestamp);
  }
  // Called with the lock released, because Restart goes through Clear, which takes both locks
  // itself.
  if (restarted) Restart(timestamp);
  auto* packet = new PlyPacket(data, length, true, timestamp, 0);
  std::lock_guard<std::mutex> guard(videoLock_);
  // Later pictures may refer to the dropped ones, so after an overflow the queue takes nothing
  // until a packet that starts with an SPS. The packet that caused the overflow goes through the
  // same test, so a key frame is kept even then.
  if (!awaitingKey_ && videoBytes_ + static_cast<size_t>(packet->length) > kMaxVideoQueueBytes) {
    const size_t dropped = qor_media::DropAllQueued(&video_, &videoBytes_);
    droppedVideo_ += dropped;
    awaitingKey_ = true;
    LIVE_LOG(LS_WARNING) << "H264 sync queue beyond " << kMaxVideoQueueBytes << " bytes: " << dropped
                         << " frames dropped up to the next key frame, " << droppedVideo_.load() << " in all";
  }
  if (awaitingKey_) {
    if (!StartsWithSps(packet)) {
      ++droppedVideo_;
      delete packet;
      return;
    }
    awaitingKey_ = false;
  }
  video_.push_back(packet);
  videoBytes_ += static_cast<size_t>(packet->length);
  const size_t n = video_.size();
  if (n > 150 && n % 15 == 0) LIVE_LOG(LS_WARNING) << "H264 sync queue too large, have " << n << "+ frames";
  LIVE_LOG(LS_VERBOSE) << "Add h264 data to cache, length: " << length << " ts: " << timestamp
                       << " buffer size: " << n;
}

void PlyBuffer::DropQueuedVideo() {
  std::lock_guard<std::mutex> guard(videoLock_);
  // While a key frame is awaited the queue is empty, so this return leaves that wait in force.
  if (video_.empty()) return;
  const size_t n = qor_media::DropAllQueued(&video_, &videoBytes_);
  awaitingKey_ = false;
  unshownVideo_ += n;
  LIVE_LOG(LS_INFO) << "another sequence of pictures begins: " << n << " queued frames dropped";
}

// Packets left at the tail with stamps later than the new ones could make RestartedLocked see a
// restart and clear both queues.
void PlyBuffer::DropVideoAfter(unsigned timestamp) {
  std::lock_guard<std::mutex> guard(videoLock_);
  const size_t n = qor_media::DropQueuedAfter(&video_, timestamp, &PlyPacket::length, &videoBytes_);
  if (n == 0) return;
  unshownVideo_ += n;
  LIVE_LOG(LS_INFO) << "stream time re-based to " << timestamp << ": " << n << " queued frames stamped after it dropped";
}

size_t PlyBuffer::DropAudioAfter(unsigned timestamp) {
  std::lock_guard<std::mutex> guard(audioLock_);
  const size_t n = qor_media::DropQueuedAfter(&audio_, timestamp, &PlyPacket::length, &audioBytes_);
  if (n == 0) return 0;
  unheardAudio_ += n;
  LIVE_LOG(LS_INFO) << "stream time re-based to " << timestamp << ": " << n
                    << " queued pcm packets stamped after it dropped";
  return n;
}

void PlyBuffer::AddAudio(const char* data, int length, unsigned timestamp, long long syncTimestamp) {
  LIVE_LOG(LS_VERBOSE) << "Add pcm data to cache, length: " << length << "ts: " << timestamp;
  if (baseTime_.load() == 0) {
    baseTime_ = Now();
    baseTimestamp_ = timestamp;
  }
  lastAudioAdd_ = Now();
  bool restarted;
  {
    std::lock_guard<std::mutex> guard(audioLock_);
    restarted = RestartedLocked(audio_, timestamp);
  }
  if (restarted) Restart(timestamp);
  auto* packet = new PlyPacket(data, length, false, timestamp, syncTimestamp);
  std::lock_guard<std::mutex> guard(audioLock_);
  audio_.push_back(packet);
  audioBytes_ += static_cast<size_t>(packet->length);
  // PCM packets do not depend on one another, so the oldest go one by one; the newest stays even
  // if it alone is over the limit.
  while (audioBytes_ > kMaxAudioQueueBytes && audio_.size() > 1) {
    audioBytes_ -= static_cast<size_t>(audio_.front()->length);
    delete audio_.front();
    audio_.pop_front();
  }
}

// Returns the bytes copied, or 0 when there is nothing to play yet. The caller's buffer must have
// room for the longest packet added, as no size is passed.
int PlyBuffer::GetAudio(char* buffer, long long* syncTimestamp) {
  std::lock_guard<std::mutex> guard(audioLock_);
  if (bridging_.load()) {
    const auto clock = static_cast<uint32_t>(baseTimestamp_.load() + (Now() - baseTime_.load()));
    // Skips sound that the wall clock has already passed. With the clock at 1000 and stamps 960,
    // 980, 1000 and 1020, the first two go and 1000 is played. A head still in the future keeps
    // the bridge up and gives 0.
    while (audio_.size() >= 2 && static_cast<int32_t>((*std::next(audio_.begin()))->timestamp - clock) <= 0) {
      audioBytes_ -= static_cast<size_t>(audio_.front()->length);
      delete audio_.front();
      audio_.pop_front();
    }
    if (audio_.empty() || static_cast<int32_t>(audio_.front()->timestamp - clock) > 0) return 0;
    bridging_ = false;
  }
  if (audio_.empty()) return 0;
  lastAudioTaken_ = Now();
  PlyPacket* head = audio_.front();
  audio_.pop_front();
  audioBytes_ -= static_cast<size_t>(head->length);
  audioClock_ = head->timestamp;
  if (syncTimestamp != nullptr) *syncTimestamp = head->syncTimestamp;
  const int length = head->length;
  memcpy(buffer, head->data, length);
  delete head;
  return length;
}

// Takes the locks one after the other, so it must be called with neither held. The play state and
// the clocks stay as they are.
void PlyBuffer::Clear() {
  LIVE_LOG(LS_INFO) << "PlyBuffer: clear play buffer.";
  {
    std::lock_guard<std::mutex> guard(audioLock_);
    for (PlyPacket* p : audio_) delete p;
    audio_.clear();
    audioBytes_ = 0;
  }
  std::lock_guard<std::mutex> guard(videoLock_);
  for (PlyPacket* p : video_) delete p;
  video_.clear();
  videoBytes_ = 0;
}

// The caller holds the queue's lock. The signed difference survives the 32-bit wrap: from
// 0xFFFFFFF0 to 0x10 it is -32, so no restart. Small steps back, up to kStreamRestartMs, are taken
// as reordering, and an empty queue reports none.
bool PlyBuffer::RestartedLocked(const std::list<PlyPacket*>& queue, uint32_t timestamp) {
  return !queue.empty() && static_cast<int32_t>(queue.back()->timestamp - timestamp) > kStreamRestartMs;
}

void PlyBuffer::Restart(uint32_t timestamp) {
  LIVE_LOG(LS_WARNING) << "stream time went back to " << timestamp << ", the queued packets of the stream before go.";
  ++restarts_;
  Clear();
  // The new stream starts from its own sound.
  bridging_ = false;
  soundClocked_ = false;
  baseTime_ = Now();
  baseTimestamp_ = timestamp;
  audioClock_ = timestamp;
  lastVideoTimestamp_ = timestamp;
}

void PlyBuffer::AudioGone(int64_t now) {
  size_t dropped = 0;
  {
    std::lock_guard<std::mutex> guard(audioLock_);
    dropped = audio_.size();
    for (PlyPacket* p : audio_) delete p;
    audio_.clear();
    audioBytes_ = 0;
  }
  LIVE_LOG(LS_WARNING) << "no pcm data for " << now - lastAudioAdd_.load() << " ms, " << dropped
                       << " pcm packets dropped, video plays on the wall clock";
  // Already on the wall clock since the sound ran dry.
  if (bridging_.load()) {
    // Zero disarms the check in Tick until AddAudio sets a time again.
    lastAudioAdd_ = 0;
    return;
  }
  // The wall clock goes on from where the audio left the video.
  int64_t position = audioClock_.load();
  // Before playback starts audioClock_ has no position to go on from, so the first queued picture
  // gives it.
  if (state_.load() == 0) {
    std::lock_guard<std::mutex> guard(videoLock_);
    if (!video_.empty()) position = video_.front()->timestamp;
  }
  baseTimestamp_ = position;
  baseTime_ = now;
  lastAudioAdd_ = 0;
}

void PlyBuffer::OnMessage(vantor_live_rtc::Message* msg) {
  if (msg->message_id != kPlyBufferTickMessage) return;
  Tick();
  if (thread_ != nullptr) thread_->PostDelayed(kPlyBufferRepostMs, this, kPlyBufferTickMessage);
}

// Returns the wait before the next picture, given its nominal interval e. For e = 66 the threshold
// is 66: a picture 80 ms behind the sound gets 0, one 80 ms ahead gets 132, and one 50 ms ahead
// keeps 66. For e = 150 the threshold is 100, and 120 ms ahead gives 270. Differences of
// kMaxVideoStepMs or more are left uncorrected.
int PlyBuffer::AdjustInterval(int e, uint32_t videoTimestamp) {
  // Stamps are taken modulo 2^32, as they come on the wire.
  const double diff = static_cast<int32_t>(videoTimestamp - static_cast<uint32_t>(audioClock_.load()));
  LIVE_LOG(LS_VERBOSE) << "vts - ats diff: " << diff;
  const double threshold = std::max(40, std::min(100, e));
  double result = e;
  if (std::fabs(diff) < kMaxVideoStepMs) {
    if (diff <= -threshold) {
      result = std::max(0.0, e + diff);
    } else if (diff >= threshold) {
      result = e > 100 ? e + diff : 2.0 * e;
    }
  }
  return static_cast<int>(result);
}

void PlyBuffer::Tick() {
  if (baseTime_.load() == 0) return;
  const int64_t now = Now();
  const int64_t lastAudio = lastAudioAdd_.load();
  // Sound counts as gone only while pictures still arrive; if both have stopped, the queues are
  // left alone.
  if (lastAudio != 0 && now - lastAudio >= kAudioGoneMs && now - lastVideoAdd_.load() < kAudioGoneMs) AudioGone(now);
  const int state = state_.load();
  if (state == 0) {
    // Lock order: audio, then video.
    std::lock_guard<std::mutex> audioGuard(audioLock_);
    if (!audio_.empty()) {
      // Once any sound is queued, playback waits for enough of it; a picture alone starts playback
      // only when the audio queue is empty.
      if (static_cast<int64_t>(audio_.size()) * kPcmPacketMs > kCacheReadyMs) {
        state_ = 1;
        soundClocked_ = true;
        audioClock_ = audio_.front()->timestamp;
        // Called with audioLock_ held, so the callback must not call back into methods that take
        // it. The same goes for videoLock_ in OnVideoPacket.
        callback_->OnCacheReady();
      }
    } else {
      std::lock_guard<std::mutex> videoGuard(videoLock_);
      if (!video_.empty()) {
        state_ = 1;
        audioClock_ = video_.front()->timestamp;
        callback_->OnCacheReady();
      }
    }
  } else if (state == 1) {
    if (nextVideoDue_ == 0) nextVideoDue_ = now;
    {
      std::lock_guard<std::mutex> videoGuard(videoLock_);
      if (video_.empty()) {
        // Pictures that come again are shown at their time on the sound's clock.
        if (soundClocked_.load()) videoResync_ = true;
      } else if (videoResync_ &&
                 static_cast<int32_t>(video_.front()->timestamp - static_cast<uint32_t>(audioClock_.load())) >=
                     kMaxVideoStepMs) {
        // Too far ahead of the sound to be in step with it: paced as ever.
        videoResync_ = false;
      } else if (videoResync_) {
        PlyPacket* head = video_.front();
        const int64_t t = Now();
        // The picture is held until the sound reaches its stamp, and pacing then starts afresh
        // from that moment.
        if (static_cast<int32_t>(head->timestamp - static_cast<uint32_t>(audioClock_.load())) <= 0) {
          lastVideoTimestamp_ = head->timestamp;
          video_.pop_front();
          videoBytes_ -= static_cast<size_t>(head->length);
          if (!callback_->OnVideoPacket(head)) delete head;
          nextVideoDue_ = t;
          videoResync_ = false;
          recomputeInterval_ = true;
        }
      } else {
        PlyPacket* head = video_.front();
        if (recomputeInterval_) {
          // A step that is zero, backwards or too long says nothing useful about the frame rate,
          // so the default stands in.
          const int64_t step = static_cast<int32_t>(head->timestamp - lastVideoTimestamp_.load());
          int e = static_cast<int>(step);
          if (step <= 0 || step > kMaxVideoStepMs) {
            e = kDefaultVideoStepMs;
            LIVE_LOG(LS_WARNING) << "video pts interval > " << kMaxVideoStepMs;
          }
          videoInterval_ = AdjustInterval(e, head->timestamp);
          recomputeInterval_ = false;
        }
        const int64_t t = Now();
        if (t >= nextVideoDue_ + videoInterval_) {
          lastVideoTimestamp_ = head->timestamp;
          video_.pop_front();
          videoBytes_ -= static_cast<size_t>(head->length);
          // A true result hands the packet to the callback; otherwise it is freed here.
          if (!callback_->OnVideoPacket(head)) delete head;
          // Advancing by the interval and not to t keeps tick lateness from adding up: due at 1000
          // with an interval of 40, a picture shown at 1045 still leaves 1040 as the next base.
          // Beyond kLateVideoMs the base jumps to t, so the backlog is not played in a burst.
          nextVideoDue_ += videoInterval_;
          if (videoInterval_ > 0 && t - nextVideoDue_ > kLateVideoMs) nextVideoDue_ = t;
          recomputeInterval_ = true;
        }
      }
    }
    // Queued sound counts as nothing while bridging, since GetAudio is still holding it back; the
    // pictures then measure the cache.
    int64_t cache = bridging_.load() ? 0 : static_cast<int64_t>(audioCount()) * kPcmPacketMs;
    {
      std::lock_guard<std::mutex> videoGuard(videoLock_);
      const int64_t pictures = static_cast<int64_t>(video_.size()) * kVideoUnitMs;
      // Sound that still comes, however slowly, re-buffers as ever.
      const bool soundStopped = soundClocked_.load() && now - lastAudioAdd_.load() >= kSoundStoppedMs;
      if (cache > 0 && cache <= kStartCacheMs && pictures > 0 && soundStopped) {
        // The last of the sound plays out; the pictures go on past it.
        cache = pictures;
      } else if (cache == 0 && pictures > 0) {
        if (soundStopped && !bridging_.load()) {
          // The sound ran dry: the clock goes on from its last packet.
          baseTimestamp_ = audioClock_.load();
          baseTime_ = lastAudioTaken_.load();
          bridging_ = true;
        }
        cache = pictures;
        // If the last sound was stamped 8000 and taken at 30000, the clock reads 8060 at 30060.
        audioClock_ = baseTimestamp_.load() + (now - baseTime_.load());
      }
    }
    if (cache <= kStartCacheMs) {
      callback_->OnStartCache();
      rebufferStart_ = now;
      state_ = 2;
    }
    cacheMs_ = cache;
  } else if (state == 2) {
    int64_t cache = static_cast<int64_t>(audioCount()) * kPcmPacketMs;
    if (cache == 0) cache = static_cast<int64_t>(videoCount()) * kVideoUnitMs;
    // Both the amount queued and the time spent waiting must reach the limit, so a sudden burst
    // does not end the pause early.
    if (cache >= kCacheReadyMs && now - rebufferStart_ >= kCacheReadyMs) {
      state_ = 1;
      if (static_cast<int64_t>(audioCount()) * kPcmPacketMs >= kCacheReadyMs) soundClocked_ = true;
      callback_->OnCacheReady();
    }
    // Moving the base along with the ticks holds back the wall clock's stream position while
    // nothing plays.
    baseTime_ += tickMs_;
    cacheMs_ = cache;
  }
}

}  // namespace vantor_live_kit
