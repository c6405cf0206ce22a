#pragma once
// AAC streams that every RTMP puller of the system must play as their own
// sound: a 1 kHz tone made by ffmpeg at each rate and channel count, under
// AAC-LC records or the records of HE-AAC v1 and v2 (explicit SBR and PS
// signalling over the same frames, which FAAD2 upsamples), then a 3 kHz
// tail that goes on until the puller leaves. A fault may be laid on the
// tone: its record repeated every second or before every frame, every
// second frame or three of every four replaced by random bytes.
//
// RunAacStream sends one stream from the scripted server to a puller and
// waits until a second of the tail was heard (or a generous limit); the
// figures come from the 10 ms blocks the puller played (PullerUnderTest).
// The stream's own figure is its tone decoded by ffmpeg, counted alike.

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "HostileRtmp.h"

namespace qortest {

struct AacConfig {
  std::string name;
  int rate = 44100;     // of the frames (the core rate under SBR)
  int channels = 2;     // of the frames
  int objectType = 2;   // of the record: 2 AAC-LC, 5 HE-AAC v1, 29 HE-AAC v2
};
// AAC-LC at 22.05, 24, 44.1 and 48 kHz, HE-AAC v1 and v2 records at
// 22.05 and 24 kHz, mono and stereo.
std::vector<AacConfig> AacConfigs();
inline void PrintTo(const AacConfig& c, std::ostream* out) { *out << c.name; }
struct AacConfigNamer {
  template <class ParamInfo>
  std::string operator()(const ParamInfo& info) const {
    return info.param.name;
  }
};

enum class AacFault {
  kNone,
  kRecordEverySecond,
  kRecordBeforeEveryFrame,
  kEverySecondFrameNoise,
  kThreeOfFourNoise,
};
const char* AacFaultName(AacFault fault);

struct AacFigures {
  bool ok = false;
  std::string error;
  int ownBlocks = 0;      // of the tone, as ffmpeg decodes the stream
  int toneBlocks = 0;     // of the tone, heard
  int audibleBlocks = 0;  // sounding, heard before the tail
  int longestBreak = 0;   // 10 ms blocks between two of the tone
  int64_t firstToneMs = -1;  // from the tone's first frame sent to its first block heard
  double cpuSeconds = 0;  // of the process over the run
  std::vector<std::string> reports;  // told on the puller's state channel
  std::vector<int> failures;
};

// Plays `config` with `fault` on a tone of `toneSeconds` through `puller`;
// prints the figures.
AacFigures RunAacStream(const char* name, const AacConfig& config, AacFault fault, int toneSeconds,
                        PullerUnderTest& puller);
// gtest's checks of a run: nothing told or failed; the stream alone and
// with its records: the tone's blocks within 1 % of the stream's own (and
// of `alone`, the same puller's run of the stream alone, when given), no
// break over 40 ms; random frames: the good ones heard, audible blocks
// at least 40 % of the tone's with every second frame bad, 20 % with three
// of four, and most of those the tone's own.
void CheckAacFigures(const AacFigures& figures, AacFault fault, const AacFigures* alone = nullptr);
// The faults of CheckAacFigures in their order, the stream alone first.
std::vector<AacFault> AacFaults();

}  // namespace qortest
