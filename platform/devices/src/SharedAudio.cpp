/*
 * Offers virtual microphones and speakers through an enumerator, endpoint and client interface
 * with shared-mode streams. An enumerator makes endpoints from the current device table, an
 * endpoint activates a client, and the client must be initialized before it starts or hands out
 * its capture or render side. A capturing client runs a clock thread that queues 10 ms packets
 * from a microphone or from a loopback ring; a rendering client has no thread and passes released
 * audio straight on. FeedLoopback joins the two sides by copying speaker audio into the ring of
 * each loopback listening to that guid.
 */
#include "devices/SharedAudio.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <map>
#include <thread>

#include "devices/AudioStreams.h"

namespace devices {
namespace shared {
namespace {

constexpr int32_t kFail = static_cast<int32_t>(0x80004005);
// At most this much captured audio waits for its reader; older goes.
constexpr size_t kMaxQueuedPackets = 200;
// What a loopback keeps of a speaker's audio that it has not taken yet.
constexpr int kLoopbackKeepSeconds = 5;

// What one loopback capture has heard of its speaker, mono, at the rate
// the speaker was played at.
struct LoopbackRing {
  // Playing threads append to mono while the capture's clock thread consumes it.
  std::mutex lock;
  std::deque<int16_t> mono;
  int rate = 0;
  // Read position within mono, in source samples. Its fraction is kept between calls so that
  // resampling continues smoothly over packet borders.
  double position = 0;

  // `frames` frames at `outRate` (nearest sample), silence where nothing
  // was played.
  void Take(int16_t* out, size_t frames, int outRate, int outChannels) {
    std::lock_guard<std::mutex> guard(lock);
    // Audio played at 44100 and captured at 48000 gives a step of 0.91875, so 480 output frames
    // use up 441 samples.
    const double step = rate > 0 ? static_cast<double>(rate) / outRate : 1.0;
    for (size_t f = 0; f < frames; ++f) {
      const size_t index = static_cast<size_t>(position);
      const int16_t s = index < mono.size() ? mono[index] : 0;
      // The position stands still during silence, so audio that arrives later is not skipped.
      if (index < mono.size()) position += step;
      for (int c = 0; c < outChannels; ++c) out[f * outChannels + c] = s;
    }
    // The position can end past the data: with 4 samples and a step of 3 it goes 0, 3, 6. All 4
    // are erased and 2 is carried over, so the next read still falls on the seventh sample.
    const size_t used = std::min(mono.size(), static_cast<size_t>(position));
    mono.erase(mono.begin(), mono.begin() + static_cast<std::ptrdiff_t>(used));
    position -= static_cast<double>(used);
  }
};

std::mutex& ListenerLock() {
  static auto* lock = new std::mutex();
  return *lock;
}

// Weak pointers leave each ring owned by its client; FeedLoopback removes the entries whose client
// has let go.
std::map<std::string, std::vector<std::weak_ptr<LoopbackRing>>>& Listeners() {
  static auto* listeners = new std::map<std::string, std::vector<std::weak_ptr<LoopbackRing>>>();
  return *listeners;
}

// Reads the table afresh on each call, which is how an unplugged device is noticed.
bool Listed(Flow flow, const std::string& guid) {
  for (const AudioDevice& d : flow == Flow::kCapture ? Microphones() : Speakers()) {
    if (d.guid == guid) return true;
  }
  return false;
}

bool IsFloat(const WaveFormat& f) {
  return f.tag == kFormatFloat || (f.tag == kFormatExtensible && f.subFormat == kFormatFloat);
}
bool IsPcm(const WaveFormat& f) {
  return f.tag == kFormatPcm || (f.tag == kFormatExtensible && f.subFormat == kFormatPcm);
}

// One object serves as client, capture side and render side, so the pointers from GetCaptureClient
// and GetRenderClient are valid only as long as the client itself. lock_ guards the state that
// callers share with the clock thread.
class Client : public AudioClient, public CaptureClient, public RenderClient {
 public:
  Client(const AudioDevice& device, Flow flow) : device_(device), flow_(flow) {}
  // The clock thread uses the members, so it has to be joined before they are destroyed.
  ~Client() override { Stop(); }

