// Audio state, audio devices, device tests and volumes of the call state machine.
#include "call/QuvCallStateMachine.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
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

int QuvCallStateMachine::enableLoudsSpeaker(bool on) { return QuvMedia_set_loudspeaker_status(on); }

bool QuvCallStateMachine::getLoudsSpeakerStatus() {
  bool on = false;
  QuvMedia_get_loudpeaker_status(&on);
  return on;
}

int QuvCallStateMachine::setMute(bool on) {
  mute_ = on;
  return QuvMedia_set_mute_status(on);
}

bool QuvCallStateMachine::getMuteStatus() {
  bool mute = false;
  QuvMedia_get_mute_status(&mute);
  return mute;
}

int QuvCallStateMachine::setSoftMute(const char* callid, bool on) {
  QUV_LOG_DEBUG("setSoftMute,callid=%s,on=%d", SafeCString(callid), on ? 1 : 0);
  return setMute(on);
}

int QuvCallStateMachine::getSoftMuteStatus(const char* callid, bool* mute) {
  QUV_LOG_DEBUG("getSoftMuteStatus,callid=%s", SafeCString(callid));
  if (mute == nullptr) return ERR_CALL_BAD_ARGUMENT;
  *mute = getMuteStatus();
  return 0;
}

int QuvCallStateMachine::setMicCapture(const char* callid, bool on) {
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    Session* s = FindLocked(callid);
    if (s == nullptr || s->state != stVoipTalking) return ERR_CALL_BAD_ARGUMENT;
  }
  int ret = QuvMedia_audio_stop_record();
  if (on) ret = QuvMedia_audio_start_record();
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
  return on ? QuvMedia_audio_start_playout(channel) : QuvMedia_audio_stop_playout(channel);
}



// Reads an audio device list; the held list is replaced only when the
// count, a name or a GUID differs.
template <typename CountFn, typename InfoFn>
static int ReadAudioDevices(std::vector<SpeakerInfo>* held, CountFn count_fn, InfoFn info_fn) {
  int count = 0;
  const int ret = count_fn(&count);
  if (ret != 0 || count <= 0) {
    held->clear();
    return ret != 0 ? ret : 0;
  }
  std::vector<SpeakerInfo> fresh(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    std::memset(&fresh[i], 0, sizeof(SpeakerInfo));
    fresh[i].index = i;
    info_fn(i, fresh[i].name, fresh[i].guid);
  }
  bool same = static_cast<int>(held->size()) == count;
  for (int i = 0; same && i < count; ++i) {
    same = std::strcmp(fresh[i].name, (*held)[i].name) == 0 && std::strcmp(fresh[i].guid, (*held)[i].guid) == 0;
  }
  if (!same) held->swap(fresh);
  return count;
}

int QuvCallStateMachine::getSpeakerInfo(SpeakerInfo** out) {
  std::lock_guard<std::mutex> lists(lists_lock_);
  return GetSpeakerInfoImpl(out);
}

int QuvCallStateMachine::GetSpeakerInfoImpl(SpeakerInfo** out) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  const int ret = ReadAudioDevices(&speakers_, QuvMedia_get_playout_device_num,
                                   QuvMedia_get_specified_playout_device_info);
  if (out != nullptr) *out = speakers_.empty() ? nullptr : speakers_.data();
  return ret;
}

int QuvCallStateMachine::getMicroPhoneInfo(MicroPhoneInfo** out) {
  std::lock_guard<std::mutex> lists(lists_lock_);
  return GetMicroPhoneInfoImpl(out);
}

int QuvCallStateMachine::GetMicroPhoneInfoImpl(MicroPhoneInfo** out) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  const int ret = ReadAudioDevices(&microphones_, QuvMedia_get_record_device_num,
                                   QuvMedia_get_specified_record_device_info);
  if (out != nullptr) *out = microphones_.empty() ? nullptr : microphones_.data();
  return ret;
}

int QuvCallStateMachine::selectSpeaker(int index, const char* device_id) {
  const int ret = QuvMedia_select_playout_device(index, device_id);
  std::lock_guard<std::recursive_mutex> guard(lock_);
  selected_speaker_ = index;
  if (!speakers_.empty()) {
    speakers_[0].index = index;
    speaker_device_id_ = std::string(SafeCString(device_id)).substr(0, kDeviceIdLimit);
  }
  return ret;
}

int QuvCallStateMachine::selectSpeakerDeviceID(const char* device_id) {
  if (device_id == nullptr) return -1;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    speaker_device_id_ = std::string(device_id).substr(0, kDeviceIdLimit);
  }
  return QuvMedia_select_playout_device(0, device_id);
}

