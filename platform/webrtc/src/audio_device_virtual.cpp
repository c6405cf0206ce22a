// The audio device module over the virtual devices: one thread, every 10 ms
// of its own clock while recording or playout runs, reads 10 ms from the
// selected microphone and writes 10 ms to the selected speaker.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "devices/AudioStreams.h"
#include "devices/VirtualDevices.h"
#include "webrtc/audio_device.h"
#include "webrtc/system_wrappers.h"
#include "webrtc/trace.h"

namespace vantor_rtc {
namespace {

// How often a missing audio device is looked for.
constexpr int kDeviceCheckMs = 1000;
// The device thread keeps its own clock, as a sound card's runs on while
// the machine is busy: a pass that comes late is followed at once by the
// ones its delay held, so the microphone and the speaker keep to the time
// (a far end that missed ticks sent less than it heard). A stall longer
// than this is skipped, as a card's overrun is.
constexpr auto kMaxClockLag = std::chrono::milliseconds(200);

// A text of `size` bytes or more fills the buffer whole, without a NUL.
void CopyName(char* out, size_t size, const std::string& text) {
  // A null buffer is skipped, so a caller can ask for the name without the guid.
  if (out == nullptr) return;
  std::memset(out, 0, size);
  std::memcpy(out, text.data(), text.size() < size ? text.size() : size);
}

// Shared by all modules and read without a lock, hence atomic.
std::atomic<bool> g_globalAudioIn{false};

// The microphone kept open while the audio-input flag is set.
struct KeptMicrophone {
  // Guards the two fields below across modules. It is taken while a module's lock_ is held, so no
  // code holding it may call back into a module.
  std::mutex lock;
  std::string guid;
  // Null when nothing is kept, or once a module has taken the stream over.
  std::unique_ptr<devices::MicrophoneStream> stream;
};

KeptMicrophone& Kept() {
  static KeptMicrophone* kept = new KeptMicrophone();  // outlives every module
  return *kept;
}

// Start and stop calls change flags and streams under lock_, and a single thread, alive while
// either direction runs, carries the audio between streams and transport. lock_ is the inner lock:
// it is taken while callbackLock_, threadLock_ or watchLock_ is held, never the other way round.
// Methods therefore release lock_ before they start or stop the clock or touch the watch. Keep
// that order when adding code, or two threads can block each other.
class VirtualAudioDevice : public AudioDeviceModule {
 public:
  explicit VirtualAudioDevice(int32_t id) : id_(id) {}
  ~VirtualAudioDevice() override { Terminate(); }

  int32_t Init() override {
    std::lock_guard<std::mutex> guard(lock_);
    microphones_ = devices::Microphones();
    speakers_ = devices::Speakers();
    initialized_ = true;
    return 0;
  }

  int32_t Terminate() override {
    {
      std::lock_guard<std::mutex> guard(lock_);
      terminating_ = true;  // even a refusing microphone stops with its module
    }
    // Called without lock_, which both methods take themselves. Each returns at once when its
    // direction is not running, so terminating again finds nothing to stop.
    StopRecording();
    StopPlayout();
    StopWatch();
    std::lock_guard<std::mutex> guard(lock_);
    initialized_ = false;
    terminating_ = false;
    return 0;
  }

  bool Initialized() const override {
    std::lock_guard<std::mutex> guard(lock_);
    return initialized_;
  }

  int32_t RegisterAudioCallback(AudioTransport* transport) override {
    // Waits for a delivery in progress, so the old transport is free after.
    std::lock_guard<std::mutex> guard(callbackLock_);
    transport_ = transport;
    return 0;
  }

  // Counting enumerates the devices again, as a real device layer does: a
  // device plugged in or out since Init shows. A running stream keeps the
  // device it opened.
  int16_t PlayoutDevices() override {
    std::lock_guard<std::mutex> guard(lock_);
    speakers_ = devices::Speakers();
    return static_cast<int16_t>(speakers_.size());
  }
  int16_t RecordingDevices() override {
    std::lock_guard<std::mutex> guard(lock_);
    microphones_ = devices::Microphones();
    return static_cast<int16_t>(microphones_.size());
  }

