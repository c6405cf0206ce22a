// The exported microphone recorder over virtual microphones at test pace.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <thread>

#include "MorvaAudioDeviceInterface.h"
#include "MorvaMediaKit.h"
#include "PlayerSupport.h"
#include "devices/VirtualDevices.h"
#include "morva_audio_device_impl.h"

namespace morva_media_kit {
namespace {

using playertest::WaitFor;

class Sink : public MorvaAudioRecordCallback {
 public:
  int32_t OnAudioRecordData(const void* samples, size_t samplesPerChannel, size_t bytesPerSampleFrame,
                            size_t channels, uint32_t sampleRate, uint32_t) override {
    if (block_) {
      std::unique_lock<std::mutex> guard(lock_);
      entered_ = true;
      cv_.notify_all();
      cv_.wait(guard, [&] { return !block_; });
    }
    std::lock_guard<std::mutex> guard(lock_);
    ++calls_;
    if (stopped_) ++callsAfterStop_;
    spc_ = samplesPerChannel;
    bytes_ = bytesPerSampleFrame;
    channels_ = channels;
    rate_ = sampleRate;
    const int16_t* s = static_cast<const int16_t*>(samples);
    data_.insert(data_.end(), s, s + samplesPerChannel * channels);
    if (data_.size() > 48000 * 2 * 2) data_.erase(data_.begin(), data_.begin() + samplesPerChannel * channels);
    return 0;
  }
  int Calls() {
    std::lock_guard<std::mutex> guard(lock_);
    return calls_;
  }
  std::vector<int16_t> Data() {
    std::lock_guard<std::mutex> guard(lock_);
    return data_;
  }
  void Clear() {
    std::lock_guard<std::mutex> guard(lock_);
    data_.clear();
    calls_ = 0;
  }
  std::mutex lock_;
  std::condition_variable cv_;
  bool block_ = false, entered_ = false, stopped_ = false;
  int calls_ = 0, callsAfterStop_ = 0;
  size_t spc_ = 0, bytes_ = 0, channels_ = 0;
  uint32_t rate_ = 0;
  std::vector<int16_t> data_;
};

devices::AudioDevice Mic(const std::string& guid, int rate, int channels, int hz, int toneChannel = -1) {
  devices::AudioDevice d;
  d.name = "Mic " + guid;
  d.guid = guid;
  d.toneHz = hz;
  d.toneLevel = 0.5;
  d.sampleRate = rate;
  d.channels = channels;
  d.toneChannel = toneChannel;
  return d;
}

class RecorderTest : public ::testing::Test {
 protected:
  void SetUp() override { devices::SetAudioModulePace(8.0); }
  void TearDown() override {
    devices::SetAudioModulePace(1.0);
    devices::SetMicrophones({});
  }
  static bool WaitCalls(Sink& sink, int n) {
    const int base = sink.Calls();
    return WaitFor([&] { return sink.Calls() >= base + n; });
  }
};

TEST_F(RecorderTest, DeliversTheRequestedFormat) {
  devices::SetMicrophones({Mic("m", 48000, 2, 1000)});
  auto* rec = MorvaAudioDeviceInterface::CreateInstance(kMorvaAudioDeviceRecord);
  Sink sink;
  ASSERT_EQ(rec->StartAudioRecord(&sink, 16000, 1), 0);
  ASSERT_TRUE(WaitCalls(sink, 60));
  EXPECT_EQ(sink.spc_, 160u);
  EXPECT_EQ(sink.bytes_, 2u);
  EXPECT_EQ(sink.channels_, 1u);
  EXPECT_EQ(sink.rate_, 16000u);
  const auto data = sink.Data();
  std::vector<int16_t> tail(data.end() - 8000, data.end());
  EXPECT_GT(playertest::TonePower(tail, 1, 0, 16000, 1000), 1000 * playertest::TonePower(tail, 1, 0, 16000, 1700));

  // At the device's own format the buffers pass unchanged.
  ASSERT_EQ(rec->StartAudioRecord(&sink, 48000, 2), 0);
  sink.Clear();
  ASSERT_TRUE(WaitCalls(sink, 30));
  EXPECT_EQ(sink.spc_, 480u);
  EXPECT_EQ(sink.bytes_, 4u);
  EXPECT_EQ(sink.channels_, 2u);
  const auto same = sink.Data();
  for (size_t i = 0; i + 1 < same.size(); i += 2) ASSERT_EQ(same[i], same[i + 1]);
  MorvaAudioDeviceInterface::DestroyInstance(rec);
}

TEST_F(RecorderTest, LeftOnlyToneKeepsTheRightChannelSilentAcrossRates) {
  devices::SetMicrophones({Mic("left", 44100, 2, 1000, 0)});
  auto* rec = MorvaAudioDeviceInterface::CreateInstance(kMorvaAudioDeviceRecordPlayout);
  Sink sink;
  rec->StartAudioRecord(&sink, 48000, 2);
  ASSERT_TRUE(WaitCalls(sink, 120));
  MorvaAudioDeviceInterface::DestroyInstance(rec);
  EXPECT_EQ(sink.spc_, 480u);
  const auto data = sink.Data();
  std::vector<int16_t> tail(data.end() - 48000, data.end());
  const double left = playertest::Rms(tail, 2, 0), right = playertest::Rms(tail, 2, 1);
  ASSERT_GT(left, 5000);
  EXPECT_LT(20 * std::log10((right + 1e-9) / left), -60.0) << left << " " << right;
}

TEST_F(RecorderTest, StopWaitsForARunningSinkAndEndsTheCalls) {
  devices::SetMicrophones({Mic("m", 48000, 1, 440)});
  auto* rec = MorvaAudioDeviceInterface::CreateInstance(kMorvaAudioDeviceDefault);
  auto* clock = MorvaAudioDeviceInterface::CreateInstance(kMorvaAudioDeviceDefault);
  Sink sink, ticks;
  clock->StartAudioRecord(&ticks, 48000, 1);
  {
    std::lock_guard<std::mutex> guard(sink.lock_);
    sink.block_ = true;
  }
  rec->StartAudioRecord(&sink, 48000, 1);
  {
    std::unique_lock<std::mutex> guard(sink.lock_);
    sink.cv_.wait(guard, [&] { return sink.entered_; });
  }
  std::atomic<bool> returned{false};
  std::thread stopper([&] {
    rec->StopAudioRecord();
    returned = true;
  });
  ASSERT_TRUE(WaitCalls(ticks, 10));  // the device ran on meanwhile
  EXPECT_FALSE(returned);
  {
    std::lock_guard<std::mutex> guard(sink.lock_);
    sink.block_ = false;
  }
  sink.cv_.notify_all();
  stopper.join();
  {
    std::lock_guard<std::mutex> guard(sink.lock_);
    sink.stopped_ = true;
  }
  ASSERT_TRUE(WaitCalls(ticks, 20));
  EXPECT_EQ(sink.callsAfterStop_, 0);
  MorvaAudioDeviceInterface::DestroyInstance(rec);
  MorvaAudioDeviceInterface::DestroyInstance(clock);
  MorvaAudioDeviceInterface::DestroyInstance(nullptr);
}

TEST_F(RecorderTest, DeviceChoiceAndFailures) {
  devices::SetMicrophones({Mic("low", 48000, 1, 500), Mic("high", 48000, 1, 2000)});
  playertest::LogCapture capture;
  std::mutex gate;
  std::unique_lock<std::mutex> held(gate);
  MorvaAudioDeviceImpl::SetBeforeInitHook([&] { std::lock_guard<std::mutex> wait(gate); });
  auto* rec = MorvaAudioDeviceInterface::CreateInstance(kMorvaAudioDeviceRecord);
  // Message 1001 has not run: no device yet.
  EXPECT_EQ(rec->SetMicrophoneVolume(100), -1);
  held.unlock();
  MorvaAudioDeviceImpl::SetBeforeInitHook(nullptr);

  Sink sink;
  rec->SetRecordingDevice("no-such-mic");
  rec->StartAudioRecord(&sink, 48000, 1);
  ASSERT_TRUE(capture.WaitFind("set audio mic find device id fail"));
  ASSERT_TRUE(WaitCalls(sink, 50));
  auto data = sink.Data();
  std::vector<int16_t> tail(data.end() - 9600, data.end());
  EXPECT_GT(playertest::TonePower(tail, 1, 0, 48000, 500), 1000 * playertest::TonePower(tail, 1, 0, 48000, 2000));

  // Changing the device while recording restarts capture on it.
  rec->SetRecordingDevice("high");
  ASSERT_TRUE(capture.WaitFind("set audio mic device:high"));
  ASSERT_TRUE(WaitCalls(sink, 5));
  sink.Clear();
  ASSERT_TRUE(WaitCalls(sink, 50));
  data = sink.Data();
  tail.assign(data.end() - 9600, data.end());
  EXPECT_GT(playertest::TonePower(tail, 1, 0, 48000, 2000), 1000 * playertest::TonePower(tail, 1, 0, 48000, 500));
  rec->StopAudioRecord();

  AudioDeviceModule::InjectFailure(AdmCall::kStartRecording, -7);
  rec->StartAudioRecord(&sink, 48000, 1);
  ASSERT_TRUE(capture.WaitFind("StartRecording() failed. ret:-7"));
  MorvaAudioDeviceInterface::DestroyInstance(rec);
}

}  // namespace
}  // namespace morva_media_kit
