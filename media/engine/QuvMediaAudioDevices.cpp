// Audio devices and processing over the voice engine: device lists and
// selection (VoEHardware), volumes and mute (VoEVolumeControl), the
// processing switches (VoEAudioProcessing), and VoEBase's microphone
// without a channel, far-end push, gains and voice changers.
#include <cstring>

#include "QuvMediaEngine.h"
#include "QuvMediaLeast.h"
#include "webrtc/audio_device.h"

using namespace quvmedia;
using vantor_rtc::VoEAudioProcessing;
using vantor_rtc::VoEBase;
using vantor_rtc::VoEHardware;
using vantor_rtc::VoEVolumeControl;

namespace {

enum class Kind { kRecording, kPlayout };

int Count(VoEHardware* hw, Kind kind, int* count) {
  return kind == Kind::kRecording ? hw->GetNumOfRecordingDevices(*count) : hw->GetNumOfPlayoutDevices(*count);
}

// The four index-taking exports: the count first, then the range check
// (only indexes at or above the count are refused: -1 and -2 pass).
template <class Op>
int Indexed(const char* fn, int line, Kind kind, int index, const char* action, Op&& op) {
  if (!VoiceReady(fn, line)) return kQuvMediaNotInitialised;
  Part<VoEHardware> hw(Voe());
  if (!hw) {
    MissingPartLine(fn, line, "VoEHardware", false);
    return End(fn, line, kQuvMediaNoPart);
  }
  int count = 0;
  const int counted = Count(hw.get(), kind, &count);
  if (counted != 0) return End(fn, line, counted);
  if (index >= count) {
    ErrorLine("%s:%d index range exception", fn, line);
    return End(fn, line, kQuvMediaIndexRange);
  }
  const int ret = op(hw.get());
  if (ret != 0) ErrorLine("%s:%d failed to %s", fn, line, action);
  return End(fn, line, ret);
}

// The index of the device whose id is `guid` into *chosen; false when no
// device has it. An empty id leaves the index the caller gave (-1 and -2
// included).
bool IndexOfGuid(VoEHardware* hw, Kind kind, int count, const char* guid, int* chosen) {
  if (guid == nullptr || guid[0] == '\0') return true;
  for (int i = 0; i < count; ++i) {
    char name[128] = {};
    char id[128] = {};
    const int ret = kind == Kind::kRecording ? hw->GetRecordingDeviceName(i, name, id)
                                             : hw->GetPlayoutDeviceName(i, name, id);
    if (ret == 0 && std::strncmp(id, guid, sizeof id) == 0) {
      *chosen = i;
      return true;
    }
  }
  return false;
}

// The two selections: the range check first, then a non-empty device id
// picks its own device whatever the index.
template <class Op>
int Select(const char* fn, int line, Kind kind, int index, const char* guid, const char* action, Op&& op) {
  return Indexed(fn, line, kind, index, action, [&](VoEHardware* hw) {
    int count = 0;
    Count(hw, kind, &count);
    int chosen = index;
    if (!IndexOfGuid(hw, kind, count, guid, &chosen)) {
      ErrorLine("%s:%d no device has the id %s", fn, line, guid);
      return kQuvMediaRefused;
    }
    return op(hw, chosen);
  });
}

// An export without engine check over VoEBase.
template <class Op>
int BaseAnyEngine(const char* fn, int line, const char* action, Op&& op) {
  return Call<VoEBase>(fn, line, Voe(), action, std::forward<Op>(op));
}

}  // namespace