  int32_t PlayoutDeviceName(uint16_t index, char name[kAdmMaxDeviceNameSize], char guid[kAdmMaxGuidSize]) override {
    // The list is passed by reference and read only after DeviceName has taken lock_.
    return DeviceName(speakers_, index, name, guid);
  }
  int32_t RecordingDeviceName(uint16_t index, char name[kAdmMaxDeviceNameSize], char guid[kAdmMaxGuidSize]) override {
    return DeviceName(microphones_, index, name, guid);
  }

  int32_t SetPlayoutDevice(uint16_t index) override {
    std::lock_guard<std::mutex> guard(lock_);
    // The device cannot change while playing. The index refers to the list as last enumerated, so
    // a fresh count can give the same index another meaning.
    if (index >= speakers_.size() || playing_) return -1;
    if (speaker_ != index) speakerInitialized_ = false;
    speaker_ = index;
    return 0;
  }
  int32_t SetRecordingDevice(uint16_t index) override {
    std::lock_guard<std::mutex> guard(lock_);
    if (index >= microphones_.size() || recording_) return -1;
    microphone_ = index;
    recordingInitialized_ = false;
    return 0;
  }
  int32_t SetPlayoutDevice(WindowsDeviceType) override { return SetPlayoutDevice(static_cast<uint16_t>(0)); }
  int32_t SetRecordingDevice(WindowsDeviceType) override { return SetRecordingDevice(static_cast<uint16_t>(0)); }

  int32_t InitPlayout() override {
    {
      std::lock_guard<std::mutex> guard(lock_);
      // Only checks that the selected device could open and records the answer; the stream itself
      // is made in StartPlayout.
      playoutInitialized_ = initialized_ && speaker_ < speakers_.size() && !speakers_[speaker_].failsToOpen;
      if (playoutInitialized_) return 0;
      // Without Init the lists were never loaded, so a failure here says nothing about devices and
      // no watch is started.
      if (!initialized_) return -1;
    }
    // Outside the block above because the watch thread takes lock_ while it holds watchLock_;
    // calling this with lock_ held would reverse that order.
    MarkMissing(kPlayoutDevice);
    return -1;
  }
  int32_t InitRecording() override {
    {
      std::lock_guard<std::mutex> guard(lock_);
      recordingInitialized_ =
          initialized_ && microphone_ < microphones_.size() && !microphones_[microphone_].failsToOpen;
      if (recordingInitialized_) return 0;
      if (!initialized_) return -1;
    }
    MarkMissing(kRecordingDevice);
    return -1;
  }
  bool PlayoutIsInitialized() const override {
    std::lock_guard<std::mutex> guard(lock_);
    return playoutInitialized_;
  }
  bool RecordingIsInitialized() const override {
    std::lock_guard<std::mutex> guard(lock_);
    return recordingInitialized_;
  }

  int32_t InitSpeaker() override {
    std::lock_guard<std::mutex> guard(lock_);
    speakerInitialized_ = initialized_ && speaker_ < speakers_.size() && !speakers_[speaker_].failsToOpen;
    return speakerInitialized_ ? 0 : -1;
  }
  bool SpeakerIsInitialized() const override {
    std::lock_guard<std::mutex> guard(lock_);
    return speakerInitialized_;
  }
  int32_t SetStereoPlayout(bool enable) override {
    std::lock_guard<std::mutex> guard(lock_);
    // The stream is opened with the channel count, and each pass sizes its write by it, so it must
    // not change while playing.
    if (playing_) return -1;
    playoutChannels_ = enable ? 2 : 1;
    return 0;
  }
  int32_t StereoPlayout(bool* enabled) const override {
    if (enabled == nullptr) return -1;
    std::lock_guard<std::mutex> guard(lock_);
    *enabled = playoutChannels_ == 2;
    return 0;
  }

