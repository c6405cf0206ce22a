#include "webrtc/morva_audio_device.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "devices/AudioStreams.h"
#include "devices/VirtualDevices.h"
#include "webrtc/morva_trace.h"

namespace morva_media_kit {

int32_t AudioTransport::RecordedDataIsAvailable(const void*, size_t, size_t, size_t, uint32_t, uint32_t, int32_t,
                                                uint32_t, bool, uint32_t&) {
  return 0;
}

int32_t AudioTransport::NeedMorePlayData(size_t, size_t, size_t, uint32_t, void*, size_t& nSamplesOut, int64_t*,
                                         int64_t*) {
  nSamplesOut = 0;
  return 0;
}

namespace {

std::mutex g_faultLock;
std::map<AdmCall, int32_t> g_faults;  // guarded by g_faultLock
std::atomic<int> g_playoutStarts{0};

bool Fault(AdmCall call, int32_t* result) {
  std::lock_guard<std::mutex> guard(g_faultLock);
  auto it = g_faults.find(call);
  if (it == g_faults.end()) return false;
  *result = it->second;
  g_faults.erase(it);
  return true;
}

void CopyName(char* out, size_t size, const std::string& text) {
  if (out == nullptr) return;
  std::memset(out, 0, size);
  std::memcpy(out, text.data(), text.size() < size - 1 ? text.size() : size - 1);
}

int Rate(const devices::AudioDevice& d) { return d.sampleRate > 0 ? d.sampleRate : 48000; }
int Channels(const devices::AudioDevice& d) { return d.channels > 0 && d.channels <= 8 ? d.channels : 1; }

class VirtualModule : public AudioDeviceModule {
 public:
  explicit VirtualModule(int32_t id) : id_(id) {}
  ~VirtualModule() override {
    StopRecording();
    StopPlayout();
  }

