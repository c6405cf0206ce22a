// The bare pixel work a page-frame path cannot go below, measured in the
// same run and on the same frames as the path itself: one memcpy of a
// frame, one libyuv conversion of the decoder's I420 picture into the
// page's RGBA, one libyuv blend of a board over a slide. Each into a warm
// buffer, on this thread, the median of `rounds` calls in this thread's
// CPU time. Beside them a copy past the caches, for a path to put in its
// own place.
#pragma once

#include <libyuv.h>
#include <time.h>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace pixelfloor {

// The machine's load averages (1, 5 and 15 minutes), printed beside the
// figures: load slows both sides of a ratio, not always alike.
inline std::string LoadAverage() {
  char text[64] = {};
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (!std::fgets(text, sizeof text, f)) text[0] = 0;
    std::fclose(f);
  }
  const std::string s(text);
  size_t end = 0;
  for (int i = 0; i < 3 && end != std::string::npos; ++i) end = s.find(' ', end + 1);
  return s.substr(0, end);
}

inline double ThreadCpuMs() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

template <class Fn>
double MedianCpuMs(int rounds, Fn one) {
  one();  // warms the buffers
  std::vector<double> ms;
  ms.reserve(static_cast<size_t>(rounds));
  for (int i = 0; i < rounds; ++i) {
    const double start = ThreadCpuMs();
    one();
    ms.push_back(ThreadCpuMs() - start);
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) inline size_t StreamCopyAvx2(uint8_t* to, const uint8_t* from, size_t bytes) {
  size_t i = (32 - reinterpret_cast<uintptr_t>(to) % 32) % 32;
  if (i > bytes) i = bytes;
  std::memcpy(to, from, i);
  for (; i + 128 <= bytes; i += 128) {
    const auto* p = reinterpret_cast<const __m256i*>(from + i);
    auto* q = reinterpret_cast<__m256i*>(to + i);
    const __m256i a = _mm256_loadu_si256(p), b = _mm256_loadu_si256(p + 1);
    const __m256i c = _mm256_loadu_si256(p + 2), d = _mm256_loadu_si256(p + 3);
    _mm256_stream_si256(q, a);
    _mm256_stream_si256(q + 1, b);
    _mm256_stream_si256(q + 2, c);
    _mm256_stream_si256(q + 3, d);
  }
  return i;
}
#endif

// A copy with streaming (non-temporal) stores, which neither read the
// destination's lines first nor keep them in the caches: the least a pass
// that writes a whole frame into a block long out of the caches can cost.
inline void StreamCopy(uint8_t* to, const uint8_t* from, size_t bytes) {
  size_t done = 0;
#if defined(__x86_64__)
  if (__builtin_cpu_supports("avx2")) done = StreamCopyAvx2(to, from, bytes);
#endif
  std::memcpy(to + done, from + done, bytes - done);
#if defined(__x86_64__)
  _mm_sfence();
#endif
}

// A memcpy of `bytes` between two warm buffers.
inline double MemcpyMs(size_t bytes, int rounds = 200) {
  std::vector<uint8_t> from(bytes, 7), to(bytes);
  int i = 0;
  return MedianCpuMs(rounds, [&] {
    from[static_cast<size_t>(i) % bytes] = static_cast<uint8_t>(i);
    ++i;
    std::memcpy(to.data(), from.data(), bytes);
    asm volatile("" : : "r"(to.data()) : "memory");
  });
}

// The I420 picture of an RGBA frame (as a decoder would have had it),
// converted back into RGBA (libyuv's ABGR is R, G, B, A in memory).
inline double I420ToRgbaMs(const uint8_t* rgba, int width, int height, int rounds = 200) {
  const int cw = (width + 1) / 2, ch = (height + 1) / 2;
  std::vector<uint8_t> y(static_cast<size_t>(width) * height), u(static_cast<size_t>(cw) * ch),
      v(static_cast<size_t>(cw) * ch), out(static_cast<size_t>(width) * height * 4);
  libyuv::ABGRToI420(rgba, width * 4, y.data(), width, u.data(), cw, v.data(), cw, width, height);
  return MedianCpuMs(rounds, [&] {
    libyuv::I420ToABGR(y.data(), width, u.data(), cw, v.data(), cw, out.data(), width * 4, width, height);
    asm volatile("" : : "r"(out.data()) : "memory");
  });
}

// The board blended over the slide, both width x height x 4 bytes.
inline double BlendMs(const uint8_t* board, const uint8_t* slide, int width, int height, int rounds = 200) {
  std::vector<uint8_t> out(static_cast<size_t>(width) * height * 4);
  return MedianCpuMs(rounds, [&] {
    libyuv::ARGBBlend(board, width * 4, slide, width * 4, out.data(), width * 4, width, height);
    asm volatile("" : : "r"(out.data()) : "memory");
  });
}

// The same two floors into one of `blocks` destinations in turn: each
// written `blocks` calls ago, as a block a page holds for a few frames is
// (long since out of the caches at a whole frame).
inline double MemcpyIntoOneOfMs(size_t bytes, int blocks, int rounds = 200) {
  std::vector<uint8_t> from(bytes, 7);
  std::vector<std::vector<uint8_t>> to(static_cast<size_t>(blocks), std::vector<uint8_t>(bytes, 1));
  size_t i = 0;
  return MedianCpuMs(rounds, [&] {
    std::vector<uint8_t>& into = to[i++ % to.size()];
    std::memcpy(into.data(), from.data(), bytes);
    asm volatile("" : : "r"(into.data()) : "memory");
  });
}

inline double BlendIntoOneOfMs(const uint8_t* board, const uint8_t* slide, int width, int height, int blocks,
                               int rounds = 200) {
  std::vector<std::vector<uint8_t>> out(static_cast<size_t>(blocks),
                                        std::vector<uint8_t>(static_cast<size_t>(width) * height * 4, 1));
  size_t i = 0;
  return MedianCpuMs(rounds, [&] {
    std::vector<uint8_t>& into = out[i++ % out.size()];
    libyuv::ARGBBlend(board, width * 4, slide, width * 4, into.data(), width * 4, width, height);
    asm volatile("" : : "r"(into.data()) : "memory");
  });
}

}  // namespace pixelfloor
