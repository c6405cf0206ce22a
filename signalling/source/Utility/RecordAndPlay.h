// quvsdk::CRecordAndPlay: AMR-NB voice messages recorded from the selected
// microphone (the first one plugged in) and played to the first speaker.
//
// One process-wide recorder (Instance) holds at most one recording and one
// playback, each on a thread of its own that it starts and joins. Their
// events go to the application's message structure from those threads:
// pfonRecordingAmplitude every few frames, pfonRecordingTimeOut when a
// recording reaches its longest length (it then stops by itself), and
// pfonFinishedPlaying (reason 0 at the end, 1 when stopped). The context
// given at the start comes back as the events' tag.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

namespace quvsdk {

enum RecordAndPlayError {
  kErrVoiceNoMemory = 170201,
  kErrVoiceNoDevice = 170202,
  kErrVoiceDevice = 170203,
  kErrVoiceWrite = 170205,
  kErrVoiceCannotOpen = 170209,
  kErrVoiceNotAmr = 170210,
  kErrVoiceBusy = 170214,
  kErrVoiceNoFile = 170216,
};

struct RecordAndPlayTimings {
  static constexpr std::chrono::milliseconds kFrame{20};
  static constexpr std::chrono::milliseconds kLongestRecording{60000};
  static constexpr int kAmplitudeEveryFrames = 10;
};

class CRecordAndPlay {
 public:
  static CRecordAndPlay& Instance();
  ~CRecordAndPlay();

  int StartRecordingWithFileName(const char* fileName, void* context);
  int StopRecording();
  int StartPlayVoiceMsg(const char* fileName, void* context);
  int StopPlayVoiceMsg();
  // The duration of an AMR-NB file in milliseconds (20 ms per frame).
  int GetDuration(const char* fileName, int* durationMs);

  bool IsRecording();

  // Test seam: the longest recording.
  void SetLongestRecordingForTest(std::chrono::milliseconds longest);

 private:
  CRecordAndPlay() = default;
  void RecordLoop(std::FILE* file, void* context);
  void PlayLoop(std::string data, void* context);

  std::mutex m_lock;
  std::condition_variable m_wake;
  bool m_recording = false;     // guarded by m_lock
  bool m_stopRecording = false; // guarded by m_lock
  bool m_playing = false;       // guarded by m_lock
  bool m_stopPlaying = false;   // guarded by m_lock
  int m_recordError = 0;        // guarded by m_lock
  std::thread m_recordThread;
  std::thread m_playThread;
  std::chrono::milliseconds m_longest{RecordAndPlayTimings::kLongestRecording};
};

}  // namespace quvsdk