  int32_t GetMixFormat(WaveFormat* format) override {
    if (format == nullptr) return kInvalidArg;
    WaveFormat f;
    f.channels = static_cast<uint16_t>(std::max(1, device_.channels));
    f.sampleRate = static_cast<uint32_t>(device_.sampleRate);
    if (device_.integerMixFormat) {
      f.tag = kFormatPcm;
      f.bitsPerSample = 16;
      f.validBits = 16;
      f.subFormat = kFormatPcm;
    } else {
      f.tag = kFormatExtensible;
      f.bitsPerSample = 32;
      f.validBits = 32;
      f.subFormat = kFormatFloat;
    }
    // Stereo float gives 2 * 32 / 8 = 8 bytes per frame, or 384000 bytes per second at 48000 Hz.
    f.blockAlign = static_cast<uint16_t>(f.channels * f.bitsPerSample / 8);
    f.avgBytesPerSec = f.blockAlign * f.sampleRate;
    *format = f;
    return kOk;
  }

  int32_t Initialize(uint32_t streamFlags, int64_t bufferDuration100ns, const WaveFormat& format) override {
    std::lock_guard<std::mutex> guard(lock_);
    if (initialized_) return kAlreadyInitialized;
    const bool loopback = (streamFlags & kStreamFlagsLoopback) != 0;
    if (loopback && flow_ != Flow::kRender) return kInvalidArg;
    // Nothing is resampled or remixed for the caller: channels and rate must equal the device's.
    // The sample type is free, so 16-bit PCM is accepted even where the mix format is float.
    const bool usable = (IsFloat(format) && format.bitsPerSample == 32) || (IsPcm(format) && format.bitsPerSample == 16);
    if (!usable || format.channels != std::max(1, device_.channels) ||
        format.sampleRate != static_cast<uint32_t>(device_.sampleRate)) {
      return kUnsupportedFormat;
    }
    format_ = format;
    loopback_ = loopback;
    capturing_ = flow_ == Flow::kCapture || loopback;
    // The duration is in units of 100 ns and is raised to at least 10 ms. At 48000 Hz a request of
    // 0 gives 480 frames and 200 ms gives 9600.
    bufferFrames_ = static_cast<uint32_t>(std::max<int64_t>(bufferDuration100ns, 100000) * format.sampleRate / 10000000);
    initialized_ = true;
    return kOk;
  }

  int32_t GetBufferSize(uint32_t* frames) override {
    std::lock_guard<std::mutex> guard(lock_);
    if (!initialized_) return kNotInitialized;
    if (frames == nullptr) return kInvalidArg;
    *frames = bufferFrames_;
    return kOk;
  }

  int32_t SetEventHandle(AudioEvent* event) override {
    std::lock_guard<std::mutex> guard(lock_);
    if (!initialized_) return kNotInitialized;
    event_ = event;
    return kOk;
  }

  int32_t Start() override {
    std::lock_guard<std::mutex> guard(lock_);
    if (!initialized_) return kNotInitialized;
    if (started_) return kOk;
    if (!Listed(flow_, device_.guid)) return kDeviceInvalidated;
    started_ = true;
    // Rendering needs no clock, as ReleaseBuffer forwards the audio on the caller's thread.
    if (!capturing_) return kOk;
    if (loopback_) {
      // A fresh ring for each start means that nothing played before it is heard. The lock order
      // here is lock_, then ListenerLock.
      ring_ = std::make_shared<LoopbackRing>();
      std::lock_guard<std::mutex> listeners(ListenerLock());
      Listeners()[device_.guid].push_back(ring_);
    } else {
      mic_ = std::make_unique<MicrophoneStream>(device_, device_.sampleRate);
    }
    // Run uses mic_ and ring_ without lock_, so they are set before the thread exists. stop_ is
    // cleared first too, or a restarted thread would end at once.
    stop_ = false;
    clock_ = std::thread([this] { Run(); });
    return kOk;
  }

  int32_t Stop() override {
    std::thread clock;
    {
      std::lock_guard<std::mutex> guard(lock_);
      if (!started_) return kOk;
      started_ = false;
      stop_ = true;
      // The thread is moved out under the lock but joined outside it: Run needs lock_ to see
      // stop_, so joining while holding it would deadlock.
      clock = std::move(clock_);
    }
    wake_.notify_all();
    // A thread that ended because its device vanished is still joinable and is collected here; a
    // render client has none.
    if (clock.joinable()) clock.join();
    return kOk;
  }

  int32_t GetCaptureClient(CaptureClient** client) override {
    std::lock_guard<std::mutex> guard(lock_);
    if (!initialized_) return kNotInitialized;
    if (client == nullptr || !capturing_) return kInvalidArg;
    *client = this;
    return kOk;
  }

