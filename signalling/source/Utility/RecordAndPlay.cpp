#include "Utility/RecordAndPlay.h"

#include <opencore-amrnb/interf_dec.h>
#include <opencore-amrnb/interf_enc.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "Utility/SdkLog.h"
#include "Utility/SdkThread.h"
#include "Utility/amr/AmrFile.h"
#include "client/CallBackTables.h"

namespace quvsdk {
namespace {

constexpr int kLogPointBase = 34100;
// Unloading runs after the log's own state may be gone: nothing is logged then.
std::atomic<bool> g_unloading{false};
#define RECORD_LOG(...) (g_unloading ? 0 : WriteSdkLog(kLogPointBase + __LINE__, __VA_ARGS__))

constexpr uint32_t kFrameBytes = 320;  // 20 ms of 8000 Hz 16-bit mono
constexpr int kStopWaitPolls = 10000;
constexpr int kPlayStopWaitPolls = 100000;
constexpr uint64_t kNotTimed = ~uint64_t{0};

uint64_t SteadyTicks() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

std::atomic<uint64_t (*)()> g_ticks{SteadyTicks};
uint64_t Ticks() { return g_ticks.load()(); }

// The level report's clock, one per process.
std::atomic<uint64_t> g_lastLevelTick{0};
std::atomic<double> g_lastLevel{0};

void PollSleep() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

const MessageCallBackInterface* Messages() { return g_MessageCallBackInterface.load(std::memory_order_acquire); }

void CopyTag(char (&to)[33], const void* tag) {
  if (tag == nullptr) return;
  std::strncpy(to, static_cast<const char*>(tag), sizeof to - 1);
  to[sizeof to - 1] = '\0';
}

}  // namespace

CRecordAndPlay& CRecordAndPlay::Instance() {
  static CRecordAndPlay recorder;
  return recorder;
}

// The recorder exists from the library's load on.
static const bool g_recorderLoaded = (CRecordAndPlay::Instance(), true);

void CRecordAndPlay::SetTickSourceForTest(uint64_t (*ticks)()) { g_ticks = ticks != nullptr ? ticks : SteadyTicks; }

CRecordAndPlay::CRecordAndPlay()
    : recordBuffer(new char[kVoiceBufferBytes]()), playBuffer(new char[kVoiceBufferBytes]()) {
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = 1;
  format.nSamplesPerSec = 8000;
  format.nAvgBytesPerSec = 16000;
  format.nBlockAlign = 2;
  format.wBitsPerSample = 16;
  format.cbSize = 0;
}

CRecordAndPlay::~CRecordAndPlay() {
  m_unloading = true;
  g_unloading = true;
  // The watchers end at their next pass without writing or calling back.
  while (m_watchers.load() != 0) PollSleep();
  IsRecording = false;
  IsPlaying = false;
  if (m_hWaveIn != nullptr) {
    StopRecording();
    RecordWrite();
  }
  if (m_hWaveOut != nullptr) StopPlay(true);
  IsStopRecorded = true;
  IsStopPlayed = true;
  delete[] recordBuffer;
  delete[] playBuffer;
}

int CRecordAndPlay::StartRecordingWithFileName(const char* name, void* tag) {
  static const char kName[] = "CRecordAndPlay::StartRecordingWithFileName";
  if (name == nullptr) {
    RECORD_LOG("      %s fileName=NULL ERR_RECORD_PLAY_NULL=170216", kName);
    return kErrRecordPlayNull;
  }
  if (name[0] == '\0') {
    RECORD_LOG("      %s fileName=%s ERR_RECORD_PLAY_NULL=170216", kName, name);
    return kErrRecordPlayNull;
  }
  // A recording still being written counts as running: its buffer and file
  // name are still in use.
  if (IsRecording || !IsStopRecorded || m_recordWatching) {
    RECORD_LOG("      %s ERR_RECORD_IS_RECORDING=170214", kName);
    return kErrRecordIsRecording;
  }
  MMRESULT ret = waveInOpen(&m_hWaveIn, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(&waveInProc),
                            reinterpret_cast<DWORD_PTR>(this), CALLBACK_FUNCTION);
  WAVEINCAPSA caps{};
  if (waveInGetDevCaps(WAVE_MAPPER, &caps, sizeof caps) == MMSYSERR_NOERROR) {
    RECORD_LOG("      %s szPname=%s,wMid=%d,wPid=%d,vDriverVersion=%u", kName, caps.szPname, caps.wMid, caps.wPid,
               caps.vDriverVersion);
  }
  if (ret != MMSYSERR_NOERROR) {
    RECORD_LOG("      %s waveInOpen ret=%u", kName, ret);
    m_hWaveIn = nullptr;
    return kErrRecordOpen;
  }
  std::memset(recordBuffer, 0, kVoiceBufferBytes);
  m_pWaveHdr = WAVEHDR{};
  m_pWaveHdr.lpData = recordBuffer;
  m_pWaveHdr.dwBufferLength = kVoiceBufferBytes;
  // Set before the buffer is queued: the device may hand it back at once.
  IsRecording = true;
  const char* failed = nullptr;
  ret = waveInPrepareHeader(m_hWaveIn, &m_pWaveHdr, sizeof m_pWaveHdr);
  if (ret != MMSYSERR_NOERROR) {
    failed = "waveInPrepareHeader";
  } else if ((ret = waveInAddBuffer(m_hWaveIn, &m_pWaveHdr, sizeof m_pWaveHdr)) != MMSYSERR_NOERROR) {
    failed = "waveInAddBuffer";
  } else if ((ret = waveInStart(m_hWaveIn)) != MMSYSERR_NOERROR) {
    failed = "waveInStart";
  }
  if (failed != nullptr) {
    RECORD_LOG("      %s %s ret=%u ERR_RECORD_NO_MEMORY=170201", kName, failed, ret);
    // The device is given up again, so the next start can open it.
    waveInReset(m_hWaveIn);
    waveInUnprepareHeader(m_hWaveIn, &m_pWaveHdr, sizeof m_pWaveHdr);
    waveInClose(m_hWaveIn);
    m_hWaveIn = nullptr;
    IsRecording = false;
    return kErrRecordNoMemory;
  }
  IsStopRecorded = false;
  CopyTag(recordUserData, tag);
  std::strncpy(fileName, name, sizeof fileName - 1);
  fileName[sizeof fileName - 1] = '\0';
  recordStartTick = Ticks();
  m_recordWatching = true;
  ++m_watchers;
  std::thread watcher = StartThreadWithPriority(this, &RecordWatcher, kThreadPriorityNormal);
  if (watcher.joinable()) {
    watcher.detach();
  } else {
    --m_watchers;
    m_recordWatching = false;
  }
  RECORD_LOG("      %s CreateKubThread", kName);
  return 0;
}

unsigned CRecordAndPlay::RecordWatcher(void* param) {
  CRecordAndPlay* self = static_cast<CRecordAndPlay*>(param);
  while (!self->m_unloading) {
    if (!self->IsRecording) {
      self->StopRecording();
      self->RecordWrite();
      char tag[33];
      std::memcpy(tag, self->recordUserData, sizeof tag);
      const int duration = self->duration;
      self->m_recordWatching = false;
      const MessageCallBackInterface* table = Messages();
      if (!self->m_unloading && table != nullptr && table->pfonRecordingTimeOut != nullptr) {
        table->pfonRecordingTimeOut(duration, tag);
      }
      break;
    }
    self->onRecordingAmplitude_CRecordAndPlay();
    const uint64_t start = self->recordStartTick;
    if (start != kNotTimed && Ticks() - start > kLongestRecordingTicks) self->StopRecording();
    PollSleep();
  }
  if (self->m_unloading) self->m_recordWatching = false;
  --self->m_watchers;
  return 0;
}

void CRecordAndPlay::waveInProc(HWAVEIN device, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR) {
  if (message != WIM_DATA) return;
  CRecordAndPlay* self = reinterpret_cast<CRecordAndPlay*>(instance);
  const WAVEHDR* header = reinterpret_cast<const WAVEHDR*>(param1);
  RECORD_LOG("      %s hwi=%d,m_pWaveHdr.dwBytesRecorded=%d,IsRecording=%d", "CRecordAndPlay::waveInProc",
             static_cast<int>(reinterpret_cast<intptr_t>(device)), static_cast<int>(header->dwBytesRecorded),
             self->IsRecording.load() ? 1 : 0);
  self->IsRecording = false;
}

int CRecordAndPlay::StopRecording() {
  static const char kName[] = "CRecordAndPlay::StopRecording";
  recordStartTick = kNotTimed;
  if (IsStopRecorded.exchange(true)) {
    for (int i = 0; i < kStopWaitPolls && !IsStopRecordDone; ++i) PollSleep();
    RECORD_LOG("      %s IsStopRecorded", kName);
    return 0;
  }
  IsStopRecordDone = false;
  int result = 0;
  MMTIME position{};
  position.wType = TIME_BYTES;
  const MMRESULT queried = waveInGetPosition(m_hWaveIn, &position, sizeof position);
  if (queried != MMSYSERR_NOERROR) {
    RECORD_LOG("      %s waveInGetPosition ret=%u", kName, queried);
    result = kErrRecordPosition;
  } else if (position.wType != TIME_BYTES) {
    RECORD_LOG("      %s waveInGetPosition ERR_RECORD_TIME_BYTES=170203", kName);
    result = kErrRecordTimeBytes;
  } else {
    RECORD_LOG("      %s dwBytesRecorded=%u", kName, position.u.cb);
    savedBytesRecorded = position.u.cb;
  }
  // The device is reset whatever the position query gave, so the buffer
  // comes back now with the bytes it holds rather than when it is full.
  MMRESULT reset = waveInReset(m_hWaveIn);
  if (reset != MMSYSERR_NOERROR) {
    RECORD_LOG("      %s waveInReset ret=%u", kName, reset);
    if (result == 0) result = kErrRecordReset;
    reset = waveInReset(m_hWaveIn);
  }
  if (reset == MMSYSERR_NOERROR) RECORD_LOG("      %s StopRecorded", kName);
  IsStopRecordDone = true;
  return result;
}

int CRecordAndPlay::RecordWrite() {
  static const char kName[] = "CRecordAndPlay::RecordWrite";
  int result = 0;
  std::FILE* file = std::fopen(fileName, "wb");
  if (file == nullptr) {
    RECORD_LOG("      %s fopen errno=%d,fileName=%s", kName, errno, fileName);
    // Nothing was written, so nothing is reported as recorded.
    duration = 0;
    result = kErrRecordCreateFile;
  } else {
    void* encoder = Encoder_Interface_init(0);
    // A buffer the device handed back holds exactly what it counted.
    uint32_t bytes = m_pWaveHdr.dwBytesRecorded;
    if ((m_pWaveHdr.dwFlags & WHDR_DONE) == 0) {
      if (bytes == 0) bytes = savedBytesRecorded;
      if (bytes == 0) bytes = kVoiceBufferBytes;
    }
    bytes = bytes > kVoiceBufferBytes ? kVoiceBufferBytes : bytes;
    std::fwrite(kAmrMagic, 1, kAmrMagicBytes, file);
    int64_t remainder = static_cast<int64_t>(bytes) - kFrameBytes;
    const char* at = recordBuffer;
    unsigned char frame[64];
    int read = 0;
    while (remainder >= kFrameBytes && encoder != nullptr) {
      int16_t samples[kFrameBytes / 2];
      std::memcpy(samples, at, kFrameBytes);
      const int size = Encoder_Interface_Encode(encoder, MR475, samples, frame, 0);
      if (size > 0) std::fwrite(frame, 1, static_cast<size_t>(size), file);
      at += kFrameBytes;
      remainder -= kFrameBytes;
      read += static_cast<int>(kFrameBytes);
    }
    RECORD_LOG("      %s  read=%d,m_pWaveHdr.dwBytesRecorded=%d", kName, read,
               static_cast<int>(m_pWaveHdr.dwBytesRecorded));
    duration = static_cast<int32_t>(bytes / 16000 * 1000);
    if (encoder != nullptr) Encoder_Interface_exit(encoder);
    if (std::fclose(file) != 0) RECORD_LOG("      %s fclose errno=%d", kName, errno);
  }
  if (m_hWaveIn != nullptr) {
    waveInUnprepareHeader(m_hWaveIn, &m_pWaveHdr, sizeof m_pWaveHdr);
    waveInClose(m_hWaveIn);
    m_hWaveIn = nullptr;
  }
  IsRecording = false;
  return result;
}

void CRecordAndPlay::onRecordingAmplitude_CRecordAndPlay() {
  const uint64_t now = Ticks();
  const uint64_t last = g_lastLevelTick.load();
  if (last == 0) {
    g_lastLevelTick = now;
    return;
  }
  if (now - last <= kLevelStepTicks) return;
  MMTIME position{};
  position.wType = TIME_BYTES;
  double level = 0;
  if (waveInGetPosition(m_hWaveIn, &position, sizeof position) == MMSYSERR_NOERROR && position.wType == TIME_BYTES &&
      position.u.cb > 2 && position.u.cb <= kVoiceBufferBytes) {
    int16_t sample;
    std::memcpy(&sample, recordBuffer + position.u.cb - 2, sizeof sample);
    level = std::abs(static_cast<int>(sample)) / 32768.0;
  }
  const MessageCallBackInterface* table = Messages();
  if (table != nullptr && table->pfonRecordingAmplitude != nullptr) {
    RECORD_LOG("      %s  g_MessageCallBackInterface->pfonRecordingAmplitude",
               "CRecordAndPlay::onRecordingAmplitude_CRecordAndPlay");
    table->pfonRecordingAmplitude(level, recordUserData);
  }
  g_lastLevel = level;
  g_lastLevelTick = now;
}

int CRecordAndPlay::StartPlayVoiceMsg(const char* name, void* tag) {
  static const char kName[] = "CRecordAndPlay::StartPlayVoiceMsg";
  if (name == nullptr || name[0] == '\0') {
    RECORD_LOG("      %s  ERR_RECORD_PLAY_NULL=170216,fileName=%s", kName, name != nullptr ? name : "");
    return kErrRecordPlayNull;
  }
  if (IsPlaying || !IsStopPlayed || m_playWatching) return kErrPlayIsPlaying;
  std::FILE* file = std::fopen(name, "rb");
  if (file == nullptr) {
    if (errno == ENOENT) {
      RECORD_LOG("      %s  ERROR_FILE_NOT_FOUND,fileName=%s", kName, name);
    } else {
      RECORD_LOG("      %s  INVALID_HANDLE_VALUE,fileName=%s", kName, name);
    }
    return kErrPlayOpenFile;
  }
  std::memset(playBuffer, 0, kVoiceBufferBytes);
  char magic[kAmrMagicBytes];
  if (std::fread(magic, 1, sizeof magic, file) != sizeof magic || std::memcmp(magic, kAmrMagic, sizeof magic) != 0) {
    std::fclose(file);
    RECORD_LOG("      %s  ERR_PLAY_NOT_AMR_FILE=170210,fileName=%s", kName, name);
    return kErrPlayNotAmr;
  }
  void* decoder = Decoder_Interface_init();
  uint32_t decoded = 0;
  unsigned char frame[1 + 31];
  while (decoder != nullptr) {
    if (std::fread(frame, 1, 1, file) != 1) break;
    const size_t size = static_cast<size_t>(AmrFramePayloadBytes(frame[0] >> 3));
    if (size > 0 && std::fread(frame + 1, 1, size, file) != size) break;
    if (decoded + kFrameBytes > kVoiceBufferBytes) break;
    int16_t samples[kFrameBytes / 2];
    Decoder_Interface_Decode(decoder, frame, samples, 0);
    std::memcpy(playBuffer + decoded, samples, kFrameBytes);
    decoded += kFrameBytes;
  }
  if (decoder != nullptr) Decoder_Interface_exit(decoder);
  std::fclose(file);
  playWaveHdr = WAVEHDR{};
  playWaveHdr.lpData = playBuffer;
  playWaveHdr.dwBufferLength = decoded;
  MMRESULT ret = waveOutOpen(&m_hWaveOut, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(&waveOutProc),
                             reinterpret_cast<DWORD_PTR>(this), CALLBACK_FUNCTION);
  if (ret != MMSYSERR_NOERROR) {
    RECORD_LOG("      %s  waveOutOpen ret=%u", kName, ret);
    m_hWaveOut = nullptr;
    return kErrPlayOpenDevice;
  }
  ret = waveOutPrepareHeader(m_hWaveOut, &playWaveHdr, sizeof playWaveHdr);
  if (ret != MMSYSERR_NOERROR) {
    RECORD_LOG("      %s  waveOutPrepareHeader ret=%u", kName, ret);
    waveOutClose(m_hWaveOut);
    m_hWaveOut = nullptr;
    return kErrPlayPrepare;
  }
  // Set before the write: a short buffer may be done before it returns.
  IsPlaying = true;
  ret = waveOutWrite(m_hWaveOut, &playWaveHdr, sizeof playWaveHdr);
  if (ret != MMSYSERR_NOERROR) {
    // No WOM_DONE will come for a buffer the device refused.
    RECORD_LOG("      %s  waveOutWrite ret=%u", kName, ret);
    waveOutUnprepareHeader(m_hWaveOut, &playWaveHdr, sizeof playWaveHdr);
    waveOutClose(m_hWaveOut);
    m_hWaveOut = nullptr;
    IsPlaying = false;
    return kErrPlayPrepare;
  }
  IsStopPlayed = false;
  CopyTag(playUserData, tag);
  m_playWatching = true;
  ++m_watchers;
  std::thread watcher = StartThreadWithPriority(this, &PlayWatcher, kThreadPriorityNormal);
  if (watcher.joinable()) {
    watcher.detach();
  } else {
    --m_watchers;
    m_playWatching = false;
  }
  return 0;
}

void CRecordAndPlay::waveOutProc(HWAVEOUT, UINT message, DWORD_PTR instance, DWORD_PTR, DWORD_PTR) {
  if (message == WOM_DONE) reinterpret_cast<CRecordAndPlay*>(instance)->IsPlaying = false;
}

unsigned CRecordAndPlay::PlayWatcher(void* param) {
  CRecordAndPlay* self = static_cast<CRecordAndPlay*>(param);
  while (self->IsPlaying && !self->m_unloading) PollSleep();
  if (!self->m_unloading) {
    self->StopPlay(true);
    char tag[33];
    std::memcpy(tag, self->playUserData, sizeof tag);
    self->m_playWatching = false;
    const MessageCallBackInterface* table = Messages();
    if (table != nullptr && table->pfonFinishedPlaying != nullptr) {
      table->pfonFinishedPlaying(tag, kFinishedPlayingReason);
    }
  } else {
    self->m_playWatching = false;
  }
  --self->m_watchers;
  return 0;
}

int CRecordAndPlay::StopPlayVoiceMsg() { return StopPlay(false); }

int CRecordAndPlay::StopPlay(bool fromWatcher) {
  if (IsStopPlayed.exchange(true)) {
    RECORD_LOG("      %s  waveInReset IsStopPlayed ", "CRecordAndPlay::StopPlayVoiceMsg");
  } else {
    if (m_hWaveOut != nullptr) waveOutReset(m_hWaveOut);
    for (int i = 0; i < kPlayStopWaitPolls && IsPlaying; ++i) PollSleep();
    if (m_hWaveOut != nullptr) {
      waveOutUnprepareHeader(m_hWaveOut, &playWaveHdr, sizeof playWaveHdr);
      waveOutClose(m_hWaveOut);
      m_hWaveOut = nullptr;
    }
    IsPlaying = false;
  }
  // The caller's next play starts once the watcher has let the device go.
  if (!fromWatcher) {
    while (m_playWatching && !m_unloading) PollSleep();
  }
  return 0;
}

int CRecordAndPlay::GetDuration(const char* name, int* durationMs) {
  static const char kName[] = "CRecordAndPlay::GetDuration";
  if (name == nullptr || name[0] == '\0') {
    RECORD_LOG("      %s  ERR_RECORD_PLAY_NULL,fileName=%s ", kName, name != nullptr ? name : "");
    return kErrRecordPlayNull;
  }
  uint64_t frames = 0;
  const int ret = ReadAmrFile(name, [&](const uint8_t*, size_t) {
    ++frames;
    return true;
  });
  if (ret == kAmrFileCannotOpen) {
    RECORD_LOG("      %s  %s,fileName=%s", kName, errno == ENOENT ? "ERROR_FILE_NOT_FOUND" : "INVALID_HANDLE_VALUE",
               name);
    return kErrPlayOpenFile;
  }
  if (ret == kAmrFileNotAmr) {
    RECORD_LOG("      %s  ERR_PLAY_NOT_AMR_FILE,fileName=%s ", kName, name);
    return kErrPlayNotAmr;
  }
  if (durationMs != nullptr) *durationMs = AmrPlayingTimeMs(frames);
  return 0;
}

}  // namespace quvsdk
