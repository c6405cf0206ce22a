#pragma once
// The kit's player: a thin front over one media core. Controls only check
// flags and post work to the core's thread, so they return before the work
// is done; the callbacks come from the kit's threads (see MorvaPlayerCallback).

#include <cstdint>
#include <functional>
#include <string>

#include "MorvaMediaKit.h"

namespace morva_media_kit {

enum MorvaPlayerState : int32_t {
  kMorvaPlayerError = 0,
  kMorvaPlayerPlaying = 1,
  kMorvaPlayerStopped = 2,
  kMorvaPlayerPaused = 3,
  kMorvaPlayerSeeking = 4,
  kMorvaPlayerBuffering = 5,
  kMorvaPlayerFinished = 7,
};

// One delivered picture: R, G, B, A bytes a pixel, rows top to bottom;
// `data` belongs to the player and is valid during the call only.
struct MorvaVideoFrame {
  int32_t type = 1;
  int32_t width = 0;
  int32_t height = 0;
  int32_t reserved[5] = {0, 0, 0, 0, 0};
  uint8_t* data = nullptr;
  int32_t size = 0;
  int32_t rotation = 0;
  int64_t timestamp = 0;
};

// Set before Start (or after Stop); an empty function is never called. A
// callback must not destroy its player, and videoFrameCallback must not
// call SetVideoSize (it runs under the frame lock that SetVideoSize takes).
struct MorvaPlayerCallback {
  std::function<void(MorvaVideoFrame&, void*)> videoFrameCallback;
  std::function<void(MorvaPlayerState, int, const char*, void*)> stateCallback;
  std::function<void(uint64_t)> syncTimeCallback;
  std::function<void(int, int)> videoSizeCallback;
  std::function<void(MorvaPlayerStatistics&)> statisticsCallback;
  void* userData = nullptr;
};

class MorvaMediaCore;

class MORVA_KIT_API MorvaPlayer {
 public:
  // The shared audio output plays this player's sound.
  explicit MorvaPlayer(void* window);
  // `externalAudio`: the caller pulls the sound with Get10msAudioData.
  MorvaPlayer(void* window, bool externalAudio);
  ~MorvaPlayer();
  MorvaPlayer(const MorvaPlayer&) = delete;
  MorvaPlayer& operator=(const MorvaPlayer&) = delete;

  bool SetUserInfo(morva_pulvar::MorvaRole role, const char* userId);
  // 0; -1 null URL; -2 negative position; with `paused`, Pause's result.
  int Start(const char* url, int64_t position, bool paused);
  int Start(morva_pulvar::MorvaRole role, const char* userId, const char* url, int64_t position, bool paused);
  int Pause();
  int Resume();
  int SetLoop(bool loop);
  int Stop();
  int Seek(int64_t position);
  int64_t Position();
  int64_t Duration();
  void SetMute(bool mute);
  // 10 ms of 16-bit PCM; -2 for a null buffer.
  int Get10msAudioData(uint8_t* buffer, int sampleRate, int channels);
  int SetVideoSize(int width, int height);
  // Copies the record; -2 for null.
  int SetPlayerCallback(MorvaPlayerCallback* callback);
  int ClearDisplayView(int, int, uint8_t, uint8_t, uint8_t);
  // Letterbox scaling of an RGBA picture; `color` is R, G, B, A.
  int RGBAZoomFill(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint8_t* dst, uint32_t dstWidth,
                   uint32_t dstHeight, uint8_t* const color);

  static int SetPlayoutVolume(uint32_t volume);
  // Remembers up to 127 characters of the id and selects it on the shared
  // audio output; 0 whatever happened (null changes nothing).
  static int SetPlayoutDevice(const char* deviceId);
  // The id remembered last, empty while none was.
  static std::string GetPlayoutDevice();
  static int Release();

 private:
  MorvaMediaCore* core_;
  int32_t playerId_ = 0;
};

}  // namespace morva_media_kit
