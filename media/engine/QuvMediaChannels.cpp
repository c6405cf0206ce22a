// Voice and video channels, telephone events, ring tones, RTP dumps and
// voice recordings, in their least form over the channel table.
#include <cstring>

#include "QuvMediaLeast.h"

using namespace quvmedia;

namespace {

bool EngineReady(const char* fn, int line, bool video) { return video ? VideoReady(fn, line) : VoiceReady(fn, line); }

}  // namespace

extern "C" {

int QuvMedia_audio_create_channel(int* channel, bool video) {
  QM_BEGIN("video:%d", video);
  if (!EngineReady(QM_AT, video)) return kQuvMediaNotInitialised;
  const bool haveBase = video ? static_cast<bool>(Part<vantor_rtc::ViEBase>(Vie()))
                              : static_cast<bool>(Part<vantor_rtc::VoEBase>(Voe()));
  if (!haveBase) {
    MissingPartLine(QM_AT, video ? "ViEBase" : "VoEBase", false);
    if (channel != nullptr) *channel = -1;
    QM_RETURN(kQuvMediaNoPart);
  }
  if (channel == nullptr) QM_RETURN(-1);
  Least& e = L();
  std::lock_guard<std::mutex> guard(e.lock);
  const int id = e.nextId++;
  e.channels[id].video = video;
  *channel = id;
  QM_RETURN(0);
}

int QuvMedia_delete_channel(int* channel, bool video) {
  QM_BEGIN("channel:%d, video:%d", channel != nullptr ? *channel : -1, video);
  if (!EngineReady(QM_AT, video)) return kQuvMediaNotInitialised;
  Least& e = L();
  std::lock_guard<std::mutex> guard(e.lock);
  if (channel == nullptr || FindChannel(e, *channel, video) == nullptr) {
    ErrorLine("%s:%d failed to delete channel", QM_AT);
    QM_RETURN(-1);
  }
  e.channels.erase(*channel);
  e.recordingLocal.erase(*channel);
  e.recordingRemote.erase(*channel);
  *channel = -1;
  QM_RETURN(0);
}

// Failures of these are only logged by the engine: 0 whatever.
int QuvMedia_audio_start_send(int channel) {
  QM_BEGIN("channel:%d", channel);
  QM_RETURN(0);
}
int QuvMedia_audio_stop_send(int channel) {
  QM_BEGIN("channel:%d", channel);
  QM_RETURN(0);
}
int QuvMedia_audio_start_receive(int channel) {
  QM_BEGIN("channel:%d", channel);
  QM_RETURN(0);
}
int QuvMedia_audio_stop_receive(int channel) {
  QM_BEGIN("channel:%d", channel);
  QM_RETURN(0);
}
int QuvMedia_audio_start_playout(int channel) {
  QM_BEGIN("channel:%d", channel);
  QM_RETURN(0);
}
int QuvMedia_audio_stop_playout(int channel) {
  QM_BEGIN("channel:%d", channel);
  QM_RETURN(0);
}

int QuvMedia_audio_set_send_destination(int channel, int rtp_port, const char* rtp_address, int source_port,
                                        int rtcp_port, const char* rtcp_address) {
  QM_VOICE_EXPORT("channel:%d, rtp:%s:%d, source port:%d, rtcp:%s:%d", channel, Txt(rtp_address), rtp_port,
                  source_port, Txt(rtcp_address), rtcp_port);
  QM_RETURN(FindChannel(e, channel, false) != nullptr && rtp_address != nullptr && rtp_port > 0 && rtp_port < 65536
                ? 0
                : -1);
}

int QuvMedia_set_local_receiver(int channel, int rtp_port, int rtcp_port, bool ipv6) {
  QM_VOICE_EXPORT("channel:%d, rtp port:%d, rtcp port:%d, ipv6:%d", channel, rtp_port, rtcp_port, ipv6);
  QM_RETURN(FindChannel(e, channel, false) != nullptr && rtp_port > 0 && rtp_port < 65536 ? 0 : -1);
}

int QuvMedia_send_dtmf(int channel, char key) {
  QM_VOICE_EXPORT("channel:%d, key:%c", channel, key != '\0' ? key : ' ');
  if (key == '\0' || std::strchr("0123456789*#", key) == nullptr) QM_RETURN(kQuvMediaIndexRange);
  QM_RETURN(0);
}

int QuvMedia_ring_start(int* channel, const char* file_name, bool loop) {
  QM_BEGIN("file:%s, loop:%d", Txt(file_name), loop);
  if (!Readable(file_name)) QM_RETURN(0);
  Least& e = L();
  std::lock_guard<std::mutex> guard(e.lock);
  if (Voe() == nullptr || channel == nullptr) QM_RETURN(0);
  const int id = e.nextId++;
  e.channels[id].video = false;
  *channel = id;
  QM_RETURN(0);
}

int QuvMedia_ring_stop(int* channel) {
  QM_VOICE_EXPORT("channel:%d", channel != nullptr ? *channel : -1);
  if (channel != nullptr && FindChannel(e, *channel, false) != nullptr) {
    e.channels.erase(*channel);
    *channel = -1;
  }
  QM_RETURN(0);
}

int QuvMedia_start_rtp_dump(int channel, bool video, const char* file, int direction) {
  QM_BEGIN("channel:%d, video:%d, file:%s, direction:%d", channel, video, Txt(file), direction);
  if (channel == -1) QM_RETURN(-1);
  if (!EngineReady(QM_AT, video)) return kQuvMediaNotInitialised;
  Least& e = L();
  std::lock_guard<std::mutex> guard(e.lock);
  QM_RETURN(FindChannel(e, channel, video) != nullptr && Writable(file) ? 0 : -1);
}

int QuvMedia_stop_rtp_dump(int channel, bool video, int direction) {
  QM_BEGIN("channel:%d, video:%d, direction:%d", channel, video, direction);
  if (channel == -1) QM_RETURN(-1);
  if (!EngineReady(QM_AT, video)) return kQuvMediaNotInitialised;
  Least& e = L();
  std::lock_guard<std::mutex> guard(e.lock);
  QM_RETURN(FindChannel(e, channel, video) != nullptr ? 0 : -1);
}

int QuvMedia_start_record_microphone(const char* file) {
  QM_VOICE_EXPORT("file:%s", Txt(file));
  if (!Writable(file)) QM_RETURN(-1);
  e.recordingMicrophone = true;
  QM_RETURN(0);
}

int QuvMedia_stop_record_microphone() {
  QM_VOICE_EXPORT();
  if (!e.recordingMicrophone) QM_RETURN(-1);
  e.recordingMicrophone = false;
  QM_RETURN(0);
}

int QuvMedia_start_record_playout(int channel, const char* file) {
  QM_VOICE_EXPORT("channel:%d, file:%s", channel, Txt(file));
  LeastChannel* c = FindChannel(e, channel, false);
  if (c == nullptr || !Writable(file)) QM_RETURN(-1);
  c->playoutRecording = true;
  QM_RETURN(0);
}

int QuvMedia_stop_record_playout(int channel) {
  QM_VOICE_EXPORT("channel:%d", channel);
  LeastChannel* c = FindChannel(e, channel, false);
  if (c == nullptr || !c->playoutRecording) QM_RETURN(-1);
  c->playoutRecording = false;
  QM_RETURN(0);
}

int QuvMedia_start_record_send_voice(const char* file) {
  QM_VOICE_EXPORT("file:%s", Txt(file));
  if (!Writable(file)) QM_RETURN(-1);
  e.recordingSendVoice = true;
  QM_RETURN(0);
}

int QuvMedia_stop_record_send_voice() {
  QM_VOICE_EXPORT();
  if (!e.recordingSendVoice) QM_RETURN(-1);
  e.recordingSendVoice = false;
  QM_RETURN(0);
}

}  // extern "C"