  // The callback gets 0 for a playout device and 1 for a recording device, and runs on the watch
  // thread.
  int32_t RegisterSoundCardOnCb(SoundCardCallback callback) override {
    std::lock_guard<std::mutex> guard(watchLock_);
    soundCardCallback_ = callback;
    return 0;
  }

  int32_t StartPlayout() override {
    {
      std::lock_guard<std::mutex> guard(lock_);
      if (!initialized_ || speaker_ >= speakers_.size() || speakers_[speaker_].failsToOpen) return -1;
      // A second start succeeds without opening another stream.
      if (playing_) return 0;
      speakerStream_ = std::make_unique<devices::SpeakerStream>(speakers_[speaker_], kSampleRate, playoutChannels_);
      playing_ = true;
      // Starting implies initialising, so a caller may skip InitPlayout.
      playoutInitialized_ = true;
    }
    // lock_ is released by now, because StopClockIfIdle takes threadLock_ first and lock_ inside
    // it.
    return StartClock();
  }

  int32_t StartRecording() override {
    {
      std::lock_guard<std::mutex> guard(lock_);
      if (!initialized_ || microphone_ >= microphones_.size() || microphones_[microphone_].failsToOpen) return -1;
      if (recording_) return 0;
      // With the audio-input flag set this may be a stream already open from an earlier recording.
      micStream_ = KeptOrNewMicrophone(microphones_[microphone_]);
      recording_ = true;
      recordingInitialized_ = true;
    }
    return StartClock();
  }

  int32_t StopPlayout() override {
    {
      std::lock_guard<std::mutex> guard(lock_);
      if (!playing_) return 0;
      // Cleared before the clock is touched: StopClockIfIdle looks at this flag, and a pass still
      // running checks it again before it writes.
      playing_ = false;
      playoutInitialized_ = false;
    }
    StopClockIfIdle();
    std::lock_guard<std::mutex> guard(lock_);
    // Another thread may have started playout again while lock_ was free, and its new stream must
    // stay.
    if (!playing_) speakerStream_.reset();
    return 0;
  }

  int32_t StopRecording() override {
    {
      std::lock_guard<std::mutex> guard(lock_);
      if (!recording_) return 0;
      // A microphone marked refuseStop goes on recording and the caller gets -1, unless the module
      // is terminating. The index is checked because a new enumeration may have shortened the
      // list.
      if (microphone_ < microphones_.size() && microphones_[microphone_].refuseStop && !terminating_) return -1;
      recording_ = false;
      recordingInitialized_ = false;
    }
    StopClockIfIdle();
    std::lock_guard<std::mutex> guard(lock_);
    // Moving leaves micStream_ null, and the stream is either kept for later or closed.
    if (!recording_) KeepOrClose(std::move(micStream_));
    return 0;
  }

  bool Playing() const override {
    std::lock_guard<std::mutex> guard(lock_);
    return playing_;
  }
  bool Recording() const override {
    std::lock_guard<std::mutex> guard(lock_);
    return recording_;
  }

  int32_t SetMicrophoneVolume(uint32_t volume) override {
    if (volume > kMaxVolume) return -1;
    std::lock_guard<std::mutex> guard(lock_);
    micVolume_ = volume;
    return 0;
  }
  int32_t MicrophoneVolume(uint32_t* volume) const override {
    if (volume == nullptr) return -1;
    std::lock_guard<std::mutex> guard(lock_);
    *volume = micVolume_;
    return 0;
  }
  int32_t SetSpeakerVolume(uint32_t volume) override {
    if (volume > kMaxVolume) return -1;
    std::lock_guard<std::mutex> guard(lock_);
    speakerVolume_ = volume;
    return 0;
  }
  int32_t SpeakerVolume(uint32_t* volume) const override {
    if (volume == nullptr) return -1;
    std::lock_guard<std::mutex> guard(lock_);
    *volume = speakerVolume_;
    return 0;
  }
  int32_t SetMicrophoneMute(bool enable) override {
    std::lock_guard<std::mutex> guard(lock_);
    // Kept apart from the volume, so unmuting brings back the old level.
    micMute_ = enable;
    return 0;
  }
  int32_t MicrophoneMute(bool* enabled) const override {
    if (enabled == nullptr) return -1;
    std::lock_guard<std::mutex> guard(lock_);
    *enabled = micMute_;
    return 0;
  }

