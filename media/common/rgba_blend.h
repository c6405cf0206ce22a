// The whiteboard blended over a course picture, pixel by pixel: one kernel
// for the kit's canvas compose and the whiteboard plug-in's composite,
// which differ only in the alpha at which the whiteboard starts to show,
// the alpha above which it covers the course, and how the result is
// stored. Pixels are RGBA in memory order (alpha the fourth byte).
//
// With a the whiteboard pixel's alpha, c the course's colour and w the
// whiteboard's: a below kShowsFrom keeps c; a above kCoversAbove takes w;
// between them each of red, green and blue becomes (w x a + c x (256 - a))
// >> 8. The result is always opaque, whatever the course's alpha.
//
// Header only, so that each library compiles the rule with its own
// thresholds folded in; the caller picks the widest form the processor
// has (BlendRun does).
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace qor_media {

// Where the result goes: through the caches, or past them (32-byte
// aligned streaming stores, seen by other threads only after the caller's
// _mm_sfence), for a destination read next long after it is written.
enum class BlendStore { kCached, kStreamed };

// The pixels before k reaches a 32-byte boundary, at most `count`, for
// streamed stores (k holds whole pixels, 4-byte aligned); none for cached.
template <BlendStore kStore>
inline size_t LeadPixels(const uint8_t* k, size_t count) {
  if constexpr (kStore == BlendStore::kCached) {
    return 0;
  } else {
    const size_t misaligned = reinterpret_cast<uintptr_t>(k) & 31;
    const size_t lead = misaligned ? (32 - misaligned) / 4 : 0;
    return lead < count ? lead : count;
  }
}

#if defined(__x86_64__)
// Eight pixels at k, which LeadPixels has aligned when streamed.
template <BlendStore kStore>
__attribute__((target("avx2"))) inline void StoreEight(uint8_t* k, __m256i v) {
  if constexpr (kStore == BlendStore::kStreamed) {
    _mm256_stream_si256(reinterpret_cast<__m256i*>(k), v);
  } else {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(k), v);
  }
}
#endif

template <unsigned kShowsFrom, unsigned kCoversAbove>
struct BlendRule {
  // The test "no pixel shows" masks the alpha's bits from kShowsFrom up.
  static_assert(kShowsFrom >= 1 && kShowsFrom <= 128 && (kShowsFrom & (kShowsFrom - 1)) == 0,
                "kShowsFrom is a power of two");
  static_assert(kCoversAbove >= kShowsFrom && kCoversAbove < 255, "the blend lies between the two");
  static constexpr uint32_t kShowBits = (0x100u - kShowsFrom) << 24;

  // The weight of the whiteboard, 0 to 256.
  static constexpr unsigned Weight(unsigned a) { return a > kCoversAbove ? 256u : a >= kShowsFrom ? a : 0u; }

  // One pixel; returns whether the whiteboard showed in it.
  static inline bool Pixel(const uint8_t* c, const uint8_t* w, uint8_t* k) {
    const unsigned weight = Weight(w[3]);
    const unsigned keep = 256u - weight;
    k[0] = static_cast<uint8_t>((w[0] * weight + c[0] * keep) >> 8);
    k[1] = static_cast<uint8_t>((w[1] * weight + c[1] * keep) >> 8);
    k[2] = static_cast<uint8_t>((w[2] * weight + c[2] * keep) >> 8);
    k[3] = 255;
    return weight != 0;
  }

#if defined(__SSE2__)
  // Two pixels in 16-bit lanes. Every sum fits 16 bits: 255 x 256 at most.
  static inline __m128i Two(__m128i c, __m128i w) {
    __m128i a = _mm_shufflelo_epi16(w, _MM_SHUFFLE(3, 3, 3, 3));
    a = _mm_shufflehi_epi16(a, _MM_SHUFFLE(3, 3, 3, 3));
    const __m128i inv = _mm_sub_epi16(_mm_set1_epi16(256), a);
    const __m128i blend = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(w, a), _mm_mullo_epi16(c, inv)), 8);
    const __m128i keep = _mm_cmplt_epi16(a, _mm_set1_epi16(static_cast<short>(kShowsFrom)));
    const __m128i take = _mm_cmpgt_epi16(a, _mm_set1_epi16(static_cast<short>(kCoversAbove)));
    const __m128i out = _mm_or_si128(_mm_and_si128(keep, c), _mm_andnot_si128(keep, blend));
    return _mm_or_si128(_mm_and_si128(take, w), _mm_andnot_si128(take, out));
  }

  // Four pixels a step, through the caches; returns how many it did (the
  // rest, fewer than four, are the caller's).
  static size_t Fours(const uint8_t* c, const uint8_t* w, uint8_t* k, size_t count, bool* shown) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    const __m128i showBits = _mm_set1_epi32(static_cast<int>(kShowBits));
    // Alphas at or below kCoversAbove stay below this one, raised by the
    // colour bytes, in an unsigned minimum.
    const __m128i over = _mm_set1_epi32(static_cast<int>(((kCoversAbove + 1) << 24) | 0x00FFFFFFu));
    bool any = false;
    size_t i = 0;
    for (; i + 4 <= count; i += 4) {
      const __m128i c4 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + i * 4));
      const __m128i w4 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + i * 4));
      __m128i out;
      if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(w4, showBits), zero)) == 0xFFFF) {
        out = c4;
      } else {
        any = true;
        const __m128i raised = _mm_or_si128(_mm_and_si128(w4, opaque), _mm_set1_epi32(0x00FFFFFF));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(raised, over), over)) == 0xFFFF) {
          out = w4;
        } else {
          const __m128i lo = Two(_mm_unpacklo_epi8(c4, zero), _mm_unpacklo_epi8(w4, zero));
          const __m128i hi = Two(_mm_unpackhi_epi8(c4, zero), _mm_unpackhi_epi8(w4, zero));
          out = _mm_packus_epi16(lo, hi);
        }
      }
      _mm_storeu_si128(reinterpret_cast<__m128i*>(k + i * 4), _mm_or_si128(out, opaque));
    }
    if (any && shown) *shown = true;
    return i;
  }
