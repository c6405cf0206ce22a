// Audio state, audio devices, device tests and volumes of the call state machine.
#include "call/QuvCallStateMachine.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <strings.h>
#include <thread>
#include <vector>

#include "QuvMedia.h"
#include "Utility/common/LogManager.h"
#include "Utility/common/TraceMask.h"
#include "Utility/common/Utility.h"
#include "call/QuvCallStateMachineInternal.h"
#include "servicecore/CoreCallbackTable.h"
#include "servicecore/ServiceCore.h"

namespace vantor {
using namespace callsm;  // NOLINT

// ---------------------------------------------------------------- audio state

int QuvCallStateMachine::enableLoudsSpeaker(bool on) { return media_layer_->QuvML_set_loudspeaker_status(on); }

bool QuvCallStateMachine::getLoudsSpeakerStatus() {
  bool on = false;
  media_layer_->QuvML_get_loudpeaker_status(&on);
  return on;
}

int QuvCallStateMachine::setMute(bool on) {
  mute_ = on;
  return media_layer_->QuvML_set_mute_status(on);
}

bool QuvCallStateMachine::getMuteStatus() {
  bool mute = false;
  media_layer_->QuvML_get_mute_status(&mute);
  return mute;
}

int QuvCallStateMachine::setSoftMute(const char* callid, bool on) {
  QUV_LOG_DEBUG("setSoftMute,callid=%s,on=%d", SafeCString(callid), on ? 1 : 0);
  return setMute(on);
}

int QuvCallStateMachine::getSoftMuteStatus(const char* callid, bool* mute) {
  QUV_LOG_DEBUG("getSoftMuteStatus,callid=%s", SafeCString(callid));
  const bool status = getMuteStatus();
  if (mute != nullptr) *mute = status;
  return 0;
}

int QuvCallStateMachine::setMicCapture(const char* callid, bool on) {
  QUV_LOG_INFO("<%s> setMicCapture,on=%d", SafeCString(callid), on ? 1 : 0);
  {
    // The call's current state: a call that entered talking directly is
    // talking as well.
    std::lock_guard<std::recursive_mutex> guard(lock_);
    Session* s = FindLocked(callid);
    if (s == nullptr || s->state != stVoipTalking) return ERR_CALL_BAD_ARGUMENT;
  }
  int ret = media_layer_->QuvML_audio_stop_record();
  if (on) ret = media_layer_->QuvML_audio_start_record();
  return ret;
}

int QuvCallStateMachine::setSoftSpeak(const char* callid, bool on) {
  play_default_ = on;
  int channel = -1;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    Session* s = FindOrCurrentLocked(callid);
    if (s == nullptr) return Empty(callid) ? 0 : ERR_CALL_BAD_ARGUMENT;
    channel = s->audioChannel;
  }
  return on ? media_layer_->QuvML_audio_start_playout(channel) : media_layer_->QuvML_audio_stop_playout(channel);
}



// Reads an audio device list; the held list is replaced only when the
// count, a name or a GUID differs. The engine is asked outside the lock.
template <typename CountFn, typename InfoFn>
static int ReadAudioDevices(std::recursive_mutex& lock, std::vector<SpeakerInfo>* held, const char* kind,
                            CountFn count_fn, InfoFn info_fn) {
  int count = 0;
  const int ret = count_fn(&count);
  std::vector<SpeakerInfo> fresh(static_cast<size_t>(ret == 0 && count > 0 ? count : 0));
  for (int i = 0; i < static_cast<int>(fresh.size()); ++i) {
    std::memset(&fresh[i], 0, sizeof(SpeakerInfo));
    fresh[i].index = i;
    info_fn(i, fresh[i].name, fresh[i].guid);
  }
  std::lock_guard<std::recursive_mutex> guard(lock);
  if (ret != 0 || count <= 0) {
    held->clear();
    return ret != 0 ? ret : count;
  }
  bool same = static_cast<int>(held->size()) == count;
  for (int i = 0; same && i < count; ++i) {
    same = std::strcmp(fresh[i].name, (*held)[i].name) == 0 && std::strcmp(fresh[i].guid, (*held)[i].guid) == 0;
  }
  if (!same) {
    held->swap(fresh);
    QUV_CATEGORY_LOG("Conference", spdlog::level::info, "Audio {} devices changed, count=({})", kind, count);
  }
  return count;
}