 private:
  static constexpr int kPlayoutDevice = 0;
  static constexpr int kRecordingDevice = 1;

  // A device that failed to open is looked for again, at most once per
  // kDeviceCheckMs, until one of its kind is listed and opens.
  void MarkMissing(int kind) {
    std::lock_guard<std::mutex> guard(watchLock_);
    missing_[kind] = true;
    if (watch_.joinable()) return;
    watchStop_ = false;
    watch_ = std::thread([this] { Watch(); });
  }

  void StopWatch() {
    {
      std::lock_guard<std::mutex> guard(watchLock_);
      watchStop_ = true;
    }
    watchWake_.notify_all();
    if (watch_.joinable() && watch_.get_id() != std::this_thread::get_id()) watch_.join();
  }

  static bool AnyOpens(const std::vector<devices::AudioDevice>& list) {
    for (const auto& d : list) {
      if (!d.failsToOpen) return true;
    }
    return false;
  }

  void Watch() {
    std::unique_lock<std::mutex> guard(watchLock_);
    while (!watchStop_ && (missing_[kPlayoutDevice] || missing_[kRecordingDevice])) {
      // Waiting releases watchLock_, so a stop or a new missing device can be registered
      // meanwhile. The predicate ignores stray wake-ups, and a stop ends the wait early.
      watchWake_.wait_for(guard, std::chrono::milliseconds(kDeviceCheckMs), [this] { return watchStop_; });
      if (watchStop_) break;
      for (int kind : {kPlayoutDevice, kRecordingDevice}) {
        if (!missing_[kind]) continue;
        std::vector<devices::AudioDevice> list =
            kind == kPlayoutDevice ? devices::Speakers() : devices::Microphones();
        // One device that opens is enough, whichever it is; an empty list or one full of failing
        // devices means another look a period later.
        if (!AnyOpens(list)) continue;
        {
          // The devices were enumerated before this point, so lock_ is held only for the swap and
          // the audio thread is not kept waiting.
          std::lock_guard<std::mutex> state(lock_);
          (kind == kPlayoutDevice ? speakers_ : microphones_) = list;
        }
        missing_[kind] = false;
        VANTOR_TRACE(kTraceStateInfo, kTraceAudioDevice, id_, "%s",
                     kind == kPlayoutDevice ? "sta insert play out device" : "sta insert record device");
        if (soundCardCallback_ != nullptr) soundCardCallback_(kind);
      }
    }
  }

  // Caller holds lock_.
  std::unique_ptr<devices::MicrophoneStream> KeptOrNewMicrophone(const devices::AudioDevice& device) {
    if (GlobalAudioInDevice()) {
      KeptMicrophone& kept = Kept();
      std::lock_guard<std::mutex> guard(kept.lock);
      // Moving the stream out leaves the slot empty, so no two modules can hold the same one. A
      // different guid leaves the kept stream where it is and opens a new one.
      if (kept.stream && kept.guid == device.guid) return std::move(kept.stream);
    }
    return std::make_unique<devices::MicrophoneStream>(device, kSampleRate);
  }

  // Caller holds lock_.
  void KeepOrClose(std::unique_ptr<devices::MicrophoneStream> stream) {
    // stream is held by value, so returning here destroys it and closes the microphone.
    if (!stream || !GlobalAudioInDevice() || microphone_ >= microphones_.size()) return;
    KeptMicrophone& kept = Kept();
    std::lock_guard<std::mutex> guard(kept.lock);
    kept.guid = microphones_[microphone_].guid;
    kept.stream = std::move(stream);
  }