int QuvCallStateMachine::selectMicroPhone(int index, const char* device_id) {
  const int ret = QuvMedia_select_record_device(index, device_id);
  if (ret != 0) return ret;
  std::lock_guard<std::recursive_mutex> guard(lock_);
  selected_microphone_ = index;
  if (!microphones_.empty()) {
    microphones_[0].index = index;
    microphone_device_id_ = std::string(SafeCString(device_id)).substr(0, kDeviceIdLimit);
  }
  return ret;
}

static int RingSlot(int ring_mode) { return ring_mode == 0 ? 0 : ring_mode == 1 ? 1 : 2; }

int QuvCallStateMachine::testSpeakerStart(const char* file, int interval, int ring_mode, int, bool loop) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (selected_speaker_ < 0) return -1;
  QUV_LOG_DEBUG("testSpeakerStart,interval=%d", interval);
  QuvMedia_select_playout_device(selected_speaker_, speaker_device_id_.c_str());
  int& channel = ring_channels_[RingSlot(ring_mode)];
  if (channel >= 0) QuvMedia_ring_stop(&channel);
  return QuvMedia_ring_start(&channel, file, loop);
}

int QuvCallStateMachine::testSpeakerStop(int ring_mode) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (selected_speaker_ < 0) return -1;
  int& channel = ring_channels_[RingSlot(ring_mode)];
  if (channel < 0) return 0;
  const int ret = QuvMedia_ring_stop(&channel);
  channel = -1;
  return ret;
}


// ---------------------------------------------------------------- audio test, volumes, recording

void QuvCallStateMachine::SetMicTestPortsForTest(int rtp, int rtcp) {
  g_micTestRtpPort = rtp > 0 ? rtp : kMicTestRtpPort;
  g_micTestRtcpPort = rtcp > 0 ? rtcp : kMicTestRtcpPort;
}

int QuvCallStateMachine::testMicroPhone() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (selected_microphone_ >= 0) QuvMedia_select_record_device(selected_microphone_, microphone_device_id_.c_str());
  if (mic_test_channel_ >= 0) {
    QUV_LOG_INFO("already in micphone test\n");
    return -1;
  }
  int channel = -1;
  const int ret = QuvMedia_audio_create_channel(&channel, false);
  if (ret != 0) return ret;
  const int rtp = g_micTestRtpPort.load();
  const int rtcp = g_micTestRtcpPort.load();
  const int steps[] = {
      QuvMedia_set_local_receiver(channel, rtp, rtcp, false),
      QuvMedia_audio_set_send_destination(channel, rtp, kLoopback, 0, rtcp, kLoopback),
      QuvMedia_audio_start_receive(channel), QuvMedia_audio_start_playout(channel),
      QuvMedia_audio_start_send(channel), QuvMedia_audio_start_record()};
  for (int step : steps) {
    if (step != 0) {
      QuvMedia_delete_channel(&channel, false);
      return step;
    }
  }
  mic_test_channel_ = channel;
  return 0;
}

int QuvCallStateMachine::testMicroPhoneStop() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (mic_test_channel_ < 0) {
    QUV_LOG_INFO("already stop  micphone test\n");
    return 0;
  }
  QuvMedia_audio_stop_record();
  QuvMedia_audio_stop_send(mic_test_channel_);
  QuvMedia_audio_stop_receive(mic_test_channel_);
  QuvMedia_delete_channel(&mic_test_channel_, false);
  mic_test_channel_ = -1;
  return 0;
}

int QuvCallStateMachine::startPlayWaveFile(const char* file, bool loop) {
  if (Empty(file)) return ERR_CALL_BAD_ARGUMENT;
  std::lock_guard<std::recursive_mutex> guard(wave_file_lock_);
  if (wave_channel_ >= 0) QuvMedia_ring_stop(&wave_channel_);
  wave_channel_ = -1;
  return QuvMedia_ring_start(&wave_channel_, file, loop);
}

int QuvCallStateMachine::stopPlayWaveFile() {
  std::lock_guard<std::recursive_mutex> guard(wave_file_lock_);
  const int ret = QuvMedia_ring_stop(&wave_channel_);
  wave_channel_ = -1;
  return ret;
}

int QuvCallStateMachine::waveChannel() {
  std::lock_guard<std::recursive_mutex> guard(wave_file_lock_);
  return wave_channel_;
}


int QuvCallStateMachine::getSpeakerVolume(uint32_t* volume) { return QuvMedia_get_speaker_volume(volume); }
int QuvCallStateMachine::setSpeakerVolume(uint32_t volume) { return QuvMedia_set_speaker_volume(volume); }
int QuvCallStateMachine::getMicVolume(uint32_t* volume) { return QuvMedia_get_mic_volume(volume); }
int QuvCallStateMachine::setMicVolume(uint32_t volume) { return QuvMedia_set_mic_volume(volume); }


}  // namespace vantor