int QuvCallStateMachine::getSpeakerInfo(SpeakerInfo** out) {
  std::lock_guard<std::mutex> lists(lists_lock_);
  return GetSpeakerInfoImpl(out);
}

int QuvCallStateMachine::GetSpeakerInfoImpl(SpeakerInfo** out) {
  QuvcallMediaLayer* layer = media_layer_.get();
  const int ret = ReadAudioDevices(
      lock_, &speakers_, "playout", [layer](int* n) { return layer->QuvML_get_playout_device_num(n); },
      [layer](int i, char* name, char* guid) { return layer->QuvML_get_specified_playout_device_info(i, name, guid); });
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (out != nullptr) *out = speakers_.empty() ? nullptr : speakers_.data();
  return ret;
}

int QuvCallStateMachine::getMicroPhoneInfo(MicroPhoneInfo** out) {
  std::lock_guard<std::mutex> lists(lists_lock_);
  return GetMicroPhoneInfoImpl(out);
}

int QuvCallStateMachine::GetMicroPhoneInfoImpl(MicroPhoneInfo** out) {
  QuvcallMediaLayer* layer = media_layer_.get();
  const int ret = ReadAudioDevices(
      lock_, &microphones_, "record", [layer](int* n) { return layer->QuvML_get_record_device_num(n); },
      [layer](int i, char* name, char* guid) { return layer->QuvML_get_specified_record_device_info(i, name, guid); });
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (out != nullptr) *out = microphones_.empty() ? nullptr : microphones_.data();
  return ret;
}

// The kept lists' records keep their own index: the selection is the
// machine's, never written over device 0's record. A selection with a
// device id reaches the engine as index 0 and the id, which the engine
// resolves to its device.
int QuvCallStateMachine::selectSpeaker(int index, const char* device_id) {
  const int ret = media_layer_->QuvML_select_playout_device(index, device_id);
  QUV_LOG_INFO("selectSpeaker,index=%d,ret=%d", index, ret);
  std::lock_guard<std::recursive_mutex> guard(lock_);
  selected_speaker_ = index;
  if (device_id != nullptr) speaker_device_id_ = std::string(device_id).substr(0, kDeviceIdLimit);
  return ret;
}

int QuvCallStateMachine::selectSpeakerDeviceID(const char* device_id) {
  if (device_id == nullptr) return -1;
  return media_layer_->QuvML_select_playout_device(0, device_id);
}

int QuvCallStateMachine::selectMicroPhone(int index, const char* device_id) {
  const int ret = media_layer_->QuvML_select_record_device(index, device_id);
  if (ret != 0) {
    QUV_CATEGORY_LOG("Conference", spdlog::level::err, "Select microphone ({}) failed, ret=({})", index, ret);
    return ret;
  }
  std::lock_guard<std::recursive_mutex> guard(lock_);
  selected_microphone_ = index;
  if (device_id != nullptr) microphone_device_id_ = std::string(device_id).substr(0, kDeviceIdLimit);
  return ret;
}

int QuvCallStateMachine::selectedSpeaker() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return selected_speaker_;
}

int QuvCallStateMachine::selectedMicroPhone() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return selected_microphone_;
}

static int RingSlot(int ring_mode) { return ring_mode == 0 ? 0 : ring_mode == 1 ? 1 : 2; }

int QuvCallStateMachine::testSpeakerStart(const char* file, int interval, int ring_mode, int extra, bool loop) {
  int speaker = -1;
  std::string speaker_id;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    speaker = selected_speaker_;
    speaker_id = speaker_device_id_;
  }
  if (speaker < 0) return -1;
  QUV_LOG_DEBUG("testSpeakerStart,interval=%d,mode=%d", interval, ring_mode);
  media_layer_->QuvML_prepare_ring_file(file, extra);
  media_layer_->QuvML_select_playout_device(speaker, speaker_id.c_str());
  int channel = -1;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    channel = ring_channels_[RingSlot(ring_mode)];
    ring_channels_[RingSlot(ring_mode)] = -1;
  }
  // A ring still playing in the slot would be lost with its channel.
  if (channel >= 0) media_layer_->QuvML_ring_stop(&channel);
  channel = -1;
  const int ret = media_layer_->QuvML_ring_start(&channel, file, loop);
  std::lock_guard<std::recursive_mutex> guard(lock_);
  ring_channels_[RingSlot(ring_mode)] = channel;
  return ret;
}

