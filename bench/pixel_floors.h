// The bare pixel work a page-frame path cannot go below, measured in the
// same run and on the same frames as the path itself: one memcpy of a
// frame, one libyuv conversion of the decoder's I420 picture into the
// page's RGBA, one libyuv blend of a board over a slide. Each into a warm
// buffer, on this thread, the median of `rounds` calls in this thread's
// CPU time.
#pragma once

#include <libyuv.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace pixelfloor {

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