extern "C" {

int QuvMedia_get_record_device_num(int* count) {
  QM_BEGIN("count:%p", static_cast<void*>(count));
  if (!VoiceReady(QM_AT)) return kQuvMediaNotInitialised;
  if (count == nullptr) QM_RETURN(kQuvMediaRefused);
  return Call<VoEHardware>(QM_AT, Voe(), "get recording device count",
                           [&](VoEHardware* hw) { return hw->GetNumOfRecordingDevices(*count); });
}

int QuvMedia_get_playout_device_num(int* count) {
  QM_BEGIN("count:%p", static_cast<void*>(count));
  if (!VoiceReady(QM_AT)) return kQuvMediaNotInitialised;
  if (count == nullptr) QM_RETURN(kQuvMediaRefused);
  return Call<VoEHardware>(QM_AT, Voe(), "get playout device count",
                           [&](VoEHardware* hw) { return hw->GetNumOfPlayoutDevices(*count); });
}

int QuvMedia_get_specified_record_device_info(int index, char* name, char* guid) {
  QM_BEGIN("index:%d", index);
  return Indexed(QM_AT, Kind::kRecording, index, "get recording device name",
                 [&](VoEHardware* hw) { return hw->GetRecordingDeviceName(index, name, guid); });
}

int QuvMedia_get_specified_playout_device_info(int index, char* name, char* guid) {
  QM_BEGIN("index:%d", index);
  return Indexed(QM_AT, Kind::kPlayout, index, "get playout device name",
                 [&](VoEHardware* hw) { return hw->GetPlayoutDeviceName(index, name, guid); });
}

int QuvMedia_select_record_device(int index, const char* guid) {
  QM_BEGIN("index:%d, guid:%s", index, Txt(guid));
  return Select(QM_AT, Kind::kRecording, index, guid, "select recording device",
                [](VoEHardware* hw, int chosen) { return hw->SetRecordingDevice(chosen, vantor_rtc::kStereoBoth); });
}

int QuvMedia_select_playout_device(int index, const char* guid) {
  QM_BEGIN("index:%d, guid:%s", index, Txt(guid));
  return Select(QM_AT, Kind::kPlayout, index, guid, "select playout device",
                [](VoEHardware* hw, int chosen) { return hw->SetPlayoutDevice(chosen); });
}

int QuvMedia_get_loudpeaker_status(bool* on) {
  QM_BEGIN();
  if (!VoiceReady(QM_AT)) return kQuvMediaNotInitialised;
  Part<VoEHardware> hw(Voe());
  if (!hw) {
    MissingPartLine(QM_AT, "VoEHardware", false);
    QM_RETURN(kQuvMediaNoPart);
  }
  if (on == nullptr) QM_RETURN(kQuvMediaRefused);
  const int ret = hw->GetLoudspeakerStatus(*on);
  if (ret != 0) ErrorLine("%s:%d failed to get loudspeaker status", QM_AT);
  ApiLine("%s:%d ends... enabled: %d", QM_AT, *on ? 1 : 0);
  return ret;
}

int QuvMedia_set_loudspeaker_status(bool on) {
  QM_BEGIN("on:%d", on);
  if (!VoiceReady(QM_AT)) return kQuvMediaNotInitialised;
  return Call<VoEHardware>(QM_AT, Voe(), "set loudspeaker status",
                           [&](VoEHardware* hw) { return hw->SetLoudspeakerStatus(on); });
}

int QuvMedia_Check_Record_Permission(bool* permitted) {
  QM_BEGIN();
  if (!VoiceReady(QM_AT)) return kQuvMediaNotInitialised;
  Part<VoEHardware> hw(Voe());
  if (!hw) {
    MissingPartLine(QM_AT, "VoEHardware", false);
    QM_RETURN(kQuvMediaNoPart);
  }
  if (permitted == nullptr) QM_RETURN(kQuvMediaRefused);
  const int ret = hw->CheckRecordPermission(*permitted);
  if (ret != 0) ErrorLine("%s:%d failed to check record permission", QM_AT);
  ApiLine("%s:%d ends... permission: %s", QM_AT, *permitted ? "true" : "false");
  return ret;
}

int QuvMedia_reset_audio_device() {
  QM_BEGIN();
  if (!VoiceReady(QM_AT)) return kQuvMediaNotInitialised;
  return Call<VoEHardware>(QM_AT, Voe(), "reset audio device",
                           [&](VoEHardware* hw) { return hw->ResetAudioDevice(); });
}

int QuvMedia_get_mic_volume(unsigned* volume) {
  QM_BEGIN();
  if (!VoiceReady(QM_AT)) return kQuvMediaNotInitialised;
  if (volume == nullptr) QM_RETURN(kQuvMediaRefused);
  return Call<VoEVolumeControl>(QM_AT, Voe(), "get mic volume",
                                [&](VoEVolumeControl* v) { return v->GetMicVolume(*volume); });
}

int QuvMedia_set_mic_volume(unsigned volume) {
  QM_BEGIN("volume:%u", volume);
  if (!VoiceReady(QM_AT)) return kQuvMediaNotInitialised;
  return Call<VoEVolumeControl>(QM_AT, Voe(), "set mic volume",
                                [&](VoEVolumeControl* v) { return v->SetMicVolume(volume); });
}

int QuvMedia_get_speaker_volume(unsigned* volume) {
  QM_BEGIN();
  if (!VoiceReady(QM_AT)) return kQuvMediaNotInitialised;
  if (volume == nullptr) QM_RETURN(kQuvMediaRefused);
  return Call<VoEVolumeControl>(QM_AT, Voe(), "get speaker volume",
                                [&](VoEVolumeControl* v) { return v->GetSpeakerVolume(*volume); });
}

int QuvMedia_set_speaker_volume(unsigned volume) {
  QM_BEGIN("volume:%u", volume);
  if (!VoiceReady(QM_AT)) return kQuvMediaNotInitialised;
  return Call<VoEVolumeControl>(QM_AT, Voe(), "set speaker volume",
                                [&](VoEVolumeControl* v) { return v->SetSpeakerVolume(volume); });
}

int QuvMedia_get_mute_status(bool* muted) {
  QM_BEGIN();
  if (!VoiceReady(QM_AT)) return kQuvMediaNotInitialised;
  if (muted == nullptr) QM_RETURN(kQuvMediaRefused);
  return Call<VoEVolumeControl>(QM_AT, Voe(), "get mute status",
                                [&](VoEVolumeControl* v) { return v->GetSystemInputMute(*muted); });
}

int QuvMedia_set_mute_status(bool muted) {
  QM_BEGIN("mute:%d", muted);
  if (!VoiceReady(QM_AT)) return kQuvMediaNotInitialised;
  return Call<VoEVolumeControl>(QM_AT, Voe(), "set mute status",
                                [&](VoEVolumeControl* v) { return v->SetSystemInputMute(muted); });
}

int QuvMedia_get_speaker_mute_status(bool* /*muted: left as the caller set it*/) {
  QM_BEGIN();
  if (!VoiceReady(QM_AT)) return kQuvMediaNotInitialised;
  return Call<VoEVolumeControl>(QM_AT, Voe(), "get speaker mute status", [&](VoEVolumeControl* v) {
    bool kept = false;  // the caller's flag stays as it was
    return v->GetSystemOutputMute(kept);
  });
}

int QuvMedia_set_speaker_mute_status(bool muted) {
  QM_BEGIN("mute:%d", muted);
  if (!VoiceReady(QM_AT)) return kQuvMediaNotInitialised;
  Part<VoEVolumeControl> v(Voe());
  if (!v) {
    MissingPartLine(QM_AT, "VoEVolumeControl", false);
    QM_RETURN(kQuvMediaNoPart);
  }
  const int ret = v->SetSystemOutputMute(muted);
  if (ret != 0) ErrorLine("%s:%d api not support", QM_AT);
  return ret;
}

int QuvMedia_set_AgcStatus(bool on, int mode) {
  QM_BEGIN("enable:%d, mode:%d", on, mode);
  if (!VoiceReady(QM_AT)) return kQuvMediaNotInitialised;
  Part<VoEAudioProcessing> apm(Voe());
  if (!apm) {
    MissingPartLine(QM_AT, "VoEAudioProcessing", false);
    QM_RETURN(kQuvMediaNoPart);
  }
  const int ret = apm->SetAgcStatus(on, static_cast<vantor_rtc::AgcModes>(mode));
  if (ret != 0) ErrorLine("%s:%d failed to set agc status", QM_AT);
  return ret;
}

int QuvMedia_set_EcStatus(bool on, int mode) {
  QM_BEGIN("enable:%d, mode:%d", on, mode);
  if (!VoiceReady(QM_AT)) return kQuvMediaNotInitialised;
  return Call<VoEAudioProcessing>(QM_AT, Voe(), "set ec status", [&](VoEAudioProcessing* apm) {
    return apm->SetEcStatus(on, static_cast<vantor_rtc::EcModes>(mode));
  });
}

int QuvMedia_set_NsStatus(bool on, int mode) {
  QM_BEGIN("enable:%d, mode:%d", on, mode);
  if (!VoiceReady(QM_AT)) return kQuvMediaNotInitialised;
  // Whatever the caller asks, suppression is the strongest.
  return Call<VoEAudioProcessing>(QM_AT, Voe(), "set ns status", [&](VoEAudioProcessing* apm) {
    return apm->SetNsStatus(on, vantor_rtc::kNsVeryHighSuppression);
  });
}

int QuvMedia_set_SetAecmMode(int mode, bool comfort_noise) {
  QM_BEGIN("mode:%d, cng:%d", mode, comfort_noise);
  if (!VoiceReady(QM_AT)) return kQuvMediaNotInitialised;
  return Call<VoEAudioProcessing>(QM_AT, Voe(), "set aecm mode", [&](VoEAudioProcessing* apm) {
    return apm->SetAECMMode(static_cast<vantor_rtc::AecmModes>(mode), comfort_noise);
  });
}

int QuvMedia_EnableHowlingControl(bool on) {
  QM_BEGIN("enable:%d", on);
  if (!VoiceReady(QM_AT)) return kQuvMediaNotInitialised;
  return Call<VoEAudioProcessing>(QM_AT, Voe(), "enable howling control",
                                  [&](VoEAudioProcessing* apm) { return apm->EnableHowlingControl(on); });
}

int QuvMedia_IsHowlingControlEnabled(bool* on) {
  QM_BEGIN();
  if (!VoiceReady(QM_AT)) return kQuvMediaNotInitialised;
  Part<VoEAudioProcessing> apm(Voe());
  if (!apm) {
    MissingPartLine(QM_AT, "VoEAudioProcessing", false);
    QM_RETURN(kQuvMediaNoPart);
  }
  const bool enabled = apm->IsHowlingControlEnabled();
  if (on != nullptr) *on = enabled;
  ApiLine("%s:%d ends... enabled:%s", QM_AT, enabled ? "true" : "false");
  return 0;
}

int QuvMedia_push_10ms_pcm_for_aec(const void* pcm, int sample_rate, int channels, int) {
  if (!VoiceReady(QM_AT)) return kQuvMediaNotInitialised;
  Part<VoEBase> base(Voe());
  if (!base) {
    WarningLine("%s:%d failed to get voe base", QM_AT);
    return kQuvMediaNoPart;
  }
  if (!base->PushFarEndData(pcm, sample_rate, channels)) {
    ErrorLine("%s:%d  push player data failed", QM_AT);
    return kQuvMediaRefused;
  }
  return 0;
}

int QuvMedia_audio_start_record() {
  QM_BEGIN();
  if (!VoiceReady(QM_AT)) return kQuvMediaNotInitialised;
  return Call<VoEBase>(QM_AT, Voe(), "start record", [&](VoEBase* b) { return b->StartRecord(); });
}

int QuvMedia_audio_stop_record() {
  QM_BEGIN();
  if (!VoiceReady(QM_AT)) return kQuvMediaNotInitialised;
  return Call<VoEBase>(QM_AT, Voe(), "stop record", [&](VoEBase* b) { return b->StopRecord(); },
                       Result::kZeroAnyway);
}

bool QuvMedia_get_recording_status() {
  QM_BEGIN();
  if (Voe() == nullptr) return false;
  Part<VoEBase> base(Voe());
  if (!base) {
    MissingPartLine(QM_AT, "VoEBase", false);
    return false;
  }
  const bool initialised = base->RecordingIsInitialized();
  ApiLine("%s:%d ends... recording:%s", QM_AT, initialised ? "true" : "false");
  return initialised;
}

int QuvMedia_set_global_audio_in_device(bool on) {
  QM_BEGIN("on:%d", on);
  if (!VoiceReady(QM_AT)) return kQuvMediaNotInitialised;
  Part<VoEBase> base(Voe());
  if (!base) {
    WarningLine("%s:%d failed to get voe base", QM_AT);
    return kQuvMediaNoPart;
  }
  if (base->Recording()) {
    WarningLine("%s:%d audio recording", QM_AT);
  } else {
    vantor_rtc::SetGlobalAudioInDevice(on);
  }
  QM_RETURN(0);
}

int QuvMedia_audio_set_microphone_gain(int channel, float gain) {
  QM_BEGIN("channel:%d, gain:%f", channel, static_cast<double>(gain));
  return BaseAnyEngine(QM_AT, "set microphone gain", [&](VoEBase* b) {
    return b->setEnlargeAudioFlagOutgoing(true, static_cast<double>(gain));
  });
}

int QuvMedia_audio_set_playout_gain(int channel, float gain) {
  QM_BEGIN("channel:%d, gain:%f", channel, static_cast<double>(gain));
  return BaseAnyEngine(QM_AT, "set playout gain", [&](VoEBase* b) {
    return b->setEnlargeAudioFlagIncoming(true, static_cast<double>(gain));
  });
}

int QuvMedia_audio_enable_magic_sound(int channel, bool on) {
  QM_BEGIN("channel:%d, enable:%d", channel, on);
  return BaseAnyEngine(QM_AT, "enable magic sound", [&](VoEBase* b) { return b->EnableMagicSound(channel, on); });
}

int QuvMedia_audio_set_magic_sound(int channel, int pitch, int tempo, int rate) {
  QM_BEGIN("channel:%d, pitch:%d, tempo:%d, rate:%d", channel, pitch, tempo, rate);
  return BaseAnyEngine(QM_AT, "set magic sound",
                       [&](VoEBase* b) { return b->SetMagicSound(channel, pitch, tempo, rate); });
}

int QuvMedia_select_magic_sound_mode(int channel, int mode) {
  QM_BEGIN("channel:%d, mode:%d", channel, mode);
  return BaseAnyEngine(QM_AT, "select magic sound mode",
                       [&](VoEBase* b) { return b->SelectMagicSoundMode(channel, mode); });
}

}  // extern "C"