int QuvCallStateMachine::testSpeakerStop(int ring_mode) {
  int channel = -1;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (selected_speaker_ < 0) return -1;
    channel = ring_channels_[RingSlot(ring_mode)];
    ring_channels_[RingSlot(ring_mode)] = -1;
  }
  if (channel < 0) return 0;
  return media_layer_->QuvML_ring_stop(&channel);
}

// ---------------------------------------------------------------- audio test, volumes, recording

void QuvCallStateMachine::SetMicTestPortsForTest(int rtp, int rtcp) {
  g_micTestRtpPort = rtp > 0 ? rtp : kMicTestRtpPort;
  g_micTestRtcpPort = rtcp > 0 ? rtcp : kMicTestRtcpPort;
}

namespace {
std::atomic<int64_t> g_micTestEnergy{0};
std::atomic<int64_t> g_micTestSamples{0};
}  // namespace

void QuvCallStateMachine::OnMicTestPcm(int channel, const int16_t* samples, int bytes, int sample_count,
                                       int sample_rate, int channels) {
  if (samples == nullptr || sample_count <= 0) return;
  // The application hears the average energy through the machine's
  // microphone-energy trampoline.
  AdapterPcm(channel, samples, bytes, sample_count, sample_rate, channels);
  int64_t energy = 0;
  for (int i = 0; i < sample_count; ++i) energy += static_cast<int64_t>(samples[i]) * samples[i] / 1024;
  g_micTestEnergy += energy;
  g_micTestSamples += sample_count;
  QUV_LOG_DEBUG("mic test energy,channel=%d,average=%lld", channel,
                static_cast<long long>(g_micTestEnergy.load() / std::max<int64_t>(1, g_micTestSamples.load())));
}

int64_t QuvCallStateMachine::micTestAverageEnergy() {
  return g_micTestEnergy.load() / std::max<int64_t>(1, g_micTestSamples.load());
}

int QuvCallStateMachine::micTestChannel() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return mic_test_channel_;
}

int QuvCallStateMachine::testMicroPhone() {
  int microphone = -1;
  std::string microphone_id;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    microphone = selected_microphone_;
    microphone_id = microphone_device_id_;
  }
  media_layer_->QuvML_select_record_device(microphone, microphone_id.c_str());
  int channel = -1;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (mic_test_channel_ != -1) {
      QUV_LOG_INFO("already in micphone test\n");
      return -1;
    }
    mic_test_channel_ = -2;  // taken while the channel is made
  }
  int ret = media_layer_->QuvML_audio_create_channel(&channel, false);
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    mic_test_channel_ = channel;
  }
  if (ret != 0) return ret;
  const int rtp = g_micTestRtpPort.load();
  const int rtcp = g_micTestRtcpPort.load();
  QuvcallMediaLayer* m = media_layer_.get();
  // The engine encodes (and hands PCM to the energy callback) only with a
  // send codec: the first codec InitMedia read, PCMU when there is one.
  QuvMediaAudioCodec codec{};
  for (const auto& c : audioCodecs()) {
    if (codec.plname[0] == '\0' || strcasecmp(c.plname, "PCMU") == 0) codec = c;
    if (strcasecmp(c.plname, "PCMU") == 0) break;
  }
  // The first failing step answers; the channel stays until the stop.
  const std::function<int()> steps[] = {
      [&] { return m->QuvML_audio_set_ssrc(channel, 0u, 0u); },
      [&] { return m->QuvML_set_local_receiver(channel, rtp, rtcp, false); },
      [&] { return m->QuvML_audio_set_send_destination(channel, rtp, kLoopback, 0, rtcp, kLoopback); },
      [&] { return m->QuvML_set_RTCP_status(channel); },
      [&] { return m->QuvML_set_send_codec_audio(channel, &codec); },
      [&] { return m->QuvML_audio_start_receive(channel); },
      [&] { return m->QuvML_audio_start_send(channel); },
      [&] { return m->QuvML_audio_start_record(); },
      [&] { return m->QuvML_set_pcm_audio_data_cb(channel, &QuvCallStateMachine::OnMicTestPcm); },
  };
  for (const auto& step : steps) {
    ret = step();
    if (ret != 0) {
      QUV_LOG_ERR("micphone test step failed,channel=%d,ret=%d", channel, ret);
      return ret;
    }
  }
  return 0;
}

