// Waveform-audio input and output over the virtual devices: WAVE_MAPPER
// opens the first microphone or speaker plugged in. Only 16-bit PCM is
// taken. Each open device has a thread of its own that fills or plays the
// queued buffers at the pace set below and calls the device's callback
// function (WIM_DATA, WOM_DONE, and the open and close messages) from that
// thread. A reset returns the queued buffers before it returns.
//
// The callback must not call the functions of this file: it runs on the
// device's thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "win32/base.h"

using MMRESULT = UINT;
using DWORD_PTR = std::uintptr_t;
using HWAVEIN = struct HWAVEIN__*;
using HWAVEOUT = struct HWAVEOUT__*;
using LPSTR = char*;

constexpr UINT WAVE_MAPPER = 0xFFFFFFFFu;
constexpr DWORD CALLBACK_NULL = 0x00000000;
constexpr DWORD CALLBACK_FUNCTION = 0x00030000;

constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_ERROR = 1;
constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
constexpr MMRESULT MMSYSERR_NODRIVER = 6;
constexpr MMRESULT MMSYSERR_NOMEM = 7;
constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
constexpr MMRESULT WAVERR_BADFORMAT = 32;
constexpr MMRESULT WAVERR_STILLPLAYING = 33;
constexpr MMRESULT WAVERR_UNPREPARED = 34;

constexpr UINT WOM_OPEN = 0x3BB;
constexpr UINT WOM_CLOSE = 0x3BC;
constexpr UINT WOM_DONE = 0x3BD;
constexpr UINT WIM_OPEN = 0x3BE;
constexpr UINT WIM_CLOSE = 0x3BF;
constexpr UINT WIM_DATA = 0x3C0;

constexpr DWORD WHDR_DONE = 0x01;
constexpr DWORD WHDR_PREPARED = 0x02;
constexpr DWORD WHDR_INQUEUE = 0x10;

constexpr UINT TIME_MS = 0x01;
constexpr UINT TIME_SAMPLES = 0x02;
constexpr UINT TIME_BYTES = 0x04;

constexpr std::uint16_t WAVE_FORMAT_PCM = 1;

struct WAVEFORMATEX {
  std::uint16_t wFormatTag;
  std::uint16_t nChannels;
  DWORD nSamplesPerSec;
  DWORD nAvgBytesPerSec;
  std::uint16_t nBlockAlign;
  std::uint16_t wBitsPerSample;
  std::uint16_t cbSize;
};

struct WAVEHDR {
  LPSTR lpData;
  DWORD dwBufferLength;
  DWORD dwBytesRecorded;
  DWORD_PTR dwUser;
  DWORD dwFlags;
  DWORD dwLoops;
  WAVEHDR* lpNext;
  DWORD_PTR reserved;
};

struct MMTIME {
  UINT wType;
  union {
    DWORD ms;
    DWORD sample;
    DWORD cb;
  } u;
};

constexpr int MAXPNAMELEN = 32;

struct WAVEINCAPSA {
  std::uint16_t wMid;
  std::uint16_t wPid;
  UINT vDriverVersion;
  char szPname[MAXPNAMELEN];
  DWORD dwFormats;
  std::uint16_t wChannels;
  std::uint16_t wReserved1;
};

using WaveInProc = void (*)(HWAVEIN device, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR param2);
using WaveOutProc = void (*)(HWAVEOUT device, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR param2);

// `callback` is a WaveInProc (or WaveOutProc) when `flags` is
// CALLBACK_FUNCTION; CALLBACK_NULL asks for no messages.
MMRESULT waveInOpen(HWAVEIN* device, UINT deviceId, const WAVEFORMATEX* format, DWORD_PTR callback,
                    DWORD_PTR instance, DWORD flags);
MMRESULT waveInGetDevCaps(UINT deviceId, WAVEINCAPSA* caps, UINT size);
MMRESULT waveInPrepareHeader(HWAVEIN device, WAVEHDR* header, UINT size);
MMRESULT waveInUnprepareHeader(HWAVEIN device, WAVEHDR* header, UINT size);
MMRESULT waveInAddBuffer(HWAVEIN device, WAVEHDR* header, UINT size);
MMRESULT waveInStart(HWAVEIN device);
// Bytes captured since the start (or the last reset) in TIME_BYTES.
MMRESULT waveInGetPosition(HWAVEIN device, MMTIME* time, UINT size);
MMRESULT waveInReset(HWAVEIN device);
MMRESULT waveInClose(HWAVEIN device);

MMRESULT waveOutOpen(HWAVEOUT* device, UINT deviceId, const WAVEFORMATEX* format, DWORD_PTR callback,
                     DWORD_PTR instance, DWORD flags);
MMRESULT waveOutPrepareHeader(HWAVEOUT device, WAVEHDR* header, UINT size);
MMRESULT waveOutUnprepareHeader(HWAVEOUT device, WAVEHDR* header, UINT size);
MMRESULT waveOutWrite(HWAVEOUT device, WAVEHDR* header, UINT size);
MMRESULT waveOutReset(HWAVEOUT device);
MMRESULT waveOutClose(HWAVEOUT device);

namespace devices {

// How the devices move. Real time by default; a factor above 1 runs that
// many times faster. Stepped devices move only by the bytes a test grants.
void SetWavePace(double factor);
void SetWaveStepped(bool stepped);
// Stepped pace: lets input devices capture (or output devices play)
// `bytes` more, shared by every open device of that direction.
void GrantWaveInBytes(std::size_t bytes);
void GrantWaveOutBytes(std::size_t bytes);
// What is left of the grants; 0 once the devices have used them.
std::size_t WaveInBytesLeft();
std::size_t WaveOutBytesLeft();

// Device failures a test injects: the next call of `call` returns
// `result` instead of doing its work.
enum class WaveCall {
  kInOpen,
  kInPrepareHeader,
  kInAddBuffer,
  kInStart,
  kInGetPosition,
  kInReset,
  kOutOpen,
  kOutPrepareHeader,
  kOutWrite,
  kOutReset,
};
void InjectWaveFailure(WaveCall call, MMRESULT result);
// The next waveInGetPosition answers in this unit (TIME_MS, TIME_SAMPLES)
// whatever the caller asked for, as some drivers do.
void AnswerNextWaveInPositionIn(UINT type);
// Drops every pending failure and grant and goes back to real time.
void ResetWaveTestState();

}  // namespace devices
