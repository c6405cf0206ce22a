#include "HowlingControl.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace vantor_rtc {
namespace {

constexpr float kPeakFloor = 3000.0f;
constexpr double kPi = 3.14159265358979323846;

// ------------------------------------------------------------ FFT

void BuildFftTables(HowlingHandle* h) {
  const int n = kHowlingFftLength;
  int bits = 0;
  while ((1 << bits) < n) ++bits;
  for (int i = 0; i < n; ++i) {
    int r = 0;
    for (int b = 0; b < bits; ++b) r |= ((i >> b) & 1) << (bits - 1 - b);
    h->bitReverse[i] = r;
  }
  for (int i = 0; i < n / 2; ++i) {
    h->cosTable[i] = static_cast<float>(std::cos(2 * kPi * i / n));
    h->sinTable[i] = static_cast<float>(std::sin(2 * kPi * i / n));
  }
  h->fftReady = true;
}

// The real DFT of `x` in Ooura's packing: out[0] the DC term, out[1] the
// Nyquist term, then out[2k] = Σ x[j]·cos(2πjk/n) and
// out[2k+1] = Σ x[j]·sin(2πjk/n) for 0 < k < n/2.
void RealFft(HowlingHandle* h, const float* x, float* out) {
  if (!h->fftReady) BuildFftTables(h);
  const int n = kHowlingFftLength;
  static thread_local float re[kHowlingFftLength], im[kHowlingFftLength];
  for (int i = 0; i < n; ++i) {
    re[h->bitReverse[i]] = x[i];
    im[h->bitReverse[i]] = 0;
  }
  for (int size = 2; size <= n; size <<= 1) {
    const int half = size / 2, step = n / size;
    for (int start = 0; start < n; start += size) {
      for (int k = 0; k < half; ++k) {
        const float c = h->cosTable[k * step], s = h->sinTable[k * step];
        const int a = start + k, b = a + half;
        // e^{-iθ}
        const float tr = re[b] * c + im[b] * s;
        const float ti = im[b] * c - re[b] * s;
        re[b] = re[a] - tr;
        im[b] = im[a] - ti;
        re[a] += tr;
        im[a] += ti;
      }
    }
  }
  out[0] = re[0];
  out[1] = re[n / 2];
  for (int k = 1; k < n / 2; ++k) {
    out[2 * k] = re[k];
    out[2 * k + 1] = -im[k];
  }
}

// ------------------------------------------------------------ analysis steps

void Features(HowlingHandle* h, float* total) {
  const float* m = h->magnitude;
  double e = 0, weighted = 0;
  double bands[kHowlingBands] = {};
  int band = 0;
  for (int k = 0; k < kHowlingBins; ++k) {
    const double p = static_cast<double>(m[k]) * m[k];
    e += p;
    weighted += k * p;
    while (band < kHowlingBands - 1 && k > h->bandEdges[band]) ++band;
    if (k <= h->bandEdges[kHowlingBands - 1]) bands[band] += p;
  }
  if (h->firstBlock) {
    for (int b = 0; b < kHowlingBands; ++b) h->bandEnergy[b] = static_cast<float>(bands[b]);
    h->firstBlock = false;
  } else {
    for (int b = 0; b < kHowlingBands; ++b) {
      h->bandEnergy[b] = static_cast<float>(0.9 * bands[b] + 0.1 * h->bandEnergy[b]);
    }
  }
  const double sc = e > 0 ? weighted / e : 0;
  double spread = 0;
  for (int k = 0; k < kHowlingBins; ++k) spread += (k - sc) * (k - sc) * static_cast<double>(m[k]) * m[k];
  h->centroid = static_cast<float>(sc);
  h->spread = static_cast<float>(e > 0 ? spread / e : 0);
  *total = static_cast<float>(e);
}

int Classify(const HowlingHandle* h, double e, double ratios[kHowlingBands], double* rMax) {
  const double e0 = h->bandEnergy[0];
  double r = 0;
  for (int b = 1; b < kHowlingBands; ++b) {
    ratios[b] = e0 > 0 ? h->bandEnergy[b] / e0 : 0;
    r = std::max(r, ratios[b]);
  }
  *rMax = r;
  const double sc = h->centroid, bw = h->spread;
  if (sc > 20 && sc < 100 && bw > 100 && bw < 5000) {
    if (e0 >= 3e10) {
      if (r <= 1) return e > 1e11 ? kHowlingFrameSpeech : kHowlingFrameBackgroundNoise;
      if (r < 20) return kHowlingFrameSpeech;
      if (r <= 50) return kHowlingFrameSpeechAndHowling;
      return kHowlingFrameHowling;
    }
    if (e < 2e10) return kHowlingFrameNoise;
    return e0 >= 2e10 ? kHowlingFrameBackgroundNoise : kHowlingFrameUnknown;
  }
  if (bw >= 3000 && bw <= 10000 && sc >= 80) {
    if (e < 2e10) return kHowlingFrameNoise;
    if (e0 >= 5e11 && e0 < 1e14) {
      if (r < 3) return kHowlingFrameSpeech;
      if (r >= 5) return kHowlingFrameSpeechAndHowling;
      return kHowlingFrameUnknown;
    }
    if (e0 > 1e9 && r > 50) return kHowlingFrameHowling;
    return r > 300 ? kHowlingFrameHowling : kHowlingFrameUnknown;
  }
  if (bw > 10000 && sc > 80) return r < 20 && e < 5e10 ? kHowlingFrameNoise : kHowlingFrameUnknown;
  if (bw < 3000 && sc >= 120) return r > 50 ? kHowlingFrameHowling : kHowlingFrameUnknown;
  if (sc > 20 && sc < 50 && bw > 50 && bw <= 100) {
    return h->bandEnergy[0] + h->bandEnergy[1] > 1e11 && e <= 1e13 ? kHowlingFrameSpeech : kHowlingFrameUnknown;
  }
  return r > 200 ? kHowlingFrameHowling : kHowlingFrameUnknown;
}

void SetPeakLimits(HowlingHandle* h, const double ratios[kHowlingBands]) {
  int* limit = h->peakLimits;
  switch (h->frameClass) {
    case kHowlingFrameSpeech:
      std::fill(limit, limit + kHowlingBands, 0);
      h->firstBlock = true;
      break;
    case kHowlingFrameHowling:
    case kHowlingFrameSpeechAndHowling:
      std::fill(limit, limit + kHowlingBands, 0);
      if (ratios[1] > 40) limit[1] = 2;
      if (ratios[2] > 40) limit[2] = 2;
      if (ratios[3] > 40) limit[3] = 3;
      if (ratios[4] > 40) limit[4] = 4;
      break;
    case kHowlingFrameUnknown: {
      const double e0 = h->bandEnergy[0];
      const double t = e0 < 5e7 ? 200 : e0 < 5e9 ? 100 : 50;
      std::fill(limit, limit + kHowlingBands, 0);
      if (ratios[1] > t) limit[1] = 2;
      if (ratios[2] > t) limit[2] = 2;
      if (ratios[3] > t) limit[3] = 2;
      if (ratios[4] > t) limit[4] = 3;
      break;
    }
    default:  // noise, background noise: as they were
      break;
  }
}

bool InsidePeak(const HowlingHandle* h, int k) {
  for (int j = 0; j < h->peakCount; ++j) {
    if (k >= h->peaks[j].left && k <= h->peaks[j].right) return true;
  }
  return false;
}

void FindPeaks(HowlingHandle* h) {
  const float* m = h->magnitude;
  h->peakCount = 0;
  for (int b = 1; b < kHowlingBands; ++b) {
    const int first = h->bandEdges[b - 1], end = h->bandEdges[b];
    for (int found = 0; found < h->peakLimits[b] && h->peakCount < kHowlingMaxPeaks; ++found) {
      int d = -1;
      for (int k = first; k < end; ++k) {
        if (m[k] > kPeakFloor && !InsidePeak(h, k) && (d < 0 || m[k] > m[d])) d = k;
      }
      if (d < 0) break;
      int l0 = first, r0 = end - 1;
      for (int j = 0; j < h->peakCount; ++j) {
        if (h->peaks[j].right < d) l0 = std::max(l0, h->peaks[j].right);
        if (h->peaks[j].left > d) r0 = std::min(r0, h->peaks[j].left);
      }
      int left = d;
      while (left > l0 && m[left - 1] <= 1.5f * m[left]) --left;
      int right = d;
      while (right < r0 && m[right + 1] <= 1.5f * m[right]) ++right;
      h->peaks[h->peakCount++] = {m[d], d, left, right};
    }
  }
  for (int j = 0; j < h->peakCount; ++j) {
    HowlingPeak& p = h->peaks[j];
    const float half = 0.5f * p.magnitude;
    while (p.left < p.centre && m[p.left] < half) ++p.left;
    while (p.right > p.centre && m[p.right] < half) --p.right;
  }
}

void NoiseReference(HowlingHandle* h) {
  const float* m = h->magnitude;
  const int low = h->lowestNoiseBin;
  double a = 0;
  for (int k = low; k < kHowlingBins; ++k) a += static_cast<double>(m[k]) * m[k];
  if (h->peakCount == 0) {
    h->noiseReference = static_cast<float>(a);
    return;
  }
  int counted = 0;
  for (int j = 0; j < h->peakCount; ++j) {
    const HowlingPeak& p = h->peaks[j];
    for (int k = p.left; k <= p.right; ++k) {
      a -= static_cast<double>(m[k]) * m[k];
      ++counted;
      // Below the noise bins the bin never was in the sum.
      if (k < low) {
        a += static_cast<double>(m[k]) * m[k];
        --counted;
      }
    }
  }
  for (int i = 0; i < h->peakCount; ++i) {
    for (int j = 0; j < h->peakCount; ++j) {
      const int k = h->peaks[i].left;
      if (i != j && k == h->peaks[j].right && k >= low) {
        a += static_cast<double>(m[k]) * m[k];
        --counted;
      }
    }
  }
  const int rest = std::max(1, kHowlingBins - low - counted);
  h->noiseReference = static_cast<float>(a / rest + 1e-8);
}

double Prominence(double magnitude, double noise) {
  if (noise <= 0) noise = 1e-8;
  const double v = magnitude * magnitude / noise;
  return v > 0 ? 10 * std::log10(v) : -1000;
}

struct CandidateWriter {
  HowlingCandidate* list;
  int* count;
  void Add(float magnitude, int bin, int hits, int freeze, int offset) {
    // A full list drops the block's further candidates.
    if (*count >= kHowlingMaxCandidates) return;
    list[(*count)++] = {magnitude, bin, hits, freeze, offset};
  }
};

void Track(HowlingHandle* h) {
  const float* m = h->magnitude;
  const double noise = h->noiseReference;
  HowlingCandidate* prev = h->lists[h->previous];
  const int prevCount = h->counts[h->previous];
  const int cur = 1 - h->previous;
  h->counts[cur] = 0;
  CandidateWriter out{h->lists[cur], &h->counts[cur]};
  if (h->frameClass == kHowlingFrameSpeech) h->tracked = 0;

  if (h->tracked == 0) {
    for (int j = 0; j < h->peakCount; ++j) {
      const int c = h->peaks[j].centre;
      if (c > 0 && m[c - 1] >= kPeakFloor) {
        out.Add(m[c - 1], c - 1, 1, 0, 0);
        ++h->tracked;
      }
      out.Add(h->peaks[j].magnitude, c, 1, 0, 0);
      ++h->tracked;
      if (c + 1 < kHowlingBins && m[c + 1] >= kPeakFloor) {
        out.Add(m[c + 1], c + 1, 1, 0, 0);
        ++h->tracked;
      }
    }
    return;
  }

  if (h->peakCount > 0) {
    for (int j = 0; j < h->peakCount; ++j) {
      const int c = h->peaks[j].centre;
      for (int bin = c - 1; bin <= c + 1; ++bin) {
        if (bin < 0 || bin >= kHowlingBins) continue;
        const float u = bin == c ? h->peaks[j].magnitude : m[bin];
        bool existed = false;
        for (int i = 0; i < prevCount; ++i) {
          HowlingCandidate& p = prev[i];
          if (p.bin != bin || p.freeze < 0) continue;
          existed = true;
          out.Add(0.1f * u + 0.9f * p.magnitude, bin, p.hits + (p.freeze >= 5 ? 2 : 1), 0, p.offset);
          p.freeze = -1;
        }
        if (!existed) out.Add(u, bin, 1, 0, 0);
      }
    }
    for (int i = 0; i < prevCount; ++i) {
      const HowlingCandidate& p = prev[i];
      if (p.freeze < 0) continue;
      const float t = p.magnitude, u = m[p.bin];
      const double pr = Prominence(u, noise);
      if (0.25f * t > u || pr < -5) {
        out.Add(0.1f * u + 0.9f * t, p.bin, p.hits, p.freeze + 1, p.offset);
      } else if (pr > 10 || (u > t && p.freeze >= 5)) {
        out.Add(0.1f * u + 0.9f * t, p.bin, p.hits + 1, 0, p.offset);
        for (int side = -1; side <= 1; side += 2) {
          const int n = p.bin + side;
          if (n < 0 || n >= kHowlingBins) continue;
          if (Prominence(m[n], noise) > 5) out.Add(0.1f * m[n] + 0.9f * t, n, p.hits + 1, 0, p.offset + side);
        }
      }
    }
    return;
  }

  const bool noiseBlock =
      h->frameClass == kHowlingFrameNoise || h->frameClass == kHowlingFrameBackgroundNoise;
  for (int i = 0; i < prevCount; ++i) {
    const HowlingCandidate& p = prev[i];
    if (p.freeze < 0) continue;
    const float t = p.magnitude, u = m[p.bin];
    if (noiseBlock || 0.25f * t > u || Prominence(u, noise) < -15) {
      out.Add(0.1f * u + 0.9f * t, p.bin, p.hits, p.freeze + 1, p.offset);
    }
  }
}

void RemoveAt(HowlingCandidate* list, int* count, int i) {
  list[i] = list[*count - 1];
  --*count;
}

void Merge(HowlingHandle* h) {
  HowlingCandidate* list = h->lists[1 - h->previous];
  int* count = &h->counts[1 - h->previous];
  for (int i = 0; i < *count; ++i) {
    int best = list[i].hits;
    for (int j = i + 1; j < *count;) {
      if (list[j].bin == list[i].bin && list[j].freeze == list[i].freeze && list[j].offset == list[i].offset) {
        if (list[j].hits > best) {
          best = list[j].hits;
          list[i].magnitude = list[j].magnitude;
        }
        RemoveAt(list, count, j);
      } else {
        ++j;
      }
    }
  }
}

void Decide(HowlingHandle* h) {
  HowlingCandidate* list = h->lists[1 - h->previous];
  int* count = &h->counts[1 - h->previous];
  std::memset(h->demand, 0, sizeof(h->demand));
  for (int i = 0; i < *count;) {
    HowlingCandidate& c = list[i];
    if (c.offset < -2 || c.offset > 2) {
      RemoveAt(list, count, i);
      continue;
    }
    if (c.hits >= 3 && c.freeze < 50) h->demand[c.bin] += c.hits;
    const bool keep = (c.hits < 2 || c.freeze <= c.hits + 10) && c.freeze < 50 && c.hits < 20;
    if (keep) {
      ++i;
    } else {
      RemoveAt(list, count, i);
    }
  }
  if (h->frameClass == kHowlingFrameSpeech) {
    h->bank->RetireAll();
    std::memset(h->binHistory, 0, sizeof(h->binHistory));
    h->firstBlock = true;
    return;
  }
  for (int k = 0; k < kHowlingBins; ++k) {
    if (h->demand[k] >= 20) h->binHistory[k] = 1;
  }
  for (int j = 0; j < h->peakCount; ++j) {
    const int c = h->peaks[j].centre;
    if (h->demand[c] <= 0 && h->binHistory[c] == 1) h->demand[c] = 1;
  }
}

void AnalyzeBlock(HowlingHandle* h) {
  ++h->blocks;
  std::memmove(h->history, h->history + kHowlingBlockSamples,
               sizeof(float) * (kHowlingFftLength - kHowlingBlockSamples));
  std::memcpy(h->history + (kHowlingFftLength - kHowlingBlockSamples), h->accumulation,
              sizeof(float) * kHowlingBlockSamples);
  float windowed[kHowlingFftLength];
  for (int i = 0; i < kHowlingFftLength; ++i) windowed[i] = h->history[i] * h->window[i];
  float spectrum[kHowlingFftLength];
  RealFft(h, windowed, spectrum);
  h->magnitude[0] = std::fabs(spectrum[0]) + 1;
  h->magnitude[kHowlingBins - 1] = std::fabs(spectrum[1]) + 1;
  for (int k = 1; k < kHowlingBins - 1; ++k) {
    h->magnitude[k] = std::sqrt(spectrum[2 * k] * spectrum[2 * k] + spectrum[2 * k + 1] * spectrum[2 * k + 1]) + 1;
  }

  float total = 0;
  Features(h, &total);
  double ratios[kHowlingBands] = {};
  double rMax = 0;
  h->frameClass = Classify(h, total, ratios, &rMax);
  SetPeakLimits(h, ratios);
  FindPeaks(h);
  NoiseReference(h);
  Track(h);
  Merge(h);
  Decide(h);

  h->previous = 1 - h->previous;
  h->tracked = h->counts[h->previous];
  h->counts[1 - h->previous] = 0;
  h->framesAccumulated = 0;
}

bool Usable(const HowlingHandle* h) {
  return h != nullptr && h->active && (h->rate == 8000 || h->rate == 16000);
}

}  // namespace