int QuvCallStateMachine::testMicroPhoneStop() {
  int channel = -1;
  bool in_call = false;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (mic_test_channel_ == -1) {
      QUV_LOG_INFO("already stop  micphone test\n");
      return -1;
    }
    channel = mic_test_channel_;
    in_call = m_pCurrentSession != nullptr;
  }
  if (!in_call) media_layer_->QuvML_audio_stop_record();
  if (channel >= 0) {
    media_layer_->QuvML_audio_stop_send(channel);
    media_layer_->QuvML_audio_stop_receive(channel);
    media_layer_->QuvML_delete_channel(&channel, false);
  }
  g_micTestEnergy = 0;
  g_micTestSamples = 0;
  std::lock_guard<std::recursive_mutex> guard(lock_);
  mic_test_channel_ = -1;
  return 0;
}

int QuvCallStateMachine::startPlayWaveFile(const char* file, bool loop) {
  if (Empty(file)) return ERR_CALL_BAD_ARGUMENT;
  std::lock_guard<std::recursive_mutex> guard(wave_file_lock_);
  if (wave_channel_ >= 0) media_layer_->QuvML_ring_stop(&wave_channel_);
  wave_channel_ = -1;
  return media_layer_->QuvML_ring_start(&wave_channel_, file, loop);
}

int QuvCallStateMachine::stopPlayWaveFile() {
  std::lock_guard<std::recursive_mutex> guard(wave_file_lock_);
  const int ret = media_layer_->QuvML_ring_stop(&wave_channel_);
  wave_channel_ = -1;
  return ret;
}

int QuvCallStateMachine::waveChannel() {
  std::lock_guard<std::recursive_mutex> guard(wave_file_lock_);
  return wave_channel_;
}

int QuvCallStateMachine::getSpeakerVolume(uint32_t* volume) { return media_layer_->QuvML_get_speaker_volume(volume); }
int QuvCallStateMachine::setSpeakerVolume(uint32_t volume) { return media_layer_->QuvML_set_speaker_volume(volume); }
int QuvCallStateMachine::getMicVolume(uint32_t* volume) { return media_layer_->QuvML_get_mic_volume(volume); }
int QuvCallStateMachine::setMicVolume(uint32_t volume) { return media_layer_->QuvML_set_mic_volume(volume); }

// The engine's microphone outside any channel, its device module and its
// permission: each answer is the engine's.
int QuvCallStateMachine::startMicRecording() {
  const int ret = media_layer_->QuvML_audio_start_record();
  QUV_LOG_INFO("start audio record,ret=%d", ret);
  return ret;
}

int QuvCallStateMachine::stopMicRecording() {
  const int ret = media_layer_->QuvML_audio_stop_record();
  QUV_LOG_INFO("stop audio record,ret=%d", ret);
  return ret;
}

bool QuvCallStateMachine::getRecordingStatus() { return media_layer_->QuvML_get_recording_status(); }

int QuvCallStateMachine::resetAudioDevice() {
  const int ret = media_layer_->QuvML_reset_audio_device();
  QUV_LOG_INFO("reset audio device,ret=%d", ret);
  return ret;
}

int QuvCallStateMachine::checkRecordPermission(bool* permitted) {
  bool allowed = false;
  const int ret = media_layer_->QuvML_Check_Record_Permission(&allowed);
  if (permitted != nullptr) *permitted = allowed;
  return ret;
}

}  // namespace vantor