  int32_t GetRenderClient(RenderClient** client) override {
    std::lock_guard<std::mutex> guard(lock_);
    if (!initialized_) return kNotInitialized;
    if (client == nullptr || capturing_) return kInvalidArg;
    *client = this;
    return kOk;
  }

  // Capture.
  int32_t GetNextPacketSize(uint32_t* frames) override {
    if (frames == nullptr) return kInvalidArg;
    std::lock_guard<std::mutex> guard(lock_);
    // Invalidation wins over packets still in the queue, and nothing resets it, so the caller has
    // to activate a new client.
    if (invalidated_) return kDeviceInvalidated;
    *frames = packets_.empty() ? 0 : static_cast<uint32_t>(packets_.front().size() / format_.blockAlign);
    return kOk;
  }

  int32_t GetBuffer(uint8_t** data, uint32_t* frames, uint32_t* flags, uint64_t* devicePosition,
                    uint64_t* qpcPosition) override {
    std::lock_guard<std::mutex> guard(lock_);
    if (invalidated_) return kDeviceInvalidated;
    if (data == nullptr || frames == nullptr) return kInvalidArg;
    // One packet is out at a time. held_ owns its bytes, which keeps the returned pointer valid
    // until ReleaseBuffer clears it.
    if (!held_.empty()) return kOutOfOrder;
    // An empty queue is a success with 0 frames; the other outputs are left untouched.
    if (packets_.empty()) {
      *frames = 0;
      return kOk;
    }
    held_ = std::move(packets_.front());
    packets_.pop_front();
    *data = held_.data();
    *frames = static_cast<uint32_t>(held_.size() / format_.blockAlign);
    if (flags) *flags = 0;
    // Counts the frames released before this packet: 0 for the first, 480 once 480 have been
    // released. Packets dropped from a full queue are not counted.
    if (devicePosition) *devicePosition = position_;
    // The time of this call in units of 100 ns, not the time of capture.
    if (qpcPosition) {
      *qpcPosition = static_cast<uint64_t>(
          std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
              .count() / 100);
    }
    return kOk;
  }

  int32_t ReleaseBuffer(uint32_t frames) override {
    std::lock_guard<std::mutex> guard(lock_);
    if (held_.empty() && frames > 0) return kOutOfOrder;
    position_ += frames;
    held_.clear();
    return kOk;
  }

  // Render: what is written plays into the speaker (its loopbacks hear it).
  int32_t GetBuffer(uint32_t frames, uint8_t** data) override {
    std::lock_guard<std::mutex> guard(lock_);
    if (data == nullptr) return kInvalidArg;
    if (frames > bufferFrames_) return kBufferTooLarge;
    // Zero filling makes any part the caller leaves unwritten play as silence. A second call
    // before the release replaces the first buffer.
    render_.assign(static_cast<size_t>(frames) * format_.blockAlign, 0);
    *data = render_.data();
    return kOk;
  }

  int32_t ReleaseBuffer(uint32_t frames, uint32_t /*flags*/) override {
    std::vector<int16_t> pcm;
    {
      std::lock_guard<std::mutex> guard(lock_);
      // Caps the release at what GetBuffer handed out: 480 stereo float frames are 3840 bytes, or
      // 960 samples, and releasing 240 of them takes 480. The inner max keeps the divisor from
      // being 0.
      const size_t samples = std::min<size_t>(static_cast<size_t>(frames) * format_.channels,
                                              render_.size() / std::max(1, format_.bitsPerSample / 8));
      pcm.resize(samples);
      for (size_t i = 0; i < samples; ++i) {
        if (IsFloat(format_)) {
          float v;
          std::memcpy(&v, render_.data() + i * 4, 4);
          // Clamping comes before scaling so that 1.5 becomes 32767 rather than overflowing
          // int16_t.
          pcm[i] = static_cast<int16_t>(std::lround(std::max(-1.0f, std::min(1.0f, v)) * 32767.0f));
        } else {
          std::memcpy(&pcm[i], render_.data() + i * 2, 2);
        }
      }
      render_.clear();
    }
    // Silence mixed into what the speaker plays changes nothing.
    bool silent = true;
    for (int16_t v : pcm) silent = silent && v == 0;
    // Runs after lock_ is released, so feeding the listeners does not hold up other calls. Skipped
    // silence is made good by Take, which returns zeros when its ring runs dry.
    if (!silent) FeedLoopback(device_.guid, pcm.data(), pcm.size(), device_.sampleRate, format_.channels);
    return kOk;
  }

