// The colours of the rewriting probe plug-in (rewrite_probe_plugin.cpp),
// shared with the tests that look at what it shows.
#pragma once

#include <cstdint>

namespace rewriteprobe {

struct Rgba {
  uint8_t r, g, b, a;
  bool operator==(const Rgba& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

// Red and blue always differ, so colours turned about show; alpha is not
// 255, so a host that keeps it keeps it.
inline Rgba TickColour(int tick) {
  return {static_cast<uint8_t>(20 + 10 * (tick % 8)), static_cast<uint8_t>(tick * 31 % 256),
          static_cast<uint8_t>(200 + 5 * (tick % 8)), 200};
}
// The red of no tick.
constexpr Rgba kScribble = {250, 250, 250, 250};
// Ticks that paint only the top left square of this side.
constexpr int kSquare = 8;
inline bool PaintsSquareOnly(int tick) { return tick % 3 == 0; }

// What tick n shows at (x, y).
inline Rgba Shown(int tick, int x, int y) {
  if (PaintsSquareOnly(tick) && (x >= kSquare || y >= kSquare)) return TickColour(tick - 1);
  return TickColour(tick);
}

}  // namespace rewriteprobe