  int32_t DeviceName(const std::vector<devices::AudioDevice>& list, uint16_t index, char* name, char* guid) {
    std::lock_guard<std::mutex> guard(lock_);
    // Checked under lock_, because the list may have shrunk since the caller counted.
    if (index >= list.size()) return -1;
    CopyName(name, kAdmMaxDeviceNameSize, list[index].name);
    CopyName(guid, kAdmMaxGuidSize, list[index].guid);
    return 0;
  }

  int32_t StartClock() {
    std::lock_guard<std::mutex> guard(threadLock_);
    // Recording and playout share one thread, so the second direction to start finds it running.
    if (thread_) return 0;
    {
      std::lock_guard<std::mutex> clock(clockLock_);
      // Reset before the thread exists; a flag left over from the last stop would end its first
      // wait at once.
      clockStop_ = false;
      const double pace = devices::AudioModulePace();
      // A pace of 1 gives a period of 10 ms and a pace of 2 gives 5 ms, while each pass still
      // moves 10 ms of audio.
      period_ = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
          std::chrono::duration<double, std::milli>(10.0 / pace));
      // WaitForTick adds a period before it waits, so the first pass comes one period after the
      // start.
      next_ = std::chrono::steady_clock::now();
    }
    thread_.reset(ThreadWrapper::CreateThread(&VirtualAudioDevice::Pass, this, kRealtimePriority, "VirtualAudioDevice"));
    unsigned int id = 0;
    if (!thread_->Start(id)) {
      thread_.reset();
      VANTOR_TRACE(kTraceError, kTraceAudioDevice, id_, "audio device thread could not start");
      return -1;
    }
    return 0;
  }

  void StopClockIfIdle() {
    std::lock_guard<std::mutex> guard(threadLock_);
    {
      std::lock_guard<std::mutex> state(lock_);
      // Looked at again under threadLock_, since the other direction may still be running or a new
      // start may have come in; the thread then goes on.
      if (recording_ || playing_) return;
    }
    if (!thread_) return;
    // Marked before the wake-up, so that the thread is already told to end when its wait returns.
    thread_->SetNotAlive();
    {
      std::lock_guard<std::mutex> clock(clockLock_);
      // Set under clockLock_ so that the change cannot fall between the thread's check of the flag
      // and its sleep, where the notification would be lost.
      clockStop_ = true;
    }
    clockWake_.notify_all();
    // lock_ must not be held here, because a pass in progress may need it to finish.
    thread_->Stop();
    thread_.reset();
  }

  // False when the clock stopped; otherwise the next 10 ms are due.
  bool WaitForTick() {
    std::unique_lock<std::mutex> clock(clockLock_);
    // Counted from the last due time and not from now, so small delays do not add up.
    next_ += period_;
    if (clockWake_.wait_until(clock, next_, [this] { return clockStop_; })) return false;
    const auto now = std::chrono::steady_clock::now();
    // Suppose a tick due at 100 ms is served at 150: next_ stays at 100, and the ticks for 110 to
    // 150 then run without waiting. At a lag of 250 ms next_ jumps to now and the held ticks are
    // dropped.
    if (now - next_ > kMaxClockLag) next_ = now;
    return true;
  }

  static bool Pass(void* self) { return static_cast<VirtualAudioDevice*>(self)->Process(); }