#endif

#if defined(__x86_64__)
  // Eight pixels a step where the processor has AVX2; returns how many it
  // did (the rest, fewer than eight, are the caller's). Streamed, the
  // pixels before k's first 32-byte boundary are done one by one. Groups
  // in which all are covered are a copy of the whiteboard; with
  // kTestClear, groups in which none shows a copy of the course (where
  // nearly every group shows, the test costs more than it saves, and the
  // blend of such a group gives the course all the same). The blend is
  // c + ((w - c) x weight) >> 8, which equals the rule's (w x a + c x
  // (256 - a)) >> 8 since 256 c is whole; it is taken as the high half of
  // ((w - c) << 7) x (weight << 1), which fits 16-bit lanes for weights up
  // to 256. Red and blue ride in the even bytes, green (and alpha) in the
  // odd.
  template <BlendStore kStore, bool kTestClear = true>
  __attribute__((target("avx2"))) static size_t Eights(const uint8_t* c, const uint8_t* w, uint8_t* k, size_t count,
                                                       bool* shown) {
    const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    const __m256i showBits = _mm256_set1_epi32(static_cast<int>(kShowBits));
    const __m256i low = _mm256_set1_epi16(0x00FF);
    const __m256i ceiling = _mm256_set1_epi16(static_cast<short>(kCoversAbove));
    const __m256i full = _mm256_set1_epi16(256);
    // Each pixel's alpha into both of its 16-bit lanes, the high bytes zero.
    const __m256i spread = _mm256_setr_epi8(3, -1, 3, -1, 7, -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1, 3, -1, 3, -1,
                                            7, -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1);
    bool any = false;
    __m256i seen = _mm256_setzero_si256();
    size_t i = LeadPixels<kStore>(k, count);
    for (size_t j = 0; j < i; ++j) any |= Pixel(c + j * 4, w + j * 4, k + j * 4);
    for (; i + 8 <= count; i += 8) {
      const __m256i c8 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c + i * 4));
      const __m256i w8 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + i * 4));
      __m256i out;
      if constexpr (!kTestClear) seen = _mm256_or_si256(seen, w8);
      if (kTestClear && _mm256_testz_si256(w8, showBits)) {
        out = c8;
      } else {
        if constexpr (kTestClear) any = true;
        const __m256i a = _mm256_shuffle_epi8(w8, spread);
        const __m256i over = _mm256_cmpgt_epi16(a, ceiling);
        if (_mm256_movemask_epi8(over) == -1) {
          out = w8;
        } else {
          __m256i weight = a;
          if constexpr (kShowsFrom > 1) {
            weight = _mm256_and_si256(a, _mm256_cmpgt_epi16(a, _mm256_set1_epi16(static_cast<short>(kShowsFrom - 1))));
          }
          weight = _mm256_slli_epi16(_mm256_blendv_epi8(weight, full, over), 1);
          const __m256i ce = _mm256_and_si256(c8, low), we = _mm256_and_si256(w8, low);
          const __m256i co = _mm256_srli_epi16(c8, 8), wo = _mm256_srli_epi16(w8, 8);
          const __m256i re =
              _mm256_add_epi16(ce, _mm256_mulhi_epi16(_mm256_slli_epi16(_mm256_sub_epi16(we, ce), 7), weight));
          const __m256i ro =
              _mm256_add_epi16(co, _mm256_mulhi_epi16(_mm256_slli_epi16(_mm256_sub_epi16(wo, co), 7), weight));
          out = _mm256_or_si256(re, _mm256_slli_epi16(ro, 8));
        }
      }
      StoreEight<kStore>(k + i * 4, _mm256_or_si256(out, opaque));
    }
    if constexpr (!kTestClear) any = any || !_mm256_testz_si256(seen, showBits);
    if (any && shown) *shown = true;
    return i;
  }
#endif
};

inline bool HasAvx2() {
#if defined(__x86_64__)
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
#else
  return false;
#endif
}

// `count` pixels of k from c and w, in the widest form the processor has;
// returns whether the whiteboard showed in any of them. Streamed stores
// need AVX2 and the caller's fence; without AVX2 they are cached.
// kTestClear as for Eights.
template <unsigned kShowsFrom, unsigned kCoversAbove, BlendStore kStore = BlendStore::kCached, bool kTestClear = true>
inline bool BlendRun(const uint8_t* c, const uint8_t* w, uint8_t* k, size_t count) {
  using Rule = BlendRule<kShowsFrom, kCoversAbove>;
  bool shown = false;
  size_t i = 0;
#if defined(__x86_64__)
  if (HasAvx2()) i = Rule::template Eights<kStore, kTestClear>(c, w, k, count, &shown);
#endif
#if defined(__SSE2__)
  i += Rule::Fours(c + i * 4, w + i * 4, k + i * 4, count - i, &shown);
#endif
  for (; i < count; ++i) shown |= Rule::Pixel(c + i * 4, w + i * 4, k + i * 4);
  return shown;
}

}  // namespace qor_media