 private:
  // Every 10 ms (faster with the module pace) one packet of 10 ms; the
  // device leaving the table invalidates the client.
  void Run() {
    const int frames = device_.sampleRate / 100;
    const int channels = format_.channels;
    std::vector<int16_t> pcm(static_cast<size_t>(frames) * channels);
    auto next = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> guard(lock_);
    while (!stop_) {
      const double pace = AudioModulePace();
      // Deadlines add up from the start instead of from each wake-up, so delays do not accumulate.
      // The pace is read every round: a factor of 4 makes the wait 2500 microseconds.
      next += std::chrono::microseconds(static_cast<int64_t>(10000 / (pace > 0 ? pace : 1.0)));
      wake_.wait_until(guard, next, [this] { return stop_; });
      if (stop_) break;
      // Reading the table and the audio can take other locks or run the device's source function,
      // so callers are not kept waiting on lock_ meanwhile.
      guard.unlock();
      const bool listed = Listed(flow_, device_.guid);
      if (listed) {
        if (loopback_) {
          ring_->Take(pcm.data(), static_cast<size_t>(frames), device_.sampleRate, channels);
        } else {
          mic_->ReadFrames(pcm.data(), static_cast<size_t>(frames), channels);
        }
      }
      guard.lock();
      if (!listed) {
        invalidated_ = true;
        // Wakes a waiting reader, whose next call then learns of the invalidation.
        if (event_) event_->Set();
        break;
      }
      std::vector<uint8_t> packet(static_cast<size_t>(frames) * format_.blockAlign);
      if (IsFloat(format_)) {
        for (size_t i = 0; i < pcm.size(); ++i) {
          // Dividing by 32768 maps -32768 to exactly -1.0 and keeps 32767 just under 1.0.
          const float v = static_cast<float>(pcm[i] / 32768.0);
          std::memcpy(packet.data() + i * 4, &v, 4);
        }
      } else {
        std::memcpy(packet.data(), pcm.data(), pcm.size() * 2);
      }
      // Such a device keeps its clock running and its audio advancing, but queues no packet and
      // signals no event.
      if (device_.deliversNothing) continue;
      packets_.push_back(std::move(packet));
      // At 10 ms each, 200 packets hold 2 seconds; the oldest goes first.
      if (packets_.size() > kMaxQueuedPackets) packets_.pop_front();
      if (event_) event_->Set();
    }
  }

  // A copy taken at activation: of later table changes, only the removal of the guid affects an
  // open client.
  const AudioDevice device_;
  const Flow flow_;
  std::mutex lock_;
  std::condition_variable wake_;
  WaveFormat format_;
  bool initialized_ = false, loopback_ = false, capturing_ = false, started_ = false, stop_ = false;
  bool invalidated_ = false;
  uint32_t bufferFrames_ = 0;
  // Not owned; it has to outlive the clock thread that signals it.
  AudioEvent* event_ = nullptr;
  std::deque<std::vector<uint8_t>> packets_;
  std::vector<uint8_t> held_;
  std::vector<uint8_t> render_;
  uint64_t position_ = 0;
  std::unique_ptr<MicrophoneStream> mic_;
  std::shared_ptr<LoopbackRing> ring_;
  std::thread clock_;
};

class VirtualEndpoint : public Endpoint {
 public:
  VirtualEndpoint(const AudioDevice& device, Flow flow) : device_(device), flow_(flow) {}
  std::string Id() const override { return device_.guid; }
  std::string FriendlyName() const override { return device_.name; }
  Flow DataFlow() const override { return flow_; }
  int32_t Activate(std::unique_ptr<AudioClient>* client) override {
    if (client == nullptr) return kInvalidArg;
    if (device_.failsToOpen) return kFail;
    // The endpoint may be older than the current table, so the device is looked up again before a
    // client is made.
    if (!Listed(flow_, device_.guid)) return kDeviceInvalidated;
    *client = std::make_unique<Client>(device_, flow_);
    return kOk;
  }

