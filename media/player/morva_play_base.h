// The player implementation the media core drives: the RTMP player or the
// FFmpeg-based player. The core calls the controls on its own thread and
// the audio pull on the audio output's thread; the implementation calls
// its callbacks from its own threads.
#pragma once

#include <cstdint>
#include <functional>

#include "MorvaMediaKit.h"
#include "webrtc/morva_video_frame.h"

namespace morva_media_kit {

struct MorvaPlayCallbacks {
  std::function<void(VideoFrame&)> onFrame;
  std::function<void(int state, int code, const char* text)> onState;
  std::function<void(uint64_t)> onSyncTime;
};

class MorvaPlayBase {
 public:
  // Deleting a stopped player frees everything it holds.
  virtual ~MorvaPlayBase() = default;
  virtual bool SetUserInfo(morva_pulvar::MorvaRole role, const char* userId, bool report) = 0;
  virtual int Start(const char* url, int64_t position, bool paused) = 0;
  virtual int Pause() = 0;
  virtual int Resume() = 0;
  // Every thread of the player has ended when this returns.
  virtual int Stop() = 0;
  virtual int SetLoop(bool loop) = 0;
  virtual int Seek(int64_t position) = 0;
  virtual int64_t Position() = 0;
  virtual int64_t Duration() = 0;
  virtual int Get10msAudioData(uint8_t* buffer, int sampleRate, int channels) = 0;
  virtual int SetCallbacks(MorvaPlayCallbacks callbacks) = 0;
  virtual void GetStatistics(MorvaPlayerStatistics* statistics) = 0;
};

}  // namespace morva_media_kit
