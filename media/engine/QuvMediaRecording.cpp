// Call and screen recordings, in their least form.
#include "QuvMediaLeast.h"

using namespace quvmedia;

extern "C" {

int QuvMedia_start_record_local_video(int audio_channel, int video_channel, const char* file) {
  QM_VIDEO_EXPORT("audio channel:%d, video channel:%d, file:%s", audio_channel, video_channel, Txt(file));
  if (!VideoChannelExists(video_channel) || !Writable(file)) QM_RETURN(-1);
  e.recordingLocal.insert(video_channel);
  QM_RETURN(0);
}

int QuvMedia_start_record_remote_video(int audio_channel, int video_channel, const char* file) {
  QM_VIDEO_EXPORT("audio channel:%d, video channel:%d, file:%s", audio_channel, video_channel, Txt(file));
  if (!VideoChannelExists(video_channel) || !Writable(file)) QM_RETURN(-1);
  e.recordingRemote.insert(video_channel);
  QM_RETURN(0);
}

int QuvMedia_start_record_screen(int audio_channel, const char* file, int bitrate, int frame_rate, int screen) {
  return QuvMedia_start_record_screen_ex(audio_channel, file, bitrate, frame_rate, screen, 0, 0, 0, 0);
}

int QuvMedia_start_record_screen_ex(int audio_channel, const char* file, int bitrate, int frame_rate, int screen,
                                    int left, int top, int width, int height) {
  QM_VIDEO_EXPORT("audio channel:%d, file:%s, bitrate:%d, fps:%d, screen:%d, area:%d,%d %dx%d", audio_channel,
                  Txt(file), bitrate, frame_rate, screen, left, top, width, height);
  if (screen < 0 || screen >= static_cast<int>(devices::ScreenTable().ids.size()) || !Writable(file)) {
    QM_RETURN(-1);
  }
  e.recordingScreen = true;
  QM_RETURN(0);
}

int QuvMedia_stop_record_local_video(int audio_channel, int video_channel) {
  QM_VIDEO_EXPORT("audio channel:%d, video channel:%d", audio_channel, video_channel);
  QM_RETURN(e.recordingLocal.erase(video_channel) == 1 ? 0 : -1);
}

int QuvMedia_stop_record_remote_video(int audio_channel, int video_channel) {
  QM_VIDEO_EXPORT("audio channel:%d, video channel:%d", audio_channel, video_channel);
  QM_RETURN(e.recordingRemote.erase(video_channel) == 1 ? 0 : -1);
}

int QuvMedia_stop_record_screen(int audio_channel) {
  QM_VIDEO_EXPORT("audio channel:%d", audio_channel);
  if (!e.recordingScreen) QM_RETURN(-1);
  e.recordingScreen = false;
  QM_RETURN(0);
}

}  // extern "C"