  bool Process() {
    // True even when the clock has stopped; ending the thread is left to StopClockIfIdle.
    if (!WaitForTick()) return true;
    int16_t mic[kSamplesPer10Ms];
    // Room for two channels, whichever count is in use.
    int16_t play[kSamplesPer10Ms * 2];
    bool record = false, playout = false;
    int channels = 1;
    {
      std::lock_guard<std::mutex> guard(lock_);
      record = recording_ && micStream_ != nullptr;
      playout = playing_ && speakerStream_ != nullptr;
      channels = playoutChannels_;
      if (record) {
        micStream_->Read(mic, kSamplesPer10Ms);
        // Mute is a gain of 0, so the transport still gets its 10 ms, as silence. At full volume
        // the samples are left untouched.
        const int gain = micMute_ ? 0 : static_cast<int>(micVolume_);
        if (gain != static_cast<int>(kMaxVolume)) {
          for (int16_t& s : mic) s = static_cast<int16_t>(s * gain / static_cast<int>(kMaxVolume));
        }
      }
    }
    // lock_ is free by now, so the transport may call the volume and state methods from its
    // callback. It must not call RegisterAudioCallback, which would wait for this very lock.
    std::lock_guard<std::mutex> guard(callbackLock_);
    if (record && transport_ != nullptr) transport_->RecordedDataIsAvailable(mic, kSamplesPer10Ms, 1, kSampleRate);
    if (playout) {
      uint32_t got = 0;
      // Whatever the transport leaves unfilled, or everything when none is registered, plays as
      // silence.
      std::memset(play, 0, sizeof(play));
      if (transport_ != nullptr) {
        transport_->NeedMorePlayData(kSamplesPer10Ms, static_cast<uint8_t>(channels), kSampleRate, play, got);
      }
      std::lock_guard<std::mutex> state(lock_);
      // Checked again because StopPlayout may have run while the transport was filling the buffer.
      if (playing_ && speakerStream_ != nullptr) {
        const int gain = static_cast<int>(speakerVolume_);
        if (gain != static_cast<int>(kMaxVolume)) {
          for (int16_t& s : play) s = static_cast<int16_t>(s * gain / static_cast<int>(kMaxVolume));
        }
        // The count covers all channels: stereo writes twice kSamplesPer10Ms.
        speakerStream_->Write(play, kSamplesPer10Ms * channels);
      }
    }
    return true;
  }

  const int32_t id_;
  // Guards the device lists, selections, flags, volumes and both streams.
  mutable std::mutex lock_;
  // Guards transport_ and is held throughout each delivery.
  std::mutex callbackLock_;
  // Held for the whole of a start or stop of the clock, so the two cannot overlap.
  std::mutex threadLock_;
  AudioTransport* transport_ = nullptr;
  bool initialized_ = false;
  std::vector<devices::AudioDevice> microphones_, speakers_;
  // Indexes into lists that can be replaced at any time by a shorter one, so each use checks them
  // against the size first.
  size_t microphone_ = 0, speaker_ = 0;
  bool recording_ = false, playing_ = false;
  bool recordingInitialized_ = false, playoutInitialized_ = false;
  bool speakerInitialized_ = false;
  int playoutChannels_ = 1;  // fixed while playing
  bool terminating_ = false;
  uint32_t micVolume_ = kMaxVolume, speakerVolume_ = kMaxVolume;
  bool micMute_ = false;
  std::unique_ptr<devices::MicrophoneStream> micStream_;
  std::unique_ptr<devices::SpeakerStream> speakerStream_;
  // Set exactly while the clock runs; StartClock and StopClockIfIdle are the only ones to change
  // it.
  std::unique_ptr<ThreadWrapper> thread_;
  // The device clock: when the next 10 ms are due.
  std::mutex clockLock_;
  std::condition_variable clockWake_;
  bool clockStop_ = false;
  std::chrono::steady_clock::duration period_{std::chrono::milliseconds(10)};
  std::chrono::steady_clock::time_point next_;

  // The missing-device watch.
  std::mutex watchLock_;
  std::condition_variable watchWake_;
  bool watchStop_ = false;
  // Indexed by kPlayoutDevice and kRecordingDevice, and guarded by watchLock_.
  bool missing_[2] = {false, false};
  SoundCardCallback soundCardCallback_ = nullptr;
  std::thread watch_;
};

}  // namespace

// The caller owns the module; deleting it runs Terminate. The id serves only to mark trace lines.
AudioDeviceModule* AudioDeviceModule::Create(int32_t id) { return new VirtualAudioDevice(id); }

// Takes effect when a recording next starts or stops; a stream in use is not touched.
void SetGlobalAudioInDevice(bool on) { g_globalAudioIn.store(on); }
bool GlobalAudioInDevice() { return g_globalAudioIn.load(); }

}  // namespace vantor_rtc
