// Recordings of a call's local and remote video and of the screen over the one call
// recorder: it is made by the first start, hears the audio channel while it
// records anything and goes with the stop that leaves it recording
// nothing. These exports need no engine; they use the engines that exist.
#include <mutex>
#include <new>

#include "QuvMediaLeast.h"
#include "RecordVoip.h"

using namespace quvmedia;
using namespace vantor_rtc;

namespace {

enum class Kind { kLocal, kRemote, kScreen };

// The call recorder's slot; the exports run on the media thread, the lock
// keeps a stray caller from seeing half a change.
std::mutex g_lock;
RecordVoip* g_recorder = nullptr;
// The channels the recorder is attached to (-1: none). A stop detaches
// these, whatever channels it names, so the recorder is never deleted
// while a channel still calls it.
int g_audio = -1, g_localVideo = -1, g_remoteVideo = -1;

bool Active(const RecordVoip& r, Kind kind) {
  switch (kind) {
    case Kind::kLocal:
      return r.IsRecordingLocalVideo();
    case Kind::kRemote:
      return r.IsRecordingRemoteVideo();
    case Kind::kScreen:
      return r.IsRecordingScreen();
  }
  return false;
}

void StopKind(RecordVoip& r, Kind kind) {
  switch (kind) {
    case Kind::kLocal:
      r.StopRecordLocalVideo();
      break;
    case Kind::kRemote:
      r.StopRecordRemoteVideo();
      break;
    case Kind::kScreen:
      r.StopRecordScreen();
      break;
  }
}

// The recorder hears the channel's playback and its microphone.
void AttachAudio(RecordVoip* r, int audioChannel) {
  Part<VoEExternalMedia> media(Voe());
  if (!media) return;
  media->RegisterExternalMediaProcessing(audioChannel, kPlaybackPerChannel, *r);
  media->RegisterExternalMediaProcessing(audioChannel, kRecordingPerChannel, *r);
  g_audio = audioChannel;
}

void DetachAudio() {
  if (g_audio < 0) return;
  Part<VoEExternalMedia> media(Voe());
  if (media) {
    media->DeRegisterExternalMediaProcessing(g_audio, kPlaybackPerChannel);
    media->DeRegisterExternalMediaProcessing(g_audio, kRecordingPerChannel);
  }
  g_audio = -1;
}

void DetachLocalVideo() {
  if (g_localVideo < 0) return;
  Part<ViENetwork> network(Vie());
  if (network) network->DeregisterEncoderDataObserver(g_localVideo);
  g_localVideo = -1;
}

void DetachRemoteVideo() {
  if (g_remoteVideo < 0) return;
  Part<ViEFile> file(Vie());
  if (file) file->RegisterVideoFrameStorageCallBack(g_remoteVideo, nullptr);
  g_remoteVideo = -1;
}

// Steps 2 to 4 of every start: the recorder (made when there is none),
// the kind stopped when it runs, the audio attached when it records
// nothing. Null when the recorder cannot be made.
RecordVoip* Prepare(const char* fn, int line, Kind kind, int audioChannel, bool attach) {
  if (g_recorder == nullptr) g_recorder = new (std::nothrow) RecordVoip();
  if (g_recorder == nullptr) {
    ErrorLine("%s:%d create recorder failed", fn, line);
    return nullptr;
  }
  if (Active(*g_recorder, kind)) StopKind(*g_recorder, kind);
  if (!g_recorder->IsRecording() && g_audio < 0 && attach && Voe() != nullptr) AttachAudio(g_recorder, audioChannel);
  return g_recorder;
}

// Steps 2 to 5 of every stop.
int Finish(const char* fn, int line, Kind kind) {
  std::lock_guard<std::mutex> guard(g_lock);
  if (g_recorder == nullptr) {
    ErrorLine("%s:%d recorder is null", fn, line);
    return End(fn, line, -1);
  }
  StopKind(*g_recorder, kind);
  if (!g_recorder->IsRecording()) DetachAudio();
  if (kind == Kind::kLocal) DetachLocalVideo();
  if (kind == Kind::kRemote) DetachRemoteVideo();
  if (!g_recorder->IsRecording()) {
    DetachLocalVideo();
    DetachRemoteVideo();
    // Detached from every engine, so no call into it is in flight.
    delete g_recorder;
    g_recorder = nullptr;
  }
  return End(fn, line, 0);
}

}  // namespace