// ------------------------------------------------------------ notch bank

double HowlingNotchBandwidth(double f0, int rate) {
  if (f0 < 0) return 30;
  if (f0 < 500) return 8;
  if (f0 < 1000) return 8 + 2 * (f0 - 500) / 500;
  if (f0 < 2000) return 10 + 5 * (f0 - 1000) / 1000;
  if (rate == 8000) {
    if (f0 < 3000) return 15 + 10 * (f0 - 2000) / 1000;
    if (f0 <= 4000) return 25 + 5 * (f0 - 3000) / 1000;
    return 30;
  }
  if (f0 < 3000) return 15 + 5 * (f0 - 2000) / 1000;
  if (f0 < 4000) return 20 + 8 * (f0 - 3000) / 1000;
  if (f0 < 5000) return 28 + 5 * (f0 - 4000) / 1000;
  if (f0 < 6000) return 33 + 2 * (f0 - 5000) / 1000;
  if (f0 < 7000) return 35 + 2 * (f0 - 6000) / 1000;
  if (f0 <= 8000) return 37 + (f0 - 7000) / 1000;
  return 30;
}

bool HowlingDesignNotch(int bin, int rate, HowlingNotch* notch) {
  if (bin <= 0 || bin >= kHowlingBins || rate <= 0) return false;
  const double f0 = static_cast<double>(rate) * bin / kHowlingFftLength;
  const double bw = HowlingNotchBandwidth(f0, rate);
  const double q = f0 / bw;
  const double k = std::tan(kPi * f0 / rate);
  const double v = 10;
  const double d = 1 + v * k / q + k * k;
  notch->b0 = static_cast<float>((1 + k / q + k * k) / d);
  notch->b1 = notch->a1 = static_cast<float>(2 * (k * k - 1) / d);
  notch->b2 = static_cast<float>((1 - k / q + k * k) / d);
  notch->a2 = static_cast<float>((1 - v * k / q + k * k) / d);
  notch->w1 = notch->w2 = 0;
  notch->bin = bin;
  notch->age = 0;
  return true;
}

