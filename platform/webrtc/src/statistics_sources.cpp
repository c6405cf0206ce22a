// The statistics sources: audio streams over the voice engine's
// sub-interfaces with their refresh threads, and the video proxies over a
// channel's counters.
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <thread>

#include "video_channel.h"
#include "video_engine_impl.h"
#include "webrtc/statistics_sources.h"
#include "webrtc/voice_engine.h"

namespace vantor_rtc {

// Monotonic time, so differences hold when the wall clock is changed; the value itself is no
// calendar date.
int64_t StatisticsClockMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

namespace {

constexpr int64_t kAudioRefreshMs = 1000;

// A refresh thread that runs `refresh` at once and then at most once per
// kAudioRefreshMs until it is stopped.
class RefreshThread {
 public:
  // The callable is copied into the thread, but `name` is kept as a pointer and must stay valid
  // until the thread has read it. Both users pass string literals.
  template <class F>
  RefreshThread(const char* name, F refresh) {
    thread_ = std::thread([this, name, refresh] {
      pthread_setname_np(pthread_self(), name);
      std::unique_lock<std::mutex> guard(lock_);
      while (!stop_) {
        // The lock is dropped while refreshing, so a slow refresh does not keep the destructor
        // from setting stop_.
        guard.unlock();
        refresh();
        guard.lock();
        // The predicate is tested before sleeping, so a stop requested during the refresh ends the
        // loop without another second of waiting. It also keeps a spurious wake-up from causing an
        // early refresh.
        wake_.wait_for(guard, std::chrono::milliseconds(kAudioRefreshMs), [this] { return stop_; });
      }
    });
  }
  // Returns only after a refresh in progress has finished, so whatever the callable uses must live
  // until then. It must not run on the refresh thread itself, which cannot join itself.
  ~RefreshThread() {
    {
      // Setting the flag under the lock closes the gap between the thread's test of stop_ and its
      // sleep, where the notification would otherwise be missed.
      std::lock_guard<std::mutex> guard(lock_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

 private:
  std::mutex lock_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace

// ------------------------------------------------------------ audio send

struct AudioSendStream::Impl {
  // Each interface pointer may be null; Refresh and the destructor test each one before use.
  Impl(VoiceEngine* engine, int ch)
      : channel(ch),
        rtp(VoERTP_RTCP::GetInterface(engine)),
        codec(VoECodec::GetInterface(engine)),
        volume(VoEVolumeControl::GetInterface(engine)) {}
  ~Impl() {
    // The thread goes first: its Refresh still calls through the interfaces released below.
    thread.reset();
    if (rtp != nullptr) rtp->Release();
    if (codec != nullptr) codec->Release();
    if (volume != nullptr) volume->Release();
  }
  // Works on a copy of the record so that the engine is queried without the lock and GetRecord
  // never waits for those calls. Writing the whole copy back loses nothing, since the refresh
  // thread is the only writer of the record.
  void Refresh() {
    AudioSendRecord r;
    {
      std::lock_guard<std::mutex> guard(lock);
      r = record;
    }
    ChannelStatistics s;
    // On failure the record stays as the last successful refresh left it.
    if (rtp == nullptr || rtp->GetChannelStatistics(channel, s) != 0) return;
    r.localSsrc = s.localSSRC;
    r.bytesSent = s.rtpBytesSent;
    r.packetsSent = static_cast<uint32_t>(s.rtpPacketsSent);
    // The RTCP figures are the far end's report about this stream.
    if (s.haveRemoteReport) {
      r.cumulativeLost = s.remoteCumulativeLost;
      r.fractionLost = static_cast<float>(s.remoteFractionLost);
      r.extendedMaxSequence = s.remoteExtendedHighestSeq;
      r.jitter = static_cast<int32_t>(s.remoteJitter);
    }
    // A negative round trip time means there is no value, and the previous one is kept.
    if (s.rttMs >= 0) r.rttMs = s.rttMs;
    unsigned int level = 0;
    if (volume != nullptr && volume->GetSpeechInputLevelFullRange(level) == 0) {
      r.speechInputLevel = static_cast<int32_t>(level);
    }
    CodecInst c{};
    if (codec != nullptr && codec->GetSendCodec(channel, c) == 0) {
      r.codecName = c.plname;
      r.channels = c.channels;
      r.sampleRate = c.plfreq;
    }
    std::lock_guard<std::mutex> guard(lock);
    record = r;
  }
  const int channel;
  VoERTP_RTCP* rtp;
  VoECodec* codec;
  VoEVolumeControl* volume;
  // Guards record and callback, which callers' threads share with the refresh thread.
  std::mutex lock;
  AudioSendRecord record;
  StatisticsEventCallback callback = nullptr;
  std::unique_ptr<RefreshThread> thread;
};

AudioSendStream::AudioSendStream(VoiceEngine* engine, int channel) : impl_(std::make_unique<Impl>(engine, channel)) {
  Impl* impl = impl_.get();
  // The thread starts only once Impl is complete, and Impl's destructor joins it, so the raw
  // pointer stays valid for as long as it is used. The thread name has 15 characters, the most
  // Linux takes.
  impl_->thread = std::make_unique<RefreshThread>("AudioSendStatis", [impl] { impl->Refresh(); });
}
AudioSendStream::~AudioSendStream() = default;
int AudioSendStream::channel() const { return impl_->channel; }
void AudioSendStream::SetEventCallback(StatisticsEventCallback callback) {
  std::lock_guard<std::mutex> guard(impl_->lock);
  impl_->callback = callback;
}
// The time returned is that of this call, not of the refresh that filled the record.
AudioSendRecord AudioSendStream::GetRecord(int64_t* timeMs) {
  std::lock_guard<std::mutex> guard(impl_->lock);
  if (timeMs != nullptr) *timeMs = StatisticsClockMs();
  return impl_->record;
}

// ------------------------------------------------------------ audio receive

struct AudioRecvStream::Impl {
  Impl(VoiceEngine* engine, int ch)
      : channel(ch),
        rtp(VoERTP_RTCP::GetInterface(engine)),
        codec(VoECodec::GetInterface(engine)),
        volume(VoEVolumeControl::GetInterface(engine)) {}
  ~Impl() {
    thread.reset();
    if (rtp != nullptr) rtp->Release();
    if (codec != nullptr) codec->Release();
    if (volume != nullptr) volume->Release();
  }
  // Queries the engine before taking the lock, then changes the record in place. Channel
  // statistics and a receive codec with a positive clock rate are both required; without them no
  // field changes. The output level is optional and keeps its last value when it can't be read.
  void Refresh() {
    ChannelStatistics s;
    if (rtp == nullptr || rtp->GetChannelStatistics(channel, s) != 0) return;  // no such channel
    CodecInst c{};
    // No receive codec yet: nothing to refresh.
    if (codec == nullptr || codec->GetRecCodec(channel, c) != 0 || c.plfreq <= 0) return;
    unsigned int level = 0;
    const bool haveLevel = volume != nullptr && volume->GetSpeechOutputLevelFullRange(channel, level) == 0;
    std::lock_guard<std::mutex> guard(lock);
    record.cumulativeLost = s.cumulativeLost;
    record.fractionLost = static_cast<float>(s.fractionLost);
    // A negative value, meaning no sequence number yet, is recorded as 0.
    record.extendedMaxSequence = s.extendedHighestSeq < 0 ? 0 : s.extendedHighestSeq;
    // Converts jitter from clock ticks to milliseconds: 160 ticks at 16000 Hz give 160 * 1000 /
    // 16000 = 10. The 64-bit product keeps large jitter from overflowing, and the check of plfreq
    // above rules out division by zero.
    record.jitterMs = static_cast<int32_t>(static_cast<int64_t>(s.jitter) * 1000 / c.plfreq);
    if (haveLevel) record.speechOutputLevel = static_cast<int32_t>(level);
    record.remoteSsrc = s.remoteSSRC;
    record.bytesReceived = s.rtpBytesReceived;
    record.codecName = c.plname;
    record.channels = c.channels;
    record.sampleRate = c.plfreq;
    record.decodingNormal = static_cast<int32_t>(s.rtpPacketsReceived);
    record.decodingPlc = static_cast<int32_t>(s.concealedFrames);
    // Set once, by the first refresh that gets this far; 0 stands for not yet set.
    if (record.captureStartMs == 0) record.captureStartMs = StatisticsClockMs();
  }
  const int channel;
  VoERTP_RTCP* rtp;
  VoECodec* codec;
  VoEVolumeControl* volume;
  std::mutex lock;
  AudioRecvRecord record;
  StatisticsEventCallback callback = nullptr;
  std::unique_ptr<RefreshThread> thread;
};

AudioRecvStream::AudioRecvStream(VoiceEngine* engine, int channel) : impl_(std::make_unique<Impl>(engine, channel)) {
  Impl* impl = impl_.get();
  // As on the send side, the thread starts after Impl is complete and is joined before Impl's
  // interfaces are released.
  impl_->thread = std::make_unique<RefreshThread>("AudioRecvStatis", [impl] { impl->Refresh(); });
}
AudioRecvStream::~AudioRecvStream() = default;
int AudioRecvStream::channel() const { return impl_->channel; }
void AudioRecvStream::SetEventCallback(StatisticsEventCallback callback) {
  std::lock_guard<std::mutex> guard(impl_->lock);
  impl_->callback = callback;
}
// Returns a copy taken under the lock, so all its fields come from the same refresh.
AudioRecvRecord AudioRecvStream::GetRecord(int64_t* timeMs) {
  std::lock_guard<std::mutex> guard(impl_->lock);
  if (timeMs != nullptr) *timeMs = StatisticsClockMs();
  return impl_->record;
}

// ------------------------------------------------------------ video proxies

namespace {

// Rates from counter differences between two refreshes.
struct RateSample {
  // The time of the reading; bytes and frames are running totals, so a single sample says nothing
  // about a rate.
  int64_t ms;
  uint64_t bytes;
  uint64_t frames;
};

// Rate per second from sample `a` to the later sample `b`, in bits or in frames. With 25000 bytes
// and 60 frames more after 2000 ms, it gives 200000 * 1000 / 2000 = 100000 bit/s, or 60 * 1000 /
// 2000 = 30 frames/s. Samples without time between them give 0 instead of a division by zero.
int32_t Rate(const RateSample& a, const RateSample& b, bool bits) {
  const int64_t span = b.ms - a.ms;
  if (span <= 0) return 0;
  const uint64_t delta = bits ? (b.bytes - a.bytes) * 8 : b.frames - a.frames;
  return static_cast<int32_t>(delta * 1000 / static_cast<uint64_t>(span));
}

// Gathers figures in two ways: the channel's counters are pulled when a caller reads a record,
// while encoder and capture events are pushed in and stored until the next read. There is no
// refresh thread, so the spacing of the samples follows the callers. The observer bases are
// private and reach others only through OveruseObserver and CaptureObserver.
class SendProxy : public SendStatisticsProxy, private CpuOveruseObserver, private ViECaptureObserver {
 public:
  SendProxy(int channel, std::weak_ptr<VideoChannel> ch) : channel_(channel), ch_(std::move(ch)) {}
  int channel() const override { return channel_; }
  void SetEventCallback(StatisticsEventCallback callback) override {
    std::lock_guard<std::mutex> guard(lock_);
    callback_ = callback;
  }
  // Each call takes a new sample, which also feeds the averages of GetWindow.
  VideoSendRecord GetLatest(int64_t* timeMs) override {
    std::lock_guard<std::mutex> guard(lock_);
    RefreshLocked();
    if (timeMs != nullptr) *timeMs = StatisticsClockMs();
    return latest_;
  }
  // Returns a steadier view than GetLatest: most fields come from a copy of the latest record
  // renewed at most once per second, while the two rates are worked out anew on each call from the
  // oldest to the newest sample.
  VideoSendRecord GetWindow(int64_t* timeMs) override {
    std::lock_guard<std::mutex> guard(lock_);
    RefreshLocked();
    const int64_t now = StatisticsClockMs();
    // windowCopyMs_ is 0 until the first copy, which makes the first call fill the window whatever
    // the clock shows.
    if (now - windowCopyMs_ >= 1000 || windowCopyMs_ == 0) {
      window_ = latest_;
      windowCopyMs_ = now;
    }
    // The rate figures as averages over the window's samples.
    if (samples_.size() >= 2) {
      window_.encoderBitrateBps = Rate(samples_.front(), samples_.back(), true);
      window_.encoderFrameRate = Rate(samples_.front(), samples_.back(), false);
    }
    if (timeMs != nullptr) *timeMs = now;
    return window_;
  }
  int32_t CaptureFrameRate() override {
    std::lock_guard<std::mutex> guard(lock_);
    return captureFrameRate_;
  }
  CpuOveruseObserver* OveruseObserver() override { return this; }
  ViECaptureObserver* CaptureObserver() override { return this; }
  // Takes no lock on purpose. A reader holds lock_ while it calls into the channel for its
  // counters, so waiting for lock_ here, under the channel's locks, could deadlock.
  void FrameEncoded(bool key) override {
    ++framesEncoded_;
    if (key) ++keyFramesEncoded_;
  }
  void FrameDropped() override { ++framesDropped_; }

 private:
  // Expects lock_ to be held. Once the channel is gone it returns early, and callers keep getting
  // the last figures.
  void RefreshLocked() {
    auto ch = ch_.lock();
    if (!ch) return;
    const VideoChannel::Counters c = ch->GetCounters();
    const int64_t now = StatisticsClockMs();
    // Samples older than the window are dropped from the front, but two always stay. After a long
    // pause between reads there is thus still a pair to compute a rate from.
    samples_.push_back({now, c.octetsSent, c.framesEncoded});
    while (samples_.size() > 2 && now - samples_.front().ms > kWindowMs) samples_.pop_front();
    if (samples_.size() >= 2) {
      const RateSample& a = samples_[samples_.size() - 2];
      const RateSample& b = samples_.back();
      // Two reads in quick succession give too short a span for a useful rate, so the earlier
      // figures stand until neighbouring samples are at least 200 ms apart.
      if (b.ms - a.ms >= 200) {
        latest_.encoderBitrateBps = Rate(a, b, true);
        latest_.encoderFrameRate = Rate(a, b, false);
      }
    }
    latest_.haveCodec = c.haveSendCodec;
    latest_.codec = c.sendCodec;
    if (c.haveSendCodec) {
      // The codec's figures are in kbit/s, the record's in bit/s: a target of 0 with a start
      // bitrate of 300 is recorded as 300000.
      latest_.targetBitrateBps = static_cast<int32_t>(c.sendCodec.targetBitrate != 0 ? c.sendCodec.targetBitrate
                                                                                     : c.sendCodec.startBitrate) *
                                 1000;
      latest_.resolutionWidth = c.sendCodec.width;
      latest_.resolutionHeight = c.sendCodec.height;
      latest_.resolutionFrameRate = c.sendCodec.maxFramerate;
    }
    // The counts kept by this proxy and the sizes and usage reported by events are copied in here,
    // so an event shows up in a record only from the next read on.
    latest_.framesEncoded = framesEncoded_;
    latest_.keyFramesEncoded = keyFramesEncoded_;
    latest_.framesDropped = framesDropped_;
    latest_.retransmittedPackets = static_cast<int64_t>(c.retransmitted);
    latest_.captureWidth = captureWidth_;
    latest_.captureHeight = captureHeight_;
    latest_.avgEncodeTimeMs = avgEncodeTimeMs_;
    latest_.encodeUsagePercent = encodeUsagePercent_;
    latest_.ssrcs = {c.localSsrc};
    // A reference into the record: the assignments below change latest_ itself.
    SendStreamStats& stream = latest_.streams[c.localSsrc];
    // Uses the rate computed above, so it keeps its last value too when the samples are too close
    // together.
    stream.totalBitrateBps = static_cast<uint32_t>(latest_.encoderBitrateBps);
    stream.retransmitBitrateBps = 0;
    stream.packets = static_cast<uint32_t>(c.packetsSent);
    stream.payloadBytes = static_cast<uint32_t>(c.octetsSent);
    stream.rtcp.firPackets = c.firReceived;
    stream.rtcp.nackPackets = c.nackReceived;
    stream.rtcp.nackRequests = c.nackRequestsReceived.requests;
    stream.rtcp.uniqueNackRequests = c.nackRequestsReceived.unique;
    // Until the far end has reported on this stream, its loss and jitter fields are left
    // untouched.
    if (c.haveRemoteReport) {
      stream.fractionLost = c.remoteFractionLost;
      stream.cumulativeLost = c.remoteCumulativeLost;
      stream.jitter = c.remoteJitter;
    }
    if (c.rttMs >= 0) latest_.rttMs = c.rttMs;
  }

  // Only stores the values; RefreshLocked moves them into the record under the same lock.
  void EncodeUsage(int avgEncodeTimeMs, int encodeUsagePercent) override {
    std::lock_guard<std::mutex> guard(lock_);
    avgEncodeTimeMs_ = avgEncodeTimeMs;
    encodeUsagePercent_ = encodeUsagePercent;
  }
  void CapturedSizeChanged(int width, int height) override {
    std::lock_guard<std::mutex> guard(lock_);
    captureWidth_ = width;
    captureHeight_ = height;
  }
  // This rate is in neither record; CaptureFrameRate hands it out directly, without a refresh.
  void CapturedFrameRate(int, unsigned char frameRate) override {
    std::lock_guard<std::mutex> guard(lock_);
    captureFrameRate_ = frameRate;
  }
  // The remaining capture events feed no statistic, so their handlers do nothing.
  void BrightnessAlarm(int, Brightness) override {}
  void NoPictureAlarm(int, CaptureAlarm) override {}
  void CapturedFrameSize(int, int, int) override {}
  void CaptureDeviceRemoved(int) override {}

  const int channel_;
  // Weak, so a caller holding on to the proxy does not keep the channel alive. RefreshLocked holds
  // a strong reference only while it reads.
  std::weak_ptr<VideoChannel> ch_;
  std::mutex lock_;
  StatisticsEventCallback callback_ = nullptr;
  int32_t avgEncodeTimeMs_ = 0, encodeUsagePercent_ = 0;
  int32_t captureWidth_ = 0, captureHeight_ = 0;
  VideoSendRecord latest_, window_;
  int64_t windowCopyMs_ = 0;
  // Oldest first, one entry per refresh.
  std::deque<RateSample> samples_;
  int32_t captureFrameRate_ = 0;
  // Told by the channel under its own locks: never under lock_.
  std::atomic<int32_t> framesEncoded_{0}, keyFramesEncoded_{0}, framesDropped_{0};
};

// The receiving counterpart, filled by pulling the channel's counters in GetRecord. Decoded and
// rendered frames are counted here as the events arrive. Unlike SendProxy it keeps a single
// earlier sample, not a window.
class ReceiveProxy : public ReceiveStatisticsProxy, private FrameRenderedCallback {
 public:
  ReceiveProxy(int channel, std::weak_ptr<VideoChannel> ch) : channel_(channel), ch_(std::move(ch)) {}
  int channel() const override { return channel_; }
  void SetEventCallback(StatisticsEventCallback callback) override {
    std::lock_guard<std::mutex> guard(lock_);
    callback_ = callback;
  }
  VideoRecvRecord GetRecord(int64_t* timeMs) override {
    std::lock_guard<std::mutex> guard(lock_);
    // If the channel is gone, the block is skipped and the last record is returned with the
    // current time.
    auto ch = ch_.lock();
    if (ch) {
      const VideoChannel::Counters c = ch->GetCounters();
      const int64_t now = StatisticsClockMs();
      const RateSample sample{now, c.payloadBytesReceived, c.framesDecoded};
      // The baseline moves only when a rate is computed, so frequent reads add up instead of
      // cancelling each other. With reads at 0, 100 and 250 ms, the first sets the baseline, the
      // second changes nothing and the third gives the rate over 250 ms.
      if (havePrevious_ && now - previous_.ms >= 200) {
        record_.frameRate = Rate(previous_, sample, false);
        record_.bitrateBps = Rate(previous_, sample, true);
        previous_ = sample;
      } else if (!havePrevious_) {
        // The first read has nothing to compare with; the rates keep their initial values until a
        // later read.
        previous_ = sample;
        havePrevious_ = true;
      }
      if (c.haveReceiveCodec) {
        record_.width = c.receiveCodec.width;
        record_.height = c.receiveCodec.height;
        record_.codecName = c.receiveCodec.plName;
      }
      record_.framesDecoded = framesDecoded_;
      record_.framesRendered = framesRendered_;
      // Before a remote source is known, the SSRC keeps its previous value.
      if (c.haveRemote) record_.ssrc = c.remoteSsrc;
      record_.payloadBytes = c.payloadBytesReceived;
      record_.packets = static_cast<uint32_t>(c.packetsReceived);
      record_.rtcp.firPackets = c.firSent;
      record_.rtcp.nackPackets = c.nackSent;
      record_.rtcp.nackRequests = c.nackRequestsSent.requests;
      record_.rtcp.uniqueNackRequests = c.nackRequestsSent.unique;
      record_.fractionLost = c.fractionLost;
      record_.cumulativeLost = c.cumulativeLost;
      record_.extendedHighestSeq = c.extendedHighestSeq;
      record_.jitter = c.jitter;
    }
    if (timeMs != nullptr) *timeMs = StatisticsClockMs();
    return record_;
  }
  void FrameDecoded() override { ++framesDecoded_; }
  FrameRenderedCallback* RenderCallback() override { return this; }

 private:
  // Only an atomic increment, so rendering never waits for a reader that holds lock_.
  void FrameRendered(int, int) override { ++framesRendered_; }

  const int channel_;
  std::weak_ptr<VideoChannel> ch_;
  std::mutex lock_;
  StatisticsEventCallback callback_ = nullptr;
  VideoRecvRecord record_;
  RateSample previous_{};
  bool havePrevious_ = false;
  // Told by the channel under its own lock: never under lock_.
  std::atomic<int32_t> framesDecoded_{0}, framesRendered_{0};
};

}  // namespace

// Callers share one proxy per channel, created on first request. Sharing matters because the frame
// counts and samples live in the proxy: a second one would start from zero.
std::shared_ptr<SendStatisticsProxy> ViEBaseImpl::GetSendStatisticsProxy(int videoChannel) {
  std::lock_guard<std::recursive_mutex> guard(e_->lock);
  auto ch = e_->Channel(videoChannel);
  // Tested before the lookup below, which would otherwise leave an empty entry for an unknown
  // channel.
  if (!ch) return nullptr;
  auto& proxy = e_->sendProxies[videoChannel];
  if (!proxy || proxy->channel() != videoChannel) proxy = std::make_shared<SendProxy>(videoChannel, ch);
  return proxy;
}

std::shared_ptr<ReceiveStatisticsProxy> ViEBaseImpl::GetReceiveStatisticsProxy(int videoChannel) {
  std::lock_guard<std::recursive_mutex> guard(e_->lock);
  auto ch = e_->Channel(videoChannel);
  if (!ch) return nullptr;
  // A reference to the stored entry, so assigning the new proxy below also keeps it for later
  // callers.
  auto& proxy = e_->receiveProxies[videoChannel];
  if (!proxy) proxy = std::make_shared<ReceiveProxy>(videoChannel, ch);
  return proxy;
}

}  // namespace vantor_rtc