  int32_t AddRef() const override { return ++refs_; }
  int32_t Release() const override {
    const int32_t left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  int32_t Init() override {
    int32_t r;
    if (Fault(AdmCall::kInit, &r)) return r;
    std::lock_guard<std::mutex> guard(lock_);
    microphones_ = devices::Microphones();
    speakers_ = devices::Speakers();
    initialized_ = true;
    return 0;
  }

  int32_t RegisterAudioCallback(AudioTransport* transport) override {
    std::lock_guard<std::mutex> guard(callbackLock_);
    transport_ = transport;
    return 0;
  }

  int16_t PlayoutDevices() override {
    std::lock_guard<std::mutex> guard(lock_);
    return static_cast<int16_t>(speakers_.size());
  }
  int16_t RecordingDevices() override {
    std::lock_guard<std::mutex> guard(lock_);
    return static_cast<int16_t>(microphones_.size());
  }
  int32_t PlayoutDeviceName(uint16_t index, char name[kAdmMaxDeviceNameSize], char guid[kAdmMaxGuidSize]) override {
    return DeviceName(speakers_, index, name, guid);
  }
  int32_t RecordingDeviceName(uint16_t index, char name[kAdmMaxDeviceNameSize], char guid[kAdmMaxGuidSize]) override {
    return DeviceName(microphones_, index, name, guid);
  }

  int32_t SetPlayoutDevice(uint16_t index) override {
    std::lock_guard<std::mutex> guard(lock_);
    if (index >= speakers_.size() || playing_) return -1;
    speaker_ = index;
    return 0;
  }
  int32_t SetRecordingDevice(uint16_t index) override {
    int32_t r;
    if (Fault(AdmCall::kSetRecordingDevice, &r)) return r;
    std::lock_guard<std::mutex> guard(lock_);
    if (index >= microphones_.size() || recording_) return -1;
    microphone_ = index;
    return 0;
  }

  int32_t InitPlayout() override {
    std::lock_guard<std::mutex> guard(lock_);
    return initialized_ && speaker_ < speakers_.size() ? 0 : -1;
  }
  int32_t StartPlayout() override {
    int32_t r;
    if (Fault(AdmCall::kStartPlayout, &r)) return r;
    {
      std::lock_guard<std::mutex> guard(lock_);
      if (!initialized_ || speaker_ >= speakers_.size()) return -1;
      if (playing_) return 0;
      const devices::AudioDevice& d = speakers_[speaker_];
      speakerStream_ = std::make_unique<devices::SpeakerStream>(d, Rate(d), Channels(d));
      playRate_ = Rate(d);
      playChannels_ = Channels(d);
      playing_ = true;
    }
    ++g_playoutStarts;
    StartClock();
    return 0;
  }
  int32_t StopPlayout() override {
    {
      std::lock_guard<std::mutex> guard(lock_);
      if (!playing_) return 0;
      playing_ = false;
    }
    StopClockIfIdle();
    std::lock_guard<std::mutex> guard(lock_);
    if (!playing_) speakerStream_.reset();
    return 0;
  }
  bool Playing() const override {
    std::lock_guard<std::mutex> guard(lock_);
    return playing_;
  }

  int32_t InitMicrophone() override {
    int32_t r;
    if (Fault(AdmCall::kInitMicrophone, &r)) return r;
    std::lock_guard<std::mutex> guard(lock_);
    return initialized_ && microphone_ < microphones_.size() ? 0 : -1;
  }
  int32_t StereoRecordingIsAvailable(bool* available) override {
    if (available == nullptr) return -1;
    std::lock_guard<std::mutex> guard(lock_);
    *available = microphone_ < microphones_.size() && Channels(microphones_[microphone_]) >= 2;
    return 0;
  }
  int32_t SetStereoRecording(bool enable) override {
    int32_t r;
    if (Fault(AdmCall::kSetStereoRecording, &r)) return r;
    std::lock_guard<std::mutex> guard(lock_);
    if (recording_) return -1;
    stereo_ = enable ? 1 : 0;
    return 0;
  }
  int32_t InitRecording() override {
    int32_t r;
    if (Fault(AdmCall::kInitRecording, &r)) return r;
    std::lock_guard<std::mutex> guard(lock_);
    return initialized_ && microphone_ < microphones_.size() ? 0 : -1;
  }
  int32_t StartRecording() override {
    int32_t r;
    if (Fault(AdmCall::kStartRecording, &r)) return r;
    {
      std::lock_guard<std::mutex> guard(lock_);
      if (!initialized_ || microphone_ >= microphones_.size()) return -1;
      if (recording_) return 0;
      const devices::AudioDevice& d = microphones_[microphone_];
      micStream_ = std::make_unique<devices::MicrophoneStream>(d, Rate(d));
      micRate_ = Rate(d);
      micChannels_ = Channels(d);
      // Stereo recording off delivers a stereo device as mono.
      if (stereo_ == 0) micChannels_ = 1;
      recording_ = true;
    }
    StartClock();
    return 0;
  }
  int32_t StopRecording() override {
    {
      std::lock_guard<std::mutex> guard(lock_);
      if (!recording_) return 0;
      recording_ = false;
    }
    StopClockIfIdle();
    std::lock_guard<std::mutex> guard(lock_);
    if (!recording_) micStream_.reset();
    return 0;
  }
  bool Recording() const override {
    std::lock_guard<std::mutex> guard(lock_);
    return recording_;
  }

  int32_t SetSpeakerVolume(uint32_t volume) override {
    if (volume > kMaxVolume) return -1;
    std::lock_guard<std::mutex> guard(lock_);
    speakerVolume_ = volume;
    return 0;
  }
  int32_t SetMicrophoneVolume(uint32_t volume) override {
    if (volume > kMaxVolume) return -1;
    std::lock_guard<std::mutex> guard(lock_);
    micVolume_ = volume;
    return 0;
  }

 private:
  int32_t DeviceName(const std::vector<devices::AudioDevice>& list, uint16_t index, char* name, char* guid) {
    std::lock_guard<std::mutex> guard(lock_);
    if (index >= list.size()) return -1;
    CopyName(name, kAdmMaxDeviceNameSize, list[index].name);
    CopyName(guid, kAdmMaxGuidSize, list[index].guid);
    return 0;
  }

  void StartClock() {
    std::lock_guard<std::mutex> guard(threadLock_);
    if (thread_.joinable()) return;
    {
      std::lock_guard<std::mutex> state(lock_);
      stop_ = false;
    }
    thread_ = std::thread([this] { Loop(); });
  }

  void StopClockIfIdle() {
    std::lock_guard<std::mutex> guard(threadLock_);
    {
      std::lock_guard<std::mutex> state(lock_);
      if (recording_ || playing_) return;
      stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  void Loop() {
    auto next = std::chrono::steady_clock::now();
    for (;;) {
      const double pace = devices::AudioModulePace();
      next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
          std::chrono::duration<double, std::milli>(kPeriodMs / pace));
      {
        std::unique_lock<std::mutex> guard(lock_);
        if (wake_.wait_until(guard, next, [this] { return stop_; })) return;
      }
      const auto now = std::chrono::steady_clock::now();
      if (now - next > std::chrono::milliseconds(200)) next = now;  // a stalled machine skips, never bursts
      Tick();
    }
  }

  void Tick() {
    bool record = false, playout = false;
    int micRate = 0, micChannels = 0, playRate = 0, playChannels = 0;
    {
      std::lock_guard<std::mutex> guard(lock_);
      record = recording_ && micStream_ != nullptr;
      playout = playing_ && speakerStream_ != nullptr;
      if (record) {
        micRate = micRate_;
        micChannels = micChannels_;
        const int deviceChannels = Channels(microphones_[microphone_]);
        const size_t frames = static_cast<size_t>(micRate / 100);
        micBuffer_.resize(frames * deviceChannels);
        micStream_->ReadFrames(micBuffer_.data(), frames, deviceChannels);
        if (micChannels != deviceChannels) {
          // Stereo recording off: the channels averaged into one.
          for (size_t i = 0; i < frames; ++i) {
            int sum = 0;
            for (int c = 0; c < deviceChannels; ++c) sum += micBuffer_[i * deviceChannels + c];
            micBuffer_[i] = static_cast<int16_t>(sum / deviceChannels);
          }
        }
        if (micVolume_ != kMaxVolume) {
          for (size_t i = 0; i < frames * micChannels; ++i) {
            micBuffer_[i] = static_cast<int16_t>(micBuffer_[i] * static_cast<int>(micVolume_) / int{kMaxVolume});
          }
        }
      }
      playRate = playRate_;
      playChannels = playChannels_;
    }
    std::lock_guard<std::mutex> guard(callbackLock_);
    if (record && transport_ != nullptr) {
      uint32_t newLevel = 0;
      transport_->RecordedDataIsAvailable(micBuffer_.data(), static_cast<size_t>(micRate / 100),
                                          2 * static_cast<size_t>(micChannels), static_cast<size_t>(micChannels),
                                          static_cast<uint32_t>(micRate), 0, 0, micVolume_, false, newLevel);
    }
    if (playout) {
      const size_t frames = static_cast<size_t>(playRate / 100);
      playBuffer_.assign(frames * playChannels, 0);
      size_t got = 0;
      int64_t elapsed = 0, ntp = 0;
      if (transport_ != nullptr) {
        transport_->NeedMorePlayData(frames, 2 * static_cast<size_t>(playChannels), static_cast<size_t>(playChannels),
                                     static_cast<uint32_t>(playRate), playBuffer_.data(), got, &elapsed, &ntp);
      }
      std::lock_guard<std::mutex> state(lock_);
      if (playing_ && speakerStream_ != nullptr) {
        if (speakerVolume_ != kMaxVolume) {
          for (int16_t& s : playBuffer_) s = static_cast<int16_t>(s * static_cast<int>(speakerVolume_) / int{kMaxVolume});
        }
        speakerStream_->Write(playBuffer_.data(), playBuffer_.size());
      }
    }
  }

  const int32_t id_;
  mutable std::atomic<int32_t> refs_{1};
  mutable std::mutex lock_;
  std::condition_variable wake_;
  std::mutex callbackLock_;
  std::mutex threadLock_;
  AudioTransport* transport_ = nullptr;  // guarded by callbackLock_
  bool initialized_ = false;
  std::vector<devices::AudioDevice> microphones_, speakers_;
  size_t microphone_ = 0, speaker_ = 0;
  bool recording_ = false, playing_ = false, stop_ = false;
  int stereo_ = -1;  // -1: as the device is
  int micRate_ = 48000, micChannels_ = 1, playRate_ = 48000, playChannels_ = 1;
  uint32_t micVolume_ = kMaxVolume, speakerVolume_ = kMaxVolume;
  std::unique_ptr<devices::MicrophoneStream> micStream_;
  std::unique_ptr<devices::SpeakerStream> speakerStream_;
  std::vector<int16_t> micBuffer_, playBuffer_;  // the module's thread only
  std::thread thread_;
};

}  // namespace

AudioDeviceModule* AudioDeviceModule::Create(int32_t id, AudioLayer) {
  Trace::Add(kTraceInfo, id, "audio device module created over the virtual devices");
  return new VirtualModule(id);
}

void AudioDeviceModule::InjectFailure(AdmCall call, int32_t result) {
  std::lock_guard<std::mutex> guard(g_faultLock);
  g_faults[call] = result;
}

int AudioDeviceModule::PlayoutStarts() { return g_playoutStarts.load(); }

}  // namespace morva_media_kit
