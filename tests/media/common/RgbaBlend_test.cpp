// The whiteboard over a course picture, for both rules the system uses (the
// kit's canvas: shows from alpha 8, covers above 150; the plug-in: from 1,
// above 180), in every form the kernel has: one pixel at a time, four (for
// processors without AVX2), eight through the caches and eight streamed
// into a destination that is not aligned, with and without the test for
// groups that show nowhere. Whatever the processor picks, each pixel
// follows the rule for its own alpha.
#include "rgba_blend.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using qor_media::BlendRule;
using qor_media::BlendStore;

enum class Form { kPixel, kFours, kEights, kEightsStreamed, kEightsUntested, kRun };

template <unsigned kFrom, unsigned kAbove>
void CheckForm(Form form) {
  using Rule = BlendRule<kFrom, kAbove>;
  // Every alpha at every place in groups of four and eight, next to other
  // alphas and in runs of one, and a tail shorter than a group.
  std::vector<uint8_t> alphas;
  for (int a = 0; a < 256; ++a) {
    for (int lead = 0; lead < 8; ++lead) {
      for (int i = 0; i < lead; ++i) alphas.push_back(static_cast<uint8_t>((a * 7 + i * 61) & 255));
      for (int i = 0; i < 8; ++i) alphas.push_back(static_cast<uint8_t>(a));
    }
  }
  for (int a : {kFrom - 1, kFrom, kAbove, kAbove + 1, 0u, 255u}) alphas.push_back(static_cast<uint8_t>(a));
  const size_t n = alphas.size();
  std::vector<uint8_t> c(n * 4), w(n * 4);
  for (size_t i = 0; i < n; ++i) {
    for (int k = 0; k < 4; ++k) {
      c[i * 4 + k] = static_cast<uint8_t>(i * 31 + k * 77);
      w[i * 4 + k] = static_cast<uint8_t>(255 - (i * 17 + k * 5) % 256);
    }
    w[i * 4 + 3] = alphas[i];
  }
  // 16 bytes past a 32-byte boundary, so that streamed stores start with
  // single pixels.
  std::vector<uint8_t> storage(n * 4 + 64, 1);
  uint8_t* out = storage.data() + (32 - reinterpret_cast<uintptr_t>(storage.data()) % 32) % 32 + 16;

  bool shown = false;
  size_t done = 0;
  switch (form) {
    case Form::kPixel:
      break;
    case Form::kFours:
#if defined(__SSE2__)
      done = Rule::Fours(c.data(), w.data(), out, n, &shown);
#endif
      break;
    case Form::kEights:
    case Form::kEightsStreamed:
    case Form::kEightsUntested:
#if defined(__x86_64__)
      if (!qor_media::HasAvx2()) GTEST_SKIP() << "no AVX2";
      done = form == Form::kEights ? Rule::template Eights<BlendStore::kCached>(c.data(), w.data(), out, n, &shown)
             : form == Form::kEightsStreamed
                 ? Rule::template Eights<BlendStore::kStreamed>(c.data(), w.data(), out, n, &shown)
                 : Rule::template Eights<BlendStore::kStreamed, false>(c.data(), w.data(), out, n, &shown);
      _mm_sfence();
#endif
      break;
    case Form::kRun:
      shown = qor_media::BlendRun<kFrom, kAbove, BlendStore::kStreamed>(c.data(), w.data(), out, n);
      _mm_sfence();
      done = n;
      break;
  }
  if (form != Form::kPixel) {
    EXPECT_LT(n - done, 8u) << "the form leaves the caller fewer than eight";
  }
  for (size_t i = done; i < n; ++i) shown |= Rule::Pixel(c.data() + i * 4, w.data() + i * 4, out + i * 4);

  bool anyShows = false;
  for (size_t i = 0; i < n; ++i) {
    const unsigned a = alphas[i];
    anyShows |= a >= kFrom;
    for (int k = 0; k < 3; ++k) {
      const unsigned cv = c[i * 4 + k], wv = w[i * 4 + k];
      const unsigned want = a < kFrom ? cv : a > kAbove ? wv : (wv * a + cv * (256 - a)) >> 8;
      ASSERT_EQ(out[i * 4 + k], want) << "pixel " << i << " alpha " << a << " channel " << k;
    }
    ASSERT_EQ(out[i * 4 + 3], 255) << "pixel " << i;
  }
  EXPECT_EQ(shown, anyShows);
}

TEST(RgbaBlend, EveryFormFollowsTheRuleOfEachAlpha) {
  for (Form form :
       {Form::kPixel, Form::kFours, Form::kEights, Form::kEightsStreamed, Form::kEightsUntested, Form::kRun}) {
    SCOPED_TRACE(static_cast<int>(form));
    CheckForm<8, 150>(form);
    CheckForm<1, 180>(form);
  }
}

TEST(RgbaBlend, ABoardThatShowsNowhereIsToldApartFromOneThatShowsOnce) {
  // The plug-in leaves rows alone whose board showed nowhere: one pixel at
  // the lowest alpha that shows, anywhere in a long row, must be told.
  const size_t n = 1000;
  std::vector<uint8_t> c(n * 4, 90), w(n * 4, 0), out(n * 4);
  EXPECT_FALSE((qor_media::BlendRun<1, 180>(c.data(), w.data(), out.data(), n)));
  for (size_t at : {size_t{0}, size_t{7}, size_t{8}, size_t{500}, n - 1}) {
    w[at * 4 + 3] = 1;
    EXPECT_TRUE((qor_media::BlendRun<1, 180>(c.data(), w.data(), out.data(), n))) << at;
    w[at * 4 + 3] = 7;
    EXPECT_FALSE((qor_media::BlendRun<8, 150>(c.data(), w.data(), out.data(), n))) << at;
    EXPECT_FALSE((qor_media::BlendRun<8, 150, BlendStore::kCached, false>(c.data(), w.data(), out.data(), n))) << at;
    EXPECT_TRUE((qor_media::BlendRun<1, 180>(c.data(), w.data(), out.data(), n))) << at;
    w[at * 4 + 3] = 8;
    EXPECT_TRUE((qor_media::BlendRun<8, 150, BlendStore::kCached, false>(c.data(), w.data(), out.data(), n))) << at;
    w[at * 4 + 3] = 0;
  }
}

}  // namespace
