// Audio devices and processing, in their least form over the virtual
// devices' lists.
#include <cstring>

#include "QuvMediaLeast.h"

using namespace quvmedia;

namespace {

int DeviceInfo(const std::vector<devices::AudioDevice>& list, int index, char* name, char* guid) {
  if (index < 0 || index >= static_cast<int>(list.size())) return kQuvMediaIndexRange;
  CopyText(name, 128, list[index].name);
  CopyText(guid, 128, list[index].guid);
  return 0;
}

}  // namespace

extern "C" {

int QuvMedia_get_record_device_num(int* count) {
  QM_VOICE_EXPORT("count:%p", static_cast<void*>(count));
  if (count == nullptr) QM_RETURN(-1);
  *count = static_cast<int>(devices::Microphones().size());
  QM_RETURN(0);
}

int QuvMedia_get_playout_device_num(int* count) {
  QM_VOICE_EXPORT("count:%p", static_cast<void*>(count));
  if (count == nullptr) QM_RETURN(-1);
  *count = static_cast<int>(devices::Speakers().size());
  QM_RETURN(0);
}

int QuvMedia_get_specified_record_device_info(int index, char* name, char* guid) {
  QM_VOICE_EXPORT("index:%d", index);
  QM_RETURN(DeviceInfo(devices::Microphones(), index, name, guid));
}

int QuvMedia_get_specified_playout_device_info(int index, char* name, char* guid) {
  QM_VOICE_EXPORT("index:%d", index);
  QM_RETURN(DeviceInfo(devices::Speakers(), index, name, guid));
}

int QuvMedia_select_record_device(int index, const char* guid) {
  QM_VOICE_EXPORT("index:%d, guid:%s", index, Txt(guid));
  QM_RETURN(index >= 0 && index < static_cast<int>(devices::Microphones().size()) ? 0 : kQuvMediaIndexRange);
}

int QuvMedia_select_playout_device(int index, const char* guid) {
  QM_VOICE_EXPORT("index:%d, guid:%s", index, Txt(guid));
  QM_RETURN(index >= 0 && index < static_cast<int>(devices::Speakers().size()) ? 0 : kQuvMediaIndexRange);
}

int QuvMedia_get_loudpeaker_status(bool* on) {
  QM_VOICE_EXPORT();
  if (on == nullptr) QM_RETURN(-1);
  *on = e.loudspeaker;
  QM_RETURN(0);
}

int QuvMedia_set_loudspeaker_status(bool on) {
  QM_VOICE_EXPORT("on:%d", on);
  e.loudspeaker = on;
  QM_RETURN(0);
}

int QuvMedia_get_mic_volume(unsigned* volume) {
  QM_VOICE_EXPORT();
  if (volume == nullptr) QM_RETURN(-1);
  *volume = e.micVolume;
  QM_RETURN(0);
}

int QuvMedia_set_mic_volume(unsigned volume) {
  QM_VOICE_EXPORT("volume:%u", volume);
  if (volume > 255) QM_RETURN(-1);
  e.micVolume = volume;
  QM_RETURN(0);
}

int QuvMedia_get_speaker_volume(unsigned* volume) {
  QM_VOICE_EXPORT();
  if (volume == nullptr) QM_RETURN(-1);
  *volume = e.speakerVolume;
  QM_RETURN(0);
}

int QuvMedia_set_speaker_volume(unsigned volume) {
  QM_VOICE_EXPORT("volume:%u", volume);
  if (volume > 255) QM_RETURN(-1);
  e.speakerVolume = volume;
  QM_RETURN(0);
}

int QuvMedia_get_mute_status(bool* muted) {
  QM_VOICE_EXPORT();
  if (muted == nullptr) QM_RETURN(-1);
  *muted = e.mute;
  QM_RETURN(0);
}

int QuvMedia_set_mute_status(bool muted) {
  QM_VOICE_EXPORT("mute:%d", muted);
  e.mute = muted;
  QM_RETURN(0);
}

int QuvMedia_set_AgcStatus(bool on, int mode) {
  QM_VOICE_EXPORT("enable:%d, mode:%d", on, mode);
  QM_RETURN(0);
}

int QuvMedia_set_EcStatus(bool on, int mode) {
  QM_VOICE_EXPORT("enable:%d, mode:%d", on, mode);
  QM_RETURN(0);
}

int QuvMedia_set_NsStatus(bool on, int mode) {
  QM_VOICE_EXPORT("enable:%d, mode:%d", on, mode);
  QM_RETURN(0);
}

int QuvMedia_audio_start_record() {
  QM_VOICE_EXPORT();
  QM_RETURN(devices::Microphones().empty() ? -1 : 0);
}

int QuvMedia_audio_stop_record() {
  QM_BEGIN();
  QM_RETURN(0);
}

int QuvMedia_audio_enable_magic_sound(int channel, bool on) {
  QM_BEGIN("channel:%d, enable:%d", channel, on);
  QM_RETURN(VoiceChannelExists(channel) ? 0 : -1);
}

int QuvMedia_audio_set_magic_sound(int channel, int pitch, int tempo, int rate) {
  QM_BEGIN("channel:%d, pitch:%d, tempo:%d, rate:%d", channel, pitch, tempo, rate);
  QM_RETURN(VoiceChannelExists(channel) ? 0 : -1);
}

int QuvMedia_select_magic_sound_mode(int channel, int mode) {
  QM_BEGIN("channel:%d, mode:%d", channel, mode);
  QM_RETURN(VoiceChannelExists(channel) ? 0 : -1);
}

}  // extern "C"