HowlingNotchBank::~HowlingNotchBank() {
  for (HowlingNotchList* list : {&active_, &spare_}) {
    for (HowlingNotch* n = list->first; n != nullptr;) {
      HowlingNotch* next = n->next;
      delete n;
      n = next;
    }
  }
}

HowlingNotch* HowlingNotchBank::Find(const HowlingNotchList& list, int bin) {
  for (HowlingNotch* n = list.first; n != nullptr; n = n->next) {
    if (n->bin == bin) return n;
  }
  return nullptr;
}

void HowlingNotchBank::Unlink(HowlingNotchList* list, HowlingNotch* n) {
  (n->prev != nullptr ? n->prev->next : list->first) = n->next;
  (n->next != nullptr ? n->next->prev : list->last) = n->prev;
  n->prev = n->next = nullptr;
  --list->count;
}

void HowlingNotchBank::Append(HowlingNotchList* list, HowlingNotch* n) {
  n->prev = list->last;
  n->next = nullptr;
  (list->last != nullptr ? list->last->next : list->first) = n;
  list->last = n;
  ++list->count;
}

void HowlingNotchBank::Update(const int* perBin, int rate) {
  for (int k = 0; k < kHowlingBins; ++k) {
    if (perBin[k] == 0) continue;
    if (HowlingNotch* n = FindActive(k)) {
      n->age = 0;
    } else if (HowlingNotch* s = FindSpare(k)) {
      Unlink(&spare_, s);
      s->age = 0;
      Append(&active_, s);
    } else {
      HowlingNotch* made = new (std::nothrow) HowlingNotch();
      if (made == nullptr) continue;
      if (!HowlingDesignNotch(k, rate, made)) {
        delete made;
        continue;
      }
      ++created_;
      Append(&active_, made);
    }
  }
  for (HowlingNotch* n = active_.first; n != nullptr;) {
    HowlingNotch* next = n->next;
    if (++n->age >= kHowlingNotchMaxAge) {
      Unlink(&active_, n);
      Append(&spare_, n);
    }
    n = next;
  }
}

