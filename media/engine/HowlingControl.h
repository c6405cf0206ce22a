// Howling detection and suppression for one channel: every 10 ms frame of
// float samples in 16-bit scale is analysed (every 6 frames at 16000 Hz,
// 12 at 8000 Hz, one spectral block of 960 new samples) and then run
// through an adaptive bank of 20 dB cut filters at the howling bins.
//
// A handle belongs to one channel and is used by one thread at a time (the
// audio capture thread, under the audio processing's lock).
#pragma once

#include <cstddef>

namespace vantor_rtc {

constexpr int kHowlingFftLength = 1024;
constexpr int kHowlingBins = kHowlingFftLength / 2 + 1;  // 513
constexpr int kHowlingBlockSamples = 960;
constexpr int kHowlingBands = 5;
constexpr int kHowlingMaxCandidates = 1024;
constexpr int kHowlingMaxPeaks = 11;
// A frame with no sample beyond this is quiet and bypasses everything.
constexpr float kHowlingQuietLevel = 325.0f;
// A notch not asked for during this many bank updates leaves (two updates
// a frame).
constexpr int kHowlingNotchMaxAge = 50;

enum HowlingFrameClass {
  kHowlingFrameSpeech = 0,
  kHowlingFrameHowling = 1,
  kHowlingFrameSpeechAndHowling = 2,
  kHowlingFrameNoise = 3,
  kHowlingFrameUnknown = 4,
  kHowlingFrameBackgroundNoise = 5,
};

struct HowlingNotch {
  float a1 = 0, a2 = 0, b0 = 1, b1 = 0, b2 = 0;
  float w1 = 0, w2 = 0;
  int bin = 0;
  int age = 0;
  HowlingNotch* prev = nullptr;
  HowlingNotch* next = nullptr;
};

struct HowlingNotchList {
  HowlingNotch* first = nullptr;
  HowlingNotch* last = nullptr;
  int count = 0;
};

// The active notches filter in list order; notches no longer asked for
// wait in the spare list with their coefficients and state, so a
// recurring bin reuses its filter. At most one notch per bin.
class HowlingNotchBank {
 public:
  HowlingNotchBank() = default;
  ~HowlingNotchBank();
  HowlingNotchBank(const HowlingNotchBank&) = delete;
  HowlingNotchBank& operator=(const HowlingNotchBank&) = delete;

  // One update with a per-bin array of 513 entries: every non-zero bin
  // gets an active notch of age 0; then every active notch ages by one.
  void Update(const int* perBin, int rate);
  // Runs `count` samples through every active notch, in place.
  void Filter(float* samples, size_t count);
  // Every active notch moves to the spare list.
  void RetireAll();

  const HowlingNotchList& active() const { return active_; }
  const HowlingNotchList& spare() const { return spare_; }
  int created() const { return created_; }
  // The notch of `bin` in the active (or spare) list, or null.
  HowlingNotch* FindActive(int bin) const { return Find(active_, bin); }
  HowlingNotch* FindSpare(int bin) const { return Find(spare_, bin); }

 private:
  static HowlingNotch* Find(const HowlingNotchList& list, int bin);
  static void Unlink(HowlingNotchList* list, HowlingNotch* n);
  static void Append(HowlingNotchList* list, HowlingNotch* n);

  HowlingNotchList active_, spare_;
  int created_ = 0;
};

// The cut filter for `bin` at `rate` (8000 or 16000): centre fs·bin/1024,
// bandwidth from the design table, 20 dB deep. False for bin 0.
bool HowlingDesignNotch(int bin, int rate, HowlingNotch* notch);
// The design table's bandwidth in Hz for a centre frequency.
double HowlingNotchBandwidth(double f0, int rate);

struct HowlingCandidate {
  float magnitude;
  int bin;
  int hits;
  int freeze;  // -1: a previous entry already taken over
  int offset;
};

struct HowlingPeak {
  float magnitude;
  int centre;
  int left;
  int right;
};

struct HowlingHandle {
  int rate = 0;
  bool active = false;

  int frameLength = 0;
  int framesPerBlock = 0;
  int lowestNoiseBin = 0;
  int bandEdges[kHowlingBands] = {};
  int initialPeakLimits[kHowlingBands] = {};

  float history[kHowlingFftLength] = {};
  float accumulation[kHowlingBlockSamples] = {};
  int framesAccumulated = 0;
  long blocks = 0;
  float magnitude[kHowlingBins] = {};

  bool fftReady = false;
  int bitReverse[kHowlingFftLength] = {};
  float cosTable[kHowlingFftLength / 2] = {};
  float sinTable[kHowlingFftLength / 2] = {};
  float window[kHowlingFftLength] = {};

  float bandEnergy[kHowlingBands] = {};
  bool firstBlock = true;
  float centroid = 0, spread = 0;
  int frameClass = kHowlingFrameUnknown;
  int peakLimits[kHowlingBands] = {};
  float noiseReference = 0;
  bool quiet = false;

  HowlingPeak peaks[kHowlingMaxPeaks] = {};
  int peakCount = 0;

  HowlingCandidate lists[2][kHowlingMaxCandidates] = {};
  int counts[2] = {};
  int previous = 0;  // index of the previous list; the other is current
  int tracked = 0;

  int demand[kHowlingBins] = {};
  int binHistory[kHowlingBins] = {};

  HowlingNotchBank* bank = nullptr;
};

// All return 0, or -1 for a null handle, an inactive handle or a rate
// other than 8000 or 16000.
int HowlingControl_Create(HowlingHandle** handle);
int HowlingControl_Free(HowlingHandle* handle);
int HowlingControl_Init(HowlingHandle* handle, int rate);
// One frame of the handle's frame length.
int HowlingControl_Analyze(HowlingHandle* handle, const float* frame);
// `in` and `out` may be the same array.
int HowlingControl_Process(HowlingHandle* handle, const float* in, float* out);

}  // namespace vantor_rtc
