// The devices this process has plugged in: virtual microphones, speakers,
// cameras, screens and windows, listed and selectable like real ones.
//
// The table is process-wide and starts empty; a test or the host's set-up
// fills it. Readers get copies, so a later change never frees what an
// earlier reader holds. Every function may be called from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace devices {

// A microphone hears `file` (a PCM WAV file, looped) when one is named,
// else a sine tone of `toneHz` at `toneLevel` of full scale (0 Hz: silence).
// A speaker writes what it plays to `file` as a mono PCM WAV file when one
// is named, else plays into nothing.
// `sampleRate` and `channels` are the device's own format, which modules
// that run a device at its own format use (the player kit's); a tone sits
// on every channel, or on `toneChannel` alone when that is 0 or more.
struct AudioDevice {
  std::string name;
  std::string guid;
  std::string file;
  int toneHz = 0;
  double toneLevel = 0.5;
  // A device that is listed but cannot be opened (a driver that fails).
  bool failsToOpen = false;
  // A microphone that refuses to stop (a failing device of a test).
  bool refuseStop = false;
  int sampleRate = 48000;
  int channels = 1;
  int toneChannel = -1;
  // The shared-mode mix format of the endpoint (devices/SharedAudio.h):
  // 32-bit float as shared-mode endpoints give it, or 16-bit integer PCM.
  bool integerMixFormat = false;
  // A capture endpoint that starts but never delivers data (a stalled
  // driver).
  bool deliversNothing = false;
  // A program that makes its sound as it goes: a microphone with a
  // `source` hears what it gives at each read, and a speaker with a `sink`
  // hands it what it plays as it writes (mono samples of the stream's rate),
  // both on the stream's own thread.
  std::function<void(int16_t* out, size_t count, int rate)> source;
  std::function<void(const int16_t* samples, size_t count, int rate)> sink;
};

struct CameraMode {
  int32_t width = 0;
  int32_t height = 0;
  int32_t maxFps = 0;
};

struct I420Picture;

// A camera shows a test pattern, or the frames of a Y4M file when one is
// named, or what its `source` draws, asked at each frame (at the size
// captured, on the capture thread); its modes are what it offers as
// capabilities.
struct Camera {
  std::string name;
  std::string uniqueId;
  std::vector<CameraMode> modes;
  std::string y4mFile;
  std::function<void(int width, int height, I420Picture* out)> source;
};

struct Window {
  int32_t id = 0;
  std::string title;
};

struct Screens {
  std::vector<int32_t> ids;
  int width = 0;
  int height = 0;
};

void SetMicrophones(std::vector<AudioDevice> list);
void SetSpeakers(std::vector<AudioDevice> list);
void SetCameras(std::vector<Camera> list);
void SetScreens(Screens screens);
void SetWindows(std::vector<Window> list);

// The default playback device of the console role, by its guid: false,
// and nothing changed, for a guid that no listed speaker has. Unset, or
// while that speaker is not listed, the first listed speaker is the
// default; every opener of "the default speaker" takes it.
bool SetDefaultSpeaker(const std::string& guid);
std::string DefaultSpeakerGuid();
// Where the default speaker stands in `speakers` (a copy of Speakers()).
std::size_t DefaultSpeakerIndex(const std::vector<AudioDevice>& speakers);

std::vector<AudioDevice> Microphones();
std::vector<AudioDevice> Speakers();
std::vector<Camera> Cameras();
Screens ScreenTable();
std::vector<Window> Windows();

// How fast the audio modules that follow it tick: real time by default; a
// factor above 1 runs their 10 ms period that many times faster.
void SetAudioModulePace(double factor);
double AudioModulePace();

}  // namespace devices
