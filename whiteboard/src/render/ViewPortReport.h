// Reports the page view rectangle to the host, once per change. Render thread.
#pragma once

namespace tavla {

// Calls the host's onViewPort when the rectangle differs from the last one.
void cbViewPort(int x, int y, int width, int height);
// Forgets the last rectangle, so the next frame reports again.
void ResetViewPortReport();

}  // namespace tavla
