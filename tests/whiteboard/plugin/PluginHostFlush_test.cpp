// The in-process plug-in host takes each flushed picture whole before Flush
// returns, in every order it can keep it in: a plug-in that writes its
// image again at once (the rewriting probe) leaves the host's surface as
// the tick painted it, a paint over part of the surface keeps the rest as
// the host read it back, and the surface reads back in the plug-in's RGBA.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ppapi/host.h"
#include "rewrite_probe_colours.h"

namespace {

using qor::ppapi::PluginHost;
using rewriteprobe::Rgba;

constexpr int kWidth = 24, kHeight = 16;

int TakeTick(PluginHost& host, PP_Instance id) {
  const std::vector<std::string> posted = host.TakePosted(id);
  if (posted.size() != 1 || posted[0].rfind("tick ", 0) != 0) return -1;
  return std::stoi(posted[0].substr(5));
}

TEST(PluginHostFlush, APictureWrittenAgainRightAfterItsFlushIsKeptWholeInEveryOrder) {
  const struct {
    PluginHost::SurfaceOrder order;
    const char* name;
  } orders[] = {{PluginHost::SurfaceOrder::kRgba, "RGBA"},
                {PluginHost::SurfaceOrder::kBgra, "BGRA"},
                {PluginHost::SurfaceOrder::kBgraOpaque, "BGRA opaque"}};
  for (const auto& o : orders) {
    SCOPED_TRACE(o.name);
    PluginHost host;
    host.set_surface_order(o.order);
    ASSERT_TRUE(host.Load(QOR_REWRITE_PROBE));
    const PP_Instance id = host.Create();
    ASSERT_NE(id, 0);
    host.ChangeView(id, kWidth, kHeight, 1.0f);
    const bool opaque = o.order == PluginHost::SurfaceOrder::kBgraOpaque;
    // Seven ticks: two of them paint only the square.
    for (int round = 0; round < 7; ++round) {
      const int tick = TakeTick(host, id);
      ASSERT_EQ(tick, round + 1);
      const PluginHost::Surface s = host.surface(id);
      ASSERT_EQ(s.pixels.size(), static_cast<size_t>(kWidth) * kHeight * 4);
      int wrong = 0;
      for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
          Rgba want = rewriteprobe::Shown(tick, x, y);
          if (opaque) want.a = 255;
          const uint8_t* p = &s.pixels[(static_cast<size_t>(y) * kWidth + x) * 4];
          wrong += !(Rgba{p[0], p[1], p[2], p[3]} == want);
        }
      }
      EXPECT_EQ(wrong, 0) << "pixels not of tick " << tick;
      // Kept in the host's own order.
      const PluginHost::Surface* kept = host.find_surface(id);
      ASSERT_NE(kept, nullptr);
      const Rgba c = rewriteprobe::TickColour(tick);
      const std::vector<uint8_t> first(kept->pixels.begin(), kept->pixels.begin() + 4);
      EXPECT_EQ(first, o.order == PluginHost::SurfaceOrder::kRgba
                           ? std::vector<uint8_t>({c.r, c.g, c.b, c.a})
                           : std::vector<uint8_t>({c.b, c.g, c.r, static_cast<uint8_t>(opaque ? 255 : c.a)}));
      ASSERT_EQ(host.RunCompletions(), 1);
    }
  }
}

}  // namespace