 private:
  const AudioDevice device_;
  const Flow flow_;
};

}  // namespace

void AudioEvent::Set() {
  std::lock_guard<std::mutex> guard(lock_);
  // The flag stays set until a Wait takes it, so a signal sent before the wait is not lost.
  // Several signals in a row count as one, so a reader should drain all packets after waking.
  set_ = true;
  cv_.notify_all();
}

bool AudioEvent::Wait(int ms) {
  std::unique_lock<std::mutex> guard(lock_);
  if (!cv_.wait_for(guard, std::chrono::milliseconds(ms), [this] { return set_; })) return false;
  set_ = false;
  return true;
}

int32_t DeviceEnumerator::GetDefaultAudioEndpoint(Flow flow, Role /*role*/, std::unique_ptr<Endpoint>* endpoint) {
  if (endpoint == nullptr) return kInvalidArg;
  const std::vector<AudioDevice> list = flow == Flow::kCapture ? Microphones() : Speakers();
  if (list.empty()) return kNotFound;
  // The index is looked up in the same copy of the list that is used below, so it fits even if the
  // table changes in between.
  const std::size_t chosen = flow == Flow::kCapture ? 0 : DefaultSpeakerIndex(list);
  *endpoint = std::make_unique<VirtualEndpoint>(list[chosen], flow);
  return kOk;
}

int32_t DeviceEnumerator::EnumAudioEndpoints(Flow flow, std::vector<std::unique_ptr<Endpoint>>* endpoints) {
  if (endpoints == nullptr) return kInvalidArg;
  endpoints->clear();
  for (const AudioDevice& d : flow == Flow::kCapture ? Microphones() : Speakers()) {
    endpoints->push_back(std::make_unique<VirtualEndpoint>(d, flow));
  }
  return kOk;
}

int32_t DeviceEnumerator::GetDevice(const std::string& id, std::unique_ptr<Endpoint>* endpoint) {
  if (endpoint == nullptr) return kInvalidArg;
  // Microphones are searched first, so a guid in both tables gives the microphone; the overload
  // with a flow can reach the speaker.
  for (Flow flow : {Flow::kCapture, Flow::kRender}) {
    for (const AudioDevice& d : flow == Flow::kCapture ? Microphones() : Speakers()) {
      if (d.guid == id) {
        *endpoint = std::make_unique<VirtualEndpoint>(d, flow);
        return kOk;
      }
    }
  }
  return kNotFound;
}

int32_t DeviceEnumerator::GetDevice(Flow flow, const std::string& id, std::unique_ptr<Endpoint>* endpoint) {
  if (endpoint == nullptr) return kInvalidArg;
  for (const AudioDevice& d : flow == Flow::kCapture ? Microphones() : Speakers()) {
    if (d.guid == id) {
      *endpoint = std::make_unique<VirtualEndpoint>(d, flow);
      return kOk;
    }
  }
  return kNotFound;
}

void FeedLoopback(const std::string& guid, const int16_t* samples, size_t count, int sampleRate, int channels) {
  std::vector<std::shared_ptr<LoopbackRing>> rings;
  {
    // Strong pointers are gathered under the lock and the samples copied after it, so a long copy
    // does not block a starting loopback. The pointers also keep the rings alive if a client goes
    // away meanwhile.
    std::lock_guard<std::mutex> guard(ListenerLock());
    auto it = Listeners().find(guid);
    if (it == Listeners().end()) return;
    auto& list = it->second;
    for (size_t i = 0; i < list.size();) {
      if (auto ring = list[i].lock()) {
        rings.push_back(std::move(ring));
        ++i;
      } else {
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
    if (list.empty()) Listeners().erase(it);
  }
  if (rings.empty() || channels <= 0 || sampleRate <= 0) return;
  const size_t frames = count / static_cast<size_t>(channels);
  for (auto& ring : rings) {
    std::lock_guard<std::mutex> guard(ring->lock);
    // Samples of two rates cannot share one position and step, so a change of rate discards what
    // is still unread.
    if (ring->rate != sampleRate) {
      ring->mono.clear();
      ring->position = 0;
      ring->rate = sampleRate;
    }
    for (size_t f = 0; f < frames; ++f) {
      int sum = 0;
      for (int c = 0; c < channels; ++c) sum += samples[f * channels + c];
      // Channels are averaged in int, which has room for the sum: 30000 and 20000 give 25000.
      ring->mono.push_back(static_cast<int16_t>(sum / channels));
    }
    const size_t keep = static_cast<size_t>(sampleRate) * kLoopbackKeepSeconds;
    // Bounds the memory of a capture that reads too slowly: at 48000 Hz the newest 240000 samples
    // stay.
    if (ring->mono.size() > keep) ring->mono.erase(ring->mono.begin(), ring->mono.end() - keep);
  }
}

}  // namespace shared
}  // namespace devices
