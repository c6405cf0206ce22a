// quvsdk::CRecordAndPlay: voice messages recorded from the default
// microphone into AMR-NB files and played back through the default
// speaker, one recording and one playback at a time per process.
//
// A recording goes into one 2 MiB buffer queued on the input device and is
// encoded when it ends (4.75 kbit/s frames); a playback decodes the whole
// file into one 2 MiB buffer and plays it with one write. A watcher thread
// per recording and per playback polls the flags every millisecond, and
// all callbacks to the application come from those threads:
// pfonRecordingTimeOut after every recording written (stopped, or past
// 61 s), pfonFinishedPlaying(tag, 200) after every playback, and
// pfonRecordingAmplitude at most every 100 ms while recording.
//
// The flags are shared by the caller, the watchers and the device
// callbacks without a lock, so they are atomic.
#pragma once

#include <atomic>
#include <cstdint>

#include "devices/WaveAudio.h"

namespace quvsdk {

enum RecordAndPlayError {
  kErrRecordOpen = 170200,
  kErrRecordNoMemory = 170201,
  kErrRecordPosition = 170202,
  kErrRecordTimeBytes = 170203,
  kErrRecordCreateFile = 170204,
  kErrRecordReset = 170205,
  kErrPlayOpenFile = 170209,
  kErrPlayNotAmr = 170210,
  kErrPlayOpenDevice = 170211,
  kErrPlayPrepare = 170212,
  kErrRecordIsRecording = 170214,
  kErrPlayIsPlaying = 170215,
  kErrRecordPlayNull = 170216,
};

// The reason pfonFinishedPlaying always gives.
constexpr int kFinishedPlayingReason = 200;
// Ticks after the start past which a recording stops by itself.
constexpr uint64_t kLongestRecordingTicks = 61000;
constexpr uint64_t kLevelStepTicks = 100;
constexpr uint32_t kVoiceBufferBytes = 2097152;

class CRecordAndPlay {
 public:
  static CRecordAndPlay& Instance();
  ~CRecordAndPlay();
  CRecordAndPlay(const CRecordAndPlay&) = delete;
  CRecordAndPlay& operator=(const CRecordAndPlay&) = delete;

  int StartRecordingWithFileName(const char* fileName, void* tag);
  int StopRecording();
  int RecordWrite();
  int StartPlayVoiceMsg(const char* fileName, void* tag);
  int StopPlayVoiceMsg();
  int GetDuration(const char* fileName, int* duration);
  void onRecordingAmplitude_CRecordAndPlay();

  static void waveInProc(HWAVEIN device, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR param2);
  static void waveOutProc(HWAVEOUT device, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR param2);

  bool IsRecordingNow() const { return IsRecording.load(); }
  // No recording or playback is running and no watcher is still writing
  // its file or calling back.
  bool IsIdle() const { return !IsRecording.load() && !IsPlaying.load() && m_watchers.load() == 0; }

  // Test seam: the millisecond tick count (GetTickCount by default).
  static void SetTickSourceForTest(uint64_t (*ticks)());

 private:
  CRecordAndPlay();
  static unsigned RecordWatcher(void* param);
  static unsigned PlayWatcher(void* param);
  int StopPlay(bool fromWatcher);

  WAVEFORMATEX format{};
  std::atomic<bool> IsPlaying{false};
  std::atomic<bool> IsRecording{false};
  std::atomic<bool> IsStopPlayed{true};
  std::atomic<bool> IsStopRecorded{true};
  std::atomic<bool> IsStopRecordDone{true};
  char fileName[1024] = {};
  int32_t duration = 0;
  char recordUserData[33] = {};
  char playUserData[33] = {};
  WAVEHDR m_pWaveHdr{};
  std::atomic<uint64_t> recordStartTick{~uint64_t{0}};
  HWAVEOUT m_hWaveOut = nullptr;
  HWAVEIN m_hWaveIn = nullptr;
  WAVEHDR playWaveHdr{};
  char* recordBuffer;
  char* playBuffer;
  uint32_t savedBytesRecorded = 0;

  // A watcher is running (from its start to the end of its callback): a
  // new recording waits until the last one is written, and unloading
  // waits for both.
  std::atomic<bool> m_recordWatching{false};
  std::atomic<bool> m_playWatching{false};
  std::atomic<bool> m_unloading{false};
  std::atomic<int> m_watchers{0};
};

}  // namespace quvsdk
