// Recordings outside a call: the local media recorder, and the offline
// store of the camera and microphone, which loops them over channels on
// 127.0.0.1 and records the loop through the call recorder.
#include <cstring>
#include <mutex>
#include <new>
#include <strings.h>

#include <vector>

#include "QuvMediaEngine.h"
#include "QuvMediaLeast.h"
#include "RecordLocal.h"

using namespace quvmedia;

namespace {

// This engine's video channel sends only with a destination: the video loop
// gets RTP ports (RTCP one above) beside the audio's.
constexpr int kOfflineVideoPort = 5680;
// With one added for RTCP, video is sent to 6791 and 6792, while 5680 and 5681 are the local
// ports.
constexpr int kOfflineVideoRemotePort = 6791;

// Guards g_local in start, stop and the frame count, so the recorder cannot be deleted while
// another of them uses it.
std::mutex g_localLock;
vantor_rtc::RecordLocal* g_local = nullptr;

// Also used after a setup that failed halfway, so the results are ignored and every stop is tried.
// A negative channel means nothing was created.
void TearDownAudio(int channel) {
  if (channel < 0) return;
  QuvMedia_DeRegister_voice_engine_observer();
  // This call takes no channel, unlike the stops after it, so it is not limited to the loop's own
  // channel.
  QuvMedia_audio_stop_record();
  QuvMedia_audio_stop_playout(channel);
  QuvMedia_audio_stop_receive(channel);
  QuvMedia_audio_stop_send(channel);
  QuvMedia_delete_channel(&channel, false);
}

// The camera is stopped and released before the channel it feeds is deleted. Camera and channel
// are tested separately, because a setup may have got a channel but no camera.
void TearDownVideo(int channel, int captureId) {
  if (captureId >= 1) {
    QuvMedia_stop_render(channel, captureId);
    QuvMedia_stop_capture(captureId);
    // Released too: a camera left allocated would refuse the next store.
    QuvMedia_release_capture_device(captureId);
  }
  if (channel < 0) return;
  QuvMedia_video_stop_receive(channel);
  QuvMedia_video_stop_send(channel);
  QuvMedia_delete_channel(&channel, true);
}

// Step 1: the loopback voice channel; -1 when any step failed (torn down).
int LoopbackAudio() {
  int channel = -1;
  bool ok = QuvMedia_audio_create_channel(&channel, false) == 0;
  if (channel >= 0) {
    // Every step is tried; one failure fails the whole.
    ok = (QuvMedia_set_local_receiver(channel, kOfflineAudioPort, kOfflineAudioPort, false) == 0) && ok;
    // The call stands to the left of && so that it runs even when ok is already false; with the
    // operands swapped, the first failure would skip the remaining steps.
    ok = (QuvMedia_audio_start_playout(channel) == 0) && ok;
    ok = (QuvMedia_audio_set_send_destination(channel, kOfflineRemotePort, "127.0.0.1", 0, kOfflineRemotePort,
                                              "127.0.0.1") == 0) && ok;
    ok = (QuvMedia_audio_set_ssrc(channel, kOfflineAudioLocalSsrc, kOfflineAudioRemoteSsrc) == 0) && ok;
    ok = (QuvMedia_audio_start_send(channel) == 0) && ok;
    ok = (QuvMedia_audio_start_receive(channel) == 0) && ok;
    ok = (QuvMedia_audio_start_record() == 0) && ok;
  }
  if (!ok) {
    // Handles a channel of -1 too, so a failed creation needs no case of its own.
    TearDownAudio(channel);
    return -1;
  }
  return channel;
}

// The first camera that allocates and connects to `channel`; -1 for none.
int FirstCamera(int channel) {
  const int count = QuvMdeia_num_of_capture_devices();
  if (count <= 0) {
    ErrorLine("%s:%d no found capture devices.", "QuvMedia_StartOfflineVideoConnect", __LINE__);
    return -1;
  }
  for (int i = 0; i < count; ++i) {
    char name[256] = {}, uniqueId[256] = {};
    // A camera that cannot be described or allocated is passed over, and the search goes on with
    // the next index.
    if (QuvMedia_get_capture_device(i, name, sizeof(name), uniqueId, sizeof(uniqueId)) != 0) continue;
    int capture = -1;
    if (QuvMedia_allocate_capture_device(uniqueId, static_cast<int>(std::strlen(uniqueId)), &capture) != 0) continue;
    // Both image settings count as much as the connection: a camera that refuses either one is not
    // used.
    if (Quvmedia_enable_deflickering(capture, true) == 0 && Quvmedia_enable_EnableBrightnessAlarm(capture, true) == 0 &&
        QuvMedia_connect_capture_device(capture, channel) == 0) {
      return capture;
    }
    // The camera was allocated but will not be returned, so nobody else could release it later.
    QuvMedia_release_capture_device(capture);
  }
  return -1;
}

// The send codec for `payloadType`: 120 is VP8, anything else H.264 at 96.
bool OfflineCodec(int payloadType, QuvMediaVideoCodec* codec) {
  // For example, 120 picks "VP8" with type 120, while 97 picks "H264" with type 96, not 97.
  const bool vp8 = payloadType == 120;
  const int count = QuvMedia_num_of_supported_codecs_video();
  if (count <= 0) return false;
  // The list call takes no length, so the vector must have room for the reported count beforehand.
  std::vector<QuvMediaVideoCodec> list(static_cast<size_t>(count));
  if (QuvMedia_get_supported_codecs_video(list.data()) != 0) return false;
  for (const QuvMediaVideoCodec& c : list) {
    if (strcasecmp(c.plName, vp8 ? "VP8" : "H264") != 0) continue;
    *codec = c;
    // Type, size and frame rate replace those of the engine's entry; its other fields are kept as
    // listed.
    codec->plType = static_cast<unsigned char>(vp8 ? 120 : 96);
    codec->width = kOfflineVideoWidth;
    codec->height = kOfflineVideoHeight;
    codec->maxFramerate = kOfflineVideoFps;
    return true;
  }
  // Reached when the engine lists no codec of the wanted name, which makes the whole store fail.
  return false;
}

}  // namespace