void HowlingNotchBank::RetireAll() {
  while (active_.first != nullptr) {
    HowlingNotch* n = active_.first;
    Unlink(&active_, n);
    Append(&spare_, n);
  }
}

void HowlingNotchBank::Filter(float* samples, size_t count) {
  for (HowlingNotch* n = active_.first; n != nullptr; n = n->next) {
    float w1 = n->w1, w2 = n->w2;
    for (size_t i = 0; i < count; ++i) {
      const float w = samples[i] - n->a1 * w1 - n->a2 * w2;
      samples[i] = n->b0 * w + n->b1 * w1 + n->b2 * w2;
      w2 = w1;
      w1 = w;
    }
    n->w1 = w1;
    n->w2 = w2;
  }
}

// ------------------------------------------------------------ routines

int HowlingControl_Create(HowlingHandle** handle) {
  if (handle == nullptr) return -1;
  *handle = new (std::nothrow) HowlingHandle();
  return *handle != nullptr ? 0 : -1;
}

int HowlingControl_Free(HowlingHandle* handle) {
  if (handle == nullptr) return -1;
  delete handle->bank;
  delete handle;
  return 0;
}

int HowlingControl_Init(HowlingHandle* h, int rate) {
  if (h == nullptr) return -1;
  if (rate != 8000 && rate != 16000) {
    h->active = false;  // a handle never works at a rate it was not made for
    return -1;
  }
  static const int kEdges8k[kHowlingBands] = {64, 128, 256, 384, 512};
  static const int kEdges16k[kHowlingBands] = {32, 64, 128, 256, 512};
  static const int kLimits[kHowlingBands] = {0, 2, 2, 3, 4};
  h->active = false;
  h->rate = rate;
  h->frameLength = rate / 100;
  h->framesPerBlock = kHowlingBlockSamples / h->frameLength;
  h->lowestNoiseBin = rate == 8000 ? 64 : 32;
  std::memcpy(h->bandEdges, rate == 8000 ? kEdges8k : kEdges16k, sizeof(h->bandEdges));
  std::memcpy(h->initialPeakLimits, kLimits, sizeof(kLimits));
  std::memcpy(h->peakLimits, kLimits, sizeof(kLimits));
  std::memset(h->history, 0, sizeof(h->history));
  std::memset(h->accumulation, 0, sizeof(h->accumulation));
  std::memset(h->magnitude, 0, sizeof(h->magnitude));
  for (int n = 0; n < kHowlingFftLength; ++n) {
    const bool edge = n < 4 || n >= kHowlingFftLength - 4;
    h->window[n] = edge ? 0.0f : static_cast<float>(0.5 - 0.5 * std::cos(2 * kPi * n / (kHowlingFftLength - 1)));
  }
  delete h->bank;
  h->bank = new (std::nothrow) HowlingNotchBank();
  if (h->bank == nullptr) return -1;
  h->firstBlock = true;
  h->quiet = false;
  h->framesAccumulated = 0;
  h->blocks = 0;
  h->counts[0] = h->counts[1] = 0;
  h->previous = 0;
  h->tracked = 0;
  h->peakCount = 0;
  h->frameClass = kHowlingFrameUnknown;
  h->centroid = h->spread = h->noiseReference = 0;
  std::memset(h->demand, 0, sizeof(h->demand));
  std::memset(h->binHistory, 0, sizeof(h->binHistory));
  std::memset(h->bandEnergy, 0, sizeof(h->bandEnergy));
  h->active = true;
  return 0;
}

int HowlingControl_Analyze(HowlingHandle* h, const float* frame) {
  if (!Usable(h) || frame == nullptr) return -1;
  bool loud = false;
  for (int i = 0; i < h->frameLength && !loud; ++i) loud = frame[i] > kHowlingQuietLevel || frame[i] < -kHowlingQuietLevel;
  if (!loud) {
    h->quiet = true;
    return 0;
  }
  h->quiet = false;
  std::memcpy(h->accumulation + h->framesAccumulated * h->frameLength, frame, sizeof(float) * h->frameLength);
  if (++h->framesAccumulated < h->framesPerBlock) return 0;
  AnalyzeBlock(h);
  return 0;
}

int HowlingControl_Process(HowlingHandle* h, const float* in, float* out) {
  if (!Usable(h) || in == nullptr || out == nullptr) return -1;
  if (in != out) std::memcpy(out, in, sizeof(float) * h->frameLength);
  if (h->quiet) return 0;
  h->bank->Update(h->demand, h->rate);
  h->bank->Update(h->binHistory, h->rate);
  h->bank->Filter(out, static_cast<size_t>(h->frameLength));
  return 0;
}

}  // namespace vantor_rtc
