/*
 * Connects one audio device module to the player's track and to a recording sink. For playing, the
 * module calls NeedMorePlayData, which pulls packets from the track, passes them through
 * SoundTouch at the wanted speed, gathers the result in pending_, and converts one block to the
 * device's channels and rate. Recorded blocks go the other way through RecordedDataIsAvailable,
 * converted to the format the sink asked for. playLock_ guards the track and the stretching state,
 * recordLock_ the sink and its format, and both are held during the calls out.
 */
#include "rtmp_audio_device.h"

#include <soundtouch/SoundTouch.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "rtmp_kit_log.h"

namespace vantor_live_kit {
namespace {

// Counts the devices alive; the raised count also serves as the id handed to the module.
std::atomic<int> gDeviceCount{0};

}  // namespace

std::unique_ptr<PlayerAudioOutput> MakeRtmpAudioDevice() { return std::make_unique<VantorRtmpAudioDevice>(); }

// The stretch buffers hold one float for each 16-bit sample, hence half of the packet size in
// bytes.
VantorRtmpAudioDevice::VantorRtmpAudioDevice()
    : pullBuffer_(kPullBufferBytes),
      pending_(kPendingPcmBytes),
      stretchIn_(kMaxPulledPacketBytes / 2),
      stretchOut_(kMaxPulledPacketBytes / 2) {
  const int id = ++gDeviceCount;
  adm_ = vantor_rtc::AudioDeviceModule::Create(id);
  if (adm_) {
    adm_->AddRef();
    adm_->Init();
    // A second reference, which is why the destructor releases twice.
    adm_->AddRef();
    adm_->RegisterAudioCallback(this);
    if (adm_->SetPlayoutDevice(vantor_rtc::AudioDeviceModule::kDefaultCommunicationDevice) == 0) {
      adm_->InitSpeaker();
      adm_->SetStereoPlayout(true);
    }
  }
}

VantorRtmpAudioDevice::~VantorRtmpAudioDevice() {
  if (adm_) {
    // Both directions stop before the callback is removed and the references go, since the module
    // calls into this object while it runs.
    if (adm_->Recording()) adm_->StopRecording();
    if (adm_->Playing()) adm_->StopPlayout();
    adm_->RegisterAudioCallback(nullptr);
    adm_->Release();
    adm_->Release();
    adm_ = nullptr;
  }
  --gDeviceCount;
}

void VantorRtmpAudioDevice::ConnectTrack(AVAudioTrackCallback* track) {
  std::lock_guard<std::mutex> guard(playLock_);
  track_ = track;
}

void VantorRtmpAudioDevice::StartPlayback(AVAudioTrackCallback* track) {
  // The track is set first so that the first block can already pull from it. When the device is
  // playing already, this only swaps the track.
  ConnectTrack(track);
  if (adm_ && !adm_->Playing()) {
    adm_->SetPlayoutDevice(static_cast<uint16_t>(0));
    adm_->InitPlayout();
    adm_->StartPlayout();
  }
}

// The caller holds playLock_. The stretcher's tempo and currentSpeed_ are reset together, because
// NeedMorePlayData sets the tempo only when the wanted speed differs from currentSpeed_.
void VantorRtmpAudioDevice::ResetStretchLocked() {
  if (timeStretcher_) {
    timeStretcher_->clear();
    timeStretcher_->setTempo(1.0);
  }
  pendingBytes_ = 0;
  currentSpeed_ = 1.0f;
}

void VantorRtmpAudioDevice::StopPlayback() {
  // Done before taking playLock_: the play callback takes that lock, so stopping under it could
  // wait for a callback that waits for the lock.
  if (adm_ && adm_->Playing()) adm_->StopPlayout();
  std::lock_guard<std::mutex> guard(playLock_);
  track_ = nullptr;
  ResetStretchLocked();
}

int VantorRtmpAudioDevice::SetPlayoutDevice(int index) {
  if (!adm_) return -1;
  if (adm_->Playing()) adm_->StopPlayout();
  {
    std::lock_guard<std::mutex> guard(playLock_);
    // Sound already stretched for the former device is dropped, not played on the new one.
    ResetStretchLocked();
  }
  // Asked again after the stop: a module that is still playing keeps its device. Playout is
  // started here even if it was not running before.
  if (!adm_->Playing()) {
    adm_->SetPlayoutDevice(static_cast<uint16_t>(index));
    adm_->InitPlayout();
    adm_->StartPlayout();
  }
  return 0;
}

int VantorRtmpAudioDevice::SetSpeakerVolume(int volume) {
  return adm_ ? adm_->SetSpeakerVolume(static_cast<uint32_t>(volume)) : -1;
}

float VantorRtmpAudioDevice::currentSpeed() {
  std::lock_guard<std::mutex> guard(playLock_);
  return currentSpeed_;
}

int VantorRtmpAudioDevice::pendingBytes() {
  std::lock_guard<std::mutex> guard(playLock_);
  return pendingBytes_;
}

void VantorRtmpAudioDevice::StartRecord(AVAudioRecordCallback* sink, int sampleRate, int channels) {
  {
    std::lock_guard<std::mutex> guard(recordLock_);
    // Set before recording starts, so the first block finds its sink. If the device is recording
    // already, the new sink and format apply from the next block.
    recordSink_ = sink;
    recordSampleRate_ = sampleRate;
    recordChannels_ = channels;
  }
  if (adm_ && !adm_->Recording()) {
    adm_->SetRecordingDevice(static_cast<uint16_t>(0));
    adm_->InitRecording();
    adm_->StartRecording();
  }
}

void VantorRtmpAudioDevice::StopRecord() {
  {
    std::lock_guard<std::mutex> guard(recordLock_);
    // Delivery holds recordLock_, so a block under way ends first, and once the lock is released
    // no later one reaches the old sink.
    recordSink_ = nullptr;
  }
  // Outside the record lock: the module holds its own while it delivers.
  if (adm_ && adm_->Recording()) adm_->StopRecording();
}

int32_t VantorRtmpAudioDevice::RecordedDataIsAvailable(const int16_t* samples, uint32_t count, uint8_t channels,
                                                       uint32_t samplesPerSec) {
  // Held through OnRecordedData, so the sink must not call StartRecord or StopRecord from there.
  std::lock_guard<std::mutex> guard(recordLock_);
  if (recordSink_ == nullptr || samples == nullptr || count == 0 || channels == 0) return 0;
  const int rate = static_cast<int>(samplesPerSec);
  // A block already in the sink's format goes on as it is, whatever its length.
  if (rate == recordSampleRate_ && channels == recordChannels_) {
    recordSink_->OnRecordedData(samples, static_cast<int>(count), 2, channels, rate, 0);
    return 0;
  }
  // Channels apart: mixed to the sink's count, then resampled.
  if (static_cast<int>(count) != rate / 100 || recordChannels_ <= 0) return 0;
  // Only blocks of exactly 10 ms get this far, 480 frames at 48000 Hz, because the resampler works
  // on that length.
  recordMixed_.resize(static_cast<size_t>(count) * recordChannels_);
  morva_media_kit::ConvertChannels(samples, count, channels, recordMixed_.data(), static_cast<size_t>(recordChannels_));
  recordOut_.resize(kMaxRecordSamples);
  const int frames =
      recordResampler_.Resample10Msec(recordMixed_.data(), rate, recordSampleRate_,
                                      static_cast<size_t>(recordChannels_), recordOut_.size(), recordOut_.data());
  if (frames <= 0) return 0;
  recordSink_->OnRecordedData(recordOut_.data(), frames, 2, recordChannels_, recordSampleRate_, 0);
  return 0;
}

int32_t VantorRtmpAudioDevice::NeedMorePlayData(uint32_t count, uint8_t channels, uint32_t samplesPerSec,
                                                int16_t* samples, uint32_t& countOut) {
  const size_t outSamples = static_cast<size_t>(count) * channels;
  // Silence is written first, so the early returns below play silence and a short block is
  // followed by it.
  std::memset(samples, 0, outSamples * sizeof(int16_t));
  countOut = count;
  // Held during PullAudioData too, so a track must not call back into methods that take playLock_.
  std::lock_guard<std::mutex> guard(playLock_);
  if (track_ == nullptr) return 0;

  // Fill the pending PCM with one 10-ms block of the stream, through the
  // time-stretcher; 10 ms at the stream's format, which each pull may change.
  auto want = [&] { return static_cast<int>(streamSampleRate_ / 100 * streamChannels_ * 2); };
  char* packet = pullBuffer_.data();
  // One pull may not be enough, as the stretcher holds samples back before it gives any. The turn
  // limit keeps the device's callback from pulling on without end.
  for (int turns = 0; pendingBytes_ < want() && turns < kMaxPullsPerBlock; ++turns) {
    // The current format goes in as the default and stands if the track does not change it.
    int rate = static_cast<int>(streamSampleRate_), ch = static_cast<int>(streamChannels_);
    float speed = 1.0f;
    const int n = track_->PullAudioData(packet, &rate, &ch, &speed);
    // A track with nothing to give ends the pulling, but what is pending still plays.
    if (n <= 0) break;
    // Larger than the device's largest 10 ms: nothing to play this call.
    if (n > kMaxPulledPacketBytes || rate <= 0 || ch <= 0 || ch > 2) return 0;
    if (!timeStretcher_ || static_cast<uint32_t>(rate) != streamSampleRate_ ||
        static_cast<uint32_t>(ch) != streamChannels_) {
      if (!timeStretcher_) timeStretcher_ = std::make_unique<soundtouch::SoundTouch>();
      // What it holds is of the old format.
      timeStretcher_->clear();
      timeStretcher_->setSampleRate(static_cast<uint32_t>(rate));
      timeStretcher_->setChannels(static_cast<uint32_t>(ch));
      timeStretcher_->setPitch(1.0);
      // The present speed is set here because the comparison below would skip it when the speed
      // has not changed.
      timeStretcher_->setTempo(currentSpeed_);
    }
    streamSampleRate_ = static_cast<uint32_t>(rate);
    streamChannels_ = static_cast<uint32_t>(ch);
    speed = std::min(kMaxPlaySpeed, std::max(kMinPlaySpeed, speed));
    // Every packet passes the stretcher, at 1.0 too: a change only moves the
    // tempo, and what the stretcher holds plays on.
    if (speed != currentSpeed_) {
      currentSpeed_ = speed;
      LIVE_LOG(LS_INFO) << "audio play speed change to:" << speed;
      timeStretcher_->setTempo(speed);
    }
    // 1764 bytes of stereo are 441 frames.
    const int frames = n / (2 * ch);
    const auto* pcm = reinterpret_cast<const int16_t*>(packet);
    for (int i = 0; i < frames * ch; ++i) stretchIn_[static_cast<size_t>(i)] = pcm[i] / 32768.0f;
    timeStretcher_->putSamples(stretchIn_.data(), static_cast<uint32_t>(frames));
    // Whole frames that still fit behind the pending bytes, so the write below stays inside
    // pending_.
    const uint32_t room = static_cast<uint32_t>((kPendingPcmBytes - pendingBytes_) / (2 * ch));
    // Also limited to the frames just put in, which keeps the output within stretchOut_. Anything
    // beyond that waits in the stretcher for a later turn.
    const uint32_t got =
        timeStretcher_->receiveSamples(stretchOut_.data(), std::min<uint32_t>(room, static_cast<uint32_t>(frames)));
    auto* dst = reinterpret_cast<int16_t*>(pending_.data() + pendingBytes_);
    for (size_t i = 0; i < static_cast<size_t>(got) * ch; ++i) {
      const long v = std::lrint(stretchOut_[i] * 32768.0f);
      // Full scale of 1.0 becomes 32768, one more than 16 bits hold, and is clamped to 32767.
      dst[i] = static_cast<int16_t>(std::max(-32768L, std::min(32767L, v)));
    }
    pendingBytes_ += static_cast<int>(got) * 2 * ch;
  }
  if (pendingBytes_ <= 0) return 0;

  // One 10-ms block at the stream's format, its channels converted apart,
  // then resampled to the device.
  const int take = std::min(pendingBytes_, want());
  const auto* block = reinterpret_cast<const int16_t*>(pending_.data());
  const size_t frames = static_cast<size_t>(take) / (2 * streamChannels_);
  std::vector<int16_t> converted(frames * channels);
  for (size_t f = 0; f < frames; ++f) {
    for (uint32_t c = 0; c < channels; ++c) {
      int value;
      if (streamChannels_ == channels) {
        value = block[f * channels + c];
      } else if (streamChannels_ == 2) {  // to mono
        // The sum is taken as int, so two loud samples do not overflow: 30000 and 32000 give
        // 31000.
        value = (block[f * 2] + block[f * 2 + 1]) / 2;
      } else {  // mono to each channel
        value = block[f];
      }
      converted[f * channels + c] = static_cast<int16_t>(value);
    }
  }
  std::memmove(pending_.data(), pending_.data() + take, pendingBytes_ - take);
  pendingBytes_ -= take;
  if (streamSampleRate_ == samplesPerSec) {
    // The smaller count guards both buffers; after a short block the rest stays silent.
    std::memcpy(samples, converted.data(), std::min(outSamples, converted.size()) * sizeof(int16_t));
    return 0;
  }
  size_t produced = 0;
  // Push runs only if the resampler accepts the two rates, otherwise the block stays silent. From
  // 44100 to 48000 Hz, 441 frames go in for the 480 the device wants.
  if (playResampler_.ResetIfNeeded(static_cast<int>(streamSampleRate_), static_cast<int>(samplesPerSec), channels) ==
      0) {
    playResampler_.Push(converted.data(), converted.size(), samples, outSamples, produced);
  }
  return 0;
}

}  // namespace vantor_live_kit