// Gives 0 when no recorder exists, including after a stop.
uint64_t quvmedia::LocalMediaVideoFrames() {
  std::lock_guard<std::mutex> guard(g_localLock);
  return g_local != nullptr ? g_local->VideoFramesOffered() : 0;
}

extern "C" {

int QuvMedia_startRecordLocalMedia(const char* file, int preview_window) {
  QM_BEGIN("file:%s, window:%d", file ? file : "NULL", preview_window);
  std::lock_guard<std::mutex> guard(g_localLock);
  // The recorder is kept even when Start fails; a later start uses it again and only the stop
  // deletes it.
  if (g_local == nullptr) g_local = new (std::nothrow) vantor_rtc::RecordLocal();
  if (g_local == nullptr) {
    ErrorLine("%s:%d create recorder failed", QM_AT);
    return End(QM_AT, -1);
  }
  const int ret = g_local->Start(file, preview_window);
  if (ret != 0) ErrorLine("%s:%d failed to start record local media", QM_AT);
  return End(QM_AT, ret);
}

void QuvMedia_stopRecordLocalMedia() {
  QM_BEGIN("");
  std::lock_guard<std::mutex> guard(g_localLock);
  if (g_local == nullptr) {
    ErrorLine("%s:%d not start recorder", QM_AT);
    End(QM_AT, 0);
    return;
  }
  g_local->Stop();
  delete g_local;
  // Cleared so that the next start makes a new recorder and a second stop takes the branch above.
  g_local = nullptr;
  End(QM_AT, 0);
}

// Builds the audio loop first, then the video channel with its camera, and attaches the recorder
// last. On failure everything built so far is taken down and false is returned.
bool QuvMedia_StartStoreLocalOfflineMediaToFile(int* audio_channel, int* video_channel, int* capture_id,
                                                int preview, int payload_type, const char* file) {
  QM_BEGIN("preview:%d, payload type:%d, file:%s", preview, payload_type, file ? file : "NULL");
  // The comparison turns the traced number into the bool result: 0 gives false, 1 gives true.
  if (audio_channel == nullptr) return End(QM_AT, 0) != 0;
  *audio_channel = LoopbackAudio();
  if (*audio_channel < 0) return End(QM_AT, 0) != 0;
  if (video_channel == nullptr || capture_id == nullptr) {
    // The audio loop is already running at this point, so it has to be taken down before leaving.
    TearDownAudio(*audio_channel);
    *audio_channel = -1;
    return End(QM_AT, 0) != 0;
  }
  *video_channel = -1;
  *capture_id = -1;
  bool ok = QuvMedia_audio_create_channel(video_channel, true) == 0 && *video_channel >= 0;
  // The id is stored even when it is -1, and TearDownVideo then skips the camera part.
  if (ok) ok = (*capture_id = FirstCamera(*video_channel)) >= 0;
  QuvMediaVideoCodec codec{};
  // Unlike the audio steps, this chain stops at the first failure. Camera and codec share the same
  // width, height and frame rate.
  ok = ok && OfflineCodec(payload_type, &codec) && QuvMedia_set_send_codec_video(*video_channel, &codec) == 0 &&
       QuvMedia_set_receive_codec_video(*video_channel, &codec) == 0 &&
       QuvMedia_start_capture(*capture_id, kOfflineVideoWidth, kOfflineVideoHeight, kOfflineVideoFps) == 0 &&
       QuvMedia_video_set_local_ssrc(*video_channel, kOfflineVideoLocalSsrc, true) == 0 &&
       // This engine sends video only with a destination: the loop's own.
       QuvMedia_video_set_local_receiver(*video_channel, kOfflineVideoPort, kOfflineVideoPort + 1, false) == 0 &&
       QuvMedia_video_set_send_destination(*video_channel, "127.0.0.1", kOfflineVideoRemotePort, "127.0.0.1",
                                           kOfflineVideoRemotePort + 1) == 0 &&
       QuvMedia_video_start_send(*video_channel) == 0 && QuvMedia_video_start_receive(*video_channel) == 0;
  // Saved before the recorder is started, to tell a failed recording from a failed setup.
  const bool recordingTried = ok;
  ok = ok && QuvMedia_start_record_local_video(*audio_channel, *video_channel, file) == 0;
  if (!ok) {
    // A failed start may still have created the recorder and attached it to the channels. The stop
    // detaches it, which must happen before those channels are deleted.
    if (recordingTried) QuvMedia_stop_record_local_video(*audio_channel, *video_channel);
    TearDownAudio(*audio_channel);
    TearDownVideo(*video_channel, *capture_id);
    *audio_channel = *video_channel = *capture_id = -1;
    return End(QM_AT, 0) != 0;
  }
  return End(QM_AT, 1) != 0;
}

bool QuvMedia_StopStoreLocalOfflineMediaToFile(int audio_channel, int video_channel, int capture_id) {
  QM_BEGIN("audio channel:%d, video channel:%d, capture id:%d", audio_channel, video_channel, capture_id);
  // The recorder goes first, while the channels it listens to still exist.
  QuvMedia_stop_record_local_video(audio_channel, video_channel);
  TearDownAudio(audio_channel);
  TearDownVideo(video_channel, capture_id);
  // The results of the single steps are not collected, so this returns true whatever they gave.
  return End(QM_AT, 1) != 0;
}

}  // extern "C"
