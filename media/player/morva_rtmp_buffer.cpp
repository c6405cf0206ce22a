/*
 * Queues decoded sound and H.264 access units and releases the pictures in time with the sound.
 * GetAudio hands out one packet per pull and notes its timestamp; Run, on the buffer's own thread,
 * passes a picture to the callback once that stamp has reached it. When the sound stops while
 * pictures still come, Run counts on from the last position by elapsed time until sound returns.
 * Each queue has its own lock and the two are not held together, so a function that needs both
 * takes one after the other.
 */
#include "morva_rtmp_buffer.h"

#include <chrono>
#include <cstring>
#include <iterator>
#include <thread>
#include <vector>

#include "queued_video.h"
#include "webrtc/morva_logging.h"

namespace morva_media_kit {
namespace {

// A steady clock, so setting the system time does not disturb the pacing. These values are for
// differences only, and fields that hold them use 0 for "not yet".
uint64_t NowMs() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

// A unit begins with the start code 00 00 01 or 00 00 00 01, so a 1 in the third byte puts the NAL
// header at index 3, otherwise at 4; hence the minimum of 5 bytes. The low five bits are the NAL
// type and 7 is an SPS: 0x67 & 0x1F = 7.
bool StartsWithSps(const PlyPacket* p) {
  if (p->data == nullptr || p->length < 5) return false;
  const int offset = p->data[2] == 1 ? 3 : 4;
  return (p->data[offset] & 0x1F) == 7;
}

}  // namespace

// Copies the bytes. With none to copy, only the two times change and data stays as it was, so
// readers have to check data for null. The eight zero bytes after a padded packet are not counted
// in length.
void PlyPacket::SetData(const uint8_t* bytes, int len, int32_t ts, uint64_t sync) {
  timestamp = ts;
  syncTime = sync;
  if (len <= 0 || bytes == nullptr) return;
  delete[] data;
  data = new uint8_t[len + (padded_ ? 8 : 0)];
  memcpy(data, bytes, len);
  if (padded_) memset(data + len, 0, 8);
  length = len;
}

// The thread runs from here on but releases nothing before the first packet has set startTime_.
// The callback pointer is kept, so its object has to outlive this buffer.
MorvaRtmpBuffer::MorvaRtmpBuffer(int playerId, PlyBufferCallback* callback)
    : playerId_(playerId), callback_(callback) {
  SetName("rtmp_buffer");
  morva_rtc::Thread::Start();
}

// The flag ends the loop in Run and Stop ends the thread before the packets are freed, as Run may
// be holding the head of the video queue.
MorvaRtmpBuffer::~MorvaRtmpBuffer() {
  running_ = false;
  morva_rtc::Thread::Stop();
  MORVA_LOG(LS_INFO, playerId_) << "MorvaRtmpBuffer: clear play buffer.";
  {
    std::lock_guard<std::mutex> guard(audioLock_);
    for (PlyPacket* p : audio_) delete p;
    audio_.clear();
  }
  std::lock_guard<std::mutex> guard(videoLock_);
  for (PlyPacket* p : video_) delete p;
  video_.clear();
}

size_t MorvaRtmpBuffer::audioCount() {
  std::lock_guard<std::mutex> guard(audioLock_);
  return audio_.size();
}

size_t MorvaRtmpBuffer::videoCount() {
  std::lock_guard<std::mutex> guard(videoLock_);
  return video_.size();
}

size_t MorvaRtmpBuffer::videoBytes() {
  std::lock_guard<std::mutex> guard(videoLock_);
  return videoBytes_;
}

// Call with the queue's lock held. True when the stamp lies more than kRtmpStreamRestartMs behind
// the newest queued one; an empty queue has nothing to go back from. Read as unsigned and compared
// in 64 bits, stamps above 2^31 stay large and the sum cannot wrap.
bool MorvaRtmpBuffer::RestartedLocked(const std::deque<PlyPacket*>& queue, int32_t timestamp) {
  return !queue.empty() &&
         static_cast<int64_t>(static_cast<uint32_t>(timestamp)) + kRtmpStreamRestartMs <
             static_cast<int64_t>(static_cast<uint32_t>(queue.back()->timestamp));
}

// Call with neither lock held, as it takes both in turn. Both queues go, whichever of them saw the
// jump, because their stamps belong to the old time. The played position returns to 0: left at the
// old, higher value, it would release every new picture at once.
void MorvaRtmpBuffer::Restart(int32_t timestamp) {
  MORVA_LOG_CODE(LS_WARNING, playerId_, 2000001)
      << "stream time went back to " << static_cast<uint32_t>(timestamp) << ", the queued packets go.";
  {
    std::lock_guard<std::mutex> guard(audioLock_);
    for (PlyPacket* p : audio_) delete p;
    audio_.clear();
    cacheLength_ = 0;
  }
  std::lock_guard<std::mutex> guard(videoLock_);
  for (PlyPacket* p : video_) delete p;
  video_.clear();
  videoBytes_ = 0;
  lastPlayedTimestamp_ = 0;
  bridging_ = false;
}

// Sets the time only while it is still 0. That is enough to end VideoWithoutAudioMs, and later
// calls do not pass for fresh sound in Run.
void MorvaRtmpBuffer::NoteAudioFrame() {
  uint64_t none = 0;
  lastAudioMs_.compare_exchange_strong(none, NowMs());
}

void MorvaRtmpBuffer::AddAudio(const uint8_t* bytes, int length, int sampleRate, int channels, int32_t timestamp,
                               uint64_t syncTime) {
  AddAudio(bytes, length, sampleRate, channels, timestamp, syncTime, timestamp);
}

// `timestamp` is what the pictures are paced by, while `soundTimestamp` is kept for DropAudioAfter
// to judge the packet by. The first packet of either kind sets startTime_, without which Run
// releases nothing.
void MorvaRtmpBuffer::AddAudio(const uint8_t* bytes, int length, int sampleRate, int channels, int32_t timestamp,
                               uint64_t syncTime, int32_t soundTimestamp) {
  if (startTime_.load() == 0) {
    startTime_ = NowMs();
    firstTimestamp_ = static_cast<uint64_t>(timestamp);
  }
  pcmRate_ = sampleRate;
  pcmChannels_ = channels;
  audioSeen_ = true;
  lastAudioMs_ = NowMs();
  bool restarted;
  {
    std::lock_guard<std::mutex> guard(audioLock_);
    restarted = RestartedLocked(audio_, timestamp);
  }
  // Outside the lock, since Restart takes the audio lock itself.
  if (restarted) Restart(timestamp);
  auto* packet = new PlyPacket(false);
  packet->SetData(bytes, length, timestamp, syncTime);
  packet->soundTimestamp = soundTimestamp;
  size_t n;
  {
    std::lock_guard<std::mutex> guard(audioLock_);
    audio_.push_back(packet);
    if (audio_.size() > kRtmpMaxAudioPackets) {
      // Nobody pulls: the oldest packet goes instead of the memory.
      delete audio_.front();
      audio_.pop_front();
      MORVA_LOG_CODE(LS_WARNING, playerId_, 2000001) << "audio queue full, the oldest pcm packet dropped.";
    }
    n = audio_.size();
    // The length is the number of packets times their nominal duration; the bytes in them do not
    // matter.
    const int cache = static_cast<int>(n) * kRtmpPcmPacketMs;
    cacheLength_ = cache;
    // Sound that comes again while the pictures run on the wall clock
    // joins that clock; it is no underrun.
    if (cache <= kRtmpUnderrunMs && filled_.load() != 0 && !bridging_.load()) {
      filled_ = 0;
      if (++underruns_ >= 2) {
        if (threshold_.load() < 5000) threshold_ += kRtmpThresholdStepMs;
        underruns_ = 0;
      }
    }
    if (cache >= threshold_.load() && filled_.load() != 1) filled_ = 1;
    if (!videoSeen_.load() && cache > kRtmpAudioWarnMs) {
      MORVA_LOG_CODE(LS_WARNING, playerId_, 2000001) << "audio pc queue too large, len: " << cache;
    }
  }
  MORVA_LOG(LS_VERBOSE, playerId_) << "Add pcm data to cache, length: " << length << "ts: " << timestamp
                                   << "audio queue size: " << n;
}

// The difference is taken unsigned and read as signed, so the order holds across the 32-bit wrap:
// 5 counts as after 0xFFFFFFFB, by 10. Gives the number of packets dropped.
size_t MorvaRtmpBuffer::DropAudioAfter(int32_t timestamp) {
  std::lock_guard<std::mutex> guard(audioLock_);
  const auto after = [timestamp](int32_t t) {
    return static_cast<int32_t>(static_cast<uint32_t>(t) - static_cast<uint32_t>(timestamp)) > 0;
  };
  size_t n = 0;
  // Kept packets are moved forward in place; `kept` cannot overtake `it`, so no unread entry is
  // overwritten.
  auto kept = audio_.begin();
  for (auto it = audio_.begin(); it != audio_.end(); ++it) {
    PlyPacket* p = *it;
    if (after(p->soundTimestamp)) {
      delete p;
      ++n;
      continue;
    }
    // The sound belongs before the cut but its pacing stamp lies after it, so the stamp is pulled
    // back. Cut at 1000 with (stamp, sound) of (980, 980), (1010, 990), (1030, 1020): the second
    // takes 980 from its neighbour and the third is deleted.
    if (after(p->timestamp)) {
      const PlyPacket* before = kept != audio_.begin() ? *std::prev(kept) : nullptr;
      p->timestamp = before != nullptr && !after(before->timestamp) ? before->timestamp : p->soundTimestamp;
    }
    *kept++ = p;
  }
  audio_.erase(kept, audio_.end());
  cacheLength_ = static_cast<int>(audio_.size()) * kRtmpPcmPacketMs;
  if (n > 0) {
    MORVA_LOG(LS_INFO, playerId_) << "stream time re-based to " << timestamp << ": " << n
                                  << " queued pcm packets stamped after it dropped.";
  }
  return n;
}

// Gives 0 before the first picture and from the first sound on; in between, the time since that
// picture.
uint64_t MorvaRtmpBuffer::VideoWithoutAudioMs() const {
  const uint64_t first = firstVideoMs_.load();
  if (first == 0 || lastAudioMs_.load() != 0) return 0;
  return NowMs() - first;
}

// These units count as unshownVideo_, apart from droppedVideo_, which counts the losses to a full
// queue.
void MorvaRtmpBuffer::DropQueuedVideo() {
  std::lock_guard<std::mutex> guard(videoLock_);
  if (video_.empty()) return;
  const size_t n = qor_media::DropAllQueued(&video_, &videoBytes_);
  awaitingKey_ = false;
  unshownVideo_ += n;
  MORVA_LOG(LS_INFO, playerId_) << "another sequence of pictures begins: " << n << " queued access units dropped.";
}

void MorvaRtmpBuffer::DropVideoAfter(int32_t timestamp) {
  std::lock_guard<std::mutex> guard(videoLock_);
  const size_t n =
      qor_media::DropQueuedAfter(&video_, static_cast<uint32_t>(timestamp), &PlyPacket::length, &videoBytes_);
  if (n == 0) return;
  unshownVideo_ += n;
  MORVA_LOG(LS_INFO, playerId_) << "stream time re-based to " << timestamp << ": " << n
                                << " queued access units stamped after it dropped.";
}

// Takes over the packet: it may be deleted in here, or at any time after by another thread, so the
// caller must not touch it again.
void MorvaRtmpBuffer::AddVideo(PlyPacket* packet) {
  videoSeen_ = true;
  lastVideoMs_ = NowMs();
  uint64_t none = 0;
  firstVideoMs_.compare_exchange_strong(none, lastVideoMs_.load());
  bool restarted;
  {
    std::lock_guard<std::mutex> guard(videoLock_);
    restarted = RestartedLocked(video_, packet->timestamp);
  }
  if (restarted) Restart(packet->timestamp);
  if (startTime_.load() == 0) {
    startTime_ = NowMs();
    firstTimestamp_ = static_cast<uint64_t>(packet->timestamp);
  }
  size_t n;
  {
    std::lock_guard<std::mutex> guard(videoLock_);
    n = video_.size();
    if (n > kRtmpVideoWarnUnits) {
      MORVA_LOG_CODE(LS_WARNING, playerId_, 2000001) << "H264 sync queue too large, have " << n << "+ frames";
    }
    // The queue was cut back with no SPS left in it. Units are thrown away until one begins with
    // an SPS, since the pictures between build on ones that are gone.
    if (awaitingKey_ && !StartsWithSps(packet)) {
      ++droppedVideo_;
      delete packet;
      return;
    }
    awaitingKey_ = false;
    video_.push_back(packet);
    videoBytes_ += static_cast<size_t>(packet->length);
    // At least one unit goes in each pass, so the loop ends. With units P, P, SPS, P the search
    // stops at index 2 and the first two go; with no later SPS all go and awaitingKey_ filters
    // what comes next.
    while (video_.size() > kRtmpMaxVideoUnits || videoBytes_ > kRtmpMaxVideoBytes) {
      // Cut back to the next unit that begins with an SPS, so decoding can
      // go on from a key frame.
      size_t keep = 1;
      while (keep < video_.size() && !StartsWithSps(video_[keep])) ++keep;
      if (keep == video_.size()) awaitingKey_ = true;
      for (size_t i = 0; i < keep; ++i) {
        videoBytes_ -= static_cast<size_t>(video_[i]->length);
        delete video_[i];
      }
      video_.erase(video_.begin(), video_.begin() + static_cast<long>(keep));
      droppedVideo_ += keep;
      MORVA_LOG_CODE(LS_WARNING, playerId_, 2000001) << "video queue full, " << keep << " access units dropped.";
    }
    // Without sound the length is estimated from the pictures; n was read before this unit was
    // added.
    if (!audioSeen_.load()) cacheLength_ = static_cast<int>(n) * kRtmpVideoUnitMs;
  }
  MORVA_LOG(LS_VERBOSE, playerId_) << "Add h264 data to cache, buffer size: " << n;
}

// Gives the number of bytes written to output, 0 when there is nothing to play. The resampler is
// used after the lock is released, so pulls have to come one at a time.
int MorvaRtmpBuffer::GetAudio(uint8_t* output, int sampleRate, int channels, uint64_t* syncTime) {
  PlyPacket* packet = nullptr;
  {
    std::lock_guard<std::mutex> guard(audioLock_);
    if (bridging_.load()) {
      // The sound comes again where the wall clock stands: what the clock
      // has passed goes, what is ahead waits for it.
      const uint64_t clock = BridgeClock(NowMs());
      // With the clock at 5000 and packets at 4960, 4980 and 5010, the first goes, as the second
      // is already due; 4980 is then played and the bridge ends. Were 5010 alone in the queue,
      // this pull would give 0 and the packet would wait.
      while (audio_.size() >= 2 && static_cast<uint32_t>(audio_[1]->timestamp) <= clock) {
        delete audio_.front();
        audio_.pop_front();
      }
      if (audio_.empty() || static_cast<uint32_t>(audio_.front()->timestamp) > clock) {
        cacheLength_ = static_cast<int>(audio_.size()) * kRtmpPcmPacketMs;
        return 0;
      }
      bridging_ = false;
    }
    if (audio_.empty()) return 0;
    lastTakenMs_ = NowMs();
    packet = audio_.front();
    audio_.pop_front();
    cacheLength_ = static_cast<int>(audio_.size()) * kRtmpPcmPacketMs;
  }
  // Moves the clock that releases the pictures. It comes before the conversion, so a packet that
  // cannot be converted still lets them go on.
  lastPlayedTimestamp_ = static_cast<uint64_t>(packet->timestamp);
  if (syncTime != nullptr) *syncTime = packet->syncTime;
  const int inRate = pcmRate_.load(), inChannels = pcmChannels_.load();
  // Samples per channel in 10 ms. At 48000 Hz and 2 channels that is 480, so the packet must hold
  // 480 * 2 * 2 = 1920 bytes; a shorter one is used up without output.
  const size_t frames = static_cast<size_t>(inRate / 100);
  // The bytes written to the output: none when resampling fails.
  int bytes = 0;
  // Channels converted apart (the real channel count to the resampler).
  if (packet->data != nullptr && inChannels > 0 && channels > 0 &&
      static_cast<size_t>(packet->length) >= frames * inChannels * 2) {
    std::vector<int16_t> converted(frames * channels);
    ConvertChannels(reinterpret_cast<const int16_t*>(packet->data), frames, inChannels, converted.data(), channels);
    std::vector<int16_t> out(kRtmpResampleCapacity);
    // Resampled into a buffer of its own and copied only on success, so output is untouched on
    // failure. `written` counts samples per channel, hence the factor channels * 2 for the bytes.
    const int written = resampler_.Resample10Msec(converted.data(), inRate, sampleRate, channels,
                                                  kRtmpResampleCapacity, out.data());
    if (written > 0) {
      bytes = written * channels * 2;
      memcpy(output, out.data(), static_cast<size_t>(bytes));
    }
  }
  delete packet;
  return bytes;
}

// Stream time plus the time passed since: bridgeTs_ 8000 set at 100000 reads 8250 at 100250. A
// `now` before bridgeAt_ gives bridgeTs_ itself, where the unsigned difference would wrap.
uint64_t MorvaRtmpBuffer::BridgeClock(uint64_t now) const {
  const uint64_t at = bridgeAt_.load();
  return bridgeTs_.load() + (now > at ? now - at : 0);
}

// Releases at most one picture per pass, so a backlog leaves at the rate of the pacing sleep and
// not in a burst.
void MorvaRtmpBuffer::Run() {
  uint64_t lastPassMs = NowMs();
  while (running_.load() && !IsQuitting()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(kRtmpPacingMs));
    const uint64_t now = NowMs();
    const uint64_t lastAudio = lastAudioMs_.load();
    // The sound counts as gone only if there was some before and pictures still arrive; when both
    // have stopped, the stream itself has stalled and the clock is left alone.
    const bool gone = lastAudio != 0 && now - lastAudio >= kRtmpAudioGoneMs && now - lastVideoMs_.load() < kRtmpAudioGoneMs;
    if (!gone) {
      goneSince_ = 0;
    } else if (goneSince_ == 0) {
      // Done once per gap, as goneSince_ is set below and cleared when sound returns. The position
      // goes on from the bridge's clock if one was running, otherwise from the last packet played.
      size_t stale = 0;
      {
        std::lock_guard<std::mutex> guard(audioLock_);
        stale = audio_.size();
        for (PlyPacket* p : audio_) delete p;
        audio_.clear();
      }
      MORVA_LOG_CODE(LS_WARNING, playerId_, 2000001) << "no pcm data for " << now - lastAudio << " ms, " << stale
                                                     << " pcm packets dropped, video plays on the wall clock.";
      goneSince_ = now;
      gonePosition_ = bridging_.load() ? BridgeClock(now) : lastPlayedTimestamp_.load();
    }
    if (startTime_.load() == 0 || (filled_.load() != 1 && !gone)) continue;
    // Asked before the video lock is taken, as audioCount takes the audio lock.
    const bool soundDry = audioCount() == 0;
    std::lock_guard<std::mutex> guard(videoLock_);
    // Moving bridgeAt_ on by the length of the pass makes the clock stand still: 10 ms more on
    // both sides leaves the same difference.
    if (video_.empty()) {
      // No picture to pace: the wall clock waits for the next.
      if (bridging_.load()) bridgeAt_ += now - lastPassMs;
      lastPassMs = now;
      continue;
    }
    lastPassMs = now;
    if (!bridging_.load() && !gone && filled_.load() == 1 && soundDry && lastTakenMs_.load() != 0 &&
        now - lastAudio >= kRtmpSoundStoppedMs) {
      // The sound stopped coming and ran dry while pictures come: they keep
      // their pace on the wall clock from the packet last played; the sound
      // joins it again.
      bridgeTs_ = lastPlayedTimestamp_.load();
      bridgeAt_ = lastTakenMs_.load();
      bridging_ = true;
    }
    PlyPacket* head = video_.front();
    const uint64_t ts = static_cast<uint64_t>(static_cast<uint32_t>(head->timestamp));
    // No packet was ever played, so this picture's own stamp becomes the start and it is due at
    // once.
    if (gone && gonePosition_ == 0) gonePosition_ = ts;
    // A bridge goes first, then the clock that replaced the lost sound, and normally the stamp of
    // the packet last pulled, which stands still between pulls.
    const uint64_t clock = bridging_.load() ? BridgeClock(now)
                           : gone           ? gonePosition_ + (now - goneSince_)
                                            : lastPlayedTimestamp_.load();
    // Due. Removed from the queue and its byte count first, then handed over: the packet is the
    // callback's from here on. The video lock is still held, so OnVideoPacket must not call back
    // into functions that take it, such as videoCount.
    if (ts <= clock) {
      video_.pop_front();
      videoBytes_ -= static_cast<size_t>(head->length);
      callback_->OnVideoPacket(head);
    } else if (ts - clock >= kRtmpVideoLeadMs) {
      // A picture this far ahead of the clock is not waited for but released after a longer sleep,
      // so pictures keep moving when the two stamps are far apart. One that is less ahead stays at
      // the head until the clock reaches it.
      std::this_thread::sleep_for(std::chrono::milliseconds(kRtmpLeadReleaseMs));
      video_.pop_front();
      videoBytes_ -= static_cast<size_t>(head->length);
      callback_->OnVideoPacket(head);
    }
  }
}

}  // namespace morva_media_kit