extern "C" {

int QuvMedia_start_record_local_video(int audio_channel, int video_channel, const char* file) {
  QM_BEGIN("audio channel:%d, video channel:%d, file:%s", audio_channel, video_channel, file ? file : "NULL");
  std::lock_guard<std::mutex> guard(g_lock);
  RecordVoip* r = Prepare(QM_AT, Kind::kLocal, audio_channel, true);
  if (r == nullptr) QM_RETURN(-1);
  const int ret = r->StartRecordLocalVideo(file);
  if (Vie() != nullptr) {
    DetachLocalVideo();
    Part<ViENetwork> network(Vie());
    if (network && network->RegisterEncoderDataObserver(video_channel, *r) == 0) g_localVideo = video_channel;
    Part<ViECodec> codec(Vie());
    if (codec) codec->SendKeyFrame(video_channel);
  }
  QM_RETURN(ret);
}

int QuvMedia_start_record_remote_video(int audio_channel, int video_channel, const char* file) {
  QM_BEGIN("audio channel:%d, video channel:%d, file:%s", audio_channel, video_channel, file ? file : "NULL");
  std::lock_guard<std::mutex> guard(g_lock);
  RecordVoip* r = Prepare(QM_AT, Kind::kRemote, audio_channel, true);
  if (r == nullptr) QM_RETURN(-1);
  const int ret = r->StartRecordRemoteVideo(file);
  if (Vie() != nullptr) {
    DetachRemoteVideo();
    Part<ViEFile> storage(Vie());
    if (storage && storage->RegisterVideoFrameStorageCallBack(video_channel, r) == 0) g_remoteVideo = video_channel;
    Part<ViERTP_RTCP> rtcp(Vie());
    if (rtcp) rtcp->RequestKeyFrame(video_channel);
  }
  QM_RETURN(ret);
}

int QuvMedia_start_record_screen(int audio_channel, const char* file, int bitrate, int frame_rate, int screen) {
  QM_BEGIN("audio channel:%d, file:%s, bitrate:%d, fps:%d, screen:%d", audio_channel, file ? file : "NULL", bitrate,
           frame_rate, screen);
  std::lock_guard<std::mutex> guard(g_lock);
  RecordVoip* r = Prepare(QM_AT, Kind::kScreen, audio_channel, audio_channel >= 0);
  if (r == nullptr) QM_RETURN(-1);
  QM_RETURN(r->StartRecordScreen(file, bitrate, frame_rate, screen));
}

int QuvMedia_start_record_screen_ex(int audio_channel, const char* file, int bitrate, int frame_rate, int screen,
                                    int left, int top, int width, int height) {
  QM_BEGIN("audio channel:%d, file:%s, bitrate:%d, fps:%d, screen:%d, area:%d,%d %dx%d", audio_channel,
           file ? file : "NULL", bitrate, frame_rate, screen, left, top, width, height);
  std::lock_guard<std::mutex> guard(g_lock);
  RecordVoip* r = Prepare(QM_AT, Kind::kScreen, audio_channel, true);
  if (r == nullptr) QM_RETURN(-1);
  QM_RETURN(r->StartRecordScreenEx(file, bitrate, frame_rate, screen, left, top, width, height));
}

int QuvMedia_stop_record_local_video(int audio_channel, int video_channel) {
  QM_BEGIN("audio channel:%d, video channel:%d", audio_channel, video_channel);
  return Finish(QM_AT, Kind::kLocal);
}

int QuvMedia_stop_record_remote_video(int audio_channel, int video_channel) {
  QM_BEGIN("audio channel:%d, video channel:%d", audio_channel, video_channel);
  return Finish(QM_AT, Kind::kRemote);
}

int QuvMedia_stop_record_screen(int audio_channel) {
  QM_BEGIN("audio channel:%d", audio_channel);
  return Finish(QM_AT, Kind::kScreen);
}

}  // extern "C"
